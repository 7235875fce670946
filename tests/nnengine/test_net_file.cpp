// Save files and resume files: exact text, round trips, damaged and hostile
// files, the option head and nested loads.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <random>

#include "nnengine/engine_options.h"
#include "nnengine/environment.h"
#include "nnengine/net_file.h"
#include "alloc_watch.h"
#include "nn_test_util.h"
#include "support/clock.h"

using namespace nntest;

namespace {

int64_t epoch_clock() { return 0; }

// The resume options and one command that loads a resume file, as the
// toolkit's table has them.
int32_t nested_loads = 0;
int32_t nested_nets = 0;  // nested loads that gave a network
void nested_load_with_table(char* name);

const OptionEntry test_table[] = {
    {OPT_DOUBLE, &InputLo, nullptr, "ilo", "InputLo"},
    {OPT_DOUBLE, &InputHi, nullptr, "ihi", "InputHi"},
    {OPT_DOUBLE, &TargetLo, nullptr, "tlo", "TargetLo"},
    {OPT_DOUBLE, &TargetHi, nullptr, "thi", "TargetHi"},
    {OPT_DOUBLE, &HysteresisLo, nullptr, "hlo", "HysteresisLo"},
    {OPT_DOUBLE, &HysteresisHi, nullptr, "hhi", "HysteresisHi"},
    {OPT_INT, &ScalePatterns, nullptr, "scp", "ScalePatterns"},
    {OPT_FUNCTION, nullptr, nested_load_with_table, "ln", "LoadNet\0filename"},
    {OPT_DOUBLE, &LearningRate, nullptr, "lrn", "LearningRate"},
    {},
};

void nested_load_with_table(char* name) {
  ++nested_loads;
  Network* net = LoadResumeFile(name, test_table);
  if (net != nullptr) ++nested_nets;
  kill_net(net);
}

Network* sample_net() {
  Network* net = make_net("2,1");
  set_weights(net, {0.5, -0.25, 1.0});
  Environment* env = alloc_environment(3);
  const double min[3] = {0, 1, 2}, max[3] = {1, 3, 4}, mean[3] = {0.5, 2, 3}, sdev[3] = {0.1, 0.2, 0.3};
  for (int i = 0; i < 3; ++i) {
    env->min[i] = min[i];
    env->max[i] = max[i];
    env->mean[i] = mean[i];
    env->sdev[i] = sdev[i];
  }
  net->environment = env;
  return net;
}

const char* const SAMPLE_BODY =
    "$ Network(2,1)\n"
    "$ Weights[3]\n"
    " 0.500000 \n"
    "-0.250000 \n"
    " 1.000000 \n"
    "$\n"
    "$ Environment[3]\n"
    "  0.000000  1.000000  0.500000  0.100000\n"
    "  1.000000  3.000000  2.000000  0.200000\n"
    "  2.000000  4.000000  3.000000  0.300000\n";

const char* const DEFAULT_HEAD =
    "$  InputLo = 0.100000\n"
    "$  InputHi = 1.000000\n"
    "$  TargetLo = 0.100000\n"
    "$  TargetHi = 0.900000\n"
    "$  HysteresisLo = -100000000.000000\n"
    "$  HysteresisHi = 100000000.000000\n"
    "$  ScalePatterns = 1\n";

struct NetFile : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    engine_state.verbose = 0;
    set_calendar_time_source(epoch_clock);
    nested_loads = 0;
    nested_nets = 0;
  }
};

TEST_F(NetFile, SaveFileText) {
  Network* net = sample_net();
  const std::string path = dir.file("a.net");
  ASSERT_EQ(save_net(net, path.c_str()), 1);
  EXPECT_EQ(read_file(path), std::string("\n# Network save file version 3.1\n"
                                         "# Date: Thu Jan  1 00:00:00 1970\n#\n") +
                                 SAMPLE_BODY);
  kill_net(net);
}

