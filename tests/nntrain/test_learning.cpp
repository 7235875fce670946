// The learning functions scg, bep and sab: least-squares fits, XOR, the
// result rules, the gradient vector they leave, the update rules by hand
// and the life of their work vectors.
#include <gtest/gtest.h>

#include <cmath>

#include "nnengine/net_file.h"
#include "nntrain/learning.h"
#include "support/memory.h"
#include "support/random.h"
#include "train_test_util.h"

using namespace nntest;
using namespace traintest;

namespace {

struct Learning : ::testing::Test {
  TempDir dir;
  void SetUp() override { reset_training(); }
  void TearDown() override { reset_training(); }
};

// Solves A x = b (n x n, row-major) by elimination with partial pivoting.
std::vector<double> solve(std::vector<double> a, std::vector<double> b) {
  const size_t n = b.size();
  for (size_t c = 0; c < n; ++c) {
    size_t pivot = c;
    for (size_t r = c + 1; r < n; ++r) {
      if (std::fabs(a[r * n + c]) > std::fabs(a[pivot * n + c])) pivot = r;
    }
    for (size_t k = 0; k < n; ++k) std::swap(a[c * n + k], a[pivot * n + k]);
    std::swap(b[c], b[pivot]);
    for (size_t r = c + 1; r < n; ++r) {
      const double f = a[r * n + c] / a[c * n + c];
      for (size_t k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
      b[r] -= f * b[c];
    }
  }
  std::vector<double> x(n);
  for (size_t c = n; c-- > 0;) {
    double s = b[c];
    for (size_t k = c + 1; k < n; ++k) s -= a[c * n + k] * x[k];
    x[c] = s / a[c * n + c];
  }
  return x;
}

double noise() { return (rand15() / 32767.0 - 0.5) * 0.2; }

// A linear unit fitted to rows made from known weights plus noise ends on the
// least-squares weights of the normal equations. With 50 rows the error must
// be compared in the gradient's units, or the scale parameter grows on
// every step and the fit stalls.
TEST_F(Learning, ScgFindsTheLeastSquaresWeightsOfALinearUnit) {
  struct Case {
    int32_t rows;
    std::vector<double> true_weights;  // one per input, then the bias
  };
  const Case cases[] = {
      {2, {1.5, -0.5}},
      {50, {0.8, -1.2, 0.3, 0.25}},
  };
  srand15(12345);
  for (const Case& c : cases) {
    const size_t nin = c.true_weights.size() - 1;
    std::vector<std::vector<double>> rows;
    for (int32_t r = 0; r < c.rows; ++r) {
      std::vector<double> row;
      double t = c.true_weights[nin];
      for (size_t i = 0; i < nin; ++i) {
        const double x = rand15() / 32767.0 * 2.0 - 1.0;
        row.push_back(x);
        t += c.true_weights[i] * x;
      }
      row.push_back(t + noise());
      rows.push_back(row);
    }
    MatrixPtr set = set_of(rows);
    // Normal equations X'X b = X't with X = [inputs, 1].
    const size_t n = nin + 1;
    std::vector<double> xtx(n * n, 0.0), xtt(n, 0.0);
    for (const auto& row : rows) {
      std::vector<double> x(row.begin(), row.begin() + nin);
      x.push_back(1.0);
      for (size_t i = 0; i < n; ++i) {
        xtt[i] += x[i] * row[nin];
        for (size_t k = 0; k < n; ++k) xtx[i * n + k] += x[i] * x[k];
      }
    }
    const std::vector<double> ls = solve(xtx, xtt);
    double ls_error = 0.0;
    for (const auto& row : rows) {
      double y = ls[nin];
      for (size_t i = 0; i < nin; ++i) y += ls[i] * row[i];
      ls_error += (row[nin] - y) * (row[nin] - y);
    }
    ls_error /= c.rows;

    NetPtr net = net_of(std::to_string(nin) + ",L1", std::vector<double>(n, 0.0));
    ASSERT_TRUE(net);
    const double result = scg(net.get(), set.get(), 0.0, 500);
    const std::vector<double> w = weights_of(net.get());
    for (size_t i = 0; i < n; ++i) EXPECT_NEAR(w[i], ls[i], 1e-6) << c.rows << " rows, weight " << i;
    EXPECT_NEAR(std::fabs(result), ls_error, 1e-9) << c.rows << " rows";
  }
}

// Each call restarts every 2 N + 10 iterations; a restart after a failed step
// goes on from the last accepted point, so the accepted error that a call
// ends on never rises with the number of iterations it is given, and the
// network ends on the weights of that error.
TEST_F(Learning, ScgAcceptedErrorNeverRisesAcrossRestarts) {
  std::vector<std::vector<double>> rows;
  for (int32_t r = 0; r < 12; ++r) {
    const double x = r / 11.0;
    rows.push_back({x, 0.1 + 3.2 * x * (1.0 - x) * (0.5 + x)});
  }
  MatrixPtr set = set_of(rows);
  // Starting weights drawn from a few seeds: between them they put failed
  // steps right before restarts.
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    srand15(seed);
    std::vector<double> start;
    for (int i = 0; i < 10; ++i) start.push_back((rand15() / 32767.0 - 0.5) * 8.0);
    NetPtr net = net_of("1,3,1", start);
    ASSERT_TRUE(net);
    const double entry = mean_pattern_error(net.get(), set.get());
    double previous = entry;
    for (int32_t epochs = 0; epochs <= 200; ++epochs) {
      set_weights(net.get(), start);
      const double result = scg(net.get(), set.get(), 0.0, epochs);
      ASSERT_GE(result, 0.0) << epochs;
      EXPECT_LE(result, previous) << "seed " << seed << ", " << epochs + 1 << " iterations";
      EXPECT_EQ(mean_pattern_error(net.get(), set.get()), result) << epochs;
      previous = result;
    }
    EXPECT_LT(previous, 0.5 * entry) << "seed " << seed;
  }
}

// XOR on a 2-3-1 sigmoid network from weights read from a save file.
const char* const XOR_NET =
    "\n# Network save file version 3.1\n#\n"
    "$ Network(2,3,1)\n"
    "$ Weights[13]\n"
    " 0.500000 \n-0.400000 \n 0.100000 \n"
    "-0.300000 \n 0.600000 \n-0.200000 \n"
    " 0.700000 \n 0.800000 \n-0.500000 \n"
    " 0.400000 \n-0.600000 \n 0.300000 \n 0.100000 \n";

struct Xor : Learning {
  std::string file;
  MatrixPtr set = set_of({{0, 0, 0.1}, {0, 1, 0.9}, {1, 0, 0.9}, {1, 1, 0.1}});
  void SetUp() override {
    Learning::SetUp();
    file = dir.file("xor.net");
    write_file(file, XOR_NET);
  }
  NetPtr fresh() const {
    NetPtr net(load_net(file.c_str()));
    EXPECT_TRUE(net);
    return net;
  }
};

TEST_F(Xor, ScgBelowOneThousandthWithin200Iterations) {
  NetPtr net = fresh();
  EXPECT_DOUBLE_EQ(net->weights->data[12], 0.1);
  const double start = mean_pattern_error(net.get(), set.get());
  EXPECT_GT(start, 0.05);
  const double result = scg(net.get(), set.get(), 1e-3, 199);
  EXPECT_GE(result, 0.0);
  EXPECT_LE(result, 1e-3);
  EXPECT_EQ(mean_pattern_error(net.get(), set.get()), result);
  for (double g : gradient_of(net.get())) EXPECT_EQ(g, 0.0);
}

TEST_F(Xor, BepAndSabLowerTheError) {
  struct Case {
    LearningFunction method;
    double learning_rate;
    double moment;
    int epochs;
    double below;
  };
  const Case cases[] = {
      {bep, 2.0, 0.5, 4999, 0.01},
      {sab, 1.0, 0.0, 999, 0.001},
  };
  for (const Case& c : cases) {
    reset_training();
    LearningRate = c.learning_rate;
    Moment = c.moment;
    NetPtr net = fresh();
    const double result = c.method(net.get(), set.get(), 0.0, c.epochs);
    EXPECT_GE(result, 0.0);
    EXPECT_LT(result, c.below);
  }
}

// Result rules of scg: the vanished gradient and the MAXITS limit negate,
// a call that cannot run gives -2.0 and changes nothing.
TEST_F(Learning, ScgResultRules) {
  // Residuals +1 and -1 on the same input: error 1, summed gradient 0.
  MatrixPtr balanced = set_of({{1, 1}, {1, -1}});
  NetPtr linear = net_of("1,L1", {0.0, 0.0});
  EXPECT_EQ(scg(linear.get(), balanced.get(), 0.0, 10), -1.0);
  EXPECT_EQ(weights_of(linear.get()), (std::vector<double>{0.0, 0.0}));

  MatrixPtr hump = set_of({{0, 0.1}, {0.5, 0.9}, {1, 0.1}});
  const std::vector<double> start = {0.3, -0.2, 0.1, 0.4, 0.2, -0.1, 0.3};
  NetPtr net = net_of("1,2,1", start);
  // Already at target: one iteration, the error of the point it ends on.
  const double entry = mean_pattern_error(net.get(), hump.get());
  const double at_target = scg(net.get(), hump.get(), 10.0, 100);
  EXPECT_GE(at_target, 0.0);
  EXPECT_LE(at_target, entry);
  EXPECT_EQ(at_target, mean_pattern_error(net.get(), hump.get()));
  // MAXITS 3: epochs 2 runs three iterations unnegated; epochs 3 passes it.
  MAXITS = 3;
  set_weights(net.get(), start);
  const double short_run = scg(net.get(), hump.get(), 0.0, 2);
  EXPECT_GT(short_run, 0.0);
  set_weights(net.get(), start);
  const double limited = scg(net.get(), hump.get(), 0.0, 3);
  EXPECT_LT(limited, 0.0);
  EXPECT_EQ(-limited, mean_pattern_error(net.get(), hump.get()));
  for (double g : gradient_of(net.get())) EXPECT_EQ(g, 0.0);
  MAXITS = 10000;

  // Calls that cannot run.
  Reports reports(dir);
  set_weights(net.get(), start);
  EXPECT_EQ(scg(nullptr, hump.get(), 0.0, 10), -2.0);
  EXPECT_EQ(reports.text(), " -> scg(): Network not activated\n");
  NetPtr inactive(build("1,2,1"));
  EXPECT_EQ(scg(inactive.get(), hump.get(), 0.0, 10), -2.0);
  EXPECT_EQ(reports.count("scg(): Network not activated"), 2u);
  net->gradient->data[0] = 7.0;
  EXPECT_EQ(scg(net.get(), nullptr, 0.0, 10), -2.0);
  MatrixPtr none_selected = set_of({{0, 0.1}, {1, 0.1}});
  none_selected->selection = static_cast<uint8_t*>(getmem(nullptr, 1));
  none_selected->selection[0] = 0;
  EXPECT_EQ(scg(net.get(), none_selected.get(), 0.0, 10), -2.0);
  EXPECT_EQ(reports.count("scg()"), 2u);  // no report for missing patterns
  EXPECT_EQ(weights_of(net.get()), start);
  EXPECT_EQ(net->gradient->data[0], 7.0);
}

// Errors and slopes past the doubles, or a slope that underflows to 0, give
// no step that can be formed: scg ends negated on the last accepted weights
// (the starting ones when the first step fails), and no weight is ever left
// infinite or not a number.
TEST_F(Learning, ScgEndsOnFiniteWeightsWhenNoStepCanBeFormed) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> rows;
    const char* build;
    std::vector<double> start;
  };
  const Case cases[] = {
      {"error and gradient overflow", {{1e200, 1e200}}, "1,L1", {0.0, 0.0}},
      {"error overflows, the gradient does not", {{1.0, 1e160}, {0.0, -1e160}}, "1,L1", {0.0, 0.0}},
      {"huge starting weights of a sigmoid net", {{0, 0.1}, {1, 0.9}}, "1,2,1",
       {1e300, -1e300, 1e300, -1e300, 1e300, -1e300, 1e300}},
      // A direction of length 1e-170: its slope p.r underflows to 0.
      {"a slope that underflows to zero", {{1.0, 1e-170}}, "1,L1", {0.0, 0.0}},
  };
  for (const Case& c : cases) {
    MatrixPtr set = set_of(c.rows);
    NetPtr net = net_of(c.build, c.start);
    ASSERT_TRUE(net) << c.what;
    const double result = scg(net.get(), set.get(), 0.0, 50);
    EXPECT_FALSE(std::isnan(result)) << c.what;
    EXPECT_TRUE(std::signbit(result)) << c.what << ": " << result;
    for (double w : weights_of(net.get())) EXPECT_TRUE(std::isfinite(w)) << c.what;
    for (double g : gradient_of(net.get())) EXPECT_EQ(g, 0.0) << c.what;
    if (c.rows.size() == 1 && c.rows[0][1] == 1e-170) {
      EXPECT_EQ(weights_of(net.get()), c.start) << c.what;
    }
  }
}

