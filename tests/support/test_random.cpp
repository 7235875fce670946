// The shuffled generator, its range wrapper, the clock seed and the 15-bit
// generator, checked against an independent transcription in 64-bit
// arithmetic and against the well-known sequence of the 15-bit generator.
#include "support/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/clock.h"
#include "support/error.h"

namespace {

// The generator written out with 64-bit integers, so that no wrap is
// possible for the seeds used here.
struct ReferenceGenerator {
  int64_t table[98] = {};
  int64_t y = 0;
  bool started = false;

  double draw(int64_t* seed) {
    const int64_t m = 714025, a = 1366, c = 150889;
    if (*seed < 0 || !started) {
      started = true;
      int64_t s = (c - *seed) % m;
      if (s < 0) s = -s;
      for (int j = 1; j <= 97; ++j) {
        s = (a * s + c) % m;
        table[j] = s;
      }
      s = (a * s + c) % m;
      y = s;
      *seed = s;
    }
    const int64_t j = 1 + (97 * y) / m;
    y = table[j];
    *seed = (a * *seed + c) % m;
    table[j] = *seed;
    return static_cast<double>(y) / 714025.0;
  }
};

TEST(Random, SequenceMatchesTheReference) {
  ReferenceGenerator ref;
  int64_t ref_seed = -1;
  int32_t seed = -1;
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(frandom0(&seed), ref.draw(&ref_seed)) << "draw " << i;
    ASSERT_EQ(seed, ref_seed);
  }
  // By hand: (150889 + 1) mod 714025 = 150890, and the first table entry is
  // (1366 * 150890 + 150889) mod 714025 = 206266629 - 288 * 714025 = 627429.
  ReferenceGenerator fresh;
  int64_t s = -1;
  fresh.draw(&s);
  EXPECT_EQ(fresh.table[1], 627429);
}

TEST(Random, NegativeSeedRestartsTheSequence) {
  std::vector<double> first, second;
  int32_t seed = -1;
  for (int i = 0; i < 50; ++i) first.push_back(frandom0(&seed));
  seed = -1;
  for (int i = 0; i < 50; ++i) second.push_back(frandom0(&seed));
  EXPECT_EQ(first, second);
  seed = -7;
  EXPECT_NE(frandom0(&seed), first[0]);
}

TEST(Random, PositiveSeedOnTheFirstCallStartsFromItsValue) {
  ReferenceGenerator ref;
  int64_t ref_seed = 12345;
  int32_t seed = 12345;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(frandom0(&seed), ref.draw(&ref_seed));
  // A positive seed later does not restart: the table carries on.
  int32_t other = 12345;
  ReferenceGenerator restart;
  int64_t restart_seed = 12345;
  EXPECT_NE(frandom0(&other), restart.draw(&restart_seed));
}

TEST(Random, DrawsStayInTheUnitInterval) {
  int32_t seed = -3;
  double sum = 0.0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const double u = frandom0(&seed);
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    sum += u;
  }
  EXPECT_NEAR(sum / n, 0.5, 0.01);
  // Seeds from outside that make the congruence wrap (defined, in 32 bits)
  // leave a negative seed, and the next draw restarts from it.
  for (int32_t outside : {2000000000, INT32_MAX, 1700000000, 999999999}) {
    int32_t s = outside;
    for (int i = 0; i < 2000; ++i) {
      const double u = frandom0(&s);
      ASSERT_GE(u, 0.0);
      ASSERT_LT(u, 1.0);
      if (i % 100 == 0) s = outside;
    }
  }
  int32_t lowest = INT32_MIN;
  const double u = frandom0(&lowest);
  EXPECT_GE(u, 0.0);
  EXPECT_LT(u, 1.0);
}

// A caller that puts a wrapping seed in and then a positive one, without a
// draw between, leaves a negative table entry behind; the draw after the one
// that returns it finds its index out of range.
void misuse_generator(std::vector<double>* draws) {
  int32_t seed = -1;
  frandom0(&seed);
  seed = 1700000000;  // 1366 * seed + 150889 wraps to a negative value
  frandom0(&seed);
  seed = 5;
  for (int i = 0; i < 100000; ++i) draws->push_back(frandom0(&seed));
}

TEST(RandomDeathTest, OutOfRangeIndexEndsTheProcess) {
  EXPECT_EXIT(
      {
        std::vector<double> draws;
        misuse_generator(&draws);
        std::exit(0);
      },
      ::testing::ExitedWithCode((ERR_FATAL | ERR_TEXT) & 0xFF), "frandom0.*Unaccountable error");
}

TEST(Random, OutOfRangeIndexWithReportsOffStartsAfresh) {
  set_error("");
  std::vector<double> draws;
  misuse_generator(&draws);
  size_t negative = draws.size();
  for (size_t i = 0; i < draws.size(); ++i) {
    if (draws[i] < 0.0) {
      negative = i;
      break;
    }
  }
  ASSERT_LT(negative, draws.size() - 1);  // the misuse did show
  for (size_t i = negative + 1; i < draws.size(); ++i) {
    ASSERT_GE(draws[i], 0.0) << "draw " << i;
    ASSERT_LT(draws[i], 1.0) << "draw " << i;
  }
}

int64_t fixed_time() { return 1700000000; }
int64_t late_time() { return INT64_C(0x180000001); }  // low 32 bits negative

TEST(Random, RangeDrawsSeedFromTheCalendarClock) {
  set_calendar_time_source(fixed_time);
  ReferenceGenerator ref;
  int64_t ref_seed = 1700000000;
  for (int i = 0; i < 1000; ++i) {
    const double expected = -0.1 + 0.2 * ref.draw(&ref_seed);
    const double got = frandom_range(-0.1, 0.1);
    ASSERT_EQ(got, expected) << "draw " << i;
    ASSERT_GE(got, -0.1);
    ASSERT_LT(got, 0.1);
  }
  EXPECT_EQ(frandom_range(0.45, 0.45), 0.45);
  set_calendar_time_source(nullptr);
}

// Once in every 714025 draws the seed comes back to 0 and is taken from the
// clock again, mid-sequence; the draws must stay in range across that.
TEST(Random, RangeDrawsStayInRangeAcrossReseeding) {
  set_calendar_time_source(fixed_time);
  for (int i = 0; i < 1500000; ++i) {
    const double r = frandom_range(0.0, 0.05);
    ASSERT_GE(r, 0.0) << "draw " << i;
    ASSERT_LT(r, 0.05) << "draw " << i;
  }
  set_calendar_time_source(nullptr);
}

TEST(Random, CalendarSeedKeepsTheLow32Bits) {
  set_calendar_time_source(late_time);
  EXPECT_EQ(calendar_seed(), static_cast<int32_t>(0x80000001u));
  const double r = frandom_range(1.0, 2.0);  // negative clock seed: restart from it
  EXPECT_GE(r, 1.0);
  EXPECT_LT(r, 2.0);
  set_calendar_time_source(fixed_time);
  EXPECT_EQ(calendar_seed(), 1700000000);
  set_calendar_time_source(nullptr);
  EXPECT_GT(calendar_time(), 1600000000);
}

TEST(Random, Rand15DrawsTheKnownSequence) {
  // The state starts as if seeded with 1.
  const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int32_t e : expected) EXPECT_EQ(rand15(), e);
  srand15(1);
  for (int32_t e : expected) EXPECT_EQ(rand15(), e);
  srand15(0);
  EXPECT_EQ(rand15(), 38);
  srand15(0xFFFFFFFFu);
  for (int i = 0; i < 100000; ++i) {
    const int32_t r = rand15();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, RAND15_MAX);
  }
}

}  // namespace
