// The Environment, every scaling mode with its reports, and pattern loading.
#include <gtest/gtest.h>

#include <cmath>

#include "nnengine/engine_options.h"
#include "nnengine/environment.h"
#include "nn_test_util.h"

using namespace nntest;

namespace {

using Vec = std::vector<double>;

// The length of min sets the column count and the other three vectors are indexed up to it, so all
// four must be equally long. The caller releases the result with free_environment or hands it to a
// network.
Environment* env_of(const Vec& min, const Vec& max, const Vec& mean, const Vec& sdev) {
  Environment* env = alloc_environment(static_cast<uint32_t>(min.size()));
  for (size_t i = 0; i < min.size(); ++i) {
    env->min[i] = min[i];
    env->max[i] = max[i];
    env->mean[i] = mean[i];
    env->sdev[i] = sdev[i];
  }
  return env;
}

// Copies the values out row by row: in a matrix of 3 columns, index 5 is row 1, column 2.
Vec data_of(const Matrix* m) { return Vec(m->data, m->data + m->rows * m->cols); }

// The size check ends this helper alone, not the calling test, so the caller's clean-up still runs
// after a mismatch. The tolerance is absolute.
void expect_near(const Vec& got, const Vec& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-14) << "value " << i;
}

TEST(Environment, MadeFromColumnStatistics) {
  set_error(nullptr);
  Matrix* m = matrix_of(3, 2, {1, 10, 2, 20, 6, 30});
  Environment* env = make_environment(m);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->n, 2u);
  EXPECT_EQ(env->min[0], 1.0);
  EXPECT_EQ(env->max[0], 6.0);
  EXPECT_EQ(env->mean[0], 3.0);
  // The divisor is n - 1: the values 1, 2, 6 lie -2, -1 and 3 from their mean 3, which gives
  // sqrt(14 / 2).
  EXPECT_NEAR(env->sdev[0], std::sqrt((4.0 + 1.0 + 9.0) / 2), 1e-15);
  EXPECT_EQ(env->min[1], 10.0);
  EXPECT_EQ(env->max[1], 30.0);
  EXPECT_EQ(env->sdev[1], 10.0);
  free_environment(env);
  kill_matrix(m);
  // A single row would make the n - 1 divisor zero; the expected result is null, as for a null
  // matrix.
  Matrix* one = matrix_of(1, 2, {1, 2});
  EXPECT_EQ(make_environment(one), nullptr);
  kill_matrix(one);
  EXPECT_EQ(make_environment(nullptr), nullptr);
  EXPECT_EQ(alloc_environment(0), nullptr);
  free_environment(nullptr);
}

struct ScaleFixture : ::testing::Test {
  TempDir dir;
  Network* net = nullptr;
  void SetUp() override {
    // Reports are compared as whole texts, so the extra lines of the verbose setting must stay
    // out.
    engine_state.verbose = 0;
    net = make_net("2,1");
  }
  void TearDown() override { kill_net(net); }
};

// One case per scaling mode, on the 2-input, 1-target network of the
// fixture: the Environment's columns, the patterns before and after, and the
// reports. The expected values follow from the formulas of each mode.
struct ScaleCase {
  const char* what;
  int32_t mode;
  double input_lo, input_hi;
  // One entry per matrix column: the two inputs first, then the target.
  Vec min, max, mean, sdev;
  int32_t rows;
  // Row-major values, three to a row; want is data after scaling in place.
  Vec data, want;
  const char* reports;
};

