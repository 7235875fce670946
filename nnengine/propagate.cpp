// The forward pass and min_index.
#include "nnengine/propagate.h"

#include <cfloat>
#include <cmath>

#include "nnengine/engine_options.h"
#include "nnengine/layer_terms.h"
#include "nnengine/propagate_wide.h"
#include "nnengine/vector_ops.h"
#include "support/lanes.h"
#include "support/pmath.h"
#include "support/wide_lanes.h"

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

#ifdef KELVOR_HAVE_LANES
// The sums of 2 L neurons side by side, neuron 2 l in the first lane of
// s[l] and neuron 2 l + 1 in the second, for the blocks of layer_sums.
template <class Term, class Finish, bool Q, int L>
void lane_block(const double* x, const double* w, int32_t f, int64_t stride, double* out) {
  __m128d s[L];
  for (int l = 0; l < L; ++l) s[l] = _mm_setzero_pd();
  for (int32_t i = 0; i < f; ++i) {
    const Lanes xt(Q ? x[i] * x[i] : x[i]);
    const double* wi = w + i;
    for (int l = 0; l < L; ++l) {
      const Lanes wl = Lanes::pair(wi[2 * l * stride], wi[(2 * l + 1) * stride]);
      s[l] = (Lanes(s[l]) + Term::term(xt, wl)).v;
    }
  }
  const double* wf = w + f;
  for (int l = 0; l < L; ++l) {
    const Lanes wl = Lanes::pair(wf[2 * l * stride], wf[(2 * l + 1) * stride]);
    Finish::apply(Lanes(s[l]), wl).store(out + 2 * l);
  }
}
#endif

// out[k] = Finish(sum over the f inputs of Term(x~[i], w_k[i]), w_k[f]) for
// every neuron k of the layer, w_k = w + k * (f + 1), x~ = x^2 with Q. Each
// sum is one accumulator running from input 0 upwards from 0.0, exactly as
// dot_product, dot_product_sq, sq_distance and weighted_sq_distance add.
// Several neurons are summed side by side (up to twelve, two to a Lanes),
// so that their additions overlap instead of waiting on one another; each
// lane holds one neuron's own accumulator. A layer of 10 is one block of
// 10, not 8 and then 2 summed alone. out must not overlap x.
template <class Term, class Finish, bool Q>
void layer_sums(const double* x, const double* w, int32_t f, int32_t count, double* out) {
  const int64_t stride = int64_t{f} + 1;
  int32_t k = 0;
#ifdef KELVOR_HAVE_LANES
  while (count - k >= 2) {
    const int32_t pairs = (count - k) / 2 < 6 ? (count - k) / 2 : 6;
    const double* wk = w + k * stride;
    switch (pairs) {
      case 6:
        lane_block<Term, Finish, Q, 6>(x, wk, f, stride, out + k);
        break;
      case 5:
        lane_block<Term, Finish, Q, 5>(x, wk, f, stride, out + k);
        break;
      case 4:
        lane_block<Term, Finish, Q, 4>(x, wk, f, stride, out + k);
        break;
      case 3:
        lane_block<Term, Finish, Q, 3>(x, wk, f, stride, out + k);
        break;
      case 2:
        lane_block<Term, Finish, Q, 2>(x, wk, f, stride, out + k);
        break;
      default:
        lane_block<Term, Finish, Q, 1>(x, wk, f, stride, out + k);
        break;
    }
    k += 2 * pairs;
  }
  w += k * stride;
#else
  for (; k + 4 <= count; k += 4, w += 4 * stride) {
    const double* w0 = w;
    const double* w1 = w + stride;
    const double* w2 = w + 2 * stride;
    const double* w3 = w + 3 * stride;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int32_t i = 0; i < f; ++i) {
      const double xt = Q ? x[i] * x[i] : x[i];
      s0 += Term::term(xt, w0[i]);
      s1 += Term::term(xt, w1[i]);
      s2 += Term::term(xt, w2[i]);
      s3 += Term::term(xt, w3[i]);
    }
    out[k] = Finish::apply(s0, w0[f]);
    out[k + 1] = Finish::apply(s1, w1[f]);
    out[k + 2] = Finish::apply(s2, w2[f]);
    out[k + 3] = Finish::apply(s3, w3[f]);
  }
