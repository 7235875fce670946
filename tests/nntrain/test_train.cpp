// The training driver: its exact plot text for tables of runs with a stub
// learning function, the checks of the TrainNetwork text, the counters, and
// plot files that are the driver's own curve files.
#include <gtest/gtest.h>

#include <cmath>

#include <unistd.h>

#include "nntrain/commands.h"
#include "nntrain/learning.h"
#include "nntrain/option_table.h"
#include "support/fileio.h"
#include "train_test_util.h"

using namespace nntest;
using namespace traintest;

namespace {

// What the stub learning function returns per call, and the monitor error
// it leaves: the network y = w x + b has b set so that a row (0, 0) has the
// error b^2.
struct Script {
  std::vector<double> errors;
  std::vector<double> monitor;
  std::vector<int> epochs;  // the epoch count of each call
};
Script script;

double stub(Network* net, Matrix*, double, int epochs) {
  const size_t call = script.epochs.size();
  script.epochs.push_back(epochs);
  if (net != nullptr && call < script.monitor.size()) {
    net->weights->data[1] = std::sqrt(script.monitor[call]);
  }
  return call < script.errors.size() ? script.errors[call] : script.errors.back();
}

struct Driver : ::testing::Test {
  TempDir dir;
  std::string cwd;
  NetPtr net;
  MatrixPtr zero_row = set_of({{0, 0}});  // error b^2
  MatrixPtr test = set_of({{0, 0}});
  MatrixPtr monitor = set_of({{0, 0}});
  void SetUp() override {
    reset_training();
    script = Script{};
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    cwd = buf;
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    net = net_of("1,L1", {0.0, 0.5});  // every set's error 0.25 at first
  }
  void TearDown() override {
    if (engine_state.plot_stream != nullptr) MyCloseFile(engine_state.plot_stream);
    reset_training();
    EXPECT_EQ(chdir(cwd.c_str()), 0);
  }
  void open_plot(const char* name) { engine_state.plot_stream = MyOpenFile(name, "a"); }
  std::string plot_text(const char* name) {
    MyCloseFile(engine_state.plot_stream);
    engine_state.plot_stream = nullptr;
    return read_file(dir.file(name));
  }
};

TEST_F(Driver, PlotTextOfRuns) {
  struct Case {
    const char* what;
    int32_t maxits, interval;
    double target;
    std::vector<double> errors, monitor;  // no monitor set when empty
    bool with_test;
    const char* plot;
    bool monitor_report;
    int32_t epoch_counter;
    int32_t counted;  // errors: only a learning function that failed is one
  };
  const Case cases[] = {
      {"maxits 0 runs no block", 0, 10, 0.0, {0.4}, {}, false,
       "\" MSE_0\n0 0.250000\n\n", false, 0, 0},
      {"maxits -7 likewise, with both curves", -7, 10, 0.0, {0.4}, {0.3}, true,
       "\" MSE_0\n0 0.250000\n\n\" MSE_0_ref\n0 0.250000\n\n\" MSE_0_mon\n0 0.250000\n\n", false,
       0, 0},
      {"whole blocks until maxits is reached or passed", 25, 10, 0.0, {0.4, 0.3, 0.2, 0.1}, {},
       false, "\" MSE_0\n0 0.250000\n10 0.400000\n20 0.300000\n30 0.200000\n\n", false, 30, 0},
      {"target met by the first block", 100, 10, 0.35, {0.3, 0.2}, {}, false,
       "\" MSE_0\n0 0.250000\n10 0.300000\n\n", false, 10, 0},
      {"a negative error (limit stop) ends the loop", 100, 10, 0.0, {0.4, -0.3, 0.2}, {}, false,
       "\" MSE_0\n0 0.250000\n10 0.400000\n20 -0.300000\n\n", false, 20, 0},
      {"-2.0 ends the loop whatever the target", 100, 5, -5.0, {-2.0, 0.1}, {}, false,
       "\" MSE_0\n0 0.250000\n5 -2.000000\n\n", false, 5, 1},
      {"-1.0 ends the loop", 100, 5, -5.0, {-1.0, 0.1}, {}, false,
       "\" MSE_0\n0 0.250000\n5 -1.000000\n\n", false, 5, 0},
      {"monitor 0.50 0.45 0.50 stops after the third block", 100, 10, 0.0, {0.4},
       {0.50, 0.45, 0.50, 0.40}, false,
       "\" MSE_0\n0 0.250000\n10 0.400000\n20 0.400000\n30 0.400000\n\n"
       "\" MSE_0_mon\n0 0.250000\n10 0.500000\n20 0.450000\n30 0.500000\n\n",
       true, 30, 0},
      {"monitor 0.50 0.45 0.49 goes on", 30, 10, 0.0, {0.4}, {0.50, 0.45, 0.49}, false,
       "\" MSE_0\n0 0.250000\n10 0.400000\n20 0.400000\n30 0.400000\n\n"
       "\" MSE_0_mon\n0 0.250000\n10 0.500000\n20 0.450000\n30 0.490000\n\n",
       false, 30, 0},
      {"the first block never stops the run", 20, 10, 0.0, {0.4}, {0.50, 0.52}, false,
       "\" MSE_0\n0 0.250000\n10 0.400000\n20 0.400000\n\n"
       "\" MSE_0_mon\n0 0.250000\n10 0.500000\n20 0.520000\n\n",
       false, 20, 0},
      {"test and monitor curves follow in that order", 20, 10, 0.0, {0.4, 0.3}, {0.36, 0.16},
       true,
       "\" MSE_0\n0 0.250000\n10 0.400000\n20 0.300000\n\n"
       "\" MSE_0_ref\n0 0.250000\n10 0.360000\n20 0.160000\n\n"
       "\" MSE_0_mon\n0 0.250000\n10 0.360000\n20 0.160000\n\n",
       false, 20, 0},
  };
  for (const Case& c : cases) {
    reset_training();
    script = Script{c.errors, c.monitor, {}};
    set_weights(net.get(), {0.0, 0.5});
    Reports reports(dir);
    open_plot("p.plt");
    const int32_t before = error_count();
    run_training(stub, net.get(), zero_row.get(), c.target, c.maxits, c.interval,
                 c.with_test ? test.get() : nullptr, c.monitor.empty() ? nullptr : monitor.get());
    EXPECT_EQ(plot_text("p.plt"), c.plot) << c.what;
    EXPECT_EQ(reports.contains(" -> train(): Error in monitor set increasing too much\n"),
              c.monitor_report)
        << c.what;
    EXPECT_EQ(engine_state.epoch_counter, c.epoch_counter) << c.what;
    EXPECT_EQ(error_count() - before, c.counted) << c.what;
    EXPECT_EQ(engine_state.training_run_counter, 1) << c.what;
    for (int e : script.epochs) EXPECT_EQ(e, c.interval) << c.what;
    // The curve files stay on disk with what was copied from them.
    if (c.with_test) {
      const std::string plot = c.plot;
      EXPECT_NE(plot.find(read_file(dir.file("ref.plt"))), std::string::npos) << c.what;
    }
    std::remove(dir.file("p.plt").c_str());
    std::remove(dir.file("ref.plt").c_str());
    std::remove(dir.file("mon.plt").c_str());
  }
}

// A second run numbers its titles on and, with the epoch counter past 0,
// writes no epoch-0 point; the counter goes on from where it stood.
TEST_F(Driver, SecondRunContinuesTheCounters) {
  script = Script{{0.4, 0.3, 0.2}, {}, {}};
  open_plot("p.plt");
  run_training(stub, net.get(), zero_row.get(), 0.0, 10, 10, test.get(), nullptr);
  run_training(stub, net.get(), zero_row.get(), 0.0, 20, 10, test.get(), nullptr);
  EXPECT_EQ(plot_text("p.plt"),
            "\" MSE_0\n0 0.250000\n10 0.400000\n\n\" MSE_0_ref\n0 0.250000\n10 0.250000\n\n"
            "\" MSE_1\n20 0.300000\n30 0.200000\n\n\" MSE_1_ref\n20 0.250000\n30 0.250000\n\n");
  EXPECT_EQ(engine_state.training_run_counter, 2);
  EXPECT_EQ(engine_state.epoch_counter, 30);
}

// Without a plot stream nothing is written but the curve files; the
// training error of epoch 0 still leaves the summed gradient.
TEST_F(Driver, WithoutPlotStream) {
  script = Script{{0.4}, {}, {}};
  run_training(stub, net.get(), zero_row.get(), 0.0, 0, 10, test.get(), nullptr);
  EXPECT_EQ(read_file(dir.file("ref.plt")), "\" MSE_0_ref\n0 0.250000\n\n");
  // Row (0, 0) with y = 0.5: e = -0.5 gives -0.5 x = 0 and -0.5 for the bias.
  EXPECT_EQ(gradient_of(net.get()), (std::vector<double>{0.0, -0.5}));
}

// The TrainNetwork text: four fields as "%lf,%ld,%ld,%s" reads them, the
// 32-bit fields refused when out of range, an interval of at least 1, and a
// method name that is one of the table's and fits its 79 characters.
TEST_F(Driver, TrainNetworkTextChecks) {
  const std::string long79(79, 'm');
  const std::string long80(80, 'm');
  struct Case {
    std::string text;
    std::string report;  // "" when the run goes ahead
    const char* method_name;  // training_method_name afterwards
  };
  const Case cases[] = {
      {"0.1,100,10", " -> train() - Invalid parms: 0.1,100,10\n", "before"},
      {"", " -> train() - Invalid parms: \n", "before"},
      {"x,1,1,scg", " -> train() - Invalid parms: x,1,1,scg\n", "before"},
      {"0.1 ,1,1,scg", " -> train() - Invalid parms: 0.1 ,1,1,scg\n", "before"},
      {"0.1,1,1,", " -> train() - Invalid parms: 0.1,1,1,\n", "before"},
      {"0.1,1,1,  ", " -> train() - Invalid parms: 0.1,1,1,  \n", "before"},
      {"0.1,1.5,1,scg", " -> train() - Invalid parms: 0.1,1.5,1,scg\n", "before"},
      {"0.1,100,0,scg", " -> train() - Invalid parms: 0.1,100,0,scg\n", "before"},
      {"0.1,100,-3,scg", " -> train() - Invalid parms: 0.1,100,-3,scg\n", "before"},
      {"0.1,2147483648,10,scg", " -> train() - Invalid parms: 0.1,2147483648,10,scg\n", "before"},
      {"0.1,10,-2147483649,scg", " -> train() - Invalid parms: 0.1,10,-2147483649,scg\n",
       "before"},
      {"0.1,100,10,SCG", " -> train() - Unknown method : SCG\n", "SCG"},
      {"0.1,100,10,scg2", " -> train() - Unknown method : scg2\n", "scg2"},
      {"0.1,100,10," + long79, " -> train() - Unknown method : " + long79 + "\n", long79.c_str()},
      {"0.1,100,10," + long80 + " x", " -> train() - Unknown method : " + long80 + "\n", "before"},
      {"1e308, 1, 1, scg and more", "", "scg"},
      {"1e308,-5,1,bep", "", "bep"},
      // A target that is NaN or infinite is no target.
      {"nan,5,1,sab", " -> train() - Invalid parms: nan,5,1,sab\n", "before"},
      {"inf,5,1,sab", " -> train() - Invalid parms: inf,5,1,sab\n", "before"},
      {"-inf,5,1,scg", " -> train() - Invalid parms: -inf,5,1,scg\n", "before"},
      {"1e400,5,1,bep", " -> train() - Invalid parms: 1e400,5,1,bep\n", "before"},
      {"-1e999,5,1,bep", " -> train() - Invalid parms: -1e999,5,1,bep\n", "before"},
  };
  for (const Case& c : cases) {
    std::strcpy(training_method_name, "before");
    engine_state.training_run_counter = 0;
    Reports reports(dir);
    std::vector<char> text(c.text.begin(), c.text.end());
    text.push_back('\0');
    train(net.get(), zero_row.get(), text.data(), nullptr, nullptr);
    EXPECT_EQ(reports.text(), c.report) << c.text;
    EXPECT_EQ(std::string(text.data()), c.text) << "the text is left as it was";
    EXPECT_STREQ(training_method_name, c.method_name) << c.text;
    EXPECT_EQ(engine_state.training_run_counter, c.report.empty() ? 1 : 0) << c.text;
  }
  Reports reports(dir);
  train_network_command(nullptr);
  EXPECT_EQ(reports.text(), " -> train() - Invalid parms: \n");
}

// The largest counts: one block of 2^31 - 1 epochs (the method meets its
// target at once), and the epoch counter wraps instead of overflowing.
TEST_F(Driver, LargestCountsStayDefined) {
  set_weights(net.get(), {0.0, 0.0});  // error 0 on the row (0, 0)
  for (const char* method : {"bep", "sab", "scg"}) {
    const std::string line = std::string("0,2147483647,2147483647,") + method;
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    engine_state.epoch_counter = 0;
    train(net.get(), zero_row.get(), text.data(), nullptr, nullptr);
    EXPECT_EQ(engine_state.epoch_counter, INT32_MAX) << method;
  }
  script = Script{{0.4}, {}, {}};
  run_training(stub, net.get(), zero_row.get(), 0.0, INT32_MAX, INT32_MAX - 1, nullptr, nullptr);
  EXPECT_EQ(script.epochs.size(), 2u);  // its passes INT32_MAX without overflowing
  EXPECT_EQ(engine_state.epoch_counter, static_cast<int32_t>(INT32_MAX + 2u * (INT32_MAX - 1u)));
}

// A plot file that is one of the driver's curve files: the run ends, and the
// copy takes only what the curve file held before it.
TEST_F(Driver, PlotFileNamingACurveFileTerminates) {
  MatrixPtr set = set_of({{0, 0.2}, {1, 0.8}});
  for (const char* name : {"ref.plt", "mon.plt"}) {
    reset_training();
    open_plot(name);
    set_weights(net.get(), {0.0, 0.5});
    std::vector<char> text = {'0', ',', '3', '0', ',', '1', '0', ',', 's', 'c', 'g', '\0'};
    train(net.get(), set.get(), text.data(), set.get(), set.get());
    EXPECT_EQ(engine_state.training_run_counter, 1);
    const std::string plot = plot_text(name);
    EXPECT_LT(plot.size(), 1000u) << name;
    EXPECT_NE(plot.find("\" MSE_0"), std::string::npos) << name;
  }
}

// The command row runs train on the engine's sets: scg trains XOR through
// the option language, with the curve in the plot stream.
TEST_F(Driver, TrainNetworkCommandTrainsTheCurrentNetwork) {
  engine_state.current_net = net_of("2,3,1", {0.5, -0.4, 0.1, -0.3, 0.6, -0.2, 0.7, 0.8, -0.5,
                                              0.4, -0.6, 0.3, 0.1})
                                 .release();
  engine_state.pattern_set = set_of({{0, 0, 0.1}, {0, 1, 0.9}, {1, 0, 0.9}, {1, 1, 0.1}}).release();
  open_plot("xor.plt");
  char line[] = "trn(0.001,400,50,scg)";
  EXPECT_EQ(scan_line(line, option_table), 0);
  const std::string plot = plot_text("xor.plt");
  EXPECT_EQ(plot.rfind("\" MSE_0\n0 ", 0), 0u) << plot;
  EXPECT_NE(plot.find("\n50 "), std::string::npos) << plot;
  EXPECT_LE(mean_pattern_error(engine_state.current_net, engine_state.pattern_set), 0.001);
  EXPECT_STREQ(training_method_name, "scg");
  kill_net(engine_state.current_net);
  kill_matrix(engine_state.pattern_set);
  engine_state.current_net = nullptr;
  engine_state.pattern_set = nullptr;
}

}  // namespace
