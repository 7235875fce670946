// Locale-independent number text against the C library in the C locale, and
// the reading of every number form the files use.
#include "support/numtext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Checks the number formatting and reading functions against the C library where that gives the
// same text, and against hand-written results where it does not. The helpers mine and libc pass
// one format and value through the two formatters, so a test can compare the strings. Those
// comparisons need LC_NUMERIC to be "C", the state a program starts in; the last test changes it
// and sets it back.
std::string mine(const char* fmt, double v) {
  char buf[512];
  text_snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

std::string libc(const char* fmt, double v) {
  // The longest text here is 1e300 under "%f": 301 digits, the point and six decimals, 308
  // characters, so nothing is cut.
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

TEST(NumText, DoublesFormatAsTheCLibraryDoes) {
  const char* formats[] = {"%f", "%lf", "%e", "%g", "%G", "%E", "%.3f", "%10.4f", "%-10.2e|", "%+g",
                           "% f", "%012.3f", "%.0f", "%#.0f", "%.15g", "%.17g", "%20.10e", "%.0e",
                           "%a", "%8.3g", "%-8.3g|", "%+012.4e", "%.1g", "%g"};
  // Ties and carries are included: "%.0f" turns 2.5 into "2", and "%g" carries 999999.5 over to
  // "1e+06".
  const double values[] = {0.0, -0.0, 1.0, -1.5, 3.14159265358979, 1e-300, 1e300, 123456789.0,
                           0.000123456, 9.9999999, 0.5, 2.5, -1234.5678, 1e21, 5e-324, 100000.0,
                           999999.5, 1e-5};
  for (const char* f : formats) {
    for (double v : values) {
      EXPECT_EQ(mine(f, v), libc(f, v)) << f << " " << v;
    }
  }
}

// Literals stand in for libc here because C libraries may print the sign of a NaN. The zero flag
// does not apply to these values: "-inf" in a field of six gets two blanks.
TEST(NumText, NonFiniteValuesHaveOneSpelling) {
  EXPECT_EQ(mine("%f", std::nan("")), "nan");
  EXPECT_EQ(mine("%f", -std::nan("")), "nan");
  EXPECT_EQ(mine("%e", HUGE_VAL), "inf");
  EXPECT_EQ(mine("%g", -HUGE_VAL), "-inf");
  EXPECT_EQ(mine("%6.2f", HUGE_VAL), "   inf");
  EXPECT_EQ(mine("%06.2f", -HUGE_VAL), "  -inf");
  EXPECT_EQ(mine("%G", std::nan("")), "NAN");
}

TEST(NumText, MixedConversions) {
  char buf[256];
  // Arguments must have exactly the type their conversion names; one fetched with the wrong size
  // would shift those after it. "%%" takes none.
  int n = text_snprintf(buf, sizeof buf, "%s=%d %5X %-4s| %c %%%.2f %lu %lld %zu", "ab", -42, 0xBEEFu, "x",
                        'q', 2.345, 7ul, -9ll, size_t{3});
  char ref[256];
  std::snprintf(ref, sizeof ref, "%s=%d %5X %-4s| %c %%%.2f %lu %lld %zu", "ab", -42, 0xBEEFu, "x", 'q',
                2.345, 7ul, -9ll, size_t{3});
  EXPECT_STREQ(buf, ref);
  EXPECT_EQ(n, static_cast<int>(std::string(ref).size()));
}

TEST(NumText, TruncationKeepsTerminatorAndCountsFullLength) {
  char buf[8];
  int n = text_snprintf(buf, sizeof buf, "%s %f", "abcdef", 1.0);
  // "abcdef", a blank and "1.000000" make 6 + 1 + 8 = 15; the eight bytes keep seven characters
  // and the terminator.
  EXPECT_EQ(n, 15);
  EXPECT_STREQ(buf, "abcdef ");
  EXPECT_EQ(text_snprintf(nullptr, 0, "%d", 12345), 5);
  char wide[400];
  text_snprintf(wide, sizeof wide, "%300d|", 1);
  EXPECT_EQ(std::string(wide).size(), 301u);
}

TEST(NumText, StrtodReadsEveryForm) {
  struct Case {
    const char* text;
    double value;
    // Characters up to the end of the number, leading blanks included; 0 when there is no number.
    // An exponent without digits is not consumed, so "1e+" gives 1.
    int consumed;
  } cases[] = {
      {"1.5", 1.5, 3},        {"  -2e3x", -2000.0, 6}, {"+.5", 0.5, 3},     {"7.", 7.0, 2},
      {"1e", 1.0, 1},         {"1e+", 1.0, 1},         {"0x1p4", 16.0, 5},  {"0x", 0.0, 1},
      {"inf", HUGE_VAL, 3},   {"-Infinity", -HUGE_VAL, 9}, {"1e999", HUGE_VAL, 5},
      {"1e-999", 0.0, 6},     {"\t\r\n3", 3.0, 4},     {"abc", 0.0, 0},     {"", 0.0, 0},
      {"-", 0.0, 0},          {".", 0.0, 0},           {"0.000000000000000000000000000001e-400", 0.0, 37},
  };
  for (const Case& c : cases) {
    const char* end = nullptr;
    double v = text_strtod(c.text, &end);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(end - c.text, c.consumed) << c.text;
    char* ref_end = nullptr;
    // Running the C library over the same rows checks the expected values themselves.
    EXPECT_EQ(std::strtod(c.text, &ref_end), c.value) << c.text;
    EXPECT_EQ(ref_end - c.text, c.consumed) << c.text;
  }
  const char* end = nullptr;
  EXPECT_TRUE(std::isnan(text_strtod("nan(abc) ", &end)));
  EXPECT_STREQ(end, " ");
  EXPECT_TRUE(std::isnan(text_strtod("NaN", nullptr)));
}

// Seventeen significant digits identify any double, so reading them back must give an equal value,
// down to the smallest denormal and up to the largest finite double.
TEST(NumText, RoundTripOfShortestAndSeventeenDigits) {
  const double values[] = {0.1, 1.0 / 3.0, 6.02214076e23, -4.9e-324, 1.7976931348623157e308};
  for (double v : values) {
    char buf[64];
    text_snprintf(buf, sizeof buf, "%.17g", v);
    EXPECT_EQ(text_strtod(buf, nullptr), v) << buf;
  }
}

// The shortest text that reads back exactly: fixed or exponent form,
// whichever is shorter, worked out by hand; random doubles of every
// magnitude read back bit for bit; a buffer too small gives -1 and "".
TEST(NumText, ShortestTextReadsBackExactly) {
  struct Case {
    double v;
    const char* text;
  };
  // For -20000000 the fixed form has 9 characters and "-2e+07" has 6; for 434003240 the fixed form
  // has 9 and "4.3400324e+08" has 13.
  const Case cases[] = {
      {434003240, "434003240"},
      {-20000000, "-2e+07"},
      {1e8, "1e+08"},
      {123456789.5, "123456789.5"},
      {1e20, "1e+20"},
      {0.1, "0.1"},
      {-0.0, "-0"},
      {1e23, "1e+23"},
      {4.9e-324, "5e-324"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
      {NAN, "nan"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
  };
  for (const Case& c : cases) {
    char buf[32];
    EXPECT_EQ(text_shortest(buf, sizeof buf, c.v), static_cast<int>(std::strlen(c.text)));
    EXPECT_STREQ(buf, c.text);
  }
  std::mt19937_64 gen(7);
  for (int i = 0; i < 20000; ++i) {
    // Random bits, not random values, spread the doubles over all exponents.
    uint64_t bits = gen();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    char buf[32];
    const int n = text_shortest(buf, sizeof buf, v);
    ASSERT_GT(n, 0);
    // Sign, 17 digits, point and an exponent such as "e-308" add up to 24.
    ASSERT_LE(n, 24);
    const char* end = nullptr;
    const double back = text_strtod(buf, &end);
    // Comparing bytes also tells -0.0 from 0.0, which == does not.
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << buf;
    ASSERT_EQ(end, buf + n) << buf;
  }
  char small[9] = "xxxxxxxx";
  EXPECT_EQ(text_shortest(small, sizeof small, 434003240), -1);  // needs 10 with the terminator
  EXPECT_STREQ(small, "");
  char fits[10];
  EXPECT_EQ(text_shortest(fits, sizeof fits, 434003240), 9);
  EXPECT_STREQ(fits, "434003240");
}

TEST(NumText, ScanningSequencesAndIntegers) {
  double v[11] = {};
  EXPECT_EQ(text_scan_doubles(" 1 2 3 4 5 6 7 8 9 10 11 tail", v, 11), 11);
  EXPECT_EQ(v[10], 11.0);
  EXPECT_EQ(text_scan_doubles(" 000 000 x", v, 11), 2);
  EXPECT_EQ(text_scan_doubles("", v, 11), 0);

  int32_t i = 0;
  const char* end = nullptr;
  EXPECT_EQ(text_scan_int32(" -2147483648", &i, &end), 1);
  EXPECT_EQ(i, INT32_MIN);
  EXPECT_EQ(text_scan_int32("2147483648", &i, &end), 0);
  // Too large even for 64 bits, so a wider intermediate integer would not be enough to detect it.
  EXPECT_EQ(text_scan_int32("99999999999999999999", &i, &end), 0);
  EXPECT_EQ(text_scan_int32("x", &i, &end), 0);

  uint32_t h = 0;
  EXPECT_EQ(text_scan_hex32("ffFF00aa", &h, &end), 1);
  EXPECT_EQ(h, 0xFFFF00AAu);
  EXPECT_EQ(text_scan_hex32("0x1G", &h, &end), 1);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(*end, 'G');
  // Nine digits keep the low 32 bits: 0x123456789 becomes 0x23456789.
  EXPECT_EQ(text_scan_hex32("123456789", &h, &end), 1);
  EXPECT_EQ(h, 0x23456789u);
  EXPECT_EQ(text_scan_hex32("-1", &h, &end), 1);
  EXPECT_EQ(h, 0xFFFFFFFFu);
  EXPECT_EQ(text_scan_hex32("zz", &h, &end), 0);
}

TEST(NumText, IndependentOfTheLocale) {
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  // The C library now writes and reads a comma; the number text does not.
  char library[32];
  // These two results show that the comma is really in force; they are checked after the locale is
  // set back.
  std::snprintf(library, sizeof library, "%.2f", 1.5);
  const double library_read = std::strtod("1,25", nullptr);
  EXPECT_EQ(mine("%.2f", 1.5), "1.50");
  EXPECT_EQ(text_strtod("1.25", nullptr), 1.25);
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_STREQ(library, "1,50");
  EXPECT_EQ(library_read, 1.25);
}

}  // namespace
