// Data-line decoder: every layout from a hand-built line, the prefix and
// markers, the field rules and the rejections. Lines are written field by
// field; the expected values are the hand-decoded fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/measurement.h"

namespace {

// Returns a record that was zeroed before decoding, so a field the layout leaves alone reads as 0
// in the checks. The result is tested with EXPECT, not ASSERT, because ASSERT can only be used in
// a function that returns void. After a failure the record still comes back and the caller's
// checks go on.
MeasurementRecord decode_ok(const std::string& line) {
  MeasurementRecord r{};
  EXPECT_EQ(decode_data_line(line.c_str(), &r), 1) << line;
  return r;
}

// Gives only the accept or reject result, on a fresh record per call, so no field left from an
// earlier line can influence it.
int32_t decode(const std::string& line) {
  MeasurementRecord r{};
  return decode_data_line(line.c_str(), &r);
}

// A count of 0 or less gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Day number of midnight, 1 January 2021: 0x5FEE6600 is 1609459200 seconds, or 18628 days of
// 86400, and Unix day 0 is 25569 on this scale, so 18628 + 25569 = 44197.
constexpr double OLE_2021_01_01 = 44197.0;  // Unix 0x5FEE6600

// Short 0xBB line: status, flag 8, number 00A, id DEADBEEF, 2021-01-01,
// RH 50, T -128, samples 0400 FFFF 03FF 8A00.
const std::string kBB = std::string("BB") + "03" + "8" + "00A" + "DEADBEEF" + "5FEE6600" + "32" +
                        "80" + "0400" + "FFFF" + "03FF" + "8A00";

}  // namespace

// All ones is the failure result for no leading digit, empty text, null or a width outside the
// accepted range (0, -3 and 15 fail, 14 works). "FFFFFFFF" gives the same value legitimately, so a
// caller cannot tell the two apart. A leading blank is skipped: " 5" gives 5.
TEST(HexField, ReadsUpToWidthAndStopsAtNonDigits) {
  struct Case {
    const char* text;
    int32_t n;
    uint32_t expected;
  } cases[] = {
      {"ABCDEF12", 8, 0xABCDEF12u}, {"abcdef12", 8, 0xABCDEF12u}, {"12345", 3, 0x123u},
      {"1G", 2, 0x1u},              {"G1", 2, 0xFFFFFFFFu},       {"", 2, 0xFFFFFFFFu},
      {"7", 4, 0x7u},               {"FFFFFFFF", 8, 0xFFFFFFFFu}, {"00000000000012", 14, 0x12u},
      {"1", 0, 0xFFFFFFFFu},        {"1", 15, 0xFFFFFFFFu},       {"1", -3, 0xFFFFFFFFu},
      {" 5", 2, 0x5u},              {"80", 2, 0x80u},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_hex_field(c.text, c.n), c.expected) << c.text << " " << c.n;
  EXPECT_EQ(parse_hex_field(nullptr, 2), 0xFFFFFFFFu);
}

TEST(HexField, DigitClassByExplicitRanges) {
  const char* digits = "0123456789ABCDEFabcdef";
  for (const char* p = digits; *p; ++p) EXPECT_EQ(is_hex_digit(*p), 1) << *p;
  // Besides the direct neighbours of the three digit ranges, the list holds values that a
  // narrowing or masking check would take for '0' (0x30): 0xB0 is 0x30 with the top bit set, and
  // 0x130 is 0x30 once cut to a byte.
  for (int32_t c : std::initializer_list<int32_t>{'/', ':', '@', 'G', '`', 'g', ' ', 0, -1, -48, 0x80, 0xB0, 0xFF, 0x130})
    EXPECT_EQ(is_hex_digit(c), 0) << c;
}

