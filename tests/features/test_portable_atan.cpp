// The platform-independent arctangent against the x87 long-double atanl
// (64-bit mantissa, so its own error is far below a double's ulp).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "features/portable_atan.h"

namespace {

// Error of r against the long-double reference t, in ulps of the double
// nearest to t.
double error_ulps(double r, long double t) {
  const double nearest = static_cast<double>(t);
  const double ulp = std::nextafter(std::fabs(nearest), INFINITY) - std::fabs(nearest);
  return static_cast<double>(fabsl(static_cast<long double>(r) - t) / ulp);
}

TEST(PortableAtan, WithinOneUlpOverAllMagnitudes) {
  std::mt19937_64 gen(31337);
  double worst = 0;
  double worst_x = 0;
  for (int i = 0; i < 400000; ++i) {
    double x;
    if (i % 2) {
      // Any sign and mantissa, exponents from 2^-40 to 2^40.
      const uint64_t bits = (gen() & 0x800FFFFFFFFFFFFFULL) |
                            (static_cast<uint64_t>(1023 - 40 + gen() % 80) << 52);
      std::memcpy(&x, &bits, sizeof x);
    } else {
      // Uniform over (-4, 4), where the table and the reciprocal meet.
      x = std::ldexp(static_cast<double>(gen() >> 11), -51) * ((gen() & 1) ? 1 : -1);
    }
    const double e = error_ulps(tamsel::portable_atan(x), atanl(static_cast<long double>(x)));
    if (e > worst) {
      worst = e;
      worst_x = x;
    }
  }
  EXPECT_LT(worst, 1.0) << "at " << std::hexfloat << worst_x;
}

TEST(PortableAtan, SpecialValuesAndTableSeams) {
  EXPECT_EQ(tamsel::portable_atan(0.0), 0.0);
  EXPECT_TRUE(std::signbit(tamsel::portable_atan(-0.0)));
  EXPECT_EQ(tamsel::portable_atan(INFINITY), 0x1.921fb54442d18p+0);
  EXPECT_EQ(tamsel::portable_atan(-INFINITY), -0x1.921fb54442d18p+0);
  EXPECT_TRUE(std::isnan(tamsel::portable_atan(NAN)));
  EXPECT_EQ(tamsel::portable_atan(1.0), 0x1.921fb54442d18p-1);  // pi/4
  EXPECT_EQ(tamsel::portable_atan(1e-300), 1e-300);
  EXPECT_EQ(tamsel::portable_atan(4.9e-324), 4.9e-324);
  EXPECT_EQ(tamsel::portable_atan(1e300), 0x1.921fb54442d18p+0);
  EXPECT_EQ(tamsel::portable_atan(DBL_MAX), 0x1.921fb54442d18p+0);
  // Around the end of the plain series (3/32), the midpoints between table
  // points, and the hand-over to the reciprocal at 2.
  for (double seam : {3.0 / 32, 5.0 / 32, 1.0 / 32 * 31, 1.0, 2.0, 65.0 / 32}) {
    for (double x : {std::nextafter(seam, 0.0), seam, std::nextafter(seam, 4.0)}) {
      EXPECT_LT(error_ulps(tamsel::portable_atan(x), atanl(static_cast<long double>(x))), 1.0)
          << std::hexfloat << x;
      EXPECT_EQ(tamsel::portable_atan(-x), -tamsel::portable_atan(x));
    }
  }
}

}  // namespace
