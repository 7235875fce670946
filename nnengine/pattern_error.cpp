// Pattern error, back-propagation, input sensitivity and error statistics.
#include "nnengine/pattern_error.h"

#include <cmath>
#include <cstring>

#include "nnengine/engine_options.h"
#include "nnengine/propagate.h"
#include "nnengine/vector_ops.h"
#include "support/lanes.h"
#include "support/pmath.h"

namespace {

// The flag stands for the vectors being in place, so the routines below test it before they touch
// activations, deltas, weights or gradient.
bool usable(const Network* net) {
  return net != nullptr && (net->flags & NET_ACTIVATED) && net->first_layer != nullptr;
}

// A pattern set whose rows hold every input and target of the network.
bool fits(const Network* net, const Matrix* patterns) {
  // The same width rule as pattern_set_fits, but silent: callers here answer with -1.0 or 0
  // instead of a report.
  if (patterns == nullptr || patterns->rows < 0) return false;
  if (patterns->rows > 0 && patterns->data == nullptr) return false;
  return int64_t{patterns->cols} >= int64_t{net->nin} + net->nout;
}

inline const double* row_of(const Matrix* m, int32_t r) {
  return m->data + int64_t{r} * m->cols;
}

// One neuron's share of the backward pass through a sigmoid or linear unit
// with error term dk, inputs x (squared with Q), their error terms dx,
// weights w and gradient block g: dx[i] += dk w[i], g[i] += dk x~[i]. Every
// element is its own sum, added to once per neuron in neuron order, so
// taking two elements at a time (Lanes) changes no bit.
template <bool Q>
void backprop_products(const double* x, double* dx, const double* w, double* g, int32_t f,
                       double dk) {
  int32_t i = 0;
#ifdef KELVOR_HAVE_LANES
  const Lanes d(dk);
  for (; i + 2 <= f; i += 2) {
    (Lanes::load(dx + i) + d * Lanes::load(w + i)).store(dx + i);
    const Lanes xv = Lanes::load(x + i);
    (Lanes::load(g + i) + d * (Q ? xv * xv : xv)).store(g + i);
  }
#endif
  // Finishes what the paired loop left: the odd last element, or all of them without Lanes. With f
  // = 5 the pairs cover 0 to 3 and this loop takes element 4.
  for (; i < f; ++i) {
    const double xt = Q ? x[i] * x[i] : x[i];
    dx[i] += dk * w[i];
    g[i] += dk * xt;
  }
}

// The same for a radial-basis or exponential unit, with s = x~[i]^2 under
// W, else 1: dx[i] += dk s (w[i] - x~[i]), g[i] += dk s (x~[i] - w[i]).
template <bool Q, bool W>
void backprop_distances(const double* x, double* dx, const double* w, double* g, int32_t f,
                        double dk) {
  int32_t i = 0;
#ifdef KELVOR_HAVE_LANES
  const Lanes d(dk);
  for (; i + 2 <= f; i += 2) {
    const Lanes xv = Lanes::load(x + i);
    const Lanes xt = Q ? xv * xv : xv;
    // The factor is multiplied into dk before the difference, the same grouping as dk * s * (...)
    // in the scalar loop, so both paths round alike.
    const Lanes ds = W ? d * (xt * xt) : d * Lanes(1.0);
    const Lanes wi = Lanes::load(w + i);
    (Lanes::load(dx + i) + ds * (wi - xt)).store(dx + i);
    (Lanes::load(g + i) + ds * (xt - wi)).store(g + i);
  }
#endif
  for (; i < f; ++i) {
    const double xt = Q ? x[i] * x[i] : x[i];
    const double s = W ? xt * xt : 1.0;
    dx[i] += dk * s * (w[i] - xt);
    g[i] += dk * s * (xt - w[i]);
  }
}

}  // namespace

