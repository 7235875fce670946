// make-example-nets: writes the sample network files of examples/datadir/nets
// with the project's own engine, so the network filters can be tried on
// examples/data.txt. The networks are untrained demonstration networks:
// each is built from its build string, gets the engine's initial weights from
// a fixed seed and an Environment (input and target scaling) computed from
// example patterns, and is written as a resume file by SaveResumeFile. Their
// outputs are plausible numbers in the target ranges, not gas concentrations.
//
// To rerun it from the top of the tree (the files come out the same every
// time, date line included):
//
//   cmake -S . -B build/native -G Ninja
//   cmake --build build/native --target make-example-nets
//   build/native/bin/make-example-nets examples/datadir/nets
//
// Usage: make-example-nets OUTDIR [ID ...]
// writes, for every device id (hexadecimal, default 12A3F7, the instrument of
// examples/data.txt):
//   N_<ID>.net, N1_<ID>.net, N2_<ID>.net, N3_<ID>.net   19 inputs, 8 outputs
//   N4_<ID>.net                                          67 inputs, 8 outputs
//   N5_<ID>.NET with its centre file N5_<ID>.VEC         6 centres: 9 inputs
// The ids are written in upper case without leading zeros, as the plug-in
// builds the names. OUTDIR must exist.
//
// The example patterns follow a simple sensor model of the example
// instrument: absolute humidity 5 to 15 g/m^3; per heater step g (0 to 5)
// converted values near 12 + 1.8 g (S0), 35 + 5.3 g (S1) and 81 + 12 g (S2),
// each within +-30 %; sinoid halves of 32 samples around their mean with a
// sine shape; targets (ppm) from 0 to 200. The inputs of each form are made
// from them by the formulas of its estimator.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "nnengine/activate.h"
#include "nnengine/build_net.h"
#include "nnengine/engine_options.h"
#include "nnengine/environment.h"
#include "nnengine/net_file.h"
#include "nnengine/network.h"
#include "nntrain/option_table.h"
#include "support/clock.h"
#include "support/fileio.h"
#include "support/matrix.h"
#include "support/matrix_io.h"
#include "support/random.h"
#include "tools/tool_args.h"

