// Random numbers of the support library and of the training code.
// frandom0 is the shuffled linear congruential generator (97-entry table)
// behind the weight initialisation; frandom_range wraps it for a range and
// seeds itself from the calendar clock. rand15/srand15 are the project's
// stand-in for the C library's rand/srand: the same 15-bit sequence on every
// platform. Nothing in the tree calls the C library's generator.
#pragma once

#include <cstdint>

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
