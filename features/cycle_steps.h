// The steps of the heater-cycle fit behind fit_cycle (heater_features.h),
// compiled twice: in heater_features.cpp for every processor, and in
// heater_features_wide.cpp (built with -mavx2) for those that run AVX2.
// There the loops over the points take four at a time and the rest takes
// the three-operand encoding of the same operations; every lane does the
// IEEE operation of the two-lane code and the sums add up in the same
// order, so the bits are the same. Everything here has internal linkage, so
// the AVX2 copies never stand in for the plain ones at link time.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "support/lanes.h"
#include "support/robust_fit_core.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace tamsel {
namespace {

constexpr int32_t kSamples = 32;

// The heater excitation at the 32 sample phases: 260 + 60 sin(2 pi i / 32),
// to the nearest hundredth.
constexpr double kExcitation[kSamples] = {
    260.0,  271.71, 282.96, 293.33, 302.43, 309.89, 315.43, 318.85,
    320.0,  318.85, 315.43, 309.89, 302.43, 293.33, 282.96, 271.71,
    260.0,  248.29, 237.04, 226.67, 217.57, 210.11, 204.57, 201.15,
    200.0,  201.15, 204.57, 210.11, 217.57, 226.67, 237.04, 248.29};

// The place of each sample when sorted by ascending excitation, equal
// excitations in sample order.
constexpr int32_t kRank[kSamples] = {15, 17, 19, 21, 23, 25, 27, 29, 31, 30, 28,
                                     26, 24, 22, 20, 18, 16, 13, 11, 9,  7,  5,
                                     3,  1,  0,  2,  4,  6,  8,  10, 12, 14};

// The excitation in rank order, normalised as the fit takes it:
// excitation / 260 - 1, each value rounded as the two operations round.
struct NormalisedExcitation {
  double v[kSamples];
};
constexpr NormalisedExcitation normalised_excitation() {
  NormalisedExcitation x{};
  for (int32_t i = 0; i < kSamples; ++i) x.v[kRank[i]] = kExcitation[i] / 260.0 - 1.0;
  return x;
}
constexpr NormalisedExcitation kNormalised = normalised_excitation();

// ------------------------------------------------------------ the cycle fit
//
// fit_cycle gives the numbers of robust_fit(kNormalised.v, yy, 32, ...) with
// far fewer operations, relying on what is fixed about a heater cycle: 32
// points and the x values above. Each residual evaluation of the fit needs
// the median of y - slope x and the sign of the sum of the x of the points
// above the line minus those below it; the fit uses nothing else of that
// sum (see below), and the intercept and deviation sum only of the last
// evaluation.
// - The 16 lowest points of y - slope x are kept as a set from the previous
//   evaluation (the slopes of a fit lie close together, so the set changes
//   little). When every point of the set lies at or below every other
//   point, the lower middle value is the largest of the set and the upper
//   one the smallest of the rest: the k-th smallest of numbers is one value
//   however it is found, except that -0 and +0 compare equal, so a middle
//   value of zero, and any NaN, take the plain residual step. When points
//   have crossed, the few between the two values are ordered and the set
//   mended (middle_values); when many have, or for the first evaluation, a
//   merge network without branches finds the set anew.
// - Where the two middle values lie further apart than any on-line
//   threshold and the roundings of the deviations, every point of the set
//   is below the line and off it and every other point above it: the sum
//   follows from the set alone (set_sign), with no deviation computed.
// - Otherwise a point counts as off the line when |d / |y|| > 1e-7.
//   Against the screens |y| kAbove and |y| kBelow (margins of 2^-30 far
//   beyond the roundings of the product and of the quotient) the division
//   is needed only for deviations within a hair of the threshold.
// - Every x here is a multiple of 2^-53 below 2^-2 in size, and the sizes
//   add up to less than 8 (checked below). So the designed sum, in point
//   order, and a sum of the same terms in any other order each lie within
//   32 half-units of 2^-50 of the exact sum; where the sum in another order
//   is further than twice that from zero both have one sign, and only
//   nearer zero is the designed sum taken. Its values are multiples of
//   2^-53 of size below 8, so the products of the fit's sign tests neither
//   underflow nor overflow: the sign alone decides them, and the sign is
//   what is handed to the fit.
// - The fit uses the deviation sum of its last evaluation only: fit_cycle
//   sums it once, for that slope and intercept.

constexpr double kOnLine = 1e-7;
constexpr double kAbove = kOnLine * (1.0 + 0x1p-30);
constexpr double kBelow = kOnLine * (1.0 - 0x1p-30);
// Where |y| kAbove and |y| kBelow are normal products with their relative
// rounding; outside, the division decides.
constexpr double kScreenLo = 1e-290;
constexpr double kScreenHi = 1e290;

// The x values checked at compile time: multiples of 2^-53 below 2^-2 in
// size, adding up to less than 8 in size.
constexpr bool cycle_x_on_grid() {
  double total = 0.0;
  for (int32_t i = 0; i < kSamples; ++i) {
    const double units = kNormalised.v[i] * 0x1p53;
    if (static_cast<double>(static_cast<int64_t>(units)) != units) return false;
    if (!(kNormalised.v[i] < 0.25 && kNormalised.v[i] > -0.25)) return false;
    total += kNormalised.v[i] < 0.0 ? -kNormalised.v[i] : kNormalised.v[i];
  }
  return total < 7.0;
}
static_assert(cycle_x_on_grid(), "every x is a multiple of 2^-53, and their sizes add up to below 8");
// Each addition of 32 terms whose partial sums stay below 8 in size rounds
// by at most 2^-51: the designed sum and one in any other order each lie
// within 2^-46 of the exact sum, so within 2^-45 of each other.
constexpr double kSumRounding = 0x1p-44;

// The caps of CycleResidual for four points from four bits of its set.
struct CapQuads {
  alignas(32) double v[16][4];
};
constexpr CapQuads cap_quads() {
  CapQuads q{};
  for (uint32_t b = 0; b < 16; ++b) {
    for (uint32_t k = 0; k < 4; ++k) q.v[b][k] = (b >> k) & 1u ? __builtin_inf() : -__builtin_inf();
  }
  return q;
}
constexpr CapQuads kCapQuads = cap_quads();

class CycleResidual {
 public:
  // Finds the largest |y| and the largest of the screens above_ (which
  // side_sign builds only when it is needed): +infinity where a y
  // other than 0 lies outside the screened range, else the larger of
  // kOnLine (for a y of 0) and the largest |y| times kAbove (a product
  // that rounds up with its factor).
  explicit CycleResidual(const double* yy) : y_(yy) {
    bool zero = false;
    bool unscreened = false;
#if KELVOR_HAVE_LANES
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d all = _mm_castsi128_pd(_mm_set1_epi32(-1));
    __m128d finite = all;
    __m128d zeros = _mm_setzero_pd();
    __m128d outside = _mm_setzero_pd();
    __m128d largest = _mm_setzero_pd();
    for (int32_t j = 0; j < kSamples; j += 2) {
      const __m128d y = _mm_loadu_pd(y_ + j);
      const __m128d m = _mm_andnot_pd(sign, y);
      const __m128d is_zero = _mm_cmpeq_pd(y, _mm_setzero_pd());
      const __m128d screened =
          _mm_and_pd(_mm_cmpge_pd(m, _mm_set1_pd(kScreenLo)), _mm_cmple_pd(m, _mm_set1_pd(kScreenHi)));
      zeros = _mm_or_pd(zeros, is_zero);
      outside = _mm_or_pd(outside, _mm_andnot_pd(_mm_or_pd(is_zero, screened), all));
      finite = _mm_and_pd(finite, _mm_cmple_pd(m, _mm_set1_pd(kLargest)));
      largest = _mm_max_pd(m, largest);  // NaN leaves it
    }
    finite_ = _mm_movemask_pd(finite) == 3;
    zero = _mm_movemask_pd(zeros) != 0;
    unscreened = _mm_movemask_pd(outside) != 0;
    largest_y_ = _mm_cvtsd_f64(_mm_max_sd(largest, _mm_unpackhi_pd(largest, largest)));
#else
    for (int32_t j = 0; j < kSamples; ++j) {
      const double m = std::fabs(y_[j]);
      zero |= y_[j] == 0.0;
      unscreened |= y_[j] != 0.0 && !(m >= kScreenLo && m <= kScreenHi);
      finite_ &= m <= kLargest;  // false for NaN
      largest_y_ = m > largest_y_ ? m : largest_y_;
    }
#endif
    const double screen = largest_y_ * kAbove;
    largest_above_ = unscreened ? kInfinity : (zero && kOnLine > screen ? kOnLine : screen);
  }