double pattern_error(Network* net, const double* pattern, const double* noise) {
  if (!usable(net) || pattern == nullptr) return -1.0;
  const Layer* last = propagate_net(net, pattern, nullptr);
  double* delta = net->deltas->data;
  // Clearing matters twice: backprop_pattern adds into these entries, and outputs skipped by the
  // hysteresis test below must keep an error of 0.
  std::memset(delta, 0, net->nneurons * sizeof(double));
  if (neuron_type(last) == KOHONEN_NEURON) return 0.0;

  const uint32_t nout = net->nout;
  // Leaves before the final division, which would otherwise divide by zero.
  if (nout == 0) return 0.0;
  const double* t = pattern + net->nin;
  const double* y = net->activations->data + last->first_neuron;
  double* d = delta + last->first_neuron;
  // Noise is indexed by pattern column like the pattern itself, so the outputs' values begin after
  // the nin input columns.
  const double* output_noise = noise != nullptr ? noise + net->nin : nullptr;
  double sum = 0.0;
  // The test runs before the decrement takes effect, so the unsigned index stops after 0 without
  // wrapping into the body; two outputs are visited as 1, then 0.
  for (uint32_t i = nout; i-- > 0;) {
    // Both values must lie strictly beyond the same threshold. With HysteresisLo at 0.1, target 0
    // and output 0.05 are skipped, while output 0.2 gives the full error of -0.2.
    if ((t[i] < HysteresisLo && y[i] < HysteresisLo) ||
        (t[i] > HysteresisHi && y[i] > HysteresisHi)) {
      continue;
    }
    double e = t[i] - y[i];
    // The bits can be combined, and each step reshapes the e left by the one before, so their
    // order affects the result.
    if (ErrorFunction != 0) {
      // A zero noise value would divide by zero; its limit leaves e as it is.
      if ((ErrorFunction & 1) && output_noise != nullptr && output_noise[i] != 0.0) {
        // Errors small against the noise are damped most: e equal to the noise keeps 1 -
        // exp(-0.75), about 0.53 of itself, and e at three times the noise keeps nearly all.
        const double r = e / output_noise[i];
        e = e * (1.0 - pm_exp(-0.75 * r * r));
      }
      if (ErrorFunction & 2) e = e * pm_exp(-1.0 * y[i] * RelFactor);
      if (ErrorFunction & 4) e = e * (1.0 - pm_exp(e * e / (-2.0 * RelFactor * RelFactor)));
    }
    d[i] = e;
    sum += e * e;
  }
  // Skipped outputs still count in the divisor: errors of 0.3 and a skipped one give 0.09 / 2 =
  // 0.045.
  return sum / nout;
}

// Run this once after each pattern_error. It turns the output errors in deltas into
// back-propagated terms in place, so a second run would start from altered values and add to the
// gradient again.
void backprop_pattern(Network* net) {
  if (!usable(net)) return;
  double* act = net->activations->data;
  double* delta = net->deltas->data;
  const double* weights = net->weights->data;
  double* gradient = net->gradient->data;

  // Last layer first: when a layer is reached, every later layer (through
  // plain, D and F connections alike) has already added to its deltas.
  for (const Layer* layer = last_layer(net); layer != nullptr && layer->prev != nullptr;
       layer = layer->prev) {
    const uint32_t type = neuron_type(layer);
    if (type != SIGMOID_NEURON && type != LINEAR_NEURON && type != RBF_NEURON &&
        type != EXP_NEURON) {
      continue;  // Kohonen, norm: nothing is passed back
    }
    const int32_t f = static_cast<int32_t>(layer_fan_in(layer));
    const int32_t stride = f + 1;
    const int32_t count = static_cast<int32_t>(layer->count);
    // The inputs are f consecutive neurons even for D and F connections, so one base pointer each
    // for outputs and error terms covers every case.
    const double* x = act + layer->input_start;
    double* dx = delta + layer->input_start;
    const double* y = act + layer->first_neuron;
    double* d = delta + layer->first_neuron;
    const double* w = weights + layer->first_weight;
    double* g = gradient + layer->first_weight;
    const bool q = (layer->flags & SQUARE_INPUTS) != 0;
    const bool weighted = (layer->flags & WEIGHTED_DISTANCE) != 0;

    if (type == SIGMOID_NEURON || type == LINEAR_NEURON) {
      // The variant is picked once per layer, which keeps the flag tests out of the per-weight
      // loops.
      const auto pass_back = q ? backprop_products<true> : backprop_products<false>;
      for (int32_t k = 0; k < count; ++k, w += stride, g += stride) {
        // The slope comes from the stored output, so no second activation is computed: error 0.2
        // at output 0.5 becomes 0.2 * 0.5 * 0.5 = 0.05. It must be applied before the term is
        // passed back.
        if (type == SIGMOID_NEURON) d[k] = d[k] * y[k] * (1.0 - y[k]);
        pass_back(x, dx, w, g, f, d[k]);
        // The bias acts as a weight on a constant input of 1, so its gradient is the error term
        // itself.
        g[f] += d[k];
      }
    } else {
      const auto pass_back = q ? (weighted ? backprop_distances<true, true>
                                           : backprop_distances<true, false>)
                               : (weighted ? backprop_distances<false, true>
                                           : backprop_distances<false, false>);
      for (int32_t k = 0; k < count; ++k, w += stride, g += stride) {
        // The scaled term is written back and also used for the centre and width gradients below.
        d[k] = d[k] * y[k];
        const double dk = d[k];
        pass_back(x, dx, w, g, f, dk);
        // The width term; a zero width has no defined term and adds none.
        if (type == RBF_NEURON && w[f] != 0.0) {
          g[f] += SigmaRBFrate * dk * pm_log(y[k]) / std::fabs(w[f]);
        }
      }
    }
  }
}

