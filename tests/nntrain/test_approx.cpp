// Incremental approximation: the gradient accumulator against central
// differences, the pass figures by hand, the start, add and drop decisions
// and their reports on hand-worked sets, the expansions, the bounded
// retraining, the refusals, the Approximate command's text, and invariants
// over runs on small random sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "engine_fixture.h"
#include "nnengine/net_file.h"
#include "nntrain/approx.h"
#include "nntrain/learning.h"
#include "support/clock.h"
#include "train_test_util.h"

using namespace nntest;
using namespace traintest;

namespace {

// A learning function that changes nothing and answers the errors of a
// script in turn (the last one once the script runs out).
std::vector<double> script_errors;
int32_t learn_calls = 0;
double scripted(Network*, Matrix*, double, int) {
  const size_t call = static_cast<size_t>(learn_calls++);
  return call < script_errors.size() ? script_errors[call] : script_errors.back();
}

// scg, counted.
double counted_scg(Network* net, Matrix* patterns, double target, int epochs) {
  ++learn_calls;
  return scg(net, patterns, target, epochs);
}

int64_t fixed_clock() { return 1000000; }

// The training state as at load, without the engine's progress reports, and
// a fixed calendar clock (the seed of the weights that expansions draw).
void fresh_state() {
  reset_nntrain_state();
  engine_state.verbose = 0;
  set_calendar_time_source(fixed_clock);
}

struct Approx : EngineFixture {
  void SetUp() override {
    EngineFixture::SetUp();
    fresh_state();
    script_errors = {0.5};
    learn_calls = 0;
  }
  void TearDown() override {
    if (engine_state.logging_stream != nullptr) {
      MyCloseFile(engine_state.logging_stream);
      engine_state.logging_stream = nullptr;
    }
    EngineFixture::TearDown();
  }
  void open_log(const char* name) { engine_state.logging_stream = MyOpenFile(f(name).c_str(), "a"); }
  std::string close_log(const char* name) {
    MyCloseFile(engine_state.logging_stream);
    engine_state.logging_stream = nullptr;
    return read_file(f(name));
  }
};

// Rows of (x, t) for a network of one input and one output.
MatrixPtr column_set(const std::vector<double>& x, const std::vector<double>& t) {
  std::vector<std::vector<double>> rows;
  for (size_t i = 0; i < t.size(); ++i) rows.push_back({x[i], t[i]});
  return set_of(rows);
}

std::vector<uint32_t> layer_counts(const Network* net) {
  std::vector<uint32_t> counts;
  for (const Layer* l = net->first_layer; l != nullptr; l = l->next) counts.push_back(l->count);
  return counts;
}

std::string layer_names(const Network* net) {
  std::string text;
  for (const Layer* l = net->first_layer; l != nullptr; l = l->next) {
    text += (text.empty() ? "" : ",") + std::string(l->name);
  }
  return text;
}

TEST_F(Approx, AccumulatedGradientIsTheDescentOfTheSummedError) {
  // Plain layers, a linear layer, D and F connections (whose weights take
  // the layer before the previous one, or every earlier neuron, as inputs).
  const char* nets[] = {"2,3,1", "3,L2,2", "2,3,D1", "2,3,F2", "2,3,2,D2", "3,2,L2,F1"};
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (const char* text : nets) {
    NetPtr net(make_net(text));
    ASSERT_NE(net, nullptr) << text;
    for (uint32_t i = 0; i < net->nweights; ++i) net->weights->data[i] = value(gen);
    std::vector<double> row(net->nin + net->nout);
    for (double& v : row) v = value(gen);
    MatrixPtr one = set_of({row});
    const std::vector<double> expected = descent_by_differences(net.get(), one.get());

    std::vector<double> grad(net->nweights, 0.0);
    accumulate_gradient(grad.data(), net.get(), row.data());
    for (uint32_t i = 0; i < net->nweights; ++i) {
      EXPECT_NEAR(grad[i], expected[i], 1e-7) << text << " weight " << i;
    }
    // It adds: a second call doubles every element.
    accumulate_gradient(grad.data(), net.get(), row.data());
    for (uint32_t i = 0; i < net->nweights; ++i) EXPECT_NEAR(grad[i], 2 * expected[i], 2e-7) << text;
  }
}

TEST_F(Approx, AccumulatorIgnoresMissingArguments) {
  NetPtr net(make_net("2,1"));
  std::vector<double> grad(net->nweights, 0.25);
  accumulate_gradient(grad.data(), net.get(), nullptr);
  accumulate_gradient(nullptr, net.get(), grad.data());
  Network* unactivated = build("2,1");
  accumulate_gradient(grad.data(), unactivated, grad.data());
  kill_net(unactivated);
  accumulate_gradient(grad.data(), nullptr, grad.data());
  for (double v : grad) EXPECT_EQ(v, 0.25);
}

ErrorStats stat(double mean_abs, double sd_abs, double max_abs, double bias, int32_t row) {
  return ErrorStats{mean_abs, sd_abs, max_abs, 0.0, bias, row};
}

TEST_F(Approx, PassFiguresFollowTheirFormulas) {
  struct Case {
    const char* what;
    std::vector<ErrorStats> ts, gs;
    double trnerr, gblerr, s, p, qs, qf;
    int32_t worst;
  };
  const double z1 = -0.2 / (0.1 * 1.414214);
  const double z2 = (0.15 - 0.25) / (0.075 * 1.414214);
  const Case cases[] = {
      {"equal errors", {stat(0.1, 0.02, 0.3, 0.9, 2)}, {stat(0.1, 0.04, 0.5, 0.8, 7)}, 0.1, 0.1,
       0.03, 1.0, 0.9, 0.8, 2},
      {"a gap of two spreads", {stat(0.1, 0.1, 0.2, 1.0, 1)}, {stat(0.3, 0.1, 0.9, 1.0, 4)}, 0.1,
       0.3, 0.1, std::exp(-z1 * z1), 1.0, 1.0, 1},
      {"no spread, equal errors", {stat(0.2, 0.0, 0.2, 0.5, 0)}, {stat(0.2, 0.0, 0.2, 0.5, 0)},
       0.2, 0.2, 0.0, 1.0, 0.5, 0.5, 0},
      {"no spread, different errors", {stat(0.2, 0.0, 0.2, 1.0, 3)},
       {stat(0.4, 0.0, 0.4, 1.0, 0)}, 0.2, 0.4, 0.0, 0.0, 1.0, 1.0, 3},
      {"two outputs: means, products, the first largest max_abs",
       {stat(0.1, 0.05, 0.4, 0.9, 5), stat(0.2, 0.05, 0.4, 0.5, 6)},
       {stat(0.2, 0.1, 0.6, 0.8, 1), stat(0.3, 0.1, 0.7, 0.25, 2)}, 0.15, 0.25, 0.075,
       std::exp(-z2 * z2), 0.45, 0.2, 5},
      {"the second output's larger max_abs", {stat(0.1, 0.1, 0.3, 1, 5), stat(0.1, 0.1, 0.35, 1, 2)},
       {stat(0.1, 0.1, 0.3, 1, 0), stat(0.1, 0.1, 0.3, 1, 0)}, 0.1, 0.1, 0.1, 1.0, 1.0, 1.0, 2},
      {"every max_abs 0: row 0", {stat(0, 0, 0, 1, 5), stat(0, 0, 0, 1, 6)},
       {stat(0, 0, 0, 1, 3), stat(0, 0, 0, 1, 4)}, 0, 0, 0, 1.0, 1.0, 1.0, 0},
  };
  for (const Case& c : cases) {
    const ApproxFigures f =
        approx_figures(c.ts.data(), c.gs.data(), static_cast<uint32_t>(c.ts.size()));
    EXPECT_NEAR(f.trnerr, c.trnerr, 1e-15) << c.what;
    EXPECT_NEAR(f.gblerr, c.gblerr, 1e-15) << c.what;
    EXPECT_NEAR(f.s, c.s, 1e-15) << c.what;
    EXPECT_NEAR(f.p, c.p, 1e-14) << c.what;
    EXPECT_NEAR(f.qs, c.qs, 1e-15) << c.what;
    EXPECT_NEAR(f.qf, c.qf, 1e-15) << c.what;
    EXPECT_NEAR(f.qn, c.p * c.qs * c.qf, 1e-14) << c.what;
    EXPECT_EQ(f.worst, c.worst) << c.what;
  }
  // A network without outputs: both errors 0, so a perfect match.
  const ApproxFigures none = approx_figures(nullptr, nullptr, 0);
  EXPECT_EQ(none.trnerr, 0.0);
  EXPECT_EQ(none.gblerr, 0.0);
  EXPECT_EQ(none.qn, 1.0);
}

TEST_F(Approx, StartRowIsTheFirstNearestTheMeanTargets) {
  struct Case {
    std::vector<std::vector<double>> rows;  // one input, then the targets
    const char* report;
  };
  const Case cases[] = {
      // Mean 0.5: rows 1 and 3 lie on it.
      {{{0, 0.9}, {0, 0.5}, {0, 0.1}, {0, 0.5}}, " Starting with pattern:  1\n"},
      // Two targets, mean (0.5, 0.5): every row at the same distance.
      {{{0, 0, 0}, {0, 1, 1}, {0, 0, 1}, {0, 1, 0}}, " Starting with pattern:  0\n"},
      // Mean (0.4, 0.4): row 2 at distance 0.1, row 1 at 0.2.
      {{{0, 0.0, 0.8}, {0, 0.2, 0.4}, {0, 0.5, 0.4}, {0, 0.9, 0.0}}, " Starting with pattern:  2\n"},
  };
  for (const Case& c : cases) {
    Reports reports(dir);
    const int32_t nout = static_cast<int32_t>(c.rows[0].size()) - 1;
    NetPtr net(make_net("1," + std::to_string(nout)));
    MatrixPtr set = set_of(c.rows);
    script_errors = {-2.0};  // the run ends after its first training
    open_log("start.log");
    EXPECT_EQ(apr(net.get(), set.get(), scripted, 0.01, 3), 1);
    EXPECT_EQ(reports.text(), c.report);
    // Before any statistics the summary shows 0 for both errors.
    EXPECT_EQ(close_log("start.log"),
              "\nApproximate() finishing statistics:\n\t1 patterns selected from 4 available"
              "\n\tResult: 0 ME for training set\n\t\t0 ME for full pattern set\n\n");
    std::remove(f("start.log").c_str());
  }
}

TEST_F(Approx, TraceAndSummaryOfAPassWorkedByHand) {
  // y = 0 for every row, so the residuals are the targets 0.25, 0.5, 0.75.
  // Start: row 1 (the mean 0.5). TS: one row, residual 0.5: sd 1e-10, bias
  // exp(-1). GS: mean 0.5, sd sqrt(0.125 / 2) = 0.25, sum 1.5, bias
  // exp(-1). z = 0, so p = 1 and QN = exp(-2). thr = 0.5 * 0.8 = 0.4 is
  // below both errors: no quit, no hidden layer, no drop (the errors are
  // equal), and nothing to refine.
  NetPtr net = net_of("1,L1", {0.0, 0.0});
  MatrixPtr set = column_set({1, 2, 3}, {0.25, 0.5, 0.75});
  Reports reports(dir);
  open_log("trace.log");
  EXPECT_EQ(apr(net.get(), set.get(), scripted, 0.5, 2), 1);
  EXPECT_EQ(close_log("trace.log"),
            "\n     mean(|x|) sdev(|x|) center Q-number"
            "\nTS : 0.500000 0.000000  0.500000 0.367879 "
            "\nGS : 0.500000 0.250000  1.500000 0.367879 "
            "\nQN : 1.000000*0.367879* 0.367879=0.135335 "
            "\nApproximate() finishing statistics:\n\t1 patterns selected from 3 available"
            "\n\tResult: 0.5 ME for training set\n\t\t0.5 ME for full pattern set\n\n");
  EXPECT_EQ(reports.text(), " Starting with pattern:  1\n -> apr(): Cannot refine any further\n");
  EXPECT_EQ(learn_calls, 1);  // no hidden neuron: never trained again in a pass
}

TEST_F(Approx, AddsTheFirstBestRowAndStopsWhenItCannotRefine) {
  // y = 0, residuals = targets; the inputs weigh the gradients. Mean target
  // 0.35: row 0 starts (0.05 away). thr = 0.32 lies between its error 0.3
  // and the whole set's 0.35, so a row is added: the mean gradient is
  // (mean x t, mean t) = (0.25, 0.35); rows 1 and 2 score 0.5 * 0.6 = 0.3
  // each, row 3 0.1 * 0.35. Row 1 wins the tie. Then the subset's error 0.4
  // is above thr, and with two rows nothing is dropped.
  NetPtr net = net_of("1,L1", {0.0, 0.0});
  MatrixPtr set = column_set({0, 1, 1, 0}, {0.3, 0.5, 0.5, 0.1});
  Reports reports(dir);
  EXPECT_EQ(apr(net.get(), set.get(), scripted, 0.4, 2), 1);
  EXPECT_EQ(reports.text(), " Starting with pattern:  0\n -> Adding pattern:  1\n"
                            " -> apr(): Cannot refine any further\n");
}

TEST_F(Approx, DropsTheWorstRowWhichNeverComesBack) {
  // y = 0, x = 0: a row's score is its target times the mean target 0.16.
  // thr = 0.295 * 0.8 = 0.236; the whole set's error is 1.2 / 5 = 0.24.
  // Start row 1 (0.1, nearest 0.16). Adds: the first of the 0.3 rows each
  // time (rows 2, 3, 4) while the subset's error 0.1, 0.2, 0.2333 stays at
  // or below thr. With four rows it is 0.25 > 0.24: the worst row, the first
  // 0.3 at subset position 1 (row 2), is dropped. Back at 0.2333 the only
  // row never chosen, row 0, scores -0.032, below the 0 of the chosen rows
  // (row 2 would score 0.048 again if it could come back).
  NetPtr net = net_of("1,L1", {0.0, 0.0});
  MatrixPtr set = column_set({0, 0, 0, 0, 0}, {-0.2, 0.1, 0.3, 0.3, 0.3});
  Reports reports(dir);
  open_log("drop.log");
  EXPECT_EQ(apr(net.get(), set.get(), scripted, 0.295, 2), 1);
  EXPECT_EQ(reports.text(), " Starting with pattern:  1\n -> Adding pattern:  2\n"
                            " -> Adding pattern:  3\n -> Adding pattern:  4\n"
                            " -> Dropping pattern:  1\n -> apr(): Cannot expand pattern set\n");
  const std::string log = close_log("drop.log");
  EXPECT_NE(log.find("\nApproximate() finishing statistics:\n\t3 patterns selected from 5 "
                     "available, 1 pattern(s) discarded\n\tResult: 0.233333 ME for training set"
                     "\n\t\t0.24 ME for full pattern set\n\n"),
            std::string::npos)
      << log;
}

TEST_F(Approx, ZeroScoresCannotExpandThePatternSet) {
  // y = 0 and the targets 0, 0.2, -0.2 at x = 1: the start row (0, on the
  // mean) fits, the whole set does not (0.1333 > thr 0.08), and the mean
  // gradient (0.2 - 0.2, 0 + 0.2 - 0.2) / 3 is exactly 0.
  NetPtr net = net_of("1,L1", {0.0, 0.0});
  MatrixPtr set = column_set({1, 1, 1}, {0.0, 0.2, -0.2});
  Reports reports(dir);
  EXPECT_EQ(apr(net.get(), set.get(), scripted, 0.1, 2), 1);
  EXPECT_EQ(reports.text(), " Starting with pattern:  0\n -> apr(): Cannot expand pattern set\n");
}

TEST_F(Approx, QuitsWhenTheWholeSetIsFitted) {
  // y = 0.5 fits every target to 0.01: the whole set's error is below thr.
  NetPtr net = net_of("1,L1", {0.0, 0.5});
  MatrixPtr set = column_set({1, 2, 3}, {0.5, 0.51, 0.49});
  Reports reports(dir);
  EXPECT_EQ(apr(net.get(), set.get(), scripted, 0.05, 2), 1);
  EXPECT_EQ(reports.text(), " Starting with pattern:  0\n -> apr(): Quitting approximation\n");
}

// Every way a run ends through its rules (the progress notes with " -> "
// included) is no error of the run; a learning function that fails is one.
TEST_F(Approx, OnlyAFailedTrainingCountsAsAnError) {
  struct Case {
    const char* net;
    std::vector<double> weights;
    std::vector<double> x, t;
    std::vector<double> script;
    double error;
    const char* last_report;
    int32_t errors;
  };
  const Case cases[] = {
      {"1,L1", {0.0, 0.0}, {0, 1, 1, 0}, {0.3, 0.5, 0.5, 0.1}, {0.5}, 0.4,
       " -> apr(): Cannot refine any further\n", 0},
      {"1,L1", {0.0, 0.0}, {0, 0, 0, 0, 0}, {-0.2, 0.1, 0.3, 0.3, 0.3}, {0.5}, 0.295,
       " -> apr(): Cannot expand pattern set\n", 0},
      {"1,L1", {0.0, 0.5}, {1, 2, 3}, {0.5, 0.51, 0.49}, {0.5}, 0.05,
       " -> apr(): Quitting approximation\n", 0},
      {"1,L1", {0.0, 0.5}, {1, 2, 3}, {0.5, 0.51, 0.49}, {-2.0}, 0.05,
       " Starting with pattern:  0\n", 1},
  };
  for (const Case& c : cases) {
    NetPtr net = net_of(c.net, c.weights);
    MatrixPtr set = column_set(c.x, c.t);
    script_errors = c.script;
    learn_calls = 0;
    Reports reports(dir);
    const int32_t before = error_count();
    EXPECT_EQ(apr(net.get(), set.get(), scripted, c.error, 2), 1);
    const std::string text = reports.text();
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), std::strlen(c.last_report))),
              c.last_report)
        << text;
    EXPECT_EQ(error_count() - before, c.errors) << text;
  }
  // The notes of a run that grows its hidden layer.
  const MatrixPtr set = set_of({{0.1, 0.9, 0.9, 0.1}, {0.5, 0.5, 0.5, 0.5}, {0.9, 0.1, 0.1, 0.9},
                                {0.3, 0.2, 0.8, 0.6}});
  NetPtr net(make_net("2,3,1"));
  script_errors = {0.5};
  Reports reports(dir);
  const int32_t before = error_count();
  EXPECT_EQ(apr(net.get(), set.get(), scripted, 1e-6, 2), 1);
  EXPECT_EQ(reports.count("apr(): Expanding hidden layer"), 2u);
  EXPECT_EQ(error_count(), before);
}

