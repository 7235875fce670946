// NN_Load and NN_Evaluate on resume files, for every scaling mode.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "alloc_watch.h"
#include "nnengine/engine_options.h"
#include "nnengine/environment.h"
#include "nnengine/net_file.h"
#include "nnengine/pattern_error.h"
#include "nnengine/nn_test_util.h"
#include "nntrain/nn_embed.h"
#include "nntrain/option_table.h"

using namespace nntest;

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer calls a hook on every allocation of the process.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
int32_t allocation_count = 0;
void count_allocation(const volatile void*, size_t) { ++allocation_count; }
void ignore_release(const volatile void*) {}
#endif

struct Embed : ::testing::Test {
  TempDir dir;
  void SetUp() override { engine_state.verbose = 0; }
  std::string f(const std::string& name) const { return dir.file(name); }

  // Writes a resume file of "2,L1" with weights (a, b, bias) and, when
  // given, an Environment over the three pattern columns.
  std::string linear_file(const std::string& name, double a, double b, double bias, bool env) {
    Network* net = make_net("2,L1");
    set_weights(net, {a, b, bias});
    if (env) {
      Environment* e = alloc_environment(3);
      const double min[3] = {1, -2, 10}, max[3] = {5, 2, 30}, mean[3] = {2, 0.5, 20},
                   sdev[3] = {2, 0.25, 4};
      for (int i = 0; i < 3; ++i) {
        e->min[i] = min[i];
        e->max[i] = max[i];
        e->mean[i] = mean[i];
        e->sdev[i] = sdev[i];
      }
      net->environment = e;
    }
    const std::string path = f(name);
    EXPECT_EQ(SaveResumeFile(net, path.c_str(), option_table), 1);
    kill_net(net);
    return path;
  }
};

// Inputs scaled by hand for each mode, then the linear output mapped from
// [TargetLo, TargetHi] to the target column's [10, 30].
TEST_F(Embed, EveryScalePatternsMode) {
  const double a = 0.5, b = -0.25, bias = 0.125;
  const double in[2] = {3, 1};
  struct Case {
    int32_t mode;
    double x0, x1;
  } cases[] = {
      {1, 0.1 + 0.9 * (3 - 1) / 4.0, 0.1 + 0.9 * (1 + 2) / 4.0},
      {2, (3 - 2) / 2.0, (1 - 0.5) / 0.25},
      {3, 0.1 + 0.9 * (3 + 2) / 7.0, 0.1 + 0.9 * (1 + 2) / 7.0},
      {4, 3 / std::sqrt(10.0), 1 / std::sqrt(10.0)},
      {9, 3, 1},
  };
  for (const Case& c : cases) {
    ScalePatterns = c.mode;  // written into the file's head and set again by loading
    const std::string path = linear_file("m.res", a, b, bias, true);
    ScalePatterns = 0;
    uint32_t nin = 0, nout = 0;
    ASSERT_EQ(NN_Load(path.c_str(), &nin, &nout), 1) << c.mode;
    EXPECT_EQ(ScalePatterns, c.mode);
    EXPECT_EQ(nin, 2u);
    EXPECT_EQ(nout, 1u);
    double out[1] = {-1};
    ASSERT_EQ(NN_Evaluate(in, 2, out, 1), 1) << c.mode;
    const double y = a * c.x0 + b * c.x1 + bias;
    EXPECT_NEAR(out[0], (y - 0.1) / 0.8 * 20 + 10, 1e-12) << c.mode;
    // The evaluation buffer holds the scaled inputs.
    ASSERT_NE(engine_state.pattern_set, nullptr);
    EXPECT_EQ(engine_state.pattern_set->rows, 1);
    EXPECT_EQ(engine_state.pattern_set->cols, 3);
    EXPECT_NEAR(engine_state.pattern_set->data[0], c.x0, 1e-12);
  }
  // ScalePatterns 0: the raw activation, even with an Environment.
  ScalePatterns = 0;
  const std::string path = linear_file("raw.res", a, b, bias, true);
  uint32_t nin, nout;
  ASSERT_EQ(NN_Load(path.c_str(), &nin, &nout), 1);
  double out[1];
  ASSERT_EQ(NN_Evaluate(in, 2, out, 1), 1);
  EXPECT_NEAR(out[0], a * 3 + b * 1 + bias, 1e-15);
}

