// The statistics tables, layer responses, weight vectors and derivative
// tables, checked against values computed here from their formulas (linear
// and sigmoid forward passes, the de-scaling rule, central finite
// differences) and against the exact texts of their headers and reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "engine_fixture.h"
#include "nnengine/environment.h"
#include "nnengine/propagate.h"
#include "nntrain/commands.h"
#include "nntrain/reports.h"

using namespace nntest;

namespace {

std::string result_text(const TempDir& dir) { return read_file(dir.file("res.txt")); }

// Opens res.txt of the directory as the result stream.
void open_results(const TempDir& dir) { run_line("res(" + dir.file("res.txt") + ")"); }
void flush_results() { std::fflush(engine_state.result_stream); }

// A 2-input linear network with two outputs: y_j = a_j x0 + b_j x1 + c_j.
constexpr double W[2][3] = {{0.5, -0.25, 0.125}, {-0.75, 1.5, 0.3}};

Network* linear_2_2() {
  Network* net = make_net("2,L2");
  set_weights(net, {W[0][0], W[0][1], W[0][2], W[1][0], W[1][1], W[1][2]});
  return net;
}

enum class EnvKind { none, full, too_small };

struct StatsCase {
  const char* name;
  bool ids, times;
  int32_t scale;
  EnvKind env;
  bool flagged;
};

// The whole table of the 2-2 linear network over set, from the formulas.
std::string expected_table(const Matrix* set, const StatsCase& c, const Environment* env) {
  const bool env_used = c.env == EnvKind::full;
  auto descale = [&](double v, int column) {
    if (c.scale == 0) return v;
    v = (v - 0.1) / (0.9 - 0.1);
    if (env_used) v = v * (env->max[column] - env->min[column]) + env->min[column];
    return v;
  };
  std::string text = "#   ";
  if (c.ids) text += "ID_number ";
  if (c.times) text += "Timestamp ";
  text += "  ";
  for (int j = 0; j < 2; ++j) text += std::string("output    target    error     relative% ") + (c.flagged ? "flg " : "");
  text += "\n";
  for (int r = 0; r < set->rows; ++r) {
    const double* row = set->data + r * set->cols;
    char label[32];
    std::snprintf(label, sizeof label, "%3d ", r);
    text += label;
    if (c.ids) {
      std::snprintf(label, sizeof label, "?%08X ", set->id[r]);
      text += label;
    }
    if (c.times) {
      std::snprintf(label, sizeof label, "@%08X ", static_cast<uint32_t>(set->time[r]));
      text += label;
    }
    int flags = 0;
    if (row[0] < 0.1 || row[0] > 1.0 || row[1] < 0.1 || row[1] > 1.0) flags |= 1;
    for (int k = 2; k < set->cols; ++k) {
      if (row[k] < 0.1 || row[k] > 0.9) flags |= 2;
    }
    for (int j = 0; j < 2; ++j) {
      const double y = descale(W[j][0] * row[0] + W[j][1] * row[1] + W[j][2], 2 + j);
      const double t = descale(row[2 + j], 2 + j);
      text += field(y) + field(t) + field(y - t);
      text += t == 0.0 ? " *********" : field(100.0 * (y - t) / t);
      if (c.flagged) {
        std::snprintf(label, sizeof label, "  %3d", flags);
        text += label;
      }
    }
    text += "\n";
  }
  return text;
}

struct Reports_ : EngineFixture {};

TEST_F(Reports_, StatisticsTableMatchesItsFormulas) {
  const StatsCase cases[] = {
      {"plain", false, false, 0, EnvKind::none, false},
      {"labels, scaled onto the environment", true, true, 1, EnvKind::full, false},
      {"ids, scaled to the unit range, flagged", true, false, 1, EnvKind::none, true},
      {"times, environment too small", false, true, 1, EnvKind::too_small, true},
      {"unscaled ignores the environment", false, false, 0, EnvKind::full, true},
  };
  // Rows: inside every range; an input above InputHi and a target below
  // TargetLo; a zero target; an input below InputLo; a target above TargetHi.
  const std::vector<std::vector<double>> rows = {{0.2, 0.4, 0.3, 0.6},
                                                 {1.5, 0.5, 0.05, 0.7},
                                                 {0.3, 0.8, 0.0, 0.5},
                                                 {0.05, 0.9, 0.4, 0.2},
                                                 {0.6, 0.6, 0.5, 0.95}};
  for (const StatsCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset_nntrain_state();
    ScalePatterns = c.scale;
    Network* net = linear_2_2();
    Matrix* set = make_set(rows, c.ids, c.times);
    Environment* env = nullptr;
    if (c.env != EnvKind::none) {
      env = alloc_environment(c.env == EnvKind::full ? 4 : 3);
      for (uint32_t k = 0; k < env->n; ++k) {
        env->min[k] = -2.0 + k;
        env->max[k] = 8.0 + 3.0 * k;
        env->mean[k] = env->sdev[k] = 1.0;
      }
    }
    std::remove(f("res.txt").c_str());
    open_results(dir);
    pattern_statistics(net, set, env, c.flagged ? 1 : 0);
    flush_results();
    EXPECT_EQ(result_text(dir), expected_table(set, c, env));
    free_environment(env);
    kill_matrix(set);
    kill_net(net);
  }
}

// The Part's pinned examples, as literal text.
TEST_F(Reports_, StatisticsTableLiteralRows) {
  Network* net = make_net("1,L1");
  set_weights(net, {0.0, 0.5});  // y = 0.5 for every input
  Environment* env = alloc_environment(2);
  env->min[0] = env->min[1] = 0.0;
  env->max[0] = env->max[1] = 10.0;
  env->mean[0] = env->mean[1] = env->sdev[0] = env->sdev[1] = 1.0;
  Matrix* set = make_set({{0.3, 0.5}, {1.2, 0.0}}, false, false);
  open_results(dir);
  pattern_statistics(net, set, env, 0);
  ScalePatterns = 0;
  pattern_statistics(net, set, nullptr, 1);
  flush_results();
  EXPECT_EQ(result_text(dir),
            "#     output    target    error     relative% \n"
            "  0   5.000000  5.000000  0.000000  0.000000\n"
            "  1   5.000000 -1.250000  6.250000 -500.0000\n"
            "#     output    target    error     relative% flg \n"
            "  0   0.500000  0.500000  0.000000  0.000000    0\n"
            "  1   0.500000  0.000000  0.500000 *********    3\n");
  free_environment(env);
  kill_matrix(set);
  kill_net(net);
}

TEST_F(Reports_, StatisticsRowHasNoNumberAndUsesAnEnvironmentAsWideAsTheSet) {
  Network* net = make_net("1,L1");
  set_weights(net, {0.0, 0.5});
  Matrix* set = make_set({{0.3, 0.5, 7.0}, {0.2, 0.1, 7.0}}, true, true);
  Environment* env = alloc_environment(3);
  for (int k = 0; k < 3; ++k) {
    env->min[k] = 0.0;
    env->max[k] = 10.0;
    env->mean[k] = env->sdev[k] = 1.0;
  }
  open_results(dir);
  pattern_statistics_row(net, set, env, 1);
  env->n = 2;  // narrower than the set: the unit range
  pattern_statistics_row(net, set, env, 0);
  pattern_statistics_row(net, set, env, 2);   // no such row
  pattern_statistics_row(net, set, env, -1);  // nor this
  env->n = 3;
  flush_results();
  EXPECT_EQ(result_text(dir),
            "?A0000001 @60000010   5.000000  0.000000  5.000000 *********\n"
            "?A0000000 @60000000   0.500000  0.500000  0.000000  0.000000\n");
  free_environment(env);
  kill_matrix(set);
  kill_net(net);
}

TEST_F(Reports_, NothingWithoutStreamNetworkOrFittingRows) {
  Network* net = make_net("2,L1");
  Matrix* narrow = make_set({{0.1, 0.2}, {0.3, 0.4}}, false, false);  // no target column
  Matrix* set = make_set({{0.1, 0.2, 0.3}}, false, false);
  pattern_statistics(net, set, nullptr, 0);  // no result stream: nothing, no crash
  open_results(dir);
  pattern_statistics(net, narrow, nullptr, 0);
  pattern_statistics(nullptr, set, nullptr, 0);
  pattern_statistics(net, nullptr, nullptr, 0);
  net->flags &= ~NET_ACTIVATED;
  pattern_statistics(net, set, nullptr, 0);
  net->flags |= NET_ACTIVATED;
  char lrv[] = "1";
  layer_response_value(net, narrow, lrv);
  flush_results();
  EXPECT_EQ(result_text(dir), "");
  kill_matrix(narrow);
  kill_matrix(set);
  kill_net(net);
}

// The command rows: bss and fbs take over the result stream, the two-word
// long name runs both tables, and no network means no table.
TEST_F(Reports_, StatisticsCommands) {
  ScalePatterns = 0;
  run_line("net(2,L2)");
  set_weights(engine_state.current_net, {W[0][0], W[0][1], W[0][2], W[1][0], W[1][1], W[1][2]});
  engine_state.pattern_set = make_set({{0.2, 0.4, 0.3, 0.6}, {1.5, 0.5, 0.05, 0.7}}, false, false);
  const std::string plain = expected_table(engine_state.pattern_set, {"", false, false, 0, EnvKind::none, false}, nullptr);
  const std::string flagged = expected_table(engine_state.pattern_set, {"", false, false, 0, EnvKind::none, true}, nullptr);

  write_file(f("out.txt"), "kept\n");
  run_line("bss(" + f("out.txt") + ")");
  EXPECT_STREQ(engine_state.result_file_name, f("out.txt").c_str());
  run_line("bss()");  // the open result stream
  flush_results();
  EXPECT_EQ(read_file(f("out.txt")), "kept\n" + plain + plain);

  run_line("fbs(" + f("f.txt") + ")");
  run_line("Flagged PatternStatistics(" + f("both.txt") + ")");
  flush_results();
  EXPECT_EQ(read_file(f("f.txt")), flagged);
  EXPECT_EQ(read_file(f("both.txt")), flagged + plain);

  kill_net(engine_state.current_net);
  engine_state.current_net = nullptr;
  run_line("PatternStatistics(" + f("none.txt") + ")");
  flush_results();
  EXPECT_EQ(read_file(f("none.txt")), "");
  EXPECT_STREQ(engine_state.result_file_name, f("none.txt").c_str());
}

// A report command that has no network, or no pattern set where it reports
// on the patterns, writes nothing and says so (an error of the run); with
// both it writes without a report.
TEST_F(Reports_, CommandsWithoutNetworkOrPatternsAreReported) {
  struct Case {
    const char* line;
    bool network, patterns;
    const char* report;  // "" when the command runs
  };
  const Case cases[] = {
      {"bss()", false, true, " -> pattern_statistics(): Network not activated\n"},
      {"bss()", true, false, " -> pattern_statistics(): No pattern set\n"},
      {"bss()", true, true, ""},
      {"fbs()", false, false, " -> pattern_statistics(): Network not activated\n"},
      {"fbs()", true, false, " -> pattern_statistics(): No pattern set\n"},
      {"grad(g.txt)", false, true, " -> gradients(): Network not activated\n"},
      {"grad(g.txt)", true, false, " -> gradients(): No pattern set\n"},
      {"grad(g.txt)", true, true, ""},
      {"lrv(1)", false, true, " -> layer_response_value(): Network not activated\n"},
      {"lrv(1)", true, false, " -> layer_response_value(): No pattern set\n"},
      {"lrv(1)", true, true, ""},
      {"pwv(1,0)", false, false, " -> extract_weight_vector(): Network not activated\n"},
      {"pwv(1,0)", true, false, ""},
      {"pawv(1)", false, false, " -> extract_all_wvectors(): Network not activated\n"},
      {"pawv(1)", true, false, ""},
  };
  for (const Case& c : cases) {
    reset_nntrain_state();
    ScalePatterns = 0;
    open_results(dir);
    run_line("plt(" + f("w.plt") + ")");
    if (c.network) run_line("net(2,L1)");
    if (c.patterns) engine_state.pattern_set = make_set({{0.1, 0.2, 0.3}}, false, false);
    Reports reports(dir);
    const int32_t before = error_count();
    run_line(c.line);
    EXPECT_EQ(reports.text(), c.report) << c.line << " " << c.network << c.patterns;
    EXPECT_EQ(error_count() - before, c.report[0] != '\0' ? 1 : 0) << c.line;
  }
  // An inactive network is no network.
  reset_nntrain_state();
  run_line("net(2,L1)");
  engine_state.current_net->flags &= ~NET_ACTIVATED;
  Reports reports(dir);
  run_line("pawv(1)");
  EXPECT_EQ(reports.text(), " -> extract_all_wvectors(): Network not activated\n");
}

double sigmoid(double s) { return 1.0 / (1.0 + std::exp(-s)); }

TEST_F(Reports_, LayerResponseOfInputMiddleAndLastLayers) {
  // 2 inputs, 2 sigmoid neurons, 1 linear output.
  Network* net = make_net("2,2,L1");
  const std::vector<double> w = {0.4, -0.6, 0.1, 0.8, 0.3, -0.2, 1.5, -0.5, 0.25};
  set_weights(net, w);
  engine_state.current_net = net;
  engine_state.pattern_set = make_set({{0.5, 1.0, 0.0}, {-1.0, 2.0, 0.0}}, false, false);
  open_results(dir);
  run_line("lrv(0) lrv(1) lrv(99) LayerResponseValue(-3)");
  flush_results();

  auto line = [](const std::vector<double>& values) {
    std::string text;
    char v[64];
    for (double x : values) {
      std::snprintf(v, sizeof v, " %f", x);
      text += v;
    }
    return text + "\n";
  };
  std::string inputs, hidden, output;
  for (int r = 0; r < 2; ++r) {
    const double* x = engine_state.pattern_set->data + 3 * r;
    const double h0 = sigmoid(w[0] * x[0] + w[1] * x[1] + w[2]);
    const double h1 = sigmoid(w[3] * x[0] + w[4] * x[1] + w[5]);
    inputs += line({x[0], x[1]});
    hidden += line({h0, h1});
    output += line({w[6] * h0 + w[7] * h1 + w[8]});
  }
  EXPECT_EQ(result_text(dir), "# Response value(s) of layer 0\n" + inputs +
                                  "# Response value(s) of layer 1\n" + hidden +
                                  "# Response value(s) of layer 99\n" + output +
                                  "# Response value(s) of layer -3\n" + output);
}

TEST_F(Reports_, WeightVectorsOfANeuronAndOfALayer) {
  Network* net = make_net("4,2,L1");
  std::vector<double> w(net->nweights);
  for (size_t i = 0; i < w.size(); ++i) w[i] = 0.125 * static_cast<double>(i) - 0.5;
  set_weights(net, w);
  engine_state.current_net = net;
  run_line("plt(" + f("w.plt") + ")");
  run_line("pwv(1,1) pawv(1) PlotWeightVector(2,0) pwv(1,2) pwv(1,-1) pawv(7)");
  std::fflush(engine_state.plot_stream);

  char v[64];
  auto num = [&](const char* format, double a, double b = 0.0) {
    std::snprintf(v, sizeof v, format, a, b);
    return std::string(v);
  };
  // Neuron 1 of layer 1: weights 5 .. 8 (its bias, weight 9, is not written).
  std::string expected = "\" wv(1,1)\n";
  for (int i = 0; i < 4; ++i) expected += num("%f %f\n", i, w[5 + i]);
  expected += "\n\" wvecs[1][2]\n";
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 4; ++i) expected += num(" %f", w[5 * k + i]);
    expected += "\n";
  }
  expected += "\n\" wv(2,0)\n";
  for (int i = 0; i < 2; ++i) expected += num("%f %f\n", i, w[10 + i]);
  expected += "\n";
  // pwv(1,2) and pwv(1,-1) name no neuron; pawv(7) is the last layer.
  expected += "\" wvecs[7][1]\n" + num(" %f", w[10]) + num(" %f", w[11]) + "\n\n";
  EXPECT_EQ(read_file(f("w.plt")), expected);
}

