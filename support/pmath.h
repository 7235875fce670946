// Portable elementary functions: exp, log, log10, pow, atan, tanh and atan2
// that give the same bits on every platform. The C libraries' versions of
// these differ in the last bit between runtimes for some arguments (glibc
// against the mingw-w64 runtime), which would make the native library and
// the Windows DLLs compute different numbers. These are built only from
// IEEE additions, subtractions, multiplications and divisions of doubles
// and exact bit operations on their exponents, which round the same
// everywhere given SSE2 arithmetic and no contraction into fma
// (-ffp-contract=off).
//
// Accuracy: the error of every result is below 0.6 units in the last place
// over the whole double range, denormal results included; most results are
// correctly rounded. Special values follow C99's Annex F: NaN in gives NaN,
// results too large give +-inf, results too small give denormals or zero.
//
// The implementation (pmath.cpp, with the run-time choice of wide lanes in
// wide_lanes.cpp and the four-lane loop in pmath_wide.cpp) depends on
// nothing but the standard library, so it can be compiled into any of the
// project's libraries (kelvor_own_pmath in the top CMakeLists.txt).
#pragma once

#include <cstdint>

// e^x. exp(+inf) = +inf, exp(-inf) = +0; +inf above 709.78..., +0 below
// -745.13....
double pm_exp(double x);

// v[i] := pm_exp(v[i]) for i = 0 .. n - 1 (none for n <= 0), the same bits
// as one call per element; four elements at a time where the processor has
// AVX2 and the build its loop (wide_lanes_enabled), two at a time with SSE2.
void pm_exp_array(double* v, int32_t n);

// The natural logarithm. log(+-0) = -inf, log(x < 0) = NaN, log(1) = +0,
// log(+inf) = +inf.
double pm_log(double x);

// The base-10 logarithm; the same special values as pm_log. Exact powers of
// ten give exact integers.
double pm_log10(double x);

// x raised to the power y, with C99's special cases:
//   pow(x, +-0) = 1 for any x, NaN included; pow(+1, y) = 1 for any y;
//   otherwise NaN in either argument gives NaN;
//   pow(+-0, y): y an odd integer < 0 gives +-inf, other y < 0 (-inf
//     included) +inf, y an odd integer > 0 gives +-0, other y > 0 +0;
//   pow(-1, +-inf) = 1; pow(x, -inf) = +inf for |x| < 1 and +0 for |x| > 1;
//     pow(x, +inf) = +0 for |x| < 1 and +inf for |x| > 1;
//   pow(-inf, y) = pow(-0, -y); pow(+inf, y) = +inf for y > 0, +0 for y < 0;
//   a finite x < 0 with a finite non-integer y gives NaN; with an integer y
//     the result is +-pow(-x, y), negative for odd y.
// Exact results (powers of two, small integer powers of integers) come out
// exact.
double pm_pow(double x, double y);

// The arctangent, in [-pi/2, pi/2]; atan(+-0) = +-0, atan(+-inf) = +-pi/2.
double pm_atan(double x);

// The hyperbolic tangent; tanh(+-0) = +-0, tanh(+-inf) = +-1.
double pm_tanh(double x);

// The angle of the point (x, y) from the positive x axis, in [-pi, pi],
// with C99's special cases: atan2(+-0, +0) = +-0, atan2(+-0, -0) = +-pi,
// atan2(+-0, x < 0) = +-pi, atan2(y != 0, +-0) = +-pi/2,
// atan2(+-inf, +inf) = +-pi/4, atan2(+-inf, -inf) = +-3pi/4,
// atan2(+-y, +inf) = +-0 and atan2(+-y, -inf) = +-pi for finite y,
// atan2(+-inf, finite x) = +-pi/2; NaN in either argument gives NaN.
double pm_atan2(double y, double x);