int32_t input_sensitivity(Network* net, double* acc, int32_t input) {
  if (!usable(net) || acc == nullptr) return 0;
  // The sign is tested before the cast, which would turn a negative index into a large positive
  // one.
  if (input < 0 || static_cast<uint32_t>(input) >= net->nin) return 0;
  const double* act = net->activations->data;
  double* delta = net->deltas->data;
  const double* weights = net->weights->data;
  // The deltas are borrowed here to hold derivatives, so error terms from an earlier pattern_error
  // are lost. Run backprop_pattern before this, not after.
  std::memset(delta, 0, net->nneurons * sizeof(double));
  // The chosen input has derivative 1 with respect to itself and the other inputs have 0; the
  // layer loop carries this seed forward.
  delta[input] = 1.0;

  // First to last, the reverse of back-propagation, because each layer reads the finished
  // derivatives of its input neurons.
  for (const Layer* layer = net->first_layer->next; layer != nullptr; layer = layer->next) {
    const uint32_t type = neuron_type(layer);
    const int32_t f = static_cast<int32_t>(layer_fan_in(layer));
    const int32_t stride = f + 1;
    const int32_t count = static_cast<int32_t>(layer->count);
    const double* x = act + layer->input_start;
    const double* dx = delta + layer->input_start;
    const double* y = act + layer->first_neuron;
    double* out = delta + layer->first_neuron;
    const double* w = weights + layer->first_weight;
    const bool q = (layer->flags & SQUARE_INPUTS) != 0;
    const bool weighted = (layer->flags & WEIGHTED_DISTANCE) != 0;

    switch (type) {
      case SIGMOID_NEURON:
      case LINEAR_NEURON:
        for (int32_t k = 0; k < count; ++k, w += stride) {
          double s = 0.0;
          if (q) {
            // A squared input contributes 2 * x times its own derivative; the constant 2 is taken
            // out of the sum and applied once below.
            for (int32_t i = 0; i < f; ++i) s += dx[i] * x[i] * w[i];
            s = 2.0 * s;
          } else {
            for (int32_t i = 0; i < f; ++i) s += dx[i] * w[i];
          }
          out[k] = type == SIGMOID_NEURON ? y[k] * (1.0 - y[k]) * s : s;
        }
        break;
      case RBF_NEURON:
      case EXP_NEURON:
        for (int32_t k = 0; k < count; ++k, w += stride) {
          double s = 0.0;
          for (int32_t i = 0; i < f; ++i) {
            const double xt = q ? x[i] * x[i] : x[i];
            const double sw = weighted ? xt * xt : 1.0;
            s += dx[i] * sw * (xt - w[i]);
          }
          // Only the radial-basis type divides by its squared width: output 0.5, width 2 and s = 1
          // give -0.125, where the exponential type gives -0.5.
          if (type == EXP_NEURON) {
            out[k] = -y[k] * s;
          } else {
            // A zero width has no defined factor; the neuron's entry stays 0.
            out[k] = w[f] != 0.0 ? (-y[k] / (w[f] * w[f])) * s : 0.0;
          }
        }
        break;
      default:
        break;  // Kohonen, norm: the entries stay 0
    }
  }

  // This count includes the output layer as well as the hidden ones. Entry m belongs to neuron nin
  // + m, and values are added, so the caller clears acc before the first call.
  const uint32_t hidden = net->nneurons - net->nin;
  for (uint32_t m = 0; m < hidden; ++m) acc[m] += delta[net->nin + m];
  return 1;
}