TEST_F(NetFile, ResumeFileText) {
  Network* net = sample_net();
  const std::string path = dir.file("a.res");
  ASSERT_EQ(SaveResumeFile(net, path.c_str(), test_table), 1);
  EXPECT_EQ(read_file(path), std::string("\n# Lumanet resume file version 3.1\n"
                                         "# Date: Thu Jan  1 00:00:00 1970\n") +
                                 DEFAULT_HEAD + "# <End>\n" + SAMPLE_BODY);
  kill_net(net);
}

TEST_F(NetFile, RefusesNetworksNotActivated) {
  Reports reports(dir);
  Network* built = build("2,1");
  EXPECT_EQ(save_net(built, dir.file("x").c_str()), 0);
  EXPECT_EQ(SaveResumeFile(nullptr, dir.file("x").c_str(), test_table), 0);
  EXPECT_EQ(reports.text(), " -> Cannot save state: Network not activated\n"
                            " -> SaveResumeFile(): Network not activated\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("x")));
  EXPECT_EQ(write_net_body(nullptr, nullptr), 0);
  kill_net(built);
}

TEST_F(NetFile, SaveAndLoadRoundTrip) {
  Network* net = make_net("3,R4:2,QL2,F2");
  for (uint32_t i = 0; i < net->nweights; ++i) net->weights->data[i] = 0.123456789 * (i % 7) - 0.3;
  net->environment = alloc_environment(5);
  for (int i = 0; i < 5; ++i) {
    net->environment->min[i] = -1.5 * i;
    net->environment->max[i] = 2.25 * i + 1e9 * (i == 4);  // too wide for its field
    net->environment->mean[i] = 0.333333333 * i;
    net->environment->sdev[i] = 12.3456789;
  }
  const std::string path = dir.file("round.net");
  ASSERT_EQ(save_net(net, path.c_str()), 1);
  Network* back = load_net(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->flags & NET_ACTIVATED);
  ASSERT_EQ(back->nweights, net->nweights);
  for (Layer *a = net->first_layer, *b = back->first_layer; a || b; a = a->next, b = b->next) {
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a->name, b->name);
    EXPECT_EQ(a->flags, b->flags);
  }
  for (uint32_t i = 0; i < net->nweights; ++i) {
    EXPECT_NEAR(back->weights->data[i], net->weights->data[i], 5e-7);
  }
  ASSERT_NE(back->environment, nullptr);
  ASSERT_EQ(back->environment->n, 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(back->environment->min[i], net->environment->min[i], 5e-7);
    EXPECT_NEAR(back->environment->mean[i], net->environment->mean[i], 5e-7);
    EXPECT_NEAR(back->environment->sdev[i], 12.34568, 5e-6);  // 5 decimals fit the field
  }
  EXPECT_NEAR(back->environment->max[3], 6.75, 5e-7);
  EXPECT_EQ(back->environment->max[4], net->environment->max[4]);  // too wide, yet exact
  kill_net(back);
  kill_net(net);
}

// The build string of n layers after an input layer of 3: each a linear
// layer of 2 whose text fills the 19 characters of a name, the last padded
// with blanks (which may follow a dimension) so the whole has length chars.
std::string long_build_string(size_t length) {
  const std::string name = "QQQQQQQQQQQQQQQQQL2";
  std::string text = "3";
  while (text.size() + 1 + name.size() <= length) text += "," + name;
  if (text.size() + 3 <= length) text += ",L2" + std::string(length - text.size() - 3, ' ');
  return text;
}

