// Value rows of the converter filters built from hand-built data lines.
#include <gtest/gtest.h>

#include <string>

#include "records/value_rows.h"

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Short 0xBB line with the given status, humidity and temperature digits,
// 2021-01-01, and the given samples.
std::string bb_line(const char* status, const char* rh, const char* t, const std::string& samples = "") {
  return std::string("BB") + status + "0" + "001" + "00000001" + "5FEE6600" + rh + t + samples;
}

// Sine layout (0x4x/0x6x/0x8x/0xFx) line: 2021-01-01, RH 50, T 22, tc 200, td 100, fr 5.
std::string sine_line(const char* type, const std::string& samples = "800") {
  return std::string(type) + "00" + "00000001" + "5FEE6600" + "32" + "16" + "C8" + "64" + "05" + samples;
}

struct Row {
  double v[300];
  Row() {
    for (double& x : v) x = -12345;
  }
};

}  // namespace

TEST(ValueRows, BasicHeadAndAbsoluteHumidity) {
  struct Case {
    const char* status;
    const char* rh;
    const char* t;
    double wa, battery, humidity, temperature, absolute;
  } cases[] = {
      {"05", "32", "16", 0, 5, 50, 22, 9.686016414081829},
      {"80", "64", "00", 100, 0, 100, 0, 4.846947325542124},
      {"FF", "50", "F6", 100, 127, 80, -10, 1.885277799186429},
  };
  for (const Case& c : cases) {
    Row row;
    MeasurementRecord r{};
    ASSERT_EQ(line_to_basic_values(row.v, bb_line(c.status, c.rh, c.t).c_str(), &r), 1);
    EXPECT_DOUBLE_EQ(row.v[0], 44197.0);
    EXPECT_EQ(row.v[1], c.wa);
    EXPECT_EQ(row.v[2], c.battery);
    EXPECT_EQ(row.v[3], c.humidity);
    EXPECT_EQ(row.v[4], c.temperature);
    EXPECT_NEAR(row.v[5], c.absolute, 1e-12);
    EXPECT_EQ(row.v[6], -12345);
    EXPECT_EQ(r.type, 0xBB);
  }
  // A rejected line writes nothing.
  Row row;
  MeasurementRecord r{};
  EXPECT_EQ(line_to_basic_values(row.v, "AB00", &r), 0);
  EXPECT_EQ(row.v[0], -12345);
  EXPECT_EQ(line_to_basic_values(row.v, nullptr, &r), 0);
  EXPECT_EQ(line_to_basic_values(nullptr, bb_line("00", "32", "16").c_str(), &r), 0);
}

TEST(ValueRows, PulseRowCarriesRawEveryFifthSample) {
  // 21 samples 001, 002, ... 015 (hex), i.e. raw i + 1.
  std::string samples;
  for (int i = 1; i <= 21; ++i) {
    char d[4];
    std::snprintf(d, sizeof d, "%03X", i * 100);
    samples += d;
  }
  const std::string line = std::string("AB") + "00" + "0" + "001" + "00000001" + "120000010121" +
                           "32" + "16" + samples;
  Row row;
  ASSERT_EQ(line_to_pulse_values(row.v, line.c_str()), 27);
  MeasurementRecord r{};
  ASSERT_EQ(decode_data_line(line.c_str(), &r), 1);
  for (int i = 0; i < 21; ++i) {
    if (i % 5 == 1) {
      EXPECT_EQ(row.v[6 + i], (i + 1) * 100) << i;  // raw count
    } else {
      EXPECT_EQ(row.v[6 + i], r.value[i]) << i;
      EXPECT_NE(row.v[6 + i], (i + 1) * 100) << i;
    }
  }
  EXPECT_EQ(row.v[27], -12345);
}

