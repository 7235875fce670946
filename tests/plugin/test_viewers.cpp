// Sinoid viewers (filters 12 to 17 and 21), driven through InitializeFilter
// and ExecuteFilter. The expected points are worked out here from the chart
// formulas: the sine phases from std::sin, the mean and min-max scalings
// written out, plus hand-computed values for the simple rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "plugin/host_api.h"

namespace {

constexpr int32_t N = 32;

std::vector<std::vector<double>> outputs;

int32_t capture(int32_t count, const double* values) {
  outputs.emplace_back(values, values + count);
  return 0;
}

struct Declared {
  int32_t mode = -1;
  int32_t series_calls = 0;
  int32_t series = -1;
  std::string type;
};
Declared declared;

int32_t on_mode(int32_t mode) {
  declared.mode = mode;
  return 0;
}
int32_t on_column(int32_t, const char*) { return 0; }
int32_t on_series(int32_t series, const char* type) {
  ++declared.series_calls;
  declared.series = series;
  declared.type = type;
  return 0;
}
const FilterHostCallbacks host = {on_mode, on_column, on_series};

unsigned char memory[400];

void initialize(uint32_t index) { InitializeFilter(index, memory, "", &host); }

// One viewer call; the 64 values it hands on, or none.
std::vector<double> view(uint32_t index, const std::vector<double>& row) {
  outputs.clear();
  ExecuteFilter(index, memory, 0, row.data(), capture);
  EXPECT_LE(outputs.size(), 1u);
  return outputs.empty() ? std::vector<double>{} : outputs[0];
}

// A converter row: time stamp, head, Tc, Td, Fr, then the 32 samples.
std::vector<double> sinoid_row(double tc, double td, const std::vector<double>& s) {
  std::vector<double> row = {44197.5, 0.0, 12.0, 50.0, 22.0, 9.686, tc, td, 7.0};
  row.insert(row.end(), s.begin(), s.end());
  return row;
}

std::vector<double> samples(double (*f)(int)) {
  std::vector<double> s(N);
  for (int i = 0; i < N; ++i) s[i] = f(i);
  return s;
}

// The three rows every viewer is checked on.
const std::vector<double> ramp = samples([](int i) { return static_cast<double>(i); });
const std::vector<double> constant = samples([](int) { return 7.25; });
const std::vector<double> sinoid = samples([](int i) {
  return 40.0 + 25.0 * std::sin(2 * std::numbers::pi * i / N + 0.4) + 6.0 * std::cos(4 * std::numbers::pi * i / N);
});

// sin(2 pi k / 32) rounded to three decimals.
double phase(int k) { return std::round(std::sin(2 * std::numbers::pi * k / N) * 1000.0) / 1000.0; }

double mean_or_one(const std::vector<double>& s) {
  double sum = 0.0;
  for (double v : s) sum += v;
  return sum / N == 0.0 ? 1.0 : sum / N;
}

std::vector<double> scaled_0_1(const std::vector<double>& v) {
  double lo = 1e8, hi = -1e8;
  for (double x : v) {
    if (x > hi) hi = x;
    if (x < lo) lo = x;
  }
  const double range = hi - lo == 0.0 ? 1.0 : hi - lo;
  std::vector<double> out(N);
  for (int i = 0; i < N; ++i) out[i] = (v[i] - lo) / range;
  return out;
}

std::vector<double> cyclic_differences(const std::vector<double>& s) {
  std::vector<double> d(N);
  for (int i = 0; i < N; ++i) d[i] = s[(i + 1) % N] - s[i];
  return d;
}

// The 64 values a stateless viewer should hand on for samples s.
std::vector<double> expected_points(uint32_t index, double tc, double td,
                                    const std::vector<double>& s) {
  std::vector<double> y(N);
  switch (index) {
    case 12: case 14: y = s; break;
    case 13: case 15:
      for (int i = 0; i < N; ++i) y[i] = s[i] / mean_or_one(s);
      break;
    case 16: y = scaled_0_1(s); break;
    case 17: y = scaled_0_1(cyclic_differences(s)); break;
  }
  std::vector<double> out;
  for (int i = 0; i < N; ++i) {
    out.push_back(index == 12 || index == 13 ? tc + td * phase(i) : i);
    out.push_back(y[i]);
  }
  return out;
}

void expect_points(const std::vector<double>& got, const std::vector<double>& want,
                   const std::string& what) {
  ASSERT_EQ(got.size(), 64u) << what;
  for (size_t i = 0; i < 64; ++i) EXPECT_DOUBLE_EQ(got[i], want[i]) << what << " value " << i;
}

}  // namespace