// Every network the writers save reads back, up to the longest build string
// they write; a longer one is refused before a file is made.
TEST_F(NetFile, LongestBuildStringsReadBack) {
  for (const size_t length : {size_t{88}, size_t{89}, size_t{99}, size_t{100}, size_t{1000},
                              size_t{NET_BUILD_STRING_MAX - 1}, size_t{NET_BUILD_STRING_MAX}}) {
    const std::string text = long_build_string(length);
    ASSERT_EQ(text.size(), length);
    Network* net = make_net(text);
    ASSERT_NE(net, nullptr) << length;
    for (uint32_t i = 0; i < net->nweights; ++i) net->weights->data[i] = 0.001 * i;
    const std::string save = dir.file("long.net");
    const std::string resume = dir.file("long.res");
    ASSERT_EQ(save_net(net, save.c_str()), 1);
    ASSERT_EQ(SaveResumeFile(net, resume.c_str(), test_table), 1);
    EXPECT_NE(read_file(save).find("$ Network(" + text + ")\n"), std::string::npos);
    for (Network* back : {load_net(save.c_str()), LoadResumeFile(resume.c_str(), test_table)}) {
      ASSERT_NE(back, nullptr) << length;
      ASSERT_EQ(back->nweights, net->nweights);
      EXPECT_EQ(back->nneurons, net->nneurons);
      for (uint32_t i = 0; i < net->nweights; ++i) {
        EXPECT_NEAR(back->weights->data[i], net->weights->data[i], 5e-7);
      }
      kill_net(back);
    }
    kill_net(net);
  }
  Reports reports(dir);
  Network* net = make_net(long_build_string(NET_BUILD_STRING_MAX + 1));
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(save_net(net, dir.file("longer.net").c_str()), 0);
  EXPECT_EQ(SaveResumeFile(net, dir.file("longer.res").c_str(), test_table), 0);
  EXPECT_EQ(write_net_body(net, nullptr), 0);
  EXPECT_EQ(reports.text(), " -> Cannot save state: Build string too long\n"
                            " -> SaveResumeFile(): Build string too long\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("longer.net")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("longer.res")));
  kill_net(net);
}

TEST_F(NetFile, NetworkWithoutEnvironment) {
  Network* net = make_net("2,1");
  const std::string path = dir.file("plain.net");
  ASSERT_EQ(save_net(net, path.c_str()), 1);
  EXPECT_EQ(read_file(path).find("Environment"), std::string::npos);
  EXPECT_EQ(read_file(path).find("\n$\n"), std::string::npos);
  Network* back = load_net(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->environment, nullptr);
  kill_net(back);
  kill_net(net);
}

struct BadFile {
  const char* what;
  std::string text;
  const char* report;  // what the reader reports, or nullptr for nothing
};

TEST_F(NetFile, DamagedFilesReadAsNone) {
  const std::string head = "\n# Network save file version 3.1\n#\n";
  const BadFile cases[] = {
      {"a weight line removed", head + "$ Network(2,1)\n$ Weights[3]\n 0.5 \n 0.25 \n",
       " -> load_net(): Damaged network file\n"},
      {"a weight line added", head + "$ Network(2,1)\n$ Weights[3]\n1\n2\n3\n4\n",
       " -> load_net(): Damaged network file\n"},
      {"the build string edited", head + "$ Network(2,2)\n$ Weights[3]\n1\n2\n3\n",
       " -> load_net(): Damaged network file\n"},
      {"no weights", head + "$ Network(2,1)\n", " -> load_net(): Damaged network file\n"},
      {"no weight values", head + "$ Network(2,1)\n$ Weights[3]\n$\n", nullptr},
      {"no network line", head + "$ Weights[3]\n1\n2\n3\n", nullptr},
      {"a rejected build string", head + "$ Network(2)\n$ Weights[3]\n1\n2\n3\n",
       " -> build_net(): Need at least two layers\n"},
      {"an unclosed build string", head + "$ Network(2,1\n$ Weights[3]\n1\n2\n3\n",
       " -> load_net(): Damaged network file\n"},
      {"a build string longer than any the writers save",
       head + "$ Network(2" + std::string(NET_BUILD_STRING_MAX, ' ') + ",1)\n$ Weights[3]\n1\n2\n3\n",
       " -> load_net(): Damaged network file\n"},
      {"an environment of three columns",
       head + "$ Network(2,1)\n$ Weights[3]\n1\n2\n3\n$\n$ Environment[3]\n1 2 3\n4 5 6\n7 8 9\n",
       " -> load_net(): Damaged network file\n"},
  };
  for (const BadFile& c : cases) {
    const std::string path = dir.file("bad.net");
    write_file(path, c.text);
    Reports reports(dir);
    FILE* fp = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(read_net(fp), nullptr) << c.what;
    std::fclose(fp);
    EXPECT_EQ(reports.text(), c.report ? c.report : "") << c.what;
    Reports again(dir);
    EXPECT_EQ(load_net(path.c_str()), nullptr) << c.what;
    EXPECT_TRUE(again.contains(" -> load_net(): Incorrect network file\n")) << c.what;
  }
  Reports reports(dir);
  EXPECT_EQ(load_net(""), nullptr);
  EXPECT_EQ(reports.text(), " -> load_net(): Illegal file spec\n");
}

TEST_F(NetFile, LastOfTwoEnvironmentsWinsAndCrlfReadsTheSame) {
  std::string text =
      "\n# Network save file version 3.1\n#\n$ Network(1,1)\n$ Weights[2]\n 0.5 \n 0.25 \n"
      "$\n$ Environment[2]\n 1 2 3 4\n 5 6 7 8\n$\n"
      "# a second environment\n$ Environment[2]\n 9 10 11 12 13\n 14 15 16 17 18\n";
  for (bool crlf : {false, true}) {
    std::string file = text;
    if (crlf) {
      file.clear();
      for (char c : text) {
        if (c == '\n') file += '\r';
        file += c;
      }
    }
    write_file(dir.file("two.net"), file);
    Network* net = load_net(dir.file("two.net").c_str());
    ASSERT_NE(net, nullptr) << crlf;
    EXPECT_EQ(net->weights->data[0], 0.5);
    EXPECT_EQ(net->weights->data[1], 0.25);
    ASSERT_NE(net->environment, nullptr);
    ASSERT_EQ(net->environment->n, 2u);
    EXPECT_EQ(net->environment->min[0], 9.0);
    EXPECT_EQ(net->environment->sdev[1], 17.0);
    kill_net(net);
  }
}

TEST_F(NetFile, ResumeHeadSetsOptions) {
  Network* net = sample_net();
  const std::string path = dir.file("head.res");
  ScalePatterns = 0;
  TargetHi = 0.75;
  ASSERT_EQ(SaveResumeFile(net, path.c_str(), test_table), 1);
  ScalePatterns = 1;
  TargetHi = 0.9;
  Network* back = LoadResumeFile(path.c_str(), test_table);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ScalePatterns, 0);
  EXPECT_EQ(TargetHi, 0.75);
  EXPECT_EQ(back->environment->n, 3u);
  kill_net(back);
  kill_net(net);
}