// Every scan failure is reported and writes nothing, and a layer index
// below 1 never reaches the weights.
TEST_F(Reports_, ScanFailuresAreReportedAndWriteNothing) {
  run_line("net(2,3,1)");
  engine_state.pattern_set = make_set({{0.5, 1.0, 0.0}, {-1.0, 2.0, 0.0}}, false, false);
  open_results(dir);
  run_line("plt(" + f("w.plt") + ")");
  Reports reports(dir);
  run_line("lrv(x) lrv() pwv(1) pwv(0,0) pwv(-1,0) pwv(a,b) pawv(0) pawv(-2) pawv(z)");
  flush_results();
  std::fflush(engine_state.plot_stream);
  EXPECT_EQ(result_text(dir), "");
  EXPECT_EQ(read_file(f("w.plt")), "");
  auto report = [](const std::string& where, const std::string& args) {
    return " -> " + where.substr(0, 32) + ": " + args + "\n";
  };
  const std::string lrv = "layer_response_value() - Invalid parameter";
  const std::string pwv = "extract_weight_vector() - Invalid parameter(s)";
  const std::string pawv = "extract_all_wvectors() - Invalid parameter(s)";
  EXPECT_EQ(reports.text(), report(lrv, "x") + report(lrv, "") +
                                report(pwv, "1") + report(pwv, "0,0") + report(pwv, "-1,0") +
                                report(pwv, "a,b") + report(pawv, "0") + report(pawv, "-2") +
                                report(pawv, "z"));
}

