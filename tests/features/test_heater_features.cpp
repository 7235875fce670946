// The 7 features of a heater cycle against values computed here from their
// definitions (sequential sums in the designed order), closed forms and an
// exhaustive least-absolute-deviation search; the calls that write nothing;
// and concurrent calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "features/cycle_fit.h"
#include "features/heater_features.h"
#include "support/robust_fit_core.h"
#include "support/wide_lanes.h"

namespace {

using Cycle = std::vector<double>;

// The excitation at the 32 phases, 260 + 60 sin(2 pi i / 32) to hundredths.
const double kExcitation[32] = {
    260.0, 271.71, 282.96, 293.33, 302.43, 309.89, 315.43, 318.85, 320.0, 318.85, 315.43,
    309.89, 302.43, 293.33, 282.96, 271.71, 260.0, 248.29, 237.04, 226.67, 217.57, 210.11,
    204.57, 201.15, 200.0, 201.15, 204.57, 210.11, 217.57, 226.67, 237.04, 248.29};

double phase(int i) { return 2.0 * M_PI * i / 32.0; }

Cycle make_cycle(double (*f)(int)) {
  Cycle c(32);
  for (int i = 0; i < 32; ++i) c[i] = f(i);
  return c;
}

double mean_of(const Cycle& v) {
  double s = 0;
  for (double x : v) s += x;
  return s / 32;
}

// Pairs of equal excitation on the two flanks, i and 16 - i on the first
// half-wave and 16 + i and 32 - i on the second, with their weights.
double hysteresis_oracle(const Cycle& v) {
  const double mean = mean_of(v);
  struct Pair {
    int first, second;
    double weight;
  };
  const Pair pairs[15] = {{0, 16, 12}, {1, 15, 11}, {2, 14, 10}, {3, 13, 9}, {4, 12, 7},
                          {5, 11, 5},  {6, 10, 3},  {7, 9, 1},   {17, 31, 11}, {18, 30, 10},
                          {19, 29, 9}, {20, 28, 7}, {21, 27, 5}, {22, 26, 3},  {23, 25, 1}};
  double h = 0;
  for (const Pair& p : pairs) h += std::fabs(v[p.first] / mean - v[p.second] / mean) * p.weight;
  return h / 15;
}

// The normalised points of the fit (in sample order; the fit's optimum does
// not depend on the order) and the best least-absolute-deviation line by
// exhaustive search over the lines through two points.
struct Points {
  std::vector<double> x, y;
};
Points fit_points(const Cycle& v) {
  const double mean = mean_of(v);
  Points p;
  for (int i = 0; i < 32; ++i) {
    p.x.push_back(kExcitation[i] / 260.0 - 1.0);
    p.y.push_back(v[i] / mean - 1.0);
  }
  return p;
}
double lad_sum(const Points& p, double a, double b) {
  double s = 0;
  for (size_t k = 0; k < p.x.size(); ++k) s += std::fabs(p.y[k] - a - b * p.x[k]);
  return s;
}
double best_lad_sum(const Points& p) {
  double best = INFINITY;
  for (size_t i = 0; i < p.x.size(); ++i) {
    for (size_t j = i + 1; j < p.x.size(); ++j) {
      if (p.x[i] == p.x[j]) continue;
      const double b = (p.y[j] - p.y[i]) / (p.x[j] - p.x[i]);
      best = std::min(best, lad_sum(p, p.y[i] - b * p.x[i], b));
    }
  }
  return best;
}

FeatureRecord run(const Cycle& v) {
  FeatureRecord r;
  EXPECT_EQ(GetNumers(v.data(), &r), 7);
  return r;
}

// Distance in units in the last place between two finite doubles.
int64_t ulps(double a, double b) {
  int64_t ia, ib;
  std::memcpy(&ia, &a, 8);
  std::memcpy(&ib, &b, 8);
  if (ia < 0) ia = INT64_MIN - ia;
  if (ib < 0) ib = INT64_MIN - ib;
  return ia > ib ? ia - ib : ib - ia;
}

// The relations that hold for every written record: the extremes, and the
// magnitude and angle made from slope, hysteresis and mean.
void expect_derived(const Cycle& v, const FeatureRecord& r) {
  double mx = -1e99, mn = 1e99;
  for (double x : v) {
    if (mx < x) mx = x;
    if (mn > x) mn = x;
  }
  EXPECT_EQ(r.peak, std::sqrt(mx) * 0.14);
  EXPECT_EQ(r.span, std::sqrt(mx - mn) * 0.14);
  EXPECT_EQ(r.magnitude, std::sqrt(r.hysteresis * r.hysteresis + r.slope * r.slope));
  const double mean = mean_of(v);
  double angle;
  if (r.slope == 0) {
    angle = mean >= 0 ? M_PI / 2 : 3 * M_PI / 2;
  } else if (r.slope > 0) {
    angle = std::atan(mean / r.slope) + (mean >= 0 ? 0.0 : 2 * M_PI);
  } else {
    angle = std::atan(mean / r.slope) + M_PI;
  }
  EXPECT_LE(ulps(r.angle, angle), 1) << r.angle << " against " << angle;
  EXPECT_GE(r.angle, 0.0);
  EXPECT_LE(r.angle, 2 * M_PI);
}

TEST(HeaterFeatures, FlatCycles) {
  for (double c : {100.0, 0.5, 3.0, 7.25, 1e6}) {
    SCOPED_TRACE(c);
    const FeatureRecord r = run(Cycle(32, c));
    EXPECT_EQ(r.peak, 0.14 * std::sqrt(c));
    EXPECT_EQ(r.span, 0.0);
    EXPECT_EQ(r.slope, 0.0);
    EXPECT_EQ(r.hysteresis, 0.0);
    EXPECT_EQ(r.deviation, 0.0);
    EXPECT_EQ(r.magnitude, 0.0);
    EXPECT_EQ(r.angle, 1.5707963267948966);
  }
}

TEST(HeaterFeatures, ResponseProportionalToTheExcitation) {
  for (double k : {1.0, 2.5, 0.01, 1000.0}) {
    SCOPED_TRACE(k);
    Cycle v(32);
    for (int i = 0; i < 32; ++i) v[i] = k * kExcitation[i];
    const FeatureRecord r = run(v);
    EXPECT_EQ(r.hysteresis, 0.0);  // the pairs have exactly equal excitation
    EXPECT_NEAR(r.slope, 1.0, 1e-12);
    EXPECT_NEAR(r.deviation, 0.0, 1e-14);
    EXPECT_EQ(r.magnitude, std::fabs(r.slope));
    expect_derived(v, r);
  }
}

struct ShapeCase {
  const char* name;
  Cycle values;
  double slope_near;  // the slope the shape implies, roughly
  double slope_tolerance;
};

std::vector<ShapeCase> shape_cases() {
  std::vector<ShapeCase> cases;
  // A + B sin: response against excitation has slope (B / A) * (260 / 60).
  cases.push_back({"sinusoid in phase",
                   make_cycle([](int i) { return 50.0 + 20.0 * std::sin(phase(i)); }),
                   0.4 * 260.0 / 60.0, 1e-3});
  cases.push_back({"sinusoid against the excitation",
                   make_cycle([](int i) { return 40.0 - 15.0 * std::sin(phase(i)); }),
                   -0.375 * 260.0 / 60.0, 1e-3});
  // A phase lag opens a loop between the rising and the falling flank.
  cases.push_back(
      {"hysteresis",
       make_cycle([](int i) { return 100.0 + 30.0 * std::sin(phase(i)) + 10.0 * std::cos(phase(i)); }),
       0.3 * 260.0 / 60.0, 0.4});
  Cycle spikes = make_cycle([](int i) { return 80.0 + 25.0 * std::sin(phase(i)); });
  spikes[5] = 400.0;
  spikes[20] = -50.0;
  cases.push_back({"outliers", spikes, 0.3125 * 260.0 / 60.0 * 80.0 / mean_of(spikes), 0.1});
  Cycle spike = make_cycle([](int i) { return 12.0 + 4.0 * std::sin(phase(i)); });
  spike[8] = 1e4;  // the largest excitation
  cases.push_back({"outlier at the peak", spike, 4.0 / 12.0 * 260.0 / 60.0 * 12.0 / mean_of(spike),
                   0.2});
  return cases;
}

TEST(HeaterFeatures, ShapesAgainstIndependentValues) {
  for (const ShapeCase& c : shape_cases()) {
    SCOPED_TRACE(c.name);
    const FeatureRecord r = run(c.values);
    EXPECT_EQ(r.hysteresis, hysteresis_oracle(c.values));
    EXPECT_NEAR(r.slope, c.slope_near, c.slope_tolerance);
    // The fit is a least-absolute-deviation fit: its deviation is within its
    // bracket width of the best one over all lines.
    const Points p = fit_points(c.values);
    const double best = best_lad_sum(p) / 32;
    EXPECT_GE(r.deviation, best * (1 - 1e-12));
    EXPECT_LE(r.deviation, best * 1.01 + 1e-15);
    expect_derived(c.values, r);
  }
}

// The features computed here step by step from their definitions, with
// sequential sums in the designed order: the points of the fit sorted by
// ascending excitation (equal excitations in sample order), medians by
// sorting, the bracket moved on and halved as designed. Every value but the
// angle must come out with the same bits; the angle, made with the C
// library's atan, within one unit in the last place.
double oracle_residual(const std::vector<double>& x, const std::vector<double>& y, double slope,
                       double& aa, double& abdevt) {
  const size_t n = x.size();
  std::vector<double> arr(n);
  for (size_t j = 0; j < n; ++j) arr[j] = y[j] - slope * x[j];
  std::sort(arr.begin(), arr.end());
  aa = n % 2 ? arr[n / 2] : 0.5 * (arr[n / 2 - 1] + arr[n / 2]);
  abdevt = 0;
  double sum = 0;
  for (size_t j = 0; j < n; ++j) {
    double d = y[j] - (slope * x[j] + aa);
    abdevt += std::fabs(d);
    if (y[j] != 0.0) d /= std::fabs(y[j]);
    if (std::fabs(d) > 1e-7) sum += d >= 0.0 ? x[j] : -x[j];
  }
  return sum;
}

FeatureRecord features_oracle(const Cycle& v) {
  std::vector<int> order(32);
  for (int i = 0; i < 32; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [](int p, int q) { return kExcitation[p] < kExcitation[q]; });
  double mx = -1e99, mn = 1e99, total = 0;
  for (int i = 0; i < 32; ++i) {
    total += v[i];
    if (mx < v[i]) mx = v[i];
    if (mn > v[i]) mn = v[i];
  }
  const double mean = total / 32;
  std::vector<double> x(32), y(32);
  for (int r = 0; r < 32; ++r) {
    x[r] = kExcitation[order[r]] / 260 - 1;
    y[r] = v[order[r]] / mean - 1;
  }

  double sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (int j = 0; j < 32; ++j) sx += x[j];
  for (int j = 0; j < 32; ++j) sy += y[j];
  for (int j = 0; j < 32; ++j) sxy += x[j] * y[j];
  for (int j = 0; j < 32; ++j) sxx += x[j] * x[j];
  const double del = 32 * sxx - sx * sx;
  double aa = (sxx * sy - sx * sxy) / del;
  const double bb = (32 * sxy - sx * sy) / del;
  double chisq = 0;
  for (int j = 0; j < 32; ++j) chisq += (y[j] - (aa + bb * x[j])) * (y[j] - (aa + bb * x[j]));
  const double sigb = std::sqrt(std::fabs(chisq / del));
  double abdevt = 0;
  double b1 = bb;
  double f1 = oracle_residual(x, y, b1, aa, abdevt);
  double b2 = f1 >= 0 ? bb + 3 * sigb : bb - 3 * sigb;
  double f2 = oracle_residual(x, y, b2, aa, abdevt);
  double b = bb;
  for (int steps = 0; f1 * f2 > 0; ++steps) {
    EXPECT_LT(steps, 1000) << "the bracket never closes";
    if (steps >= 1000) break;
    b = 2 * b2 - b1;
    b1 = b2;
    f1 = f2;
    b2 = b;
    f2 = oracle_residual(x, y, b2, aa, abdevt);
  }
  while (std::fabs(b2 - b1) > 0.01 * sigb) {
    b = 0.5 * (b1 + b2);
    if (b == b1 || b == b2) break;
    const double f = oracle_residual(x, y, b, aa, abdevt);
    if (f * f1 >= 0) {
      f1 = f;
      b1 = b;
    } else {
      f2 = f;
      b2 = b;
    }
  }

  FeatureRecord r;
  r.peak = std::sqrt(mx) * 0.14;
  r.span = std::sqrt(mx - mn) * 0.14;
  r.slope = b;
  r.hysteresis = hysteresis_oracle(v);
  r.deviation = abdevt / 32;
  r.magnitude = std::sqrt(r.hysteresis * r.hysteresis + b * b);
  r.angle = b == 0 ? (mean >= 0 ? M_PI / 2 : 3 * M_PI / 2)
                   : std::atan(mean / b) + (b > 0 ? (mean >= 0 ? 0 : 2 * M_PI) : M_PI);
  return r;
}

TEST(HeaterFeatures, AllFeaturesFromTheirDefinitions) {
  std::vector<std::pair<std::string, Cycle>> cycles;
  cycles.push_back({"flat", Cycle(32, 42.0)});
  Cycle proportional(32);
  for (int i = 0; i < 32; ++i) proportional[i] = 3.5 * kExcitation[i];
  cycles.push_back({"proportional", proportional});
  for (const ShapeCase& c : shape_cases()) cycles.push_back({c.name, c.values});
  // Outliers against the slope at both ends of the excitation: the robust
  // slope lies beyond the first bracket, which has to move on.
  Cycle tilted(32);
  for (int i = 0; i < 32; ++i) tilted[i] = 100 + 0.5 * (kExcitation[i] - 260);
  tilted[8] = 15;
  tilted[23] = 200;
  tilted[25] = 130;
  tilted[26] = 145;
  cycles.push_back({"bracket moved on", tilted});
  // Sensor-like cycles: offset, amplitude and phase lag varying, a second
  // harmonic, noise, and now and then a spike.
  std::mt19937_64 gen(20240901);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int c = 0; c < 200; ++c) {
    const double offset = 1.0 + 500.0 * unit(gen);
    const double amplitude = (unit(gen) - 0.3) * offset;
    const double lag = 1.5 * unit(gen);
    const double second = 0.2 * amplitude * unit(gen);
    Cycle v(32);
    for (int i = 0; i < 32; ++i) {
      v[i] = offset + amplitude * std::sin(phase(i) - lag) + second * std::sin(2 * phase(i)) +
             0.02 * offset * (unit(gen) - 0.5);
    }
    if (c % 7 == 0) v[gen() % 32] *= 3.0;
    cycles.push_back({"random " + std::to_string(c), v});
  }
  for (const auto& [name, v] : cycles) {
    SCOPED_TRACE(name);
    const FeatureRecord want = features_oracle(v);
    const FeatureRecord r = run(v);
    EXPECT_EQ(r.peak, want.peak);
    EXPECT_EQ(r.span, want.span);
    EXPECT_EQ(r.slope, want.slope);
    EXPECT_EQ(r.hysteresis, want.hysteresis);
    EXPECT_EQ(r.deviation, want.deviation);
    EXPECT_EQ(r.magnitude, want.magnitude);
    EXPECT_LE(ulps(r.angle, want.angle), 1) << r.angle << " against " << want.angle;
  }
}

