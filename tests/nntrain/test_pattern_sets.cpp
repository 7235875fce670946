// Pattern sets that cannot be used with the current network, driven through
// the command language: a set loaded for a narrower network than the one
// now current, and a set holding values that are not finite. The loaders
// tell where the first such value stands, the trainers refuse such a
// training set and leave the network as it was, the reports and
// leave-one-out say why they skip a set, and a test or monitor set that
// does not fit stops no run. Also the error targets that are NaN or
// infinite, and leave-one-out offsets outside the set.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "engine_fixture.h"
#include "nntrain/learning.h"
#include "nntrain/model.h"

using namespace nntest;

namespace {

// Three columns: two inputs and one target.
const char* const XOR = "0 0 0.1\n0 1 0.9\n1 0 0.9\n1 1 0.1\n";
// Four columns: two inputs and two targets.
const char* const WIDE = "0 0 0.1 0.9\n0 1 0.9 0.1\n1 0 0.9 0.1\n1 1 0.1 0.9\n";

// Twelve rows of two inputs and a target (enough for every training
// command, Model's ten included). Row `bad` (0-based) takes the texts first
// and second as its inputs, row `bad2` the text third as its second input;
// an empty text keeps the value.
std::string twelve_rows(int bad, const std::string& first, const std::string& second,
                        int bad2 = -1, const std::string& third = "") {
  std::string text = "# twelve patterns\n";
  for (int r = 0; r < 12; ++r) {
    char a[32], b[32], t[32];
    std::snprintf(a, sizeof a, "%.2f", 0.1 + 0.07 * r);
    std::snprintf(b, sizeof b, "%.2f", 0.9 - 0.05 * (r % 7));
    std::snprintf(t, sizeof t, "%.2f", 0.2 + 0.05 * (r % 5));
    std::string x0 = a, x1 = b;
    if (r == bad && !first.empty()) x0 = first;
    if (r == bad && !second.empty()) x1 = second;
    if (r == bad2 && !third.empty()) x1 = third;
    text += x0 + " " + x1 + " " + t + "\n";
  }
  return text;
}

// The weights of a network as bytes, so NaN compares too.
std::vector<unsigned char> weight_bytes(const Network* net) {
  const size_t n = size_t{net->nweights} * sizeof(double);
  std::vector<unsigned char> bytes(n);
  std::memcpy(bytes.data(), net->weights->data, n);
  return bytes;
}

bool weights_finite(const Network* net) {
  for (uint32_t w = 0; w < net->nweights; ++w) {
    if (!std::isfinite(net->weights->data[w])) return false;
  }
  return true;
}

// The reports that are errors or warnings (" -> ..."), without the
// progress notes.
std::string error_lines(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size() - 1;
    const std::string line = text.substr(at, nl + 1 - at);
    if (line.rfind(" -> ", 0) == 0) out += line;
    at = nl + 1;
  }
  return out;
}

struct Sets : EngineFixture {
  void SetUp() override {
    EngineFixture::SetUp();
    fresh();
    write_file(f("xor.pat"), XOR);
    write_file(f("wide.pat"), WIDE);
  }
  // The toolkit as at load, quiet, with the search files in the test's
  // directory and the reports of a case's setup kept out of the way.
  void fresh() {
    reset_nntrain_state();
    engine_state.verbose = 0;
    ASSERT_EQ(set_ga_directory((dir.path + "/").c_str()), 1);
    set_error(f("setup.txt").c_str());
  }
  void TearDown() override {
    set_error("stderr");
    EngineFixture::TearDown();
  }
  // Closes the plot stream and gives what it wrote.
  std::string plot_text(const std::string& name) {
    if (engine_state.plot_stream != nullptr) MyCloseFile(engine_state.plot_stream);
    engine_state.plot_stream = nullptr;
    return read_file(f(name));
  }
  std::string result_text(const std::string& name) {
    if (engine_state.result_stream != nullptr) std::fflush(engine_state.result_stream);
    return read_file(f(name));
  }
};

// A curve of a set that the network cannot use: its title and one -1.0
// point for epoch 0 and for each of five blocks of ten epochs.
std::string failure_curve(const std::string& title) {
  std::string text = "\" MSE_0" + title + "\n";
  for (int e = 0; e <= 50; e += 10) text += std::to_string(e) + " -1.000000\n";
  return text + "\n";
}

