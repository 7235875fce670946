// atan from additions, multiplications and divisions alone (see
// portable_atan.h).
#include "features/portable_atan.h"

namespace tamsel {
namespace {

// atan(k/16) for k = 0 to 32 (0 and 1 go unused) as a double and the rest
// of the exact value: hi + lo is atan(k/16) to about 2^-106 relative.
struct AtanPoint {
  double hi;
  double lo;
};
constexpr AtanPoint kAtanTable[33] = {
    {0x0.0p+0, 0x0.0p+0},  // atan(0/16)
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},  // atan(1/16)
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},  // atan(2/16)
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},  // atan(3/16)
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},  // atan(4/16)
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},  // atan(5/16)
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},  // atan(6/16)
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},  // atan(7/16)
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},  // atan(8/16)
    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56},  // atan(9/16)
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},  // atan(10/16)
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},  // atan(11/16)
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},  // atan(12/16)
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},  // atan(13/16)
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},  // atan(14/16)
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},  // atan(15/16)
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},  // atan(16/16)
    {0x1.a1a25f2c82506p-1, -0x1.8b4c3611182fcp-57},  // atan(17/16)
    {0x1.b034f38649c88p-1, -0x1.be88d6936f833p-55},  // atan(18/16)
    {0x1.bde70ed439fe7p-1, -0x1.a2b56372c05efp-56},  // atan(19/16)
    {0x1.cac7c57846f9ep-1, 0x1.0dae13ad18a6bp-55},  // atan(20/16)
    {0x1.d6e57cf4f0acap-1, -0x1.763b9456ae66ep-55},  // atan(21/16)
    {0x1.e24dd44c855d1p-1, 0x1.f7ac612ab33d8p-55},  // atan(22/16)
    {0x1.ed0d97c9041c9p-1, -0x1.2629e3b5da490p-58},  // atan(23/16)
    {0x1.f730bd281f69bp-1, 0x1.007887af0cbbdp-56},  // atan(24/16)
    {0x1.006132e34d617p+0, 0x1.b343dfa868d93p-54},  // atan(25/16)
    {0x1.04e67277a01d7p+0, 0x1.7115496c13eb6p-57},  // atan(26/16)
    {0x1.092ce471853ccp+0, 0x1.269f9b3e200c2p-55},  // atan(27/16)
    {0x1.0d38f2c5ba09fp+0, -0x1.bd0dc231bfd70p-54},  // atan(28/16)
    {0x1.110eb007f39f7p+0, -0x1.12b2ff85e5500p-54},  // atan(29/16)
    {0x1.14b1dd5f90ce1p+0, -0x1.212d570a63fa2p-56},  // atan(30/16)
    {0x1.1825f074030d9p+0, -0x1.9523f0af0d3b5p-58},  // atan(31/16)
    {0x1.1b6e192ebbe44p+0, 0x1.b1b466a88828ep-54},  // atan(32/16)
};

constexpr double kHalfPiHi = 0x1.921fb54442d18p+0;  // pi/2 rounded to a double
constexpr double kHalfPiLo = 0x1.1a62633145c07p-54;  // pi/2 - kHalfPiHi

// The odd series atan(u) = u + u*series(u*u) to its u^17 term; for
// |u| < 3/32 the next term is below 2^-60 of u.
double series(double z) {
  return z * (-1.0 / 3.0 +
              z * (1.0 / 5.0 +
                   z * (-1.0 / 7.0 +
                        z * (1.0 / 9.0 +
                             z * (-1.0 / 11.0 +
                                  z * (1.0 / 13.0 + z * (-1.0 / 15.0 + z * (1.0 / 17.0))))))));
}

// atan(t) for 0 <= t <= 2. Below 3/32 the series alone; above, with c = k/16
// the nearest table point (k >= 2), t - c is exact and u = (t - c) / (1 + t*c)
// satisfies |u| <= 1/32, so atan(t) = atan(c) + atan(u). Starting the table
// at k = 2 keeps u below a third of the result, so the rounding of u costs
// well under an ulp of it.
double atan_reduced(double t) {
  if (t < 3.0 / 32.0) return t + t * series(t * t);
  const int k = static_cast<int>(t * 16.0 + 0.5);
  const double c = k / 16.0;
  const double u = (t - c) / (1.0 + t * c);
  return kAtanTable[k].hi + (u + (kAtanTable[k].lo + u * series(u * u)));
}

}  // namespace

double portable_atan(double x) {
  if (x != x) return x + x;
  if (x == 0.0) return x;  // keeps the sign of zero
  const bool negative = x < 0.0;
  const double t = negative ? -x : x;
  double r;
  if (t <= 2.0) {
    r = atan_reduced(t);
  } else {
    // atan(t) = pi/2 - atan(1/t), with 1/t < 1/2 (0 for infinity).
    r = kHalfPiHi - (atan_reduced(1.0 / t) - kHalfPiLo);
  }
  return negative ? -r : r;
}

}  // namespace tamsel