TEST_F(Embed, WithoutEnvironmentOutputsMapToTheUnitRange) {
  const std::string path = linear_file("plain.res", 0.0, 0.0, 0.5, false);
  uint32_t nin, nout;
  ASSERT_EQ(NN_Load(path.c_str(), &nin, &nout), 1);
  const double in[2] = {100, -100};  // not scaled: no Environment
  double out[1];
  ASSERT_EQ(NN_Evaluate(in, 2, out, 1), 1);
  EXPECT_NEAR(out[0], (0.5 - 0.1) / 0.8, 1e-15);
}

TEST_F(Embed, SecondLoadReplacesTheFirstAndAFailedLoadLeavesNone) {
  const std::string a = linear_file("a.res", 0, 0, 0.3, false);
  const std::string b = linear_file("b.res", 0, 0, 0.7, false);
  uint32_t nin, nout;
  const double in[2] = {0, 0};
  double out[1];
  ASSERT_EQ(NN_Load(a.c_str(), &nin, &nout), 1);
  ASSERT_EQ(NN_Evaluate(in, 2, out, 1), 1);
  EXPECT_NEAR(out[0], 0.25, 1e-15);
  ASSERT_EQ(NN_Load(b.c_str(), &nin, &nout), 1);
  ASSERT_EQ(NN_Evaluate(in, 2, out, 1), 1);
  EXPECT_NEAR(out[0], 0.75, 1e-15);
  // A missing file (its open failure is silent: reports are off).
  EXPECT_EQ(NN_Load(f("missing.res").c_str(), &nin, &nout), 0);
  EXPECT_EQ(engine_state.current_net, nullptr);
  out[0] = 42;
  EXPECT_EQ(NN_Evaluate(in, 2, out, 1), 0);
  EXPECT_EQ(out[0], 42.0);
  // A damaged one.
  std::string text = read_file(b);
  text.erase(text.rfind("0.700000"));
  write_file(f("damaged.res"), text);
  ASSERT_EQ(NN_Load(a.c_str(), &nin, &nout), 1);
  EXPECT_EQ(NN_Load(f("damaged.res").c_str(), &nin, &nout), 0);
  EXPECT_EQ(NN_Evaluate(in, 2, out, 1), 0);
}

TEST_F(Embed, NoneArgumentsStillSilenceReportsAndDetachStreams) {
  engine_state.result_stream = stdout;
  engine_state.logging_stream = stderr;
  engine_state.plot_stream = stdout;
  uint32_t nin, nout;
  EXPECT_EQ(NN_Load(nullptr, &nin, &nout), 0);
  EXPECT_EQ(NN_Load(f("x").c_str(), nullptr, &nout), 0);
  EXPECT_EQ(engine_state.result_stream, nullptr);
  EXPECT_EQ(engine_state.logging_stream, nullptr);
  EXPECT_EQ(engine_state.plot_stream, nullptr);
  // Reports are off: even a fatal one returns.
  report_error("not shown", "test", ERR_TEXT | ERR_FATAL);
  const double in[2] = {0, 0};
  double out[1];
  EXPECT_EQ(NN_Evaluate(in, 2, out, 1), 0);
}

TEST_F(Embed, LoggingFileInTheHeadTakesTheEvaluationReports) {
  std::string text = read_file(linear_file("l.res", 0.5, 0.5, 0, true));
  const std::string log = f("eval.log");
  text.insert(text.find("# <End>"), "$ LoggingFile(" + log + ")\n");
  write_file(f("logged.res"), text);
  uint32_t nin, nout;
  ASSERT_EQ(NN_Load(f("logged.res").c_str(), &nin, &nout), 1);
  const double in[2] = {3, 1};
  double out[1];
  NN_Evaluate(in, 2, out, 1);
  NN_Evaluate(in, 2, out, 1);
  // The buffer's zero target, scaled by its column's range [10, 30], falls
  // below 0 and warns at every call.
  const std::string one_call =
      " scale_patterns(): Scaling inputs\n scale_patterns(): Scaling targets\n"
      " scale_patterns(): Warning - ouputs outside [0,1] range\n";
  EXPECT_EQ(read_file(log), one_call + one_call);
  // The next load switches them off again.
  ASSERT_EQ(NN_Load(f("l.res").c_str(), &nin, &nout), 1);
  NN_Evaluate(in, 2, out, 1);
  EXPECT_EQ(read_file(log), one_call + one_call);
}

