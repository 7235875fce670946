// End to end: the command runner kelvor-nn, run as a process in a scratch
// directory of its own, the way a person runs it from a shell.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kRunner = KELVOR_BINARY_DIR "/bin/kelvor-nn";

std::string read_file(const std::string& path) {
  std::string text;
  if (FILE* fp = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
    std::fclose(fp);
  }
  return text;
}

void write_file(const std::string& path, const std::string& text) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), fp);
  std::fclose(fp);
}

// A shell word that stands for s exactly.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

struct RunnerResult {
  int status = -1;  // exit status, -1 when the process did not exit
  std::string out, err;
};

// A scratch directory; run() starts the runner inside it.
struct Runner : ::testing::Test {
  std::string dir;

  void SetUp() override {
    char pattern[] = "/tmp/kelvor_runner_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string file(const std::string& name) const { return dir + "/" + name; }

  // env is a list of NAME=VALUE words put before the command; the clock
  // seed of the calling environment never reaches the runner.
  RunnerResult run(const std::vector<std::string>& args, const std::string& env = "") const {
    std::string cmd = "cd " + quoted(dir) + " && env -u KELVOR_CLOCK_SEED TZ=UTC " + env + " " +
                      quoted(kRunner);
    for (const std::string& a : args) cmd += " " + quoted(a);
    cmd += " >" + quoted(file(".out")) + " 2>" + quoted(file(".err"));
    RunnerResult r;
    const int raw = std::system(cmd.c_str());
    if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    r.out = read_file(file(".out"));
    r.err = read_file(file(".err"));
    std::remove(file(".out").c_str());
    std::remove(file(".err").c_str());
    return r;
  }
};

bool contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

TEST_F(Runner, WithoutLinesPrintsUsage) {
  const RunnerResult r = run({});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.err, "usage: kelvor-nn LINE...")) << r.err;
  EXPECT_EQ(r.out, "");
}

// The exit status is 0 exactly when every line's result was 0: a query that
// prints its row and a help listing give -1; a token that matches no row, a
// rejected value and a missing command file give 0.
TEST_F(Runner, ExitStatusFollowsTheLineResults) {
  struct Case {
    std::vector<std::string> lines;
    int status;
    const char* err;  // a piece of the standard error output
  };
  const Case cases[] = {
      {{"lrn = 0.5"}, 0, ""},
      {{"lrn = 0.5 mom = 0.9", "sig=2"}, 0, ""},
      {{"nosuchname = 3"}, 0, ""},
      {{"max=abc"}, 0, " -> Unknown option: abc\n"},
      {{"cmd(missing.cmd)"}, 0, "Scanopts():Could not open missing.cmd for scanning\n"},
      {{"?lrn"}, 1, " LearningRate = 1.000000\n"},
      {{"lrn = 0.25", "?lrn"}, 1, " LearningRate = 0.250000\n"},
      {{"?lrn", "lrn = 0.25"}, 1, " LearningRate = 1.000000\n"},
      {{"?nosuchname"}, 0, " -> Unknown option: nosuchname\n"},
      {{"-v"}, 1, "  max\tMAXITS = (long) 10000\n"},
  };
  for (const Case& c : cases) {
    const RunnerResult r = run(c.lines);
    std::string shown;
    for (const std::string& l : c.lines) shown += "[" + l + "] ";
    EXPECT_EQ(r.status, c.status) << shown << r.err;
    EXPECT_TRUE(contains(r.err, c.err)) << shown << r.err;
  }
}

TEST_F(Runner, HelpListsTheCommandRows) {
  const RunnerResult r = run({"-h"});
  EXPECT_EQ(r.status, 1);  // the listing is a line result of its own
  EXPECT_TRUE(contains(r.err, "\nAvailable options are:\n  -h\tthis help\n")) << r.err;
  EXPECT_TRUE(contains(r.err, "  trn\tTrainNetwork(error,maxits,interval,method)\n")) << r.err;
  EXPECT_TRUE(contains(r.err, "  pawv\tPlotAllWeightVectors(layer)\n")) << r.err;
  EXPECT_FALSE(contains(r.err, "LearningRate")) << r.err;
}

