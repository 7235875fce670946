// Small routines on plain arrays of doubles, shared by the forward pass, the
// error and gradient code and the training methods. n is a signed count;
// n <= 0 means no element. Sums run from index 0 upwards in double
// precision, so every caller gets the same rounding.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Sum of a[i] * b[i].
inline double dot_product(const double* a, const double* b, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// Sum of a[i]^2 * b[i].
inline double dot_product_sq(const double* a, const double* b, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s += a[i] * a[i] * b[i];
  return s;
}

// Sum of v[i]^2.
inline double sum_squares(const double* v, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s += v[i] * v[i];
  return s;
}

// sqrt of the sum of squares, 0 when that sum is not positive.
inline double vector_norm(const double* v, int32_t n) {
  const double s = sum_squares(v, n);
  return s > 0.0 ? std::sqrt(s) : 0.0;
}

// Sum of (x~[i] - w[i])^2 with x~ = x^2 when q is non-zero, else x.
inline double sq_distance(const double* x, const double* w, int32_t n, int32_t q) {
  double s = 0.0;
  if (q) {
    for (int32_t i = 0; i < n; ++i) {
      const double d = x[i] * x[i] - w[i];
      s += d * d;
    }
  } else {
    for (int32_t i = 0; i < n; ++i) {
      const double d = x[i] - w[i];
      s += d * d;
    }
  }
  return s;
}

// Sum of (x~[i] * (x~[i] - w[i]))^2, x~ as for sq_distance.
inline double weighted_sq_distance(const double* x, const double* w, int32_t n, int32_t q) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double xt = q ? x[i] * x[i] : x[i];
    const double d = xt * (xt - w[i]);
    s += d * d;
  }
  return s;
}

// sqrt(sq_distance(x, w, n, 0)), 0 when that is not positive.
inline double distance(const double* x, const double* w, int32_t n) {
  const double s = sq_distance(x, w, n, 0);
  return s > 0.0 ? std::sqrt(s) : 0.0;
}

// Index of the first smallest element below the largest finite double; a
// NaN never wins; 0 when nothing qualifies (or n <= 0).
int32_t min_index(const double* v, int32_t n);

inline void fill_vector(double* v, int32_t n, double value) {
  for (int32_t i = 0; i < n; ++i) v[i] = value;
}
inline void add_vector(double* a, const double* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] += b[i];
}
inline void div_vector(double* v, int32_t n, double s) {
  for (int32_t i = 0; i < n; ++i) v[i] = v[i] / s;
}
inline void negate_vector(double* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i] = -v[i];
}
// Copies n doubles; the ranges may overlap.
inline void copy_vector(double* dst, const double* src, int32_t n) {
  if (n > 0) std::memmove(dst, src, static_cast<size_t>(n) * sizeof(double));
}