TEST_F(NetFile, HeadLinesAfterTheOptionsRunToo) {
  write_file(dir.file("h.res"),
             "\n# Lumanet resume file version 3.1\n$ lrn = 0.25 ihi=2\n not an option line\r\n"
             "$ScalePatterns = 3\r\n# <End>\n$ lrn = 7\n$ Network(1,1)\n$ Weights[2]\n1\n2\n");
  Network* net = LoadResumeFile(dir.file("h.res").c_str(), test_table);
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(LearningRate, 0.25);
  EXPECT_EQ(InputHi, 2.0);
  EXPECT_EQ(ScalePatterns, 3);
  kill_net(net);
}

TEST_F(NetFile, SaveFileGivenAsResumeFileYieldsNone) {
  Network* net = sample_net();
  ASSERT_EQ(save_net(net, dir.file("s.net").c_str()), 1);
  EXPECT_EQ(LoadResumeFile(dir.file("s.net").c_str(), test_table), nullptr);
  EXPECT_EQ(LoadResumeFile("", test_table), nullptr);
  EXPECT_EQ(LoadResumeFile(nullptr, test_table), nullptr);
  kill_net(net);
}

// A head that loads another file, then goes on: the outer reader keeps its
// own line and its place in its own file.
TEST_F(NetFile, NestedLoadKeepsTheOuterReader) {
  Network* inner = make_net("4,2");
  ASSERT_EQ(SaveResumeFile(inner, dir.file("inner.res").c_str(), test_table), 1);
  kill_net(inner);
  write_file(dir.file("outer.res"), "\n# Lumanet resume file version 3.1\n$ ln(" +
                                        dir.file("inner.res") + ") lrn = 0.5\n$ ihi = 3\n# <End>\n" +
                                        SAMPLE_BODY);
  Network* net = LoadResumeFile(dir.file("outer.res").c_str(), test_table);
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(nested_loads, 1);
  EXPECT_EQ(net->nin, 2u);
  EXPECT_EQ(net->weights->data[1], -0.25);
  EXPECT_EQ(LearningRate, 0.5);
  EXPECT_EQ(InputHi, 3.0);
  kill_net(net);
}

