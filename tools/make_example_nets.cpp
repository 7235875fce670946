// make-example-nets: makes and trains the sample network files of
// examples/datadir/nets with the toolkit, so the network filters can be tried
// on examples/data.txt with trained networks.
//
// For every network the program draws example patterns from a gas-sensor
// model of the example instrument (below), writes them into WORKDIR as a
// training set NAME.pat and a monitor set NAME.mon (matrix text format), and
// a command file NAME.cmd that builds the network, takes its input and target
// scaling from the training set, loads both sets, trains it with scaled
// conjugate gradient and saves it as a resume file NAME.net. It runs that
// command file through the toolkit's option table in WORKDIR (the way
// `kelvor-nn "cmd(NAME.cmd)"` runs it there) and copies NAME.net (and, for
// N5_, the centre file NAME.VEC) into OUTDIR. The learning curve of each
// network is left in WORKDIR as NAME.plt.
//
// To rerun it from the top of the tree (the files come out the same every
// time, date line included):
//
//   cmake -S . -B build/native -G Ninja
//   cmake --build build/native --target make-example-nets
//   mkdir -p build/native/example-nets
//   build/native/bin/make-example-nets examples/datadir/nets build/native/example-nets
//
// Usage: make-example-nets OUTDIR WORKDIR [ID ...]
// writes, for every device id (hexadecimal, default 12A3F7, the instrument of
// examples/data.txt):
//   N_<ID>.net, N1_<ID>.net, N2_<ID>.net, N3_<ID>.net   19 inputs, 8 outputs
//   N4_<ID>.net                                          67 inputs, 8 outputs
//   N5_<ID>.NET with its centre file N5_<ID>.VEC         6 centres: 9 inputs
// The ids are written in upper case without leading zeros, as the plug-in
// builds the names. OUTDIR and WORKDIR must exist.
//
// The sensor model. A pattern is a gas mixture: eight concentrations c_j
// (network output j), each uniform in [0, 200) ppm, and an absolute humidity
// AH uniform in [5, 15) g/m^3. With x_j = c_j / 200 and
// h = 0.01 (AH - 10):
// - single-line forms (N_ to N3_): the converted value of sensor s (0 to 2)
//   at heater step g (0 to 5) is
//     b_s exp(g / 9) exp(sum_j R(j,s,g) x_j - 0.3 + h) (1 + e),
//   b = 12.2, 35.6, 81.3 (the values of the example file's pulse lines),
//   R(j,s,g) = 0.075 (1 + sin(1.3 + 0.7 j + 1.1 s + (1.2 + 0.5 j) g)) and
//   e uniform in [-0.01, 0.01). The inputs are made from these values by the
//   formulas of each form's estimator (AH first; square roots for N1_ and
//   N3_; values divided by the step-1 value of their sensor for N2_ and
//   N3_). The targets are the concentrations c_j.
// - sinoid-pair forms (N4_, N5_): sensor half s (0 for S0, 1 for S2) has the
//   mean A_s exp(sum_j Q(j,s) x_j - 0.3 + h) (1 + e), A = 11.3, 117.9, and
//   the 32 ratios u_i / mean(u) with, for t = 2 pi i / 32,
//     u_i = exp(k_s sin t + B(s,0) cos t + B(s,1) sin 2t + B(s,2) cos 2t),
//     k_s = 0.889 exp(sum_j K(j,s) x_j - 0.15),
//     B(s,m) = sum_j P(j,s,m) (x_j - 0.5),
//   Q(j,s) = 0.075 (1 + sin(0.4 + 0.9 j + 2.6 s)),
//   K(j,s) = 0.0375 (1 + sin(2.2 + 1.1 j + 3.1 s)),
//   P(j,s,m) = 0.15 sin(0.7 + 2.9 j + 1.1 s + (0.9 + 1.4 j) m).
//   N4_ takes AH, the two means and the 64 ratios; N5_ takes AH, the two
//   means and exp(-D / width) for every centre, D the squared distance of
//   the 64 ratios from the centre's. The six centres are the ratios of six
//   mixtures drawn from the model, with the width CENTRE_WIDTH. The targets
//   are the square roots of the concentrations (the pair filters square the
//   network's outputs).
// All draws come from the project's 15-bit generator (the training set of
// every network from seed 1000 + its number, the monitor set from 2000 + its
// number, the centres from seed 77). The model places the example file's
// lines inside the drawn ranges, so the filters show estimates of the
// trained networks there; they are not measured gas levels.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "nnengine/engine_options.h"
#include "nntrain/nntrain_state.h"
#include "nntrain/option_table.h"
#include "support/clock.h"
#include "support/fileio.h"
#include "support/matrix.h"
#include "support/matrix_io.h"
#include "support/options.h"
#include "support/random.h"
#include "tools/tool_args.h"

