// The converter filters 0, 1, 8 to 11, 25 and 27 on hand-built data lines,
// with the expected rows worked out from the field layouts and the
// conversion formulas; then random, truncated and over-long lines through
// every converter filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "plugin/host_api.h"
#include "tests/test_lines.h"

namespace {

// ---- the host side -------------------------------------------------------

int out_calls = 0;
// Filled by keep_row and read back by run(). It is a global because the output callback is a plain
// function pointer with no argument that could lead back to the test.
std::vector<double> last_row;
// Copies the n values straight away, so the tests do not depend on how long the storage behind v
// lives after the callback returns.
int32_t keep_row(int32_t n, const double* v) {
  ++out_calls;
  last_row.assign(v, v + n);
  return 0;
}
int32_t ignore_mode(int32_t) { return 0; }
int32_t ignore_name(int32_t, const char*) { return 0; }
const FilterHostCallbacks quiet_host = {ignore_mode, ignore_name, ignore_name};

// The filter number travels with its memory because the host calls take both, and state left by
// one line is seen by the next line run on the same instance.
struct Instance {
  uint32_t filter;
  std::vector<unsigned char> memory;
};

// Builds an instance in the order a host does: discover, allocate memory_needed bytes, initialise.
// The 0xC3 fill means that a field which InitializeFilter leaves unset holds a non-zero byte
// instead of a convenient zero. A null text stands for a filter without configuration text.
Instance make_instance(uint32_t filter, const char* text = nullptr) {
  FilterDescriptor d{};
  EXPECT_EQ(DiscoverFilter(filter, &d), 1);
  Instance inst{filter, std::vector<unsigned char>(d.memory_needed, 0xC3)};
  InitializeFilter(filter, inst.memory.data(), text, &quiet_host);
  return inst;
}

// The row handed on for one line, or an empty row when nothing was.
std::vector<double> run(Instance& inst, const std::string& line) {
  // Both globals are reset before the call. Otherwise a refused line, which calls nothing back,
  // would return the row of the line before it.
  out_calls = 0;
  last_row.clear();
  ExecuteFilter(inst.filter, inst.memory.data(), 0, line.c_str(), keep_row);
  EXPECT_LE(out_calls, 1);
  return last_row;
}

// A fresh instance for one line, so nothing carries over from earlier lines. Tests that need a
// configuration text or several lines on one instance use the overload above.
std::vector<double> run(uint32_t filter, const std::string& line) {
  Instance inst = make_instance(filter);
  return run(inst, line);
}

// ---- the formulas of the records, written out independently --------------

double conductance(double raw, double r, double fs) {
  // A count below 1 gives exactly 0 and skips the floor of 1 at the end, so an absent sample stays
  // distinguishable from a very small conductance.
  if (raw < 1) return 0;
  const double v = raw * fs / 4096;
  // The upper limit keeps 3350 - v at 51 or more, well away from a division by zero. With fs 3300
  // a count of 4095 gives v = 3299.19 and so -1; with fs 4095 the first refused count is 3300.
  if (v < 0 || v > 3299) return -1;
  const double c = 1000000 * v / (r * (3350 - v));
  return c < 1 ? 1 : c;
}

// Reduces to factor / v, clamped to 0.1 to 500000. With fs 3300 and factor 2, a count of 4093
// gives v = 3.2984 and is converted, while 4094 gives 3.2992 and returns -1.
double ratio(double raw, double fs, double factor) {
  const double v = raw * (fs / 1000) / 4095;
  if (v < 0 || v > 3.299 || factor < 1) return -1;
  // For a raw count of 0 this divides by zero, which in IEEE arithmetic gives infinity. The clamp
  // on the next line turns that into 500000, so the zero count needs no case of its own.
  const double r = 1000000 / (v / (factor / 1000000));
  return r < 0.1 ? 0.1 : (r > 500000 ? 500000 : r);
}

// Takes the relative humidity in percent and the temperature in degrees Celsius. At t = 0 the
// power is 1, so rh = 100 gives 611000 / (273.15 * 461.5) = 4.847.
double absolute_humidity(double rh, double t) {
  const double p = std::pow(10.0, (t * 7.5) / (t + 237.7));
  return (1000 * rh * 6.11 * p) / ((273.15 + t) * 461.5);
}

// The profile that the last value of filter 11 is measured against, one entry per sample of a
// 32-sample cycle. The entries sum to zero and have length 4.48390; the first test checks both,
// which catches a mistyped digit.
const double processed_reference[32] = {
    1.66054,  1.78515,  1.75556,  1.31938,  0.75683,  0.24082,  -0.13791, -0.32151,
    -0.42345, -0.46369, -0.46925, -0.40860, -0.30040, -0.17453, -0.08823, -0.14626,
    -0.17342, -0.27716, -0.39857, -0.56251, -0.66980, -0.80716, -0.81489, -0.85993,
    -0.87177, -0.75709, -0.57850, -0.41267, -0.01830, 0.38654,  0.90087,  1.32991,
};

// ---- hand-built lines ----------------------------------------------------

constexpr uint32_t T2020 = 0x5E0BE100;  // 2020-01-01 00:00:00 UTC, OLE 43831
// The OLE date is the Unix time in days plus 25569: 0x5E0BE100 is 1577836800 seconds, or 18262
// days, and 18262 + 25569 = 43831.
constexpr double OLE2020 = 43831.0;

using testlines::hex;

// The fields that the line builders share with head_values(), so that a line and its expected row
// come from the same numbers.
struct Head {
  uint32_t status = 0x85;  // WA set, battery 5
  uint32_t rh = 50;
  int t = 22;
};

// The six values that open a converter row. Status 0x85 splits into bit 7, reported as 100, and
// the low seven bits, reported as 5; status 0x05 gives 0 and 5. The time is passed in because the
// line types encode it differently.
std::vector<double> head_values(const Head& h, double ole) {
  return {ole, h.status > 127 ? 100.0 : 0.0, static_cast<double>(h.status & 127),
          static_cast<double>(h.rh), static_cast<double>(h.t), absolute_humidity(h.rh, h.t)};
}

// 0xBB/0xBC (and short 0xEB/0xEC): 4 digits a sample, Unix time at 16.
std::string stepped_line(uint32_t type, uint32_t flag, const std::vector<uint32_t>& samples,
                         const Head& h = {}) {
  // The head takes 2 + 2 + 1 + 3 + 8 + 8 + 2 + 2 = 28 characters, so the samples start at offset
  // 28. The temperature goes through uint8_t to become a two's complement byte: -10 is written as
  // F6.
  std::string s = hex(type, 2) + hex(h.status, 2) + hex(flag, 1) + hex(0x123, 3) +
                  hex(0xA, 8) + hex(T2020, 8) + hex(h.rh, 2) +
                  hex(static_cast<uint8_t>(h.t), 2);
  for (uint32_t v : samples) s += hex(v, 4);
  return s;
}

// 0xAB: 3 digits a sample, time text 12:00:00 01/01/20 at 16.
std::string pulse_line(const std::vector<uint32_t>& samples, const Head& h = {}) {
  // The time text takes 12 characters where the Unix time takes 8, which moves the samples to
  // offset 32.
  std::string s = "AB" + hex(h.status, 2) + "0" + hex(0x7, 3) + hex(0xA, 8) + "120000010120" +
                  hex(h.rh, 2) + hex(static_cast<uint8_t>(h.t), 2);
  for (uint32_t v : samples) s += hex(v, 3);
  return s;
}

// 0x4x, 0x6x, 0x8x, 0xFx: heater fields at 24, 3 digits a sample; 12:00 UTC.
std::string sinoid_line(uint32_t type, const std::vector<uint32_t>& samples, const Head& h = {},
                        uint32_t tc = 0xC8, uint32_t td = 0x64, uint32_t fr = 0x05) {
  // There is no flag or number field here, so the time sits at offset 12 and the three heater
  // bytes end at offset 30, where the samples begin. Adding 43200 seconds is half a day, hence the
  // OLE2020 + 0.5 in the expected rows.
  std::string s = hex(type, 2) + hex(h.status, 2) + hex(0x1, 8) + hex(T2020 + 43200, 8) +
                  hex(h.rh, 2) + hex(static_cast<uint8_t>(h.t), 2) + hex(tc, 2) + hex(td, 2) +
                  hex(fr, 2);
  for (uint32_t v : samples) s += hex(v, 3);
  return s;
}

std::vector<uint32_t> ramp(int n, uint32_t start, uint32_t step) {
  std::vector<uint32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(start + step * static_cast<uint32_t>(i));
  return v;
}

void expect_row(const std::vector<double>& got, const std::vector<double>& want) {
  // A fatal check, because the loop below indexes both vectors by the size of want. It leaves just
  // this helper; the calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    // The tolerance is relative, with a small absolute part so that an expected value of 0 does
    // not demand an exact match.
    EXPECT_NEAR(got[i], want[i], 1e-12 * std::fabs(want[i]) + 1e-12) << "value " << i;
  }
}