TEST_F(NetFile, NestingStopsAtSixteen) {
  const std::string path = dir.file("self.res");
  write_file(path, "\n# Lumanet resume file version 3.1\n$ ln(" + path + ")\n# <End>\n" + SAMPLE_BODY);
  Reports reports(dir);
  Network* net = LoadResumeFile(path.c_str(), test_table);
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(nested_loads, RESUME_FILE_MAX_DEPTH);
  EXPECT_EQ(reports.text(), " -> LoadResumeFile(): Resume files nested too deeply\n");
  kill_net(net);
}

// A head that loads its own file three times would be read 3^16 times: at
// most MAX_NESTED_FILE_READINGS files are read inside one outermost load,
// and the next outermost load may read as many again.
TEST_F(NetFile, NestedLoadsOfOneOutermostLoadAreBounded) {
  const std::string path = dir.file("fan.res");
  const std::string ln = "ln(" + path + ")";
  write_file(path, "\n# Lumanet resume file version 3.1\n$ " + ln + " " + ln + "\n$ " + ln +
                       "\n# <End>\n" + SAMPLE_BODY);
  Reports reports(dir);
  for (int pass = 0; pass < 2; ++pass) {
    nested_nets = 0;
    alarm(60);
    Network* net = LoadResumeFile(path.c_str(), test_table);
    alarm(0);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(nested_nets, MAX_NESTED_FILE_READINGS);
    kill_net(net);
  }
  EXPECT_TRUE(reports.contains(" -> LoadResumeFile(): Too many files read inside one file\n"));
}

// Command files named by heads and heads loaded from command files share
// the one bound, so neither kind can start a fresh budget inside the other.
TEST_F(NetFile, NestedCommandFilesAndLoadsShareTheBound) {
  const std::string res = dir.file("mix.res");
  const std::string cmd = dir.file("mix.cmd");
  const std::string ln = "ln(" + res + ")";
  write_file(res, "\n# Lumanet resume file version 3.1\n$ " + ln + " " + ln + "\n$ " + ln +
                      " cmd(" + cmd + ")\n# <End>\n" + SAMPLE_BODY);
  write_file(cmd, "cmd(" + cmd + ") cmd(" + cmd + ") " + ln + "\n");
  Reports reports(dir);
  alarm(60);
  ::testing::internal::CaptureStderr();
  Network* net = LoadResumeFile(res.c_str(), test_table);
  const std::string err = ::testing::internal::GetCapturedStderr();
  alarm(0);
  ASSERT_NE(net, nullptr);
  kill_net(net);
  EXPECT_GT(nested_nets, 0);
  EXPECT_LT(nested_nets, MAX_NESTED_FILE_READINGS);
  EXPECT_TRUE(reports.contains(" -> LoadResumeFile(): Too many files read inside one file\n"));
  EXPECT_NE(err.find("Scanopts():More than 4096 files read inside one file"), std::string::npos);
}

