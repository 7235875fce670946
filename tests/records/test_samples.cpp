// Sample decoding modes and the two ADC conversions, checked against
// hand-computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "records/samples.h"

namespace {

// Builds a zeroed record around a string of sample digits, decodes it in place and compares
// counts, raw values, converted values and heater temperatures with numbers worked out by hand.
// with_samples sets only the text, the full scale and the load resistances; a test sets whatever
// else its mode reads, such as tc, td or range_factor, before the decoding call. The copy stops
// one character short of the field, so the zeroed record supplies the terminator.
MeasurementRecord with_samples(const std::string& digits, double full_scale) {
  MeasurementRecord r{};
  std::strncpy(r.sample_text, digits.c_str(), sizeof r.sample_text - 1);
  r.full_scale = full_scale;
  r.load_resistance[0] = 220000;
  r.load_resistance[1] = 4990;
  r.load_resistance[2] = 4990;
  return r;
}

}  // namespace

TEST(Conversion, ConductanceLimits) {
  struct Case {
    // The expected values follow 1e6 * mV / (R * (3350 - mV)) with mV = raw * fs / 4096. For 2048
    // at 3300 that is 1650 mV and 1.65e9 / (220000 * 1700) = 4.41.
    double raw, R, fs, expected;
  } cases[] = {
      {0, 4990, 3300, 0},       {0.5, 4990, 3300, 0},       // below 1 count
      {4095, 4990, 3300, -1},   {4094, 4990, 3300, 12807.260689780696},
      {3300, 4990, 4095, -1},   {3299, 4990, 4095, 12758.526785185159},
      {4095, 4990, 3000, 1713.7156116493045},                // never past 3299 mV
      {2048, 220000, 3300, 4.411764705882353},               // 1650 mV, 1.65e9 / 3.74e8
      {1, 4990, 4095, 1},                                    // floored at 1
  };
  for (const Case& c : cases)
    EXPECT_NEAR(adc_to_conductance(c.raw, c.R, c.fs), c.expected, 1e-9 * std::fabs(c.expected))
        << c.raw << " " << c.R << " " << c.fs;
  // At a full scale of 4095 one count is just under 1 mV, so 3300 counts are 3299.19 mV and
  // already over the limit.
  for (double raw = 3300; raw < 4096; raw += 1) EXPECT_EQ(adc_to_conductance(raw, 4990, 4095), -1);
}

TEST(Conversion, RatioLimits) {
  // The ratio is factor / volts, with volts = raw * fs / 4095 / 1000: 504 / 3.2234 = 156.35 for
  // 4000 counts. The divisor here is 4095, not the 4096 of the conductance.
  struct Case {
    double raw, fs, factor, expected;
  } cases[] = {
      {0, 3300, 1, 500000},                  // zero volts: infinite ratio, clipped
      {4095, 3300, 1, -1},                   // 3.3 V
      {4094, 3300, 1, -1},                   // 3.29919 V
      {4093, 3300, 1, 0.3031783754969682},   // 3.29839 V
      {1, 3300, 1, 1240.909090909091},       // 1 / (3.3 / 4095)
      {4000, 3300, 504, 156.35454545454544},
      {2048, 3300, 0.5, -1},                 // factor below 1
      {2048, 3300, 0, -1},
      {-1, 3300, 1, -1},                     // negative voltage
      {1, 3300, 1e9, 500000},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(adc_to_ratio(c.raw, c.fs, c.factor), c.expected, 1e-9 * std::fabs(c.expected))
        << c.raw << " " << c.fs << " " << c.factor;
  EXPECT_DOUBLE_EQ(adc_to_ratio(4093, 3300, 0.05e0 + 1) / adc_to_ratio(4093, 3300, 1), 1.05);
  EXPECT_DOUBLE_EQ(scale_12bit(4095, 3.3), 3.3);
  EXPECT_DOUBLE_EQ(scale_12bit(2048, 4095), 2048);
}

// The sine table is rounded to three decimals, hence the tolerance of half a thousandth: sin(2 pi
// / 32) = 0.19509 is stored as 0.195. The range factors double up to 256, but the last one is 504.
TEST(Samples, Tables) {
  for (int k = 0; k < 32; ++k)
    EXPECT_NEAR(sine_table[k], std::sin(2 * M_PI * k / 32), 0.0005 + 1e-12) << k;
  EXPECT_EQ(sine_table[1], 0.195);
  EXPECT_EQ(sine_table[24], -1.0);
  const double factors[10] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 504};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(range_factor_table[k], factors[k]);
}

