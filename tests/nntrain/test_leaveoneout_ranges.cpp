// Leave-one-out runs on a network whose Environment has a column too wide
// for the ten-character fields of its file: every fold reads the network
// back from "loo.net", and its held-out rows must show the pattern set's
// own values, as the network that never went through the file gives them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"

using namespace nntest;

namespace {

// The first two columns are inputs; the target column runs from -2e7 to
// 434003240, whose nine integer digits fill a field.
const std::vector<std::vector<double>> WIDE_ROWS = {
    {0.2, 0.4, -2e7}, {0.6, 0.1, 1.5e7}, {0.9, 0.7, 3.5e7}, {0.3, 0.3, 5e6}, {0.5, 0.8, 434003240}};

std::vector<std::string> data_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

struct LooWideRange : EngineFixture {};

TEST_F(LooWideRange, HeldOutRowsKeepTheScalingOfTheWideColumn) {
  std::string pat;
  for (const auto& row : WIDE_ROWS) {
    char line[96];
    std::snprintf(line, sizeof line, "%.1f %.1f %.1f\n", row[0], row[1], row[2]);
    pat += line;
  }
  write_file(f("big.pat"), pat);
  run_line("net(2,L1) ate(big.pat) lpf(big.pat)");
  ASSERT_NE(engine_state.current_net, nullptr);
  ASSERT_NE(engine_state.current_net->environment, nullptr);
  ASSERT_NE(engine_state.pattern_set, nullptr);
  // Six decimals at most, so "loo.net" gives the weights back exactly.
  set_weights(engine_state.current_net, {0.05, -0.05, 0.15});

  // The rows of the network as it stands, before any file.
  run_line("bss(before.txt)");
  std::fflush(engine_state.result_stream);
  const std::vector<std::string> before = data_lines(read_file(f("before.txt")));
  ASSERT_EQ(before.size(), WIDE_ROWS.size());

  // Folds 0 to 3: the fifth row's own target fills its table field.
  run_line("res(res.txt)");
  run_line("loo(0,4,mom=0)");
  std::fflush(engine_state.result_stream);
  const std::vector<std::string> rows = data_lines(read_file(f("res.txt")));
  ASSERT_EQ(rows.size(), 4u);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    // The row number, the (zero) id and time, then the four values.
    EXPECT_EQ(rows[i], before[i]);
    EXPECT_EQ(rows[i].find('*'), std::string::npos);
    // The target field shows the pattern file's value.
    const size_t target_at = 4 + 20 + 10;
    EXPECT_EQ(rows[i].substr(target_at, 10), field(WIDE_ROWS[i][2]));
  }
}

}  // namespace
