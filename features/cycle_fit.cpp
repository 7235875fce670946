// The re-entrant robust fit of the feature library (see cycle_fit.h).
#include "features/cycle_fit.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "support/robust_fit_core.h"

namespace tamsel {

void nrerror_hook(const char* message) { (void)message; }

// The block holds nh - nl + 2 doubles; the pointer handed out is the block
// moved back by nl - 1 elements, by address arithmetic since it may lie
// outside the block.
double* vector(int32_t nl, int32_t nh) {
  const int64_t count = static_cast<int64_t>(nh) - nl + 2;
  if (count < 1 || count > INT32_MAX / static_cast<int64_t>(sizeof(double))) {
    nrerror_hook("allocation failure in vector()");
    return nullptr;
  }
  double* block = static_cast<double*>(std::malloc(static_cast<size_t>(count) * sizeof(double)));
  if (!block) {
    nrerror_hook("allocation failure in vector()");
    return nullptr;
  }
  const int64_t offset = (1 - static_cast<int64_t>(nl)) * static_cast<int64_t>(sizeof(double));
  return reinterpret_cast<double*>(reinterpret_cast<uintptr_t>(block) +
                                   static_cast<uintptr_t>(offset));
}

void free_vector(double* v, int32_t nl, int32_t) {
  if (!v) return;
  const int64_t offset = (static_cast<int64_t>(nl) - 1) * static_cast<int64_t>(sizeof(double));
  std::free(
      reinterpret_cast<double*>(reinterpret_cast<uintptr_t>(v) + static_cast<uintptr_t>(offset)));
}

namespace {

// Fits of up to kStackPoints points (a heater cycle has 32) work on the
// call's own stack.
constexpr int32_t kStackPoints = 64;

// The threshold of fit_core_residual and two doubles just outside it: a
// quotient q = |d| / |y| with |d| > |y| kAbove rounds to more than kOnLine,
// one with |d| < |y| kBelow to less (the margins of 1e-9 are far beyond the
// two roundings of the product and the quotient), so only deviations within
// a hair of the threshold need the division.
constexpr double kOnLine = 1e-7;
constexpr double kAbove = kOnLine * (1.0 + 1e-9);
constexpr double kBelow = kOnLine * (1.0 - 1e-9);
// Where |y| kAbove and |y| kBelow are normal products with their relative
// rounding; outside, the division decides.
constexpr double kScreenLo = 1e-290;
constexpr double kScreenHi = 1e290;

// fit_core_residual for one fit of n <= kStackPoints points, computed with
// the same bits but faster, for a fit evaluates it a dozen times:
// - the median is read from the points kept in order of y - slope x by an
//   insertion sort that starts from the previous evaluation's order (the
//   order changes little from one slope to the next), instead of two
//   selections with unpredictable branches. For numbers the k-th smallest
//   is one value whichever way it is found, except that -0 and +0 compare
//   equal: a median of zero, and any NaN, take the original selections;
// - the relative deviation is compared through the screens of kAbove and
//   kBelow, dividing only near the threshold, and the sum of the x of the
//   points off the line takes x, -x or nothing by bit masks, not branches
//   (s + (-x) is s - x exactly, and s + 0 is s, for the sum is never -0).
struct CycleResidual {
  int32_t n;
  const double* x;
  const double* y;
  double* aa;
  double* abdevt;
  double work[kStackPoints];
  double above[kStackPoints];  // off the line when |d| > above
  double below[kStackPoints];  // on the line when |d| < below
  int32_t order[kStackPoints];  // point indices by ascending work value

  CycleResidual(int32_t count, const double* xs, const double* ys, double* a, double* dev)
      : n(count), x(xs), y(ys), aa(a), abdevt(dev) {
    for (int32_t j = 0; j < n; ++j) {
      const double m = std::fabs(y[j]);
      if (y[j] == 0.0) {
        // The deviation itself is compared: |d| > kOnLine, never undecided.
        above[j] = kOnLine;
        below[j] = std::nextafter(kOnLine, 1.0);
      } else if (m >= kScreenLo && m <= kScreenHi) {
        above[j] = m * kAbove;
        below[j] = m * kBelow;
      } else {
        above[j] = std::numeric_limits<double>::infinity();  // always divide
        below[j] = 0.0;
      }
      order[j] = j;
    }
  }

  // order by ascending work value, from the order it had.
  void sort_order() {
    for (int32_t i = 1; i < n; ++i) {
      const int32_t index = order[i];
      const double v = work[index];
      int32_t m = i;
      for (; m > 0 && work[order[m - 1]] > v; --m) order[m] = order[m - 1];
      order[m] = index;
    }
  }

  double fallback(double slope) { return fit_core_residual(slope, n, x, y, work, aa, abdevt); }

  double operator()(double slope) {
    bool number = true;
    for (int32_t j = 0; j < n; ++j) {
      work[j] = y[j] - slope * x[j];
      number = number && work[j] == work[j];
    }
    if (!number) return fallback(slope);
    const uint32_t un = static_cast<uint32_t>(n);
    const uint32_t lo_rank = (un - 1) / 2;  // 0-based ranks of the median's values
    const uint32_t hi_rank = un / 2;
    sort_order();
    double median;
    if (un & 1u) {
      median = work[order[hi_rank]];
      if (median == 0.0) return fallback(slope);
    } else {
      const double lower = work[order[lo_rank]];
      const double upper = work[order[hi_rank]];
      if (lower == 0.0 || upper == 0.0) return fallback(slope);
      median = 0.5 * (lower + upper);
    }
    *aa = median;
    double abdev = 0.0;
    double sum = 0.0;
    for (int32_t j = 0; j < n; ++j) {
      const double d = y[j] - (slope * x[j] + median);
      const double t = std::fabs(d);
      abdev += t;
      bool off = t > above[j];
      if (!off && !(t < below[j])) off = std::fabs(d / std::fabs(y[j])) > kOnLine;
      // d has the sign of d / |y| wherever that is off the line.
      const uint64_t keep = off ? ~uint64_t{0} : 0;
      const uint64_t sign = d >= 0.0 ? 0 : uint64_t{1} << 63;
      sum += std::bit_cast<double>((std::bit_cast<uint64_t>(x[j]) ^ sign) & keep);
    }
    *abdevt = abdev;
    return sum;
  }
};

}  // namespace

double robust_fit(const double* x, const double* y, int32_t n, double* a, double* b,
                  int32_t* fitted) {
  double aa = 0.0;
  double abdevt = 0.0;
  double abdev = 0.0;
  if (n >= 1 && n <= kStackPoints) {
    CycleResidual evaluate(n, x, y, &aa, &abdevt);
    auto residual = [&](double slope, double& value) {
      value = evaluate(slope);
      return true;
    };
    *fitted = fit_core_line(n, x, y, aa, abdevt, residual, a, b, &abdev);
    return abdev;
  }
  // A longer fit takes a work vector per residual evaluation.
  auto residual = [&](double slope, double& value) {
    double* work = vector(1, n);
    if (!work) return false;
    value = fit_core_residual(slope, n, x, y, work + 1, &aa, &abdevt);
    free_vector(work, 1, n);
    return true;
  };
  *fitted = fit_core_line(n, x, y, aa, abdevt, residual, a, b, &abdev);
  return abdev;
}

}  // namespace tamsel