namespace {

// The weights are drawn from the clock-seeded generator: a fixed clock makes
// them (and the date line of every file) the same on every run.
constexpr int64_t FIXED_TIME = 1609459200;  // Fri Jan  1 00:00:00 2021 UTC
int64_t fixed_time() { return FIXED_TIME; }

constexpr int32_t PATTERN_ROWS = 40;
constexpr int32_t OUTPUTS = 8;
constexpr int32_t HALF = 32;
constexpr int32_t CENTRES = 6;
constexpr double CENTRE_WIDTH = 8.0;
constexpr double PI = 3.14159265358979323846;

// Uniform in [lo, hi) from the project's 15-bit generator.
double uniform(double lo, double hi) { return lo + (hi - lo) * rand15() / (RAND15_MAX + 1.0); }

// One example line: its absolute humidity and 18 converted values.
struct LineSample {
  double ah;
  double value[18];
};

LineSample example_line() {
  LineSample s;
  s.ah = uniform(5.0, 15.0);
  for (int32_t g = 0; g < 6; ++g) {
    s.value[3 * g + 0] = (12.0 + 1.8 * g) * uniform(0.7, 1.3);
    s.value[3 * g + 1] = (35.0 + 5.3 * g) * uniform(0.7, 1.3);
    s.value[3 * g + 2] = (81.0 + 12.0 * g) * uniform(0.7, 1.3);
  }
  return s;
}

enum class Form { plain, plain_sqrt, relative, relative_sqrt };

// The 19 inputs of a single-line estimator form.
void line_inputs(const LineSample& s, Form form, double* inp) {
  const bool sq = form == Form::plain_sqrt || form == Form::relative_sqrt;
  inp[0] = s.ah;
  if (form == Form::plain || form == Form::plain_sqrt) {
    for (int32_t i = 0; i < 18; ++i) inp[1 + i] = sq ? std::sqrt(s.value[i]) : s.value[i];
    return;
  }
  for (int32_t k = 0; k < 3; ++k) {
    double d = s.value[3 + k];
    if (d < 1.0) d = 1.0;
    const double top = s.value[15 + k];
    inp[1 + 6 * k] = sq ? std::sqrt(top) : top;
    const int32_t groups[5] = {0, 2, 3, 4, 5};
    for (int32_t j = 0; j < 5; ++j) inp[2 + 6 * k + j] = s.value[3 * groups[j] + k] / d;
  }
}

// The ratios of one example sinoid pair (each half divided by its mean) and
// the two means.
struct PairSample {
  double ah, a0, a2;
  double ratio[2 * HALF];
};

PairSample example_pair() {
  PairSample p;
  p.ah = uniform(5.0, 15.0);
  p.a0 = uniform(10.0, 40.0);
  p.a2 = uniform(60.0, 160.0);
  const double amp0 = uniform(0.1, 0.4);
  const double amp2 = uniform(0.1, 0.4);
  const double phase = uniform(0.0, 0.5);
  for (int32_t i = 0; i < HALF; ++i) {
    p.ratio[i] = 1.0 + amp0 * std::sin(2.0 * PI * i / HALF + phase);
    p.ratio[HALF + i] = 1.0 + amp2 * std::cos(2.0 * PI * i / HALF + phase);
  }
  return p;
}

// Centre c: a sine-shaped pair vector of its own, and the common width.
Matrix* make_centres() {
  Matrix* m = alloc_matrix(CENTRES, 2 * HALF + 1);
  if (m == nullptr) return nullptr;
  for (int32_t c = 0; c < CENTRES; ++c) {
    double* row = m->data + static_cast<int64_t>(c) * m->cols;
    const double amp = 0.1 + 0.05 * c;
    const double phase = 0.1 * c;
    for (int32_t i = 0; i < HALF; ++i) {
      row[i] = 1.0 + amp * std::sin(2.0 * PI * i / HALF + phase);
      row[HALF + i] = 1.0 + amp * std::cos(2.0 * PI * i / HALF + phase);
    }
    row[2 * HALF] = CENTRE_WIDTH;
  }
  return m;
}

// Writes the inputs of one example pattern of a form into inp (the N5_
// inputs when centres are given); returns their number.
using InputMaker = int32_t (*)(double* inp, const Matrix* centres, int32_t which);

int32_t pair_inputs(double* inp, const Matrix* centres, int32_t which) {
  const PairSample p = example_pair();
  inp[0] = p.ah;
  inp[1] = p.a0;
  inp[2] = p.a2;
  if (centres == nullptr) {
    for (int32_t i = 0; i < 2 * HALF; ++i) inp[3 + i] = p.ratio[i];
    return 3 + 2 * HALF;
  }
  for (int32_t c = 0; c < centres->rows; ++c) {
    const double* row = centres->data + static_cast<int64_t>(c) * centres->cols;
    double d = 0.0;
    for (int32_t k = 0; k < 2 * HALF; ++k) d += (p.ratio[k] - row[k]) * (p.ratio[k] - row[k]);
    inp[3 + c] = std::exp(-d / row[2 * HALF]);
  }
  return 3 + centres->rows;
}

int32_t single_line_inputs(double* inp, const Matrix* centres, int32_t which) {
  line_inputs(example_line(), static_cast<Form>(which), inp);
  return 19;
}

// Builds, initialises, scales and saves one network. 1 on success.
int32_t write_network(const std::string& path, const char* build, InputMaker inputs,
                      const Matrix* centres, int32_t which) {
  std::vector<char> text(build, build + std::string(build).size() + 1);
  Network* net = build_net(text.data());
  if (net == nullptr || !activate_net(net)) {
    std::fprintf(stderr, "make-example-nets: cannot build %s\n", build);
    kill_net(net);
    return 0;
  }
  const int32_t cols = static_cast<int32_t>(net->nin + net->nout);
  Matrix* patterns = alloc_matrix(PATTERN_ROWS, cols);
  if (patterns == nullptr) {
    kill_net(net);
    return 0;
  }
  for (int32_t r = 0; r < PATTERN_ROWS; ++r) {
    double* row = patterns->data + static_cast<int64_t>(r) * cols;
    const int32_t n = inputs(row, centres, which);
    for (int32_t k = 0; k < OUTPUTS && n + k < cols; ++k) row[n + k] = uniform(0.0, 200.0);
  }
  net->environment = make_environment(patterns);
  kill_matrix(patterns);
  const int32_t ok = net->environment != nullptr &&
                     SaveResumeFile(net, path.c_str(), option_table) == 1;
  if (!ok) std::fprintf(stderr, "make-example-nets: cannot write %s\n", path.c_str());
  kill_net(net);
  return ok;
}

int32_t write_device(const std::string& dir, uint32_t id) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%" PRIX32, id);
  const std::string h = hex;
  int32_t ok = 1;
  const char* stems[4] = {"N_", "N1_", "N2_", "N3_"};
  for (int32_t f = 0; f < 4; ++f) {
    ok &= write_network(dir + "/" + stems[f] + h + ".net", "19,5,8", single_line_inputs,
                        nullptr, f);
  }
  ok &= write_network(dir + "/N4_" + h + ".net", "67,3,8", pair_inputs, nullptr, 0);