TEST(Decode, SineRatioLayout0x4x) {
  // type 43, status 85, id 0001E240, 2021-01-01, RH 50, T 22, tc C8 td 64 fr 05, samples.
  const MeasurementRecord r =
      decode_ok(std::string("43") + "85" + "0001E240" + "5FEE6600" + "32" + "16" + "C8" + "64" +
                "05" + "000" + "800" + "FFF");
  EXPECT_EQ(r.type, 0x43);
  EXPECT_EQ(r.wa, 1);
  // Status 0x85 splits into its top bit, which gives wa 1, and the low seven bits, which give
  // battery 5.
  EXPECT_EQ(r.battery, 5);
  EXPECT_EQ(r.flags, 0);
  EXPECT_EQ(r.number, 0);
  EXPECT_EQ(r.device_id, 123456u);
  EXPECT_DOUBLE_EQ(r.time_stamp, OLE_2021_01_01);
  EXPECT_STREQ(r.time_text, "");
  EXPECT_EQ(r.humidity, 50);
  EXPECT_EQ(r.temperature, 22);
  EXPECT_EQ(r.tc, 200);
  EXPECT_EQ(r.td, 100);
  EXPECT_EQ(r.fr, 5);
  EXPECT_EQ(r.full_scale, 3300);
  // The low nibble of the type selects the factor, and here 3 gives 8. The value is this factor
  // divided by the volts: 2048 * 3.3 / 4095 is 1.6504 V, hence 8 / 1.6504. This layout scales by
  // 4095, while the conductance layouts divide by 4096.
  EXPECT_EQ(r.range_factor, 8);
  for (double lr : r.load_resistance) EXPECT_EQ(lr, 0);
  EXPECT_STREQ(r.sample_text, "000800FFF");
  ASSERT_EQ(r.sample_count, 3);
  EXPECT_EQ(r.raw[0], 0);
  EXPECT_EQ(r.raw[1], 2048);
  EXPECT_EQ(r.raw[2], 4095);
  EXPECT_EQ(r.value[0], 500000);                 // zero volts: clipped ratio
  EXPECT_NEAR(r.value[1], 4.847301136363637, 1e-12);  // 8 / 1.6504 V
  EXPECT_EQ(r.value[2], -1);                     // 3.3 V is past 3.299 V
  EXPECT_EQ(r.heater_temperature[0], 200);
  EXPECT_EQ(r.heater_temperature[1], 219);  // 200 + 19.5, truncated
  EXPECT_EQ(r.heater_temperature[2], 238);  // 200 + 38.3
}

TEST(Decode, SineRawLayout0x6x) {
  // tc 00 stands for 256.
  const MeasurementRecord r = decode_ok(std::string("61") + "00" + "00000001" + "5FEE6600" +
                                        "32" + "16" + "00" + "0A" + "FF" + "046" + "08C");
  EXPECT_EQ(r.type, 0x61);
  EXPECT_EQ(r.range_factor, 2);
  EXPECT_EQ(r.full_scale, 3300);
  EXPECT_EQ(r.tc, 256);
  EXPECT_EQ(r.td, 10);
  EXPECT_EQ(r.fr, 255);
  ASSERT_EQ(r.sample_count, 2);
  // This layout gives raw / 70: 0x046 is 70 and 0x08C is 140. The range factor of 2 is stored but
  // does not enter the value.
  EXPECT_DOUBLE_EQ(r.value[0], 1.0);  // 70 / 70
  EXPECT_DOUBLE_EQ(r.value[1], 2.0);
  EXPECT_EQ(r.heater_temperature[0], 256);
}

TEST(Decode, RangeFactorByLowNibble) {
  // The factor doubles from 1 to 256 for nibbles 0 to 8. Nibble 9 breaks the pattern with 504, not
  // 512, and 10 to 15 give 0. The lines built below end after the heater fields, so they decode
  // with no samples and the zero factors meet no data.
  const double expected[16] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 504, 0, 0, 0, 0, 0, 0};
  for (int n = 0; n < 16; ++n) {
    char type[3];
    std::snprintf(type, sizeof type, "%02X", 0x40 + n);
    const MeasurementRecord r =
        decode_ok(std::string(type) + "00" + "00000001" + "5FEE6600" + "32" + "16" + "C8" + "64" + "00");
    EXPECT_EQ(r.range_factor, expected[n]) << type;
  }
}