TEST_F(Approx, ExpansionsGrowTheHiddenLayers) {
  struct Case {
    const char* net;
    int32_t explim;
    std::vector<uint32_t> counts;  // afterwards
    const char* names;
    int32_t expansions;
  };
  const Case cases[] = {
      {"2,1", 3, {2, 1}, "2,1", 0},
      {"2,3,1", 0, {2, 3, 1}, "2,3,1", 0},
      {"2,3,1", -4, {2, 3, 1}, "2,3,1", 0},
      {"2,3,1", 2, {2, 5, 1}, "2,5,1", 2},
      {"2,L3,1", 1, {2, 4, 1}, "2,L4,1", 1},
      {"2,3,4,1", 2, {2, 5, 5, 1}, "2,5,5,1", 3},
      {"2,2,L2,2", 3, {2, 5, 3, 2}, "2,5,L3,2", 4},
  };
  // The network does not change between passes, so the one-row subset's
  // error stays far above thr = 8e-7: every pass may expand, and the run
  // ends with "Cannot refine any further".
  const MatrixPtr set = set_of({{0.1, 0.9, 0.9, 0.1}, {0.5, 0.5, 0.5, 0.5}, {0.9, 0.1, 0.1, 0.9},
                                {0.3, 0.2, 0.8, 0.6}});
  for (const Case& c : cases) {
    NetPtr net(make_net(c.net));
    Reports reports(dir);
    EXPECT_EQ(apr(net.get(), set.get(), scripted, 1e-6, c.explim), 1) << c.net;
    EXPECT_EQ(layer_counts(net.get()), c.counts) << c.net << " " << c.explim;
    EXPECT_EQ(layer_names(net.get()), c.names) << c.net;
    EXPECT_EQ(reports.count("apr(): Expanding hidden layer"), static_cast<size_t>(c.expansions))
        << c.net;
    EXPECT_TRUE(reports.contains("apr(): Cannot refine any further")) << c.net;
    uint32_t weights = 0;
    for (const Layer* l = net->first_layer; l != nullptr; l = l->next) weights += layer_weight_count(l);
    EXPECT_EQ(net->nweights, weights) << c.net;
  }
}

