// ffpout: numbers in fixed-width fields for tables and network files.
#include "support/numprint.h"

#include <cmath>
#include <cstring>

#include "support/error.h"
#include "support/numtext.h"

namespace {

void print_stars(FILE* stream, int64_t w) {
  std::fputc(' ', stream);
  for (int64_t i = 1; i < w; ++i) std::fputc('*', stream);
}

// Decimal digits before the point of a (finite, >= 0), 1 below 10, counted
// by comparing with powers of ten rather than by a logarithm, which can land
// just below an integer. The powers are exact doubles up to 1e22; from there
// on a is a whole number, whose exact decimal text gives the count. The
// count stops at limit.
int64_t integer_digits(double a, int64_t limit) {
  if (a >= 1e22) {
    char text[400];
    const int n = text_snprintf(text, sizeof text, "%.0f", a);
    return n < limit ? n : limit;
  }
  int64_t digits = 1;
  double power = 10.0;
  while (digits < limit && a >= power) {
    ++digits;
    power *= 10.0;
  }
  return digits;
}

// The text of a value that is not finite.
const char* non_finite_text(double x) { return std::isnan(x) ? "nan" : (x > 0 ? "inf" : "-inf"); }

}  // namespace

void ffpout(FILE* stream, double x, int32_t width, int32_t prec) {
  const int64_t w = static_cast<int64_t>(width) - 1;  // room after the leading blank
  if (w < 3) {
    report_error("Field too small", "ffpout()", ERR_TEXT);
    return;
  }
  std::fputc(' ', stream);
  if (!ffpout_fits(x, width)) {
    print_stars(stream, w);
    return;
  }
  if (!std::isfinite(x)) {
    text_fprintf(stream, "%*s", static_cast<int>(w), non_finite_text(x));
    return;
  }
  const int64_t digits = integer_digits(std::fabs(x), w);
  const int64_t wanted = prec < 0 ? 0 : prec;
  int64_t decimals = wanted;
  if (w - digits - 1 <= wanted) {
    decimals = w - digits - 2;
    if (decimals < 1) decimals = 0;
  }
  text_fprintf(stream, "% *.*f", static_cast<int>(w), static_cast<int>(decimals), x);
}

bool ffpout_fits(double x, int32_t width) {
  const int64_t w = static_cast<int64_t>(width) - 1;
  if (w < 3) return false;
  if (!std::isfinite(x)) return static_cast<int64_t>(std::strlen(non_finite_text(x))) <= w;
  return integer_digits(std::fabs(x), w) < w;
}