TEST(Decode, PulseLayoutAB) {
  // status 7F, flag 9, number 123, id 00ABCDEF, 12:34:56 15/06/21, RH 40, T -10,
  // 21 samples (63 digits) and three more digits that are not copied.
  const std::string samples = "800" + repeat("001", 19) + "FFF";
  const MeasurementRecord r = decode_ok(std::string("AB") + "7F" + "9" + "123" + "00ABCDEF" +
                                        "123456150621" + "28" + "F6" + samples + "ABC");
  EXPECT_EQ(r.type, 0xAB);
  EXPECT_EQ(r.wa, 0);
  EXPECT_EQ(r.battery, 127);
  EXPECT_EQ(r.flags, 9);
  EXPECT_EQ(r.number, 0x123);
  EXPECT_EQ(r.device_id, 0x00ABCDEFu);
  EXPECT_STREQ(r.time_text, "123456150621");
  // The time text reads hour, minute, second, day, month, two-digit year. 12:34:56 is 45296
  // seconds, and 45296 / 86400 is the fraction .524259.
  EXPECT_NEAR(r.time_stamp, 44362.524259259255, 1e-9);  // Unix 0x60C89E70
  EXPECT_EQ(r.humidity, 40);
  EXPECT_EQ(r.temperature, -10);
  EXPECT_EQ(r.full_scale, 4095);
  EXPECT_EQ(std::string(r.sample_text), samples);
  ASSERT_EQ(r.sample_count, 21);
  EXPECT_EQ(r.raw[0], 2048);
  // Conductance is 1e6 * mV / (load * (3350 - mV)). Raw 2048 at full scale 4095 is 2048 * 4095 /
  // 4096 = 2047.5 mV, so on 220000 ohms the result is 2047.5e6 / (220000 * 1302.5) = 7.145.
  EXPECT_NEAR(r.value[0], 7.145349851683825, 1e-9);  // 220 kOhm channel
  EXPECT_EQ(r.raw[1], 1);
  EXPECT_EQ(r.value[1], 1);  // conductance floored at 1
  EXPECT_EQ(r.raw[20], 4095);
  EXPECT_EQ(r.value[20], -1);  // 4095 * 4095 / 4096 mV is past 3299 mV
  EXPECT_EQ(r.tc, 0);
  EXPECT_EQ(r.heater_temperature[0], 0);
}

TEST(Decode, PulseLayoutsCCtoCF) {
  // Fifteen samples over three channels in rotation: sample i belongs to channel i % 3. Samples 0
  // and 3 therefore use the 220 kOhm load, and samples 1 and 2 the 4990 ohm loads.
  const std::string samples45 = "800" + repeat("123", 14);
  // 0xCD, 77 characters: number 8005 AND 7FFF, odd type gives flag 4.
  {
    const std::string line = std::string("CD") + "00" + "8005" + "12345678" + "000000010100" +
                             "64" + "00" + samples45;
    // 77 characters is the shortest line read with a device id; with 76 or fewer, the type must be
    // 0xCE or 0xCF to have a layout. The length assertions keep the hand-built lines on the
    // intended side of that limit.
    ASSERT_EQ(line.size(), 77u);
    const MeasurementRecord r = decode_ok(line);
    EXPECT_EQ(r.type, 0xCD);
    EXPECT_EQ(r.flags, 4);
    EXPECT_EQ(r.number, 5);
    EXPECT_EQ(r.device_id, 0x12345678u);
    EXPECT_DOUBLE_EQ(r.time_stamp, 36526.0);
    EXPECT_EQ(r.humidity, 100);
    EXPECT_EQ(r.sample_count, 15);
    EXPECT_EQ(r.raw[1], 0x123);
    EXPECT_NEAR(r.value[0], 7.145349851683825, 1e-9);  // 220 kOhm channel
    EXPECT_NEAR(r.value[1], 19.058856414604275, 1e-9);  // 4990 ohms
    EXPECT_EQ(r.value[3], 1);  // 0.43 on 220 kOhm, floored at 1
  }
  // A long 0xCE line reads as 0xCC; 0xCF as 0xCD.
  for (const char* t : {"CE", "CF"}) {
    const MeasurementRecord r = decode_ok(std::string(t) + "00" + "0001" + "12345678" +
                                          "000000010100" + "64" + "00" + samples45);
    EXPECT_EQ(r.type, t[1] == 'E' ? 0xCC : 0xCD);
    EXPECT_EQ(r.flags, t[1] == 'E' ? 0 : 4);
    EXPECT_EQ(r.device_id, 0x12345678u);
  }
  // A short 0xCF line (69 to 76 characters): no id, time text at 8.
  {
    const std::string line = std::string("CF") + "81" + "0010" + "235959311299" + "0A" + "19" + samples45;
    ASSERT_EQ(line.size(), 69u);
    MeasurementRecord r{};
    // A nonzero id is put in first so that the 0 expected below proves the decoder clears it when
    // the layout carries none.
    r.device_id = 77;
    ASSERT_EQ(decode_data_line(line.c_str(), &r), 1);
    EXPECT_EQ(r.type, 0xCF);
    EXPECT_EQ(r.device_id, 0u);
    EXPECT_EQ(r.flags, 4);
    EXPECT_EQ(r.number, 16);
    EXPECT_EQ(r.wa, 1);
    EXPECT_EQ(r.battery, 1);
    EXPECT_STREQ(r.time_text, "235959311299");
    // Year digits 99 mean 1999, giving one second before day 36526, while 00 in the long line
    // above means 2000.
    EXPECT_NEAR(r.time_stamp, 36525.99998842592, 1e-9);
    EXPECT_EQ(r.humidity, 10);
    EXPECT_EQ(r.temperature, 25);
    EXPECT_EQ(r.sample_count, 15);
    EXPECT_EQ(r.raw[0], 2048);
    // Short 0xCE keeps its type; 0xCC or 0xCD of this length has no layout.
    EXPECT_EQ(decode_ok("CE" + line.substr(2)).type, 0xCE);
    EXPECT_EQ(decode("CC" + line.substr(2)), 0);
    EXPECT_EQ(decode("CD" + line.substr(2) + "1234567"), 0);  // 76 characters
  }
}

