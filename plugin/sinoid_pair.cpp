// Pairing of S0 and S2 sinoid lines, the two pair estimators and the
// RBF-input extracter.
#include "plugin/sinoid_pair.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugin/estimators.h"
#include "records/measurement.h"
#include "support/error.h"
#include "support/fileio.h"
#include "support/matrix_io.h"
#include "support/pmath.h"

char s0_line[PAIR_LINE_SIZE] = {};
char s2_line[PAIR_LINE_SIZE] = {};
int64_t s0_time = 0;
int64_t s2_time = 0;
PairFlags sinoid_pair_flags = {};
PairFlags rbfsig_pair_flags = {};
PairFlags extract_pair_flags = {};
Matrix* rbf_centres = nullptr;

namespace {

constexpr int32_t HALF = 32;                // samples of one sinoid half
constexpr int32_t PAIR_INPUTS = 3 + 2 * HALF;  // AH, AVG0, AVG2 and 64 ratios
constexpr int32_t CENTRE_COLUMNS = 2 * HALF + 1;  // 64 coordinates and the width
// The radial-basis inputs follow the first three: at most 77 centres fit.
constexpr int32_t MAX_CENTRES = NET_VECTOR_SIZE - 3;
static_assert(PAIR_INPUTS == RBFSIG_ROW_SIZE);

// Windows of the pairing tests, in seconds of the lines' Unix times.
constexpr int64_t SINOID_WINDOW = 20;
constexpr int64_t STANDBY_WINDOW = 40;

enum class LineKind { other, s0_sinoid, s2_sinoid, ec };

struct LineInfo {
  LineKind kind;
  uint32_t f;    // flag digit of an 0xEC line
  int64_t time;  // the line's time field, sign-extended
};

int64_t time_at(const char* line, size_t len, size_t pos) {
  return static_cast<int32_t>(hex_field_at(line, len, pos, 8));
}

// The kind is read from the first character of the line, without the
// prefixes that the decoder skips: a prefixed line is of kind "other".
LineInfo classify(const char* line) {
  const size_t len = std::strlen(line);
  const uint32_t t = hex_field_at(line, len, 0, 2) & 0xFFu;
  if ((t & 0xF3u) == 0x80u) return {LineKind::s0_sinoid, 0, time_at(line, len, 12)};
  if ((t & 0xF3u) == 0x82u) return {LineKind::s2_sinoid, 0, time_at(line, len, 12)};
  if (t == 0xECu) return {LineKind::ec, hex_field_at(line, len, 4, 1), time_at(line, len, 16)};
  return {LineKind::other, 0, 0};
}

// Copies at most 299 characters of the line.
void copy_line(char* dst, const char* line) {
  size_t n = 0;
  for (; n + 1 < static_cast<size_t>(PAIR_LINE_SIZE) && line[n] != '\0'; ++n) dst[n] = line[n];
  dst[n] = '\0';
}

void store_s0(PairFlags* f, const char* line, int64_t time) {
  copy_line(s0_line, line);
  s0_time = time;
  f->s0_pending = 1;
}

void store_s2(PairFlags* f, const char* line, int64_t time) {
  copy_line(s2_line, line);
  s2_time = time;
  f->s2_ready = 1;
}

// What the line leads to: no evaluation, or an evaluation whose S2 half
// (when one is added) comes from the current line or from the stored S2 line.
enum class PairStep { none, evaluate, evaluate_stored_s2 };

// The pairing of estimate_sinoids.
PairStep pair_sinoids(PairFlags* f, const char* line, const LineInfo& in) {
  switch (in.kind) {
    case LineKind::s0_sinoid:
      store_s0(f, line, in.time);
      f->pair_enable = 0;
      return PairStep::none;
    case LineKind::s2_sinoid:
      if (f->s0_pending == 1) {
        if (in.time - s0_time < SINOID_WINDOW) {
          store_s2(f, line, in.time);
          f->pair_enable = 1;
          return PairStep::evaluate;
        }
        f->s0_pending = 0;
        return PairStep::none;
      }
      return PairStep::evaluate;
    case LineKind::ec:
      if ((in.f & RECORD_STANDBY_FLAG) == 0) {
        store_s0(f, line, in.time);
        f->pair_enable = 0;
        return PairStep::evaluate;
      }
      if ((in.f & RECORD_ESTIMATE_FLAG) != 0) {
        f->pair_enable = 1;
        switch (in.f & RECORD_SENSOR_BITS) {
          case 0:
            store_s0(f, line, in.time);
            return PairStep::none;
          case 2:
            if (f->s0_pending == 1) {
              if (in.time - s0_time < STANDBY_WINDOW) {
                store_s2(f, line, in.time);
                return PairStep::evaluate;
              }
              f->s0_pending = 0;
              return PairStep::none;
            }
            return PairStep::evaluate;
          default:
            return PairStep::none;
        }
      }
      f->pair_enable = 0;
      if ((in.f & RECORD_SENSOR_BITS) == 0) {
        store_s0(f, line, in.time);
        return PairStep::evaluate;
      }
      return PairStep::none;
    case LineKind::other:
      break;
  }
  return PairStep::none;
}

// The pairing of estimate_sinoids_rbfsig and extract_rbfsig_data: standby
// lines pair in either order.
PairStep pair_standby(PairFlags* f, const char* line, const LineInfo& in) {
  switch (in.kind) {
    case LineKind::s0_sinoid:
      store_s0(f, line, in.time);
      f->pair_enable = 0;
      return PairStep::none;
    case LineKind::s2_sinoid:
      if (f->s0_pending == 1) {
        if (in.time - s0_time >= SINOID_WINDOW) {
          f->s0_pending = 0;
          return PairStep::none;
        }
        store_s2(f, line, in.time);
        f->pair_enable = 1;
      }
      return PairStep::evaluate;
    case LineKind::ec:
      if ((in.f & RECORD_STANDBY_FLAG) == 0) {
        store_s0(f, line, in.time);
        f->pair_enable = 0;
        return PairStep::evaluate;
      }
      if ((in.f & RECORD_ESTIMATE_FLAG) != 0) {
        f->pair_enable = 1;
        f->paired = 0;
        PairStep step = PairStep::evaluate;
        switch (in.f & RECORD_SENSOR_BITS) {
          case 0:
            store_s0(f, line, in.time);
            if (f->s2_ready == 1 && in.time - s2_time < STANDBY_WINDOW) f->paired = 1;
            step = PairStep::evaluate_stored_s2;
            break;
          case 2:
            store_s2(f, line, in.time);
            if (f->s0_pending == 1 && in.time - s0_time < STANDBY_WINDOW) f->paired = 1;
            break;
          default:
            return PairStep::none;
        }
        return f->paired == 1 ? step : PairStep::none;
      }
      f->pair_enable = 0;
      f->s2_ready = 0;
      f->paired = 0;
      if ((in.f & RECORD_SENSOR_BITS) == 0) {
        store_s0(f, line, in.time);
        return PairStep::evaluate;
      }
      return PairStep::none;
    case LineKind::other:
      break;
  }
  return PairStep::none;
}

// The first part of every evaluation: the stored S0 line into the state,
// then, while the pair asks for it and an S2 line is ready, the S2 half as
// samples 32 to 63. `clears` marks the two routines that clear their flags
// as they use them. 1 to go on, 0 for nothing to hand on.
int32_t load_pair(NetState* s, PairFlags* f, const char* line, PairStep step, bool clears) {
  if (!record_to_net_state(s, s0_line)) return 0;
  s->enabled = f->pair_enable == 1 ? 1.0 : 0.0;
  s->fallback = s->raw[4];

  if (f->pair_enable == 1 && f->s2_ready == 1) {
    MeasurementRecord mycp{};
    const char* s2 = step == PairStep::evaluate_stored_s2 ? s2_line : line;
    if (!decode_data_line(s2, &mycp)) {
      f->pair_enable = 0;
      f->s2_ready = 0;
      f->s0_pending = 0;
      return 0;
    }
    // Ids compared as 32-bit values, so that ids of 0x80000000 and above pair.
    const uint32_t id = static_cast<uint32_t>(static_cast<int32_t>(s->device_id));
    if (mycp.device_id != id || s->sample_count != HALF || mycp.sample_count != HALF) return 0;
    for (int32_t i = 0; i < HALF; ++i) {
      s->raw[HALF + i] = mycp.raw[i];
      s->value[HALF + i] = mycp.value[i];
    }
    s->sample_count = 2 * HALF;
    if (clears) {
      f->paired = 0;
      f->s2_ready = 0;
    }
  }
  if (clears) f->s0_pending = 0;
  return 1;
}

// Mean of 32 values, summed in index order.
double half_mean(const double* v) {
  double sum = 0.0;
  for (int32_t i = 0; i < HALF; ++i) sum += v[i];
  return sum / HALF;
}

// inp[1] and inp[2] := the two means; pair[i] := value[i] / a0 and
// pair[32 + i] := value[32 + i] / a2.
void pair_ratios(const NetState* s, double* means, double* pair) {
  const double a0 = half_mean(s->value);
  const double a2 = half_mean(s->value + HALF);
  means[0] = a0;
  means[1] = a2;
  for (int32_t i = 0; i < HALF; ++i) {
    pair[i] = s->value[i] / a0;
    pair[HALF + i] = s->value[HALF + i] / a2;
  }
}

// The N5_ load: the centre file first (it replaces rbf_centres whatever it
// holds), then the network, which must take one input per centre plus three
// and give eight outputs.
void load_rbfsig(NetState* s) {
  char net_path[NET_PATH_SIZE];
  char vec_path[NET_PATH_SIZE];
  if (!net_file_path(net_path, sizeof net_path, "N5_", s->device_id, ".NET") ||
      !net_file_path(vec_path, sizeof vec_path, "N5_", s->device_id, ".VEC")) {
    s->load_state = NET_LOAD_FAILED;
    return;
  }
  // Reports off before the centre file is read, as NN_Load does before it
  // reads the network: a missing or damaged centre file writes nothing and,
  // whatever the abort mask holds, never ends the host's process.
  set_error(nullptr);
  Matrix* centres = nullptr;
  if (FILE* fp = MyOpenFileQuiet(vec_path, "r"); fp != nullptr) {
    centres = fload_matrix(fp);
    MyCloseFile(fp);
  }
  kill_matrix(rbf_centres);
  rbf_centres = centres;
  if (centres == nullptr) {
    s->load_state = NET_LOAD_FAILED;
    return;
  }
  if (net_state_load(s, net_path) != NET_LOADED) return;
  const bool fits = int64_t{s->ni} == int64_t{centres->rows} + 3 && s->no == NET_OUTPUTS &&
                    centres->cols >= CENTRE_COLUMNS;
  if (!fits) s->load_state = NET_LOAD_FAILED;
}

// The radial-basis inputs: inp[3 + r] := exp(-D / width) for centre row r,
// D the squared distance of the pair vector to the row's 64 coordinates.
// 0 when the current centres do not fit the input vector (a later N5_ load
// of another instance may have replaced them by other ones, or by none).
int32_t rbf_inputs(const double* pair, double* inp) {
  const Matrix* m = rbf_centres;
  if (m == nullptr || m->data == nullptr || m->rows < 0 || m->rows > MAX_CENTRES ||
      m->cols < CENTRE_COLUMNS) {
    return 0;
  }
  for (int32_t r = 0; r < m->rows; ++r) {
    const double* c = m->data + static_cast<int64_t>(r) * m->cols;
    double d = 0.0;
    for (int32_t k = 0; k < 2 * HALF; ++k) {
      const double e = pair[k] - c[k];
      d += e * e;
    }
    inp[3 + r] = pm_exp(-d / c[2 * HALF]);
  }
  return 1;
}

}  // namespace