// A failed allocation releases the work vectors; the next call obtains them
// again and runs.
TEST_F(Learning, ScgOutOfMemory) {
  MatrixPtr set = set_of({{0, 0.1}, {1, 0.9}});
  NetPtr net = net_of("1,1", {0.1, 0.2});
  EXPECT_LT(std::fabs(scg(net.get(), set.get(), 0.0, 5)), 0.5);
  Reports reports(dir);
  const uint32_t n = net->nweights;
  const std::vector<double> before = weights_of(net.get());
  net->nweights = UINT32_MAX;  // more doubles than one block can hold
  EXPECT_EQ(scg(net.get(), set.get(), 0.0, 5), -2.0);
  net->nweights = n;
  EXPECT_EQ(reports.text(), " -> scg(): Out of memory\n");
  EXPECT_EQ(weights_of(net.get()), before);
  EXPECT_GE(scg(net.get(), set.get(), 0.0, 5), 0.0);
}

// bep, one iteration: each weight moves by LearningRate times its summed
// descent direction divided by its layer's fan-in + 1, plus Moment times the
// previous iteration's scaled gradient, which the gradient vector keeps.
TEST_F(Learning, BepScalesByFanInAndCarriesTheMoment) {
  MatrixPtr set = set_of({{0.2, 0.7, 0.9}, {0.9, 0.1, 0.2}, {0.5, 0.5, 0.6}});
  const std::vector<double> start = {0.5, -0.4, 0.1, -0.3, 0.6, -0.2, 0.7, 0.8, -0.5, 0.4, -0.6, 0.3, 0.1};
  // Fan-in + 1: 3 for the 9 hidden weights, 4 for the 4 output weights.
  auto fan = [](size_t i) { return i < 9 ? 3.0 : 4.0; };
  LearningRate = 0.7;

  NetPtr net = net_of("2,3,1", start);
  const std::vector<double> d1 = descent_by_differences(net.get(), set.get());
  const double e1 = mean_pattern_error(net.get(), set.get());
  EXPECT_EQ(bep(net.get(), set.get(), 0.0, 0), e1);  // the error before the update
  std::vector<double> w = weights_of(net.get());
  std::vector<double> g = gradient_of(net.get());
  for (size_t i = 0; i < start.size(); ++i) {
    EXPECT_NEAR(w[i], start[i] + 0.7 * d1[i] / fan(i), 1e-8) << i;
    EXPECT_NEAR(g[i], d1[i] / fan(i), 1e-8) << i;
  }

  // The moment term uses the previous scaled gradient, also when it came
  // from another network of the same size.
  Moment = 0.5;
  NetPtr other = net_of("2,3,1", start);
  const std::vector<double> d2 = descent_by_differences(other.get(), set.get());
  bep(other.get(), set.get(), 0.0, 0);
  w = weights_of(other.get());
  for (size_t i = 0; i < start.size(); ++i) {
    EXPECT_NEAR(w[i], start[i] + 0.7 * d2[i] / fan(i) + 0.5 * g[i], 1e-8) << i;
  }

  // A network of another size resets the previous gradient to 0.
  NetPtr small = net_of("1,L1", {0.0, 0.0});
  MatrixPtr small_set = set_of({{1, 1}});
  bep(small.get(), small_set.get(), 0.0, 0);
  NetPtr again = net_of("2,3,1", start);
  bep(again.get(), set.get(), 0.0, 0);
  w = weights_of(again.get());
  for (size_t i = 0; i < start.size(); ++i) {
    EXPECT_NEAR(w[i], start[i] + 0.7 * d1[i] / fan(i), 1e-8) << i;
  }
}

