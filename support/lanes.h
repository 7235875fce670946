// Two doubles side by side, for the hot loops of the elementary functions
// and of the network engine. Every operation is one IEEE operation in each
// lane (SSE2 packed arithmetic), rounded exactly as the same operation on a
// double, so code written once for double and for Lanes gives the same bits
// in every lane as the scalar code: nothing is reordered, fused or
// approximated. Defined where the compiler targets SSE2 (every x86-64
// build, and the 32-bit Windows build with -msse2); KELVOR_HAVE_LANES says
// so, and the callers keep a scalar path for other targets.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#define KELVOR_HAVE_LANES 1

// Internal linkage, so that a file compiled for AVX2 may include this too
// without its copies standing in for the plain ones at link time.
namespace {

struct Lanes {
  __m128d v;
  Lanes(double x) : v(_mm_set1_pd(x)) {}  // both lanes x; lets constants convert
  explicit Lanes(__m128d x) : v(x) {}
  // a in the first lane, b in the second.
  static Lanes pair(double a, double b) { return Lanes(_mm_set_pd(b, a)); }
  static Lanes load(const double* p) { return Lanes(_mm_loadu_pd(p)); }
  void store(double* p) const { _mm_storeu_pd(p, v); }
};
inline Lanes operator+(Lanes a, Lanes b) { return Lanes(_mm_add_pd(a.v, b.v)); }
inline Lanes operator-(Lanes a, Lanes b) { return Lanes(_mm_sub_pd(a.v, b.v)); }
inline Lanes operator*(Lanes a, Lanes b) { return Lanes(_mm_mul_pd(a.v, b.v)); }
inline Lanes operator/(Lanes a, Lanes b) { return Lanes(_mm_div_pd(a.v, b.v)); }
// The sign bit flipped, as negating a double does.
inline Lanes operator-(Lanes a) { return Lanes(_mm_xor_pd(a.v, _mm_set1_pd(-0.0))); }

// x in both lanes as a value the compiler cannot see through. Written
// before a loop, the pair is built once and kept in a register (or read
// back from the stack as an operand); a plain Lanes(constant) inside a loop
// is built afresh in every pass, a load and a copy into the second lane.
// The empty asm changes no bit.
inline Lanes lanes_kept(double x) {
  __m128d v = _mm_set1_pd(x);
  __asm__("" : "+x"(v));
  return Lanes(v);
}

// Bit 0 for the first lane, bit 1 for the second: set where the lane is
// below lo or above hi (never for NaN), as (a < lo || a > hi) on a double.
inline int outside_bits(Lanes a, double lo, double hi) {
  return _mm_movemask_pd(
      _mm_or_pd(_mm_cmplt_pd(a.v, _mm_set1_pd(lo)), _mm_cmpgt_pd(a.v, _mm_set1_pd(hi))));
}

}  // namespace

#endif
