// pm_exp_array's loop four arguments at a time (AVX2), for processors that
// have it (support/wide_lanes.h says when it runs). Each lane takes the steps
// of pm_exp and of the two-lane loop (support/pmath_kernels.h), one IEEE
// operation per lane and nothing fused, so every result has pm_exp's bits.
//
// Built with -mavx2: it includes only headers that declare functions, or
// define them with internal linkage.
#include <immintrin.h>

#include <cstdint>

#include "support/pmath.h"
#include "support/pmath_kernels.h"
#include "support/quads.h"

namespace {

// x in every lane, as a constant in memory.
constexpr Quad all(double x) { return Quad(__m256d{x, x, x, x}); }

// The exponential's constants (pmath_kernels.h) four times each, and those
// of the loop below. Known to the compiler, each is read from memory where
// it is used, so none has to be kept in a register across the calls of
// pm_exp in the loop.
constexpr ExpConstants<double> kOne = kExpConstants;
constexpr ExpConstants<Quad> kFour = {
    all(kOne.inv_step), all(kOne.shift), all(kOne.step_hi), all(kOne.step_lo),
    {all(kOne.coef[0]), all(kOne.coef[1]), all(kOne.coef[2]), all(kOne.coef[3]), all(kOne.coef[4])},
    all(kOne.splitter)};
// All bits but the sign's.
constexpr __m256i kMagnitude = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
constexpr __m256d kLimit = {707.0, 707.0, 707.0, 707.0};
// bits(1.5 * 2^52) - 1023 * 128: taken from the bits of t, it leaves
// nd + 1023 * 128.
constexpr int64_t kScaleBase = 0x4338000000000000 - 1023 * 128;
constexpr __m256i kScaleBases = {kScaleBase, kScaleBase, kScaleBase, kScaleBase};

// Every lane of x a number with |x| <= 707 (NaN compares false): then each
// result is normal and scaled by one exact multiplication.
inline bool all_inside(__m256d x) {
  const __m256d inside = _mm256_cmp_pd(_mm256_and_pd(x, _mm256_castsi256_pd(kMagnitude)), kLimit, _CMP_LE_OQ);
  return _mm256_movemask_pd(inside) == 15;
}

// pm_exp of each lane of x, for all_inside(x).
inline __m256d exp_inside(__m256d x) {
  const ExpConstants<Quad>& c = kFour;
  const Quad zh(x);
  // nd = exp_steps(zh), the same two steps, keeping the sum t: its bits
  // are those of 1.5 * 2^52 plus the integer nd, so they give nd's table
  // index (its low bits) and, with nd + 1023 * 128 >= 0 here, the scale
  // 2^k = 2^(floor(nd / 128)) by integer shifts.
  const Quad t = zh * c.inv_step + c.shift;
  const Quad nd = t - c.shift;
  const __m256i tb = _mm256_castpd_si256(t.v);
  // An entry's hi and lo lie side by side: one 16-byte load per lane, then
  // the four hi into one register and the four lo into another.
  const char* const table = reinterpret_cast<const char*>(kExp2Table);
  // The index's 7 bits times 16, the bytes of an entry (two shifts, no
  // constant to keep in a register).
  const __m256i at = _mm256_srli_epi64(_mm256_slli_epi64(tb, 57), 53);
  const __m128i at01 = _mm256_castsi256_si128(at);
  const __m128i at23 = _mm256_extracti128_si256(at, 1);
  const __m128d e0 = _mm_loadu_pd(reinterpret_cast<const double*>(table + _mm_cvtsi128_si64(at01)));
  const __m128d e1 = _mm_loadu_pd(reinterpret_cast<const double*>(table + _mm_extract_epi64(at01, 1)));
  const __m128d e2 = _mm_loadu_pd(reinterpret_cast<const double*>(table + _mm_cvtsi128_si64(at23)));
  const __m128d e3 = _mm_loadu_pd(reinterpret_cast<const double*>(table + _mm_extract_epi64(at23, 1)));
  const __m256d e02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(e0), e2, 1);
  const __m256d e13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(e1), e3, 1);
  const Quad thi(_mm256_unpacklo_pd(e02, e13));
  const Quad tlo(_mm256_unpackhi_pd(e02, e13));
  const HiLoOf<Quad> e = exp_kernel(zh, Quad(_mm256_setzero_pd()), nd, thi, tlo, c);
  const __m256i biased = _mm256_sub_epi64(tb, kScaleBases);
  const Quad scale(_mm256_castsi256_pd(_mm256_slli_epi64(_mm256_srli_epi64(biased, 7), 52)));
  return (e.hi * scale).v;
}

}  // namespace

int32_t pm_exp_quads(double* v, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d x = _mm256_loadu_pd(v + i);
    if (all_inside(x)) {
      _mm256_storeu_pd(v + i, exp_inside(x));
      continue;
    }
    v[i] = pm_exp(v[i]);
    v[i + 1] = pm_exp(v[i + 1]);
    v[i + 2] = pm_exp(v[i + 2]);
    v[i + 3] = pm_exp(v[i + 3]);
  }
  return i;
}