// Configuration text for filters 0 and 1. Its eleven numbers come back unchanged at the end of the
// row, which is what conc_1_to_11 holds.
const char* const one_to_eleven = " 1 2 3 4 5 6 7 8 9 10 11";

std::vector<double> cat(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<double> conc_1_to_11 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

}  // namespace

// The other tests take their expected values from these helpers, so the helpers are first pinned
// to numbers worked out by hand.
TEST(ConverterOracle, FormulasAgreeWithHandValues) {
  EXPECT_NEAR(absolute_humidity(50, 22), 9.686, 1e-3);
  EXPECT_NEAR(absolute_humidity(100, 0), 4.847, 1e-3);
  EXPECT_NEAR(absolute_humidity(80, -10), 1.885, 1e-3);
  EXPECT_NEAR(conductance(400, 4990, 3300), 21.330236269209816, 1e-12);
  EXPECT_EQ(conductance(4095, 4990, 3300), -1);
  EXPECT_EQ(ratio(0, 3300, 2), 500000);
  double length2 = 0, sum = 0;
  for (double t : processed_reference) {
    length2 += t * t;
    sum += t;
  }
  EXPECT_NEAR(std::sqrt(length2), 4.48390, 1e-5);
  EXPECT_NEAR(sum, 0.0, 1e-12);
}