TEST(Decode, SteppedLayoutBB) {
  MeasurementRecord r{};
  ASSERT_EQ(decode_data_line(kBB.c_str(), &r), 1);
  EXPECT_EQ(r.type, 0xBB);
  EXPECT_EQ(r.wa, 0);
  EXPECT_EQ(r.battery, 3);
  EXPECT_EQ(r.flags, 8);
  EXPECT_EQ(r.number, 10);
  EXPECT_EQ(r.device_id, 0xDEADBEEFu);
  EXPECT_DOUBLE_EQ(r.time_stamp, OLE_2021_01_01);
  EXPECT_EQ(r.humidity, 50);
  EXPECT_EQ(r.temperature, -128);
  EXPECT_EQ(r.full_scale, 3300);
  EXPECT_EQ(r.load_resistance[0], 220000);
  EXPECT_EQ(r.load_resistance[1], 4990);
  EXPECT_EQ(r.load_resistance[2], 4990);
  ASSERT_EQ(r.sample_count, 4);
  // Each four-digit word holds two numbers. The low 10 bits times 4 are the raw value, and the
  // upper 6 bits n give the heater as 100 + 4n, except that n = 0 gives 0. For 0x8A00, n is 34 and
  // the low bits are 512, so raw is 2048 and the heater 236. For 0x03FF, n is 0 and raw is 1023 *
  // 4 = 4092.
  const double raw[4] = {0, 4092, 4092, 2048};
  const double heater[4] = {104, 352, 0, 236};
  const double value[4] = {0, 12413.45075472045, 12413.45075472045, 4.411764705882353};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.raw[i], raw[i]) << i;
    EXPECT_EQ(r.heater_temperature[i], heater[i]) << i;
    EXPECT_NEAR(r.value[i], value[i], 1e-9) << i;
  }
  // 0xBC: channel 0 has 4990 ohms.
  ASSERT_EQ(decode_data_line(("BC" + kBB.substr(2)).c_str(), &r), 1);
  EXPECT_EQ(r.load_resistance[0], 4990);
  // Sample 3 is on channel 0 again, so it shows the changed load: raw 2048 at full scale 3300 is
  // 1650 mV, and 3350 - 1650 leaves 1700.
  EXPECT_NEAR(r.value[3], 1e6 * 1650 / (4990 * 1700.0), 1e-9);
}

TEST(Decode, ShortSteppedLineReadsMissingFieldsAsAllOnes) {
  for (const char* t : {"BB", "EB"}) {
    MeasurementRecord r{};
    // Type, status, flag, number and id fill exactly 16 characters, the shortest length accepted.
    // The fields beyond the end come back as all ones and are then narrowed: 255 as an unsigned
    // byte, -1 as a signed one, and -1 second as a signed time.
    const std::string line = std::string(t) + "00" + "1" + "234" + "ABCDEF01";  // 16 characters
    ASSERT_EQ(decode_data_line(line.c_str(), &r), 1) << t;
    EXPECT_EQ(r.humidity, 255);
    EXPECT_EQ(r.temperature, -1);
    EXPECT_EQ(r.sample_count, 0);
    EXPECT_STREQ(r.sample_text, "");
    EXPECT_DOUBLE_EQ(r.time_stamp, 25569.0 - 1.0 / 86400);  // all ones: -1 second
    EXPECT_EQ(r.device_id, 0xABCDEF01u);
  }
}

TEST(Decode, FieldCutByEndOfLineReadsWhatIsThere) {
  // Humidity is the last character: one digit "7".
  MeasurementRecord r{};
  ASSERT_EQ(decode_data_line((std::string("BB") + "00" + "1" + "234" + "00000001" + "00000001" + "7").c_str(), &r), 1);
  // A field cut short keeps the digits it has, so "7" is 7 and not 0x70. Only a field with no
  // digit at all falls back to all ones, as the temperature does here.
  EXPECT_EQ(r.humidity, 7);
  EXPECT_EQ(r.temperature, -1);
  EXPECT_DOUBLE_EQ(r.time_stamp, 25569.0 + 1.0 / 86400);
}