TEST_F(Approx, GrownNetworkTrainsAndReadsBackAsItself) {
  // Every method's work vectors must follow the weight count the network
  // has after each expansion (the sanitizer run catches a stale length).
  const MatrixPtr set = set_of({{0.1, 0.9, 0.8}, {0.5, 0.5, 0.2}, {0.9, 0.1, 0.7}, {0.3, 0.2, 0.4},
                                {0.6, 0.7, 0.5}, {0.2, 0.4, 0.9}});
  for (const char* method : {"scg", "sab", "bep"}) {
    fresh_state();
    MAXITS = 40;
    NetPtr net(make_net("2,L2,1"));
    Reports reports(dir);
    // Error 0: the one-row subset is never fitted exactly, so the first
    // three passes grow the layer.
    EXPECT_EQ(apr(net.get(), set.get(), find_method(method), 0.0, 3), 1) << method;
    EXPECT_EQ(layer_names(net.get()), "2,L5,1") << method;
    EXPECT_EQ(reports.count("Expanding hidden layer"), 3u) << method;

    ASSERT_EQ(SaveResumeFile(net.get(), f("grown.net").c_str(), option_table), 1);
    EXPECT_NE(read_file(f("grown.net")).find("$ Network(2,L5,1)"), std::string::npos);
    NetPtr back(LoadResumeFile(f("grown.net").c_str(), option_table));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(layer_names(back.get()), "2,L5,1");
    EXPECT_EQ(back->nweights, net->nweights);
    // The weights as saved (six decimals) give the same outputs to that.
    for (int32_t r = 0; r < set->rows; ++r) {
      pattern_error(net.get(), set->data + r * set->cols, nullptr);
      const double y = outputs(net.get())[0];
      pattern_error(back.get(), set->data + r * set->cols, nullptr);
      EXPECT_NEAR(outputs(back.get())[0], y, 1e-4) << method;
    }
  }
}