TEST(SteppedConverter, EighteenSamplesAndTheConcentrations) {
  // Heater codes in the top six bits do not touch the raw count.
  std::vector<uint32_t> v;
  // The count 50 * (i + 1) reaches at most 900 and stays below 0x400, so it never runs into the
  // two heater bits added above it. Sample 1 is 0x400 + 100.
  for (uint32_t i = 0; i < 18; ++i) v.push_back(0x0400 * (i % 4) + 50 * (i + 1));
  Instance inst = make_instance(0, one_to_eleven);
  const std::vector<double> row = run(inst, stepped_line(0xBB, 0, v));
  std::vector<double> want = head_values({}, OLE2020);
  const double r[3] = {220000, 4990, 4990};
  // The ten-bit count is scaled by 4, and the load resistor repeats every three samples. Sample 1
  // becomes 400 across 4990, the 21.33 checked in the first test.
  for (size_t i = 0; i < 18; ++i) want.push_back(conductance((v[i] & 0x3FF) * 4.0, r[i % 3], 3300));
  expect_row(row, cat(want, conc_1_to_11));
  // 6 head values, 18 samples and 11 concentrations.
  EXPECT_EQ(row.size(), 35u);
}

TEST(PulseConverter, FifteenSamplesCarryRawCountsAtTheHeaterColumns) {
  const std::vector<uint32_t> v = ramp(15, 107, 100);
  Instance inst = make_instance(1, one_to_eleven);
  const std::vector<double> row = run(inst, pulse_line(v));
  std::vector<double> want = head_values({}, OLE2020 + 0.5);
  for (size_t i = 0; i < 15; ++i) {
    // Samples 1, 6 and 11 are handed on as raw counts: 207, 707 and 1207. This test comes first,
    // because sample 6 also falls on a 220000 load position and must still stay raw.
    want.push_back(i % 5 == 1 ? v[i] : conductance(v[i], i % 3 == 0 ? 220000 : 4990, 4095));
  }
  expect_row(row, cat(want, conc_1_to_11));
  EXPECT_EQ(row.size(), 32u);
}