#endif
  for (; k < count; ++k, w += stride) {
    double s = 0.0;
    for (int32_t i = 0; i < f; ++i) s += Term::term(Q ? x[i] * x[i] : x[i], w[i]);
    out[k] = Finish::apply(s, w[f]);
  }
}

// The same, four neurons at a time where the processor runs the wide loops
// (nnengine/propagate_wide.h), which give the same bits.
template <class Term, class Finish>
void layer_sums(const double* x, const double* w, int32_t f, int32_t count, bool q,
                double* out) {
#ifdef KELVOR_HAVE_WIDE_LANES
  if (count >= 4 && wide_lanes_enabled()) {
    if (const WideLayerSums sums = wide_layer_sums[Term::id][Finish::id][q ? 1 : 0]) {
      sums(x, w, f, count, out);
      return;
    }
  }
#endif
  if (q) {
    layer_sums<Term, Finish, true>(x, w, f, count, out);
  } else {
    layer_sums<Term, Finish, false>(x, w, f, count, out);
  }
}

// The squared distances of a layer by its Q and W modifiers, finished.
template <class Finish>
void layer_distances(const Layer* layer, const double* x, const double* w, int32_t f,
                     int32_t count, double* out) {
  const bool q = (layer->flags & SQUARE_INPUTS) != 0;
  if (layer->flags & WEIGHTED_DISTANCE) {
    layer_sums<WeightedDistanceTerm, Finish>(x, w, f, count, q, out);
  } else {
    layer_sums<DistanceTerm, Finish>(x, w, f, count, q, out);
  }
}

// v[k] := 1 / (1 + v[k]), the logistic of a sigmoid layer from its exp values.
void logistic_from_exp(double* v, int32_t count) {
  int32_t k = 0;
#ifdef KELVOR_HAVE_LANES
  const Lanes one = lanes_kept(1.0);
  for (; k + 2 <= count; k += 2) (one / (one + Lanes::load(v + k))).store(v + k);
#endif
  for (; k < count; ++k) v[k] = 1.0 / (1.0 + v[k]);
}

// One layer. Invariants: the inputs are activations input_start ..
// first_neuron - 1, already computed; neuron k's block is w + k * (f + 1).
// The sums of the whole layer come first, then the responses, with the
// exponentials of the layer taken together.
void propagate_layer(Network* net, const Layer* layer) {
  double* act = net->activations->data;
  const double* x = act + layer->input_start;
  double* out = act + layer->first_neuron;
  const int32_t f = static_cast<int32_t>(layer_fan_in(layer));
  const int32_t count = static_cast<int32_t>(layer->count);
  const double* w = net->weights->data + layer->first_weight;
  const bool q = (layer->flags & SQUARE_INPUTS) != 0;

  switch (neuron_type(layer)) {
    case SIGMOID_NEURON:
      layer_sums<ProductTerm, MinusPlusBias>(x, w, f, count, q, out);
      pm_exp_array(out, count);
      logistic_from_exp(out, count);
      break;
    case LINEAR_NEURON:
      layer_sums<ProductTerm, PlusBias>(x, w, f, count, q, out);
      break;
    case RBF_NEURON:
      layer_distances<RbfArgument>(layer, x, w, f, count, out);
      pm_exp_array(out, count);
      break;
    case EXP_NEURON:
      layer_distances<MinusSum>(layer, x, w, f, count, out);
      pm_exp_array(out, count);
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
  layer_distances<SumOnly>(layer, x, w, f, count, out);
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