TEST(HeaterFeatures, HysteresisClosedForm) {
  // 100 + 30 sin + 10 cos: the flanks of a pair differ by 20 cos of the
  // first one's phase, over a mean of 100 (up to the sum of the sines).
  const Cycle v = make_cycle(
      [](int i) { return 100.0 + 30.0 * std::sin(phase(i)) + 10.0 * std::cos(phase(i)); });
  const int first[15] = {0, 1, 2, 3, 4, 5, 6, 7, 17, 18, 19, 20, 21, 22, 23};
  const double weight[15] = {12, 11, 10, 9, 7, 5, 3, 1, 11, 10, 9, 7, 5, 3, 1};
  double closed = 0;
  for (int k = 0; k < 15; ++k) closed += weight[k] * std::fabs(20.0 * std::cos(phase(first[k]))) / 100.0;
  closed /= 15;
  EXPECT_NEAR(run(v).hysteresis, closed, 1e-13);
}

TEST(HeaterFeatures, ExtremeSamplesEnterHysteresisOnlyThroughTheMean) {
  Cycle v = make_cycle([](int i) { return 60.0 + 9.0 * std::sin(phase(i) - 0.4); });
  const FeatureRecord before = run(v);
  v[8] += 16.0;  // the same sum, so the same mean
  v[24] -= 16.0;
  const FeatureRecord after = run(v);
  EXPECT_EQ(after.hysteresis, before.hysteresis);
  EXPECT_NE(after.slope, before.slope);
}