// Lines run in the order given, in the current directory.
TEST_F(Runner, LinesRunInOrderInTheCurrentDirectory) {
  RunnerResult r = run({"net(2,3,1)", "sn(a.net)"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(read_file(file("a.net")), "\n$ Network(2,3,1)\n$ Weights[13]\n"));

  r = run({"sn(b.net)", "net(2,3,1)"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, " -> SaveResumeFile(): Network not activated\n")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(file("b.net")));
}

// A command file runs line by line: its settings hold for its later lines
// and for the arguments after it, and its line results count.
TEST_F(Runner, RunsACommandFile) {
  std::filesystem::create_directory(file("sub"));
  write_file(file("sub/inner.cmd"), "# settings\nmax = 77   # trailing comment\nlrn=0.125\n");
  write_file(file("outer.cmd"), "cmd(sub/inner.cmd)\nnet(3,2,1)\nsn(c.net)\n");
  RunnerResult r = run({"cmd(outer.cmd)", "?MAXITS"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, " MAXITS = 77\n")) << r.err;
  EXPECT_TRUE(contains(read_file(file("c.net")), "\n$ Network(3,2,1)\n$ Weights[11]\n"));

  r = run({"cmd(outer.cmd)"});
  EXPECT_EQ(r.status, 0) << r.err;

  write_file(file("query.cmd"), "lrn=0.5\n?lrn\n");
  r = run({"cmd(query.cmd)"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, " LearningRate = 0.500000\n")) << r.err;
}

// The example training command file builds, scales, loads, trains and saves.
TEST_F(Runner, RunsTheTrainingExample) {
  std::filesystem::copy(KELVOR_SOURCE_DIR "/examples/train", dir,
                        std::filesystem::copy_options::recursive);
  const RunnerResult r = run({"cmd(train.cmd)"}, "KELVOR_CLOCK_SEED=12345");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string net = read_file(file("trained.net"));
  EXPECT_TRUE(contains(net, "# Date: Thu Jan  1 03:25:45 1970\n")) << net;
  EXPECT_TRUE(contains(net, "\n$ Network(2,5,1)\n$ Weights[21]\n")) << net;
  EXPECT_TRUE(contains(net, "\n$ Environment[3]\n")) << net;
  EXPECT_TRUE(std::filesystem::exists(file("curve.plt")));
  EXPECT_TRUE(contains(r.err, " Loading patterns from: regress.mon\n")) << r.err;
}

// KELVOR_CLOCK_SEED fixes the calendar clock: the date line and the
// clock-seeded initial weights repeat; another seed gives other weights.
TEST_F(Runner, ClockSeedMakesRunsRepeat) {
  const std::vector<std::string> lines = {"net(4,6,2)", "sn(n.net)"};
  auto saved = [&](const std::string& env) {
    const RunnerResult r = run(lines, env);
    EXPECT_EQ(r.status, 0) << env << r.err;
    return read_file(file("n.net"));
  };
  const std::string a = saved("KELVOR_CLOCK_SEED=12345");
  const std::string b = saved("KELVOR_CLOCK_SEED=12345");
  const std::string c = saved("KELVOR_CLOCK_SEED=86400");
  EXPECT_TRUE(contains(a, "# Date: Thu Jan  1 03:25:45 1970\n")) << a;
  EXPECT_TRUE(contains(c, "# Date: Fri Jan  2 00:00:00 1970\n")) << c;
  EXPECT_EQ(a, b);
  const auto weights = [](const std::string& t) { return t.substr(t.find("$ Weights")); };
  EXPECT_NE(weights(a), weights(c));

  for (const char* bad : {"KELVOR_CLOCK_SEED=12x", "KELVOR_CLOCK_SEED=", "KELVOR_CLOCK_SEED=99999999999"}) {
    const RunnerResult r = run(lines, bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_TRUE(contains(r.err, "KELVOR_CLOCK_SEED is not a decimal number")) << bad << r.err;
  }
}

}  // namespace
