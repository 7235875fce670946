// reset_plugin_state runs before every test of this binary: the memos of
// the filters and analysers, the pairing store, the data directory and the
// centres go back to their load-time values, and with them the engine's and
// the records library's state.
#include <gtest/gtest.h>

#include <cstring>

#include "nnengine/engine_options.h"
#include "plugin/analysers.h"
#include "plugin/converters.h"
#include "plugin/extractors.h"
#include "plugin/host_api.h"
#include "plugin/plugin_state.h"
#include "plugin/sinoid_pair.h"
#include "plugin/viewers.h"
#include "records/trackers.h"
#include "state_reset.h"
#include "support/matrix.h"

namespace {

// The initialiser makes the call during static initialisation, before main starts the first test;
// the constant itself is not read again.
const bool reset_registered = test_state::reset_before_each_test(reset_plugin_state);

// Larger arrays are sampled, not scanned: current_labels[1][0], next_labels[1] and
// delta_reference[5] are the elements the test below dirties, so a change to one list needs the
// same change in the other.
void expect_load_time_values() {
  EXPECT_STREQ(data_directory, ".\\");
  for (double c : filter_concentrations) EXPECT_EQ(c, 0.0);
  for (const SinoidMemo& memo : sinoid_memo) {
    EXPECT_EQ(memo.valid, 0u);
    EXPECT_EQ(memo.length, 0u);
  }
  EXPECT_EQ(current_labels[1][0], 0.0);
  EXPECT_EQ(next_labels[1], 0.0);
  EXPECT_EQ(labels_pending, 0u);
  EXPECT_EQ(delta_call_count, 0u);
  EXPECT_EQ(delta_reference[5], 0.0);
  EXPECT_EQ(standby_memo, 0.0);
  EXPECT_EQ(standby_memo_valid, 0);
  EXPECT_EQ(s0_line[0], '\0');
  EXPECT_EQ(s2_line[0], '\0');
  EXPECT_EQ(s0_time, 0);
  EXPECT_EQ(s2_time, 0);
  EXPECT_EQ(sinoid_pair_flags.s0_pending, 0);
  EXPECT_EQ(rbfsig_pair_flags.s2_ready, 0);
  EXPECT_EQ(extract_pair_flags.pair_enable, 0);
  EXPECT_EQ(rbf_centres, nullptr);
  EXPECT_EQ(engine_state.current_net, nullptr);
  EXPECT_EQ(engine_state.pattern_set, nullptr);
  EXPECT_EQ(step_line_counter, 0u);
}

TEST(PluginState, ResetGivesTheLoadTimeValues) {
  // Checking before anything is dirtied shows that the test starts from the load-time values, so
  // the second check measures this reset alone.
  expect_load_time_values();
  // Each value assigned from here on differs from its load-time value, so a variable that the
  // reset skips fails the second check.
  std::strcpy(data_directory, "/somewhere/else");
  filter_concentrations[3] = 2.5;
  sinoid_memo[2].valid = 1;
  sinoid_memo[2].length = 40;
  current_labels[1][0] = 4;
  next_labels[1] = 3;
  labels_pending = 1;
  delta_call_count = 3;
  delta_reference[5] = 1.5;
  standby_memo = 8;
  standby_memo_valid = 1;
  std::strcpy(s0_line, "80");
  std::strcpy(s2_line, "82");
  s0_time = 5;
  s2_time = 6;
  sinoid_pair_flags.s0_pending = 1;
  rbfsig_pair_flags.s2_ready = 1;
  extract_pair_flags.pair_enable = 1;
  // After these assignments the globals hold the only pointers to the two matrices; the test frees
  // neither, and the reset must leave both pointers null.
  rbf_centres = alloc_matrix(2, 2);
  engine_state.pattern_set = alloc_matrix(1, 4);
  step_line_counter = 9;
  reset_plugin_state();
  expect_load_time_values();
}

}  // namespace
