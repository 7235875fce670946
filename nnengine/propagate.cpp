// The forward pass and min_index.
#include "nnengine/propagate.h"

#include <cfloat>
#include <cmath>

#include "nnengine/engine_options.h"
#include "nnengine/vector_ops.h"
#include "support/pmath.h"

int32_t min_index(const double* v, int32_t n) {
  double best = DBL_MAX;
  int32_t index = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (v[i] < best) {
      best = v[i];
      index = i;
    }
  }
  return index;
}

namespace {

// Squared distance of one neuron by the layer's Q and W modifiers.
inline double neuron_distance(const double* x, const double* w, int32_t f, int32_t q,
                              bool weighted) {
  return weighted ? weighted_sq_distance(x, w, f, q) : sq_distance(x, w, f, q);
}

// One layer. Invariants: the inputs are activations input_start ..
// first_neuron - 1, already computed; neuron k's block is w + k * (f + 1).
// The type is switched once per layer; each case walks the block in order.
void propagate_layer(Network* net, const Layer* layer) {
  double* act = net->activations->data;
  const double* x = act + layer->input_start;
  double* out = act + layer->first_neuron;
  const int32_t f = static_cast<int32_t>(layer_fan_in(layer));
  const int32_t count = static_cast<int32_t>(layer->count);
  const int32_t stride = f + 1;
  const double* w = net->weights->data + layer->first_weight;
  const int32_t q = (layer->flags & SQUARE_INPUTS) ? 1 : 0;
  const bool weighted = (layer->flags & WEIGHTED_DISTANCE) != 0;

  switch (neuron_type(layer)) {
    case SIGMOID_NEURON:
      for (int32_t k = 0; k < count; ++k, w += stride) {
        const double s = q ? dot_product_sq(x, w, f) : dot_product(x, w, f);
        out[k] = 1.0 / (1.0 + pm_exp(-(s + w[f])));
      }
      break;
    case LINEAR_NEURON:
      for (int32_t k = 0; k < count; ++k, w += stride) {
        const double s = q ? dot_product_sq(x, w, f) : dot_product(x, w, f);
        out[k] = s + w[f];
      }
      break;
    case RBF_NEURON:
      for (int32_t k = 0; k < count; ++k, w += stride) {
        const double d = neuron_distance(x, w, f, q, weighted);
        out[k] = pm_exp(d / (-2.0 * (0.1 + w[f] * w[f])));
      }
      break;
    case EXP_NEURON:
      for (int32_t k = 0; k < count; ++k, w += stride) {
        out[k] = pm_exp(-neuron_distance(x, w, f, q, weighted));
      }
      break;
    case NORM_NEURON:
      for (int32_t k = 0; k < count; ++k) out[k] = sum_squares(x, f);
      break;
    case KOHONEN_NEURON:
      kohonen_response(net, layer);
      break;
    default:
      break;
  }
}

}  // namespace

void kohonen_response(Network* net, const Layer* layer) {
  double* act = net->activations->data;
  const double* x = act + layer->input_start;
  double* out = act + layer->first_neuron;
  const int32_t f = static_cast<int32_t>(layer_fan_in(layer));
  const int32_t count = static_cast<int32_t>(layer->count);
  const double* w = net->weights->data + layer->first_weight;
  const int32_t q = (layer->flags & SQUARE_INPUTS) ? 1 : 0;
  const bool weighted = (layer->flags & WEIGHTED_DISTANCE) != 0;
  for (int32_t k = 0; k < count; ++k) {
    out[k] = neuron_distance(x, w + int64_t{k} * (f + 1), f, q, weighted);
  }
  if (Kohonen2RBFtransform != 1) return;
  for (int32_t k = 0; k < count; ++k) {
    const double width = w[int64_t{k} * (f + 1) + f];
    if (width == 0.0) {
      out[k] = out[k] == 0.0 ? 1.0 : 0.0;
    } else {
      out[k] = pm_exp(-out[k] / width);
    }
  }
}

Layer* propagate_net(Network* net, const double* input, const Layer* stop) {
  if (net == nullptr || !(net->flags & NET_ACTIVATED) || net->first_layer == nullptr) {
    return nullptr;
  }
  copy_vector(net->activations->data, input, static_cast<int32_t>(net->nin));
  Layer* layer = net->first_layer;
  while (layer != stop && layer->next != nullptr) {
    layer = layer->next;
    propagate_layer(net, layer);
  }
  return layer;
}