  // One residual evaluation at slope: sets *aa to the median of
  // y - slope x and returns the sign (-1, 0 or 1) of the residual sum.
  double operator()(double slope, double* aa) {
    last_slope_ = slope;
    double lower = 0.0;
    double upper = 0.0;
    const bool number = work_and_split(slope, &lower, &upper);
    if (!number || !middle_values(&lower, &upper) || lower == 0.0 || upper == 0.0) {
      double abdevt = 0.0;
      return sign_of(fit_core_residual(slope, kSamples, kNormalised.v, y_, work_, aa, &abdevt));
    }
    *aa = 0.5 * (lower + upper);
    // Where the two middle values lie further apart than every threshold
    // of being on the line, with a margin for the roundings of the
    // deviation (y - (slope x + aa) lies within 5 units of rounding of the
    // largest of |y|, |slope x| and |aa| from (y - slope x) - aa), every
    // point of the set lies below the line and off it, and every other
    // point above it: the residual sum follows from the set alone.
    const double reach = (largest_y_ + std::fabs(slope) * 0.25 + std::fabs(*aa)) * 0x1p-46;
    if ((upper - lower) * (0.5 - 0x1p-50) > largest_above_ + reach + 1e-290) return set_sign();
    return side_sign(slope, *aa);
  }

