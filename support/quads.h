// Four doubles side by side (AVX2), for the files named *_wide.cpp only,
// which are built with -mavx2 (support/wide_lanes.h). Every operation is
// one IEEE operation in each lane, as on a double and in Lanes
// (support/lanes.h), so code written for those gives the same bits in
// every lane. Internal linkage, so these AVX2 functions never stand in for
// anything elsewhere in the program.
#pragma once

#include <immintrin.h>

namespace {

struct Quad {
  __m256d v;
  Quad() = default;
  Quad(double a) : v(_mm256_set1_pd(a)) {}  // all lanes a; lets constants convert
  constexpr explicit Quad(__m256d a) : v(a) {}
};
inline Quad operator+(Quad a, Quad b) { return Quad(_mm256_add_pd(a.v, b.v)); }
inline Quad operator-(Quad a, Quad b) { return Quad(_mm256_sub_pd(a.v, b.v)); }
inline Quad operator*(Quad a, Quad b) { return Quad(_mm256_mul_pd(a.v, b.v)); }
inline Quad operator/(Quad a, Quad b) { return Quad(_mm256_div_pd(a.v, b.v)); }
// The sign bit flipped, as negating a double does.
inline Quad operator-(Quad a) { return Quad(_mm256_xor_pd(a.v, _mm256_set1_pd(-0.0))); }

}  // namespace