// Worked values: min-max takes 6 in 2..6 to 0.1 + 0.9 * 4 / 4 = 1.0, while the constant column
// adds the undivided offset, 5 - 3 = 2. Autoscale gives (8 - 4) / 2 = 2. Uniform uses one range
// for both inputs, -10..-2, so -10 becomes 0 and -2 becomes 2. Unit length divides 3 and 4 by 5
// and leaves a row of zeros as it is. In each case the target is mapped by its own column to
// 0.1..0.9, so 0.5 in 0..1 stays 0.5.
const ScaleCase kScaleCases[] = {
    // Column 0 spans 2..6; column 1 is constant (min = max = 3).
    {"min-max", 1, 0.1, 1.0, {2, 3, 0}, {6, 3, 10}, {0, 0, 0}, {1, 1, 1}, 2,
     {2, 3, 10, 6, 5, 0}, {0.1, 0.1, 0.9, 1.0, 0.1 + 0.9 * 2, 0.1},
     " scale_patterns(): Scaling inputs\n scale_patterns(): Scaling targets\n"},
    // A zero deviation leaves the column centred but unscaled.
    {"autoscale", 2, 0.1, 1.0, {0, 0, 0}, {1, 1, 1}, {4, 1, 0}, {2, 0, 1}, 1,
     {8, 3, 1}, {2.0, 2.0, 0.9},
     " scale_patterns(): Autoscaling inputs\n scale_patterns(): Scaling targets\n"},
    // Input maxima all negative: hi is the larger of them.
    {"uniform", 3, 0.0, 2.0, {-10, -6, 0}, {-4, -2, 1}, {0, 0, 0}, {1, 1, 1}, 1,
     {-10, -2, 0.5}, {0.0, 2.0, 0.5},
     " scale_patterns(): Uniformly scaling inputs\n scale_patterns(): Scaling targets\n"},
    {"unit length", 4, 0.1, 1.0, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 2,
     {3, 4, 0, 0, 0, 1}, {0.6, 0.8, 0.1, 0.0, 0.0, 0.9},
     " scale_patterns(): Normalising inputs to unit length\n scale_patterns(): Scaling targets\n"},
    // Any other mode scales the targets alone.
    {"other", 7, 0.1, 1.0, {0, 0, 0}, {1, 1, 2}, {0, 0, 0}, {1, 1, 1}, 1,
     {5, 6, 2}, {5, 6, 0.9}, " scale_patterns(): Scaling targets\n"},
};

TEST_F(ScaleFixture, EachModeScalesTheInputsAndTheTargets) {
  // The scaling options are globals that outlive the test, so they are saved here and put back
  // after the loop. The integer mode survives the trip through double exactly.
  const double saved[5] = {InputLo, InputHi, TargetLo, TargetHi, static_cast<double>(ScalePatterns)};
  for (const ScaleCase& c : kScaleCases) {
    SCOPED_TRACE(c.what);
    Reports reports(dir);
    ScalePatterns = c.mode;
    InputLo = c.input_lo;
    InputHi = c.input_hi;
    TargetLo = 0.1;
    TargetHi = 0.9;
    Environment* env = env_of(c.min, c.max, c.mean, c.sdev);
    Matrix* m = matrix_of(c.rows, 3, c.data);
    EXPECT_EQ(scale_patterns(net, "w", m, env), 1);
    expect_near(data_of(m), c.want);
    EXPECT_EQ(reports.text(), c.reports);
    kill_matrix(m);
    free_environment(env);
  }
  InputLo = saved[0];
  InputHi = saved[1];
  TargetLo = saved[2];
  TargetHi = saved[3];
  ScalePatterns = static_cast<int32_t>(saved[4]);
}

TEST_F(ScaleFixture, TargetsOutsideTheUnitRangeWarnOncePerColumn) {
  Reports reports(dir);
  ScalePatterns = 1;
  Environment* env = env_of({0, 0, 0}, {1, 1, 8}, {0, 0, 0}, {1, 1, 1});
  // 9.5 lies more than an eighth of the range (8) above the maximum.
  Matrix* m = matrix_of(3, 3, {0, 0, 8, 0, 0, 9.5, 0, 0, 9.6});
  EXPECT_EQ(scale_patterns(net, "w", m, env), 1);
  EXPECT_NEAR(m->data[2], 0.9, 1e-15);
  // With targets mapped to 0.1..0.9, the limit 8 + 8 / 8 = 9 lands on exactly 1.0, and 9.5 on 0.1
  // + 0.8 * 9.5 / 8 = 1.05.
  EXPECT_GT(m->data[5], 1.0);
  // Two rows pass the limit in the same column, yet one warning is expected.
  EXPECT_EQ(reports.count("Warning - ouputs outside [0,1] range"), 1u);
  kill_matrix(m);
  free_environment(env);
}

