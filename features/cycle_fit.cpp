// The re-entrant robust fit of the feature library (see cycle_fit.h).
#include "features/cycle_fit.h"

#include <cstdlib>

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

// fit_core_residual with the same bits and one selection instead of two for
// an even number of points: the selection of the lower middle value leaves
// the points partitioned around it, so the upper middle value is the
// smallest of the points after it. For numbers that is one value whichever
// way it is found, except that -0 and +0 compare equal: a middle value of
// zero, and any NaN, take the two selections.
double cycle_residual(double slope, int32_t n, const double* x, const double* y, double* work,
                      double* aa, double* abdevt) {
  const uint32_t un = static_cast<uint32_t>(n);
  if ((un & 1u) || un < 2) return fit_core_residual(slope, n, x, y, work, aa, abdevt);
  uint32_t number = 1;
  for (int32_t j = 0; j < n; ++j) {
    work[j] = y[j] - slope * x[j];
    number &= work[j] == work[j] ? 1u : 0u;
  }
  if (!number) return fit_core_residual(slope, n, x, y, work, aa, abdevt);
  const double lower = fit_core_select_kth(un / 2, un, work);
  // The smallest after it, in two running minima so that the comparisons
  // overlap (for numbers the order of the comparisons cannot matter).
  double upper = work[un / 2];
  double upper2 = upper;
  uint32_t j = un / 2 + 1;
  for (; j + 2 <= un; j += 2) {
    upper = work[j] < upper ? work[j] : upper;
    upper2 = work[j + 1] < upper2 ? work[j + 1] : upper2;
  }
  if (j < un) upper = work[j] < upper ? work[j] : upper;
  upper = upper2 < upper ? upper2 : upper;
  if (lower == 0.0 || upper == 0.0) return fit_core_residual(slope, n, x, y, work, aa, abdevt);
  *aa = 0.5 * (lower + upper);
  return fit_core_deviations(slope, n, x, y, *aa, abdevt);
}

}  // namespace

double robust_fit(const double* x, const double* y, int32_t n, double* a, double* b,
                  int32_t* fitted) {
  double aa = 0.0;
  double abdevt = 0.0;
  double abdev = 0.0;
  // Fits of up to kStackPoints points (a heater cycle has 32) work on the
  // call's own stack; longer ones take a work vector per evaluation.
  constexpr int32_t kStackPoints = 64;
  double local[kStackPoints];
  auto residual = [&](double slope, double& value) {
    if (n <= kStackPoints) {
      value = cycle_residual(slope, n, x, y, local, &aa, &abdevt);
      return true;
    }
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