TEST_F(Approx, RetrainingIsBounded) {
  struct Case {
    const char* what;
    const char* net;
    std::vector<double> errors;
    int32_t calls;
  };
  std::vector<double> falling;
  for (int32_t i = 0; i < 150; ++i) falling.push_back(0.5 - 0.001 * i);
  const Case cases[] = {
      {"an error that does not fall: one retrain", "2,5,1", {0.5}, 2},
      {"a rising error: one retrain", "2,5,1", {0.3, 0.4}, 2},
      {"a falling error: 100 retrains at most", "2,5,1", falling, 101},
      {"a fit below thr ends the retraining", "2,5,1", {0.5, 0.4, 0.3, 1e-9}, 4},
      {"a negative (limit) error counts by its size", "2,5,1", {-0.5, -0.4, 0.6}, 3},
      {"no hidden neuron: no retrain", "2,1", falling, 1},
      {"a failure in a retrain ends the run", "2,5,1", {0.5, 0.4, -2.0, 0.1}, 3},
  };
  const MatrixPtr set = set_of({{0.1, 0.9, 0.9}, {0.5, 0.5, 0.5}, {0.9, 0.1, 0.1}});
  for (const Case& c : cases) {
    NetPtr net(make_net(c.net));
    Reports reports(dir);
    script_errors = c.errors;
    learn_calls = 0;
    // thr = 8e-7: the idle network is never fitted, explim 0 stops after the
    // first pass.
    EXPECT_EQ(apr(net.get(), set.get(), scripted, 1e-6, 0), 1) << c.what;
    EXPECT_EQ(learn_calls, c.calls) << c.what;
  }
}