// Filters 0 and 1 also take a line of another record type. Such a row has no heater fields: 6 head
// values and 32 samples put the concentrations at index 38, for 49 values in total.
TEST(SteppedConverter, AnyAcceptedLineGetsTheConcentrationsBehindItsLastSample) {
  const std::vector<uint32_t> v = ramp(32, 0x300, 0x20);
  const std::string sinoid = sinoid_line(0x80, v);
  for (uint32_t filter : {0u, 1u}) {
    Instance inst = make_instance(filter, one_to_eleven);
    const std::vector<double> row = run(inst, sinoid);
    ASSERT_EQ(row.size(), 49u) << "filter " << filter;
    EXPECT_EQ(std::vector<double>(row.begin() + 38, row.end()), conc_1_to_11);
    EXPECT_DOUBLE_EQ(row[6], conductance(v[0], 4990, 4095));
    // Filter 1 treats the sample at position 1 as a raw count even though this record is a sinoid
    // one; filter 0 converts it.
    EXPECT_DOUBLE_EQ(row[7], filter == 1 ? v[1] : conductance(v[1], 4990, 4095));
    // A line with no samples: head and concentrations only.
    EXPECT_EQ(run(inst, stepped_line(0xBB, 0, {})).size(), 17u);
  }
}

TEST(SteppedConverter, RejectedLinesHandNothingOn) {
  // An empty line, a line that ends after the status, a type that is not hexadecimal, and a 0x41
  // head without samples whose time 0x386D437F is one second before 1 January 2000.
  const char* rejected[] = {"", "BB85", "XX85000100000000A5E0BE1003216000000000000",
                            "41850000000A386D437F3216C86405"};
  for (uint32_t filter : {0u, 1u, 8u, 9u, 10u, 11u, 25u, 27u}) {
    for (const char* line : rejected) {
      EXPECT_TRUE(run(filter, line).empty()) << "filter " << filter << " line " << line;
    }
  }
}

TEST(SinoidConverter, RowOfTheOwnSensor) {
  const std::vector<uint32_t> v = ramp(32, 0x100, 0x31);
  // Bit 7 of the status is clear and the temperature is negative, so this covers the halves of the
  // head decoding that the default Head leaves out.
  const Head h{0x05, 80, -10};
  std::vector<double> want = head_values(h, OLE2020 + 0.5);
  want.push_back(200);  // Tc
  want.push_back(100);  // Td
  want.push_back(5);    // Fr
  for (uint32_t raw : v) want.push_back(conductance(raw, 4990, 4095));
  // Filter 8 + n is paired with type 0x80 + n. The expected row is the same for the three pairs,
  // as the sensor number selects lines but does not enter the values.
  for (uint32_t sensor = 0; sensor < 3; ++sensor) {
    const std::vector<double> row = run(8 + sensor, sinoid_line(0x80 + sensor, v, h));
    expect_row(row, want);
    // 6 head values, 3 heater values and 32 samples.
    EXPECT_EQ(row.size(), 41u);
  }
}

TEST(SinoidConverter, WhichRecordTypesEachSensorTakes) {
  const std::vector<uint32_t> v = ramp(32, 0x200, 0x11);
  struct Case {
    uint32_t type;
    bool s0, s1, s2;
  };
  // For 0x8x and 0xFx the low two bits pick the sensor: 0x8D ends in binary 01 and belongs to
  // sensor 1, while 0x83 has 3 and belongs to none. The 0x4x types go to all three sensors, and
  // 0x61 to none of them.
  const Case cases[] = {
      {0x80, true, false, false}, {0x81, false, true, false}, {0x82, false, false, true},
      {0x83, false, false, false}, {0x8D, false, true, false}, {0xF0, true, false, false},
      {0xF1, false, true, false}, {0xF2, false, false, true}, {0x41, true, true, true},
      {0x40, true, true, true},   {0x61, false, false, false},
  };
  for (const Case& c : cases) {
    const std::string line = sinoid_line(c.type, v);
    const bool takes[3] = {c.s0, c.s1, c.s2};
    for (uint32_t sensor = 0; sensor < 3; ++sensor) {
      EXPECT_EQ(run(8 + sensor, line).size(), takes[sensor] ? 41u : 0u)
          << "type " << hex(c.type, 2) << " filter " << 8 + sensor;
    }
  }
  // A stepped record is refused by a sinoid filter even though it carries twelve samples.
  EXPECT_TRUE(run(9, stepped_line(0xBB, 0, ramp(12, 1, 1))).empty());
}

