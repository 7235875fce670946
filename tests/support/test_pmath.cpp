// The portable math functions against a table of exact values computed in
// 50-digit decimal arithmetic (tools/gen_pmath_cases.py), against C99's
// special values, and against the C library's functions on a million random
// arguments each (with its long double functions as a finer reference).
#include "support/pmath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "support/numtext.h"
#include "tests/support/pmath_draws.h"

namespace {

using namespace pmath_draws;

// x and y are the arguments (atan2 is called as atan2(y, x)); want is the
// exact result rounded to the nearest double and frac = (exact - want) /
// ulp(want).
struct OracleCase {
  Fn fn;
  double x;
  double y;
  double want;
  double frac;
};

constexpr OracleCase kCases[] = {
#include "pmath_cases.inc"
};

uint64_t bits_of(double x) { return std::bit_cast<uint64_t>(x); }

// The spacing of the doubles in w's binade (2^-1074 below 2^-1021).
double ulp_of(double w) {
  const int32_t biased = static_cast<int32_t>((bits_of(w) >> 52) & 0x7FF);
  return std::ldexp(1.0, (biased == 0 ? 1 : biased) - 1023 - 52);
}

// |got - exact| in ulps of the exact value, exact = want + frac * ulp(want).
double error_ulps(double got, double want, double frac) {
  double err = (got - want) / ulp_of(want) - frac;
  // Just below a power of two the doubles are twice as dense.
  const uint64_t b = bits_of(want) & ~(uint64_t{1} << 63);
  if (frac < 0.0 && (b & ((uint64_t{1} << 52) - 1)) == 0 && (b >> 52) > 1) err *= 2.0;
  return std::fabs(err);
}

std::string hex(double v) {
  char buf[64];
  text_snprintf(buf, sizeof buf, "%a", v);
  return buf;
}

TEST(Pmath, WithinOneUlpOfTheExactValues) {
  int count[kFnCount] = {};
  int exact[kFnCount] = {};
  double worst[kFnCount] = {};
  for (const OracleCase& c : kCases) {
    const double got = call_pmath(c.fn, c.x, c.y);
    const double err = error_ulps(got, c.want, c.frac);
    EXPECT_LE(err, 1.0) << kFnNames[c.fn] << "(" << hex(c.x) << ", " << hex(c.y) << ") = " << hex(got)
                        << ", nearest " << hex(c.want) << " + " << c.frac << " ulp";
    ++count[c.fn];
    if (bits_of(got) == bits_of(c.want)) ++exact[c.fn];
    if (err > worst[c.fn]) worst[c.fn] = err;
  }
  for (int f = 0; f < kFnCount; ++f) {
    EXPECT_GT(count[f], 400) << kFnNames[f];
    EXPECT_LT(worst[f], 0.6) << kFnNames[f] << ": the bound pmath.h promises";
    text_fprintf(stdout, "%-6s %5d cases, %5d correctly rounded, largest error %.3f ulp\n", kFnNames[f],
                 count[f], exact[f], worst[f]);
  }
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kMin = 0x1p-1074;     // smallest denormal
constexpr double kMax = 0x1.fffffffffffffp+1023;

struct SpecialCase {
  Fn fn;
  double x;
  double y;
  double want;  // NaN: any NaN; otherwise the exact bits (signed zeros too)
};

constexpr SpecialCase kSpecials[] = {
    {F_EXP, kNaN, 0, kNaN},
    {F_EXP, kInf, 0, kInf},
    {F_EXP, -kInf, 0, 0.0},
    {F_EXP, 0.0, 0, 1.0},
    {F_EXP, -0.0, 0, 1.0},
    {F_EXP, 709.79, 0, kInf},
    {F_EXP, 1000.0, 0, kInf},
    {F_EXP, kMax, 0, kInf},
    {F_EXP, -746.0, 0, 0.0},
    {F_EXP, -kMax, 0, 0.0},
    {F_EXP, -0x1.74910d52d3051p+9, 0, kMin},  // e^x just above 2^-1075: rounds up to 2^-1074
    {F_EXP, -0x1.74910d52d3052p+9, 0, 0.0},   // just below: rounds to zero
    {F_EXP, 0x1p-60, 0, 1.0},
    {F_EXP, -0x1p-60, 0, 1.0},
    {F_EXP, -0x1p-53, 0, 0x1.fffffffffffffp-1},
    {F_EXP, 0x1.62e42fefa39efp+9, 0, 0x1.fffffffffff2ap+1023},  // largest finite result
    {F_EXP, 0x1.62e42fefa39f0p+9, 0, kInf},
    {F_LOG, kNaN, 0, kNaN},
    {F_LOG, 0.0, 0, -kInf},
    {F_LOG, -0.0, 0, -kInf},
    {F_LOG, -1.0, 0, kNaN},
    {F_LOG, -kMin, 0, kNaN},
    {F_LOG, -kInf, 0, kNaN},
    {F_LOG, kInf, 0, kInf},
    {F_LOG, 1.0, 0, 0.0},
    {F_LOG, kMin, 0, -0x1.74385446d71c3p+9},
    {F_LOG, kMax, 0, 0x1.62e42fefa39efp+9},
    {F_LOG10, kNaN, 0, kNaN},
    {F_LOG10, 0.0, 0, -kInf},
    {F_LOG10, -0.0, 0, -kInf},
    {F_LOG10, -2.0, 0, kNaN},
    {F_LOG10, kInf, 0, kInf},
    {F_LOG10, 1.0, 0, 0.0},
    {F_LOG10, 10.0, 0, 1.0},
    {F_LOG10, 1e22, 0, 22.0},
    {F_LOG10, 1e15, 0, 15.0},
    {F_ATAN, kNaN, 0, kNaN},
    {F_ATAN, 0.0, 0, 0.0},
    {F_ATAN, -0.0, 0, -0.0},
    {F_ATAN, kInf, 0, 0x1.921fb54442d18p+0},
    {F_ATAN, -kInf, 0, -0x1.921fb54442d18p+0},
    {F_ATAN, kMax, 0, 0x1.921fb54442d18p+0},
    {F_ATAN, kMin, 0, kMin},
    {F_ATAN, -kMin, 0, -kMin},
    {F_ATAN, 1.0, 0, 0x1.921fb54442d18p-1},
    {F_ATAN, -1.0, 0, -0x1.921fb54442d18p-1},
    {F_TANH, kNaN, 0, kNaN},
    {F_TANH, 0.0, 0, 0.0},
    {F_TANH, -0.0, 0, -0.0},
    {F_TANH, kInf, 0, 1.0},
    {F_TANH, -kInf, 0, -1.0},
    {F_TANH, 30.0, 0, 1.0},
    {F_TANH, -kMax, 0, -1.0},
    {F_TANH, kMin, 0, kMin},
    {F_TANH, -kMin, 0, -kMin},
    // atan2(y, x): x is the second field.
    {F_ATAN2, kNaN, 1.0, kNaN},
    {F_ATAN2, 1.0, kNaN, kNaN},
    {F_ATAN2, 0.0, 0.0, 0.0},
    {F_ATAN2, 0.0, -0.0, -0.0},
    {F_ATAN2, -0.0, 0.0, kPi},
    {F_ATAN2, -0.0, -0.0, -kPi},
    {F_ATAN2, 2.0, 0.0, 0.0},
    {F_ATAN2, 2.0, -0.0, -0.0},
    {F_ATAN2, -2.0, 0.0, kPi},
    {F_ATAN2, -2.0, -0.0, -kPi},
    {F_ATAN2, 0.0, 3.0, 0x1.921fb54442d18p+0},
    {F_ATAN2, -0.0, -3.0, -0x1.921fb54442d18p+0},
    {F_ATAN2, kInf, kInf, 0x1.921fb54442d18p-1},
    {F_ATAN2, kInf, -kInf, -0x1.921fb54442d18p-1},
    {F_ATAN2, -kInf, kInf, 0x1.2d97c7f3321d2p+1},
    {F_ATAN2, -kInf, -kInf, -0x1.2d97c7f3321d2p+1},
    {F_ATAN2, kInf, 5.0, 0.0},
    {F_ATAN2, kInf, -5.0, -0.0},
    {F_ATAN2, -kInf, 5.0, kPi},
    {F_ATAN2, -kInf, -5.0, -kPi},
    {F_ATAN2, 5.0, kInf, 0x1.921fb54442d18p+0},
    {F_ATAN2, -5.0, -kInf, -0x1.921fb54442d18p+0},
    {F_ATAN2, kMax, kMin, 0.0},  // y/x below 2^-2000: +0
    {F_ATAN2, kMin, kMax, 0x1.921fb54442d18p+0},
    {F_ATAN2, -1.0, kMin, kPi},
    {F_ATAN2, 1.0, 1.0, 0x1.921fb54442d18p-1},
    // y/x exactly halfway between two denormals: atan is a little less, so
    // it rounds down whichever neighbour is even.
    {F_ATAN2, 2.0, 3 * kMin, kMin},
    {F_ATAN2, 2.0, 7 * kMin, 3 * kMin},
    {F_ATAN2, 2.0, -7 * kMin, -3 * kMin},
    {F_ATAN2, 0x1p60, 0x1.8p-1014, kMin},
    {F_ATAN2, -1.0, -1.0, -0x1.2d97c7f3321d2p+1},
    // pow(x, y)
    {F_POW, kNaN, 0.0, 1.0},
    {F_POW, kNaN, -0.0, 1.0},
    {F_POW, kInf, 0.0, 1.0},
    {F_POW, 1.0, kNaN, 1.0},
    {F_POW, 1.0, kInf, 1.0},
    {F_POW, 1.0, -kInf, 1.0},
    {F_POW, kNaN, 1.0, kNaN},
    {F_POW, 2.0, kNaN, kNaN},
    {F_POW, -1.0, kInf, 1.0},
    {F_POW, -1.0, -kInf, 1.0},
    {F_POW, 0.0, -3.0, kInf},
    {F_POW, -0.0, -3.0, -kInf},
    {F_POW, 0.0, -2.0, kInf},
    {F_POW, -0.0, -2.0, kInf},
    {F_POW, -0.0, -0.5, kInf},
    {F_POW, -0.0, -kInf, kInf},
    {F_POW, 0.0, -kInf, kInf},
    {F_POW, 0.0, 3.0, 0.0},
    {F_POW, -0.0, 3.0, -0.0},
    {F_POW, -0.0, 2.0, 0.0},
    {F_POW, -0.0, 0.5, 0.0},
    {F_POW, -0.0, kInf, 0.0},
    {F_POW, 0.5, -kInf, kInf},
    {F_POW, -0.5, -kInf, kInf},
    {F_POW, 2.0, -kInf, 0.0},
    {F_POW, -2.0, -kInf, 0.0},
    {F_POW, 0.5, kInf, 0.0},
    {F_POW, -0.5, kInf, 0.0},
    {F_POW, 2.0, kInf, kInf},
    {F_POW, -2.0, kInf, kInf},
    {F_POW, -kInf, -3.0, -0.0},
    {F_POW, -kInf, -2.0, 0.0},
    {F_POW, -kInf, -0.5, 0.0},
    {F_POW, -kInf, 3.0, -kInf},
    {F_POW, -kInf, 2.0, kInf},
    {F_POW, -kInf, 0.5, kInf},
    {F_POW, kInf, -1.0, 0.0},
    {F_POW, kInf, 0.5, kInf},
    {F_POW, -2.0, 0.5, kNaN},
    {F_POW, -8.0, 1.0 / 3.0, kNaN},
    {F_POW, -kMin, 0.5, kNaN},
    {F_POW, -2.0, 3.0, -8.0},
    {F_POW, -2.0, -3.0, -0.125},
    {F_POW, -2.0, 2.0, 4.0},
    {F_POW, -3.0, 0x1p53, kInf},                   // even: |y| >= 2^53
    {F_POW, -1.0, 0x1.fffffffffffffp+52, -1.0},   // 2^53 - 1 is odd
    {F_POW, -1.0, 0x1p52 + 2.0, 1.0},
    {F_POW, -0.5, 0x1p53, 0.0},
    {F_POW, -2.0, 1024.0, kInf},
    {F_POW, -2.0, 1025.0, -kInf},
    {F_POW, -2.0, -1075.0, -0.0},
    {F_POW, -2.0, -1074.0, kMin},
    {F_POW, -2.0, -1073.0, -2 * kMin},
    {F_POW, 2.0, 1023.0, 0x1p1023},
    {F_POW, 2.0, -1022.0, 0x1p-1022},
    {F_POW, 2.0, 0.5, 0x1.6a09e667f3bcdp+0},
    {F_POW, 10.0, 22.0, 1e22},
    {F_POW, 10.0, 2.0, 100.0},
    {F_POW, 3.0, 33.0, 5559060566555523.0},  // exact: 3^33 < 2^53
    {F_POW, 5.0, -3.0, 0.008},
    {F_POW, kMax, 2.0, kInf},
    {F_POW, kMax, -2.0, 0.0},
    {F_POW, kMin, 0.5, 0x1p-537},
    {F_POW, kMin, 2.0, 0.0},
    {F_POW, kMin, -1.0, kInf},
    {F_POW, 1.0 + 0x1p-52, 0x1p62, kInf},
    {F_POW, 1.0 - 0x1p-53, 0x1p64, 0.0},
    {F_POW, 1.0 - 0x1p-53, -0x1p64, kInf},
    {F_POW, 1.0 + 0x1p-52, kMax, kInf},
    {F_POW, 1.0 + 0x1p-52, -kMax, 0.0},
    {F_POW, 7.0, kMin, 1.0},
    {F_POW, 7.0, 1.0, 7.0},
    {F_POW, 0.1, 1.0, 0.1},
};

TEST(Pmath, SpecialValuesAsC99) {
  for (const SpecialCase& c : kSpecials) {
    const double got = call_pmath(c.fn, c.x, c.y);
    const std::string what = std::string(kFnNames[c.fn]) + "(" + hex(c.x) + ", " + hex(c.y) + ")";
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(got)) << what << " = " << hex(got);
    } else {
      EXPECT_EQ(bits_of(got), bits_of(c.want)) << what << " = " << hex(got) << ", want " << hex(c.want);
    }
  }
}