TEST(Decode, StepRecord16) {
  // id 0000BEEF, 2021-01-01 unsigned, aux A5, two channels, six samples.
  const std::string head = std::string("16") + "0000BEEF" + "5FEE6600" + "A5" + "02";
  // Four digits a sample, taken whole: 0x1000 stays 4096, one above the 4095 that stands for the
  // full 5.12 V.
  const std::string six = std::string("0000") + "0FFF" + "1000" + "07FF" + "0001" + "0800";
  MeasurementRecord r{};
  // These values are planted to separate the fields this layout resets (humidity, tc) from those
  // it leaves as they were (wa, battery, load resistances). A caller that reuses a record sees the
  // latter from the previous line.
  r.wa = 1;
  r.battery = 42;
  r.load_resistance[0] = 12;
  r.humidity = 9;
  r.tc = 7;
  ASSERT_EQ(decode_data_line((head + six).c_str(), &r), 1);
  EXPECT_EQ(r.type, 0x16);
  EXPECT_EQ(r.device_id, 0xBEEFu);
  EXPECT_EQ(r.unix_time, 0x5FEE6600u);
  EXPECT_DOUBLE_EQ(r.time_stamp, OLE_2021_01_01);
  EXPECT_EQ(r.aux_code, 0xA5u);
  EXPECT_EQ(r.channel_count, 2u);
  EXPECT_EQ(r.full_scale, 5120);
  EXPECT_EQ(r.humidity, 0);
  EXPECT_EQ(r.temperature, 0);
  EXPECT_EQ(r.tc, 0);
  EXPECT_EQ(r.range_factor, 0);
  // No status byte and no load resistances: they keep what the record held.
  EXPECT_EQ(r.wa, 1);
  EXPECT_EQ(r.battery, 42);
  EXPECT_EQ(r.load_resistance[0], 12);
  ASSERT_EQ(r.sample_count, 6);
  const double raw[6] = {0, 4095, 4096, 2047, 1, 2048};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(r.raw[i], raw[i]);
    EXPECT_DOUBLE_EQ(r.value[i], raw[i] * 5.12 / 4095);
    EXPECT_EQ(r.heater_temperature[i], 0);
  }
  EXPECT_DOUBLE_EQ(r.value[1], 5.12);
  // Five samples are too few; a seventh is not read (three per channel).
  EXPECT_EQ(decode(head + six.substr(0, 20)), 0);
  ASSERT_EQ(decode_data_line((head + six + "0123").c_str(), &r), 1);
  EXPECT_EQ(r.sample_count, 6);
  // Ten channels want 30 samples; 31 present fill 30.
  ASSERT_EQ(decode_data_line((std::string("16") + "0000BEEF" + "5FEE6600" + "00" + "0A" +
                              repeat("0123", 31)).c_str(), &r), 1);
  EXPECT_EQ(r.sample_count, 30);
  // Eleven channels would need 33 samples, but the text holds at most 31.
  EXPECT_EQ(decode(std::string("16") + "0000BEEF" + "5FEE6600" + "00" + "0B" + repeat("0123", 40)), 0);
  // Zero channels: accepted with no samples.
  ASSERT_EQ(decode_data_line((std::string("16") + "0000BEEF" + "5FEE6600" + "00" + "00" + six).c_str(), &r), 1);
  EXPECT_EQ(r.sample_count, 0);
  // A missing channel count reads as 255.
  EXPECT_EQ(decode(std::string("16") + "0000BEEF" + "5FEE6600"), 0);
}