TEST(SinoidConverter, RatioRecordsOfType4x) {
  // Chosen around the limits of ratio(): 0 hits the upper clamp, 4093 is the last count converted,
  // and 4094 and 4095 give -1.
  const std::vector<uint32_t> v = {0, 1, 100, 2000, 4093, 4094, 4095, 0xABC};
  const std::vector<double> row = run(10, sinoid_line(0x41, v));
  ASSERT_EQ(row.size(), 9u + v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_DOUBLE_EQ(row[9 + i], ratio(v[i], 3300, 2)) << "sample " << i;
  }
  EXPECT_EQ(row[9], 500000);
  EXPECT_EQ(row[9 + 5], -1);
}

TEST(PwrConverter, OnlyPwrRecordsWhateverTheSensorByte) {
  const std::vector<uint32_t> v = ramp(32, 70, 7);
  Instance inst = make_instance(27);
  // Initialisation must have written this byte, since make_instance filled the memory with 0xC3.
  EXPECT_EQ(inst.memory[0], 0);
  for (unsigned char sensor : {0, 1, 2, 7}) {
    // Overwrites the sensor byte after initialisation. The rows must not change, not even for 7,
    // which is no sensor number.
    inst.memory[0] = sensor;
    const std::vector<double> row = run(inst, sinoid_line(0x61, v));
    ASSERT_EQ(row.size(), 41u);
    // The value is the raw count divided by 70, so the first sample of the ramp, 70, gives exactly
    // 1.
    for (size_t i = 0; i < 32; ++i) EXPECT_DOUBLE_EQ(row[9 + i], v[i] / 70.0);
    EXPECT_DOUBLE_EQ(row[9], 1.0);
    EXPECT_TRUE(run(inst, sinoid_line(0x41, v)).empty());
    EXPECT_TRUE(run(inst, sinoid_line(0x80, v)).empty());
  }
}

// With equal samples each deviation from the mean is zero, so the profile is zero. The first match
// is then exp(-1.2 * 1.2 / 0.8) = exp(-1.8), and the distance in the second is the plain length of
// the reference, 4.4839.
TEST(ProcessedFilter, FlatCycleGivesThePlainMatches) {
  const std::vector<uint32_t> v(32, 1500);
  const Head h{0x00, 50, 22};
  const std::vector<double> row = run(11, sinoid_line(0x82, v, h));
  ASSERT_EQ(row.size(), 5u);
  const double c = conductance(1500, 4990, 4095);
  double length2 = 0;
  for (double t : processed_reference) length2 += t * t;
  const double d = std::sqrt(length2);
  EXPECT_EQ(row[0], OLE2020 + 0.5);
  EXPECT_DOUBLE_EQ(row[1], absolute_humidity(50, 22));
  EXPECT_NEAR(row[2], c, 1e-12 * c);
  EXPECT_NEAR(row[3], c * std::exp(-1.8), 1e-12 * c);
  EXPECT_NEAR(row[4], c * std::exp(-(d - 0.7) * (d - 0.7) / 3), 1e-12 * c);
  // For a cycle at 10.0 these are about 1.65299 and 0.0845807.
  EXPECT_NEAR(10 * row[3] / c, 1.65299, 1e-5);
  EXPECT_NEAR(10 * row[4] / c, 0.0845807, 1e-7);
}