// Doubles as integers in their order: the difference counts the doubles
// between two values.
int64_t ordered(double d) {
  const int64_t b = static_cast<int64_t>(bits_of(d));
  return b < 0 ? std::numeric_limits<int64_t>::min() - b : b;
}

// The C library's long double functions (64-bit mantissa on x86), as a
// reference some 2^11 times finer than a double's last place.
long double call_long(Fn fn, double x, double y) {
  switch (fn) {
    case F_EXP: return expl(x);
    case F_LOG: return logl(x);
    case F_LOG10: return log10l(x);
    case F_POW: return powl(x, y);
    case F_ATAN: return atanl(x);
    case F_TANH: return tanhl(x);
    case F_ATAN2: return atan2l(y, x);
    case kFnCount: break;
  }
  return std::numeric_limits<long double>::quiet_NaN();
}

// |got - ref| in ulps of ref's binade (as a double).
double error_against(double got, long double ref) {
  int e = 0;
  frexpl(ref, &e);
  const long double ulp = ldexpl(1.0L, (e - 1 < -1022 ? -1022 : e - 1) - 52);
  return static_cast<double>(fabsl(static_cast<long double>(got) - ref) / ulp);
}

class AgainstCLibrary : public testing::TestWithParam<Fn> {};

// Our result may differ from the C library's by one ulp, no more, unless
// the C library's own error is the larger (glibc's log10 and tanh are off by
// up to two ulps): then the long double reference must show ours within
// 0.6 ulp. Every finite result is also checked against that reference.
TEST_P(AgainstCLibrary, AtMostOneUlpApartOnAMillionArguments) {
  const Fn fn = GetParam();
  Draws r{0x5EED0000u + static_cast<uint64_t>(fn)};
  constexpr int kDraws = 1000000;
  int differ = 0;
  int libc_off = 0;
  int failures = 0;
  double worst = 0.0;
  for (int i = 0; i < kDraws; ++i) {
    double x = 0.0, y = 0.0;
    draw_args(fn, r, &x, &y);
    const double ours = call_pmath(fn, x, y);
    const double theirs = call_crt(fn, x, y);
    if (std::isnan(ours) || std::isnan(theirs)) {
      if (std::isnan(ours) != std::isnan(theirs) && ++failures <= 10) {
        ADD_FAILURE() << kFnNames[fn] << "(" << hex(x) << ", " << hex(y) << "): ours " << hex(ours)
                      << ", C library " << hex(theirs);
      }
      continue;
    }
    const int64_t d = ordered(ours) - ordered(theirs);
    if (d != 0) ++differ;
    const double err = std::isfinite(ours) ? error_against(ours, call_long(fn, x, y)) : 0.0;
    if (err > worst) worst = err;
    const bool apart = d > 1 || d < -1;
    if (apart) ++libc_off;
    if ((err > 1.0 || (apart && err > 0.6)) && ++failures <= 10) {
      ADD_FAILURE() << kFnNames[fn] << "(" << hex(x) << ", " << hex(y) << "): ours " << hex(ours)
                    << ", C library " << hex(theirs) << ", our error " << err << " ulp";
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_LT(worst, 0.6) << "the bound pmath.h promises";
  text_fprintf(stdout,
               "%s: %d of %d results differ from the C library's, %d by more than one ulp; "
               "largest error %.3f ulp\n",
               kFnNames[fn], differ, kDraws, libc_off, worst);
}

std::string fn_name(const testing::TestParamInfo<Fn>& param) { return kFnNames[param.param]; }

INSTANTIATE_TEST_SUITE_P(Pmath, AgainstCLibrary,
                         testing::Values(F_EXP, F_LOG, F_LOG10, F_POW, F_ATAN, F_TANH, F_ATAN2), fn_name);

}  // namespace
