// reset_nntrain_state runs before every test of this binary.
#include <gtest/gtest.h>

#include "nnengine/engine_options.h"
#include "nntrain/nntrain_state.h"
#include "state_reset.h"
#include "support/matrix.h"

namespace {

const bool reset_registered = test_state::reset_before_each_test(reset_nntrain_state);

TEST(NntrainState, ResetPutsTheEngineBackToo) {
  EXPECT_EQ(engine_state.pattern_set, nullptr);
  engine_state.pattern_set = alloc_matrix(3, 3);
  LearningRate = 0.25;
  reset_nntrain_state();
  EXPECT_EQ(engine_state.pattern_set, nullptr);
  EXPECT_EQ(LearningRate, 1.0);
}

}  // namespace