// The derivatives that gradients writes, one block per output.
std::vector<std::vector<std::vector<double>>> parse_gradients(const std::string& text, uint32_t nout,
                                                              int rows, uint32_t nin) {
  std::vector<std::vector<std::vector<double>>> blocks;
  std::istringstream in(text);
  std::string line;
  for (uint32_t t = 0; t < nout; ++t) {
    std::getline(in, line);
    EXPECT_EQ(line, "# target nr " + std::to_string(t) + ":");
    std::vector<std::vector<double>> block;
    for (int r = 0; r < rows; ++r) {
      std::getline(in, line);
      std::vector<double> values;
      std::string rebuilt;
      const char* p = line.c_str();
      char* end = nullptr;
      for (uint32_t i = 0; i < nin; ++i) {
        values.push_back(std::strtod(p, &end));
        p = end;
        char v[64];
        std::snprintf(v, sizeof v, " % 8.6f", values.back());
        rebuilt += v;
      }
      EXPECT_EQ(line, rebuilt);  // the exact field format
      block.push_back(values);
    }
    std::getline(in, line);
    EXPECT_EQ(line, "");
    blocks.push_back(block);
  }
  EXPECT_FALSE(std::getline(in, line));
  return blocks;
}

// The derivatives that gradients writes into path for the network of build
// (fixed weights) over rows made-up rows, against central finite
// differences of the forward pass.
void check_gradients(const char* build, int rows_count, const std::string& path) {
  SCOPED_TRACE(build);
  Network* net = make_net(build);
  ASSERT_NE(net, nullptr);
  std::vector<double> w(net->nweights);
  for (size_t i = 0; i < w.size(); ++i) w[i] = 0.9 * std::sin(1.3 * static_cast<double>(i) + 0.2);
  set_weights(net, w);
  const uint32_t nin = net->nin, nout = net->nout;
  std::vector<std::vector<double>> rows;
  for (int r = 0; r < rows_count; ++r) {
    std::vector<double> row;
    for (uint32_t k = 0; k < nin + nout; ++k) row.push_back(0.3 * r - 0.4 + 0.25 * k);
    rows.push_back(row);
  }
  Matrix* set = make_set(rows, false, false);
  FILE* fp = std::fopen(path.c_str(), "wb");
  gradients(net, set, fp);
  std::fclose(fp);
  EXPECT_GE(gradients_work.stamp, net->nneurons - nin);
  const auto blocks = parse_gradients(read_file(path), nout, rows_count, nin);
  const double h = 1e-5;
  for (uint32_t t = 0; t < nout && t < blocks.size(); ++t) {
    for (int r = 0; r < rows_count; ++r) {
      for (uint32_t i = 0; i < nin; ++i) {
        std::vector<double> x = rows[r];
        x[i] = rows[r][i] + h;
        propagate_net(net, x.data(), nullptr);
        const double up = outputs(net)[t];
        x[i] = rows[r][i] - h;
        propagate_net(net, x.data(), nullptr);
        const double down = outputs(net)[t];
        EXPECT_NEAR(blocks[t][r][i], (up - down) / (2 * h), 1.5e-6) << "t " << t << " row " << r << " input " << i;
      }
    }
  }
  kill_matrix(set);
  kill_net(net);
}