TEST(ProcessedFilter, TwoLevelCycle) {
  // Samples 0-15 high, 16-31 low: the profile is +-20.3/32 everywhere, so
  // f = -p(10) - p(24) - |p(14)| = -20.3/32.
  std::vector<uint32_t> v(32, 1000);
  for (int i = 0; i < 16; ++i) v[static_cast<size_t>(i)] = 2000;
  const std::vector<double> row = run(11, sinoid_line(0x82, v));
  ASSERT_EQ(row.size(), 5u);
  const double hi = conductance(2000, 4990, 4095), lo = conductance(1000, 4990, 4095);
  // The absolute deviations add up to 32 * (hi - lo) / 2 = 16 * (hi - lo). The profile is divided
  // by that sum only while it exceeds 1, so the expected 20.3 / 32 rests on this condition.
  ASSERT_GT(16 * (hi - lo), 1.0);
  const double mean = (hi + lo) / 2;
  const double p = 20.3 / 32;
  // Samples 10 and 14 lie in the high half and sample 24 in the low half: -p + p - p = -p.
  const double f = -p;
  double d2 = 0;
  for (int i = 0; i < 32; ++i) {
    // The distance runs over the whole cycle, with the sign of the profile changing at sample 16.
    const double e = (i < 16 ? p : -p) - processed_reference[i];
    d2 += e * e;
  }
  EXPECT_NEAR(row[2], mean, 1e-12 * mean);
  EXPECT_NEAR(row[3], mean * std::exp(-(f - 1.2) * (f - 1.2) / 0.8), 1e-9 * mean);
  EXPECT_NEAR(row[4], mean * std::exp(-(std::sqrt(d2) - 0.7) * (std::sqrt(d2) - 0.7) / 3),
              1e-9 * mean);
}

TEST(ProcessedFilter, SmallSpreadIsNotBlownUp) {
  // Type 0x86: 220 kOhm load, so neighbouring counts differ by far less than
  // 1/16 and the spread is raised to 1: the profile stays as small as the
  // deviations (times 20.3).
  std::vector<uint32_t> v(32, 2000);
  for (int i = 0; i < 16; ++i) v[static_cast<size_t>(i)] = 2001;
  const std::vector<double> row = run(11, sinoid_line(0x86, v));
  ASSERT_EQ(row.size(), 5u);
  const double hi = conductance(2001, 220000, 4095), lo = conductance(2000, 220000, 4095);
  // The opposite condition to the one in TwoLevelCycle: the sum of deviations stays below 1, so
  // the divisor is 1 and p keeps the size of the deviation itself.
  ASSERT_LT(16 * (hi - lo), 1.0);
  const double mean = (hi + lo) / 2;
  const double p = (hi - lo) / 2 * 20.3;
  const double f = -p;
  EXPECT_NEAR(row[2], mean, 1e-12 * mean);
  EXPECT_NEAR(row[3], mean * std::exp(-(f - 1.2) * (f - 1.2) / 0.8), 1e-9 * mean);
}

// Filter 11 needs 32 samples and a record for sensor 2. Type 0x42 qualifies as well, while 0x80
// and 0x81 do not.
TEST(ProcessedFilter, OnlyWholeS2Cycles) {
  EXPECT_TRUE(run(11, sinoid_line(0x82, std::vector<uint32_t>(31, 1500))).empty());
  EXPECT_TRUE(run(11, sinoid_line(0x82, {})).empty());
  EXPECT_TRUE(run(11, sinoid_line(0x80, std::vector<uint32_t>(32, 1500))).empty());
  EXPECT_TRUE(run(11, sinoid_line(0x81, std::vector<uint32_t>(32, 1500))).empty());
  EXPECT_EQ(run(11, sinoid_line(0x42, std::vector<uint32_t>(32, 1500))).size(), 5u);
  // Samples past the cycle are not part of it.
  std::vector<uint32_t> longer(42, 1500);
  for (size_t i = 32; i < longer.size(); ++i) longer[i] = 4000;
  const std::vector<double> flat = run(11, sinoid_line(0x82, std::vector<uint32_t>(32, 1500)));
  // Compared exactly: the ten samples of 4000 behind the cycle must not reach any value, not even
  // in the last digit.
  EXPECT_EQ(run(11, sinoid_line(0x82, longer)), flat);
}

