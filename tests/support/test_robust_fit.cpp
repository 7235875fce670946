// The k-th-smallest selection, the robust line fit and Burg's coefficients
// with linear prediction, against sorting, an exhaustive least-absolute-
// deviation search and the closed form of a sinusoid.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "support/robust_fit.h"
#include "support/robust_fit_core.h"

namespace {

// A one-based copy of values: element 0 is a spare.
std::vector<double> one_based(const std::vector<double>& values) {
  std::vector<double> v(values.size() + 1, -12345.0);
  std::copy(values.begin(), values.end(), v.begin() + 1);
  return v;
}

TEST(SelectKth, MatchesSortingForManySizesWithDuplicates) {
  std::mt19937 gen(12345);
  std::vector<uint32_t> sizes;
  for (uint32_t n = 1; n <= 70; ++n) sizes.push_back(n);
  for (uint32_t n : {127u, 128u, 129u, 500u, 1001u}) sizes.push_back(n);
  for (uint32_t n : sizes) {
    for (int spread : {3, 1000}) {  // few distinct values, and mostly distinct ones
      std::uniform_int_distribution<int> pick(0, spread);
      std::vector<double> values(n);
      for (double& v : values) v = pick(gen) * 0.5 - 7.0;
      std::vector<double> sorted = values;
      std::sort(sorted.begin(), sorted.end());
      std::vector<uint32_t> ks = {1, n, (n + 1) / 2, n / 2 + 1};
      if (n <= 40) {
        ks.clear();
        for (uint32_t k = 1; k <= n; ++k) ks.push_back(k);
      }
      for (uint32_t k : ks) {
        if (k < 1 || k > n) continue;
        std::vector<double> arr = one_based(values);
        ASSERT_EQ(select_kth(k, n, arr.data()), sorted[k - 1]) << "n " << n << " k " << k;
        EXPECT_EQ(arr[0], -12345.0) << "the spare element was touched";
        // Selection only rearranges: the same multiset remains.
        std::vector<double> after(arr.begin() + 1, arr.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, sorted);
      }
    }
  }
}

TEST(SelectKth, SmallExamplesAndSortedInputs) {
  double three[] = {0.0, 3.0, 1.0, 2.0};
  EXPECT_EQ(select_kth(2, 3, three), 2.0);
  double one[] = {0.0, 42.0};
  EXPECT_EQ(select_kth(1, 1, one), 42.0);
  EXPECT_EQ(one[1], 42.0);
  for (uint32_t n : {2u, 9u, 64u}) {
    std::vector<double> up(n), down(n);
    for (uint32_t i = 0; i < n; ++i) {
      up[i] = i;
      down[i] = n - i;
    }
    std::vector<double> a = one_based(up);
    std::vector<double> b = one_based(down);
    EXPECT_EQ(select_kth(n / 2 + 1, n, a.data()), static_cast<double>(n / 2));
    EXPECT_EQ(select_kth(1, n, b.data()), 1.0);
  }
}

TEST(SelectKth, NanValuesKeepEveryIndexInRange) {
  // NaN breaks the ordering but not the sentinels: no index may leave 1..n
  // (AddressSanitizer watches the heap arrays).
  std::mt19937 gen(99);
  for (uint32_t n = 1; n <= 40; ++n) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<double> values(n);
      for (double& v : values) v = (gen() % 4 == 0) ? NAN : static_cast<double>(gen() % 10);
      for (uint32_t k = 1; k <= n; ++k) {
        std::vector<double>* arr = new std::vector<double>(one_based(values));
        (void)select_kth(k, n, arr->data());
        delete arr;
      }
    }
  }
}

// The least-absolute-deviation line by exhaustive search: an optimal line
// passes through two of the points, so the least sum of |y - a - b*x| over
// all lines through two points with different x is the optimum.
struct LadLine {
  double a, b, sum;
};
LadLine exhaustive_lad(const std::vector<double>& x, const std::vector<double>& y) {
  LadLine best{0, 0, INFINITY};
  for (size_t i = 0; i < x.size(); ++i) {
    for (size_t j = i + 1; j < x.size(); ++j) {
      if (x[i] == x[j]) continue;
      const double b = (y[j] - y[i]) / (x[j] - x[i]);
      const double a = y[i] - b * x[i];
      double s = 0;
      for (size_t k = 0; k < x.size(); ++k) s += std::fabs(y[k] - a - b * x[k]);
      if (s < best.sum) best = {a, b, s};
    }
  }
  return best;
}