TEST(SinoidViewers, DeclareAChartSeries) {
  const struct {
    uint32_t index;
    const char* type;
  } cases[] = {{12, "Points"},   {13, "Points"},   {14, "FastLine"}, {15, "FastLine"},
               {16, "FastLine"}, {17, "FastLine"}, {21, "FastLine"}};
  for (const auto& c : cases) {
    declared = {};
    initialize(c.index);
    EXPECT_EQ(declared.mode, 0) << c.index;
    EXPECT_EQ(declared.series_calls, 1) << c.index;
    EXPECT_EQ(declared.series, 0) << c.index;
    EXPECT_EQ(declared.type, c.type) << c.index;
  }
}

// Every stateless viewer on the ramp, a constant row and a sinoid row, with
// two heater settings.
TEST(SinoidViewers, ThirtyTwoPointsAgainstTheFormulas) {
  const struct {
    const char* name;
    const std::vector<double>* s;
  } rows[] = {{"ramp", &ramp}, {"constant", &constant}, {"sinoid", &sinoid}};
  const double heaters[][2] = {{300.0, 100.0}, {205.0, -37.5}};
  for (uint32_t index = 12; index <= 17; ++index) {
    initialize(index);
    for (const auto& r : rows) {
      for (const auto& h : heaters) {
        const std::string what = "filter " + std::to_string(index) + " " + r.name;
        expect_points(view(index, sinoid_row(h[0], h[1], *r.s)),
                      expected_points(index, h[0], h[1], *r.s), what);
      }
    }
  }
}

// Hand-worked points for the simple rows.
TEST(SinoidViewers, HandWorkedPoints) {
  const std::vector<double> r = sinoid_row(300.0, 100.0, ramp);

  // 14: the pairs (i, i).
  std::vector<double> p = view(14, r);
  ASSERT_EQ(p.size(), 64u);
  for (int i = 0; i < N; ++i) {
    EXPECT_EQ(p[2 * i], i);
    EXPECT_EQ(p[2 * i + 1], i);
  }

  // 12: heater 300 + 100 sin; point 8 at 400, point 24 at 200, point 0 at 300.
  p = view(12, r);
  ASSERT_EQ(p.size(), 64u);
  EXPECT_EQ(p[0], 300.0);
  EXPECT_EQ(p[16], 400.0);
  EXPECT_EQ(p[48], 200.0);
  EXPECT_DOUBLE_EQ(p[2], 300.0 + 19.5);
  EXPECT_DOUBLE_EQ(p[2 * 31], 300.0 - 19.5);
  EXPECT_EQ(p[17], 8.0);

  // 15: the ramp over its mean 15.5. 16: the ramp over 31.
  p = view(15, r);
  for (int i = 0; i < N; ++i) EXPECT_DOUBLE_EQ(p[2 * i + 1], i / 15.5);
  p = view(16, r);
  for (int i = 0; i < N; ++i) EXPECT_DOUBLE_EQ(p[2 * i + 1], i / 31.0);

  // 17: differences 1 for i = 0 to 30 and -31 for the step back: y is 1.0
  // for the first 31 points and 0.0 for the last.
  p = view(17, r);
  for (int i = 0; i < N - 1; ++i) EXPECT_EQ(p[2 * i + 1], 1.0) << i;
  EXPECT_EQ(p[2 * 31 + 1], 0.0);

  // 16 on equal samples: 0 everywhere (a range of 0 counts as 1).
  p = view(16, sinoid_row(300.0, 100.0, constant));
  for (int i = 0; i < N; ++i) EXPECT_EQ(p[2 * i + 1], 0.0);

  // 13 on samples that sum to 0 divides by 1.
  const std::vector<double> balanced = samples([](int i) { return i % 2 ? -2.5 : 2.5; });
  p = view(13, sinoid_row(300.0, 100.0, balanced));
  for (int i = 0; i < N; ++i) EXPECT_EQ(p[2 * i + 1], balanced[i]);
}

