// The shuffled congruential generator, its range wrapper, the clock seed and
// the 15-bit stand-in for the C library's rand/srand.
#include "support/random.h"

#include "support/clock.h"
#include "support/error.h"
#include "support/support_state.h"

namespace {

constexpr int32_t gen_modulus = 714025;
constexpr int32_t gen_multiplier = 1366;
constexpr int32_t gen_increment = 150889;
constexpr int32_t table_size = 97;

ShuffleGenerator frandom_generator = {};
bool generator_started = false;

int32_t range_seed = 0;

uint32_t rand15_state = 1;

// seed * 1366 + 150889 wrapped to 32 bits, then reduced; the remainder has
// the sign of the dividend, which is negative only when a seed from outside
// the generator made the product wrap.
int32_t next_seed(int32_t seed) {
  const uint32_t wrapped = static_cast<uint32_t>(gen_multiplier) * static_cast<uint32_t>(seed) +
                           static_cast<uint32_t>(gen_increment);
  return static_cast<int32_t>(wrapped) % gen_modulus;
}

}  // namespace

// Every table entry and the register end in [0, 714025).
void shuffle_generator_start(ShuffleGenerator* g, int32_t* seed) {
  const uint32_t start = static_cast<uint32_t>(gen_increment) - static_cast<uint32_t>(*seed);
  int32_t s = static_cast<int32_t>(start) % gen_modulus;
  if (s < 0) s = -s;
  for (int32_t j = 0; j < table_size; ++j) {
    s = next_seed(s);
    g->table[j] = s;
  }
  s = next_seed(s);
  g->value = s;
  *seed = s;
}

int32_t shuffle_generator_slot(const ShuffleGenerator* g) {
  return static_cast<int32_t>(97.0 * g->value / 714025.0);
}

double shuffle_generator_draw(ShuffleGenerator* g, int32_t slot, int32_t* seed) {
  g->value = g->table[slot];
  // A seed from outside (a caller's, or the clock's) can make the product
  // wrap and leave a negative seed, which restarts frandom0's table on its
  // next draw; seeds of the generator's own never wrap.
  *seed = next_seed(*seed);
  g->table[slot] = *seed;
  return g->value / 714025.0;
}

double frandom0(int32_t* seed) {
  if (*seed < 0 || !generator_started) {
    generator_started = true;
    shuffle_generator_start(&frandom_generator, seed);
  }
  int32_t j = shuffle_generator_slot(&frandom_generator);
  if (j < 0 || j >= table_size) {
    report_error("Unaccountable error", "frandom0()", ERR_FATAL | ERR_TEXT);
    // Only a caller that changed the seed between draws gets here. With
    // reports off the draw goes on from a fresh table built from the seed,
    // which puts the table and the register back in range.
    shuffle_generator_start(&frandom_generator, seed);
    j = shuffle_generator_slot(&frandom_generator);
  }
  return shuffle_generator_draw(&frandom_generator, j, seed);
}

double frandom_range(double lo, double hi) {
  if (range_seed == 0) range_seed = calendar_seed();
  const double span = hi - lo;
  const double r = frandom0(&range_seed);
  return lo + span * r;
}

int32_t calendar_seed() { return static_cast<int32_t>(static_cast<uint64_t>(calendar_time())); }

void srand15(uint32_t seed) { rand15_state = seed; }

int32_t rand15() {
  rand15_state = rand15_state * 214013u + 2531011u;
  return static_cast<int32_t>((rand15_state >> 16) & 0x7FFFu);
}

void reset_random_state() {
  frandom_generator = ShuffleGenerator{};
  generator_started = false;
  range_seed = 0;
  rand15_state = 1;
}