TEST_F(Approx, ContradictorySubsetEnds) {
  // Equal inputs, different targets: no network fits two of these rows.
  const MatrixPtr set =
      set_of({{0.5, 0.5, 0.2}, {0.5, 0.5, 0.8}, {0.5, 0.5, 0.3}, {0.5, 0.5, 0.7}, {0.5, 0.5, 0.45}});
  MAXITS = 50;
  NetPtr net(make_net("2,8,1"));
  Reports reports(dir);
  EXPECT_EQ(apr(net.get(), set.get(), counted_scg, 1e-4, 3), 1);
  EXPECT_GT(learn_calls, 0);
  // At most 101 trainings a pass, and few passes: 5 adds, 4 expansions.
  EXPECT_LE(learn_calls, 101 * 10);
}

TEST_F(Approx, RefusalsLeaveEverythingAsItWas) {
  NetPtr net(make_net("2,1"));
  Network* unactivated = build("2,1");
  const MatrixPtr set = set_of({{0.1, 0.9, 0.9}, {0.5, 0.5, 0.5}, {0.9, 0.1, 0.1}});
  const MatrixPtr two = set_of({{0.1, 0.9, 0.9}, {0.5, 0.5, 0.5}});
  const MatrixPtr short_rows = set_of({{0.1, 0.9}, {0.5, 0.5}, {0.9, 0.1}});
  struct Case {
    Network* net;
    Matrix* set;
    LearningFunction learn;
    const char* report;
  };
  const Case cases[] = {
      {nullptr, set.get(), scg, " -> apr(): Network not activated\n"},
      {unactivated, set.get(), scg, " -> apr(): Network not activated\n"},
      {net.get(), nullptr, scg, " -> apr(): Can't handle less than 3 patterns\n"},
      {net.get(), two.get(), scg, " -> apr(): Can't handle less than 3 patterns\n"},
      {net.get(), short_rows.get(), scg,
       " -> apr(): training set has 2 columns, the network needs 3\n"},
      {net.get(), set.get(), nullptr, " -> apr(): Learning function is NULL\n"},
  };
  const std::vector<double> weights = weights_of(net.get());
  for (const Case& c : cases) {
    Reports reports(dir);
    EXPECT_EQ(apr(c.net, c.set, c.learn, 0.01, 2), 0) << c.report;
    EXPECT_EQ(reports.text(), c.report);
    EXPECT_EQ(weights_of(net.get()), weights);
  }
  kill_net(unactivated);
}

