// reset_nntrain_state runs before every test of this binary.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "nnengine/engine_options.h"
#include "nntrain/nntrain_state.h"
#include "nntrain/option_table.h"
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

// The bytes of an option row's variable (none for a command row).
size_t variable_size(const OptionEntry& row) {
  switch (row.type) {
    case OPT_INT:
    case OPT_LONG:
    case OPT_SWITCH:
      return sizeof(int32_t);
    case OPT_SHORT:
      return sizeof(int16_t);
    case OPT_FLOAT:
      return sizeof(float);
    case OPT_DOUBLE:
      return sizeof(double);
    case OPT_STRING:
      return static_cast<size_t>(row.capacity);
    default:
      return 0;
  }
}

// Every variable a command line can set goes back to its value at load, so
// the reset alone gives a fuzz input or a test the options it starts from.
TEST(NntrainState, ResetPutsEveryOptionVariableBack) {
  std::vector<std::vector<unsigned char>> at_load(OPTION_TABLE_ROWS);
  for (int32_t i = 0; i < OPTION_TABLE_ROWS; ++i) {
    const OptionEntry& row = option_table[i];
    const size_t size = variable_size(row);
    if (size == 0 || row.variable == nullptr) continue;
    const auto* bytes = static_cast<const unsigned char*>(row.variable);
    at_load[i].assign(bytes, bytes + size);
    std::vector<unsigned char> scrambled(at_load[i]);
    for (unsigned char& b : scrambled) b = static_cast<unsigned char>(b ^ 0x5A);
    if (row.type == OPT_STRING) scrambled.back() = 0;
    std::memcpy(row.variable, scrambled.data(), size);
  }
  reset_nntrain_state();
  for (int32_t i = 0; i < OPTION_TABLE_ROWS; ++i) {
    const OptionEntry& row = option_table[i];
    if (at_load[i].empty()) continue;
    EXPECT_EQ(std::memcmp(row.variable, at_load[i].data(), at_load[i].size()), 0)
        << "option " << row.long_name;
  }
}

}  // namespace