TEST_F(Embed, ResumeHeadSwitchingScalingOffHoldsForLaterEvaluations) {
  const std::string scaled = linear_file("s.res", 0, 0, 0.5, true);
  ScalePatterns = 0;
  const std::string raw = linear_file("r.res", 0, 0, 0.2, false);
  ScalePatterns = 1;
  uint32_t nin, nout;
  ASSERT_EQ(NN_Load(scaled.c_str(), &nin, &nout), 1);
  EXPECT_EQ(ScalePatterns, 1);
  ASSERT_EQ(NN_Load(raw.c_str(), &nin, &nout), 1);
  EXPECT_EQ(ScalePatterns, 0);
  const double in[2] = {0, 0};
  double out[1];
  ASSERT_EQ(NN_Evaluate(in, 2, out, 1), 1);
  EXPECT_NEAR(out[0], 0.2, 1e-15);
}

TEST_F(Embed, RefusalsOfNnEvaluate) {
  const std::string path = linear_file("e.res", 0.5, 0.5, 0, true);
  uint32_t nin, nout;
  ASSERT_EQ(NN_Load(path.c_str(), &nin, &nout), 1);
  const double in[2] = {3, 1};
  double out[2] = {42, 42};
  EXPECT_EQ(NN_Evaluate(in, 1, out, 1), 0);  // input array too short
  EXPECT_EQ(NN_Evaluate(in, 2, out, 0), 0);  // output array too short
  EXPECT_EQ(NN_Evaluate(nullptr, 2, out, 1), 0);
  EXPECT_EQ(NN_Evaluate(in, 2, nullptr, 1), 0);
  TargetHi = TargetLo;
  EXPECT_EQ(NN_Evaluate(in, 2, out, 1), 0);
  TargetHi = 0.9;
  // An Environment narrower than inputs plus outputs.
  engine_state.current_net->environment->n = 2;
  EXPECT_EQ(NN_Evaluate(in, 2, out, 1), 0);
  ScalePatterns = 0;
  EXPECT_EQ(NN_Evaluate(in, 2, out, 1), 1);  // not used without scaling
  engine_state.current_net->environment->n = 3;
  EXPECT_EQ(out[1], 42.0);
  EXPECT_EQ(NN_Evaluate(in, 8, out, 2), 1);  // larger arrays are fine
  EXPECT_EQ(out[1], 42.0);
}

TEST_F(Embed, KohonenNetworkHasNoOutputs) {
  set_error(nullptr);
  Network* net = make_net("2,K3");
  ASSERT_EQ(SaveResumeFile(net, f("k.res").c_str(), option_table), 1);
  kill_net(net);
  uint32_t nin = 9, nout = 9;
  ASSERT_EQ(NN_Load(f("k.res").c_str(), &nin, &nout), 1);
  EXPECT_EQ(nin, 2u);
  EXPECT_EQ(nout, 0u);
  const double in[2] = {0.1, 0.2};
  double out[1] = {42};
  EXPECT_EQ(NN_Evaluate(in, 2, out, 1), 0);
  EXPECT_EQ(out[0], 42.0);
}

// A head that builds a network and loads patterns: the network is freed
// (the leak checker would see it otherwise) and the buffer replaces the set.
TEST_F(Embed, WhatTheHeadMadeIsReplaced) {
  write_file(f("p.pat"), "1 2 3\n4 5 6\n7 8 9\n");
  std::string text = read_file(linear_file("h.res", 0, 0, 0.5, false));
  text.insert(text.find("# <End>"), "$ net(2,5,1) lpf(" + f("p.pat") + ")\n$ net(2,2)\n");
  write_file(f("h2.res"), text);
  uint32_t nin, nout;
  ASSERT_EQ(NN_Load(f("h2.res").c_str(), &nin, &nout), 1);
  EXPECT_EQ(engine_state.current_net->nweights, 3u);
  EXPECT_EQ(engine_state.pattern_set->rows, 1);
  // A head that loads its own file stops at the nesting limit and still loads.
  std::string self = read_file(f("h.res"));
  self.insert(self.find("# <End>"), "$ ln(" + f("self.res") + ")\n");
  write_file(f("self.res"), self);
  ASSERT_EQ(NN_Load(f("self.res").c_str(), &nin, &nout), 1);
  EXPECT_EQ(nin, 2u);
}