TEST(ValueRows, SteppedRow) {
  Row row;
  ASSERT_EQ(line_to_stepped_values(row.v, bb_line("00", "32", "16", "0200FFFF8A00").c_str()), 9);
  EXPECT_NEAR(row.v[6], 4.411764705882353, 1e-12);  // 2048 on 220 kOhm
  EXPECT_NEAR(row.v[7], 12413.45075472045, 1e-9);
  EXPECT_NEAR(row.v[8], 1e6 * 1650 / (4990 * 1700.0), 1e-9);
  EXPECT_EQ(line_to_stepped_values(row.v, bb_line("00", "32", "16").c_str()), 6);
  EXPECT_EQ(line_to_stepped_values(row.v, "BB"), 0);
  // A step record seen through a zeroed local record: WA and battery 0.
  Row step;
  ASSERT_EQ(line_to_stepped_values(step.v, (std::string("16") + "0000BEEF" + "5FEE6600" + "00" +
                                            "01" + "0FFF00000800").c_str()), 9);
  EXPECT_EQ(step.v[1], 0);
  EXPECT_EQ(step.v[2], 0);
  EXPECT_EQ(step.v[3], 0);
  EXPECT_EQ(step.v[4], 0);
  EXPECT_DOUBLE_EQ(step.v[6], 5.12);
}

TEST(ValueRows, SinoidRowAcceptance) {
  struct Case {
    const char* type;
    bool sensor[3];
  } cases[] = {
      {"41", {true, true, true}},    {"4F", {true, true, true}},   {"F0", {true, false, false}},
      {"F1", {false, true, false}},  {"F2", {false, false, true}}, {"80", {true, false, false}},
      {"83", {false, false, false}}, {"86", {false, false, true}}, {"61", {false, false, false}},
  };
  for (const Case& c : cases) {
    for (int32_t sensor = 0; sensor < 3; ++sensor) {
      Row row;
      const int32_t n = line_to_sinoid_values(sensor, row.v, sine_line(c.type).c_str());
      EXPECT_EQ(n, c.sensor[sensor] ? 10 : 0) << c.type << " sensor " << sensor;
      EXPECT_DOUBLE_EQ(row.v[0], 44197.0);  // the head is written either way
    }
  }
  Row row;
  EXPECT_EQ(line_to_sinoid_values(0, row.v, bb_line("00", "32", "16", "0800").c_str()), 0);
  EXPECT_EQ(line_to_sinoid_values(3, row.v, sine_line("83").c_str()), 10);
  EXPECT_EQ(line_to_sinoid_values(0, row.v, "41"), 0);
}

TEST(ValueRows, SinoidAndPwrRowValues) {
  Row row;
  ASSERT_EQ(line_to_sinoid_values(1, row.v, sine_line("F1", "800001").c_str()), 11);
  EXPECT_EQ(row.v[6], 200);
  EXPECT_EQ(row.v[7], 100);
  EXPECT_EQ(row.v[8], 5);
  EXPECT_NEAR(row.v[9], 194.50666037958268, 1e-9);
  EXPECT_EQ(row.v[10], 1);
  EXPECT_EQ(row.v[11], -12345);

  for (int32_t sensor : {0, 1, 2, 7, -1}) {
    Row pwr;
    ASSERT_EQ(line_to_pwr_values(sensor, pwr.v, sine_line("62", "046").c_str()), 10);
    EXPECT_EQ(pwr.v[6], 200);
    EXPECT_DOUBLE_EQ(pwr.v[9], 1.0);
  }
  EXPECT_EQ(line_to_pwr_values(0, row.v, sine_line("42").c_str()), 0);
  EXPECT_EQ(line_to_pwr_values(0, row.v, sine_line("F0").c_str()), 0);
  // No samples: the head and the heater fields only.
  EXPECT_EQ(line_to_sinoid_values(0, row.v, sine_line("40", "").c_str()), 9);
  EXPECT_EQ(line_to_pwr_values(0, row.v, sine_line("60", "").c_str()), 9);
  // The longest row: 64 samples of a long 0xEB line through the stepped builder.
  const std::string eb = std::string("EB") + "00" + "0" + "001" + "00000001" + "5FEE6600" + "32" +
                         "16" + "C8" + "64" + "00" + repeat("123", 90);
  EXPECT_EQ(line_to_stepped_values(row.v, eb.c_str()), 70);
}