TEST_F(ScaleFixture, RefusalsChangeNothing) {
  Reports reports(dir);
  ScalePatterns = 1;
  // Two columns, where the network needs three (2 inputs and 1 target).
  Environment* small = env_of({0, 0}, {1, 1}, {0, 0}, {1, 1});
  Matrix* m = matrix_of(1, 3, {5, 6, 7});
  EXPECT_EQ(scale_patterns(net, "w", m, small), 0);
  EXPECT_EQ(scale_patterns(net, "w", m, nullptr), 0);
  EXPECT_EQ(reports.text(), "");
  // Rows shorter than the network's inputs plus targets.
  Environment* env = env_of({0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1});
  Matrix* narrow = matrix_of(1, 2, {5, 6});
  EXPECT_EQ(scale_patterns(net, "w", narrow, env), 0);
  // A zero range: reported with the caller's name, data unchanged, result 1.
  InputHi = InputLo;
  EXPECT_EQ(scale_patterns(net, "<NN_Evaluate>", m, env), 1);
  EXPECT_EQ(reports.text(), " -> Could not scale patterns: <NN_Evaluate>\n");
  InputHi = 1.0;
  // The input range is open again and the target range is now the empty one, so this call tests
  // the other check on its own.
  TargetLo = TargetHi;
  EXPECT_EQ(scale_patterns(net, "x", m, env), 1);
  // The inputs 5 and 6 must be untouched too: an empty target range has to stop the scaling before
  // any column is written.
  expect_near(data_of(m), {5, 6, 7});
  kill_matrix(m);
  kill_matrix(narrow);
  free_environment(small);
  free_environment(env);
}

TEST(LoadPatterns, ExtendsShortRowsAndKeepsLongOnes) {
  TempDir dir;
  engine_state.verbose = 0;
  // Two inputs and two targets, so a full pattern row has four values.
  Network* net = make_net("2,2");
  write_file(dir.file("short.pat"), "# inputs only\n1 2\n3 4\n");
  write_file(dir.file("long.pat"), "1 2 3 4 5\n");
  {
    // The block ends this capture before the next one starts, which keeps the expected texts
    // separate.
    Reports reports(dir);
    Matrix* m = load_patterns(net, dir.file("short.pat").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->cols, 4);
    expect_near(data_of(m), {1, 2, 0, 0, 3, 4, 0, 0});
    EXPECT_EQ(reports.text(), " -> Network: Patterns contain too few elements\n"
                              " -> Network: Extending patterns with zero's ...\n");
    kill_matrix(m);
  }
  {
    // One column too many: kept, and (the Environment being narrower) not scaled.
    net->environment = env_of({0, 0, 0, 0}, {2, 2, 2, 2}, {0, 0, 0, 0}, {1, 1, 1, 1});
    Reports reports(dir);
    Matrix* m = load_patterns(net, dir.file("long.pat").c_str());
    ASSERT_NE(m, nullptr);
    expect_near(data_of(m), {1, 2, 3, 4, 5});
    EXPECT_EQ(reports.text(), " -> Network: Warning, patterns contain too many elements\n");
    kill_matrix(m);
  }
  {
    // Rows of the right width are scaled by the network's Environment.
    write_file(dir.file("fit.pat"), "0 2 0 2\r\n1 1 1 1\r\n");
    ScalePatterns = 1;
    set_error(nullptr);
    Matrix* m = load_patterns(net, dir.file("fit.pat").c_str());
    ASSERT_NE(m, nullptr);
    // Columns 0 and 1 are inputs mapped from 0..2 to 0.1..1.0, columns 2 and 3 targets mapped to
    // 0.1..0.9. The midpoint 1 therefore gives 0.55 as an input and 0.5 as a target.
    expect_near(data_of(m), {0.1, 1.0, 0.1, 0.9, 0.55, 0.55, 0.5, 0.5});
    kill_matrix(m);
  }
  kill_net(net);
}

TEST(LoadPatterns, NoPatternsFound) {
  TempDir dir;
  // The expected text includes the loading line, which needs the verbose setting.
  engine_state.verbose = 1;
  write_file(dir.file("empty.pat"), "# nothing\n\n");
  Network* net = make_net("2,2");
  Reports reports(dir);
  EXPECT_EQ(load_patterns(net, dir.file("empty.pat").c_str()), nullptr);
  // A null network gives the same two lines and the same null result as a file without patterns.
  EXPECT_EQ(load_patterns(nullptr, "x.pat"), nullptr);
  const std::string f = dir.file("empty.pat");
  EXPECT_EQ(reports.text(), " Loading patterns from: " + f + "\n No patterns found in: " + f +
                                "\n Loading patterns from: x.pat\n No patterns found in: x.pat\n");
  // The engine state is shared between tests, so the quiet setting is put back.
  engine_state.verbose = 0;
  kill_net(net);
}

}  // namespace