int32_t estimate_sinoids(NetState* state, const char* line) {
  if (state == nullptr || line == nullptr) return 0;
  PairFlags* f = &sinoid_pair_flags;
  const PairStep step = pair_sinoids(f, line, classify(line));
  if (step == PairStep::none) return 0;
  if (!load_pair(state, f, line, step, false)) return 0;

  if (state->load_state == NET_NOT_LOADED) {
    char path[NET_PATH_SIZE];
    if (!net_file_path(path, sizeof path, "N4_", state->device_id, ".net")) {
      state->load_state = NET_LOAD_FAILED;
    } else if (net_state_load(state, path) == NET_LOADED &&
               !(state->ni == PAIR_INPUTS && state->no == NET_OUTPUTS)) {
      state->load_state = NET_LOAD_FAILED;
    }
  }
  if (state->load_state != NET_LOADED || state->enabled != 1.0) {
    net_state_fallback(state);
    return 1;
  }
  double inp[NET_VECTOR_SIZE] = {};
  double res[NET_VECTOR_SIZE];
  inp[0] = state->abs_humidity;
  pair_ratios(state, inp + 1, inp + 3);
  if (net_evaluate(inp, res) == 0) return 0;
  net_state_take_outputs(state, res, true);
  return 1;
}

int32_t estimate_sinoids_rbfsig(NetState* state, const char* line) {
  if (state == nullptr || line == nullptr) return 0;
  PairFlags* f = &rbfsig_pair_flags;
  const PairStep step = pair_standby(f, line, classify(line));
  if (step == PairStep::none) return 0;
  if (!load_pair(state, f, line, step, true)) return 0;

  if (state->load_state == NET_NOT_LOADED) load_rbfsig(state);
  if (state->load_state != NET_LOADED || state->enabled != 1.0) {
    net_state_fallback(state);
    return 1;
  }
  double inp[NET_VECTOR_SIZE] = {};
  double res[NET_VECTOR_SIZE];
  double pair[2 * HALF];
  inp[0] = state->abs_humidity;
  pair_ratios(state, inp + 1, pair);
  if (!rbf_inputs(pair, inp)) return 0;
  if (net_evaluate(inp, res) == 0) return 0;
  net_state_take_outputs(state, res, true);
  return 1;
}

int32_t extract_rbfsig_data(NetState* state, const char* line) {
  if (state == nullptr || line == nullptr) return 0;
  PairFlags* f = &extract_pair_flags;
  const PairStep step = pair_standby(f, line, classify(line));
  if (step == PairStep::none) return 0;
  if (!load_pair(state, f, line, step, true)) return 0;
  if (state->enabled != 1.0) return 0;

  double* row = state->rbfsig_row;
  row[0] = state->abs_humidity;
  pair_ratios(state, row + 1, row + 3);
  // Without an S2 half the S2 ratios are 0.0; its mean (row[2]) is that of
  // whatever samples 32 to 63 hold.
  if (state->sample_count < 2 * HALF) {
    for (int32_t i = 0; i < HALF; ++i) row[3 + HALF + i] = 0.0;
  }
  return RBFSIG_ROW_SIZE;
}
