// The genetic-algorithm library: bit helpers, the two generators against
// transcriptions written here, crossover and mutation invariants, the
// selections' frequencies against their closed forms, ranking, and OneMax
// solved with every selection and both generation functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "nntrain/genetic.h"
#include "nntrain/nntrain_state.h"
#include "support/clock.h"

namespace {

constexpr int64_t kClock = 1767225600;  // 2026-01-01 00:00:00 UTC
int64_t fixed_clock() { return kClock; }

struct Genetic : ::testing::Test {
  void SetUp() override {
    reset_nntrain_state();
    set_calendar_time_source(fixed_clock);
  }
  void TearDown() override {
    set_calendar_time_source(nullptr);
    reset_nntrain_state();
  }
};

// The first draw of the 15-bit generator seeded with the clock, written out.
int64_t first_rand15(int64_t clock) {
  const uint32_t state = static_cast<uint32_t>(clock) * 214013u + 2531011u;
  return (state >> 16) & 0x7FFF;
}

// The shuffled generator written out in 64-bit arithmetic.
struct ReferenceUniform {
  int64_t table[97] = {};
  int64_t s = 0;
  int64_t y = 0;
  explicit ReferenceUniform(int64_t seed) {
    const int64_t m = 714025, a = 1366, c = 150889;
    s = (c - seed) % m;
    if (s < 0) s = -s;
    for (int64_t& entry : table) {
      s = (a * s + c) % m;
      entry = s;
    }
    s = (a * s + c) % m;
    y = s;
  }
  double draw() {
    const int64_t j = (97 * y) / 714025;
    y = table[j];
    s = (1366 * s + 150889) % 714025;
    table[j] = s;
    return static_cast<double>(y) / 714025.0;
  }
};

// The shift register as a Galois register over the low 18 bits.
struct ReferenceRegister {
  uint32_t r;
  explicit ReferenceRegister(uint32_t seed) : r(seed & 0x3FFFF) {
    if (r == 0) r = 1;
  }
  int bit() {
    const int out = (r >> 17) & 1;
    r = (r << 1) & 0x3FFFF;
    if (out) r ^= 0x27;  // the taps x^5 + x^2 + x + 1
    return out;
  }
};

int naive_bit(const std::vector<unsigned char>& bytes, int64_t i) {
  return (bytes[static_cast<size_t>(i / 8)] >> (i % 8)) & 1;
}

TEST_F(Genetic, BitHelpers) {
  const unsigned char a5[] = {0xA5, 0x3C, 0xFF, 0x00, 0x81};
  struct Field {
    int32_t start, len;
    uint32_t value;
  };
  const Field fields[] = {
      {4, 4, 0xA},
      {0, 4, 0x5},
      {0, 8, 0xA5},
      {8, 8, 0x3C},
      {6, 4, 0x2},  // bits 6, 7 of 0xA5 (0, 1), then bits 0, 1 of 0x3C (0, 0)
      {7, 3, 0x1},
      {0, 1, 1},
      {1, 1, 0},
      {-1, 4, 0},
      {3, 0, 0},
      {0, 32, 0x00FF3CA5u},
      {7, 32, 0x0201FE79u},
      {8, 32, 0x8100FF3Cu},
      {8, 40, 0x8100FF3Cu},
  };
  for (const Field& f : fields) {
    EXPECT_EQ(get_bit_field(a5, f.start, f.len), f.value) << f.start << "," << f.len;
  }
  // Every field of every length against a bit-by-bit reading.
  const std::vector<unsigned char> bytes(a5, a5 + 5);
  for (int32_t len = 1; len <= 32; ++len) {
    for (int32_t start = 0; start + len <= 40; ++start) {
      uint64_t v = 0;
      for (int32_t i = 0; i < len; ++i)
        v |= static_cast<uint64_t>(naive_bit(bytes, start + i)) << i;
      ASSERT_EQ(get_bit_field(a5, start, len), v) << start << "," << len;
    }
  }
  EXPECT_EQ(get_bit(a5, 0), 1);
  EXPECT_EQ(get_bit(a5, 1), 0);
  EXPECT_EQ(get_bit(a5, 39), 1);
  const unsigned char ones[] = {0xFF, 0xF3};
  EXPECT_EQ(count_bits(ones, 12), 10);  // all of byte 0, low nibble 0x3 of byte 1
  EXPECT_EQ(count_bits(ones, 16), 14);
  EXPECT_EQ(count_bits(ones, 0), 0);
  EXPECT_EQ(field_fraction(15, 4), 15.0 / 32.0);
  EXPECT_EQ(field_fraction(0, 4), 0.0);
  EXPECT_EQ(field_fraction(0xFFFFFFFFu, 32), 4294967295.0 / 8589934592.0);
}

TEST_F(Genetic, GrayCodes) {
  EXPECT_EQ(binary_to_gray(5, 3), 7u);
  EXPECT_EQ(gray_to_binary(7, 3), 5u);
  EXPECT_EQ(binary_to_gray(0xFF, 3), 4u);  // only the low 3 bits count
  EXPECT_EQ(binary_to_gray(12345, 0), 0u);
  EXPECT_EQ(gray_to_binary(12345, 0), 0u);
  EXPECT_EQ(binary_to_gray(0xFFFFFFFFu, 32), 0x80000000u);
  EXPECT_EQ(gray_to_binary(0x80000000u, 32), 0xFFFFFFFFu);
  // n = 3: a round trip, and neighbours differ in one bit.
  for (uint32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(gray_to_binary(binary_to_gray(x, 3), 3), x);
    const uint32_t step = binary_to_gray(x, 3) ^ binary_to_gray((x + 1) % 8, 3);
    EXPECT_EQ(step & (step - 1), 0u) << x;
  }
  // n = 32: bit i of the inverse is the XOR of Gray bits i to 31.
  uint32_t x = 0x9E3779B9u;
  for (int k = 0; k < 200; ++k) {
    x = x * 1664525u + 1013904223u;
    const uint32_t g = binary_to_gray(x, 32);
    EXPECT_EQ(g, x ^ (x >> 1));
    uint32_t back = 0;
    for (int i = 0; i < 32; ++i) {
      uint32_t parity = 0;
      for (int j = i; j < 32; ++j) parity ^= (g >> j) & 1u;
      back |= parity << i;
    }
    ASSERT_EQ(gray_to_binary(g, 32), back);
    ASSERT_EQ(back, x);
  }
}

TEST_F(Genetic, BitsToString) {
  const unsigned char bits[] = {0x0D, 0xF0, 0x01};
  EXPECT_STREQ(bits_to_string(bits, 0), "");  // the first call of all, with length 0
  EXPECT_STREQ(bits_to_string(bits, 5), "10110");
  EXPECT_STREQ(bits_to_string(bits, 17), "10110000000011111");
  EXPECT_STREQ(bits_to_string(bits, 3), "101");
  EXPECT_STREQ(bits_to_string(bits, -4), "");
}

TEST_F(Genetic, UniformRandomFollowsItsTranscription) {
  ReferenceUniform ref(first_rand15(kClock));
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(uniform_random(), ref.draw()) << "draw " << i;
  // clock_seed also reseeds the 15-bit generator: its first draw again.
  EXPECT_EQ(clock_seed(), first_rand15(kClock));
}

TEST_F(Genetic, RandomBitFollowsItsTranscription) {
  ReferenceRegister ref(static_cast<uint32_t>(first_rand15(kClock)));
  std::vector<unsigned char> bits(125);
  random_bits(bits.data(), 1000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(naive_bit(bits, i), ref.bit()) << i;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(random_bit(), ref.bit()) << i;
}

TEST_F(Genetic, RandomBitHasTheFullPeriod) {
  constexpr int32_t period = 262143;  // 2^18 - 1 = 3^3 * 7 * 19 * 73
  std::vector<unsigned char> seq(2 * period);
  for (auto& b : seq) b = static_cast<unsigned char>(random_bit());
  for (int32_t i = 0; i < period; ++i) ASSERT_EQ(seq[i], seq[i + period]) << i;
  for (int32_t q : {3, 7, 19, 73}) {
    const int32_t p = period / q;
    int32_t mismatches = 0;
    for (int32_t i = 0; i < period; ++i) mismatches += seq[i] != seq[i + p];
    EXPECT_GT(mismatches, 0) << p;
  }
}

TEST_F(Genetic, ZeroRegisterStartsFromOne) {
  // A clock whose first 15-bit draw is 0.
  int64_t clock = 0;
  while (first_rand15(clock) != 0) ++clock;
  set_calendar_time_source(nullptr);
  static int64_t chosen;
  chosen = clock;
  set_calendar_time_source([] { return chosen; });
  ReferenceRegister ref(1);
  int ones = 0;
  for (int i = 0; i < 100; ++i) {
    const int b = random_bit();
    ASSERT_EQ(b, ref.bit()) << i;
    ones += b;
  }
  EXPECT_GT(ones, 0);
}

std::vector<unsigned char> random_bytes(size_t n, uint32_t* x) {
  std::vector<unsigned char> v(n);
  for (auto& b : v) {
    *x = *x * 1664525u + 1013904223u;
    b = static_cast<unsigned char>(*x >> 24);
  }
  return v;
}

TEST_F(Genetic, CrossoverExchangesBitsAndInventsNone) {
  constexpr int32_t nbits = 37;
  uint32_t x = 7;
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<unsigned char> a = random_bytes(6, &x), b = random_bytes(6, &x);
    const std::vector<unsigned char> a0 = a, b0 = b;
    const int32_t times = trial % 2 == 0 ? 1 : 3;
    crossover(a.data(), b.data(), nbits, times);
    std::vector<int32_t> swapped;
    for (int32_t i = 0; i < nbits; ++i) {
      const int ai = naive_bit(a, i), bi = naive_bit(b, i);
      const bool same = ai == naive_bit(a0, i) && bi == naive_bit(b0, i);
      const bool exchanged = ai == naive_bit(b0, i) && bi == naive_bit(a0, i);
      ASSERT_TRUE(same || exchanged) << trial << " bit " << i;
      if (!same) swapped.push_back(i);
    }
    // Bits at and past nbits stay.
    for (int32_t i = nbits; i < 48; ++i) {
      ASSERT_EQ(naive_bit(a, i), naive_bit(a0, i));
      ASSERT_EQ(naive_bit(b, i), naive_bit(b0, i));
    }
    // One crossover exchanges one segment: every differing bit between the
    // first and the last exchanged bit is exchanged.
    if (times == 1 && !swapped.empty()) {
      for (int32_t i = swapped.front(); i <= swapped.back(); ++i) {
        if (naive_bit(a0, i) != naive_bit(b0, i)) {
          ASSERT_NE(naive_bit(a, i), naive_bit(a0, i)) << trial << " bit " << i;
        }
      }
    }
  }
}

TEST_F(Genetic, CrossoverCutsReachBothEnds) {
  constexpr int32_t nbits = 13;
  bool from_start = false, to_end = false;
  for (int trial = 0; trial < 2000; ++trial) {
    unsigned char a[2] = {0, 0}, b[2] = {0xFF, 0xFF};
    crossover(a, b, nbits, 1);
    const uint32_t segment = get_bit_field(a, 0, 16);
    ASSERT_NE(segment, 0u);
    ASSERT_EQ(segment & ~0x1FFFu, 0u);  // nothing at or past bit 13
    ASSERT_EQ(b[1] & 0xE0, 0xE0);
    from_start |= (segment & 1u) != 0;
    to_end |= (segment & 0x1000u) != 0;
  }
  EXPECT_TRUE(from_start);
  EXPECT_TRUE(to_end);
}

TEST_F(Genetic, CrossoverNoOps) {
  unsigned char a[2] = {0x00, 0x00}, b[2] = {0xFF, 0xFF};
  crossover(a, b, 1, 10);
  crossover(a, b, 0, 10);
  crossover(a, b, -5, 10);
  crossover(a, b, 16, 0);
  EXPECT_EQ(a[0] | a[1], 0);
  EXPECT_EQ(b[0] & b[1], 0xFF);
  // No draw was made: the generator still gives its first value.
  EXPECT_EQ(uniform_random(), ReferenceUniform(first_rand15(kClock)).draw());
}

TEST_F(Genetic, MutateBitsExtremesAndRate) {
  std::vector<unsigned char> bits(1250, 0x00);
  mutate_bits(bits.data(), 10000, 0.00003);  // t = (int)(0.983) = 0
  for (unsigned char b : bits) ASSERT_EQ(b, 0);
  mutate_bits(bits.data(), 10000, 1.0);
  for (unsigned char b : bits) ASSERT_EQ(b, 0xFF);
  mutate_bits(bits.data(), 10000, 1e300);
  for (unsigned char b : bits) ASSERT_EQ(b, 0x00);
  mutate_bits(bits.data(), 10000, std::nan(""));
  mutate_bits(bits.data(), 10000, -1.0);
  for (unsigned char b : bits) ASSERT_EQ(b, 0x00);
  // Only bits below n flip.
  unsigned char edge[2] = {0, 0};
  mutate_bits(edge, 11, 1.0);
  EXPECT_EQ(edge[0], 0xFF);
  EXPECT_EQ(edge[1], 0x07);
  // The rate is quantised to t / 32767 with t = (int)(0.1 * 32767) = 3276.
  const int n = 400000;
  std::vector<unsigned char> many(n / 8, 0);
  mutate_bits(many.data(), n, 0.1);
  int flips = 0;
  for (int i = 0; i < n; ++i) flips += naive_bit(many, i);
  const double p = 3276.0 / 32767.0;
  EXPECT_NEAR(flips, n * p, 5 * std::sqrt(n * p * (1 - p)));
}

TEST_F(Genetic, AllocPopulation) {
  EXPECT_EQ(alloc_population(1, 10), nullptr);
  EXPECT_EQ(alloc_population(10, 1), nullptr);
  EXPECT_EQ(alloc_population(INT32_MAX, 64), nullptr);  // buffers past 2^31 bytes
  EXPECT_EQ(alloc_population(1 << 20, INT32_MAX), nullptr);
  Population* pop = alloc_population(7, 10);
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(pop->count, 7);
  EXPECT_EQ(pop->bits, 10);
  EXPECT_EQ(pop->bytes, 2);
  for (int i = 0; i < 8 * 2; ++i) {
    EXPECT_EQ(pop->genomes[i], 0);
    EXPECT_EQ(pop->next[i], 0);
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(pop->order[i], 0);
    EXPECT_EQ(pop->fitness[i], 0.0);
  }
  free_population(pop);
  free_population(nullptr);
}

TEST_F(Genetic, MutatePopulationFlipsItsCount) {
  // From all zeros, k flips leave at most k ones, of k's parity.
  Population* pop = alloc_population(10, 12);
  ASSERT_NE(pop, nullptr);
  mutate_population(pop, 0.25);  // k = (int)(0.25 * 120) = 30
  int ones = 0;
  for (int i = 0; i < 11 * 2 * 8; ++i) ones += (pop->genomes[i / 8] >> (i % 8)) & 1;
  EXPECT_LE(ones, 30);
  EXPECT_EQ(ones % 2, 0);
  // The flips fall in the first count * bits = 120 positions.
  for (int i = 120; i < 11 * 2 * 8; ++i) EXPECT_EQ((pop->genomes[i / 8] >> (i % 8)) & 1, 0);
  // A rate that would overflow the count is cut to count * bits flips.
  mutate_population(pop, 1e300);
  mutate_population(pop, std::nan(""));
  mutate_population(pop, -3.0);
  free_population(pop);
  Population* start = create_population(50, 40, 0.1);  // 200 flips over 2000 positions
  ASSERT_NE(start, nullptr);
  int set = 0;
  for (int k = 0; k < 50; ++k) set += count_bits(start->genomes + k * start->bytes, 40);
  EXPECT_LE(set, 200);
  EXPECT_GE(set, 150);  // repeated positions cancel in pairs, rarely
  free_population(start);
}

// Fitness by individual: byte 0 of each genome holds its number.
std::vector<double> fitness_values;
double table_fitness(const unsigned char* genome) { return fitness_values[genome[0]]; }

Population* numbered_population(const std::vector<double>& values) {
  fitness_values = values;
  Population* pop = alloc_population(static_cast<int32_t>(values.size()), 8);
  for (int32_t k = 0; k < pop->count; ++k) pop->genomes[k] = static_cast<unsigned char>(k);
  return pop;
}

TEST_F(Genetic, RankingIsDeterministicWithTiesAndNaN) {
  const double nan = std::nan("");
  Population* pop = numbered_population({3, 1, 3, nan, 1, 5, nan, 3, -2});
  EXPECT_EQ(rank_population(pop, table_fitness), 5.0);
  const int32_t expected[] = {5, 0, 2, 7, 1, 4, 8, 3, 6};
  for (int r = 0; r < 9; ++r) EXPECT_EQ(pop->order[r], expected[r]) << r;
  EXPECT_EQ(pop->order[9], 0);
  EXPECT_EQ(ranked_fitness(pop, 1), 3.0);
  EXPECT_EQ(ranked_genome(pop, 0), pop->genomes + 5);
  EXPECT_EQ(ranked_genome(pop, 9), pop->genomes + 0);  // the spare entry
  EXPECT_EQ(ranked_genome(pop, 10), nullptr);
  EXPECT_EQ(ranked_genome(pop, -1), nullptr);
  EXPECT_EQ(ranked_fitness(pop, 10), 0.0);
  EXPECT_EQ(ranked_genome(nullptr, 0), nullptr);
  EXPECT_EQ(compare_fitness(pop->fitness, 3, 6), 0);
  EXPECT_EQ(compare_fitness(pop->fitness, 3, 0), 1);
  EXPECT_EQ(compare_fitness(pop->fitness, 0, 3), -1);
  EXPECT_EQ(compare_fitness(pop->fitness, 0, 2), 0);
  free_population(pop);
}

// Draws n selections and compares each individual's share with p.
void expect_frequencies(Population* pop, SelectionFunction select, const std::vector<double>& p) {
  const int n = 200000;
  std::vector<int> hits(pop->count, 0);
  for (int i = 0; i < n; ++i) {
    const int32_t s = select(pop);
    ASSERT_GE(s, 0);
    ASSERT_LT(s, pop->count);
    ++hits[s];
  }
  for (int32_t k = 0; k < pop->count; ++k) {
    const double sigma = std::sqrt(n * p[k] * (1 - p[k]));
    EXPECT_NEAR(hits[k], n * p[k], 5 * sigma + 1) << "individual " << k;
  }
}

TEST_F(Genetic, SelectionFrequenciesMatchTheirClosedForms) {
  // Individual k ranks k (fitness falls with the number).
  const int32_t count = 10;
  std::vector<double> f;
  for (int k = 0; k < count; ++k) f.push_back(20.0 - 2 * k);
  Population* pop = numbered_population(f);
  rank_population(pop, table_fitness);
  const double nd = count;
  // Quadratic: rank r for u^2 in [(r - 0.4) / n, (r + 0.6) / n); the spare
  // rank n (u^2 >= (n - 0.4) / n) is individual 0.
  std::vector<double> quadratic(count);
  for (int r = 0; r < count; ++r) {
    quadratic[r] =
        std::sqrt(std::min((r + 0.6) / nd, 1.0)) - std::sqrt(std::max((r - 0.4) / nd, 0.0));
  }
  quadratic[0] += 1.0 - std::sqrt((nd - 0.4) / nd);
  expect_frequencies(pop, select_quadratic, quadratic);
  // Exponential: rank r for u in [ln(1 + r c / n) / 1.2, ln(1 + (r + 1) c / n) / 1.2).
  const double c = std::exp(1.2) - 1.0;
  std::vector<double> exponential(count);
  for (int r = 0; r < count; ++r) {
    exponential[r] = (std::log(1 + (r + 1) * c / nd) - std::log(1 + r * c / nd)) / 1.2;
  }
  expect_frequencies(pop, select_exponential, exponential);
  // Roulette: shares of the fitnesses, or of (f - min) / (max - min).
  ASSERT_EQ(prepare_roulette(pop, 0), 1);
  double sum = 0;
  for (double v : f) sum += v;
  std::vector<double> plain(count), normal(count);
  for (int k = 0; k < count; ++k) plain[k] = f[k] / sum;
  expect_frequencies(pop, select_roulette, plain);
  ASSERT_EQ(prepare_roulette(pop, 1), 1);
  double nsum = 0;
  for (double v : f) nsum += (v - 2.0) / 18.0;
  for (int k = 0; k < count; ++k) normal[k] = (f[k] - 2.0) / 18.0 / nsum;
  expect_frequencies(pop, select_roulette, normal);
  EXPECT_EQ(normal[count - 1], 0.0);  // the least fit is never chosen
  free_population(pop);
}

TEST_F(Genetic, RouletteOverEqualOrNonPositiveFitnessIsEven) {
  const std::vector<double> even(6, 1.0 / 6);
  for (const std::vector<double>& f :
       {std::vector<double>(6, 4.0), std::vector<double>(6, -1.0), std::vector<double>(6, 0.0)}) {
    Population* pop = numbered_population(f);
    rank_population(pop, table_fitness);
    for (int32_t normalise : {0, 1}) {
      ASSERT_EQ(prepare_roulette(pop, normalise), 1);
      expect_frequencies(pop, select_roulette, even);
    }
    free_population(pop);
  }
  // Negative and NaN weights get no share.
  Population* pop = numbered_population({3.0, -5.0, 1.0, std::nan("")});
  rank_population(pop, table_fitness);
  ASSERT_EQ(prepare_roulette(pop, 0), 1);
  expect_frequencies(pop, select_roulette, {0.75, 0.0, 0.25, 0.0});
  free_population(pop);
}

TEST_F(Genetic, RouletteBeforePreparation) {
  Population* pop = numbered_population({1, 2, 3, 4, 5});
  rank_population(pop, table_fitness);
  EXPECT_EQ(select_roulette(pop), -2);
  // The generation functions take the fittest for it: with no mutation
  // every child is individual 4.
  next_generation(pop, select_roulette, 3, 0.0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(pop->genomes[k], 4) << k;
  // A table of fewer entries than the population is no table either.
  Population* small = numbered_population({1, 2});
  rank_population(small, table_fitness);
  ASSERT_EQ(prepare_roulette(small, 1), 1);
  EXPECT_EQ(select_roulette(pop), -2);
  EXPECT_EQ(select_roulette(small), 1);
  free_population(small);
  free_population(pop);
}

// OneMax: the number of ones in bits from `onemax_start` on, 32 of them.
int32_t onemax_start = 0;
double onemax(const unsigned char* genome) {
  int32_t n = 0;
  for (int32_t i = 0; i < 32; ++i) n += get_bit(genome, onemax_start + i);
  return n;
}

// Generations until the best genome is all ones (or the limit).
int32_t solve_onemax(int32_t sel, bool adaptive) {
  onemax_start = adaptive ? 8 : 0;
  Population* pop = create_random_population(40, adaptive ? 40 : 32);
  int32_t generation = 0;
  for (; generation < 1000; ++generation) {
    if (rank_population(pop, onemax) == 32.0) break;
    if (sel == 2) prepare_roulette(pop, 1);
    if (adaptive) {
      next_generation_adaptive(pop, selection_table[sel], 4, 4);
    } else {
      next_generation(pop, selection_table[sel], 2, 0.003);
    }
  }
  free_population(pop);
  return generation;
}

TEST_F(Genetic, OneMaxIsSolvedWithEverySelection) {
  for (int32_t sel = 0; sel < SELECTION_COUNT; ++sel) {
    for (bool adaptive : {false, true}) {
      const int32_t generations = solve_onemax(sel, adaptive);
      EXPECT_LT(generations, 400) << "selection " << sel << (adaptive ? " adaptive" : " fixed");
    }
  }
}

TEST_F(Genetic, AdaptiveGenerationCutsFieldsToTheGenome) {
  // Fields wider than the genome read no byte past it (the sanitizer build
  // checks), and an odd count fills its last slot.
  Population* pop = create_random_population(5, 3);
  rank_population(pop, [](const unsigned char* genome) { return static_cast<double>(genome[0]); });
  next_generation_adaptive(pop, select_quadratic, 40, 40);
  next_generation_adaptive(pop, select_exponential, -3, 2);
  next_generation(pop, select_quadratic, 5, 0.5);
  free_population(pop);
}

}  // namespace
