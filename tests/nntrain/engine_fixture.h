// A fixture for tests that drive the toolkit's commands: it puts the
// engine's process-wide state (current network, pattern sets, streams, the
// options the reports and runs read, the error stream and abort mask) and
// the training state back to how the library loads, and runs each test in a
// scratch directory of its own, so files such as "loo.net" land there.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nnengine/engine_options.h"
#include "nnengine/network.h"
#include "nnengine/nn_test_util.h"
#include "nntrain/nntrain_state.h"
#include "nntrain/option_table.h"
#include "support/error.h"
#include "support/fileio.h"
#include "support/matrix.h"
#include "support/memory.h"
#include "support/options.h"

namespace nntest {

// Runs one line of the option language through the toolkit's table.
inline int32_t run_line(const std::string& line) {
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  return scan_line(text.data(), option_table);
}

struct EngineFixture : ::testing::Test {
  TempDir dir;
  std::filesystem::path previous_dir;
  void SetUp() override {
    reset_nntrain_state();
    previous_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
  }
  void TearDown() override {
    std::fflush(stdout);
    reset_nntrain_state();
    std::filesystem::current_path(previous_dir);
  }
  std::string f(const std::string& name) const { return dir.file(name); }
};

// ffpout(x, 10, 6) by its rule: a blank, then x in 9 characters with 6
// decimals, fewer when the integer digits leave less room, stars when they
// fill it.
inline std::string field(double x) {
  char digits_text[64];
  std::snprintf(digits_text, sizeof digits_text, "%.0f", std::floor(std::fabs(x)));
  const int digits = static_cast<int>(std::strlen(digits_text));
  const int w = 9;
  if (digits >= w) return "  " + std::string(w - 1, '*');
  int prec = w - digits - 1 > 6 ? 6 : w - digits - 2;
  if (prec < 1) prec = 0;
  char text[64];
  std::snprintf(text, sizeof text, "% *.*f", w, prec, x);
  return std::string(" ") + text;
}

// A pattern set of the given rows; ids 0xA0000000 + r and times
// 0x60000000 + 16 r when asked.
inline Matrix* make_set(const std::vector<std::vector<double>>& rows, bool ids, bool times) {
  const int32_t n = static_cast<int32_t>(rows.size());
  const int32_t cols = static_cast<int32_t>(rows.at(0).size());
  Matrix* m = alloc_matrix(n, cols);
  for (int32_t r = 0; r < n; ++r) {
    for (int32_t c = 0; c < cols; ++c) m->data[r * cols + c] = rows[r].at(c);
  }
  if (ids) {
    m->id = static_cast<uint32_t*>(getmem(nullptr, n * sizeof(uint32_t)));
    for (int32_t r = 0; r < n; ++r) m->id[r] = 0xA0000000u + static_cast<uint32_t>(r);
  }
  if (times) {
    m->time = static_cast<uint64_t*>(getmem(nullptr, n * sizeof(uint64_t)));
    for (int32_t r = 0; r < n; ++r) m->time[r] = 0x60000000u + 16u * static_cast<uint32_t>(r);
  }
  return m;
}

}  // namespace nntest
