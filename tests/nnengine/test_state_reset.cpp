// reset_engine_state runs before every test of this binary: the option
// variables take the defaults of the option table, EngineState its
// load-time values, and what it held is released.
#include <gtest/gtest.h>

#include <cstring>

#include "nn_test_util.h"
#include "nnengine/engine_options.h"
#include "state_reset.h"
#include "support/random.h"

namespace {

const bool reset_registered = test_state::reset_before_each_test(reset_engine_state);

void expect_load_time_values() {
  EXPECT_EQ(InputLo, 0.1);
  EXPECT_EQ(InputHi, 1.0);
  EXPECT_EQ(TargetLo, 0.1);
  EXPECT_EQ(TargetHi, 0.9);
  EXPECT_EQ(HysteresisLo, -1e8);
  EXPECT_EQ(HysteresisHi, 1e8);
  EXPECT_EQ(ScalePatterns, 1);
  EXPECT_EQ(LearningRate, 1.0);
  EXPECT_EQ(Moment, 0.0);
  EXPECT_EQ(SigmaRBFrate, 1.0);
  EXPECT_EQ(MonitorFactor, 1.1);
  EXPECT_EQ(MAXITS, 10000);
  EXPECT_EQ(ErrorFunction, 0);
  EXPECT_EQ(RelFactor, 2.0);
  EXPECT_EQ(EpsilonStart, 1.0);
  EXPECT_EQ(EpsilonStop, 0.05);
  EXPECT_EQ(SigmaStart, 5.0);
  EXPECT_EQ(SigmaStop, 0.01);
  EXPECT_EQ(HrsStopLimit, 1e-5);
  EXPECT_EQ(STSOM_stparam_begin, 1.0);
  EXPECT_EQ(STSOM_stparam_end, 0.1);
  EXPECT_EQ(STSOM_wfparam, 0.1);
  EXPECT_EQ(STSOM_activitydecay, 0.9);
  EXPECT_EQ(Kohonen2RBFtransform, 1);
  EXPECT_EQ(circ, 0);
  EXPECT_EQ(engine_state.current_net, nullptr);
  EXPECT_EQ(engine_state.pattern_set, nullptr);
  EXPECT_EQ(engine_state.test_set, nullptr);
  EXPECT_EQ(engine_state.monitor_set, nullptr);
  EXPECT_EQ(engine_state.result_stream, nullptr);
  EXPECT_EQ(engine_state.logging_stream, nullptr);
  EXPECT_EQ(engine_state.plot_stream, nullptr);
  EXPECT_STREQ(engine_state.result_file_name, "stdout");
  EXPECT_EQ(engine_state.verbose, 1);
  EXPECT_EQ(engine_state.epoch_counter, 0);
  EXPECT_EQ(engine_state.training_run_counter, 0);
}

TEST(EngineState, ResetGivesTheLoadTimeValues) {
  expect_load_time_values();
  nntest::TempDir dir;
  InputLo = 0.3;
  ScalePatterns = 0;
  MAXITS = 5;
  circ = 1;
  HrsStopLimit = 7;
  engine_state.verbose = 0;
  engine_state.epoch_counter = 12;
  std::strcpy(engine_state.result_file_name, "r.txt");
  // What it holds is released (the address sanitizer sees a leak otherwise).
  engine_state.current_net = nntest::make_net("3,2");
  engine_state.pattern_set = alloc_matrix(4, 2);
  engine_state.result_stream = std::fopen(dir.file("result").c_str(), "wb");
  engine_state.logging_stream = std::fopen(dir.file("logging").c_str(), "wb");
  srand15(3);
  reset_engine_state();
  expect_load_time_values();
  EXPECT_EQ(rand15(), 41);  // the support library's reset comes with it
}

}  // namespace
