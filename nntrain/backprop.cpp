// Batch back-propagation: bep (learning rate and moment, gradient scaled by
// each layer's fan-in) and sab (a self-adapting step size per weight). Both
// share one loop and one result rule; their vectors carry over from call to
// call until N changes.
#include <cstdint>

#include "nnengine/engine_options.h"
#include "nnengine/pattern_error.h"
#include "nnengine/vector_ops.h"
#include "nntrain/learning.h"
#include "nntrain/work_vectors.h"
#include "support/error.h"

namespace {

double* bep_previous_gradient = nullptr;  // the scaled gradient of the last iteration
uint32_t bep_length = 0;
double** const bep_vectors[] = {&bep_previous_gradient};
const WorkVectorGroup bep_group = {bep_vectors, 1, &bep_length};

double* sab_step_sizes = nullptr;      // per weight
double* sab_previous_steps = nullptr;  // per weight: step size times gradient
uint32_t sab_length = 0;
double** const sab_vectors[] = {&sab_step_sizes, &sab_previous_steps};
const WorkVectorGroup sab_group = {sab_vectors, 2, &sab_length};

constexpr double SAB_INITIAL_STEP = 0.5;
constexpr double SAB_STEP_CAP = 100.0;

// One method of the shared loop: its vectors, what fresh vectors hold, its
// update and the location of its report.
struct DescentMethod {
  const WorkVectorGroup* group;
  void (*fill)(int32_t n);
  void (*update)(Network* net);
  const char* where;
};

void bep_fill(int32_t n) { fill_vector(bep_previous_gradient, n, 0.0); }

void bep_update(Network* net) {
  double* g = net->gradient->data;
  for (const Layer* layer = net->first_layer->next; layer != nullptr; layer = layer->next) {
    const double f = static_cast<double>(layer_fan_in(layer)) + 1.0;
    const int32_t count = static_cast<int32_t>(layer_weight_count(layer));
    div_vector(g + layer->first_weight, count, f);
  }
  const int32_t n = static_cast<int32_t>(net->nweights);
  double* w = net->weights->data;
  for (int32_t i = 0; i < n; ++i) {
    w[i] = w[i] + LearningRate * g[i] + Moment * bep_previous_gradient[i];
  }
  copy_vector(bep_previous_gradient, g, n);
}

void sab_fill(int32_t n) {
  fill_vector(sab_step_sizes, n, SAB_INITIAL_STEP);
  fill_vector(sab_previous_steps, n, 0.0);
}

void sab_update(Network* net) {
  const int32_t n = static_cast<int32_t>(net->nweights);
  double* w = net->weights->data;
  double* g = net->gradient->data;
  for (int32_t i = 0; i < n; ++i) {
    double eta = sab_step_sizes[i];
    double q = sab_previous_steps[i];
    if (eta > SAB_STEP_CAP) eta = 0.9 * eta;
    if ((q < 0.0 && g[i] > 0.0) || (q > 0.0 && g[i] < 0.0)) {
      // The sign flipped: the last step went too far.
      w[i] = w[i] - q;
      q = 0.0;
      eta = eta / 2.0;
    } else {
      const double step = eta * g[i];
      w[i] = w[i] + step + Moment * q;
      q = step;
      eta = 1.01 * eta;
    }
    g[i] = 0.0;
    sab_step_sizes[i] = eta;
    sab_previous_steps[i] = q;
  }
}

constexpr DescentMethod bep_method = {&bep_group, bep_fill, bep_update, "bep()"};
constexpr DescentMethod sab_method = {&sab_group, sab_fill, sab_update, "sab()"};

double descend(const DescentMethod& method, Network* net, Matrix* patterns, double target,
               int epochs) {
  if (net == nullptr || !(net->flags & NET_ACTIVATED)) return -2.0;
  if (pattern_rows_used(net, patterns) == 0) return -2.0;
  switch (obtain_work_vectors(*method.group, net->nweights)) {
    case WORK_VECTORS_FAILED:
      report_error("Memory", method.where, ERR_TEXT);
      return -2.0;
    case WORK_VECTORS_NEW:
      method.fill(static_cast<int32_t>(net->nweights));
      break;
    default:
      break;
  }

  // k counts in 64 bits: epochs may be the largest int.
  int64_t k = 0;
  double e = 0.0;
  for (;;) {
    e = epoch_error_gradient(net, patterns);
    method.update(net);
    if (e <= target) break;
    const bool more = k < epochs;
    ++k;
    if (!more) break;
  }
  return k < MAXITS ? e : -e;
}

}  // namespace

void reset_backprop_state() {
  release_work_vectors(bep_group);
  release_work_vectors(sab_group);
}

double bep(Network* net, Matrix* patterns, double target, int epochs) {
  return descend(bep_method, net, patterns, target, epochs);
}

double sab(Network* net, Matrix* patterns, double target, int epochs) {
  return descend(sab_method, net, patterns, target, epochs);
}
