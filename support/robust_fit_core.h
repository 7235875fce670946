// The arithmetic of the robust straight-line fit (least absolute deviations)
// and its k-th-smallest selection, in one place for both of its users: the
// support library's fit, which keeps its state and a work vector for the
// process, and the feature library's re-entrant fit, which keeps nothing.
// Both run these very steps, so both give the same numbers.
//
// Header-only, so that the feature library, which links nothing else,
// compiles it too. Arrays here start at index 0: a[j - 1] holds point j of
// the one-based routines that wrap these.
#pragma once

#include <cassert>
#include <cmath>
#include <cstdint>

// Internal linkage: the feature library also compiles the fit for AVX2
// (features/heater_features_wide.cpp), and those copies must never stand in
// for the plain ones at link time.
namespace {

// How many times the fit moves its bracket on before it gives up on finding
// the sign change of the residual function and keeps the least-squares line.
// The bracket moves by 3 standard errors of the least-squares slope a step;
// the least-absolute-deviation slope of real data lies a few steps away.
constexpr int32_t kFitMaxWidenSteps = 1000;

// The k-th smallest (1 <= k <= n) of a[0..n-1], by partitioning around a
// median of three; a is rearranged. Every scan stops at a sentinel that the
// median of three leaves at both ends, NaN values included, so no index
// leaves 1..n.
inline double fit_core_select_kth(uint32_t k, uint32_t n, double* a) {
  assert(k >= 1 && k <= n);
  auto at = [a](uint32_t i) -> double& { return a[i - 1]; };
  auto swap = [](double& p, double& q) {
    const double t = p;
    p = q;
    q = t;
  };
  uint32_t l = 1;
  uint32_t ir = n;
  while (static_cast<uint64_t>(ir) > static_cast<uint64_t>(l) + 1) {
    const uint32_t mid = static_cast<uint32_t>((static_cast<uint64_t>(l) + ir) / 2);
    swap(at(mid), at(l + 1));
    if (at(l) > at(ir)) swap(at(l), at(ir));
    if (at(l + 1) > at(ir)) swap(at(l + 1), at(ir));
    if (at(l) > at(l + 1)) swap(at(l), at(l + 1));
    uint32_t i = l + 1;
    uint32_t j = ir;
    const double pivot = at(l + 1);
    for (;;) {
      do ++i;
      while (at(i) < pivot);
      do --j;
      while (at(j) > pivot);
      if (j < i) break;
      swap(at(i), at(j));
    }
    at(l + 1) = at(j);
    at(j) = pivot;
    if (j >= k) ir = j - 1;
    if (j <= k) l = i;
  }
  if (ir == l + 1 && at(ir) < at(l)) swap(at(l), at(ir));
  return at(k);
}

// The second half of the residual function at a trial slope with the
// intercept aa (the median of y - slope*x) found: sets *abdevt to the sum
// of absolute deviations from that line and returns the sum of the x of the
// points above the line minus those below it; a deviation of relative size
// at most 1e-7 (absolute size where y is 0) counts as on the line.
inline double fit_core_deviations(double slope, int32_t n, const double* x, const double* y,
                                  double aa, double* abdevt) {
  double abdev = 0.0;
  double sum = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    double d = y[j] - (slope * x[j] + aa);
    abdev += std::fabs(d);
    if (y[j] != 0.0) d = d / std::fabs(y[j]);
    if (std::fabs(d) > 1e-7) {
      if (d >= 0.0) {
        sum += x[j];
      } else {
        sum -= x[j];
      }
    }
  }
  *abdevt = abdev;
  return sum;
}

