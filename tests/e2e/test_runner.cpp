// End to end: the command runner kelvor-nn, run as a process in a scratch
// directory of its own, the way a person runs it from a shell.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kRunner = KELVOR_BINARY_DIR "/bin/kelvor-nn";
const char* const kNetGenerator = KELVOR_BINARY_DIR "/bin/make-example-nets";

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

// The last column of every data row of a matrix text file.
std::vector<double> targets_of(const std::string& text) {
  std::vector<double> targets;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t last = line.find_last_not_of(' ');
    const size_t start = line.find_last_of(' ', last);
    targets.push_back(std::strtod(line.c_str() + (start == std::string::npos ? 0 : start + 1), nullptr));
  }
  return targets;
}

// A statistics table of one output without ids and times: the header, then
// row r numbered r with all-zero labels, the target of pattern r, and the
// error output - target (to the printed decimals).
void check_statistics(const std::string& table, const std::string& header,
                      const std::vector<double>& targets) {
  ASSERT_EQ(table.compare(0, header.size(), header), 0) << table;
  size_t at = header.size();
  for (size_t r = 0; r < targets.size(); ++r) {
    const size_t end = table.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "row " << r << " missing:\n" << table;
    const std::string line = table.substr(at, end - at);
    at = end + 1;
    int number = -1;
    unsigned id = 1, time = 1;
    double y = 0, t = 0, e = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d ?%x @%x %lf %lf %lf", &number, &id, &time, &y, &t, &e), 6)
        << line;
    EXPECT_EQ(number, static_cast<int>(r)) << line;
    EXPECT_EQ(id, 0u) << line;
    EXPECT_EQ(time, 0u) << line;
    EXPECT_NEAR(t, targets[r], 1e-6) << line;
    EXPECT_NEAR(e, y - t, 2e-6) << line;
  }
  EXPECT_EQ(at, table.size()) << table;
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
  // seed and search folder of the calling environment never reach the
  // runner.
  RunnerResult run(const std::vector<std::string>& args, const std::string& env = "") const {
    std::string cmd = "cd " + quoted(dir) +
                      " && env -u KELVOR_CLOCK_SEED -u KELVOR_GA_DIRECTORY TZ=UTC " + env + " " +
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

// "--help" anywhere prints the usage on standard output and runs no line;
// any other argument beginning with "--" is refused before a line runs.
TEST_F(Runner, HelpOptionAndUnknownOptions) {
  const RunnerResult help = run({"sn(never.net)", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.out, "usage: kelvor-nn LINE...")) << help.out;
  EXPECT_EQ(help.err, "");

  const RunnerResult bad = run({"net(2,3,1)", "sn(never.net)", "--dir"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(contains(bad.err, "kelvor-nn: unknown option --dir\nusage: kelvor-nn LINE...")) << bad.err;
  EXPECT_EQ(bad.out, "");
  EXPECT_FALSE(std::filesystem::exists(file("never.net")));
}

// The exit status is 0 exactly when every line's result was 0 and nothing
// was reported as an error: a query that prints its row and a help listing
// give -1; a token that matches no row, a rejected value, a query that finds
// nothing and a missing command file are reported errors.
TEST_F(Runner, ExitStatusFollowsTheLineResults) {
  struct Case {
    std::vector<std::string> lines;
    int status;
    const char* err;  // a piece of the standard error output
  };
  const Case cases[] = {
      {{"lrn = 0.5"}, 0, ""},
      {{"lrn = 0.5 mom = 0.9", "sig=2"}, 0, ""},
      {{"nosuchname = 3"}, 1, " -> Unknown option: nosuchname\n"},
      {{"max=abc"}, 1, " -> Unknown option: abc\n"},
      {{"cmd(missing.cmd)"}, 1, "Scanopts():Could not open missing.cmd for scanning\n"},
      {{"?lrn"}, 1, " LearningRate = 1.000000\n"},
      {{"lrn = 0.25", "?lrn"}, 1, " LearningRate = 0.250000\n"},
      {{"?lrn", "lrn = 0.25"}, 1, " LearningRate = 1.000000\n"},
      {{"?nosuchname"}, 1, " -> Unknown option: nosuchname\n"},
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

// What a script must be able to tell: every failure below ends the run with
// a non-zero status, and most of them say why on the standard error stream
// (a learning function that cannot run, or a refused leave-one-out offset,
// may fail without a report of its own). A run in which everything ran ends
// with 0, warnings and progress notes notwithstanding.
TEST_F(Runner, FailuresEndNonZeroAndWhatRanEndsWithZero) {
  std::filesystem::copy(KELVOR_SOURCE_DIR "/examples/train/regress.pat", file("regress.pat"));
  write_file(file("wide.pat"), "0.1 0.2 0.3 0.4\n0.5 0.6 0.7 0.8\n0.2 0.1 0.4 0.3\n");
  write_file(file("narrow.pat"), "0.1 0.2\n0.5 0.6\n0.2 0.1\n");
  write_file(file("typo.cmd"),
             "net(2,3,1)\nlpf(regress.pat)\nTrainNetwrok(0.01,10,5,scg)\nsn(typo.net)\n");
  std::filesystem::create_directory(file("sub"));
  const bool full_device = std::filesystem::exists("/dev/full");
  const std::string lost = " -> MyCloseFile(): Could not write to file '/dev/full'\n";
  struct Case {
    std::vector<std::string> lines;
    int status;
    std::string err;   // a piece of the standard error output
    bool full_device;  // needs /dev/full
  };
  const std::vector<std::string> set = {"net(2,3,1)", "lpf(regress.pat)"};
  const auto with_set = [&](std::vector<std::string> more) {
    std::vector<std::string> lines = set;
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  const Case cases[] = {
      {{"zzzz(0.01,10,5,scg)"}, 1, " -> Unknown option: zzzz\n", false},
      {{"cmd(typo.cmd)"}, 1, " -> Unknown option: TrainNetwrok\n", false},
      {with_set({"trn(0.01,10,5,xyz)"}), 1, " -> train() - Unknown method : xyz\n", false},
      {with_set({"trn(0.01,10,5)"}), 1, " -> train() - Invalid parms: 0.01,10,5\n", false},
      {{"net(2,3,1)", "trn(0.01,10,5,scg)"}, 1, "", false},  // no patterns: scg cannot run
      {{"trn(0.01,10,5,bep)"}, 1, "", false},                // no network
      {with_set({"apr(0.05,2,xyz)"}), 1, " -> approx() - Unknown method : xyz\n", false},
      {with_set({"mdl(0.1,0.5,4,1,xyz)"}), 1, " -> model() - Unknown method : xyz\n", false},
      {{"loo(0,1,trn(0.01,10,5,scg))"}, 1, " -> leaveoneout(): Network not activated\n", false},
      {with_set({"loo(500,1,trn(0.01,10,5,scg))"}), 1, "", false},
      {{"bss()"}, 1, " -> pattern_statistics(): Network not activated\n", false},
      {{"net(2,3,1)", "grad()"}, 1, " -> gradients(): No pattern set\n", false},
      {{"cmd(missing.cmd)"}, 1, "Scanopts():Could not open missing.cmd for scanning\n", false},
      {{"cmd(sub)"}, 1, "Scanopts():Could not open sub for scanning\n", false},
      {{"net(2,3,1)", "sn(/dev/full)"}, 1, lost, true},
      {with_set({"bss(/dev/full)"}), 1, lost, true},
      {with_set({"res(/dev/full)", "lrv(1)"}), 1, lost, true},
      {with_set({"res(/dev/full)", "bss()", "res(r.txt)"}), 1, lost, true},
      {with_set({"grad(/dev/full)"}), 1, lost, true},
      {with_set({"plt(/dev/full)", "trn(0.01,10,5,scg)"}), 1,
       " -> MyCloseFile(): Could not write to file '<XX>'\n", true},
      // Everything ran.
      {with_set({"trn(0.01,10,5,scg)", "sn(a.net)"}), 0, "", false},
      {with_set({"res(\"r.txt\")", "Flagged PatternStatistics()", "lrn = 0.5 # a comment"}), 0, "",
       false},
      {{"net(2,K4)", "Circular Kohonen maps = 1", "lpf(regress.pat)"}, 0,
       " -> Network: Warning, patterns contain too many elements\n", false},
      {{"net(2,3,1)", "lpf(wide.pat)"}, 0, "Warning, patterns contain too many elements", false},
      {{"net(2,3,1)", "lpf(narrow.pat)"}, 0,
       " -> Network: Patterns contain too few elements\n"
       " -> Network: Extending patterns with zero's ...\n",
       false},
      {with_set({"MonitorFactor = 0", "lmf(regress.pat)", "trn(0,100,5,scg)"}), 0,
       " -> train(): Error in monitor set increasing too much\n", false},
  };
  for (const Case& c : cases) {
    if (c.full_device && !full_device) continue;
    const RunnerResult r = run(c.lines, "KELVOR_CLOCK_SEED=12345");
    std::string shown;
    for (const std::string& l : c.lines) shown += "[" + l + "] ";
    EXPECT_EQ(r.status, c.status) << shown << r.err;
    EXPECT_TRUE(contains(r.err, c.err)) << shown << r.err;
  }
  // The command file's later lines ran after the misspelt one.
  EXPECT_TRUE(std::filesystem::exists(file("typo.net")));
  EXPECT_TRUE(contains(read_file(file("r.txt")), "flg")) << read_file(file("r.txt"));
}

// A directory named as a resume file is a file that does not open: under
// the initial abort mask the run ends there with status 1, and the lines
// after it do not run.
TEST_F(Runner, DirectoryAsResumeFileIsAFailedOpen) {
  std::filesystem::create_directory(file("sub"));
  const RunnerResult r = run({"net(2,3,1)", "ln(sub)", "sn(after.net)"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, " -> MyOpenFile(): Could not open file 'sub'\n -> Programme aborted\n"))
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(file("after.net")));
}

// The standard output is flushed and checked before the runner ends.
TEST_F(Runner, LostStandardOutputIsAnError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The scratch path and the build folder hold no quote.
  const std::string cmd = "cd '" + dir + "' && env -u KELVOR_CLOCK_SEED '" + kRunner +
                          "' 'net(2,3,1)' 'sn()' >/dev/full 2>'" + file(".err") + "'";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(raw != -1 && WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_TRUE(contains(read_file(file(".err")), " -> kelvor-nn: Could not write to file 'stdout'\n"))
      << read_file(file(".err"));
}

// The exit statuses are stated by the usage text (--help and usage errors)
// and after the command listing of "-h".
TEST_F(Runner, UsageAndCommandListingStateTheExitStatuses) {
  const std::string statuses = "Exit status: 0 when everything ran; 1 when a line's result was not 0";
  EXPECT_TRUE(contains(run({"--help"}).out, statuses));
  EXPECT_TRUE(contains(run({}).err, statuses));
  const RunnerResult listing = run({"-h"});
  EXPECT_EQ(listing.status, 1);
  const size_t rows = listing.err.find("  pawv\tPlotAllWeightVectors(layer)\n");
  ASSERT_NE(rows, std::string::npos) << listing.err;
  EXPECT_NE(listing.err.find(statuses, rows), std::string::npos) << listing.err;
  EXPECT_FALSE(contains(run({"-v"}).err, statuses));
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
  EXPECT_EQ(r.status, 1) << r.err;  // the refused save is an error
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
  // The statistics table of the test set: a row per test pattern, its
  // target de-scaled back to the file's value.
  check_statistics(read_file(file("test.stat")),
                   "#   ID_number Timestamp   output    target    error     relative% \n",
                   targets_of(read_file(file("regress.tst"))));
}

// The leave-one-out example: one fold per pattern of small.pat, the held
// pattern's row after the first training in loo.res (under the header) and
// after the second in loo.l01; the starting network stays in loo.net.
TEST_F(Runner, RunsTheLeaveOneOutExample) {
  std::filesystem::copy(KELVOR_SOURCE_DIR "/examples/train", dir,
                        std::filesystem::copy_options::recursive);
  const RunnerResult r = run({"cmd(loo.cmd)"}, "KELVOR_CLOCK_SEED=12345");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<double> targets = targets_of(read_file(file("small.pat")));
  ASSERT_EQ(targets.size(), 12u);
  const std::string first = read_file(file("loo.res"));
  const std::string second = read_file(file("loo.l01"));
  check_statistics(first, "#     output    target    error     relative% \n", targets);
  check_statistics(second, "", targets);
  EXPECT_NE(first.substr(first.find('\n') + 1), second);  // the second training moved on
  EXPECT_TRUE(contains(read_file(file("loo.net")), "\n$ Network(2,3,1)\n")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(file("loo.l02")));
}

// The lines of text that follow the title line title, up to the next empty
// line, each read as numbers.
std::vector<std::vector<double>> plot_block(const std::string& text, const std::string& title,
                                            size_t from = 0) {
  std::vector<std::vector<double>> rows;
  size_t at = text.find(title + "\n", from);
  if (at == std::string::npos) return rows;
  std::istringstream in(text.substr(at + title.size() + 1));
  std::string line;
  while (std::getline(in, line) && !line.empty()) {
    std::istringstream fields(line);
    std::vector<double> row;
    double v;
    while (fields >> v) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

double sq_dist(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t k = 0; k < a.size() && k < b.size(); ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
  return s;
}

// The example Kohonen command file: a 4:4 map on the inputs of regress.pat,
// whose plot file holds the reference vectors before and after training and
// the learning curve between them. The trained map has unfolded over the
// square (every neuron's nearest other reference vector belongs to a grid
// neighbour), and the saved widths are the mean squared distance to the grid
// neighbours over 4 ln 4.
TEST_F(Runner, RunsTheKohonenExample) {
  std::filesystem::copy(KELVOR_SOURCE_DIR "/examples/train", dir,
                        std::filesystem::copy_options::recursive);
  const RunnerResult r = run({"cmd(kohonen.cmd)"}, "KELVOR_CLOCK_SEED=12345");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string plot = read_file(file("kohonen.plt"));
  ASSERT_EQ(plot.rfind("\" wvecs[1][16]\n", 0), 0u) << plot;

  const auto curve = plot_block(plot, "\" MMWA");
  ASSERT_FALSE(curve.empty()) << plot;
  for (size_t i = 0; i < curve.size(); ++i) {
    ASSERT_EQ(curve[i].size(), 2u) << plot;
    EXPECT_EQ(curve[i][0], 20.0 * static_cast<double>(i + 1)) << plot;
    if (i > 0) {
      EXPECT_LT(curve[i][1], curve[i - 1][1]) << plot;
    }
  }
  // Only the last block may be below the stop limit.
  for (size_t i = 0; i + 1 < curve.size(); ++i) EXPECT_GE(curve[i][1], 0.00001) << plot;
  EXPECT_TRUE(curve.back()[1] < 0.00001 || curve.back()[0] == 200.0) << plot;

  const size_t after_curve = plot.find("\" MMWA\n");
  const auto map = plot_block(plot, "\" wvecs[1][16]", after_curve);
  ASSERT_EQ(map.size(), 16u) << plot;
  const auto grid_step = [](int a, int b) {
    const int dx = a % 4 - b % 4, dy = a / 4 - b / 4;
    return dx * dx + dy * dy;
  };
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(map[i].size(), 2u) << plot;
    int nearest = -1;
    for (int j = 0; j < 16; ++j) {
      if (j != i && (nearest < 0 || sq_dist(map[i], map[j]) < sq_dist(map[i], map[nearest]))) {
        nearest = j;
      }
    }
    EXPECT_EQ(grid_step(i, nearest), 1) << "neuron " << i << "\n" << plot;
  }

  const std::string net = read_file(file("kohonen.net"));
  const size_t weights = net.find("\n$ Network(2,K4:4)\n$ Weights[48]\n");
  ASSERT_NE(weights, std::string::npos) << net;
  std::istringstream in(net.substr(net.find("]\n", weights) + 2));
  std::vector<double> w(48);
  for (double& v : w) ASSERT_TRUE(in >> v) << net;
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(w[3 * i], map[i][0], 1e-6) << net;
    EXPECT_NEAR(w[3 * i + 1], map[i][1], 1e-6) << net;
    double sum = 0.0;
    int n = 0;
    for (int j = 0; j < 16; ++j) {
      if (grid_step(i, j) != 1) continue;
      sum += sq_dist({w[3 * i], w[3 * i + 1]}, {w[3 * j], w[3 * j + 1]});
      ++n;
    }
    EXPECT_NEAR(w[3 * i + 2], sum / n / 4.0 / std::log(4.0), 2e-6)
        << "width of neuron " << i;
  }
}

// Both map commands run from the runner's lines: their refusals are
// reported (errors of the run) and a spatio-temporal ring trains, plots and
// saves.
TEST_F(Runner, RunsTheMapCommands) {
  std::filesystem::copy(KELVOR_SOURCE_DIR "/examples/train/regress.pat", file("regress.pat"));
  const RunnerResult r = run({"ktrn(1,2)", "net(2,K8)", "sttrn(0,40,10,1,5,5,5)",
                              "lpf(regress.pat)", "ktrn(0,40,10,0,5,5)", "plt(ring.plt)",
                              "sttrn(0,40,10,1,5,5,5)", "sn(ring.net)"},
                             "KELVOR_CLOCK_SEED=12345");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, " -> k_train() - Invalid parms: 1,2\n")) << r.err;
  EXPECT_TRUE(contains(r.err, " -> st_train() - First build and act: 0,40,10,1,5,5,5\n")) << r.err;
  EXPECT_TRUE(contains(r.err, " -> k_train() - Invalid parameters: 0,40,10,0,5,5\n")) << r.err;
  const std::string plot = read_file(file("ring.plt"));
  const auto curve = plot_block(plot, "\" MMWA");
  ASSERT_EQ(curve.size(), 4u) << plot;
  for (size_t i = 0; i < curve.size(); ++i) EXPECT_EQ(curve[i][0], 10.0 * (i + 1)) << plot;
  EXPECT_EQ(plot.substr(plot.size() - 2), "\n\n") << plot;
  EXPECT_TRUE(contains(read_file(file("ring.net")), "\n$ Network(2,K8)\n$ Weights[24]\n"));
  // The same training without the refusals ends with 0.
  const RunnerResult ok = run({"net(2,K8)", "lpf(regress.pat)", "plt(ring.plt)",
                               "sttrn(0,40,10,1,5,5,5)", "sn(ring.net)"},
                              "KELVOR_CLOCK_SEED=12345");
  EXPECT_EQ(ok.status, 0) << ok.err;
}

// The approximation example grows its hidden layer and writes the trace
// and the summary into its logging file.
TEST_F(Runner, RunsTheApproximationExample) {
  std::filesystem::copy(KELVOR_SOURCE_DIR "/examples/train", dir,
                        std::filesystem::copy_options::recursive);
  const RunnerResult r = run({"cmd(approx.cmd)"}, "KELVOR_CLOCK_SEED=12345");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string log = read_file(file("approx.log"));
  EXPECT_EQ(log.rfind(" Starting with pattern:  ", 0), 0u) << log;
  EXPECT_TRUE(contains(log, "\n     mean(|x|) sdev(|x|) center Q-number\nTS : ")) << log;
  EXPECT_TRUE(contains(log, " -> apr(): Expanding hidden layer\n")) << log;
  EXPECT_TRUE(contains(log, "\nApproximate() finishing statistics:\n\t")) << log;
  EXPECT_TRUE(contains(log, " patterns selected from 40 available")) << log;
  const std::string net = read_file(file("approx.net"));
  EXPECT_TRUE(contains(net, "\n$ Network(2,5,1)\n$ Weights[21]\n")) << net;
}

// An approximation on a network whose hidden layer cannot grow reports why
// and goes on; the lines after it run, and the network they save loads
// again in another run.
TEST_F(Runner, ApproximationOfALayerThatCannotGrowLetsTheNextLinesRun) {
  std::filesystem::copy(KELVOR_SOURCE_DIR "/examples/train/approx.pat", file("approx.pat"));
  struct Case {
    const char* net;
    const char* unable;
    const char* saved;  // the network line of the saved file
  };
  const Case cases[] = {
      {"2,3,D2,1", "3", "\n$ Network(2,3,D2,1)\n$ Weights[24]\n"},
      {"2,F3,2,F1", "F3", "\n$ Network(2,F3,2,F1)\n$ Weights[25]\n"},
      {"2,K3:3,1", "K3:3", "\n$ Network(2,K3:3,1)\n$ Weights[37]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.net);
    std::filesystem::remove(file("after.net"));
    std::filesystem::remove(file("again.net"));
    const RunnerResult r = run({std::string("net(") + c.net + ")", "ate(approx.pat)", "lpf(approx.pat)",
                                "apr(0.001,3,scg)", "sn(after.net)"});
    // A layer that cannot grow ends the growth as its limit would: the run
    // went as far as it could, so it is no error.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(contains(r.err, "FATAL")) << r.err;
    EXPECT_TRUE(contains(r.err, std::string(" -> apr(): Cannot expand hidden layer ") + c.unable + ": "))
        << r.err;
    const std::string saved = read_file(file("after.net"));
    EXPECT_TRUE(contains(saved, c.saved)) << saved;
    const RunnerResult again = run({"ln(after.net)", "sn(again.net)"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(contains(read_file(file("again.net")), c.saved));
  }
}

// The example Model search ends by itself after its first ranking, its
// files in the folder KELVOR_GA_DIRECTORY names; the same clock seed gives
// the same search.
TEST_F(Runner, RunsTheModelExample) {
  std::filesystem::copy(KELVOR_SOURCE_DIR "/examples/train", dir,
                        std::filesystem::copy_options::recursive);
  std::filesystem::create_directory(file("ga"));
  const RunnerResult r =
      run({"cmd(model.cmd)"}, "KELVOR_CLOCK_SEED=12345 KELVOR_GA_DIRECTORY=ga/");
  EXPECT_EQ(r.status, 0) << r.err;
  // The log: one generation line, a "." per genome of the population of 8.
  EXPECT_EQ(read_file(file("search.log")), "\nGeneration #0: ........");
  size_t evaluations = 0;
  for (size_t at = r.err.find(" -> err="); at != std::string::npos;
       at = r.err.find(" -> err=", at + 1)) {
    ++evaluations;
  }
  EXPECT_EQ(evaluations, 8u) << r.err;
  const std::string best = read_file(file("ga/ga_best.net"));
  EXPECT_EQ(best.rfind("# gen 0, genome: ", 0), 0u) << best;
  // 24 rows + 8 control bits.
  EXPECT_EQ(best.find('\n'), std::string("# gen 0, genome: ").size() + 32) << best;
  EXPECT_TRUE(contains(best, "\n# mean err = ")) << best;
  EXPECT_TRUE(contains(best, "\n$ Network(1,4,1)\n$ Weights[13]\n")) << best;
  EXPECT_TRUE(std::filesystem::exists(file("ga/ga_start.net")));
  EXPECT_FALSE(std::filesystem::exists(file("ga_best.net")));

  const RunnerResult again =
      run({"cmd(model.cmd)"}, "KELVOR_CLOCK_SEED=12345 KELVOR_GA_DIRECTORY=ga/");
  EXPECT_EQ(again.err, r.err);
  EXPECT_EQ(read_file(file("ga/ga_best.net")), best);

  const RunnerResult too_long =
      run({"cmd(model.cmd)"}, "KELVOR_GA_DIRECTORY=" + std::string(300, 'd'));
  EXPECT_EQ(too_long.status, 2);
  EXPECT_TRUE(contains(too_long.err, "KELVOR_GA_DIRECTORY is too long")) << too_long.err;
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

// The training errors of a learning curve's first title: "EPOCH ERROR" lines
// up to the empty line that ends it.
std::vector<double> training_curve(const std::string& plot) {
  std::vector<double> errors;
  size_t at = plot.find('\n');  // past the title
  while (at != std::string::npos && at + 1 < plot.size() && plot[at + 1] != '\n') {
    double epoch = 0.0;
    double error = 0.0;
    if (std::sscanf(plot.c_str() + at + 1, "%lf %lf", &epoch, &error) == 2) errors.push_back(error);
    at = plot.find('\n', at + 1);
  }
  return errors;
}

// The sample networks of examples/datadir/nets are what make-example-nets
// makes, byte for byte, and they are trained; the command file it leaves
// trains the same network again through the runner.
TEST_F(Runner, SampleNetworksAreTheGeneratorsTrainedNetworks) {
  const std::string nets = KELVOR_SOURCE_DIR "/examples/datadir/nets";
  std::filesystem::create_directory(file("out"));
  // The scratch path and the build folder hold no quote.
  const std::string cmd = "cd '" + dir + "' && env -u KELVOR_CLOCK_SEED '" + kNetGenerator +
                          "' out . 2>generator.txt";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << read_file(file("generator.txt"));
  size_t committed = 0;
  for (const auto& e : std::filesystem::directory_iterator(nets)) {
    const std::string name = e.path().filename().string();
    ++committed;
    const std::string made = read_file(file("out/" + name));
    EXPECT_FALSE(made.empty()) << name;
    EXPECT_TRUE(made == read_file(e.path().string())) << name << " differs from the committed file";
  }
  EXPECT_EQ(committed, 7u);
  // The training error fell well below that of the initial weights: to under
  // a quarter for every network, under a twentieth for the single-line forms.
  for (const char* stem : {"N_", "N1_", "N2_", "N3_", "N4_", "N5_"}) {
    const std::vector<double> errors = training_curve(read_file(file(std::string(stem) + "12A3F7.plt")));
    ASSERT_GE(errors.size(), 2u) << stem;
    EXPECT_GT(errors.back(), 0.0) << stem;
    EXPECT_LT(errors.back(), 0.25 * errors.front()) << stem;
    if (stem[1] != '4' && stem[1] != '5') {
      EXPECT_LT(errors.back(), 0.05 * errors.front()) << stem;
    }
  }

  std::filesystem::rename(file("N5_12A3F7.net"), file("generated.net"));
  const RunnerResult r = run({"cmd(N5_12A3F7.cmd)"}, "KELVOR_CLOCK_SEED=1609459200");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_file(file("N5_12A3F7.net")) == read_file(file("generated.net")));
  EXPECT_TRUE(read_file(file("N5_12A3F7.net")) == read_file(nets + "/N5_12A3F7.NET"));
}

}  // namespace