double ls_sigb(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = x.size();
  double sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (size_t j = 0; j < x.size(); ++j) {
    sx += x[j];
    sy += y[j];
    sxy += x[j] * y[j];
    sxx += x[j] * x[j];
  }
  const double del = n * sxx - sx * sx;
  const double aa = (sxx * sy - sx * sxy) / del;
  const double bb = (n * sxy - sx * sy) / del;
  double chisq = 0;
  for (size_t j = 0; j < x.size(); ++j) chisq += std::pow(y[j] - (aa + bb * x[j]), 2);
  return std::sqrt(std::fabs(chisq / del));
}

struct Fit {
  int32_t result;
  double a, b, abdev;
};
Fit fit(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<double> x1 = one_based(x);
  std::vector<double> y1 = one_based(y);
  Fit f{0, -1.0, -2.0, -3.0};
  f.result = robust_line_fit(x1.data(), y1.data(), static_cast<int32_t>(x.size()), &f.a, &f.b,
                             &f.abdev);
  return f;
}

TEST(RobustLineFit, ExamplesWithKnownLines) {
  {
    SCOPED_TRACE("points exactly on y = 2x + 1");
    const Fit f = fit({1, 2, 3, 4, 5}, {3, 5, 7, 9, 11});
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(f.a, 1.0);
    EXPECT_EQ(f.b, 2.0);
    EXPECT_EQ(f.abdev, 0.0);
  }
  {
    SCOPED_TRACE("two points give the line through both");
    const Fit f = fit({-1, 3}, {4, -4});
    EXPECT_EQ(f.result, 1);
    EXPECT_DOUBLE_EQ(f.b, -2.0);
    EXPECT_DOUBLE_EQ(f.a, 2.0);
    EXPECT_NEAR(f.abdev, 0.0, 1e-15);
  }
  {
    SCOPED_TRACE("one outlier on 1..9: the slope of the other points within 0.01 sigb");
    std::vector<double> x, y;
    for (int i = 1; i <= 9; ++i) {
      x.push_back(i);
      y.push_back(2.0 * i + 1.0);
    }
    y[8] = 100.0;
    const Fit f = fit(x, y);
    EXPECT_EQ(f.result, 1);
    EXPECT_NEAR(f.b, 2.003, 0.0005);
    EXPECT_LE(std::fabs(f.b - 2.0), 0.01 * ls_sigb(x, y));
    EXPECT_NEAR(f.a, 1.0, 0.03);
    // The feature library's copy of the fit pins the same bits.
    EXPECT_EQ(f.b, 2.0029430780109934);
    EXPECT_EQ(f.a, 0.98822768795602656);
    EXPECT_EQ(f.abdev, 9.0035970953467697);
  }
}

TEST(RobustLineFit, InterceptIsTheMedianOfTheResiduals) {
  // Odd n: the middle value of y - b*x; even n: the mean of the two middle
  // ones, at the slope the fit returns.
  std::mt19937 gen(5);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (size_t n : {7u, 8u, 15u, 16u}) {
    std::vector<double> x, y;
    for (size_t i = 0; i < n; ++i) {
      x.push_back(static_cast<double>(i) + 0.25 * noise(gen));
      y.push_back(3.0 - 0.5 * x.back() + noise(gen));
    }
    const Fit f = fit(x, y);
    ASSERT_EQ(f.result, 1);
    std::vector<double> r;
    for (size_t i = 0; i < n; ++i) r.push_back(y[i] - f.b * x[i]);
    std::sort(r.begin(), r.end());
    const double median = n % 2 ? r[n / 2] : 0.5 * (r[n / 2 - 1] + r[n / 2]);
    EXPECT_NEAR(f.a, median, 1e-12) << "n " << n;
  }
}