TEST(StandbyFilter, StandbyOfSensor0OrNotStandby) {
  // Sample 4 differs from its neighbours, so reading the wrong position would give another value.
  const std::vector<uint32_t> v = {0x010, 0x020, 0x030, 0x040, 0x150, 0x060};
  struct Case {
    uint32_t flag;
    bool handed_on;
  };
  // A line is refused when bit 3 is set and the low two bits are not zero: 9, A, B and F. C passes
  // because its low bits are 0, and 1 and 3 pass because bit 3 is clear.
  const Case cases[] = {{0x8, true},  {0x0, true},  {0x9, false}, {0x1, true},
                        {0xA, false}, {0xB, false}, {0xC, true},  {0x4, true},
                        {0xF, false}, {0x3, true}};
  // 0x150 is 336, scaled to 1344. Position 4 falls on a 4990 load.
  const double want = conductance((0x150 & 0x3FF) * 4.0, 4990, 3300);
  for (const Case& c : cases) {
    const std::vector<double> row = run(25, stepped_line(0xBB, c.flag, v));
    if (c.handed_on) {
      ASSERT_EQ(row.size(), 2u) << "flag " << c.flag;
      EXPECT_EQ(row[0], OLE2020);
      EXPECT_DOUBLE_EQ(row[1], want);
    } else {
      EXPECT_TRUE(row.empty()) << "flag " << c.flag;
    }
  }
  // Fewer than five samples: sample 4 reads as cleared.
  const std::vector<double> row = run(25, stepped_line(0xBB, 8, {0x100, 0x100}));
  ASSERT_EQ(row.size(), 2u);
  // A cleared sample is a raw count of 0, which converts to exactly 0 and not to the floor of 1.
  EXPECT_EQ(row[1], 0.0);
}

// ---- bad input -------------------------------------------------------------

namespace {

// Inclusive limits on the row length. They hold for rows handed on; an empty row means a refused
// line and is not measured against them.
struct Bounds {
  uint32_t filter;
  size_t least, most;
};
// Converter rows: head (6 or 9 values) plus at most 64 samples, filters 0 and
// 1 with the 11 concentrations behind.
const Bounds converter_bounds[] = {{0, 17, 81}, {1, 17, 81}, {8, 9, 73},  {9, 9, 73},
                                   {10, 9, 73}, {11, 5, 5},  {25, 2, 2},  {27, 9, 73}};

// Keeps one instance per filter alive through a whole test, so damage done to its memory by one
// line can show up on a later one.
struct Fleet {
  std::vector<Instance> instances;
  int rows = 0;
  Fleet() {
    // The order matters: feed() pairs instances[k] with converter_bounds[k].
    for (const Bounds& b : converter_bounds) instances.push_back(make_instance(b.filter, one_to_eleven));
  }
  void feed(const std::string& line) {
    for (size_t k = 0; k < instances.size(); ++k) {
      const std::vector<double> row = run(instances[k], line);
      if (row.empty()) continue;
      ++rows;
      const Bounds& b = converter_bounds[k];
      // The fatal checks leave feed(), not the test, so after a failure the remaining filters are
      // skipped for this line and the next line is still fed.
      ASSERT_GE(row.size(), b.least) << "filter " << b.filter;
      ASSERT_LE(row.size(), b.most) << "filter " << b.filter;
      for (double x : row) ASSERT_TRUE(std::isfinite(x)) << "filter " << b.filter;
    }
    // The time stamp export is given each line too, including those that every filter refused, and
    // must still return a finite number.
    const double ts = GetMeasurementTimeStamp(0, 0, line.c_str());
    ASSERT_TRUE(std::isfinite(ts));
  }
};

std::vector<std::string> valid_lines() {
  const std::vector<uint32_t> v12 = ramp(42, 0x123, 0x61);
  const std::vector<uint32_t> v16 = ramp(25, 0x0F37, 0x1F1);
  std::string step = "16" + hex(0xA, 8) + hex(T2020, 8) + "01" + "06";  // 18 samples
  for (int i = 0; i < 18; ++i) step += hex(0x100 + static_cast<uint32_t>(i), 4);
  // The long form of 0xEB: a 28-character stepped head, three heater bytes, then 3-digit samples
  // from offset 34. Its 80 samples exceed the 64 that a row may hold.
  std::string long_eb = stepped_line(0xEB, 5, {}) + "C86405";
  for (int i = 0; i < 80; ++i) long_eb += hex(0x100 + 13 * static_cast<uint32_t>(i), 3);
  // Like the 0xAB line this has a time text at offset 16, with the samples from offset 32.
  std::string cc = "CD85" + hex(0x1234, 4) + hex(0xA, 8) + "120000010120" + "3216";
  for (int i = 0; i < 21; ++i) cc += hex(0x200 + static_cast<uint32_t>(i), 3);
  // The last two entries put a bracketed prefix with blanks and a tab, or the markers >D:>S:, in
  // front of a sinoid record, so finding the start of the record is exercised as well.
  return {
      stepped_line(0xBB, 8, v16),  stepped_line(0xBC, 0, v16), stepped_line(0xEB, 1, v16),
      pulse_line(ramp(21, 5, 190)), sinoid_line(0x80, v12),     sinoid_line(0x82, v12),
      sinoid_line(0x86, v12),      sinoid_line(0x8A, v12),     sinoid_line(0xF1, v12),
      sinoid_line(0x41, v12),      sinoid_line(0x49, v12),     sinoid_line(0x4F, v12),
      sinoid_line(0x61, v12),      sinoid_line(0x6C, v12),     step,
      long_eb,                     cc,
      "[123456789>12345678]  \t" + sinoid_line(0x82, v12),
      ">D:>S:" + sinoid_line(0x81, v12),
  };
}

}  // namespace

