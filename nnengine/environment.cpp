// The Environment record, pattern scaling and pattern loading.
#include "nnengine/environment.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "nnengine/engine_options.h"
#include "nnengine/network.h"
#include "nnengine/pattern_checks.h"
#include "support/error.h"
#include "support/fileio.h"
#include "support/matrix_io.h"
#include "support/lanes.h"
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

// x mapped from [mn, mx] to [lo, lo + range] (a constant column, mn = mx,
// is moved by lo - mn).
inline double min_max(double x, double lo, double range, double mn, double mx) {
  return lo + range * (x - mn) / nonzero_or_one(mx - mn);
}

#ifdef KELVOR_HAVE_LANES
// The same for two adjacent columns, with the constants lo, range, 0 and 1
// built once by the caller (MinMaxLanes) and the same operations per lane.
struct MinMaxLanes {
  Lanes lo;
  Lanes range;
  Lanes zero;
  Lanes one;
  MinMaxLanes(double l, double r)
      : lo(lanes_kept(l)), range(lanes_kept(r)), zero(lanes_kept(0.0)), one(lanes_kept(1.0)) {}
  Lanes operator()(Lanes x, Lanes mn, Lanes mx) const {
    const __m128d d = (mx - mn).v;
    const __m128d is_zero = _mm_cmpeq_pd(d, zero.v);
    const Lanes divisor(_mm_or_pd(_mm_and_pd(is_zero, one.v), _mm_andnot_pd(is_zero, d)));
    return lo + range * (x - mn) / divisor;
  }
};
#endif

// Min-max scaling of x[0 .. n - 1] by the columns' mn[j] and mx[j].
void min_max_run(double* x, uint32_t n, double lo, double range, const double* mn,
                 const double* mx) {
  uint32_t j = 0;
#ifdef KELVOR_HAVE_LANES
  const MinMaxLanes scale(lo, range);
  for (; j + 2 <= n; j += 2) {
    scale(Lanes::load(x + j), Lanes::load(mn + j), Lanes::load(mx + j)).store(x + j);
  }
#endif
  for (; j < n; ++j) x[j] = min_max(x[j], lo, range, mn[j], mx[j]);
}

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
  // Copies, so that the stores into the rows need not reload them.
  const double* min = env->min;
  const double* max = env->max;
  const double input_lo = InputLo;

  switch (ScalePatterns) {
    case 1:
      report_scaling("Scaling inputs");
      for (int32_t r = 0; r < rows; ++r) {
        min_max_run(data + int64_t{r} * cols, nin, input_lo, range_in, min, max);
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
        if (min[j] < lo) lo = min[j];
        if (max[j] > hi) hi = max[j];
      }
      for (int32_t r = 0; r < rows; ++r) {
        double* x = data + int64_t{r} * cols;
        for (uint32_t j = 0; j < nin; ++j) x[j] = min_max(x[j], input_lo, range_in, lo, hi);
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
  const double target_lo = TargetLo;
  const uint32_t end = nin + nout;
  uint32_t j = nin;
#ifdef KELVOR_HAVE_LANES
  // Two adjacent columns at a time, each still warned about in its order.
  const MinMaxLanes scale(target_lo, range_t);
  for (; j + 2 <= end; j += 2) {
    int outside = 0;
    double* x = data + j;
    const Lanes mn = Lanes::load(min + j);
    const Lanes mx = Lanes::load(max + j);
    for (int32_t r = 0; r < rows; ++r, x += cols) {
      const Lanes v = scale(Lanes::load(x), mn, mx);
      v.store(x);
      outside |= outside_bits(v, 0.0, 1.0);
    }
    if (outside & 1) report_scaling("Warning - ouputs outside [0,1] range");
    if (outside & 2) report_scaling("Warning - ouputs outside [0,1] range");
  }
#endif
  for (; j < end; ++j) {
    bool outside = false;
    double* x = data + j;
    for (int32_t r = 0; r < rows; ++r, x += cols) {
      *x = min_max(*x, target_lo, range_t, min[j], max[j]);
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
  // The reader takes "nan" and "inf" (and values too large for a double) as
  // they are; the set is kept, and the trainers refuse it, but the user
  // learns here where the first such value stands in the file.
  pattern_values_finite(m, m->cols, file, "load_patterns()");
  const int64_t need = int64_t{net->nin} + net->nout;
  // A column count that differs from the network's is a warning, not an
  // error: the set is used as the network needs it.
  if (m->cols > need) {
    report_warning("Warning, patterns contain too many elements", net->name, ERR_TEXT);
  } else if (m->cols < need) {
    report_warning("Patterns contain too few elements", net->name, ERR_TEXT);
    report_warning("Extending patterns with zero's ...", net->name, ERR_TEXT);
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