namespace {

// The initial weights are drawn from the clock-seeded generator: a fixed
// clock makes them (and the date line of every file) the same on every run.
constexpr int64_t FIXED_TIME = 1609459200;  // Fri Jan  1 00:00:00 2021 UTC
int64_t fixed_time() { return FIXED_TIME; }

constexpr int32_t TRAIN_ROWS = 300;
constexpr int32_t MONITOR_ROWS = 100;
constexpr int32_t GASES = 8;
constexpr int32_t HALF = 32;
constexpr int32_t CENTRES = 6;
constexpr double CENTRE_WIDTH = 4.0;
constexpr double PI = 3.14159265358979323846;

// The training command: down to a mean error of 1e-5 (never reached: the
// run ends on the iteration count or when the monitor error rises), at most 200
// iterations, a curve point every 20.
constexpr const char* TRAIN_LINE = "TrainNetwork(0.00001,200,20,scg)";

// Uniform in [lo, hi) from the project's 15-bit generator.
double uniform(double lo, double hi) { return lo + (hi - lo) * rand15() / (RAND15_MAX + 1.0); }

// One drawn mixture: the concentrations as fractions of 200 ppm, and the
// humidity term.
struct Mixture {
  double ah;
  double x[GASES];
  double h;
};

Mixture draw_mixture() {
  Mixture m;
  for (double& x : m.x) x = uniform(0.0, 1.0);
  m.ah = uniform(5.0, 15.0);
  m.h = 0.01 * (m.ah - 10.0);
  return m;
}

// The 18 converted values of a single line, value[3 * g + s].
void line_values(const Mixture& m, double* value) {
  const double base[3] = {12.2, 35.6, 81.3};
  for (int32_t g = 0; g < 6; ++g) {
    for (int32_t s = 0; s < 3; ++s) {
      double sum = 0.0;
      for (int32_t j = 0; j < GASES; ++j) {
        sum += 0.075 * (1.0 + std::sin(1.3 + 0.7 * j + 1.1 * s + (1.2 + 0.5 * j) * g)) * m.x[j];
      }
      value[3 * g + s] =
          base[s] * std::exp(g / 9.0) * std::exp(sum - 0.3 + m.h) * (1.0 + uniform(-0.01, 0.01));
    }
  }
}

enum class Form { plain, plain_sqrt, relative, relative_sqrt };

// The 19 inputs of a single-line estimator form, as the estimator makes them.
void line_inputs(const Mixture& m, Form form, double* inp) {
  double value[18];
  line_values(m, value);
  const bool sq = form == Form::plain_sqrt || form == Form::relative_sqrt;
  inp[0] = m.ah;
  if (form == Form::plain || form == Form::plain_sqrt) {
    for (int32_t i = 0; i < 18; ++i) inp[1 + i] = sq ? std::sqrt(value[i]) : value[i];
    return;
  }
  for (int32_t s = 0; s < 3; ++s) {
    double d = value[3 + s];
    if (d < 1.0) d = 1.0;
    const double top = value[15 + s];
    double* v = inp + 1 + 6 * s;
    v[0] = sq ? std::sqrt(top) : top;
    v[1] = value[s] / d;
    v[2] = value[6 + s] / d;
    v[3] = value[9 + s] / d;
    v[4] = value[12 + s] / d;
    v[5] = value[15 + s] / d;
  }
}

// The two means and the 64 ratios (S0 half, then S2 half) of a sinoid pair.
void pair_values(const Mixture& m, double* means, double* ratio) {
  const double mean_base[2] = {11.3, 117.9};
  for (int32_t s = 0; s < 2; ++s) {
    double q = 0.0;
    double k = 0.0;
    double b[3] = {0.0, 0.0, 0.0};
    for (int32_t j = 0; j < GASES; ++j) {
      q += 0.075 * (1.0 + std::sin(0.4 + 0.9 * j + 2.6 * s)) * m.x[j];
      k += 0.0375 * (1.0 + std::sin(2.2 + 1.1 * j + 3.1 * s)) * m.x[j];
      for (int32_t c = 0; c < 3; ++c) {
        b[c] += 0.15 * std::sin(0.7 + 2.9 * j + 1.1 * s + (0.9 + 1.4 * j) * c) * (m.x[j] - 0.5);
      }
    }
    means[s] = mean_base[s] * std::exp(q - 0.3 + m.h) * (1.0 + uniform(-0.01, 0.01));
    const double amp = 0.889 * std::exp(k - 0.15);
    double* r = ratio + HALF * s;
    double sum = 0.0;
    for (int32_t i = 0; i < HALF; ++i) {
      const double t = 2.0 * PI * i / HALF;
      r[i] = std::exp(amp * std::sin(t) + b[0] * std::cos(t) + b[1] * std::sin(2.0 * t) +
                      b[2] * std::cos(2.0 * t));
      sum += r[i];
    }
    for (int32_t i = 0; i < HALF; ++i) r[i] /= sum / HALF;
  }
}

// The centres of N5_: the ratios of CENTRES drawn mixtures and the width.
Matrix* make_centres() {
  Matrix* c = alloc_matrix(CENTRES, 2 * HALF + 1);
  if (c == nullptr) return nullptr;
  srand15(77);
  for (int32_t r = 0; r < CENTRES; ++r) {
    double* row = c->data + static_cast<int64_t>(r) * c->cols;
    double means[2];
    pair_values(draw_mixture(), means, row);
    row[2 * HALF] = CENTRE_WIDTH;
  }
  return c;
}

// One network of the data directory.
struct NetRecipe {
  const char* stem;       // file name stem before the id
  const char* extension;  // ".net", or ".NET" for N5_
  const char* build;      // build string
  int32_t inputs;
  Form form;     // single-line forms
  bool pair;     // sinoid-pair forms
  bool centres;  // N5_: the radial-basis inputs
};

const NetRecipe recipes[] = {
    {"N_", ".net", "19,10,8", 19, Form::plain, false, false},
    {"N1_", ".net", "19,10,8", 19, Form::plain_sqrt, false, false},
    {"N2_", ".net", "19,10,8", 19, Form::relative, false, false},
    {"N3_", ".net", "19,10,8", 19, Form::relative_sqrt, false, false},
    {"N4_", ".net", "67,10,8", 67, Form::plain, true, false},
    {"N5_", ".NET", "9,10,8", 3 + CENTRES, Form::plain, true, true},
};

// One pattern row of a network: its inputs, then the eight targets.
void pattern_row(const NetRecipe& recipe, const Matrix* centres, double* row) {
  const Mixture m = draw_mixture();
  if (!recipe.pair) {
    line_inputs(m, recipe.form, row);
  } else {
    double ratio[2 * HALF];
    row[0] = m.ah;
    pair_values(m, row + 1, ratio);
    if (!recipe.centres) {
      for (int32_t i = 0; i < 2 * HALF; ++i) row[3 + i] = ratio[i];
    } else {
      for (int32_t r = 0; r < centres->rows; ++r) {
        const double* c = centres->data + static_cast<int64_t>(r) * centres->cols;
        double d = 0.0;
        for (int32_t i = 0; i < 2 * HALF; ++i) d += (ratio[i] - c[i]) * (ratio[i] - c[i]);
        row[3 + r] = std::exp(-d / c[2 * HALF]);
      }
    }
  }
  for (int32_t j = 0; j < GASES; ++j) {
    const double ppm = 200.0 * m.x[j];
    row[recipe.inputs + j] = recipe.pair ? std::sqrt(ppm) : ppm;
  }
}

bool write_matrix_file(const std::string& path, const Matrix* m, const char* name) {
  FILE* f = MyOpenFileQuiet(path.c_str(), "w");
  const bool ok = f != nullptr && fwrite_matrix(f, m, name) == 1;
  if (f != nullptr) MyCloseFile(f);
  if (!ok) std::fprintf(stderr, "make-example-nets: cannot write %s\n", path.c_str());
  return ok;
}

bool write_patterns(const std::string& path, const NetRecipe& recipe, const Matrix* centres,
                    int32_t rows, uint32_t seed) {
  Matrix* m = alloc_matrix(rows, recipe.inputs + GASES);
  if (m == nullptr) return false;
  srand15(seed);
  for (int32_t r = 0; r < rows; ++r) pattern_row(recipe, centres, m->data + static_cast<int64_t>(r) * m->cols);
  const bool ok = write_matrix_file(path, m, "patterns");
  kill_matrix(m);
  return ok;
}

bool write_text(const std::string& path, const std::string& text) {
  FILE* f = MyOpenFileQuiet(path.c_str(), "w");
  const bool ok = f != nullptr && std::fputs(text.c_str(), f) >= 0;
  if (f != nullptr) MyCloseFile(f);
  if (!ok) std::fprintf(stderr, "make-example-nets: cannot write %s\n", path.c_str());
  return ok;
}

// The command file that trains the network NAME from NAME.pat and NAME.mon.
std::string command_file(const NetRecipe& recipe, const std::string& name) {
  return "# Trains " + name + " on patterns of the sensor model of tools/make_example_nets.cpp.\n"
         "# Run in this folder:  kelvor-nn \"cmd(" + name + ".cmd)\"\n"
         "BuildNet(" + recipe.build + ")\n"
         "AttachEnviroment(" + name + ".pat)\n"
         "LoadPatternFile(" + name + ".pat)\n"
         "LoadMonitorFile(" + name + ".mon)\n"
         "PlotFile(" + name + ".plt)\n" +
         TRAIN_LINE + "\n"
         "SaveNet(" + name + ".net)\n";
}

// Runs one line through the option table; true when its result was 0.
bool run_line(const std::string& text) {
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  return scan_line(line.data(), option_table) == 0;
}

bool copy_into(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) std::fprintf(stderr, "make-example-nets: cannot copy %s\n", from.string().c_str());
  return !ec;
}