TEST_F(Approx, PatternSetKeepsItsNoise) {
  NetPtr net(make_net("1,2,1"));
  MatrixPtr set = column_set({0.1, 0.4, 0.7, 0.9}, {0.2, 0.5, 0.6, 0.8});
  set->noise = static_cast<double*>(getmem(nullptr, 2 * sizeof(double)));
  set->noise[0] = 0.0;
  set->noise[1] = 0.05;
  double* noise = set->noise;
  const std::vector<double> data(set->data, set->data + 8);
  ErrorFunction = 1;  // the noise values shape the errors
  MAXITS = 30;
  set_error(nullptr);
  EXPECT_EQ(apr(net.get(), set.get(), scg, 0.01, 2), 1);
  EXPECT_EQ(set->noise, noise);
  EXPECT_EQ(set->noise[1], 0.05);
  EXPECT_EQ(std::vector<double>(set->data, set->data + 8), data);
  EXPECT_EQ(set->mean, nullptr);  // the statistics were the copy's
  EXPECT_EQ(set->rows, 4);
}

// An activation vector that cannot take another row: the expansion's
// first insertion fails, as it does when memory runs out, and leaves the
// network as it was. Undone before the network is freed.
struct FailingInsertion {
  Matrix* activations;
  int32_t rows;
  explicit FailingInsertion(Network* net) : activations(net->activations), rows(net->activations->rows) {
    activations->rows = INT32_MAX;
  }
  ~FailingInsertion() { activations->rows = rows; }
};

TEST_F(Approx, FailedExpansionWithReportsOffEndsTheExpansions) {
  NetPtr net(make_net("2,3,1"));
  const MatrixPtr set = set_of({{0.1, 0.9, 0.9}, {0.5, 0.5, 0.5}, {0.9, 0.1, 0.1}});
  const uint32_t weights = net->nweights;
  set_error(nullptr);
  script_errors = {0.5};
  {
    FailingInsertion failing(net.get());
    EXPECT_EQ(apr(net.get(), set.get(), scripted, 1e-6, 1000), 1);
  }
  EXPECT_EQ(layer_counts(net.get()), (std::vector<uint32_t>{2, 3, 1}));
  EXPECT_EQ(net->nweights, weights);
  EXPECT_EQ(learn_calls, 4);  // two passes of two trainings: one failed expansion
}

TEST(ApproxDeathTest, FailedExpansionIsFatalWhileReportsAreOn) {
  fresh_state();
  NetPtr net(make_net("2,3,1"));
  const MatrixPtr set = set_of({{0.1, 0.9, 0.9}, {0.5, 0.5, 0.5}, {0.9, 0.1, 0.1}});
  script_errors = {0.5};
  FailingInsertion failing(net.get());
  EXPECT_EXIT(apr(net.get(), set.get(), scripted, 1e-6, 2), ::testing::ExitedWithCode(0x8020 & 0xFF),
              "apr\\(\\): FATAL: expansion failed");
}

// A hidden layer that cannot grow (two or more dimensions, or D or F
// connections on it or after it) counts as one at its expansion limit: the
// expansions move on to the next layer, which grows once when it can, and
// one report says why. The fatal bit is off here, so a regression shows as
// a failed expectation instead of ending the test program; the test below
// runs with the abort mask as at load.
TEST_F(Approx, LayersThatCannotGrowCountAsAtTheirLimit) {
  struct Case {
    const char* net;
    int32_t explim;
    std::vector<uint32_t> counts;  // afterwards
    const char* unable;            // the layer named in the report
    size_t expansions;
  };
  const Case cases[] = {
      {"2,3,D2,1", 3, {2, 3, 2, 1}, "3", 0},
      {"2,F3,2,F1", 3, {2, 3, 2, 1}, "F3", 0},
      {"2,K3:3,1", 3, {2, 9, 1}, "K3:3", 0},
      {"2,3,D2,4,1", 3, {2, 3, 2, 4, 1}, "3", 0},
      // The next layer grows once, as after a limit.
      {"2,K2:2,3,1", 3, {2, 4, 4, 1}, "K2:2", 1},
      {"2,D3,5,1", 3, {2, 3, 6, 1}, "D3", 1},
      // The first layer grows to its limit; the next cannot.
      {"2,3,K2:2,1", 2, {2, 5, 4, 1}, "K2:2", 2},
      {"2,3,4,F1", 2, {2, 3, 4, 1}, "3", 0},
  };
  // As in ExpansionsGrowTheHiddenLayers: thr = 8e-7 is never reached, so
  // every pass may expand.
  const MatrixPtr set = set_of({{0.1, 0.9, 0.9, 0.1}, {0.5, 0.5, 0.5, 0.5}, {0.9, 0.1, 0.1, 0.9},
                                {0.3, 0.2, 0.8, 0.6}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.net);
    fresh_state();
    script_errors = {0.5};
    error_abort_off(ERR_FATAL);
    NetPtr net(make_net(c.net));
    ASSERT_NE(net, nullptr);
    Reports reports(dir);
    EXPECT_EQ(apr(net.get(), set.get(), scripted, 1e-6, c.explim), 1);
    EXPECT_EQ(layer_counts(net.get()), c.counts);
    const std::string why = std::string(" -> apr(): Cannot expand hidden layer ") + c.unable +
                            ": it has more than one dimension, or it or a later layer has D or F "
                            "connections\n";
    EXPECT_EQ(reports.count(" -> apr(): Cannot expand hidden layer "), 1u) << reports.text();
    EXPECT_TRUE(reports.contains(why)) << reports.text();
    EXPECT_EQ(reports.count("apr(): Expanding hidden layer"), c.expansions);
    EXPECT_FALSE(reports.contains("FATAL")) << reports.text();
    // The run goes on to its end.
    EXPECT_TRUE(reports.contains("apr(): Cannot refine any further")) << reports.text();
    uint32_t weights = 0;
    for (const Layer* l = net->first_layer; l != nullptr; l = l->next) weights += layer_weight_count(l);
    EXPECT_EQ(net->nweights, weights);
  }
  // Without an expansion limit nothing is asked of the layer, and nothing
  // is reported.
  NetPtr net(make_net("2,K3:3,1"));
  Reports reports(dir);
  EXPECT_EQ(apr(net.get(), set.get(), scripted, 1e-6, 0), 1);
  EXPECT_FALSE(reports.contains("Cannot expand hidden layer")) << reports.text();
}