TEST(Decode, LongEBLayout) {
  // flag 5 becomes 4, number FFF, tc 63 is 355, td 64, fr 07, 255 digits and more.
  std::string samples;
  for (int i = 0; i < 85; ++i) samples += i == 0 ? "800" : "123";
  const std::string line = std::string("EB") + "10" + "5" + "FFF" + "00000001" + "5FEE6600" +
                           "32" + "16" + "63" + "64" + "07" + samples + "FFF";
  MeasurementRecord r{};
  ASSERT_EQ(decode_data_line(line.c_str(), &r), 1);
  EXPECT_EQ(r.type, 0xEB);
  EXPECT_EQ(r.flags, 4);
  EXPECT_EQ(r.number, 0xFFF);
  EXPECT_EQ(r.full_scale, 3000);
  for (double lr : r.load_resistance) EXPECT_EQ(lr, 4990);
  // A heater value below 100 has 256 added: 0x63 is 99 and becomes 355, while 0x64 is 100 and
  // stays.
  EXPECT_EQ(r.tc, 355);
  EXPECT_EQ(r.td, 100);
  EXPECT_EQ(r.fr, 7);
  EXPECT_EQ(std::strlen(r.sample_text), 255u);
  // The text keeps 255 digits, enough for 85 samples, but decoding stops at 64. Code that walks
  // the samples must go by sample_count and not by the text length.
  EXPECT_EQ(r.sample_count, 64);
  EXPECT_EQ(r.raw[0], 2048);
  EXPECT_NEAR(r.value[0], 162.48713643503223, 1e-9);
  EXPECT_EQ(r.heater_temperature[0], 355);
  // The heater follows tc + td * sin(2 pi i / 32) and is capped at 355. Sample 8 is the crest, 355
  // + 100, and is cut; sample 24 is the trough and is not.
  EXPECT_EQ(r.heater_temperature[8], 355);   // 455 clipped
  EXPECT_EQ(r.heater_temperature[24], 255);  // 355 - 100
  EXPECT_EQ(r.heater_temperature[32], 355);  // phase repeats
  EXPECT_EQ(r.raw[63], 0x123);

  // The flag digit of a long line.
  const struct {
    char digit;
    uint8_t flags;
  } flag_cases[] = {{'5', 4}, {'9', 9}, {'3', 0}, {'4', 0}, {'8', 8}, {'C', 12}, {'0', 0}, {'7', 0}};
  // On a long line digit 5 becomes 4, digits from 8 up are kept, and the other digits tried here
  // become 0. Index 4 is the flag digit, right after type and status.
  for (const auto& c : flag_cases) {
    std::string l = line;
    l[4] = c.digit;
    ASSERT_EQ(decode_data_line(l.c_str(), &r), 1);
    EXPECT_EQ(r.flags, c.flags) << c.digit;
  }

  // 119 characters: decodes like 0xBB (stepped, 4 digits a sample).
  const std::string short_line = line.substr(0, 119);
  ASSERT_EQ(decode_data_line(short_line.c_str(), &r), 1);
  // The short form stores the flag digit as it is, so the same 5 that gave 4 above stays 5.
  EXPECT_EQ(r.flags, 5);
  EXPECT_EQ(r.full_scale, 3300);
  EXPECT_EQ(r.load_resistance[0], 220000);
  EXPECT_EQ(r.tc, 0);
  // The sample text starts at 28, where the long form has its heater fields, so those digits are
  // read as samples here and tc stays 0. The 91 digits left make 22 words, with three digits over.
  EXPECT_EQ(r.sample_count, (119 - 28) / 4);
  ASSERT_EQ(decode_data_line(("EC" + short_line.substr(2)).c_str(), &r), 1);
  EXPECT_EQ(r.load_resistance[0], 4990);
  ASSERT_EQ(decode_data_line(("EC" + line.substr(2)).c_str(), &r), 1);
  EXPECT_EQ(r.type, 0xEC);
  EXPECT_EQ(r.sample_count, 64);
}

TEST(Decode, SineConductanceLayoutsFxAnd8x) {
  const std::string tail = std::string("00") + "00000005" + "00000000" + "32" + "16" + "C8" + "64" + "00" + "800";
  struct Case {
    const char* type;
    double full_scale;
    double load0;
  } cases[] = {{"F0", 3300, 4990}, {"F1", 3300, 4990}, {"F2", 3300, 4990}, {"80", 4095, 4990},
               {"83", 4095, 4990}, {"84", 4095, 220000}, {"88", 3000, 4990}, {"8C", 3000, 220000},
               {"8F", 3000, 220000}};
  for (const Case& c : cases) {
    MeasurementRecord r{};
    // Unix time 0 is outside no window here: 1 January 1970.
    ASSERT_EQ(decode_data_line((std::string(c.type) + tail).c_str(), &r), 1) << c.type;
    EXPECT_EQ(r.full_scale, c.full_scale) << c.type;
    EXPECT_EQ(r.load_resistance[0], c.load0) << c.type;
    EXPECT_EQ(r.load_resistance[1], 4990);
    EXPECT_EQ(r.load_resistance[2], 4990);
    EXPECT_EQ(r.device_id, 5u);
    EXPECT_DOUBLE_EQ(r.time_stamp, 25569.0);
    EXPECT_EQ(r.tc, 200);
    ASSERT_EQ(r.sample_count, 1);
    EXPECT_EQ(r.heater_temperature[0], 200);
    const double v = 2048 * c.full_scale / 4096;
    // The load cancels nothing here: the same 2048 counts give a different result for each pair of
    // full scale and load, so a wrong choice of either shows up in the value.
    EXPECT_NEAR(r.value[0], 1e6 * v / (c.load0 * (3350 - v)), 1e-9) << c.type;
  }
  EXPECT_NEAR(decode_ok("F1" + tail).value[0], 194.50666037958268, 1e-9);
  EXPECT_EQ(decode("F3" + tail), 0);
}

