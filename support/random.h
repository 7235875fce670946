// Random numbers of the support library and of the training code.
// frandom0 is the shuffled linear congruential generator (97-entry table)
// behind the weight initialisation; frandom_range wraps it for a range and
// seeds itself from the calendar clock. rand15/srand15 are the project's
// stand-in for the C library's rand/srand: the same 15-bit sequence on every
// platform. Nothing in the tree calls the C library's generator.
#pragma once

#include <cstdint>

// One shuffled congruential generator (modulus 714025, multiplier 1366,
// increment 150889, a table of 97 values): frandom0 keeps one, the genetic
// algorithm's uniform_random another.
struct ShuffleGenerator {
  int32_t table[97];
  int32_t value;  // the output register: the table entry drawn last
};
// Fills the table from *seed: s = |(150889 - seed) mod 714025|, then 97
// steps of the generator into the table and one more into the register,
// which *seed keeps.
void shuffle_generator_start(ShuffleGenerator* g, int32_t* seed);
// The table slot the next draw takes (0 to 96 while the register holds a
// value of the generator's own; out of range only after outside seeds made
// the arithmetic wrap).
int32_t shuffle_generator_slot(const ShuffleGenerator* g);
// One draw from slot: the register takes that table entry, *seed steps on and
// refills the slot. The register's value / 714025, in [0, 1) for values of
// the generator's own.
double shuffle_generator_draw(ShuffleGenerator* g, int32_t slot, int32_t* seed);

// Uniform double in [0, 1). *seed is updated by every draw; a negative seed,
// and the first call ever, restart the generator from the seed's value.
double frandom0(int32_t* seed);
// lo + (hi - lo) * frandom0(own seed): a double in [lo, hi) for lo < hi, and
// lo for lo == hi. The own seed starts from calendar_seed() at the first call
// and whenever a draw leaves it at 0.
double frandom_range(double lo, double hi);

// The clock seed of every generator seeded from the clock: the calendar time
// in seconds (see calendar_time in support/clock.h, which tests can replace),
// truncated to its low 32 bits.
int32_t calendar_seed();

// The 15-bit generator: state = state * 214013 + 2531011 (mod 2^32), draw =
// (state >> 16) & 0x7FFF. Its state is 1 until srand15 is called.
constexpr int32_t RAND15_MAX = 0x7FFF;
void srand15(uint32_t seed);
int32_t rand15();