// With reports on and the abort mask as at load, an Approximate run on a
// network whose hidden layer cannot grow goes on, and so do the commands
// after it: the network it saves reads back.
TEST_F(Approx, CommandsAfterAnApproximationOfALayerThatCannotGrowRun) {
  const std::string pat = KELVOR_SOURCE_DIR "/examples/train/approx.pat";
  Reports reports(dir);
  MAXITS = 30;
  const std::vector<std::string> lines = {"net(2,3,D2,1)", "ate(" + pat + ")", "lpf(" + pat + ")",
                                          "apr(0.001,3,scg)", "sn(" + f("after.net") + ")"};
  for (const std::string& line : lines) run_line(line);
  EXPECT_TRUE(reports.contains(" -> apr(): Cannot expand hidden layer 3: ")) << reports.text();
  EXPECT_FALSE(reports.contains("FATAL")) << reports.text();
  NetPtr back(LoadResumeFile(f("after.net").c_str(), option_table));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(layer_names(back.get()), "2,3,D2,1");
  EXPECT_EQ(back->nweights, engine_state.current_net->nweights);
}

struct CommandCase {
  const char* line;
  const char* reports;  // exactly
};

// An unknown method name runs nothing and is reported, however long it is
// (a name too long for the field shows as the text from the name on).
TEST_F(Approx, CommandTextIsCheckedAndUnknownMethodsAreReported) {
  const CommandCase cases[] = {
      {"apr(0.05,2,xyz)", " -> approx() - Unknown method : xyz\n"},
      {"apr(0.05,2,SCG)", " -> approx() - Unknown method : SCG\n"},
      {"apr(0.05,2,abcdefghijklmnopqrstuvwxyz)",
       " -> approx() - Unknown method : abcdefghijklmnopqrstuvwxyz\n"},
      {"apr(0.05,2,scgabcdefghijklmnopq)",  // 20 characters
       " -> approx() - Unknown method : scgabcdefghijklmnopq\n"},
      {"apr(0.05,2,scg)", " -> apr(): Network not activated\n"},
      {"apr(0.05,2, scg)", " -> apr(): Network not activated\n"},
      {"apr(0.05, 2,scg rest)", " -> apr(): Network not activated\n"},
      {"apr(0.05,2)", " -> approx() - Invalid parms: 0.05,2\n"},
      {"apr(0.05,2,)", " -> approx() - Invalid parms: 0.05,2,\n"},
      {"apr(0.05)", " -> approx() - Invalid parms: 0.05\n"},
      {"apr()", " -> approx() - Invalid parms: \n"},
      {"apr(x,2,scg)", " -> approx() - Invalid parms: x,2,scg\n"},
      {"apr(0.05 ,2,scg)", " -> approx() - Invalid parms: 0.05 ,2,scg\n"},
      {"apr(0.05,2147483648,scg)", " -> approx() - Invalid parms: 0.05,2147483648,scg\n"},
      {"apr(0.05,1.5,scg)", " -> approx() - Invalid parms: 0.05,1.5,scg\n"},
      {"trn(0.05,100,10,xyz)", " -> train() - Unknown method : xyz\n"},
  };
  for (const CommandCase& c : cases) {
    Reports reports(dir);
    const int32_t errors = error_count();
    run_line(c.line);
    EXPECT_EQ(reports.text(), c.reports) << c.line;
    EXPECT_GT(error_count(), errors) << c.line;  // every case is a failure of the command
  }
}

TEST_F(Approx, CommandRunsOnTheCurrentNetworkAndPatternSet) {
  engine_state.current_net = make_net("1,2,1");
  engine_state.pattern_set = make_set({{0.1, 0.2}, {0.4, 0.5}, {0.7, 0.6}, {0.9, 0.8}}, false, false);
  MAXITS = 50;
  Reports reports(dir);
  run_line("Approximate(0.02,1,scg)");
  EXPECT_TRUE(reports.contains("Starting with pattern:")) << reports.text();
  EXPECT_EQ(engine_state.pattern_set->rows, 4);
}