  // The slope of the last evaluation.
  double last_slope() const { return last_slope_; }

 private:
  static constexpr double kInfinity = __builtin_inf();
  static constexpr double kLargest = __DBL_MAX__;
  // Beyond this many suspects a selection finds the set anew.
  static constexpr int32_t kMostSuspects = 16;

  static double sign_of(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

#if KELVOR_HAVE_LANES && !defined(__AVX2__)
  // The largest of the work values capped at the set's caps and the
  // smallest of those capped at the others, for two points at a time.
  struct SplitPairs {
    __m128d lo = _mm_set1_pd(-kInfinity);
    __m128d hi = _mm_set1_pd(kInfinity);
    void take(__m128d w, __m128d cap) {
      lo = _mm_max_pd(lo, _mm_min_pd(w, cap));
      hi = _mm_min_pd(hi, _mm_max_pd(w, cap));
    }
    static void finish(SplitPairs a, SplitPairs b, double* largest, double* smallest) {
      const __m128d lo2 = _mm_max_pd(a.lo, b.lo);
      const __m128d hi2 = _mm_min_pd(a.hi, b.hi);
      *largest = _mm_cvtsd_f64(_mm_max_sd(lo2, _mm_unpackhi_pd(lo2, lo2)));
      *smallest = _mm_cvtsd_f64(_mm_min_sd(hi2, _mm_unpackhi_pd(hi2, hi2)));
    }
  };
#endif

  // work_ = y - slope x; *largest and *smallest receive the largest work
  // value in the set and the smallest outside it (through cap_: the
  // smaller of a value and +infinity is the value, of a value and
  // -infinity is -infinity). False when a work value may be NaN (a y or
  // the slope not finite).
  bool work_and_split(double slope, double* largest, double* smallest) {
    const double* x = kNormalised.v;
#if defined(__AVX2__)
    const __m256d s = _mm256_set1_pd(slope);
    for (int32_t j = 0; j < kSamples; j += 4) {
      const __m256d product = _mm256_mul_pd(s, _mm256_loadu_pd(x + j));
      _mm256_storeu_pd(work_ + j, _mm256_sub_pd(_mm256_loadu_pd(y_ + j), product));
    }
    split(largest, smallest);
    return finite_ && std::fabs(slope) <= kLargest;
#elif KELVOR_HAVE_LANES
    // The split taken as the work values are made, while they are in
    // registers.
    const Lanes s = lanes_kept(slope);
    SplitPairs even, odd;
    for (int32_t j = 0; j < kSamples; j += 4) {
      const __m128d w0 = (Lanes::load(y_ + j) - s * Lanes::load(x + j)).v;
      const __m128d w1 = (Lanes::load(y_ + j + 2) - s * Lanes::load(x + j + 2)).v;
      _mm_storeu_pd(work_ + j, w0);
      _mm_storeu_pd(work_ + j + 2, w1);
      even.take(w0, _mm_loadu_pd(cap_ + j));
      odd.take(w1, _mm_loadu_pd(cap_ + j + 2));
    }
    SplitPairs::finish(even, odd, largest, smallest);
    // Finite y less a finite product, or an infinite one, is never NaN.
    return finite_ && std::fabs(slope) <= kLargest;
#else
    bool number = true;
    for (int32_t j = 0; j < kSamples; ++j) {
      work_[j] = y_[j] - slope * x[j];
      number &= work_[j] == work_[j];
    }
    split(largest, smallest);
    return number;
#endif
  }

  // The largest work value in the set and the smallest outside it.
  void split(double* largest, double* smallest) const {
#if defined(__AVX2__)
    // Which of two equal zeros a minimum or maximum keeps can differ from
    // the two-lane order; a middle value of zero takes the plain step.
    __m256d lo0 = _mm256_set1_pd(-kInfinity), lo1 = lo0;
    __m256d hi0 = _mm256_set1_pd(kInfinity), hi1 = hi0;
    for (int32_t j = 0; j < kSamples; j += 8) {
      const __m256d w0 = _mm256_loadu_pd(work_ + j);
      const __m256d w1 = _mm256_loadu_pd(work_ + j + 4);
      const __m256d c0 = _mm256_loadu_pd(cap_ + j);
      const __m256d c1 = _mm256_loadu_pd(cap_ + j + 4);
      lo0 = _mm256_max_pd(lo0, _mm256_min_pd(w0, c0));
      lo1 = _mm256_max_pd(lo1, _mm256_min_pd(w1, c1));
      hi0 = _mm256_min_pd(hi0, _mm256_max_pd(w0, c0));
      hi1 = _mm256_min_pd(hi1, _mm256_max_pd(w1, c1));
    }
    const __m256d lo4 = _mm256_max_pd(lo0, lo1);
    const __m256d hi4 = _mm256_min_pd(hi0, hi1);
    const __m128d lo = _mm_max_pd(_mm256_castpd256_pd128(lo4), _mm256_extractf128_pd(lo4, 1));
    const __m128d hi = _mm_min_pd(_mm256_castpd256_pd128(hi4), _mm256_extractf128_pd(hi4, 1));
    *largest = _mm_cvtsd_f64(_mm_max_sd(lo, _mm_unpackhi_pd(lo, lo)));
    *smallest = _mm_cvtsd_f64(_mm_min_sd(hi, _mm_unpackhi_pd(hi, hi)));
#elif KELVOR_HAVE_LANES
    SplitPairs even, odd;
    for (int32_t j = 0; j < kSamples; j += 4) {
      even.take(_mm_loadu_pd(work_ + j), _mm_loadu_pd(cap_ + j));
      odd.take(_mm_loadu_pd(work_ + j + 2), _mm_loadu_pd(cap_ + j + 2));
    }
    SplitPairs::finish(even, odd, largest, smallest);
#else
    double lo = -kInfinity;
    double hi = kInfinity;
    for (int32_t j = 0; j < kSamples; ++j) {
      const double w = work_[j];
      const double l = w < cap_[j] ? w : cap_[j];
      const double h = w > cap_[j] ? w : cap_[j];
      lo = l > lo ? l : lo;
      hi = h < hi ? h : hi;
    }
    *largest = lo;
    *smallest = hi;
#endif
  }

  void set_points(uint32_t set) {
    set_ = set;
    for (int32_t j = 0; j < kSamples; j += 4) {
      const double* caps = kCapQuads.v[(set >> j) & 15u];
#if defined(__AVX2__)
      _mm256_storeu_pd(cap_ + j, _mm256_load_pd(caps));
#elif KELVOR_HAVE_LANES
      _mm_storeu_pd(cap_ + j, _mm_load_pd(caps));
      _mm_storeu_pd(cap_ + j + 2, _mm_load_pd(caps + 2));
#else
      for (int32_t k = 0; k < 4; ++k) cap_[j + k] = caps[k];
#endif
    }
  }

  // The points of the set whose work value is at least upper, and the
  // points outside it whose work value is at most lower, as bits.
  void crossings(double lower, double upper, uint32_t* high, uint32_t* low) const {
    uint32_t at_least = 0;
    uint32_t at_most = 0;
#if defined(__AVX2__)
    const __m256d lo = _mm256_set1_pd(lower);
    const __m256d hi = _mm256_set1_pd(upper);
    for (int32_t j = 0; j < kSamples; j += 4) {
      const __m256d w = _mm256_loadu_pd(work_ + j);
      at_least |= static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(w, hi, _CMP_GE_OQ))) << j;
      at_most |= static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(w, lo, _CMP_LE_OQ))) << j;
    }