// Mutations of a valid resume file and random bytes: never a crash or a
// sanitizer report; what loads is a consistent, activated network.
TEST_F(NetFile, HostileFilesGiveNoCrash) {
  set_error(nullptr);
  Network* net = make_net("3,R2,L2");
  net->environment = alloc_environment(5);
  for (int i = 0; i < 5; ++i) {
    net->environment->min[i] = 0;
    net->environment->max[i] = i + 1;
    net->environment->mean[i] = 0.5;
    net->environment->sdev[i] = 0.25;
  }
  const std::string path = dir.file("valid.res");
  ASSERT_EQ(SaveResumeFile(net, path.c_str(), test_table), 1);
  kill_net(net);
  const std::string valid = read_file(path);
  const std::string pieces[] = {"$", "$ Network(", "$ Weights", "$ Environment", "# <End>", ")",
                                ",", ":", "9999", "\r\n", "\n", "*", "nan", "-1e308", "0x7fffffff",
                                "?FFFFFFFF", "@1", "$ noise = 1 2", "ilo = ", "ln(", "(((", "\""};
  std::mt19937 gen(99);
  const std::string mutated = dir.file("mutated.res");
  for (int round = 0; round < 3000; ++round) {
    std::string text = valid;
    mutate_text(text, pieces, gen);
    if (round % 10 == 0) {
      text.resize(gen() % 300);
      for (char& c : text) c = static_cast<char>(gen() % 256);
    }
    write_file(mutated, text);
    for (int reader = 0; reader < 2; ++reader) {
      Network* back = reader == 0 ? LoadResumeFile(mutated.c_str(), test_table)
                                  : load_net(mutated.c_str());
      if (back == nullptr) continue;
      EXPECT_TRUE(back->flags & NET_ACTIVATED);
      EXPECT_EQ(back->weights->rows, static_cast<int32_t>(back->nweights));
      EXPECT_EQ(back->activations->rows, static_cast<int32_t>(back->nneurons));
      kill_net(back);
    }
  }
  // The options the mutated heads may have set are process-wide; nothing to undo.
}

// The text of "$ Environment" lines, worked out by hand: values that fit
// their 10 characters take ffpout's field (decimals shrinking, none at
// eight integer digits); a value of nine integer digits or more, which
// ffpout would print as stars, takes a blank and its shortest exact text
// (exponent form where that is shorter), right-aligned in nine characters
// or wider.
TEST_F(NetFile, EnvironmentLineText) {
  struct Row {
    double min, max, mean, sdev;
    const char* line;
  };
  const Row rows[] = {
      {-2e7, 434003240, 1.5, 123456789.5, " -20000000 434003240  1.500000 123456789.5\n"},
      {99999999.4, 1e8, -99999999.4, -1e8, "  99999999     1e+08 -99999999    -1e+08\n"},
      {0.0, 1e20, 3.14159265, -DBL_MAX, "  0.000000     1e+20  3.141593 -1.7976931348623157e+308\n"},
      {0.1, 12345.678901, -0.000001, 1234567.8, "  0.100000  12345.68 -0.000001   1234568\n"},
  };
  Network* net = make_net("1,1");
  net->environment = alloc_environment(std::size(rows));
  std::string expected = "$\n$ Environment[4]\n";
  for (size_t i = 0; i < std::size(rows); ++i) {
    net->environment->min[i] = rows[i].min;
    net->environment->max[i] = rows[i].max;
    net->environment->mean[i] = rows[i].mean;
    net->environment->sdev[i] = rows[i].sdev;
    expected += rows[i].line;
  }
  const std::string path = dir.file("text.net");
  ASSERT_EQ(save_net(net, path.c_str()), 1);
  const std::string text = read_file(path);
  const size_t at = text.find("$\n$ Environment");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.substr(at), expected);
  kill_net(net);
}

