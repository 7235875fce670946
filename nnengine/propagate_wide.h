// The layer sums four neurons at a time (AVX2), for the forward pass when
// wide_lanes_enabled() (support/wide_lanes.h); defined in
// propagate_wide.cpp, built where KELVOR_HAVE_WIDE_LANES is defined. This
// header only declares, so that file can include it.
#pragma once

#include <cstdint>

// out[k] = Finish(sum over the f inputs of Term(x~[i], w_k[i]), w_k[f]) for
// the count neurons of a layer, w_k = w + k * (f + 1), x~ = x^2 with Q.
// Each lane holds one neuron's own accumulator, running from input 0
// upwards from 0.0, so every neuron gets the bits of the two-lane and the
// scalar sums. Reads only the layer's weights and the f inputs; out must
// not overlap x or w. Needs count >= 4.
using WideLayerSums = void (*)(const double* x, const double* w, int32_t f, int32_t count,
                               double* out);

// The sums by [LayerTermId][LayerFinishId][Q] (nnengine/layer_terms.h);
// none for a pair of term and finish that no layer has.
extern const WideLayerSums wide_layer_sums[3][5][2];