// The common frame of bep and sab: the number of iterations, the target,
// the MAXITS sign rule and the calls that cannot run.
TEST_F(Learning, BepAndSabResultRules) {
  MatrixPtr set = set_of({{0.1, 1}});
  for (LearningFunction method : {bep, sab}) {
    reset_training();
    MAXITS = 3;
    NetPtr net = net_of("1,L1", {0.0, 0.0});
    // A small rate: the error stays positive and falls every iteration.
    LearningRate = 0.01;
    const double e0 = mean_pattern_error(net.get(), set.get());
    const double first = method(net.get(), set.get(), 0.0, 1);  // k ends 2 < 3
    EXPECT_GT(first, 0.0);
    EXPECT_LT(first, e0);
    const double second = method(net.get(), set.get(), 0.0, 2);  // k ends 3: negated
    EXPECT_LT(second, 0.0);
    EXPECT_LT(-second, first);
    // A target met by the error measured first: one update, that error.
    const double before = mean_pattern_error(net.get(), set.get());
    const std::vector<double> w = weights_of(net.get());
    EXPECT_EQ(method(net.get(), set.get(), 10.0, 100), before);
    EXPECT_NE(weights_of(net.get()), w);

    Reports reports(dir);
    NetPtr inactive(build("1,L1"));
    MatrixPtr none_selected = set_of({{1, 1}});
    none_selected->selection = static_cast<uint8_t*>(getmem(nullptr, 1));
    none_selected->selection[0] = 0;
    const std::vector<double> kept = weights_of(net.get());
    EXPECT_EQ(method(nullptr, set.get(), 0.0, 5), -2.0);
    EXPECT_EQ(method(inactive.get(), set.get(), 0.0, 5), -2.0);
    EXPECT_EQ(method(net.get(), nullptr, 0.0, 5), -2.0);
    EXPECT_EQ(method(net.get(), none_selected.get(), 0.0, 5), -2.0);
    EXPECT_EQ(weights_of(net.get()), kept);
    EXPECT_EQ(reports.text(), "");
    set_error("stderr");
  }
}