TEST(Decode, PrefixAndMarkers) {
  // The prefix is recognised by position: '[' at 0, '>' at 10 and ']' at 19. After it, blanks and
  // tabs are skipped, then at most one ">D:" and at most one ">S:", in that order.
  const std::string prefix = "[123456789>12345678]";
  ASSERT_EQ(prefix.size(), 20u);
  struct Case {
    std::string line;
    int32_t accepted;
  } cases[] = {
      {prefix + kBB, 1},
      {prefix + " \t \t" + kBB, 1},
      {prefix + "\t>D:>S:" + kBB, 1},
      {">D:" + kBB, 1},
      {">S:" + kBB, 1},
      {">D:>S:" + kBB, 1},
      {">S:>D:" + kBB, 0},               // only >S: is skipped
      {">D:>D:" + kBB, 0},
      {"[123456789>1234567X" + kBB, 0},  // no ']' at 19: no prefix
      {"[123456789X12345678]" + kBB, 0},
      {"[12345>7]" + kBB, 0},            // shorter than the prefix
      {prefix, 0},
      {prefix + ">D:", 0},
      {" " + kBB, 0},                    // blanks only after a prefix
  };
  for (const Case& c : cases) {
    MeasurementRecord r{};
    EXPECT_EQ(decode_data_line(c.line.c_str(), &r), c.accepted) << c.line;
    if (c.accepted) {
      // The id is checked as well as the result, because a start found one character off could
      // still yield an accepted line with shifted fields.
      EXPECT_EQ(r.device_id, 0xDEADBEEFu) << c.line;
    }
  }
}

TEST(Decode, FieldRules) {
  // 24 characters: type, status, id, time, humidity and temperature. The cases below append to it
  // or cut it at fixed positions: 4 is just past the status and 22 is where the temperature
  // starts.
  const std::string base = std::string("F0") + "00" + "00000005" + "5FEE6600" + "32" + "16";
  const struct {
    const char* tc;
    int16_t expected;
  } tc_cases[] = {{"63", 355}, {"64", 100}, {"00", 256}, {"FF", 255}, {"C8", 200}};
  for (const auto& c : tc_cases) EXPECT_EQ(decode_ok(base + c.tc + "0000").tc, c.expected) << c.tc;
  // A heater field that does not parse reads as -1; tc then gets 256 more.
  const MeasurementRecord bad = decode_ok(base + "ZZZZZZ");
  // The failed field is -1, which is below 100, so the usual correction applies: -1 + 256 = 255.
  // td and fr have no such correction and keep -1.
  EXPECT_EQ(bad.tc, 255);
  EXPECT_EQ(bad.td, -1);
  EXPECT_EQ(bad.fr, -1);

  const struct {
    const char* status;
    uint8_t wa, battery;
  } status_cases[] = {{"80", 1, 0}, {"7F", 0, 127}, {"FF", 1, 127}, {"00", 0, 0}, {"ZZ", 1, 127}};
  // "ZZ" reads as all ones, so an unreadable status looks the same as "FF".
  for (const auto& c : status_cases) {
    const MeasurementRecord r = decode_ok(std::string("F0") + c.status + base.substr(4));
    EXPECT_EQ(r.wa, c.wa) << c.status;
    EXPECT_EQ(r.battery, c.battery) << c.status;
  }
  const struct {
    const char* digits;
    int8_t t;
  } temp_cases[] = {{"80", -128}, {"F6", -10}, {"7F", 127}, {"00", 0}, {"FF", -1}};
  for (const auto& c : temp_cases)
    EXPECT_EQ(decode_ok(base.substr(0, 22) + c.digits).temperature, c.t) << c.digits;

  // The sample text is cut at its first character that is not a hex digit.
  const MeasurementRecord cut = decode_ok(base + "C86400" + "12G456");
  EXPECT_STREQ(cut.sample_text, "12");
  // Two digits do not fill a three-digit sample, so nothing is decoded, yet the line is accepted.
  EXPECT_EQ(cut.sample_count, 0);
  // Sample text up to 127 digits for the short layouts: 42 samples.
  const MeasurementRecord many = decode_ok(base + "C86400" + repeat("1", 200));
  EXPECT_EQ(std::strlen(many.sample_text), 127u);
  // 127 / 3 is 42 samples with one digit over, which is dropped.
  EXPECT_EQ(many.sample_count, 42);
}