#elif KELVOR_HAVE_LANES
    const __m128d lo = _mm_set1_pd(lower);
    const __m128d hi = _mm_set1_pd(upper);
    // The masks of four points packed into the four signs that movemask_ps
    // reads (each all-ones or zero lane becomes one of the 32-bit halves).
    auto bits4 = [](__m128d m0, __m128d m1) {
      const __m128i packed = _mm_packs_epi32(_mm_castpd_si128(m0), _mm_castpd_si128(m1));
      return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(packed)));
    };
    for (int32_t j = 0; j < kSamples; j += 4) {
      const __m128d w0 = _mm_loadu_pd(work_ + j);
      const __m128d w1 = _mm_loadu_pd(work_ + j + 2);
      at_least |= bits4(_mm_cmpge_pd(w0, hi), _mm_cmpge_pd(w1, hi)) << j;
      at_most |= bits4(_mm_cmple_pd(w0, lo), _mm_cmple_pd(w1, lo)) << j;
    }
#else
    for (int32_t j = 0; j < kSamples; ++j) {
      at_least |= work_[j] >= upper ? uint32_t{1} << j : 0u;
      at_most |= work_[j] <= lower ? uint32_t{1} << j : 0u;
    }
#endif
    *high = at_least & set_;
    *low = at_most & ~set_;
  }

  static int32_t count_bits(uint32_t v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return static_cast<int32_t>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
  }

  // Batcher's odd-even merge network for 16 inputs (63 comparators; every
  // one of the 2^16 inputs of zeros and ones comes out sorted).
  static constexpr int8_t kMergeNetwork[63][2] = {
      {0, 1},   {2, 3},   {4, 5},   {6, 7},   {8, 9},   {10, 11}, {12, 13}, {14, 15},
      {0, 2},   {1, 3},   {4, 6},   {5, 7},   {8, 10},  {9, 11},  {12, 14}, {13, 15},
      {1, 2},   {5, 6},   {9, 10},  {13, 14}, {0, 4},   {1, 5},   {2, 6},   {3, 7},
      {8, 12},  {9, 13},  {10, 14}, {11, 15}, {2, 4},   {3, 5},   {10, 12}, {11, 13},
      {1, 2},   {3, 4},   {5, 6},   {9, 10},  {11, 12}, {13, 14}, {0, 8},   {1, 9},
      {2, 10},  {3, 11},  {4, 12},  {5, 13},  {6, 14},  {7, 15},  {4, 8},   {5, 9},
      {6, 10},  {7, 11},  {2, 4},   {3, 5},   {6, 8},   {7, 9},   {10, 12}, {11, 13},
      {1, 2},   {3, 4},   {5, 6},   {7, 8},   {9, 10},  {11, 12}, {13, 14}};

  // The points of the 16 lowest keys, a key being the work value with the
  // point's index in its five lowest bits.
  uint32_t lowest_keys() const {
#if KELVOR_HAVE_LANES
    // Points j and j + 16 side by side; each lane sorted by the merge
    // network, by lane minima and maxima.
    __m128d r[kSamples / 2];
    const __m128i low_bits = _mm_set1_epi64x(31);
    for (int32_t i = 0; i < kSamples / 2; ++i) {
      const __m128i bits = _mm_castpd_si128(_mm_set_pd(work_[i + 16], work_[i]));
      const __m128i index = _mm_set_epi64x(i + 16, i);
      r[i] = _mm_castsi128_pd(_mm_or_si128(_mm_andnot_si128(low_bits, bits), index));
    }
    constexpr int32_t n = kSamples / 2;
#pragma GCC unroll 64
    for (const auto& c : kMergeNetwork) {
      const __m128d a = r[c[0]];
      const __m128d b = r[c[1]];
      r[c[0]] = _mm_min_pd(a, b);
      r[c[1]] = _mm_max_pd(a, b);
    }
    // With both lanes ascending, the 16 lowest of all are the smaller of
    // the i-th of one lane and the (15 - i)-th of the other.
    uint32_t set = 0;
    for (int32_t i = 0; i < n; ++i) {
      const __m128d other = _mm_shuffle_pd(r[n - 1 - i], r[n - 1 - i], 1);
      const __m128d smaller = _mm_min_sd(r[i], other);
      // The key's lowest 32 bits, where its index lies.
      const uint32_t key = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castpd_si128(smaller)));
      set |= uint32_t{1} << (key & 31u);
    }
    return set;