// Makes, trains and copies one network. WORKDIR is the current directory.
bool make_network(const std::filesystem::path& outdir, const NetRecipe& recipe, int32_t number,
                  const std::string& id, const Matrix* centres) {
  const std::string name = std::string(recipe.stem) + id;
  if (!write_patterns(name + ".pat", recipe, centres, TRAIN_ROWS, 1000 + number) ||
      !write_patterns(name + ".mon", recipe, centres, MONITOR_ROWS, 2000 + number) ||
      !write_text(name + ".cmd", command_file(recipe, name))) {
    return false;
  }
  // Every network trains as in a fresh kelvor-nn process.
  reset_nntrain_state();
  set_calendar_time_source(fixed_time);
  engine_state.verbose = 0;
  std::error_code ec;
  std::filesystem::remove(name + ".net", ec);
  if (!run_line("cmd(" + name + ".cmd)") || !std::filesystem::exists(name + ".net")) {
    std::fprintf(stderr, "make-example-nets: training %s failed\n", name.c_str());
    return false;
  }
  return copy_into(name + ".net", outdir / (name + recipe.extension));
}

bool make_device(const std::filesystem::path& outdir, uint32_t id) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%" PRIX32, id);
  Matrix* centres = make_centres();
  if (centres == nullptr) return false;
  const std::string vec = std::string("N5_") + hex + ".VEC";
  bool ok = write_matrix_file(vec, centres, "centres") && copy_into(vec, outdir / vec);
  int32_t number = 0;
  for (const NetRecipe& recipe : recipes) {
    ok = ok && make_network(outdir, recipe, number++, hex, centres);
  }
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
    "usage: make-example-nets OUTDIR WORKDIR [ID ...]\n"
    "Trains the sample networks N_, N1_ to N4_ (.net) and N5_ (.NET with its\n"
    "centre file .VEC) for every device ID (hexadecimal; default 12A3F7, the\n"
    "instrument of examples/data.txt) on patterns of a sensor model, and writes\n"
    "them into the existing folder OUTDIR. The patterns, command files and\n"
    "learning curves are left in the existing folder WORKDIR, e.g.\n"
    "  build/native/bin/make-example-nets examples/datadir/nets build/native/example-nets\n";

}  // namespace