TEST(Samples, PulseModes) {
  for (int32_t mode : {0, 1}) {
    MeasurementRecord r = with_samples("80080080012", 3300);
    // A stale count shows that the mode sets the count itself.
    r.sample_count = 99;
    EXPECT_EQ(decode_samples(&r, mode), 1);
    ASSERT_EQ(r.sample_count, 3);  // the two trailing digits are not a sample
    EXPECT_EQ(r.raw[0], 0x800);
    // The pulse modes use 220 kOhm for channel 0 and 4990 ohms for the others,
    // whatever the record's load resistances.
    EXPECT_NEAR(r.value[0], 4.411764705882353, 1e-12);
    EXPECT_NEAR(r.value[1], 1e6 * 1650 / (4990 * 1700.0), 1e-9);
    EXPECT_EQ(r.value[2], r.value[1]);
    EXPECT_EQ(r.heater_temperature[0], 0);
    EXPECT_EQ(r.raw[3], 0);
  }
}

TEST(Samples, SteppedModesHeaterCode) {
  // The top six bits of a four-digit sample are the heater code and the low ten bits times 4 the
  // raw count. 8A00 has code 34, so 100 + 4 * 34 = 236, and 512 * 4 = 2048. Code 0 means heater 0,
  // not 100.
  struct Case {
    const char* digits;
    double raw, heater;
  } cases[] = {
      {"0400", 0, 104}, {"FFFF", 4092, 352}, {"03FF", 4092, 0}, {"0000", 0, 0}, {"8A00", 2048, 236},
  };
  for (int32_t mode : {2, 3}) {
    for (const Case& c : cases) {
      MeasurementRecord r = with_samples(c.digits, 3300);
      decode_samples(&r, mode);
      ASSERT_EQ(r.sample_count, 1);
      EXPECT_EQ(r.raw[0], c.raw) << c.digits;
      EXPECT_EQ(r.heater_temperature[0], c.heater) << c.digits;
    }
  }
  // Load resistance by channel from the record.
  MeasurementRecord r = with_samples("0200020002000200", 3300);
  // Only channel 1 is changed. Channels repeat 0, 1, 2, so sample 3 uses channel 0 again.
  r.load_resistance[1] = 1000;
  decode_samples(&r, 2);
  ASSERT_EQ(r.sample_count, 4);
  EXPECT_NEAR(r.value[0], 4.411764705882353, 1e-12);  // 220 kOhm
  EXPECT_NEAR(r.value[1], 1e6 * 1650 / (1000 * 1700.0), 1e-9);
  EXPECT_NEAR(r.value[2], 1e6 * 1650 / (4990 * 1700.0), 1e-9);
  EXPECT_EQ(r.value[3], r.value[0]);
}

