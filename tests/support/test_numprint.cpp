// ffpout: a table of numbers, fields and the exact text they print.
#include "support/numprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string ffpout_text(double x, int32_t width, int32_t prec) {
  FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  ffpout(f, x, width, prec);
  std::rewind(f);
  std::string out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out += static_cast<char>(c);
  std::fclose(f);
  return out;
}

TEST(Ffpout, FieldsOfTheTable) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double x;
    int32_t width, prec;
    const char* text;
  } cases[] = {
      {3.14159265, 10, 6, "  3.141593"},
      {-2.5, 10, 6, " -2.500000"},
      {123.456, 10, 6, "  123.4560"},  // the decimals shrink to those that fit
      {100.0, 10, 6, "  100.0000"},    // three digits counted in full
      {1000.0, 8, 6, "  1000.0"},
      {999.0, 8, 6, "  999.00"},
      {1e9, 10, 6, "  ********"},
      {-1e9, 10, 6, "  ********"},
      {999999999.0, 10, 6, "  ********"},
      {99999999.0, 10, 6, "  99999999"},
      {-99999999.0, 10, 6, " -99999999"},
      {123.4, 5, 2, "  123"},          // no decimal fits: no point
      {9.9999996, 10, 6, "  10.000000"},  // a carry widens the field by one
      {0.0, 10, 6, "  0.000000"},
      {0.5, 4, 6, "   0"},
      {0.25, 10, 2, "      0.25"},
      {12.0, 10, 0, "        12"},
      {2.5, 10, -1, "         2"},  // a negative precision means no decimals
      {1e300, 10, 6, "  ********"},
      // Beyond 1e22 the digits are counted from the exact whole number: the
      // double nearest 1e23 has 23 digits, which a field of 25 holds.
      {1e22, 25, 6, "  10000000000000000000000"},
      {1e23, 25, 6, "  99999999999999991611392"},
      {-1e23, 25, 6, " -99999999999999991611392"},
      {1e24, 25, 6, "  ***********************"},
      {std::nan(""), 10, 6, "       nan"},
      {inf, 10, 6, "       inf"},
      {-inf, 10, 6, "      -inf"},
      {-inf, 4, 6, "  **"},
      {inf, 4, 6, " inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ffpout_text(c.x, c.width, c.prec), c.text);
  }
}

TEST(Ffpout, FieldBelowFourPrintsNothing) {
  for (int32_t width : {3, 0, -5, INT32_MIN}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ffpout_text(1.0, width, 6), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), " -> ffpout(): Field too small\n");
  }
}

// Whatever fits, the text is width characters and reads back within half a
// unit of its last decimal.
TEST(Ffpout, TextFillsTheFieldAndReadsBack) {
  for (int32_t width = 4; width <= 14; ++width) {
    for (double x : {0.001234, -0.5, 7.77777, -42.123, 1234.5678, 31415.9265, -271828.18}) {
      const std::string text = ffpout_text(x, width, 6);
      SCOPED_TRACE(text);
      EXPECT_EQ(text.size(), static_cast<size_t>(width));
      if (text.find('*') != std::string::npos) continue;
      const size_t point = text.find('.');
      const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
      EXPECT_NEAR(std::stod(text), x, 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9));
    }
  }
}

// ffpout_fits says beforehand what ffpout prints: the number itself, or
// stars. Numbers on both sides of every power
// of ten that can fill a field, signs, rounding carries and non-finite
// values.
TEST(Ffpout, FitsTellsWhetherTheNumberIsPrinted) {
  std::vector<double> values = {0.0, -0.0, 0.5, 9.9999996, -9.9999996,
                                std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
  for (double p = 10.0; p <= 1e16; p *= 10.0) {
    for (double x : {p, std::nextafter(p, 0.0), p - 0.4, p + 0.5}) {
      values.push_back(x);
      values.push_back(-x);
    }
  }
  for (double x : values) EXPECT_FALSE(ffpout_fits(x, 3)) << x;  // ffpout prints nothing
  for (int32_t width = 4; width <= 14; ++width) {
    for (double x : values) {
      const std::string text = ffpout_text(x, width, 6);
      SCOPED_TRACE(testing::Message() << width << " " << x << " '" << text << "'");
      const bool printed = text.find('*') == std::string::npos;
      EXPECT_EQ(ffpout_fits(x, width), printed);
    }
  }
}

}  // namespace