// Values too wide for their field come back as the very same doubles, with
// the fitting values beside them as ffpout's six decimals give them; through
// save files and resume files alike.
TEST_F(NetFile, EnvironmentValuesTooWideForTheirFieldReadBackExactly) {
  const double wide[] = {1e8,
                         -1e8,
                         434003240,
                         -987654321.5,
                         123456789.123,
                         1e9 + 9,
                         9007199254740993.0,  // 2^53 + 1 rounds to 2^53
                         6.02214076e23,
                         1.2345678901234567e20,
                         1e23,
                         -1e300,
                         DBL_MAX,
                         -DBL_MAX,
                         std::nextafter(1e8, 0.0) + 1.0,
                         std::nextafter(1e15, 2e15)};
  const uint32_t n = std::size(wide);
  Network* net = make_net("2,1");
  net->environment = alloc_environment(n);
  for (uint32_t i = 0; i < n; ++i) {
    net->environment->min[i] = -0.5 * i;   // fits, exact in six decimals
    net->environment->max[i] = wide[i];
    net->environment->mean[i] = 0.25;
    net->environment->sdev[i] = wide[(i + 5) % n];
  }
  const std::string save = dir.file("wide.net");
  const std::string resume = dir.file("wide.res");
  ASSERT_EQ(save_net(net, save.c_str()), 1);
  ASSERT_EQ(SaveResumeFile(net, resume.c_str(), test_table), 1);
  EXPECT_EQ(read_file(save).find('*'), std::string::npos);
  const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
  for (Network* back : {load_net(save.c_str()), LoadResumeFile(resume.c_str(), test_table)}) {
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->environment, nullptr);
    ASSERT_EQ(back->environment->n, n);
    for (uint32_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(back->environment->min[i], -0.5 * i);
      EXPECT_EQ(bits(back->environment->max[i]), bits(wide[i])) << back->environment->max[i];
      EXPECT_EQ(back->environment->mean[i], 0.25);
      EXPECT_EQ(bits(back->environment->sdev[i]), bits(wide[(i + 5) % n]));
    }
    kill_net(back);
  }
  kill_net(net);
}

// Files written before wide values had a form of their own hold stars;
// each field of stars still reads as 0.0 and the fields around it as they
// stand.
TEST_F(NetFile, StarsOfOlderFilesReadAsZero) {
  write_file(dir.file("old.net"),
             "\n# Network save file version 3.1\n# Date: Thu Jan  1 00:00:00 1970\n#\n"
             "$ Network(1,1)\n$ Weights[2]\n 0.500000 \n 0.250000 \n$\n$ Environment[2]\n"
             " -20000000  ********  ********  ********\n"
             "  1.000000  3.000000  ********  0.500000\n");
  Network* net = load_net(dir.file("old.net").c_str());
  ASSERT_NE(net, nullptr);
  ASSERT_NE(net->environment, nullptr);
  ASSERT_EQ(net->environment->n, 2u);
  const Environment& e = *net->environment;
  EXPECT_EQ(e.min[0], -2e7);
  EXPECT_EQ(e.max[0], 0.0);
  EXPECT_EQ(e.mean[0], 0.0);
  EXPECT_EQ(e.sdev[0], 0.0);
  EXPECT_EQ(e.min[1], 1.0);
  EXPECT_EQ(e.max[1], 3.0);
  EXPECT_EQ(e.mean[1], 0.0);
  EXPECT_EQ(e.sdev[1], 0.5);
  kill_net(net);
}

// The head of a resume file, as SaveResumeFile writes it with the defaults.
std::string resume_head() {
  return std::string("\n# Lumanet resume file version 3.1\n# Date: Thu Jan  1 00:00:00 1970\n") +
         DEFAULT_HEAD + "# <End>\n";
}