// A larger network first, so the work vector is larger than the second
// network needs.
TEST_F(Reports_, GradientsAgreeWithFiniteDifferences) {
  struct GradCase {
    const char* build;
    int rows;
  };
  const GradCase cases[] = {{"3,6,Q4,L2", 3}, {"2,3,1", 2}, {"3,F2,D2,2", 2}};
  for (const GradCase& c : cases) check_gradients(c.build, c.rows, f("g.txt"));
}

// A small network first: the work vector must grow for each larger one
// after it (the larger ones' outputs sit past the small one's end).
TEST_F(Reports_, GradientsOfLargerNetworksAfterASmallOne) {
  check_gradients("2,L1", 2, f("g.txt"));
  check_gradients("2,3,1", 2, f("g.txt"));
  check_gradients("3,8,Q5,L3", 3, f("g.txt"));
}

// The target-range flag covers every column after the inputs, also one
// past the targets: a set of one input, one target and one extra column.
TEST_F(Reports_, FlaggedTableTestsTheColumnsAfterTheTargets) {
  ScalePatterns = 0;
  Network* net = make_net("1,L1");
  set_weights(net, {0.0, 0.5});  // y = 0.5 for every input
  // Extra column inside [0.1, 0.9], above it, below it; then an input above
  // InputHi as well.
  Matrix* set = make_set({{0.3, 0.5, 0.5}, {0.3, 0.5, 0.95}, {0.3, 0.5, 0.05}, {1.2, 0.5, 0.95}},
                         false, false);
  open_results(dir);
  pattern_statistics(net, set, nullptr, 1);
  flush_results();
  EXPECT_EQ(result_text(dir),
            "#     output    target    error     relative% flg \n"
            "  0   0.500000  0.500000  0.000000  0.000000    0\n"
            "  1   0.500000  0.500000  0.000000  0.000000    2\n"
            "  2   0.500000  0.500000  0.000000  0.000000    2\n"
            "  3   0.500000  0.500000  0.000000  0.000000    3\n");
  kill_matrix(set);
  kill_net(net);
}

TEST_F(Reports_, GradientsCommandStreams) {
  run_line("net(2,L1)");
  set_weights(engine_state.current_net, {0.5, -0.25, 0.0});
  engine_state.pattern_set = make_set({{0.1, 0.2, 0.3}}, false, false);
  const std::string expected = "# target nr 0:\n  0.500000 -0.250000\n\n";
  write_file(f("g.txt"), "old contents\n");
  run_line("grad(" + f("g.txt") + ")");
  EXPECT_EQ(read_file(f("g.txt")), expected);
  ::testing::internal::CaptureStdout();
  run_line("grad()");
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
  // Nothing without a pattern set; the file is still replaced.
  kill_matrix(engine_state.pattern_set);
  engine_state.pattern_set = nullptr;
  run_line("Gradients(" + f("g.txt") + ")");
  EXPECT_EQ(read_file(f("g.txt")), "");
}

}  // namespace