int main(int argc, char** argv) {
  if (int rc = tool_check_args(argc, argv, kUsage); rc >= 0) return rc;
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
#if !defined(_WIN32)
  // The date line of the resume files is local time: pin it to UTC.
  setenv("TZ", "UTC0", 1);
#endif
  set_calendar_time_source(fixed_time);
  engine_state.verbose = 0;

  std::vector<uint32_t> ids;
  for (int i = 3; i < argc; ++i) {
    uint32_t id = 0;
    if (!parse_id(argv[i], &id)) {
      std::fprintf(stderr, "make-example-nets: not a hexadecimal id: %s\n", argv[i]);
      return 2;
    }
    ids.push_back(id);
  }
  if (ids.empty()) ids.push_back(0x12A3F7);

  std::error_code ec;
  const std::filesystem::path outdir = std::filesystem::absolute(argv[1], ec);
  if (ec || !std::filesystem::is_directory(outdir) || !std::filesystem::is_directory(argv[2])) {
    std::fputs("make-example-nets: OUTDIR and WORKDIR must be existing folders\n", stderr);
    return 2;
  }
  std::filesystem::current_path(argv[2], ec);
  if (ec) {
    std::fprintf(stderr, "make-example-nets: cannot enter %s\n", argv[2]);
    return 1;
  }
  for (uint32_t id : ids) {
    if (!make_device(outdir, id)) return 1;
  }
  return 0;
}