TEST_F(Approx, HostileCommandTextsEnd) {
  // Networks whose hidden layer cannot grow (none, or one before a D layer,
  // with reports off), so any expansion limit keeps the run short.
  const std::string pieces[] = {",", "(", ")", "-", "e", "9", "2147483647", "nan", "inf", "scg",
                                "sab", "bep", " ", "\t", "1e308", "0", "-1", ",,", "\"", "#"};
  std::mt19937 gen(11);
  const std::string seeds[] = {"apr(0.05,2,scg)", "apr(0,2147483647,sab)", "apr(-1,5,bep)",
                               "apr(nan,3,scg)", "apr(inf,-3,scg)", "apr(1e308,1,scg)"};
  int32_t runs = 0;
  for (const char* net_text : {"2,1", "2,3,D1"}) {
    for (int32_t round = 0; round < 60; ++round) {
      fresh_state();
      set_error(nullptr);
      MAXITS = 20;
      engine_state.current_net = make_net(net_text);
      engine_state.pattern_set =
          make_set({{0.1, 0.9, 0.9}, {0.5, 0.5, 0.5}, {0.9, 0.1, 0.1}, {0.5, 0.5, 0.2}}, true, true);
      std::string text = seeds[static_cast<size_t>(round) % std::size(seeds)];
      if (round >= static_cast<int32_t>(std::size(seeds))) mutate_text(text, pieces, gen);
      run_line(text);
      ASSERT_NE(engine_state.pattern_set, nullptr);
      EXPECT_EQ(engine_state.pattern_set->rows, 4) << text;
      ++runs;
    }
  }
  EXPECT_EQ(runs, 120);
}

// The subset's rows as the reports tell them: the start row, rows added,
// positions dropped. Checks that a row enters at most once (a dropped row
// never comes back) and that dropping never leaves fewer than 3 rows;
// returns the rows in the subset at the end and counts the drops.
std::vector<int32_t> replay_subset(const std::string& reports, int32_t rows, int32_t* drops) {
  std::vector<int32_t> subset;
  std::set<int32_t> entered;
  std::istringstream lines(reports);
  std::string line;
  const std::regex start(" Starting with pattern:  (\\d+)");
  const std::regex add(" -> Adding pattern:  (\\d+)");
  const std::regex drop(" -> Dropping pattern:  (\\d+)");
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, start) || std::regex_match(line, m, add)) {
      const int32_t r = std::stoi(m[1]);
      EXPECT_LT(r, rows);
      EXPECT_TRUE(entered.insert(r).second) << "row " << r << " entered twice";
      subset.push_back(r);
    } else if (std::regex_match(line, m, drop)) {
      const size_t pos = static_cast<size_t>(std::stoi(m[1]));
      EXPECT_GE(subset.size(), 4u);
      EXPECT_LT(pos, subset.size());
      if (pos < subset.size()) subset.erase(subset.begin() + static_cast<std::ptrdiff_t>(pos));
      EXPECT_GE(subset.size(), 3u);
      ++*drops;
    }
  }
  return subset;
}

TEST_F(Approx, InvariantsOverRunsOnSmallSets) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Idle runs draw their targets from the values of the hand-worked drop
  // above, where a row added at or below thr can lift the subset's error
  // past the whole set's.
  const double idle_targets[] = {-0.2, 0.1, 0.3, 0.3, 0.3, 0.5};
  int32_t drops = 0;
  int32_t adds = 0;
  for (int32_t run = 0; run < 48; ++run) {
    const int32_t rows = 5 + run % 6;
    const bool trained = run % 3 == 0;
    std::vector<std::vector<double>> data;
    for (int32_t r = 0; r < rows; ++r) {
      const double x = unit(gen);
      // Trained runs: a smooth target with noise; idle runs: y = 0 against
      // the drawn targets.
      data.push_back(trained ? std::vector<double>{x, 0.2 + 0.6 * x * x + 0.1 * unit(gen)}
                             : std::vector<double>{0.0, idle_targets[gen() % 6]});
    }
    const MatrixPtr set = set_of(data);
    const char* net_text = trained ? "1,2,1" : "1,L1";
    const double error = trained ? 0.01 + 0.01 * (run % 4) : 0.28 + 0.005 * (run % 5);
    const LearningFunction learn = trained ? scg : scripted;

    // The same run with and without a logging stream, from the same network
    // and the same generator state: the same reports and the same weights.
    std::string texts[2];
    std::vector<double> weights[2];
    std::string log;
    for (int32_t pass = 0; pass < 2; ++pass) {
      fresh_state();
      MAXITS = 60;
      script_errors = {0.5};
      NetPtr net(make_net(net_text));
      if (!trained) set_weights(net.get(), {0.0, 0.0});
      Reports reports(dir);
      if (pass == 0) open_log("inv.log");
      EXPECT_EQ(apr(net.get(), set.get(), learn, error, 2), 1);
      if (pass == 0) log = close_log("inv.log");
      texts[pass] = reports.text();
      weights[pass] = weights_of(net.get());
      std::remove(f("inv.log").c_str());
    }
    EXPECT_EQ(texts[0], texts[1]) << "run " << run;
    EXPECT_EQ(weights[0], weights[1]) << "run " << run;

    int32_t run_drops = 0;
    const std::vector<int32_t> subset = replay_subset(texts[0], rows, &run_drops);
    drops += run_drops;
    adds += static_cast<int32_t>(subset.size()) + run_drops - 1;
    std::string summary = "\t" + std::to_string(subset.size()) + " patterns selected from " +
                          std::to_string(rows) + " available";
    if (run_drops > 0) summary += ", " + std::to_string(run_drops) + " pattern(s) discarded";
    EXPECT_NE(log.find(summary + "\n\tResult: "), std::string::npos) << log;
  }
  // The runs took every kind of step.
  EXPECT_GT(drops, 0);
  EXPECT_GT(adds, drops);
}

}  // namespace