// A few hundred bytes whose build string asks for hundreds of millions of
// weights: refused as damaged before the network is activated, so no block
// larger than the file's own lines is asked for (the watch refuses the
// blocks past 1 MiB that an activation would take, so the test stays quick
// either way). Through each reader.
TEST_F(NetFile, FileTooShortForItsWeightsIsRefusedBeforeActivation) {
  struct Case {
    const char* what;
    std::string text;
    int networks;  // "$ Network(" lines, each reported
  };
  const Case cases[] = {
      {"301 bytes for 10000,10000,1",
       resume_head() + "$ Network(10000,10000,1)\n$ Weights[1]\n 0.5\n", 1},
      {"23169,23169,1", resume_head() + "$ Network(23169,23169,1)\n$ Weights[1]\n 0.5\n", 1},
      {"each of several network lines",
       resume_head() + "$ Network(10000,10000,1)\n$ Network(9000,9000,1)\n$ Network(8000,8000,1)\n"
                       "$ Weights[1]\n 0.5\n",
       3},
  };
  constexpr size_t CAP = size_t{1} << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("short.res");
    write_file(path, c.text);
    std::string damaged;
    for (int i = 0; i < c.networks; ++i) damaged += " -> load_net(): Damaged network file\n";
    for (int reader = 0; reader < 3; ++reader) {
      SCOPED_TRACE(reader);
      Reports reports(dir);
      Network* net = nullptr;
      size_t largest = 0;
      int64_t refused = 0;
      {
        const alloc_watch::Watch watch(CAP);
        if (reader == 0) {
          FILE* fp = std::fopen(path.c_str(), "rb");
          net = read_net(fp);
          std::fclose(fp);
        } else if (reader == 1) {
          net = load_net(path.c_str());
        } else {
          net = LoadResumeFile(path.c_str(), test_table);
        }
        largest = watch.largest();
        refused = watch.refused();
      }
      EXPECT_EQ(net, nullptr);
      kill_net(net);
      EXPECT_LT(largest, size_t{64} << 10);
      EXPECT_EQ(refused, 0);
      EXPECT_EQ(reports.text(),
                damaged + (reader == 1 ? " -> load_net(): Incorrect network file\n" : ""));
    }
  }
}

// The room asked for is two characters per weight, counted from the end of
// the "$ Network(" line: one less is damaged before activation, exactly that
// many lets the network be activated (and the file then fails for want of
// weights, as before).
TEST_F(NetFile, RoomForTheWeightsIsTwoCharactersEach) {
  engine_state.verbose = 1;
  for (const size_t rest : {size_t{5}, size_t{6}}) {
    SCOPED_TRACE(rest);
    write_file(dir.file("edge.net"), "$ Network(2,1)\n" + std::string(rest, '#'));
    Reports reports(dir);
    FILE* fp = std::fopen(dir.file("edge.net").c_str(), "rb");
    EXPECT_EQ(read_net(fp), nullptr);
    std::fclose(fp);
    EXPECT_EQ(reports.contains("Damaged network file"), rest == 5);
    EXPECT_EQ(reports.contains("Activating network"), rest == 6);
  }
}

// Files that hold their weights in as little text as the format allows
// still load: one-digit values with one blank between them and none after
// the last one.
TEST_F(NetFile, TightlyWrittenWeightsStillLoad) {
  struct Case {
    std::string build;
    int32_t rows, cols;  // the layout of the weight values
  };
  const Case cases[] = {{"2,1", 1, 3}, {"100,100", 101, 100}, {"999,1", 1, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.build);
    std::string text = "$ Network(" + c.build + ")\n$ Weights\n";
    for (int32_t r = 0; r < c.rows; ++r) {
      for (int32_t k = 0; k < c.cols; ++k) {
        text += static_cast<char>('0' + (r * c.cols + k) % 10);
        if (k + 1 < c.cols) text += ' ';
      }
      if (r + 1 < c.rows) text += '\n';
    }
    write_file(dir.file("tight.net"), text);
    Network* net = load_net(dir.file("tight.net").c_str());
    ASSERT_NE(net, nullptr);
    ASSERT_EQ(int64_t{net->nweights}, int64_t{c.rows} * c.cols);
    for (uint32_t i = 0; i < net->nweights; ++i) ASSERT_EQ(net->weights->data[i], i % 10) << i;
    kill_net(net);
  }
}

}  // namespace