TEST(RobustLineFit, OutliersAgainstAnExhaustiveLeastAbsoluteDeviationSearch) {
  std::mt19937 gen(2024);
  std::normal_distribution<double> noise(0.0, 0.3);
  std::uniform_real_distribution<double> spike(-60.0, 60.0);
  for (int trial = 0; trial < 40; ++trial) {
    const size_t n = 8 + trial % 25;
    std::vector<double> x, y;
    for (size_t i = 0; i < n; ++i) {
      x.push_back(0.5 * static_cast<double>(i) + noise(gen));
      y.push_back(-4.0 + 1.5 * x.back() + noise(gen));
    }
    for (size_t k = 0; k < n / 6 + 1; ++k) y[gen() % n] += spike(gen);
    const Fit f = fit(x, y);
    ASSERT_EQ(f.result, 1);
    const LadLine best = exhaustive_lad(x, y);
    // The fit's line is nearly optimal: its deviation sum exceeds the
    // optimum by no more than its bracket width (0.01 sigb) allows.
    const double sigb = ls_sigb(x, y);
    double xspan = 0;
    for (double v : x) xspan += std::fabs(v);
    const double fit_sum = f.abdev * static_cast<double>(n);
    EXPECT_GE(fit_sum, best.sum * (1 - 1e-12)) << "trial " << trial;
    EXPECT_LE(fit_sum, best.sum + 0.02 * sigb * xspan + 1e-9) << "trial " << trial;
    // And its deviation is that of its own line.
    double own = 0;
    for (size_t i = 0; i < n; ++i) own += std::fabs(y[i] - (f.b * x[i] + f.a));
    EXPECT_NEAR(own, fit_sum, 1e-9 * (1 + own));
    // The outliers do not drag the slope far from the clean one.
    EXPECT_NEAR(f.b, 1.5, 0.5) << "trial " << trial;
  }
}

// Fits that the original widening could never leave end at once; the alarm
// ends the test process should one of them hang.
class RobustLineFitEnds : public testing::Test {
 protected:
  void SetUp() override { alarm(20); }
  void TearDown() override { alarm(0); }
};