// NN_Evaluate and the epoch error and gradient run once per pattern: they
// must take no memory, with scaling on, for every neuron type and modifier.
TEST_F(Embed, HotPathsAllocateNothing) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "allocations are counted through the address sanitizer";
#else
  const std::string path = linear_file("hot.res", 0.5, -0.25, 0.125, true);
  uint32_t nin, nout;
  ASSERT_EQ(NN_Load(path.c_str(), &nin, &nout), 1);
  ASSERT_EQ(ScalePatterns, 1);
  std::vector<Network*> nets;
  std::vector<Matrix*> sets;
  for (const char* text : {"3,4,2", "3,R4,QL2", "3,E2,D2", "3,4,F2", "3,RW3,N1,L1"}) {
    Network* net = make_net(text);
    ASSERT_NE(net, nullptr) << text;
    Matrix* m = alloc_matrix(20, static_cast<int32_t>(net->nin + net->nout));
    for (int32_t i = 0; i < m->rows * m->cols; ++i) m->data[i] = 0.05 * (i % 17) - 0.3;
    nets.push_back(net);
    sets.push_back(m);
  }
  const double in[2] = {3, 1};
  double out[1];
  ASSERT_NE(__sanitizer_install_malloc_and_free_hooks(count_allocation, ignore_release), 0);
  const int32_t before = allocation_count;
  for (int call = 0; call < 50; ++call) EXPECT_EQ(NN_Evaluate(in, 2, out, 1), 1);
  for (size_t i = 0; i < nets.size(); ++i) EXPECT_GE(epoch_error_gradient(nets[i], sets[i]), 0.0);
  EXPECT_EQ(allocation_count, before);
  for (size_t i = 0; i < nets.size(); ++i) {
    kill_matrix(sets[i]);
    kill_net(nets[i]);
  }
#endif
}

// Mutated and random resume files through NN_Load: no crash, no sanitizer
// report; a load that succeeds evaluates.
TEST_F(Embed, HostileResumeFiles) {
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);  // whatever a mutated head writes lands here
  const std::string valid = read_file(linear_file("v.res", 0.5, -0.5, 0.1, true));
  const std::string pieces[] = {"$", "$ Network(", "$ Weights", "$ Environment", "# <End>", ")",
                                ",", ":", "99", "\r\n", "\n", "*", "nan", "-1e308", "inf",
                                "ilo = ", "scp = 3 ", "thi = 0.1 ", "ef = 7 ", "net(3,2) ", "ate(v.res) ",
                                "lpf(v.res) ", "ln(v.res) ", "ln(", "((", "\"", "-v ", "?ilo "};
  std::mt19937 gen(2024);
  for (int round = 0; round < 3000; ++round) {
    std::string text = valid;
    mutate_text(text, pieces, gen);
    write_file("mutated.res", text);
    uint32_t nin = 0, nout = 0;
    if (NN_Load("mutated.res", &nin, &nout) == 1) {
      std::vector<double> in(nin, 0.5), out(nout + 1, 0.0);
      const int n = NN_Evaluate(in.data(), nin, out.data(), nout);
      EXPECT_TRUE(n == 0 || n == static_cast<int>(nout));
    }
  }
  std::filesystem::current_path(cwd);
}

// The plug-in loads network files from its data directory: a file of 301
// bytes whose build string asks for 10000,10000,1 fails at once without
// asking for any large block (the watch refuses blocks past 1 MiB, so the
// test stays quick either way), and the densest file that holds the weights
// of its network still loads.
TEST_F(Embed, FileTooShortForItsWeightsTakesNoMemory) {
  const std::string head =
      "\n# Lumanet resume file version 3.1\n# Date: Thu Jan  1 00:00:00 1970\n"
      "$  InputLo = 0.100000\n$  InputHi = 1.000000\n$  TargetLo = 0.100000\n"
      "$  TargetHi = 0.900000\n$  HysteresisLo = -100000000.000000\n"
      "$  HysteresisHi = 100000000.000000\n$  ScalePatterns = 1\n# <End>\n";
  std::string dense = "$ Network(100,100)\n$ Weights\n";
  for (int r = 0; r < 101; ++r) {
    for (int k = 0; k < 100; ++k) dense += k == 0 ? "1" : " 1";
    dense += '\n';
  }
  struct Case {
    const char* what;
    std::string text;
    int loads;
  };
  const Case cases[] = {
      {"too short", head + "$ Network(10000,10000,1)\n$ Weights[1]\n 0.5\n", 0},
      {"dense", head + dense, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(f("short.res"), c.text);
    uint32_t nin = 0, nout = 0;
    int loaded = -1;
    size_t largest = 0;
    {
      const alloc_watch::Watch watch(size_t{1} << 20);
      loaded = NN_Load(f("short.res").c_str(), &nin, &nout);
      largest = watch.largest();
      EXPECT_EQ(watch.refused(), 0);
    }
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(engine_state.current_net != nullptr, c.loads == 1);
    EXPECT_LT(largest, size_t{1} << 20);
    if (c.loads == 1) {
      EXPECT_EQ(nin, 100u);
      EXPECT_EQ(nout, 100u);
    }
  }
}

}  // namespace
