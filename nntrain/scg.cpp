// Scaled conjugate gradient: conjugate search directions with a
// second-order step in place of a line search. The curvature along the
// direction comes from one extra gradient evaluation a small probe away, and
// is kept positive by the scale parameter lambda, which grows after poor
// steps and shrinks after good ones.
#include <cmath>
#include <cstdint>

#include "nnengine/engine_options.h"
#include "nnengine/pattern_error.h"
#include "nnengine/vector_ops.h"
#include "nntrain/learning.h"
#include "nntrain/work_vectors.h"
#include "support/error.h"

namespace {

// The work vectors, shared by every network of the same size.
double* scg_wk = nullptr;      // accepted weights
double* scg_p = nullptr;       // search direction
double* scg_r = nullptr;       // descent direction at the accepted weights
double* scg_r_prev = nullptr;  // descent direction of the previous accepted point
double* scg_s = nullptr;       // second-order information along p
uint32_t scg_length = 0;
double** const scg_vectors[] = {&scg_wk, &scg_p, &scg_r, &scg_r_prev, &scg_s};
const WorkVectorGroup scg_group = {scg_vectors, 5, &scg_length};

constexpr double PROBE_SCALE = 0.01;      // sigma
constexpr double VANISHED_GRADIENT = 1e-8;

// a := b + f * c, element by element.
void add_scaled(double* a, const double* b, double f, const double* c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a[i] = b[i] + f * c[i];
}

}  // namespace

void reset_scg_state() { release_work_vectors(scg_group); }

double scg(Network* net, Matrix* patterns, double target, int epochs) {
  if (net == nullptr || !(net->flags & NET_ACTIVATED)) {
    report_error("Network not activated", "scg()", ERR_TEXT);
    return -2.0;
  }
  const int32_t rows = pattern_rows_used(net, patterns);
  if (rows == 0) return -2.0;
  if (obtain_work_vectors(scg_group, net->nweights) == WORK_VECTORS_FAILED) {
    report_error("Out of memory", "scg()", ERR_TEXT);
    return -2.0;
  }

  // An activated network holds at most NET_MAX_UNITS weights.
  const int32_t n = static_cast<int32_t>(net->nweights);
  double* w = net->weights->data;
  double* g = net->gradient->data;
  double* wk = scg_wk;
  double* p = scg_p;
  double* r = scg_r;
  double* r_prev = scg_r_prev;
  double* s = scg_s;
  // The gradient is that of the summed error F = 1/2 sum e^2, which is the
  // returned mean error times rows * nout / 2: error differences are
  // brought to F's units before they are compared with the slope.
  const double units = static_cast<double>(rows) * net->nout;

  double lambda = 0.001;
  double lambda_bar = 0.0;
  bool success = true;
  bool restarted = false;
  int64_t countdown = 0;
  double lpk = 0.0;
  double delta = 0.0;
  double ewk = 0.0;
  bool negate = false;

  for (int64_t k = 1;; ++k) {
    if (countdown == 0) {
      // Every restart takes the last accepted point; the first one the
      // network's weights on entry.
      if (restarted) {
        copy_vector(w, wk, n);
        success = true;
      }
      restarted = true;
      ewk = epoch_error_gradient(net, patterns);
      copy_vector(wk, w, n);
      copy_vector(r, g, n);
      copy_vector(p, g, n);
      copy_vector(r_prev, g, n);
      countdown = 2 * int64_t{n} + 10;
    }
    --countdown;

    if (success) {
      lpk = vector_norm(p, n);
      // A vanished direction gives no probe: the call ends as for a
      // vanished gradient.
      if (!(lpk > 0.0) || !std::isfinite(lpk)) {
        negate = true;
        break;
      }
      const double sigma_k = PROBE_SCALE / lpk;
      add_scaled(w, wk, sigma_k, p, n);
      epoch_error_gradient(net, patterns);
      for (int32_t i = 0; i < n; ++i) s[i] = (r[i] - g[i]) / sigma_k;
      delta = dot_product(p, s, n);
    }

    const double lpk2 = lpk * lpk;
    add_scaled(s, s, lambda - lambda_bar, p, n);
    delta = delta + (lambda - lambda_bar) * lpk2;
    if (delta <= 0.0) {
      add_scaled(s, s, lambda - 2.0 * delta / lpk2, p, n);
      lambda_bar = 2.0 * (lambda - delta / lpk2);
      delta = lambda * lpk2 - delta;
      lambda = lambda_bar;
    }

    const double mu = dot_product(p, r_prev, n);
    const double alpha = mu / delta;
    // No step can be formed from a zero slope or a curvature that did not
    // come out positive and finite; ending here keeps every value finite.
    if (!(mu * mu > 0.0) || !std::isfinite(mu * mu) || !(delta > 0.0) || !std::isfinite(delta) ||
        !std::isfinite(alpha)) {
      negate = true;
      break;
    }

    add_scaled(w, wk, alpha, p, n);
    const double e_new = epoch_error_gradient(net, patterns);
    double comparison = delta * units * (ewk - e_new) / (mu * mu);
    if (comparison != comparison) comparison = 0.0;  // an error that is not a number fails

    if (comparison > 0.0) {
      ewk = e_new;
      copy_vector(wk, w, n);
      copy_vector(r, g, n);
      lambda_bar = 0.0;
      success = true;
      if (k % n == 0) {
        copy_vector(p, r, n);
      } else {
        const double beta = (sum_squares(r, n) - dot_product(r_prev, r, n)) / mu;
        add_scaled(p, r, beta, p, n);
      }
      copy_vector(r_prev, r, n);
      if (comparison >= 0.75) lambda = lambda / 2.0;
    } else {
      lambda_bar = lambda;
      success = false;
    }
    if (comparison <= 0.25) lambda = 4.0 * lambda;
    // A scale grown past the doubles (a long run of failed steps) leaves
    // nothing finite to try.
    if (!std::isfinite(lambda)) {
      negate = true;
      break;
    }

    if (vector_norm(r_prev, n) <= VANISHED_GRADIENT || k > MAXITS) {
      negate = true;
      break;
    }
    if (ewk <= target) break;
    if (k > epochs) break;
  }

  copy_vector(w, wk, n);
  fill_vector(g, n, 0.0);
  return negate ? -ewk : ewk;
}