TEST_F(RobustLineFitEnds, FewerThanTwoPointsOrNoSpreadInX) {
  struct Case {
    const char* name;
    std::vector<double> x, y;
  };
  std::vector<double> tenths(10, 0.1);  // n*sum(x^2) - sum(x)^2 rounds to non-zero
  std::vector<double> thirds(7, 1.0 / 3.0);
  const Case cases[] = {
      {"no points", {}, {}},
      {"one point", {2.0}, {5.0}},
      {"equal x", {3, 3, 3, 3, 3}, {1, 2, 3, 4, 50}},
      {"equal tenths", tenths, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"equal thirds", thirds, {-1, 5, 2, 8, 3, 3, 1e6}},
      {"equal huge", {1e200, 1e200, 1e200}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fit f = fit(c.x, c.y);
    EXPECT_EQ(f.result, 0);
    EXPECT_EQ(f.a, -1.0) << "nothing written";
    EXPECT_EQ(f.b, -2.0);
    EXPECT_EQ(f.abdev, -3.0);
  }
}

TEST_F(RobustLineFitEnds, BracketThatCannotMoveKeepsTheLeastSquaresLine) {
  // 3 sigb (about 1.2) is lost against the slope 1e20, so the bracket cannot
  // move, while the first point (relative residual 1) keeps the residual
  // function positive at that slope.
  const Fit f = fit({1, 2, 3}, {1, 1e20, 2e20});
  EXPECT_EQ(f.result, 1);
  EXPECT_EQ(f.b, 1e20);
  EXPECT_EQ(f.a, -1e20);
  EXPECT_DOUBLE_EQ(f.abdev, 1.0 / 3.0);
}

TEST_F(RobustLineFitEnds, NanAndInfiniteValuesGiveNanResults) {
  const Fit ny = fit({1, 2, 3, 4}, {1, NAN, 3, 4});
  EXPECT_EQ(ny.result, 1);
  EXPECT_TRUE(std::isnan(ny.b));
  const Fit nx = fit({1, NAN, 3, 4}, {1, 2, 3, 4});
  EXPECT_EQ(nx.result, 1);
  EXPECT_TRUE(std::isnan(nx.b));
  const Fit inf = fit({1, 2, 3, 4}, {1, INFINITY, 3, 4});
  EXPECT_EQ(inf.result, 1);
  const Fit huge = fit({1, 2, 3, 4, 5}, {1e308, -1e308, 1e308, -1e308, 1e308});
  EXPECT_EQ(huge.result, 1);
}

TEST_F(RobustLineFitEnds, WideningGivesUpAfterItsStepLimit) {
  // A residual function that never changes sign: the bracket moves on
  // kFitMaxWidenSteps times, then the fit keeps the least-squares line and
  // evaluates the residual once more at its slope.
  const double x[] = {0, 1, 2, 3};
  const double y[] = {1, 2, 4, 3};  // least squares: a = 1.3, b = 0.8
  double aa = 0, abdevt = 0;
  int32_t calls = 0;
  double last_slope = NAN;
  auto residual = [&](double slope, double& value) {
    ++calls;
    last_slope = slope;
    aa = 7.0;
    abdevt = 8.0;
    value = 1.0;
    return true;
  };
  double a = 0, b = 0, abdev = 0;
  EXPECT_EQ(fit_core_line(4, x, y, aa, abdevt, residual, &a, &b, &abdev), 1);
  EXPECT_EQ(calls, 2 + kFitMaxWidenSteps + 1);
  EXPECT_DOUBLE_EQ(b, 0.8);
  EXPECT_EQ(last_slope, b);
  EXPECT_EQ(a, 7.0);
  EXPECT_EQ(abdev, 2.0);
}

TEST(RobustLineFit, WithoutAWorkVectorNothingIsWritten) {
  const double x[] = {0, 1, 2, 3};
  const double y[] = {1, 2, 4, 3};
  double aa = 0, abdevt = 0;
  for (int32_t fail_at : {1, 2, 3}) {
    int32_t calls = 0;
    auto residual = [&](double, double& value) {
      value = 0.5;
      return ++calls < fail_at;
    };
    double a = -1, b = -2, abdev = -3;
    EXPECT_EQ(fit_core_line(4, x, y, aa, abdevt, residual, &a, &b, &abdev), 0);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(abdev, -3);
  }
}

TEST(RobustLineResidual, SmallRelativeResidualsCountAsOnTheLine) {
  struct Case {
    const char* name;
    std::vector<double> x, y;
    double slope;
    double sum;
  };
  const Case cases[] = {
      {"on the line", {1, 2, 3}, {10, 20, 30}, 10.0, 0.0},
      {"relative 5e-8 ignored", {1, 2, 3}, {10, 20, 30 * (1 + 5e-8)}, 10.0, 0.0},
      {"relative 2e-7 counted", {1, 2, 3}, {10, 20, 30 * (1 + 2e-7)}, 10.0, 3.0},
      {"below the line", {1, 2, 3}, {10, 20, 30 * (1 - 2e-7)}, 10.0, -3.0},
      {"y = 0: absolute 5e-8 ignored", {1, 2, 3}, {0, 0, 0}, 5e-8, 0.0},
      {"y = 0: absolute 3e-7 counted", {1, 2, 3}, {0, 0, 0}, 3e-7, -2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x1 = one_based(c.x);
    std::vector<double> y1 = one_based(c.y);
    double a, b, abdev;
    robust_line_fit(x1.data(), y1.data(), 3, &a, &b, &abdev);
    EXPECT_EQ(robust_line_residual(c.slope), c.sum);
  }
  // Before any points there is nothing to evaluate.
  double a, b, abdev;
  EXPECT_EQ(robust_line_fit(nullptr, nullptr, 0, &a, &b, &abdev), 0);
  EXPECT_TRUE(std::isnan(robust_line_residual(1.0)));
}

TEST(RobustLineFit, WorkVectorGrowsAcrossFits) {
  // Growing from a small fit to a large one and back must stay in bounds.
  for (int32_t n : {3, 50, 4, 400, 10}) {
    std::vector<double> x, y;
    for (int32_t i = 0; i < n; ++i) {
      x.push_back(i);
      y.push_back(0.25 * i - 1.0 + (n >= 10 && i % 9 == 4 ? 3.0 : 0.0));
    }
    const Fit f = fit(x, y);
    EXPECT_EQ(f.result, 1);
    EXPECT_NEAR(f.b, 0.25, 0.05) << "n " << n;
  }
}

// Burg's method on a sampled sinusoid: x[j] = 2 cos(w) x[j-1] - x[j-2]
// holds exactly, so two coefficients are 2 cos(w) and -1, and predictions
// continue the sinusoid.
TEST(Memcof, SinusoidGivesItsRecurrence) {
  const double w = 0.3;
  const int32_t n = 200;
  std::vector<double> data(n + 1, 0.0);
  for (int32_t j = 1; j <= n; ++j) data[j] = std::sin(w * j + 0.2);
  double d[3] = {0, 0, 0};
  double xms = -1;
  memcof(data.data(), n, 2, &xms, d);
  EXPECT_NEAR(d[1], 2 * std::cos(w), 1e-4);
  EXPECT_NEAR(d[2], -1.0, 1e-7);
  EXPECT_LT(xms, 1e-8);
  EXPECT_GE(xms, 0.0);

  std::vector<double> future(31, 0.0);
  linear_prediction(data.data(), n, d, 2, future.data(), 30);
  for (int32_t j = 1; j <= 30; ++j) {
    EXPECT_NEAR(future[j], std::sin(w * (n + j) + 0.2), 2e-3) << "step " << j;
  }
}

TEST(Memcof, NoCoefficientsGiveTheMeanSquareOnly) {
  const double data[] = {0, 1, -2, 3, 4};
  double d[2] = {77, 77};
  double xms = -1;
  memcof(data, 4, 0, &xms, d);
  EXPECT_EQ(xms, (1.0 + 4.0 + 9.0 + 16.0) / 4);
  EXPECT_EQ(d[0], 77);
  EXPECT_EQ(d[1], 77);
  // No series: nothing written.
  xms = -1;
  memcof(data, 0, 2, &xms, d);
  EXPECT_EQ(xms, -1);
  // One value and more coefficients than the series supports: the empty
  // sums give NaN coefficients, and nothing outside the arrays is touched.
  double more[5] = {};
  memcof(data, 1, 4, &xms, more);
  EXPECT_TRUE(std::isnan(xms));
  EXPECT_TRUE(std::isnan(more[1]));
}

TEST(LinearPrediction, ExactRecurrenceContinuesTheSinusoid) {
  const double w = 0.7;
  const int32_t n = 10;
  double data[n + 1] = {0};
  for (int32_t j = 1; j <= n; ++j) data[j] = std::sin(w * j);
  const double d[] = {0, 2 * std::cos(w), -1.0};
  double future[21] = {0};
  linear_prediction(data, n, d, 2, future, 20);
  for (int32_t j = 1; j <= 20; ++j) EXPECT_NEAR(future[j], std::sin(w * (n + j)), 1e-12);

  // A longer register after a shorter one, and no coefficients at all.
  const double d3[] = {0, 1.0, 0.0, 0.0};
  double f3[4] = {0};
  linear_prediction(data, n, d3, 3, f3, 3);
  EXPECT_EQ(f3[1], data[n]);
  EXPECT_EQ(f3[3], data[n]);
  double f0[3] = {5, 5, 5};
  linear_prediction(data, n, d, 0, f0, 2);
  EXPECT_EQ(f0[1], 0.0);
  EXPECT_EQ(f0[2], 0.0);
  // More coefficients than values: the register cannot be filled.
  double none[3] = {9, 9, 9};
  linear_prediction(data, 1, d, 2, none, 2);
  EXPECT_EQ(none[1], 9);
}

}  // namespace
