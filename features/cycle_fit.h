// The feature library's own copy of the one-based vector and of the robust
// line fit. It computes exactly as the support library's fit (both run
// support/robust_fit_core.h) but keeps no state: the intercept, the
// deviation sum and, for up to 64 points (a heater cycle has 32), the work
// vector live in the call; a longer fit takes a work vector per residual
// evaluation and releases it. Concurrent calls never share anything.
#pragma once

#include <cstdint>

namespace tamsel {

// A vector of doubles valid for indices nl..nh over one malloc block with a
// spare element before nl; nullptr (after nrerror_hook) when the range is
// invalid or passes the 32-bit limits, or without memory.
double* vector(int32_t nl, int32_t nh);
// Releases a vector from vector() with the same nl; nullptr is ignored.
void free_vector(double* v, int32_t nl, int32_t nh);
// Receives an allocation failure message and does nothing.
void nrerror_hook(const char* message);

// The robust fit over x[0..n-1], y[0..n-1]: writes the intercept to *a and
// the slope to *b and returns the mean absolute deviation. *fitted receives
// the fit's result: 1, or 0 when it wrote nothing (no spread in x, or no
// work vector), in which case the return value means nothing.
double robust_fit(const double* x, const double* y, int32_t n, double* a, double* b,
                  int32_t* fitted);

}  // namespace tamsel