TEST(HeaterFeatures, NothingWrittenWithoutValuesOrRecordOrComparableSamples) {
  const Cycle nan(32, NAN);
  const Cycle low(32, -1e99);  // never above the starting maximum
  const Cycle high(32, 1e99);  // never below the starting minimum
  const Cycle good(32, 1.0);
  struct Case {
    const char* name;
    const double* values;
    bool record;
  };
  const Case cases[] = {{"null values", nullptr, true},
                        {"null record", good.data(), false},
                        {"all NaN", nan.data(), true},
                        {"all -1e99", low.data(), true},
                        {"all 1e99", high.data(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeatureRecord r;
    std::memset(&r, 0xA5, sizeof r);
    FeatureRecord marker = r;
    EXPECT_EQ(GetNumers(c.values, c.record ? &r : nullptr), 0);
    EXPECT_EQ(std::memcmp(&r, &marker, sizeof r), 0);
  }
}

TEST(HeaterFeatures, DegenerateCyclesStillGiveARecord) {
  {
    SCOPED_TRACE("all zero: mean 0");
    const FeatureRecord r = run(Cycle(32, 0.0));
    EXPECT_EQ(r.peak, 0.0);
    EXPECT_EQ(r.span, 0.0);
    EXPECT_TRUE(std::isnan(r.slope));
    EXPECT_TRUE(std::isnan(r.hysteresis));
    EXPECT_TRUE(std::isnan(r.deviation));
    EXPECT_TRUE(std::isnan(r.magnitude));
    EXPECT_TRUE(std::isnan(r.angle));
  }
  {
    SCOPED_TRACE("mean 0 with spread");
    const FeatureRecord r = run(make_cycle([](int i) { return i < 16 ? 1.0 : -1.0; }));
    EXPECT_EQ(r.peak, 0.14);
    EXPECT_EQ(r.span, std::sqrt(2.0) * 0.14);
  }
  {
    SCOPED_TRACE("negative samples");
    const Cycle v = make_cycle([](int i) { return -10.0 - 5.0 * std::sin(phase(i)); });
    const FeatureRecord r = run(v);
    EXPECT_TRUE(std::isnan(r.peak));
    EXPECT_EQ(r.span, std::sqrt(10.0) * 0.14);
    EXPECT_NEAR(r.slope, 0.5 * 260.0 / 60.0, 1e-3);
    // A positive slope with a negative mean: the fourth quadrant.
    EXPECT_GT(r.angle, 1.5 * M_PI);
  }
  {
    SCOPED_TRACE("NaN samples: skipped by the extremes, carried by the mean");
    Cycle v = make_cycle([](int i) { return 50.0 + 20.0 * std::sin(phase(i)); });
    v[3] = NAN;
    v[8] = NAN;  // the largest one
    const FeatureRecord r = run(v);
    EXPECT_EQ(r.peak, std::sqrt(std::max(v[7], v[9])) * 0.14);  // the largest ones left
    EXPECT_TRUE(std::isnan(r.slope));
    EXPECT_TRUE(std::isnan(r.angle));
  }
  {
    SCOPED_TRACE("an infinite sample");
    Cycle v = make_cycle([](int i) { return 50.0 + 20.0 * std::sin(phase(i)); });
    v[9] = INFINITY;
    const FeatureRecord r = run(v);
    EXPECT_EQ(r.peak, INFINITY);
  }
}

TEST(PolarAngle, QuadrantsAndAxes) {
  struct Case {
    double x, y, angle;
  };
  const Case cases[] = {
      {0.0, 1.0, 1.5707963267948966},   {0.0, 0.0, 1.5707963267948966},
      {-0.0, 2.0, 1.5707963267948966},  {0.0, -1.0, 4.71238898038469},
      {1.0, 1.0, M_PI / 4},             {1.0, 0.0, 0.0},
      {1.0, -1.0, 6.283185307179586 - M_PI / 4},
      {-1.0, 1.0, 3.141592653589793 - M_PI / 4},
      {-1.0, -1.0, 3.141592653589793 + M_PI / 4},
      {-2.0, 0.0, 3.141592653589793},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tamsel::polar_angle(c.x, c.y), c.angle) << c.x << ", " << c.y;
  }
  // A negative slope with a positive mean lies between pi/2 and pi.
  for (double slope : {-1e-9, -0.3, -5.0, -1e9}) {
    const double a = tamsel::polar_angle(slope, 4.0);
    EXPECT_GT(a, M_PI / 2);
    EXPECT_LT(a, M_PI);
  }
  EXPECT_TRUE(std::isnan(tamsel::polar_angle(NAN, 1.0)));
  EXPECT_TRUE(std::isnan(tamsel::polar_angle(1.0, NAN)));
}

TEST(CycleFit, SameNumbersAsTheSupportLibrarysFit) {
  // The points 1..9 on y = 2x + 1 with the last y at 100, fitted by the
  // support library's robust_line_fit, give exactly these numbers; the
  // feature library's copy must give the same bits.
  std::vector<double> x, y;
  for (int i = 1; i <= 9; ++i) {
    x.push_back(i);
    y.push_back(2.0 * i + 1.0);
  }
  y[8] = 100.0;
  double a = 0, b = 0;
  int32_t fitted = -1;
  const double deviation = tamsel::robust_fit(x.data(), y.data(), 9, &a, &b, &fitted);
  EXPECT_EQ(fitted, 1);
  EXPECT_EQ(b, 2.0029430780109934);
  EXPECT_EQ(a, 0.98822768795602656);
  EXPECT_EQ(deviation, 9.0035970953467697);

  double x_equal[3] = {1, 1, 1};
  a = b = -1;
  tamsel::robust_fit(x_equal, y.data(), 3, &a, &b, &fitted);
  EXPECT_EQ(fitted, 0);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
}

TEST(CycleFit, VectorLayout) {
  double* v = tamsel::vector(1, 32);
  ASSERT_NE(v, nullptr);
  for (int i = 0; i <= 32; ++i) v[i] = i;  // the spare and indices 1..32
  tamsel::free_vector(v, 1, 32);
  double* w = tamsel::vector(-2, 2);
  ASSERT_NE(w, nullptr);
  for (int i = -3; i <= 2; ++i) w[i] = i;
  tamsel::free_vector(w, -2, 2);
  EXPECT_EQ(tamsel::vector(3, 1), nullptr);
  EXPECT_EQ(tamsel::vector(1, INT32_MAX), nullptr);
  tamsel::free_vector(nullptr, 1, 0);
}

TEST(HeaterFeatures, ConcurrentCallsGiveTheSerialResults) {
  std::vector<Cycle> cycles;
  for (int c = 0; c < 64; ++c) {
    Cycle v(32);
    for (int i = 0; i < 32; ++i) {
      v[i] = 20.0 + c + (5.0 + 0.1 * c) * std::sin(phase(i) - 0.05 * c) + ((i * 7 + c) % 13) * 0.01;
    }
    if (c % 9 == 0) v[c % 32] *= 4.0;
    cycles.push_back(v);
  }
  std::vector<FeatureRecord> serial(cycles.size());
  for (size_t c = 0; c < cycles.size(); ++c) {
    ASSERT_EQ(tamsel::extract_features(cycles[c].data(), &serial[c]), 7);
  }
  constexpr int kThreads = 8;
  constexpr int kRounds = 150;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (size_t k = 0; k < cycles.size(); ++k) {
          const size_t c = (k * 7 + t * 11 + round) % cycles.size();
          FeatureRecord r;
          if (GetNumers(cycles[c].data(), &r) != 7 ||
              std::memcmp(&r, &serial[c], sizeof r) != 0) {
            ++mismatches[t];
          }
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace

// The fit of up to 64 points works on the call's stack, a longer one on a
// work vector per evaluation; both must give the bits of the plain residual
// steps on every kind of point set: spread values, ties, zeros of both
// signs, NaN, tiny and huge values, deviations at the on-line threshold,
// odd and even counts.
TEST(CycleFit, SameBitsAsThePlainResidualSteps) {
  std::mt19937_64 gen(17);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto plain_fit = [](const double* x, const double* y, int32_t n, double* a, double* b,
                      int32_t* fitted) {
    double aa = 0.0, abdevt = 0.0, abdev = 0.0;
    std::vector<double> work(static_cast<size_t>(n));
    auto residual = [&](double slope, double& value) {
      value = fit_core_residual(slope, n, x, y, work.data(), &aa, &abdevt);
      return true;
    };
    *fitted = fit_core_line(n, x, y, aa, abdevt, residual, a, b, &abdev);
    return abdev;
  };
  auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  int compared = 0;
  for (int trial = 0; trial < 6000; ++trial) {
    const int kind = trial % 8;
    const int32_t n = trial % 5 == 0 ? 2 + trial % 70 : 32;
    std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    const double level = kind == 6 ? 1e-300 : (kind == 7 ? 1e295 : 100.0 * u(gen));
    for (int32_t j = 0; j < n; ++j) {
      x[j] = std::floor(8.0 * u(gen)) / 4.0 - 1.0;  // few distinct values
      y[j] = level * (1.0 + 0.5 * x[j] + 0.2 * (u(gen) - 0.5));
      if (kind == 1) y[j] = std::floor(y[j]);  // ties
      if (kind == 2) y[j] = (j % 3 == 0) ? 0.0 : (j % 3 == 1 ? -0.0 : y[j]);
      if (kind == 3 && j == trial % n) y[j] = NAN;
      if (kind == 4) y[j] = level;  // on one line
      if (kind == 5) {  // on a line, a third of the points off it by about 1e-7
        const double line = 2.0 + 0.5 * x[j];
        const double spread = trial % 16 < 8 ? 1e-5 : 1e-11;
        const double sign = j % 2 ? 1.0 : -1.0;
        const double off = j % 3 == 0 ? sign * 1e-7 * (1.0 + spread * (u(gen) - 0.5)) : 0.0;
        y[j] = line * (1.0 + off);
      }
    }
    double a0 = 0, b0 = 0, a1 = 0, b1 = 0;
    int32_t f0 = -1, f1 = -1;
    const double d0 = plain_fit(x.data(), y.data(), n, &a0, &b0, &f0);
    const double d1 = tamsel::robust_fit(x.data(), y.data(), n, &a1, &b1, &f1);
    ASSERT_EQ(f0, f1) << "trial " << trial;
    if (f0 == 0) continue;
    ++compared;
    EXPECT_EQ(bits(a0), bits(a1)) << "trial " << trial;
    EXPECT_EQ(bits(b0), bits(b1)) << "trial " << trial;
    EXPECT_EQ(bits(d0), bits(d1)) << "trial " << trial;
  }
  EXPECT_GT(compared, 5000);
}

// The heater-cycle fit keeps a set of the 16 lowest points between
// evaluations, screens the division and decides most residual sums by a
// sum in another order; it must give the bits of the plain fit over the
// normalised excitation on every kind of response: smooth cycles with
// noise, ties, zeros of both signs, NaN, a flat response, one on a line
// with points off it by about the on-line threshold (some within a hair
// of it), an infinite value, responses on a line
// through pairs of equal excitation (residual sums that cancel exactly),
// and tiny and huge values. Both compilations of the fit are checked: the
// plain one and, where the processor runs it, the one for AVX2.
class HeaterFit : public testing::TestWithParam<bool> {
 protected:
  void TearDown() override { use_wide_lanes(true); }
};
INSTANTIATE_TEST_SUITE_P(CycleFit, HeaterFit, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                           return std::string(p.param ? "Avx2" : "Plain");
                         });

TEST_P(HeaterFit, SameBitsAsThePlainFit) {
  use_wide_lanes(GetParam());
  if (GetParam() && !wide_lanes_enabled()) GTEST_SKIP() << "this build or processor has no AVX2 fit";
  ASSERT_EQ(wide_lanes_enabled(), GetParam());
  std::mt19937_64 gen(29);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double* x = tamsel::normalised_excitation();
  auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  int compared = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int kind = trial % 10;
    const double amplitude = 0.5 * u(gen);
    const double lag = u(gen);
    std::vector<double> y(32);
    for (int32_t j = 0; j < 32; ++j) {
      const double noise = u(gen) - 0.5;
      y[j] = amplitude * x[j] * 4.0 + lag * (x[j] * x[j] - 0.02) + 0.01 * noise;
      if (kind == 1) y[j] = std::floor(y[j] * 64.0) / 64.0;  // ties
      if (kind == 2 && j % 3 != 2) y[j] = j % 3 == 0 ? 0.0 : -0.0;
      if (kind == 3 && j == trial % 32) y[j] = NAN;
      if (kind == 4) y[j] = 0.25;
      if (kind == 5) {  // on a line, some points off it by about 1e-7
        const double line = 0.5 + 0.5 * x[j];
        const double spread = trial % 20 < 10 ? 1e-6 : 1e-11;
        // A relative deviation from the line of about 1e-7.
        const double r = j % 3 == 0 ? (j % 2 ? 1e-7 : -1e-7) * (1.0 + spread * noise) : 0.0;
        y[j] = line * (1.0 + r / (1.0 - r));
      }
      if (kind == 6) y[j] = 0.3 * x[j] + (j % 2 ? 1e-3 : -1e-3) * std::floor(4.0 * u(gen));
      if (kind == 7) y[j] *= trial % 20 < 10 ? 1e-300 : 1e295;
      if (kind == 8) y[j] = std::floor(8.0 * u(gen)) - 4.0;
      if (kind == 9 && j == trial % 32) y[j] = trial % 20 < 10 ? INFINITY : -INFINITY;
    }
    double a0 = 0, b0 = 0, a1 = 0, b1 = 0;
    int32_t f0 = -1, f1 = -1;
    const double d0 = tamsel::robust_fit(x, y.data(), 32, &a0, &b0, &f0);
    const double d1 = tamsel::fit_cycle(y.data(), &a1, &b1, &f1);
    ASSERT_EQ(f0, f1) << "trial " << trial;
    if (f0 == 0) continue;
    ++compared;
    EXPECT_EQ(bits(a0), bits(a1)) << "trial " << trial;
    EXPECT_EQ(bits(b0), bits(b1)) << "trial " << trial;
    EXPECT_EQ(bits(d0), bits(d1)) << "trial " << trial;
  }
  EXPECT_GT(compared, 15000);
}
