// The layer sums four neurons at a time, in 256-bit registers (AVX2 build
// of this file only; support/wide_lanes.h). Includes no header that
// defines a function with external linkage, and every function below, with
// the terms it shares with the two-lane code, has internal linkage: the
// other files reach them through the table at the end only.
#include "nnengine/propagate_wide.h"

#include <immintrin.h>

#include "nnengine/layer_terms.h"
#include "support/quads.h"

namespace {

// The two 128-bit halves lo and hi as one register: the load of hi goes
// into the insert, which needs no shuffle unit.
__m256d halves(const double* lo, const double* hi) {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(lo)), _mm_loadu_pd(hi), 1);
}

// The four columns of the 4 x 4 block of weights whose rows start at p,
// p + stride, p + 2 stride and p + 3 stride: c[j] holds p[j] of each row,
// row r in lane r.
struct Columns {
  __m256d c[4];
  Columns(const double* p, int64_t stride) {
    const double* p1 = p + stride;
    const double* p2 = p + 2 * stride;
    const double* p3 = p + 3 * stride;
    const __m256d a = halves(p, p2);       // p[0] p[1] p2[0] p2[1]
    const __m256d b = halves(p1, p3);      // p1[0] p1[1] p3[0] p3[1]
    const __m256d d = halves(p + 2, p2 + 2);
    const __m256d e = halves(p1 + 2, p3 + 2);
    c[0] = _mm256_unpacklo_pd(a, b);
    c[1] = _mm256_unpackhi_pd(a, b);
    c[2] = _mm256_unpacklo_pd(d, e);
    c[3] = _mm256_unpackhi_pd(d, e);
  }
};

// Element i of each of the four rows from p (stride apart), row r in lane r.
__m256d gathered(const double* p, int64_t stride, int64_t i) {
  return _mm256_set_pd(p[3 * stride + i], p[2 * stride + i], p[stride + i], p[i]);
}

template <bool Q>
Quad input_term(const double* x, int64_t i) {
  const Quad xi(x[i]);
  return Q ? xi * xi : xi;
}

// The sums of G blocks of four neurons side by side, the first at neuron 0
// of w and out, the others 4, 8, ... neurons on, the last one moved back by
// shift neurons (0 to 3). The inputs come four at a time with their columns
// of weights; the last inputs (f mod 4) and the biases come from the block
// of four weights that ends at each row's bias, or, for a fan-in below 3,
// one element at a time, since that block would start before the row.
template <class Term, class Finish, bool Q, int G>
void block_sums(const double* x, const double* w, int64_t f, int64_t stride, int64_t shift,
                double* out) {
  int64_t first[G];
  for (int g = 0; g < G; ++g) first[g] = 4 * g - (g == G - 1 ? shift : 0);
  Quad s[G];
  for (int g = 0; g < G; ++g) s[g] = Quad(_mm256_setzero_pd());
  int64_t i = 0;
  for (; i + 4 <= f; i += 4) {
    const Quad x0 = input_term<Q>(x, i);
    const Quad x1 = input_term<Q>(x, i + 1);
    const Quad x2 = input_term<Q>(x, i + 2);
    const Quad x3 = input_term<Q>(x, i + 3);
    for (int g = 0; g < G; ++g) {
      const Columns c(w + first[g] * stride + i, stride);
      s[g] = s[g] + Term::term(x0, Quad(c.c[0]));
      s[g] = s[g] + Term::term(x1, Quad(c.c[1]));
      s[g] = s[g] + Term::term(x2, Quad(c.c[2]));
      s[g] = s[g] + Term::term(x3, Quad(c.c[3]));
    }
  }
  const int64_t r = f - i;
  if (f >= 3) {
    for (int g = 0; g < G; ++g) {
      // Inputs f-3 .. f-1, then the bias.
      const Columns c(w + first[g] * stride + (f - 3), stride);
      if (r >= 3) s[g] = s[g] + Term::term(input_term<Q>(x, f - 3), Quad(c.c[0]));
      if (r >= 2) s[g] = s[g] + Term::term(input_term<Q>(x, f - 2), Quad(c.c[1]));
      if (r >= 1) s[g] = s[g] + Term::term(input_term<Q>(x, f - 1), Quad(c.c[2]));
      _mm256_storeu_pd(out + first[g], Finish::apply(s[g], Quad(c.c[3])).v);
    }
  } else {
    for (int g = 0; g < G; ++g) {
      const double* rows = w + first[g] * stride;
      for (int64_t m = 0; m < f; ++m) {
        s[g] = s[g] + Term::term(input_term<Q>(x, m), Quad(gathered(rows, stride, m)));
      }
      _mm256_storeu_pd(out + first[g], Finish::apply(s[g], Quad(gathered(rows, stride, f))).v);
    }
  }
}

// Blocks of four neurons, up to three side by side so that their additions
// overlap instead of waiting on one another. A count that is no multiple of
// 4 moves the last block back onto neurons already summed, which get the
// same bits again: a layer of 10 is blocks 0, 4 and 6 together.
template <class Term, class Finish, bool Q>
void layer_sums(const double* x, const double* w, int32_t fan_in, int32_t count, double* out) {
  const int64_t f = fan_in;
  const int64_t stride = f + 1;
  for (int64_t k = 0, n = count; n >= 4;) {
    const double* wk = w + k * stride;
    if (n >= 16) {
      block_sums<Term, Finish, Q, 3>(x, wk, f, stride, 0, out + k);
      k += 12;
      n -= 12;
    } else if (n > 12) {
      block_sums<Term, Finish, Q, 2>(x, wk, f, stride, 0, out + k);
      k += 8;
      n -= 8;
    } else {
      if (n > 8) {
        block_sums<Term, Finish, Q, 3>(x, wk, f, stride, 12 - n, out + k);
      } else if (n > 4) {
        block_sums<Term, Finish, Q, 2>(x, wk, f, stride, 8 - n, out + k);
      } else {
        block_sums<Term, Finish, Q, 1>(x, wk, f, stride, 0, out + k);
      }
      break;
    }
  }
}

}  // namespace

#define BOTH_Q(Term, Finish) {layer_sums<Term, Finish, false>, layer_sums<Term, Finish, true>}
const WideLayerSums wide_layer_sums[3][5][2] = {
    // PRODUCT_TERM
    {{nullptr, nullptr},
     BOTH_Q(ProductTerm, PlusBias),
     BOTH_Q(ProductTerm, MinusPlusBias),
     {nullptr, nullptr},
     {nullptr, nullptr}},
    // DISTANCE_TERM
    {BOTH_Q(DistanceTerm, SumOnly),
     {nullptr, nullptr},
     {nullptr, nullptr},
     BOTH_Q(DistanceTerm, RbfArgument),
     BOTH_Q(DistanceTerm, MinusSum)},
    // WEIGHTED_DISTANCE_TERM
    {BOTH_Q(WeightedDistanceTerm, SumOnly),
     {nullptr, nullptr},
     {nullptr, nullptr},
     BOTH_Q(WeightedDistanceTerm, RbfArgument),
     BOTH_Q(WeightedDistanceTerm, MinusSum)},
};
#undef BOTH_Q