// The min-max scaling starts from +-1e8: samples all above one hundred
// million leave lo at 1e8, samples all below minus that leave hi at -1e8.
TEST(SinoidViewers, MinMaxStartsAtOneHundredMillion) {
  const std::vector<double> high = samples([](int) { return 2e8; });
  std::vector<double> p = view(16, sinoid_row(0.0, 0.0, high));
  for (int i = 0; i < N; ++i) EXPECT_EQ(p[2 * i + 1], 1.0);  // (2e8 - 1e8) / (2e8 - 1e8)

  const std::vector<double> low = samples([](int) { return -3e8; });
  p = view(16, sinoid_row(0.0, 0.0, low));
  for (int i = 0; i < N; ++i) EXPECT_EQ(p[2 * i + 1], 0.0);  // lo -3e8, hi -1e8

  // One sample of 5e8 among the ramp: hi is 5e8, lo 0.
  std::vector<double> spiked = ramp;
  spiked[3] = 5e8;
  p = view(16, sinoid_row(0.0, 0.0, spiked));
  EXPECT_EQ(p[7], 1.0);
  EXPECT_DOUBLE_EQ(p[2 * 10 + 1], 10.0 / 5e8);
}

// The delta viewer pairs its calls: the first of a pair stores its scaled
// profile, the second is drawn against it.
TEST(DeltaViewer, PairsSuccessiveCalls) {
  const std::vector<double> a = sinoid_row(300.0, 100.0, sinoid);
  const std::vector<double> b = sinoid_row(300.0, 100.0, ramp);
  const std::vector<double> c = sinoid_row(250.0, 50.0, constant);
  initialize(21);
  EXPECT_TRUE(view(21, a).empty());
  std::vector<double> p = view(21, a);
  ASSERT_EQ(p.size(), 64u);
  for (int i = 0; i < N; ++i) {
    EXPECT_EQ(p[2 * i], i);
    EXPECT_EQ(p[2 * i + 1], 0.0);
  }
  EXPECT_TRUE(view(21, b).empty());
  // Sinoid against the ramp, then the ramp against the sinoid.
  const std::vector<double> ns = scaled_0_1(sinoid), nr = scaled_0_1(ramp);
  p = view(21, a);
  ASSERT_EQ(p.size(), 64u);
  for (int i = 0; i < N; ++i) EXPECT_DOUBLE_EQ(p[2 * i + 1], ns[i] - nr[i]);
  EXPECT_TRUE(view(21, a).empty());
  p = view(21, b);
  ASSERT_EQ(p.size(), 64u);
  for (int i = 0; i < N; ++i) EXPECT_DOUBLE_EQ(p[2 * i + 1], nr[i] - ns[i]);
  // A constant row scales to all zeros: drawn against it, the ramp shows itself.
  EXPECT_TRUE(view(21, c).empty());
  p = view(21, b);
  for (int i = 0; i < N; ++i) EXPECT_DOUBLE_EQ(p[2 * i + 1], nr[i]);
}

// InitializeFilter(21) restarts the pairing: after an odd number of calls,
// the next call is again the first of a pair.
TEST(DeltaViewer, InitializationRestartsThePairing) {
  const std::vector<double> a = sinoid_row(300.0, 100.0, sinoid);
  const std::vector<double> b = sinoid_row(300.0, 100.0, ramp);
  initialize(21);
  EXPECT_TRUE(view(21, a).empty());  // the reference is now the sinoid
  initialize(21);
  EXPECT_TRUE(view(21, b).empty());  // first of a pair again: the ramp
  std::vector<double> p = view(21, b);
  ASSERT_EQ(p.size(), 64u);
  for (int i = 0; i < N; ++i) EXPECT_EQ(p[2 * i + 1], 0.0);
  EXPECT_TRUE(view(21, a).empty());
}

