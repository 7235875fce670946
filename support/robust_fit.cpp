// Robust line fit with process-wide state, and the series routines (see
// robust_fit.h). The fit's arithmetic lives in robust_fit_core.h, which the
// feature library's re-entrant fit shares.
#include "support/robust_fit.h"

#include "support/nrutil.h"
#include "support/robust_fit_core.h"

namespace {

// The state of the last fit. x and y are the caller's one-based arrays; the
// work vector (indices 1 to capacity) only grows.
struct FitState {
  int32_t n;
  const double* x;
  const double* y;
  double aa;
  double abdevt;
  double* work;
  int32_t capacity;
};

constinit FitState fit_state = {0, nullptr, nullptr, 0.0, 0.0, nullptr, 0};

// The register vector of linear_prediction (indices 1 to capacity).
constinit double* prediction_register = nullptr;
constinit int32_t prediction_capacity = 0;

// Evaluates the residual function over the fit state into *value; false
// when there are no points or no work vector.
bool state_residual(double slope, double* value) {
  FitState& s = fit_state;
  if (s.n < 1) return false;
  if (!s.work || s.n > s.capacity) {
    free_vector(s.work, 1, s.capacity);
    s.work = vector(1, s.n);
    s.capacity = s.work ? s.n : 0;
    if (!s.work) return false;
  }
  *value = fit_core_residual(slope, s.n, s.x + 1, s.y + 1, s.work + 1, &s.aa, &s.abdevt);
  return true;
}

}  // namespace

double select_kth(uint32_t k, uint32_t n, double* arr) {
  return fit_core_select_kth(k, n, arr + 1);
}

int32_t robust_line_fit(const double* x, const double* y, int32_t n, double* a, double* b,
                        double* abdev) {
  fit_state.n = n;
  fit_state.x = x;
  fit_state.y = y;
  if (n < 1) return 0;
  return fit_core_line(
      n, x + 1, y + 1, fit_state.aa, fit_state.abdevt,
      [](double slope, double& value) { return state_residual(slope, &value); }, a, b, abdev);
}

double robust_line_residual(double slope) {
  double value = NAN;
  if (!state_residual(slope, &value)) return NAN;
  return value;
}

void memcof(const double* data, int32_t n, int32_t m, double* xms, double* d) {
  if (n < 1) return;
  double* wk1 = vector(1, n);
  double* wk2 = vector(1, n);
  double* wkm = vector(1, m > 0 ? m : 0);
  auto release = [&]() {
    free_vector(wkm, 1, m);
    free_vector(wk2, 1, n);
    free_vector(wk1, 1, n);
  };
  if (!wk1 || !wk2 || !wkm) {
    release();
    return;
  }
  double p = 0.0;
  for (int32_t j = 1; j <= n; ++j) p += data[j] * data[j];
  *xms = p / n;
  // For n = 1 this fills the spare element before wk2[1], which nothing reads.
  wk1[1] = data[1];
  wk2[n - 1] = data[n];
  for (int32_t j = 2; j <= n - 1; ++j) {
    wk1[j] = data[j];
    wk2[j - 1] = data[j];
  }
  for (int32_t k = 1; k <= m; ++k) {
    double num = 0.0;
    double denom = 0.0;
    for (int32_t j = 1; j <= n - k; ++j) {
      num += wk1[j] * wk2[j];
      denom += wk1[j] * wk1[j] + wk2[j] * wk2[j];
    }
    d[k] = 2.0 * num / denom;
    *xms *= 1.0 - d[k] * d[k];
    for (int32_t i = 1; i <= k - 1; ++i) d[i] = wkm[i] - d[k] * wkm[k - i];
    if (k == m) {
      release();
      return;
    }
    for (int32_t i = 1; i <= k; ++i) wkm[i] = d[i];
    for (int32_t j = 1; j <= n - k - 1; ++j) {
      wk1[j] -= wkm[k] * wk2[j];
      wk2[j] = wk2[j + 1] - wkm[k] * wk1[j + 1];
    }
  }
  nrerror_hook("never get here in memcof.");
  release();
}

void linear_prediction(const double* data, int32_t ndata, const double* d, int32_t m,
                       double* future, int32_t nfut) {
  if (m < 0 || m > ndata) return;
  // The register holds at least one value: the newest prediction goes to
  // reg[1] even with no coefficients.
  const int32_t need = m > 0 ? m : 1;
  if (!prediction_register || need > prediction_capacity) {
    free_vector(prediction_register, 1, prediction_capacity);
    prediction_register = vector(1, need);
    prediction_capacity = prediction_register ? need : 0;
    if (!prediction_register) return;
  }
  double* reg = prediction_register;
  for (int32_t j = 1; j <= m; ++j) reg[j] = data[ndata + 1 - j];
  for (int64_t j = 1; j <= nfut; ++j) {
    double sum = 0.0;
    for (int32_t k = 1; k <= m; ++k) sum += d[k] * reg[k];
    for (int32_t k = m; k >= 2; --k) reg[k] = reg[k - 1];
    reg[1] = sum;
    future[j] = sum;
  }
}