// A test or monitor set loaded for net(2,3,1) no longer fits net(2,3,2):
// the run says so once for each such set, keeps their curves (of failure
// values) and runs all its blocks: no monitor rule on a meaningless error.
TEST_F(Sets, UnfitTestOrMonitorSetIsToldOnceAndStopsNothing) {
  struct Case {
    const char* loads;  // what is loaded for net(2,3,1)
    std::string reports;
    std::string curves;  // the curves after the training curve
  };
  const std::string test_report = " -> train(): test set has 3 columns, the network needs 4\n";
  const std::string mon_report = " -> train(): monitor set has 3 columns, the network needs 4\n";
  const Case cases[] = {
      {"lmf(xor.pat)", mon_report, failure_curve("_mon")},
      {"ltf(xor.pat)", test_report, failure_curve("_ref")},
      {"ltf(xor.pat) lmf(xor.pat)", test_report + mon_report,
       failure_curve("_ref") + failure_curve("_mon")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loads);
    fresh();
    std::remove(f("h.plt").c_str());
    Reports reports(dir);
    // bep with a target of 0 never ends a run early.
    run_line(std::string("net(2,3,1) lpf(xor.pat) ") + c.loads +
             " plt(h.plt) net(2,3,2) lpf(wide.pat) trn(0,50,10,bep)");
    EXPECT_EQ(error_lines(reports.text()), c.reports);
    const std::string plot = plot_text("h.plt");
    const size_t curves = plot.find("\n\n") + 2;
    EXPECT_EQ(plot.substr(curves), c.curves);
    EXPECT_EQ(plot.rfind("\" MSE_0\n0 ", 0), 0u) << plot;
    EXPECT_NE(plot.find("\n50 "), std::string::npos) << plot;
    EXPECT_EQ(engine_state.epoch_counter, 50);
    EXPECT_EQ(engine_state.training_run_counter, 1);
  }
}

// A training set loaded for a narrower network refuses the run: the report,
// no curve (of the training, test or monitor set), the network and both
// counters as they were.
TEST_F(Sets, UnfitTrainingSetRefusesTheRun) {
  for (const char* method : {"scg", "bep", "sab"}) {
    SCOPED_TRACE(method);
    fresh();
    for (const char* name : {"h.plt", "ref.plt", "mon.plt"}) std::remove(f(name).c_str());
    run_line("net(2,3,1) lpf(xor.pat) net(2,3,2) ltf(wide.pat) lmf(wide.pat) plt(h.plt)");
    const std::vector<unsigned char> before = weight_bytes(engine_state.current_net);
    Reports reports(dir);
    run_line(std::string("trn(0.01,50,10,") + method + ")");
    EXPECT_EQ(reports.text(), " -> train(): training set has 3 columns, the network needs 4\n");
    EXPECT_EQ(plot_text("h.plt"), "");
    EXPECT_FALSE(std::filesystem::exists(f("ref.plt")));
    EXPECT_FALSE(std::filesystem::exists(f("mon.plt")));
    EXPECT_EQ(weight_bytes(engine_state.current_net), before);
    EXPECT_EQ(engine_state.training_run_counter, 0);
    EXPECT_EQ(engine_state.epoch_counter, 0);
  }
}

