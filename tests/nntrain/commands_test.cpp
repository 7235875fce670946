// The command rows driven through scan_line and command files.
#include <gtest/gtest.h>

#include "nnengine/engine_options.h"
#include "nnengine/environment.h"
#include "nnengine/net_file.h"
#include "nnengine/nn_test_util.h"
#include "nntrain/commands.h"
#include "nntrain/option_table.h"
#include "support/matrix_io.h"

using namespace nntest;

namespace {

// Runs one line of the option language through the toolkit's table.
int32_t run(const std::string& line) {
  // scan_line takes a writable, terminated text, so the line is copied into a buffer that lives
  // until the call returns.
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  return scan_line(text.data(), option_table);
}

// Each test gets its own directory, and f() gives the path of a name inside it, so files of
// different tests cannot meet.
struct Commands : ::testing::Test {
  TempDir dir;
  void SetUp() override { engine_state.verbose = 0; }
  std::string f(const std::string& name) const { return dir.file(name); }
};

TEST_F(Commands, ResultFileWithoutNameChangesNothing) {
  run("res()");
  run("res");
  EXPECT_EQ(engine_state.result_stream, nullptr);
  EXPECT_STREQ(engine_state.result_file_name, "stdout");
}

TEST_F(Commands, ResultFileAppends) {
  write_file(f("r.txt"), "kept\n");
  run("res(" + f("r.txt") + ")");
  ASSERT_NE(engine_state.result_stream, nullptr);
  EXPECT_EQ(engine_state.result_file_name, f("r.txt"));
  std::fputs("one\n", engine_state.result_stream);
  // "one" may still sit in the buffer of the first stream. Opening the file again has to close
  // that stream first, or "two" could reach the file before it.
  run("ResultFile(" + f("r.txt") + ")");
  std::fputs("two\n", engine_state.result_stream);
  std::fflush(engine_state.result_stream);
  EXPECT_EQ(read_file(f("r.txt")), "kept\none\ntwo\n");
  // The name stdout selects the standard stream itself and opens no file of that name.
  run("res(stdout)");
  EXPECT_EQ(engine_state.result_stream, stdout);
}

TEST_F(Commands, ResultFileRefusesNamesTooLongForItsField) {
  Reports reports(dir);
  // The 90 letters come on top of the directory path. The length is checked before anything is
  // opened, so the stream and the stored name keep their values and no file appears.
  const std::string name = f(std::string(90, 'n'));
  run("res(" + name + ")");
  EXPECT_EQ(engine_state.result_stream, nullptr);
  EXPECT_STREQ(engine_state.result_file_name, "stdout");
  EXPECT_TRUE(reports.contains(" -> ResultFile - name too long: " + name + "\n"));
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(Commands, LoggingFileEmptiesTheFileAndTakesTheReports) {
  write_file(f("run.log"), "old text\n");
  run("log(" + f("run.log") + ")");
  ASSERT_NE(engine_state.logging_stream, nullptr);
  // The file is already empty before anything is written, so the old text goes at the opening and
  // not at the first report.
  EXPECT_EQ(read_file(f("run.log")), "");
  // Reports and direct writes share one stream, so they end up in the file in the order they were
  // made.
  report_error("a report", "here", ERR_TEXT);
  std::fputs("a logging line\n", engine_state.logging_stream);
  std::fflush(engine_state.logging_stream);
  EXPECT_EQ(read_file(f("run.log")), " -> here: a report\na logging line\n");
}

TEST_F(Commands, PlotFileOpensForAppending) {
  write_file(f("p.plt"), "1 2\n");
  run("plt(" + f("p.plt") + ")");
  ASSERT_NE(engine_state.plot_stream, nullptr);
  std::fputs("3 4\n", engine_state.plot_stream);
  std::fflush(engine_state.plot_stream);
  EXPECT_EQ(read_file(f("p.plt")), "1 2\n3 4\n");
}

TEST_F(Commands, StreamCommandsWithAnUnopenableFileLeaveNone) {
  // With the default error settings a failed open ends the process, so reporting is turned off to
  // see the stream left null.
  set_error(nullptr);
  run("plt(" + f("no/such/dir/p.plt") + ")");
  EXPECT_EQ(engine_state.plot_stream, nullptr);
}

TEST_F(Commands, EmptyLoggingNameIsAnOpenFailure) {
  // MyOpenFile reports the failed open, which the default abort mask turns
  // into the end of the process.
  EXPECT_EXIT(run("log()"), ::testing::ExitedWithCode(1), "Could not open file ''");
}

TEST_F(Commands, BuildNetReplacesTheNetwork) {
  run("net(3,4,2)");
  ASSERT_NE(engine_state.current_net, nullptr);
  EXPECT_TRUE(engine_state.current_net->flags & NET_ACTIVATED);
  // Four neurons with 3 inputs and a bias, then two with 4 inputs and a bias: 16 + 10 = 26.
  EXPECT_EQ(engine_state.current_net->nweights, 4u * 4 + 2 * 5);
  // The environment hangs on the old network and has to go with it; the network built next starts
  // with none.
  engine_state.current_net->environment = alloc_environment(5);
  run("BuildNet(3,2,1)");
  ASSERT_NE(engine_state.current_net, nullptr);
  EXPECT_EQ(engine_state.current_net->nin, 3u);
  EXPECT_EQ(engine_state.current_net->environment, nullptr);
  Reports reports(dir);
  // A build that fails does not bring the previous network back: the current one is null
  // afterwards.
  run("net(3)");
  EXPECT_EQ(engine_state.current_net, nullptr);
  EXPECT_EQ(reports.text(), " -> build_net(): Need at least two layers\n");
  run("net");  // no argument text: an empty build string
  EXPECT_EQ(engine_state.current_net, nullptr);
}

TEST_F(Commands, SaveNetAndLoadNet) {
  run("net(2,3,1)");
  Network* first = engine_state.current_net;
  // The weights are copied out because loading replaces the current network, after which first
  // must no longer be used.
  const std::vector<double> weights(first->weights->data, first->weights->data + first->nweights);
  run("lrn = 0.3 sn(" + f("a.res") + ")");
  // Changed only after the save, so the value 1 found later can come only from the file.
  ScalePatterns = 4;
  run("ln(" + f("a.res") + ")");
  Network* loaded = engine_state.current_net;
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(ScalePatterns, 1);  // the head set the resume options
  ASSERT_EQ(loaded->nweights, weights.size());
  // The weights pass through text and come back rounded; the tolerance is half a unit of the sixth
  // decimal.
  for (size_t i = 0; i < weights.size(); ++i) EXPECT_NEAR(loaded->weights->data[i], weights[i], 5e-7);
  // A missing file leaves no network (its open failure is reported; off here).
  set_error(nullptr);
  run("ln(" + f("missing.res") + ")");
  EXPECT_EQ(engine_state.current_net, nullptr);
  Reports reports(dir);
  // No network is current after the failed load. The save reports that before it creates a file.
  run("sn(" + f("b.res") + ")");
  EXPECT_EQ(reports.text(), " -> SaveResumeFile(): Network not activated\n");
  EXPECT_FALSE(std::filesystem::exists(f("b.res")));
}

// While the head of a LoadNet file runs, the previous network is current;
// a network that the head builds is freed when the file's own one arrives.
TEST_F(Commands, LoadNetHeadSeesThePreviousNetwork) {
  run("net(4,2)");
  run("sn(" + f("body.res") + ")");
  const std::string body = read_file(f("body.res"));
  // Three networks are told apart by their sizes: (5,1) is current when the load starts and is
  // what the sn line saves, (7,7) is built by the head, and (4,2) comes from the body and is the
  // one that remains.
  write_file(f("head.res"), "\n$ sn(" + f("previous.res") + ")\n$ net(7,7)\n" + body);
  run("net(5,1)");
  run("ln(" + f("head.res") + ")");
  ASSERT_NE(engine_state.current_net, nullptr);
  EXPECT_EQ(engine_state.current_net->nin, 4u);
  EXPECT_NE(read_file(f("previous.res")).find("$ Network(5,1)\n"), std::string::npos);
}

TEST_F(Commands, AttachEnvironment) {
  write_file(f("m.mat"), "# data\n1 10\n3 30\n5 20\n");
  write_file(f("one.mat"), "1 2\n");
  write_file(f("none.mat"), "# no rows\n");
  {
    Reports reports(dir);
    run("ate(" + f("m.mat") + ")");
    EXPECT_EQ(reports.text(), " -> attach() - No network: " + f("m.mat") + "\n");
  }
  run("net(1,1)");
  Network* net = engine_state.current_net;
  // The flag is cleared for this one command and put back right after it, so the rest of the test
  // works on an activated network.
  net->flags &= ~NET_ACTIVATED;  // the network need not be activated
  run("AttachEnviroment(" + f("m.mat") + ")");
  net->flags |= NET_ACTIVATED;
  ASSERT_NE(net->environment, nullptr);
  EXPECT_EQ(net->environment->n, 2u);
  EXPECT_EQ(net->environment->min[0], 1.0);
  EXPECT_EQ(net->environment->max[1], 30.0);
  EXPECT_EQ(net->environment->mean[0], 3.0);
  // The second column is 10, 30, 20 with mean 20, so the squared deviations add up to 200. Divided
  // by rows minus one this gives 100 and a deviation of 10; dividing by 3 would give about 8.16.
  EXPECT_EQ(net->environment->sdev[1], 10.0);
  {
    Reports reports(dir);
    run("ate(" + f("none.mat") + ")");
    EXPECT_EQ(reports.text(), " -> attach() - Not a matrix file: " + f("none.mat") + "\n");
    EXPECT_NE(net->environment, nullptr);  // unchanged
  }
  set_error(nullptr);
  // The file can be read, so the old environment is dropped even though no new one takes its
  // place. The file without rows above is refused earlier and leaves the old one attached.
  run("ate(" + f("one.mat") + ")");
  EXPECT_EQ(net->environment, nullptr);  // one row gives no statistics
}

TEST_F(Commands, PatternSetCommands) {
  set_error(nullptr);
  write_file(f("p.pat"), "1 2\n3 4\n5 6\n");
  run("ltf(" + f("p.pat") + ")");
  EXPECT_EQ(engine_state.test_set, nullptr);  // no network yet
  // A set is put in place by hand so that the failing load after it has something to free.
  engine_state.test_set = alloc_matrix(2, 2);
  run("ltf(x)");
  EXPECT_EQ(engine_state.test_set, nullptr);  // the old set is freed
  run("net(2,1)");
  // The network has 2 inputs and 1 output, so each pattern takes 3 columns while the file has only
  // 2. The missing target is filled with 0: the rows become 1 2 0, 3 4 0 and 5 6 0, stored row by
  // row.
  run("lpf(" + f("p.pat") + ") lmf(" + f("p.pat") + ") LoadTestFile(" + f("p.pat") + ")");
  for (Matrix* set : {engine_state.pattern_set, engine_state.monitor_set, engine_state.test_set}) {
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->rows, 3);
    EXPECT_EQ(set->cols, 3);
    EXPECT_EQ(set->data[3], 3.0);
    EXPECT_EQ(set->data[5], 0.0);
  }
  run("lpf(" + f("missing.pat") + ")");
  EXPECT_EQ(engine_state.pattern_set, nullptr);
}

TEST_F(Commands, CommandFiles) {
  write_file(f("inner.cmd"), "lrn = 0.75\r\nnet(3,2)\n");
  // The inner file runs to its end before the outer one goes on, so the sn line already saves the
  // network built there. The inner file also mixes line ends, with a carriage return right after
  // 0.75.
  write_file(f("outer.cmd"), "# a command file\nmom = 0.5 cmd(" + f("inner.cmd") + ")\nsn(" +
                                 f("c.res") + ")\n");
  run("cmd(" + f("outer.cmd") + ")");
  EXPECT_EQ(Moment, 0.5);
  EXPECT_EQ(LearningRate, 0.75);
  ASSERT_NE(engine_state.current_net, nullptr);
  EXPECT_EQ(engine_state.current_net->nin, 3u);
  EXPECT_NE(read_file(f("c.res")).find("$ Network(3,2)\n"), std::string::npos);
}

TEST_F(Commands, SelfLoadingFilesStop) {
  set_error(nullptr);
  // A command file that names itself and a resume file that loads itself.
  write_file(f("loop.cmd"), "lrn = 0.5 cmd(" + f("loop.cmd") + ")\n");
  // That this call returns at all is the main check; the assignment ahead of the nested cmd still
  // takes effect.
  run("cmd(" + f("loop.cmd") + ")");
  EXPECT_EQ(LearningRate, 0.5);
  run("net(2,1)");
  run("sn(" + f("self.res") + ")");
  const std::string text = read_file(f("self.res"));
  // The saved text is kept from its InputLo line on, and the lines before it give way to the two
  // loading commands. If that line were absent, substr would throw, as find would return npos.
  write_file(f("self.res"), "\n$ ln(" + f("self.res") + ")\n$ cmd(" + f("loop.cmd") + ")\n" +
                                text.substr(text.find("$  InputLo")));
  run("ln(" + f("self.res") + ")");
  ASSERT_NE(engine_state.current_net, nullptr);
  // The nested loads come to a stop, yet the outer load still goes on to the network in its own
  // body.
  EXPECT_EQ(engine_state.current_net->nin, 2u);
}

}  // namespace