// Two instances share one pairing: their calls interleave.
TEST(DeltaViewer, InstancesShareOnePairing) {
  unsigned char first[400] = {}, second[400] = {};
  InitializeFilter(21, first, "", &host);
  InitializeFilter(21, second, "", &host);
  const std::vector<double> a = sinoid_row(300.0, 100.0, sinoid);
  const std::vector<double> b = sinoid_row(300.0, 100.0, ramp);
  outputs.clear();
  ExecuteFilter(21, first, 0, a.data(), capture);
  EXPECT_TRUE(outputs.empty());
  ExecuteFilter(21, second, 0, b.data(), capture);
  ASSERT_EQ(outputs.size(), 1u);
  const std::vector<double> ns = scaled_0_1(sinoid), nr = scaled_0_1(ramp);
  for (int i = 0; i < N; ++i) EXPECT_DOUBLE_EQ(outputs[0][2 * i + 1], nr[i] - ns[i]);
}

// A converter filter's row fed straight into the viewers, as the host chains
// them: an S0 record with Tc 200 (digits C8), Td 100 (64) and the samples
// raw 0x100 + 8 i.
TEST(SinoidViewers, ChainedAfterTheSinoidConverter) {
  std::string line = "80000012A3F7386D43803216C86400";
  for (int i = 0; i < N; ++i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03X", 0x100 + 8 * i);
    line += buf;
  }
  unsigned char conv[400] = {};
  InitializeFilter(8, conv, "", &host);
  outputs.clear();
  ExecuteFilter(8, conv, 0, line.c_str(), capture);
  ASSERT_EQ(outputs.size(), 1u);
  const std::vector<double> row = outputs[0];
  ASSERT_EQ(row.size(), 41u);
  const std::vector<double> s(row.begin() + 9, row.end());

  initialize(12);
  std::vector<double> p = view(12, row);
  ASSERT_EQ(p.size(), 64u);
  EXPECT_EQ(p[0], 200.0);
  EXPECT_EQ(p[16], 300.0);
  EXPECT_EQ(p[48], 100.0);
  for (int i = 0; i < N; ++i) EXPECT_EQ(p[2 * i + 1], s[i]);
  for (uint32_t index = 13; index <= 17; ++index) {
    initialize(index);
    expect_points(view(index, row), expected_points(index, 200.0, 100.0, s),
                  "filter " + std::to_string(index));
  }
}

// Viewers do not check their input: rows of random doubles (huge, tiny,
// infinite, NaN) give 64 values or, on the delta viewer's first calls,
// nothing, and no sanitizer report.
TEST(SinoidViewers, RandomRows) {
  uint32_t state = 777;
  const auto draw = [&state]() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  };
  const double specials[] = {0.0, -0.0, 1e308, -1e308, 5e-324, HUGE_VAL, -HUGE_VAL, NAN, 1e8,
                             -1e8};
  uint32_t indexes[] = {12, 13, 14, 15, 16, 17, 21};
  for (uint32_t index : indexes) initialize(index);
  for (int round = 0; round < 3000; ++round) {
    std::vector<double> row(41);
    for (double& v : row) {
      const uint32_t k = draw();
      v = k % 4 == 0 ? specials[draw() % 10] : (static_cast<double>(k) - 16384.0) * std::pow(10.0, static_cast<int>(draw() % 40) - 20);
    }
    const uint32_t index = indexes[draw() % 7];
    const std::vector<double> p = view(index, row);
    if (index != 21) EXPECT_EQ(p.size(), 64u);
    else EXPECT_TRUE(p.empty() || p.size() == 64u);
  }
}