// The residual function of the fit at a trial slope over the n >= 1 points
// x[0..n-1], y[0..n-1], with work[0..n-1] as scratch. Sets *aa to the median
// of y - slope*x and *abdevt to the sum of absolute deviations from that
// line, and returns the sum of the x of the points above the line minus
// those below it (fit_core_deviations). The fit looks for the slope where
// this sum changes sign.
inline double fit_core_residual(double slope, int32_t n, const double* x, const double* y,
                                double* work, double* aa, double* abdevt) {
  assert(n >= 1);
  for (int32_t j = 0; j < n; ++j) work[j] = y[j] - slope * x[j];
  const uint32_t un = static_cast<uint32_t>(n);
  if (un & 1u) {
    *aa = fit_core_select_kth((un + 1) / 2, un, work);
  } else {
    // The second selection works on the array as the first one left it.
    const double lower = fit_core_select_kth(un / 2, un, work);
    const double upper = fit_core_select_kth(un / 2 + 1, un, work);
    *aa = 0.5 * (lower + upper);
  }
  return fit_core_deviations(slope, n, x, y, *aa, abdevt);
}

// Fits y ~ a + b*x over the points x[0..n-1], y[0..n-1] by least absolute
// deviations. aa and abdevt are where the caller keeps the intercept and the
// deviation sum; residual(slope, value) evaluates fit_core_residual at the
// slope into value (setting aa and abdevt) and answers false when it has no
// work vector.
//
// Returns 1 and writes the intercept, the slope and the mean absolute
// deviation to *a, *b and *abdev; returns 0, writing nothing, for fewer than
// two points, for x values that are all equal (tested directly, since
// rounding can leave the least-squares determinant non-zero for them), or
// when residual() fails. When the bracket cannot be widened to a sign change
// (it cannot move in double precision, its slope stops being finite, or
// kFitMaxWidenSteps steps were not enough) the fit ends with the
// least-squares slope and the intercept and deviation of the residual
// function at that slope.
template <class Residual>
int32_t fit_core_line(int32_t n, const double* x, const double* y, double& aa, double& abdevt,
                      Residual&& residual, double* a, double* b, double* abdev) {
  if (n < 2) return 0;
  bool spread = false;
  for (int32_t j = 1; j < n && !spread; ++j) spread = x[j] != x[0];
  if (!spread) return 0;

  double sx = 0.0;
  double sy = 0.0;
  double sxy = 0.0;
  double sxx = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    sx += x[j];
    sy += y[j];
    sxy += x[j] * y[j];
    sxx += x[j] * x[j];
  }
  const double dn = static_cast<double>(n);
  const double del = dn * sxx - sx * sx;
  if (del == 0.0) return 0;
  aa = (sxx * sy - sx * sxy) / del;
  const double bb = (dn * sxy - sx * sy) / del;
  double chisq = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    const double t = y[j] - (aa + bb * x[j]);
    chisq += t * t;
  }
  const double sigb = std::sqrt(std::fabs(chisq / del));

  double b1 = bb;
  double f1 = 0.0;
  if (!residual(b1, f1)) return 0;
  double b2 = f1 >= 0.0 ? bb + 3.0 * sigb : bb - 3.0 * sigb;
  double f2 = 0.0;
  if (!residual(b2, f2)) return 0;

  double slope = bb;
  for (int32_t steps = 0; f1 * f2 > 0.0; ++steps) {
    const double bnew = 2.0 * b2 - b1;
    // (The builtin, not std::isfinite: nothing with external linkage here.)
    if (bnew == b2 || !__builtin_isfinite(bnew) || steps == kFitMaxWidenSteps) {
      // No sign change within reach: keep the least-squares line, with the
      // intercept and deviation that belong to its slope.
      if (b2 != bb && !residual(bb, f1)) return 0;
      *a = aa;
      *b = bb;
      *abdev = abdevt / dn;
      return 1;
    }
    b1 = b2;
    f1 = f2;
    b2 = bnew;
    if (!residual(b2, f2)) return 0;
    slope = bnew;
  }

  // Halve the bracket; a midpoint equal to an end means it is as narrow as
  // doubles allow.
  while (std::fabs(b2 - b1) > 0.01 * sigb) {
    slope = 0.5 * (b1 + b2);
    if (slope == b1 || slope == b2) break;
    double f = 0.0;
    if (!residual(slope, f)) return 0;
    if (f * f1 >= 0.0) {
      f1 = f;
      b1 = slope;
    } else {
      f2 = f;
      b2 = slope;
    }
  }
  *a = aa;
  *b = slope;
  *abdev = abdevt / dn;
  return 1;
}

}  // namespace