  Matrix* centres = make_centres();
  if (centres == nullptr) return 0;
  const std::string vec = dir + "/N5_" + h + ".VEC";
  FILE* f = MyOpenFileQuiet(vec.c_str(), "w");
  if (f == nullptr || !fwrite_matrix(f, centres, "centres")) {
    std::fprintf(stderr, "make-example-nets: cannot write %s\n", vec.c_str());
    ok = 0;
  }
  if (f != nullptr) MyCloseFile(f);
  ok &= write_network(dir + "/N5_" + h + ".NET", "9,4,8", pair_inputs, centres, 0);
  kill_matrix(centres);
  return ok;
}

// A hexadecimal id of 1 to 8 digits.
bool parse_id(const char* text, uint32_t* id) {
  uint32_t v = 0;
  int32_t n = 0;
  for (; text[n] != '\0'; ++n) {
    const char c = text[n];
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else return false;
    if (n >= 8) return false;
    v = v * 16 + d;
  }
  *id = v;
  return n > 0;
}

const char kUsage[] =
    "usage: make-example-nets OUTDIR [ID ...]\n"
    "Writes the sample network files N_, N1_ to N4_ (.net) and N5_ (.NET with its\n"
    "centre file .VEC) for every device ID (hexadecimal; default 12A3F7, the\n"
    "instrument of examples/data.txt) into the existing folder OUTDIR, e.g.\n"
    "  build/native/bin/make-example-nets examples/datadir/nets\n";

}  // namespace

int main(int argc, char** argv) {
  if (int rc = tool_check_args(argc, argv, kUsage); rc >= 0) return rc;
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
#if !defined(_WIN32)
  // The date line of the resume files is local time: pin it to UTC.
  setenv("TZ", "UTC0", 1);
#endif
  set_calendar_time_source(fixed_time);
  srand15(12345);
  engine_state.verbose = 0;

  std::vector<uint32_t> ids;
  for (int i = 2; i < argc; ++i) {
    uint32_t id = 0;
    if (!parse_id(argv[i], &id)) {
      std::fprintf(stderr, "make-example-nets: not a hexadecimal id: %s\n", argv[i]);
      return 2;
    }
    ids.push_back(id);
  }
  if (ids.empty()) ids.push_back(0x12A3F7);

  for (uint32_t id : ids) {
    if (!write_device(argv[1], id)) return 1;
  }
  return 0;
}
