// The terms and finishes of the layer sums, written once for every width of
// arithmetic: V is double, two lanes (support/lanes.h) or four lanes
// (propagate_wide.cpp), each of which does the IEEE operation of a double
// in every lane. Included by the two-lane and the four-lane forward pass;
// everything here has internal linkage, so the four-lane file's copies,
// compiled for AVX2, never stand in for the plain ones at link time.
#pragma once

#include <cstdint>

namespace {

// The numbers that name a term and a finish across the two files
// (propagate_wide.h): the four-lane entry point takes them as plain ints.
enum LayerTermId : int32_t { PRODUCT_TERM, DISTANCE_TERM, WEIGHTED_DISTANCE_TERM };
enum LayerFinishId : int32_t { SUM_ONLY, PLUS_BIAS, MINUS_PLUS_BIAS, RBF_ARGUMENT, MINUS_SUM };

// The terms of the three sums a layer can take: the weighted input, the
// squared distance and the weighted squared distance; xt is the input as
// the layer sees it (squared with Q).
struct ProductTerm {
  static constexpr int32_t id = PRODUCT_TERM;
  template <class V>
  static V term(V xt, V w) {
    return xt * w;
  }
};
struct DistanceTerm {
  static constexpr int32_t id = DISTANCE_TERM;
  template <class V>
  static V term(V xt, V w) {
    const V d = xt - w;
    return d * d;
  }
};
struct WeightedDistanceTerm {
  static constexpr int32_t id = WEIGHTED_DISTANCE_TERM;
  template <class V>
  static V term(V xt, V w) {
    const V d = xt * (xt - w);
    return d * d;
  }
};

// What a layer makes of neuron k's sum s with its last weight wf (bias or
// width): the value stored before the response.
struct SumOnly {  // Kohonen: the distance itself
  static constexpr int32_t id = SUM_ONLY;
  template <class V>
  static V apply(V s, V) {
    return s;
  }
};
struct PlusBias {  // linear: s + w[f]
  static constexpr int32_t id = PLUS_BIAS;
  template <class V>
  static V apply(V s, V wf) {
    return s + wf;
  }
};
struct MinusPlusBias {  // sigmoid: the argument -(s + w[f]) of exp
  static constexpr int32_t id = MINUS_PLUS_BIAS;
  template <class V>
  static V apply(V s, V wf) {
    return -(s + wf);
  }
};
struct RbfArgument {  // radial basis: the argument d / (-2 (0.1 + w[f]^2)) of exp
  static constexpr int32_t id = RBF_ARGUMENT;
  template <class V>
  static V apply(V s, V wf) {
    return s / (V(-2.0) * (V(0.1) + wf * wf));
  }
};
struct MinusSum {  // exponential: the argument -d of exp
  static constexpr int32_t id = MINUS_SUM;
  template <class V>
  static V apply(V s, V) {
    return -s;
  }
};

}  // namespace