TEST(Samples, SineModes) {
  std::string digits;
  for (int i = 0; i < 33; ++i) digits += "800";
  for (int32_t mode : {4, 5, 6, 7}) {
    MeasurementRecord r = with_samples(digits, 3300);
    // With 4990 ohms in all three slots the expected conductance does not depend on which slot a
    // mode reads.
    r.load_resistance[0] = 4990;
    r.tc = 200;
    r.td = 100;
    r.range_factor = 8;
    decode_samples(&r, mode);
    ASSERT_EQ(r.sample_count, 33);
    // The heater is tc + td * sine_table[k], with k wrapping after 32 samples: sample 8 gives 200
    // + 100, sample 32 is back at 200. Results below 104 become 0.
    EXPECT_EQ(r.heater_temperature[0], 200);
    EXPECT_EQ(r.heater_temperature[8], 300);
    EXPECT_EQ(r.heater_temperature[24], 0);  // 100 is below 104
    EXPECT_EQ(r.heater_temperature[4], 270);  // 200 + 70.7
    EXPECT_EQ(r.heater_temperature[20], 129);  // 200 - 70.7, truncated
    EXPECT_EQ(r.heater_temperature[32], 200);
    EXPECT_EQ(r.raw[5], 2048);
    // Mode 6 gives the ratio 8 / 1.6504 V, mode 7 raw / 70, and modes 4 and 5 the conductance at
    // 1650 mV.
    const double expected = mode == 6 ? 4.847301136363637 : mode == 7 ? 2048.0 / 70
                                                                       : 194.50666037958268;
    EXPECT_NEAR(r.value[5], expected, 1e-9) << mode;
  }
  // Clipping at 355 and a negative amplitude.
  MeasurementRecord r = with_samples("000000000", 3300);
  r.tc = 300;
  r.td = -100;
  decode_samples(&r, 4);
  EXPECT_EQ(r.heater_temperature[0], 300);
  EXPECT_EQ(r.heater_temperature[1], 280);  // 300 - 19.5, truncated toward zero
  // Twenty-five samples are needed to reach index 24, where the sine is -1 and a negative td adds
  // 100.
  r = with_samples(std::string(24 * 3, '0') + "000", 3300);
  r.tc = 355;
  r.td = -100;
  decode_samples(&r, 4);
  EXPECT_EQ(r.heater_temperature[24], 355);  // 455
  // Extreme heater fields stay in range.
  r = with_samples("000000", 3300);
  r.tc = -32768;
  r.td = 32767;
  decode_samples(&r, 4);
  EXPECT_EQ(r.heater_temperature[0], 0);
}

TEST(Samples, CountsAndClearing) {
  MeasurementRecord r = with_samples(std::string(255, '1'), 3000);
  for (int i = 0; i < 64; ++i) r.raw[i] = r.value[i] = r.heater_temperature[i] = 7;
  decode_samples(&r, 5);
  // The record holds at most 64 samples, whatever the text has room for.
  EXPECT_EQ(r.sample_count, 64);  // 85 samples present
  r = with_samples(std::string(255, '1'), 3300);
  decode_samples(&r, 2);
  // Four digits a sample: 255 / 4 leaves 63 whole ones.
  EXPECT_EQ(r.sample_count, 63);
  r = with_samples("12", 3300);
  decode_samples(&r, 0);
  EXPECT_EQ(r.sample_count, 0);
  // A mode above 7 clears and leaves the count.
  r = with_samples("800800", 3300);
  r.sample_count = 5;
  r.raw[3] = r.value[3] = r.heater_temperature[3] = 1;
  EXPECT_EQ(decode_samples(&r, 8), 1);
  EXPECT_EQ(r.sample_count, 5);
  EXPECT_EQ(r.raw[3], 0);
  EXPECT_EQ(r.value[3], 0);
  EXPECT_EQ(r.heater_temperature[3], 0);
  EXPECT_EQ(decode_samples(&r, -1), 1);
  EXPECT_EQ(r.sample_count, 5);
  // An unterminated sample text is read only within the record.
  std::memset(r.sample_text, '1', sizeof r.sample_text);
  decode_samples(&r, 2);
  EXPECT_EQ(r.sample_count, 64);
  // Three samples a channel would overflow 32 bits here; the count must still stop at 64.
  r.channel_count = 0xFFFFFFFFu;
  decode_samples_16(&r);
  EXPECT_EQ(r.sample_count, 64);
}

TEST(Samples, StepRecordSamples) {
  MeasurementRecord r = with_samples(std::string(31 * 4, '0'), 5120);
  r.channel_count = 10;
  decode_samples_16(&r);
  // Ten channels allow 30 samples, so the 31st in the text is ignored.
  EXPECT_EQ(r.sample_count, 30);
  r = with_samples("0FFF1000FFFF12", 5120);
  r.channel_count = 2;
  decode_samples_16(&r);
  // Two channels would allow six samples, but the text holds three whole ones and two spare
  // digits.
  ASSERT_EQ(r.sample_count, 3);
  EXPECT_EQ(r.raw[0], 4095);
  EXPECT_DOUBLE_EQ(r.value[0], 5.12);
  EXPECT_EQ(r.raw[2], 65535);
  EXPECT_DOUBLE_EQ(r.value[2], 65535 * 5.12 / 4095);
  EXPECT_EQ(r.heater_temperature[2], 0);
  r.channel_count = 0;
  decode_samples_16(&r);
  EXPECT_EQ(r.sample_count, 0);
}
