// reset_records_state runs before every test of this binary.
#include <gtest/gtest.h>

#include <string>

#include "records/records_state.h"
#include "records/trackers.h"
#include "state_reset.h"
#include "support/random.h"

namespace {

const bool reset_registered = test_state::reset_before_each_test(reset_records_state);

// A step record of four channels: the counter starts at 0 in every test, so
// the first synthetic line carries number 000.
TEST(RecordsState, ResetRestartsTheSyntheticLineNumbers) {
  const std::string step = "16" "CAFEF00D" "5FEE6600" "00" "04" + std::string(16 * 4, '1');
  char line[STEP_LINE_BUFFER];
  ASSERT_EQ(step_record_to_data_line(line, step.c_str(), 0), 1);
  EXPECT_EQ(step_line_counter, 1u);
  step_line_counter = 0x7FF;
  srand15(5);
  reset_records_state();
  EXPECT_EQ(step_line_counter, 0u);
  EXPECT_EQ(rand15(), 41);  // the support library's reset comes with it
}

}  // namespace