double epoch_error_gradient(Network* net, const Matrix* patterns) {
  if (!usable(net) || !fits(net, patterns)) return -1.0;
  // The clearing happens before any row is examined, so a set with no selected row returns -1.0
  // with the gradient already at 0.
  std::memset(net->gradient->data, 0, net->nweights * sizeof(double));
  double sum = 0.0;
  int32_t n = 0;
  for (int32_t r = 0; r < patterns->rows; ++r) {
    if (!matrix_row_selected(patterns, r)) continue;
    // Each row needs its forward pass and errors before the backward pass. The gradient stays a
    // sum over the rows, while the returned error is their mean.
    sum += pattern_error(net, row_of(patterns, r), patterns->noise);
    backprop_pattern(net);
    ++n;
  }
  return n > 0 ? sum / n : -1.0;
}

// The forward passes still overwrite activations and deltas; only the gradient survives from an
// earlier call.
double mean_pattern_error(Network* net, const Matrix* patterns) {
  if (!usable(net) || !fits(net, patterns)) return -1.0;
  double sum = 0.0;
  int32_t n = 0;
  for (int32_t r = 0; r < patterns->rows; ++r) {
    if (!matrix_row_selected(patterns, r)) continue;
    sum += pattern_error(net, row_of(patterns, r), patterns->noise);
    ++n;
  }
  return n > 0 ? sum / n : -1.0;
}

// The guards and row test match the epoch functions, so the count agrees with their divisor. With
// 4 rows selected out of 10 and 3 outputs, a trainer multiplies the mean by 12.
int32_t pattern_rows_used(const Network* net, const Matrix* patterns) {
  if (!usable(net) || !fits(net, patterns)) return 0;
  int32_t n = 0;
  for (int32_t r = 0; r < patterns->rows; ++r) {
    if (matrix_row_selected(patterns, r)) ++n;
  }
  return n;
}

double output_error_stats(Network* net, const Matrix* patterns, ErrorStats* stats) {
  if (!usable(net) || !fits(net, patterns) || stats == nullptr) return -1.0;
  const uint32_t nout = net->nout;
  // The caller provides room for nout records. Zeroing starts the running sums, and leaves max_row
  // at 0 for an output whose residuals are all 0.
  std::memset(stats, 0, nout * sizeof(ErrorStats));
  const Layer* last = last_layer(net);
  const double* y = net->activations->data + last->first_neuron;
  int32_t n = 0;
  for (int32_t r = 0; r < patterns->rows; ++r) {
    if (!matrix_row_selected(patterns, r)) continue;
    const double* row = row_of(patterns, r);
    // Called for its forward pass, which refreshes the outputs behind y; the shaped error it
    // returns is dropped.
    pattern_error(net, row, patterns->noise);
    const double* t = row + net->nin;
    for (uint32_t k = 0; k < nout; ++k) {
      const double res = t[k] - y[k];
      const double a = std::fabs(res);
      ErrorStats& s = stats[k];
      s.sum += res;
      // Until the closing loop, mean_abs holds the sum of absolute residuals and sd_abs the sum of
      // their squares.
      s.mean_abs += a;
      s.sd_abs += a * a;
      // The strict comparison keeps the earliest row when several share the largest residual.
      if (a > s.max_abs) {
        s.max_abs = a;
        s.max_row = r;
      }
    }
    ++n;
  }
  if (n == 0) return -1.0;

  double product = 1.0;
  for (uint32_t k = 0; k < nout; ++k) {
    ErrorStats& s = stats[k];
    const double m = s.mean_abs / n;
    // Expands the sum of (a - m)^2 so that one pass over the rows is enough. Residuals 1 and -3
    // give m = 2 and 10 - 16 + 8 = 2, so the deviation below is sqrt(2 / 1), about 1.41.
    double deviations = s.sd_abs - 2.0 * m * s.mean_abs + static_cast<double>(n) * m * m;
    // Rounding can leave a constant residual a hair below 0.
    if (deviations < 0.0) deviations = 0.0;
    // A single row has no spread and would divide by zero, so a tiny positive value stands in.
    s.sd_abs = n < 2 ? 1e-10 : std::sqrt(deviations / (n - 1));
    s.mean_abs = m;
    if (m == 0.0) {
      s.bias_score = 1.0;  // every residual 0: no common sign
    } else {
      // The ratio lies between -1 and 1 apart from rounding. Residuals 1 and -3 give -2 / 4 = -0.5
      // and a score near 0.78; residuals that share one sign give about 0.37, the lowest score.
      const double ratio = s.sum / (n * m);
      s.bias_score = pm_exp(-(ratio * ratio));
    }
    product *= s.bias_score;
  }
  return product;
}