#else
    double keys[kSamples];
    for (int32_t j = 0; j < kSamples; ++j) {
      uint64_t bits = std::bit_cast<uint64_t>(work_[j]);
      bits = (bits & ~uint64_t{31}) | static_cast<uint64_t>(j);
      keys[j] = std::bit_cast<double>(bits);
    }
    fit_core_select_kth(kSamples / 2, kSamples, keys);
    uint32_t set = 0;
    for (int32_t j = 0; j < kSamples / 2; ++j) {
      set |= uint32_t{1} << (std::bit_cast<uint64_t>(keys[j]) & 31u);
    }
    return set;
#endif
  }

  // The 16th and 17th smallest work values (all numbers), given the largest
  // work value in the set and the smallest outside it; false when the
  // selection could not tell the 16 lowest points apart.
  bool middle_values(double* lower, double* upper) {
    double largest = *lower;
    double smallest = *upper;
    if (set_ != 0 && largest <= smallest) return true;
    if (set_ != 0) {
      // Points have crossed. A point of the set below the smallest of the
      // rest has at most 15 points below it, so it stays in the set; a
      // point outside it above the largest of the set stays out. The
      // others (the suspects) are ordered, and the set takes as many of
      // the lowest of them as it lost.
      uint32_t high = 0, low = 0;
      crossings(largest, smallest, &high, &low);
      uint32_t suspects = high | low;
      if (count_bits(suspects) <= kMostSuspects) {
        int32_t index[kMostSuspects];
        double value[kMostSuspects];
        int32_t m = 0;
        for (; suspects; suspects &= suspects - 1, ++m) {
          const int32_t j = __builtin_ctz(suspects);
          const double v = work_[j];
          int32_t i = m;
          for (; i > 0 && value[i - 1] > v; --i) {
            value[i] = value[i - 1];
            index[i] = index[i - 1];
          }
          value[i] = v;
          index[i] = j;
        }
        // The points that stay lie below every suspect, those that stay
        // out above every one, and at least one suspect (the smallest
        // point outside the set) is not taken: the middle values are the
        // suspects either side of the cut.
        uint32_t set = set_ & ~high;
        const int32_t need = count_bits(high);
        for (int32_t i = 0; i < need; ++i) set |= uint32_t{1} << index[i];
        set_points(set);
        *lower = value[need - 1];
        *upper = value[need];
        return true;
      }
    }
    // The 16 lowest of keys that carry the point's index in their five
    // lowest bits (which moves a value by less than 32 units in its last
    // place, so that the set found is checked against the true values).
    const uint32_t set = lowest_keys();
    if (count_bits(set) != kSamples / 2) return false;  // NaN keys from infinite values
    set_points(set);
    split(&largest, &smallest);
    if (!(largest <= smallest)) return false;
    *lower = largest;
    *upper = smallest;
    return true;
  }

  // The sign of the residual sum when every point of the set lies below
  // the line and every other point above it, both off it: the exact sum
  // is the sum of the x outside the set less the sum of those in it.
  double set_sign() {
    if (set_ == signed_set_) return set_sign_;
    signed_set_ = set_;
    set_sign_ = set_sum_sign();
    return set_sign_;
  }

  double set_sum_sign() {
    double total = 0.0;
#if KELVOR_HAVE_LANES
    // -x where the cap is +infinity (the set), x where it is -infinity.
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128d sum0 = _mm_setzero_pd(), sum1 = sum0;
    for (int32_t j = 0; j < kSamples; j += 4) {
      const __m128d x0 = _mm_loadu_pd(kNormalised.v + j);
      const __m128d x1 = _mm_loadu_pd(kNormalised.v + j + 2);
      sum0 = _mm_add_pd(sum0, _mm_xor_pd(x0, _mm_andnot_pd(_mm_loadu_pd(cap_ + j), sign)));
      sum1 = _mm_add_pd(sum1, _mm_xor_pd(x1, _mm_andnot_pd(_mm_loadu_pd(cap_ + j + 2), sign)));
    }
    const __m128d sum = _mm_add_pd(sum0, sum1);
    total = _mm_cvtsd_f64(_mm_add_sd(sum, _mm_unpackhi_pd(sum, sum)));
#else
    for (int32_t j = 0; j < kSamples; ++j) {
      total += (set_ >> j) & 1u ? -kNormalised.v[j] : kNormalised.v[j];
    }
#endif
    if (total > kSumRounding) return 1.0;
    if (total < -kSumRounding) return -1.0;
    // The designed sum, in point order (as in side_sign); the fit comes
    // back to the same set often here.
    if (set_ != designed_set_) {
      double designed = 0.0;
      for (int32_t j = 0; j < kSamples; ++j) {
        designed += (set_ >> j) & 1u ? -kNormalised.v[j] : kNormalised.v[j];
      }
      designed_set_ = set_;
      designed_sign_ = sign_of(designed);
    }
    return designed_sign_;
  }

  // The screens of the division for each point.
  void build_screens() {
    for (int32_t j = 0; j < kSamples; ++j) {
      const double m = std::fabs(y_[j]);
      if (y_[j] == 0.0) {
        // The deviation itself is compared with the threshold.
        above_[j] = kOnLine;
        below_[j] = kOnLine;
      } else if (m >= kScreenLo && m <= kScreenHi) {
        above_[j] = m * kAbove;
        below_[j] = m * kBelow;
      } else {
        above_[j] = kInfinity;  // never surely off, never surely on: divide
        below_[j] = -1.0;
      }
    }
    screens_built_ = true;
  }

  // The sign of the residual sum of fit_core_deviations for the line
  // slope x + aa.
  double side_sign(double slope, double aa) {
    if (!screens_built_) build_screens();
    const double* x = kNormalised.v;
    double total = 0.0;
    uint32_t undecided = 0;
#if defined(__AVX2__)
    // One sum per lane of points j, j + 4, ..., added up as the two-lane
    // loop adds its four: the same total.
    const __m256d s = _mm256_set1_pd(slope);
    const __m256d a = _mm256_set1_pd(aa);
    const __m256d sign = _mm256_set1_pd(-0.0);
    __m256d sum4 = _mm256_setzero_pd();
    __m256d unsure = _mm256_setzero_pd();
    for (int32_t j = 0; j < kSamples; j += 4) {
      const __m256d xj = _mm256_loadu_pd(x + j);
      const __m256d d = _mm256_sub_pd(_mm256_loadu_pd(y_ + j), _mm256_add_pd(_mm256_mul_pd(s, xj), a));
      const __m256d t = _mm256_andnot_pd(sign, d);
      const __m256d off = _mm256_cmp_pd(t, _mm256_loadu_pd(above_ + j), _CMP_GT_OQ);
      const __m256d near = _mm256_cmp_pd(t, _mm256_loadu_pd(below_ + j), _CMP_GT_OQ);
      unsure = _mm256_or_pd(unsure, _mm256_andnot_pd(off, near));
      const __m256d term = _mm256_and_pd(off, _mm256_xor_pd(xj, _mm256_and_pd(d, sign)));
      _mm256_storeu_pd(terms_ + j, term);
      sum4 = _mm256_add_pd(sum4, term);
    }
    const __m128d sum = _mm_add_pd(_mm256_castpd256_pd128(sum4), _mm256_extractf128_pd(sum4, 1));
    total = _mm_cvtsd_f64(_mm_add_sd(sum, _mm_unpackhi_pd(sum, sum)));
    if (_mm256_movemask_pd(unsure) != 0) {
      for (int32_t j = 0; j < kSamples; ++j) {
        const double t = std::fabs(y_[j] - (slope * x[j] + aa));
        undecided |= !(t > above_[j]) && t > below_[j] ? uint32_t{1} << j : 0u;
      }
    }
#elif KELVOR_HAVE_LANES
    const Lanes s = lanes_kept(slope);
    const Lanes a = lanes_kept(aa);
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128d sum0 = _mm_setzero_pd(), sum1 = sum0;
    __m128d unsure = _mm_setzero_pd();
    for (int32_t j = 0; j < kSamples; j += 4) {
      const __m128d x0 = _mm_loadu_pd(x + j);
      const __m128d x1 = _mm_loadu_pd(x + j + 2);
      const __m128d d0 = (Lanes::load(y_ + j) - (s * Lanes(x0) + a)).v;
      const __m128d d1 = (Lanes::load(y_ + j + 2) - (s * Lanes(x1) + a)).v;
      const __m128d t0 = _mm_andnot_pd(sign, d0);
      const __m128d t1 = _mm_andnot_pd(sign, d1);
      const __m128d off0 = _mm_cmpgt_pd(t0, _mm_loadu_pd(above_ + j));
      const __m128d off1 = _mm_cmpgt_pd(t1, _mm_loadu_pd(above_ + j + 2));
      unsure = _mm_or_pd(unsure, _mm_andnot_pd(off0, _mm_cmpgt_pd(t0, _mm_loadu_pd(below_ + j))));
      unsure =
          _mm_or_pd(unsure, _mm_andnot_pd(off1, _mm_cmpgt_pd(t1, _mm_loadu_pd(below_ + j + 2))));
      // x where d >= 0, -x where d < 0 (the sign bit of d moved onto x),
      // +0 or -0 on the line.
      const __m128d term0 = _mm_and_pd(off0, _mm_xor_pd(x0, _mm_and_pd(d0, sign)));
      const __m128d term1 = _mm_and_pd(off1, _mm_xor_pd(x1, _mm_and_pd(d1, sign)));
      _mm_storeu_pd(terms_ + j, term0);
      _mm_storeu_pd(terms_ + j + 2, term1);
      sum0 = _mm_add_pd(sum0, term0);
      sum1 = _mm_add_pd(sum1, term1);
    }
    const __m128d sum = _mm_add_pd(sum0, sum1);
    total = _mm_cvtsd_f64(_mm_add_sd(sum, _mm_unpackhi_pd(sum, sum)));
    if (_mm_movemask_pd(unsure) != 0) {
      for (int32_t j = 0; j < kSamples; ++j) {
        const double t = std::fabs(y_[j] - (slope * x[j] + aa));
        undecided |= !(t > above_[j]) && t > below_[j] ? uint32_t{1} << j : 0u;
      }
    }
#else
    for (int32_t j = 0; j < kSamples; ++j) {
      const double d = y_[j] - (slope * x[j] + aa);
      const double t = std::fabs(d);
      const bool off = t > above_[j];
      undecided |= !off && t > below_[j] ? uint32_t{1} << j : 0u;
      terms_[j] = off ? (d < 0.0 ? -x[j] : x[j]) : 0.0;
      total += terms_[j];
    }
#endif
    if (undecided == 0) {
      if (total > kSumRounding) return 1.0;
      if (total < -kSumRounding) return -1.0;
      // The designed sum, in point order: s + (-x) is s - x, and s + 0 is
      // s (also for a term -0, for the sum, starting at +0, never is -0).
      double designed = 0.0;
      for (int32_t j = 0; j < kSamples; ++j) designed += terms_[j];
      return sign_of(designed);
    }
    double abdevt = 0.0;
    return sign_of(fit_core_deviations(slope, kSamples, x, y_, aa, &abdevt));
  }

  const double* y_;
  double above_[kSamples];  // off the line when |d| > above_
  double below_[kSamples];  // on the line when |d| <= below_
  double work_[kSamples];
  double terms_[kSamples];  // the terms of the residual sum: x, -x or 0
  double cap_[kSamples] = {};  // +infinity for the points in the set, -infinity for the others
  uint32_t set_ = 0;  // bit j: point j among the 16 lowest; 0 for none yet
  double last_slope_ = 0.0;
  bool screens_built_ = false;  // above_ and below_ set
  bool finite_ = true;          // every y finite
  double largest_y_ = 0.0;      // the largest |y|
  double largest_above_ = 0.0;  // the largest screen above_
  uint32_t signed_set_ = 0;  // the set whose sign set_sign found last
  double set_sign_ = 0.0;
  uint32_t designed_set_ = 0;  // the set whose designed sum set_sign found last
  double designed_sign_ = 0.0;
};

// fit_cycle's steps (see heater_features.h).
double cycle_fit_steps(const double* yy, double* a, double* b, int32_t* fitted) {
  double aa = 0.0;
  double abdevt = 0.0;
  double abdev = 0.0;
  CycleResidual evaluate(yy);
  auto residual = [&](double slope, double& value) {
    value = evaluate(slope, &aa);
    return true;
  };
  *fitted = fit_core_line(kSamples, kNormalised.v, yy, aa, abdevt, residual, a, b, &abdev);
  if (!*fitted) return 0.0;
  // The deviation of the last evaluation, as fit_core_deviations sums it.
  const double slope = evaluate.last_slope();
  double sum = 0.0;
  for (int32_t j = 0; j < kSamples; ++j) sum += std::fabs(yy[j] - (slope * kNormalised.v[j] + aa));
  return sum / static_cast<double>(kSamples);
}

}  // namespace
}  // namespace tamsel
