// reset_support_state: what tests and fuzz targets rely on before each run.
// It runs before every test of this binary.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "state_reset.h"
#include "support/clock.h"
#include "support/error.h"
#include "support/options.h"
#include "support/random.h"
#include "support/support_state.h"

namespace {

const bool reset_registered = test_state::reset_before_each_test(reset_support_state);

int64_t fixed_clock() { return 123456789; }

// The draws of a process that has just loaded the library.
struct FirstDraws {
  int32_t rand15[3];
  double seeded[3];
};

FirstDraws first_draws() {
  FirstDraws d{};
  for (int32_t& v : d.rand15) v = rand15();
  int32_t seed = 7;
  for (double& v : d.seeded) v = frandom0(&seed);
  return d;
}

TEST(SupportState, ResetGivesTheLoadTimeGenerators) {
  // The well-known start of the 15-bit sequence from its load-time state 1.
  EXPECT_EQ(rand15(), 41);
  EXPECT_EQ(rand15(), 18467);
  reset_support_state();
  const FirstDraws fresh = first_draws();
  srand15(99);
  int32_t seed = -3;
  frandom0(&seed);
  reset_support_state();
  const FirstDraws again = first_draws();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(again.rand15[i], fresh.rand15[i]);
    EXPECT_EQ(again.seeded[i], fresh.seeded[i]);
  }
}

TEST(SupportState, ResetGivesTheRealClockAndTheStandardErrorStream) {
  set_calendar_time_source(fixed_clock);
  EXPECT_EQ(calendar_time(), 123456789);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kelvor_reset." + std::to_string(getpid())))
          .string();
  set_error(path.c_str());
  error_abort_off(ERR_FATAL | ERR_ALLOC | ERR_OPEN);
  reset_support_state();
  EXPECT_NE(calendar_time(), 123456789);
  // Reports go to the standard error stream again, and an open failure ends
  // the process as at load.
  EXPECT_EXIT(report_error("x.txt", "here()", ERR_OPEN), testing::ExitedWithCode(1),
              "here\\(\\): Could not open file 'x.txt'");
  std::filesystem::remove(path);
}

TEST(SupportState, ResetClearsTheFileNestingCount) {
  int32_t taken = 0;
  while (taken < 100000 && begin_file_reading()) ++taken;
  EXPECT_EQ(begin_file_reading(), 0);
  reset_support_state();
  EXPECT_EQ(begin_file_reading(), 1);
  end_file_reading();
}

}  // namespace