// sab by hand on a linear unit y = w x + b with one pattern per call, where
// the descent direction is (e x, e) with e = t - y.
struct SabModel {
  double w = 0.0, b = 0.0;
  double eta[2] = {0.5, 0.5};
  double q[2] = {0.0, 0.0};
  // Applies one update; returns what each weight did: 'g' grew, 'f' flipped
  // back, 'z' zero gradient (a growth with a step of 0).
  std::string step(double x, double t, double moment) {
    const double e = t - (w * x + b);
    const double g[2] = {e * x, e};
    double* v[2] = {&w, &b};
    std::string kinds;
    for (int i = 0; i < 2; ++i) {
      if (eta[i] > 100.0) eta[i] *= 0.9;
      if ((q[i] < 0 && g[i] > 0) || (q[i] > 0 && g[i] < 0)) {
        *v[i] -= q[i];
        q[i] = 0.0;
        eta[i] /= 2.0;
        kinds += 'f';
      } else {
        *v[i] += eta[i] * g[i] + moment * q[i];
        q[i] = eta[i] * g[i];
        eta[i] *= 1.01;
        kinds += g[i] == 0.0 ? 'z' : 'g';
      }
    }
    return kinds;
  }
};

TEST_F(Learning, SabRuleTable) {
  struct Step {
    double x, t, moment;
    const char* kinds;  // for w and b
  };
  const Step steps[] = {
      {1, 1, 0.0, "gg"},     // from 0.5 the steps grow by 1 %
      {1, 1, 0.0, "zz"},     // exact fit: zero gradient, the sizes still grow
      {1, 2, 0.0, "gg"},
      {1, 0, 0.0, "ff"},     // overshoot: the last step is taken back, sizes halve
      {-1, 1, 0.0, "gg"},    // w's gradient is negative from here
      {-1, 1, 0.5, "gg"},    // the moment adds half the previous step
      {-1, -3, 0.5, "ff"},
      {0, 0.75757525, 0.5, "zg"},  // no input: w keeps its sign rule with gradient 0
  };
  NetPtr net = net_of("1,L1", {0.0, 0.0});
  SabModel model;
  for (const Step& s : steps) {
    MatrixPtr set = set_of({{s.x, s.t}});
    Moment = s.moment;
    const double e = s.t - (model.w * s.x + model.b);
    EXPECT_EQ(model.step(s.x, s.t, s.moment), s.kinds) << "x " << s.x << " t " << s.t;
    EXPECT_DOUBLE_EQ(sab(net.get(), set.get(), -1.0, 0), e * e);
    // The unit may sum its terms in another order than the model.
    EXPECT_NEAR(net->weights->data[0], model.w, 1e-15);
    EXPECT_NEAR(net->weights->data[1], model.b, 1e-15);
    for (double g : gradient_of(net.get())) EXPECT_EQ(g, 0.0);
  }
}

