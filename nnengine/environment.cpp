// The Environment record, pattern scaling and pattern loading.
#include "nnengine/environment.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "nnengine/engine_options.h"
#include "nnengine/network.h"
#include "support/error.h"
#include "support/fileio.h"
#include "support/matrix_io.h"
#include "support/memory.h"

Environment* alloc_environment(uint32_t n) {
  if (n < 1 || n > NET_MAX_UNITS) return nullptr;
  Environment* env = static_cast<Environment*>(getmem(nullptr, sizeof(Environment)));
  if (env == nullptr) return nullptr;
  std::memset(env, 0, sizeof(Environment));
  env->n = n;
  const uint32_t bytes = n * static_cast<uint32_t>(sizeof(double));
  env->min = static_cast<double*>(getmem(nullptr, bytes));
  env->max = static_cast<double*>(getmem(nullptr, bytes));
  env->mean = static_cast<double*>(getmem(nullptr, bytes));
  env->sdev = static_cast<double*>(getmem(nullptr, bytes));
  if (env->min == nullptr || env->max == nullptr || env->mean == nullptr || env->sdev == nullptr) {
    free_environment(env);
    return nullptr;
  }
  return env;
}

void free_environment(Environment* env) {
  if (env == nullptr) return;
  freemem(env->min);
  freemem(env->max);
  freemem(env->mean);
  freemem(env->sdev);
  freemem(env);
}

Environment* make_environment(Matrix* m) {
  if (m == nullptr || m->rows < 2 || m->cols < 1) return nullptr;
  if (!info_matrix(m)) return nullptr;
  Environment* env = alloc_environment(static_cast<uint32_t>(m->cols));
  if (env == nullptr) return nullptr;
  const size_t bytes = static_cast<size_t>(m->cols) * sizeof(double);
  std::memcpy(env->min, m->min, bytes);
  std::memcpy(env->max, m->max, bytes);
  std::memcpy(env->mean, m->mean, bytes);
  std::memcpy(env->sdev, m->sdev, bytes);
  return env;
}

namespace {

inline double nonzero_or_one(double d) { return d == 0.0 ? 1.0 : d; }

void report_scaling(const char* message) {
  report_error(message, "scale_patterns()", ERR_TEXT | ERR_INFO);
}

}  // namespace

int32_t scale_patterns(Network* net, const char* where, Matrix* patterns, const Environment* env) {
  if (net == nullptr || patterns == nullptr || env == nullptr) return 0;
  if (int64_t{env->n} < patterns->cols) return 0;
  const uint32_t nin = net->nin;
  const uint32_t nout = net->nout;
  // Every column touched below lies inside the row and the Environment.
  if (int64_t{patterns->cols} < int64_t{nin} + nout) return 0;
  if (patterns->rows > 0 && patterns->data == nullptr) return 0;

  const double range_in = InputHi - InputLo;
  const double range_t = TargetHi - TargetLo;
  if (range_in == 0.0 || range_t == 0.0) {
    report_error(where != nullptr ? where : "", "Could not scale patterns", ERR_TEXT);
    return 1;
  }

  const int32_t rows = patterns->rows;
  const int32_t cols = patterns->cols;
  double* data = patterns->data;

  switch (ScalePatterns) {
    case 1:
      report_scaling("Scaling inputs");
      for (int32_t r = 0; r < rows; ++r) {
        double* x = data + int64_t{r} * cols;
        for (uint32_t j = 0; j < nin; ++j) {
          const double d = nonzero_or_one(env->max[j] - env->min[j]);
          x[j] = InputLo + range_in * (x[j] - env->min[j]) / d;
        }
      }
      break;
    case 2:
      report_scaling("Autoscaling inputs");
      for (int32_t r = 0; r < rows; ++r) {
        double* x = data + int64_t{r} * cols;
        for (uint32_t j = 0; j < nin; ++j) {
          x[j] = (x[j] - env->mean[j]) / nonzero_or_one(env->sdev[j]);
        }
      }
      break;
    case 3: {
      report_scaling("Uniformly scaling inputs");
      double lo = DBL_MAX;
      double hi = -DBL_MAX;
      for (uint32_t j = 0; j < nin; ++j) {
        if (env->min[j] < lo) lo = env->min[j];
        if (env->max[j] > hi) hi = env->max[j];
      }
      const double d = nonzero_or_one(hi - lo);
      for (int32_t r = 0; r < rows; ++r) {
        double* x = data + int64_t{r} * cols;
        for (uint32_t j = 0; j < nin; ++j) x[j] = InputLo + range_in * (x[j] - lo) / d;
      }
      break;
    }
    case 4:
      report_scaling("Normalising inputs to unit length");
      for (int32_t r = 0; r < rows; ++r) {
        double* x = data + int64_t{r} * cols;
        double s = 0.0;
        for (uint32_t j = 0; j < nin; ++j) s += x[j] * x[j];
        const double length = s > 0.0 ? std::sqrt(s) : 1.0;
        for (uint32_t j = 0; j < nin; ++j) x[j] = x[j] / length;
      }
      break;
    default:
      break;
  }

  report_scaling("Scaling targets");
  for (uint32_t j = nin; j < nin + nout; ++j) {
    const double d = nonzero_or_one(env->max[j] - env->min[j]);
    bool outside = false;
    for (int32_t r = 0; r < rows; ++r) {
      double* x = data + int64_t{r} * cols + j;
      *x = TargetLo + range_t * (*x - env->min[j]) / d;
      if (*x < 0.0 || *x > 1.0) outside = true;
    }
    if (outside) report_scaling("Warning - ouputs outside [0,1] range");
  }
  return 1;
}

Matrix* load_patterns(Network* net, const char* file) {
  if (file == nullptr) file = "";
  if (engine_state.verbose) report_error(file, "Loading patterns from", ERR_TEXT | ERR_INFO);
  if (net == nullptr) {
    report_error(file, "No patterns found in", ERR_TEXT | ERR_INFO);
    return nullptr;
  }
  Matrix* m = nullptr;
  if (FILE* fp = MyOpenFile(file, "r")) {
    m = fload_matrix(fp);
    MyCloseFile(fp);
  }
  if (m == nullptr) {
    report_error(file, "No patterns found in", ERR_TEXT | ERR_INFO);
    return nullptr;
  }
  const int64_t need = int64_t{net->nin} + net->nout;
  if (m->cols > need) {
    report_error("Warning, patterns contain too many elements", net->name, ERR_TEXT);
  } else if (m->cols < need) {
    report_error("Patterns contain too few elements", net->name, ERR_TEXT);
    report_error("Extending patterns with zero's ...", net->name, ERR_TEXT);
    if (!insert_cols_matrix(m, m->cols, static_cast<int32_t>(need - m->cols))) {
      report_error("Pattern extension failed!", net->name, ERR_TEXT);
      kill_matrix(m);
      return nullptr;
    }
  }
  if (ScalePatterns != 0 && net->environment != nullptr) {
    scale_patterns(net, file, m, net->environment);
  }
  return m;
}