TEST(Decode, ResetsAndKeepsFields) {
  MeasurementRecord r{};
  r.tc = 9;
  r.td = 9;
  r.fr = 9;
  r.range_factor = 9;
  r.full_scale = 9;
  r.load_resistance[1] = 77;
  r.channel_count = 3;
  std::strcpy(r.time_text, "old");
  // A rejected line of no layout still resets.
  EXPECT_EQ(decode_data_line("ZZ34567890123456789", &r), 0);
  EXPECT_EQ(r.tc, 0);
  EXPECT_EQ(r.td, 0);
  EXPECT_EQ(r.fr, 0);
  EXPECT_EQ(r.range_factor, 0);
  EXPECT_EQ(r.full_scale, 4095);
  EXPECT_EQ(r.type, 0xFF);
  EXPECT_EQ(r.load_resistance[1], 77);
  // An 0xAB line writes no load resistance and no channel count.
  const std::string ab = std::string("AB") + "00" + "0" + "001" + "00000001" + "120000010121" +
                         "32" + "16" + repeat("400", 15);
  ASSERT_EQ(decode_data_line(ab.c_str(), &r), 1);
  EXPECT_EQ(r.load_resistance[1], 77);
  EXPECT_EQ(r.channel_count, 3u);
  // A Unix-time layout stores the empty time text.
  ASSERT_EQ(decode_data_line(kBB.c_str(), &r), 1);
  EXPECT_STREQ(r.time_text, "");
  // Null arguments write nothing.
  r.tc = 5;
  // With a null line the record is not even reset, unlike with a line that is present but
  // rejected.
  EXPECT_EQ(decode_data_line(nullptr, &r), 0);
  EXPECT_EQ(r.tc, 5);
  EXPECT_EQ(decode_data_line(kBB.c_str(), nullptr), 0);
}

TEST(Decode, Rejections) {
  // The pieces below come from lines that decode, so each case differs from an accepted one by the
  // fault it names. With s15.substr(1), for instance, the 0xAB line has 76 characters instead of
  // 77.
  const std::string ab_tail = std::string("00") + "0" + "001" + "00000001";
  const std::string s15 = repeat("400", 15);
  const std::string sine = std::string("00") + "00000001";
  struct Case {
    const char* why;
    std::string line;
  } cases[] = {
      {"empty", ""},
      {"15 characters", kBB.substr(0, 15)},
      {"15 characters 0x16", std::string("16") + "0000BEEF" + "5FEE6"},
      {"unknown type AA", "AA" + kBB.substr(2)},
      {"unknown type 00", "00" + kBB.substr(2)},
      {"unknown type F3", "F3" + kBB.substr(2)},
      {"not a type", "ZZ" + kBB.substr(2)},
      {"0xAB shorter than 77", "AB" + ab_tail + "120000010121" + "3216" + s15.substr(1)},
      {"time text letter", "AB" + ab_tail + "12A000010121" + "3216" + s15},
      {"time text day 32", "AB" + ab_tail + "120000320121" + "3216" + s15},
      {"time text on the epoch", "AB" + ab_tail + "000000010170" + "3216" + s15},
      {"0x4x on 31 Dec 1999", "40" + sine + "386BF200" + "3216C86400" + "800"},
      {"0x6x after 1 Jan 2037", "60" + sine + "7E083580" + "3216C86400" + "800"},
      {"0x4x negative time", "41" + sine + "FFFFFFFF" + "3216C86400" + "800"},
      {"0x16 after 1 Jan 2037", std::string("16") + "0000BEEF" + "7E083580" + "0000"},
      {"0x16 before 2000", std::string("16") + "0000BEEF" + "386BF200" + "0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.line), 0) << c.why << ": " << c.line;
  // The window bounds themselves are inside; other layouts have no window.
  EXPECT_EQ(decode("40" + sine + "386D4380" + "3216C86400" + "800"), 1);
  // 0x7E06E400 is midnight on 1 January 2037. The rejected 0x7E083580 is 86400 seconds later, as
  // 0x386BF200 is 86400 before the lower bound 0x386D4380.
  EXPECT_EQ(decode("40" + sine + "7E06E400" + "3216C86400" + "800"), 1);
  // The final "0000" is aux code 0 and zero channels, so no samples are needed. The same tail on
  // the rejected 0x16 lines leaves the time as the sole reason for their rejection.
  EXPECT_EQ(decode(std::string("16") + "0000BEEF" + "7E06E400" + "0000"), 1);
  EXPECT_EQ(decode("BB" + kBB.substr(2, 14) + "386BF200"), 1);
  EXPECT_EQ(decode("F0" + sine + "386BF200" + "3216C86400" + "800"), 1);
}
