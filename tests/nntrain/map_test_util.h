// Shared set-up of the map trainer tests: a fixture that starts every test
// from the load-time map state (options, counters, streams, trainer blocks,
// a fixed calendar clock), small pattern sets, and the 15-bit generator's
// sequence computed here from its formula.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nnengine/engine_options.h"
#include "nnengine/nn_test_util.h"
#include "nntrain/nntrain_state.h"
#include "nntrain/option_table.h"
#include "support/clock.h"
#include "support/fileio.h"
#include "support/matrix.h"
#include "support/options.h"

namespace maptest {

using namespace nntest;

inline int64_t& clock_seconds() {
  static int64_t seconds = 0;
  return seconds;
}
inline int64_t fixed_clock() { return clock_seconds(); }

// The option variables that the map trainers read or write.
struct MapOptions {
  double eps_start, eps_stop, sigma_start, sigma_stop, hrs;
  double stp_begin, stp_end, wf, decay;
  int32_t krt, circular;
  static MapOptions take() {
    return MapOptions{EpsilonStart,        EpsilonStop,       SigmaStart,    SigmaStop,
                      HrsStopLimit,        STSOM_stparam_begin, STSOM_stparam_end,
                      STSOM_wfparam,       STSOM_activitydecay, Kohonen2RBFtransform, circ};
  }
  void put() const {
    EpsilonStart = eps_start;
    EpsilonStop = eps_stop;
    SigmaStart = sigma_start;
    SigmaStop = sigma_stop;
    HrsStopLimit = hrs;
    STSOM_stparam_begin = stp_begin;
    STSOM_stparam_end = stp_end;
    STSOM_wfparam = wf;
    STSOM_activitydecay = decay;
    Kohonen2RBFtransform = krt;
    circ = circular;
  }
};

// The defaults of the option table.
constexpr MapOptions default_options = {1.0, 0.05, 5.0, 0.01, 1e-5, 1.0, 0.1, 0.1, 0.9, 1, 0};

struct MapTest : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    reset_nntrain_state();
    default_options.put();
    engine_state.verbose = 0;
    engine_state.epoch_counter = 0;
    clock_seconds() = 1700000000;
    set_calendar_time_source(fixed_clock);
    set_error("stderr");
  }
  void TearDown() override {
    if (engine_state.plot_stream != nullptr) MyCloseFile(engine_state.plot_stream);
    engine_state.plot_stream = nullptr;
    kill_net(engine_state.current_net);
    engine_state.current_net = nullptr;
    kill_matrix(engine_state.pattern_set);
    engine_state.pattern_set = nullptr;
    engine_state.epoch_counter = 0;
    default_options.put();
    set_calendar_time_source(nullptr);
    reset_nntrain_state();
    set_error("stderr");
  }
  std::string f(const std::string& name) const { return dir.file(name); }
};

// Runs one line of the option language through the toolkit's table.
inline int32_t run(const std::string& line) {
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  return scan_line(text.data(), option_table);
}

// A pattern set of rows of cols values, row-major.
inline Matrix* patterns(int32_t cols, const std::vector<double>& values) {
  const int32_t rows = static_cast<int32_t>(values.size()) / cols;
  Matrix* m = alloc_matrix(rows, cols);
  for (int32_t i = 0; i < rows * cols; ++i) m->data[i] = values[i];
  return m;
}

// The 15-bit generator from its formula: state * 214013 + 2531011 mod 2^32,
// draws (state >> 16) & 0x7FFF.
struct Rand15 {
  uint32_t state;
  int32_t next() {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFF);
  }
};

// The order in which an online epoch visits rows rows, from the generator's
// formula: a draw mod rows, then on to the next row not yet taken.
inline std::vector<int32_t> visit_order(Rand15& gen, int32_t rows) {
  std::vector<bool> taken(rows, false);
  std::vector<int32_t> order;
  for (int32_t n = 0; n < rows; ++n) {
    int32_t r = gen.next() % rows;
    while (taken[r]) r = (r + 1) % rows;
    taken[r] = true;
    order.push_back(r);
  }
  return order;
}

// Uniform doubles in [0, 1) from a fixed 64-bit generator (the same numbers
// on every platform).
struct Uniform {
  uint64_t state;
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * 0x1.0p-53;
  }
};

}  // namespace maptest