// Without this the truncation and over-long tests could pass on lines that no filter takes.
TEST(ConverterBadInput, ValidLinesAreTakenSomewhere) {
  Fleet fleet;
  for (const std::string& line : valid_lines()) {
    // rows counts over the life of the fleet, so each line is judged by the increase.
    const int before = fleet.rows;
    fleet.feed(line);
    EXPECT_GT(fleet.rows, before) << line;
  }
}

TEST(ConverterBadInput, EveryTruncationOfValidLines) {
  Fleet fleet;
  for (const std::string& line : valid_lines()) {
    // Runs from the empty line to the whole line, so cuts fall inside each field and inside
    // samples.
    for (size_t n = 0; n <= line.size(); ++n) fleet.feed(line.substr(0, n));
  }
  EXPECT_GT(fleet.rows, 0);
}

TEST(ConverterBadInput, OverLongLines) {
  Fleet fleet;
  for (const std::string& line : valid_lines()) {
    fleet.feed(line + std::string(5000, 'F'));
    // The letters zz end the run of hexadecimal digits, and the zeros behind them must not be
    // taken up again as samples in a way that breaks the row limits.
    fleet.feed(line + std::string(5000, '7') + "zz" + std::string(100, '0'));
  }
  fleet.feed(std::string(1 << 20, 'F'));
  fleet.feed("82" + std::string(1 << 20, '0'));
  fleet.feed(std::string(300, '['));
  fleet.feed("[123456789>12345678]" + std::string(100000, ' '));
  fleet.feed("[123456789>12345678]" + std::string(100000, '\t') + "82");
  std::string markers;
  for (int i = 0; i < 10000; ++i) markers += ">D:>S:";
  // 60000 characters of markers before a record type with nothing behind it.
  fleet.feed(markers + "BB");
}

TEST(ConverterBadInput, RandomLines) {
  // The fixed seed makes a failing line reproducible, since the standard defines the output
  // sequence of mt19937.
  std::mt19937 gen(20240917u);
  const char* types[] = {"16", "40", "45", "4A", "4F", "60", "6B", "80", "83", "8F", "AB",
                         "BB", "BC", "CC", "CD", "CE", "CF", "EB", "EC", "F0", "F1", "F2"};
  const std::string hexdigits = "0123456789ABCDEFabcdef";
  Fleet fleet;
  for (int n = 0; n < 20000; ++n) {
    const uint32_t kind = gen() % 4;
    const size_t length = gen() % 400;
    std::string line;
    if (kind == 3) line = "[123456789>12345678]";
    if (gen() % 3 != 0) line += types[gen() % (sizeof types / sizeof types[0])];
    // length is a target, not a limit: a prefix and type already longer than it are fed as they
    // are.
    while (line.size() < length) {
      if (kind == 0) {
        // A zero byte would end the line early, because the line is passed on as a C string.
        line += static_cast<char>(1 + gen() % 255);  // any byte but the terminator
      } else if (gen() % 50 == 0) {
        const char odd[] = " \t\r\n#;[]>:-+.xG";
        // The subtraction leaves out the terminator of the array, for the same reason.
        line += odd[gen() % (sizeof odd - 1)];
      } else {
        line += hexdigits[gen() % hexdigits.size()];
      }
    }
    fleet.feed(line);
  }
  EXPECT_GT(fleet.rows, 0);
}
