// Random, truncated and over-long data lines through the decoder, the time
// text reader and every row builder: no crash and no sanitizer report. Each
// line lives in a heap block of exactly its size, so any read past its
// terminator is caught.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "records/samples.h"
#include "records/timeconv.h"
#include "records/value_rows.h"

namespace {

// The project's 15-bit generator, seeded per test.
struct Draw {
  uint32_t state;
  uint32_t next() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

std::unique_ptr<char[]> exact_copy(const std::string& s) {
  std::unique_ptr<char[]> p(new char[s.size() + 1]);
  std::memcpy(p.get(), s.c_str(), s.size() + 1);
  return p;
}

// Runs one line through everything that reads data lines.
void feed(const std::string& s) {
  const std::unique_ptr<char[]> line = exact_copy(s);
  MeasurementRecord r{};
  double out[300];
  const int32_t ok = decode_data_line(line.get(), &r);
  if (ok) {
    ASSERT_GE(r.sample_count, 0);
    ASSERT_LE(r.sample_count, 64);
    ASSERT_LT(std::strlen(r.sample_text), sizeof r.sample_text);
    ASSERT_LT(std::strlen(r.time_text), sizeof r.time_text);
  }
  ASSERT_EQ(line_to_basic_values(out, line.get(), &r), ok);
  ASSERT_LE(line_to_pulse_values(out, line.get()), VALUE_ROW_MAX_VALUES);
  ASSERT_LE(line_to_stepped_values(out, line.get()), VALUE_ROW_MAX_VALUES);
  for (int32_t sensor = 0; sensor < 3; ++sensor) {
    ASSERT_LE(line_to_sinoid_values(sensor, out, line.get()), VALUE_ROW_MAX_VALUES);
    ASSERT_LE(line_to_pwr_values(sensor, out, line.get()), VALUE_ROW_MAX_VALUES);
  }
  parse_time_stamp(line.get());
  for (int32_t n = -1; n <= 16; ++n) parse_hex_field(line.get(), n);
}

const char* const kValidLines[] = {
    "4385" "0001E240" "5FEE6600" "3216C86405" "000800FFF",
    "6100" "00000001" "5FEE6600" "321600" "0AFF046" "08C",
    "AB7F9123" "00ABCDEF" "123456150621" "28F6" "800001001001001001001001001001001001001001001001001001001001FFF",
    "CD008005" "12345678" "000000010100" "6400" "800123123123123123123123123123123123123123123",
    "CF810010" "235959311299" "0A19" "800123123123123123123123123123123123123123123",
    "BB038" "00A" "DEADBEEF" "5FEE6600" "3280" "0400FFFF03FF8A00",
    "16" "0000BEEF" "5FEE6600" "A502" "00000FFF100007FF00010800",
    "EB105FFF" "00000001" "5FEE6600" "3216636407"
    "800123123123123123123123123123123123123123123123123123123123123123123123123123123123123123123123",
    "F100" "00000005" "00000000" "3216C86400" "800",
    "8C00" "00000005" "5FEE6600" "3216C86400" "800800",
    "[123456789>12345678] \t>D:>S:BB038" "00A" "DEADBEEF" "5FEE6600" "3280" "0400",
};

}  // namespace

TEST(RecordsRandomInput, TruncatedAndExtendedValidLines) {
  for (const char* valid : kValidLines) {
    const std::string s = valid;
    for (size_t n = 0; n <= s.size(); ++n) feed(s.substr(0, n));
    // Over-long: the same line followed by many digits or by noise.
    feed(s + std::string(5000, 'F'));
    feed(s + std::string(5000, '0'));
    feed(s + std::string(300, 'Z'));
    // Each character in turn replaced by something that is not a digit.
    for (size_t k = 0; k < s.size(); ++k) {
      for (char c : {'G', ' ', '\t', '\xFF', '-', '+', 'x'}) {
        std::string t = s;
        t[k] = c;
        feed(t);
      }
    }
  }
}

TEST(RecordsRandomInput, RandomLines) {
  Draw d{12345};
  const std::string alphabet = "0123456789ABCDEFabcdef0123456789ABCDEF[]>:DS \t-+xXGZ\r\n#\x80\xFF";
  const char* const types[] = {"40", "4F", "60", "6A", "AB", "CC", "CD", "CE", "CF", "BB", "BC",
                               "16", "EB", "EC", "F0", "F1", "F2", "80", "8F", "[", ">D:", ">S:"};
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    if (d.below(4) != 0) s = types[d.below(sizeof types / sizeof types[0])];
    const uint32_t len = d.below(8) == 0 ? d.below(2000) : d.below(300);
    for (uint32_t i = 0; i < len; ++i) {
      // Mostly hex digits, so that many lines get deep into a layout.
      s += d.below(8) != 0 ? "0123456789ABCDEF"[d.below(16)] : alphabet[d.below(alphabet.size())];
    }
    feed(s);
  }
}

TEST(RecordsRandomInput, RandomRecordsThroughSampleDecoders) {
  Draw d{777};
  for (int round = 0; round < 3000; ++round) {
    MeasurementRecord r{};
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&r);
    for (size_t i = 0; i < sizeof r; ++i) bytes[i] = static_cast<unsigned char>(d.next());
    // Doubles of random bits may be NaN or huge; conversions must stay defined.
    for (int32_t mode = 0; mode < SAMPLE_MODE_COUNT; ++mode) {
      decode_samples(&r, mode);
      ASSERT_LE(r.sample_count, 64);
    }
    decode_samples(&r, -1);
    decode_samples(&r, 8);
    decode_samples_16(&r);
    ASSERT_LE(r.sample_count, 64);
  }
}

TEST(RecordsRandomInput, RandomTimeTexts) {
  Draw d{99};
  const std::string alphabet = "0123456789 -+:/A\t";
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    const uint32_t len = d.below(16);
    for (uint32_t i = 0; i < len; ++i) s += alphabet[d.below(alphabet.size())];
    const std::unique_ptr<char[]> text = exact_copy(s);
    const double t = parse_time_stamp(text.get());
    ASSERT_TRUE(t == 0.0 || (t >= 25568 && t <= 61729 + 366)) << s;
  }
}