// The reports and leave-one-out skip such a set with the same report,
// writing nothing.
TEST_F(Sets, ReportsAndLooSkipAnUnfitSetWithTheSameReport) {
  struct Case {
    const char* command;
    const char* where;
    const char* output;  // the file that must stay empty
  };
  const Case cases[] = {
      {"bss(out.txt)", "pattern_statistics()", "out.txt"},
      {"fbs(out.txt)", "pattern_statistics()", "out.txt"},
      {"lrv(1)", "layer_response_value()", "out.txt"},
      {"lrv(0)", "layer_response_value()", "out.txt"},
      {"grad(g.txt)", "gradients()", "g.txt"},
      {"loo(0,-1,trn(0.01,10,5,scg))", "leaveoneout()", "out.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fresh();
    for (const char* name : {"out.txt", "g.txt", "loo.net"}) std::remove(f(name).c_str());
    run_line("net(2,3,1) lpf(xor.pat) net(2,3,2) res(out.txt)");
    Reports reports(dir);
    run_line(c.command);
    EXPECT_EQ(reports.text(), std::string(" -> ") + c.where +
                                  ": training set has 3 columns, the network needs 4\n");
    EXPECT_EQ(result_text(c.output), "");
    EXPECT_FALSE(std::filesystem::exists(f("loo.net")));
    EXPECT_EQ(engine_state.pattern_set->rows, 4);
  }
}

// Loading a set with values that are not finite tells the first one's data
// row and column (from 1, as the file shows them: comment lines and labels
// take no place) and how many there are; the set is loaded as read.
TEST_F(Sets, LoadingTellsTheFirstNonFiniteValueAndTheCount) {
  struct Case {
    const char* text;
    const char* report;  // after "<file> holds "; "" for none
    int32_t row, column;  // 0-based place of a value to look at in the set
    double value;
  };
  const Case cases[] = {
      {"0 0 0.1\n0 1e400 0.9\nnan 0 0.9\n1 1 -inf\n",
       "3 non-finite values, the first in data row 2, column 2", 1, 1, HUGE_VAL},
      {"# a comment\n0 0 0.1\n\n! another\n?1A @5 0.5 0.5 nan\n",
       "1 non-finite value, the first in data row 2, column 3", 1, 2, NAN},
      {"1e400 0 0\n", "1 non-finite value, the first in data row 1, column 1", 0, 0, HUGE_VAL},
      {"0 0 0\n-1e999 inf 0\n", "2 non-finite values, the first in data row 2, column 1", 1, 0,
       -HUGE_VAL},
      {"0 0 0.1\n1e308 -1e308 0.5\n", "", 1, 0, 1e308},
  };
  for (const Case& c : cases) {
    for (const char* load : {"lpf", "ltf", "lmf"}) {
      SCOPED_TRACE(std::string(load) + " " + c.text);
      fresh();
      write_file(f("set.pat"), c.text);
      run_line("net(2,1)");
      Reports reports(dir);
      run_line(std::string(load) + "(" + f("set.pat") + ")");
      const std::string expected =
          c.report[0] == '\0' ? ""
                              : " -> load_patterns(): " + f("set.pat") + " holds " + c.report + "\n";
      EXPECT_EQ(reports.text(), expected);
      const Matrix* set = load[1] == 'p'   ? engine_state.pattern_set
                          : load[1] == 't' ? engine_state.test_set
                                           : engine_state.monitor_set;
      ASSERT_NE(set, nullptr);
      const double v = set->data[int64_t{c.row} * set->cols + c.column];
      if (std::isnan(c.value)) {
        EXPECT_TRUE(std::isnan(v));
      } else {
        EXPECT_EQ(v, c.value);
      }
    }
  }
}

// A value past the columns a network reads still counts at load time.
TEST_F(Sets, LoadingCountsEveryColumn) {
  write_file(f("extra.pat"), "0 0 0.1 nan\n1 1 0.9 0\n");
  run_line("net(2,1)");
  Reports reports(dir);
  run_line("lpf(extra.pat)");
  EXPECT_EQ(reports.count("extra.pat holds 1 non-finite value, the first in data row 1, column 4\n"),
            1u)
      << reports.text();
}

// Every training command refuses a training set with a value that is not
// finite among the columns it reads, with a report, and leaves the network
// as it was, bit for bit; nothing else of the run happens.
TEST_F(Sets, EveryTrainingCommandRefusesANonFiniteSet) {
  struct Case {
    const char* net;
    const char* command;
    const char* where;
  };
  const Case cases[] = {
      {"2,3,1", "trn(0.01,10,5,scg)", "train()"},
      {"2,3,1", "TrainNetwork(0.01,10,5,bep)", "train()"},
      {"2,3,1", "apr(0.01,1,scg)", "apr()"},
      {"2,3,1", "mdl(0.01,0.5,4,0,scg)", "model()"},
      {"2,3,1", "loo(0,-1,trn(0.01,10,5,scg))", "leaveoneout()"},
      {"2,K3:3", "ktrn(0.00001,20,10,1,5,5)", "k_train()"},
      {"2,K4", "sttrn(0.00001,20,10,1,5,5,5)", "st_train()"},
  };
  // Row 5 holds 1e400 in its first column, row 9 "nan" in its second.
  write_file(f("bad.pat"), twelve_rows(4, "1e400", "", 8, "nan"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fresh();
    for (const char* name : {"p.plt", "loo.net", "ga_start.net"}) std::remove(f(name).c_str());
    run_line(std::string("net(") + c.net + ") lpf(bad.pat) plt(p.plt)");
    ASSERT_NE(engine_state.pattern_set, nullptr);
    const Network* net = engine_state.current_net;
    const std::vector<unsigned char> before = weight_bytes(net);
    const int32_t transform = Kohonen2RBFtransform;
    Reports reports(dir);
    run_line(c.command);
    EXPECT_EQ(reports.text(),
              std::string(" -> ") + c.where +
                  ": training set holds 2 non-finite values, the first in data row 5, column 1\n");
    ASSERT_EQ(engine_state.current_net, net);
    EXPECT_EQ(weight_bytes(net), before);
    EXPECT_EQ(plot_text("p.plt"), "");
    EXPECT_FALSE(std::filesystem::exists(f("loo.net")));
    EXPECT_FALSE(std::filesystem::exists(f("ga_start.net")));
    EXPECT_EQ(engine_state.training_run_counter, 0);
    EXPECT_EQ(engine_state.epoch_counter, 0);
    EXPECT_EQ(Kohonen2RBFtransform, transform);
    EXPECT_EQ(engine_state.pattern_set->rows, 12);
  }
}

// The refusal looks at the columns the routine reads: the inputs and
// targets for supervised training, the inputs alone for the maps. A value
// elsewhere is told at load time, and the run goes ahead with finite
// weights.
TEST_F(Sets, ColumnsTheRoutineDoesNotReadDoNotRefuseIt) {
  struct Case {
    const char* net;
    const char* command;
    int columns;  // the columns of the file; the last one holds the nan
  };
  const Case cases[] = {
      {"2,3,1", "trn(0.0001,10,5,scg)", 4},
      {"2,K3:3", "ktrn(0.00001,20,10,1,5,5)", 3},
      {"2,K4", "sttrn(0.00001,20,10,1,5,5,5)", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fresh();
    std::string text;
    for (int r = 0; r < 6; ++r) {
      text += std::to_string(0.1 * r) + " " + std::to_string(0.9 - 0.1 * r);
      if (c.columns == 4) text += " 0.5";
      text += r == 2 ? " nan\n" : " 0.3\n";
    }
    write_file(f("extra.pat"), text);
    run_line(std::string("net(") + c.net + ") lpf(extra.pat)");
    const std::vector<unsigned char> before = weight_bytes(engine_state.current_net);
    Reports reports(dir);
    run_line(c.command);
    EXPECT_EQ(reports.count("non-finite"), 0u) << reports.text();
    EXPECT_NE(weight_bytes(engine_state.current_net), before);
    EXPECT_TRUE(weights_finite(engine_state.current_net));
  }
}

// An error target that is NaN or infinite is an invalid parameter of its
// command: the command's own refusal, and nothing runs.
TEST_F(Sets, NonFiniteErrorTargetsAreInvalidParameters) {
  struct Case {
    const char* command;
    const char* report;
  };
  const Case cases[] = {
      {"trn(nan,10,5,scg)", " -> train() - Invalid parms: nan,10,5,scg\n"},
      {"trn(-inf,10,5,bep)", " -> train() - Invalid parms: -inf,10,5,bep\n"},
      {"apr(nan,1,scg)", " -> approx() - Invalid parms: nan,1,scg\n"},
      {"apr(inf,1,scg)", " -> approx() - Invalid parms: inf,1,scg\n"},
      {"apr(-1e400,1,sab)", " -> approx() - Invalid parms: -1e400,1,sab\n"},
      {"mdl(nan,0.5,4,0,scg)", " -> model() - Invalid parms: nan,0.5,4,0,scg\n"},
      {"mdl(inf,0.5,4,0,scg)", " -> model() - Invalid parms: inf,0.5,4,0,scg\n"},
      {"Model(1e999,0.5,4,0,scg)", " -> model() - Invalid parms: 1e999,0.5,4,0,scg\n"},
  };
  write_file(f("good.pat"), twelve_rows(-1, "", ""));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fresh();
    std::remove(f("p.plt").c_str());
    run_line("net(2,3,1) lpf(good.pat) plt(p.plt)");
    const std::vector<unsigned char> before = weight_bytes(engine_state.current_net);
    Reports reports(dir);
    run_line(c.command);
    EXPECT_EQ(reports.text(), c.report);
    EXPECT_EQ(weight_bytes(engine_state.current_net), before);
    EXPECT_EQ(plot_text("p.plt"), "");
    EXPECT_EQ(engine_state.training_run_counter, 0);
    EXPECT_FALSE(std::filesystem::exists(f("ga_start.net")));
  }
}

// A leave-one-out offset outside the set is told, with the set's size, and
// nothing runs.
TEST_F(Sets, LooOffsetOutsideTheSetIsReported) {
  struct Case {
    const char* args;
    const char* offset;
  };
  const Case cases[] = {
      {"4,1", "4"},
      {"-1,-1", "-1"},
      {"2147483647,1,2", "2147483647"},
      {"-2147483648,3", "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::remove(f("loo.net").c_str());
    run_line("net(2,L1) lpf(xor.pat) res(out.txt)");
    Reports reports(dir);
    run_line(std::string("loo(") + c.args + ",trn(0.01,10,5,scg))");
    EXPECT_EQ(reports.text(), std::string(" -> leaveoneout(): Offset ") + c.offset +
                                  " outside the set of 4 patterns\n");
    EXPECT_FALSE(std::filesystem::exists(f("loo.net")));
    EXPECT_EQ(result_text("out.txt"), "");
  }
}

}  // namespace
