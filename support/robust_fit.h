// Robust straight-line fit (least absolute deviations) with its k-th-smallest
// selection, and Burg's maximum-entropy coefficients with the linear
// prediction that uses them. All arrays are one-based: n values sit at
// indices 1 to n.
//
// The fit keeps process-wide state (the points of the last fit, its
// intercept and deviation sum, and a work vector that grows on demand and is
// never released), and linear_prediction keeps a register vector the same
// way: one caller at a time.
#pragma once

#include <cstdint>

// The k-th smallest of arr[1..n] (1 <= k <= n); arr is rearranged in place.
double select_kth(uint32_t k, uint32_t n, double* arr);

// Fits y ~ a + b*x over the points 1 to n, minimising the sum of absolute
// deviations. Returns 1 and writes the intercept to *a, the slope to *b and
// the mean absolute deviation to *abdev. Returns 0 and writes nothing when
// n < 2, when all x are equal, or when the work vector cannot be had. When
// no bracket around the best slope can be found, the fit ends with the
// least-squares slope and the median intercept and deviation at it. NaN
// values give NaN results; every loop still ends.
int32_t robust_line_fit(const double* x, const double* y, int32_t n, double* a, double* b,
                        double* abdev);

// The fit's residual function over the points of the last robust_line_fit
// at a trial slope; also sets the fit's intercept and deviation sum. Gives
// NaN, changing nothing, when there are no points or no work vector.
double robust_line_residual(double slope);

// Burg's method: the m linear-prediction coefficients d[1..m] of the series
// data[1..n] and the mean square discrepancy in *xms. With m < 1 only *xms
// is set. Writes nothing when n < 1 or when its work vectors cannot be had.
void memcof(const double* data, int32_t n, int32_t m, double* xms, double* d);

// Extends data[1..ndata] by nfut values future[1..nfut] predicted with the
// coefficients d[1..m] of memcof. Writes nothing when m is negative or
// exceeds ndata (it needs the last m values), or without its register.
void linear_prediction(const double* data, int32_t ndata, const double* d, int32_t m,
                       double* future, int32_t nfut);