// A zero gradient grows the step size by 1 % per iteration; past 100 it
// shrinks by a tenth before each use. The sizes carry over between calls and
// to another network of the same size, and start again at 0.5 when N
// changes or after a failed allocation.
TEST_F(Learning, SabStepSizesCapCarryOverAndReset) {
  MatrixPtr flat = set_of({{0, 0}});  // y = 0 = t: every gradient 0
  MatrixPtr one = set_of({{1, 1}});
  NetPtr net = net_of("1,L1", {0.0, 0.0});
  EXPECT_EQ(sab(net.get(), flat.get(), -1.0, 599), 0.0);
  double eta = 0.5;
  bool capped = false;
  for (int i = 0; i < 600; ++i) {
    if (eta > 100.0) {
      eta *= 0.9;
      capped = true;
    }
    eta *= 1.01;
  }
  ASSERT_TRUE(capped);
  const double used = eta > 100.0 ? 0.9 * eta : eta;
  NetPtr same_size = net_of("1,L1", {0.0, 0.0});
  sab(same_size.get(), one.get(), -1.0, 0);
  EXPECT_DOUBLE_EQ(same_size->weights->data[0], used);

  // Another size: fresh sizes; back to the first size: fresh again.
  NetPtr wider = net_of("2,L1", {0.0, 0.0, 0.0});
  MatrixPtr wide_set = set_of({{1, 0, 1}});
  sab(wider.get(), wide_set.get(), -1.0, 0);
  EXPECT_DOUBLE_EQ(wider->weights->data[0], 0.5);
  NetPtr back = net_of("1,L1", {0.0, 0.0});
  sab(back.get(), one.get(), -1.0, 0);
  EXPECT_DOUBLE_EQ(back->weights->data[0], 0.5);
  sab(back.get(), flat.get(), -1.0, 9);  // sizes grown past 0.5

  Reports reports(dir);
  const uint32_t n = back->nweights;
  back->nweights = UINT32_MAX;
  EXPECT_EQ(sab(back.get(), one.get(), -1.0, 0), -2.0);
  back->nweights = n;
  EXPECT_EQ(reports.text(), " -> sab(): Memory\n");
  NetPtr after = net_of("1,L1", {0.0, 0.0});
  sab(after.get(), one.get(), -1.0, 0);
  EXPECT_DOUBLE_EQ(after->weights->data[0], 0.5);

  // bep reports with its own name.
  back->nweights = UINT32_MAX;
  EXPECT_EQ(bep(back.get(), one.get(), -1.0, 0), -2.0);
  back->nweights = n;
  EXPECT_TRUE(reports.contains(" -> bep(): Memory\n"));
}

TEST_F(Learning, FindMethodComparesNamesExactly) {
  EXPECT_EQ(find_method("sab"), &sab);
  EXPECT_EQ(find_method("bep"), &bep);
  EXPECT_EQ(find_method("scg"), &scg);
  for (const char* name : {"SCG", "Scg", "scg ", "scgx", "sc", "", " scg"}) {
    EXPECT_EQ(find_method(name), nullptr) << '"' << name << '"';
  }
  EXPECT_EQ(find_method(nullptr), nullptr);
  EXPECT_STREQ(method_table[0].name, "sab");
  EXPECT_STREQ(method_table[1].name, "bep");
  EXPECT_STREQ(method_table[2].name, "scg");
  EXPECT_EQ(method_table[3].name, nullptr);
}

}  // namespace
