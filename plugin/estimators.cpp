// The estimator state and the four single-line network estimators.
#include "plugin/estimators.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "nntrain/nn_embed.h"
#include "plugin/host_api.h"
#include "records/measurement.h"
#include "records/value_rows.h"
#include "support/pmath.h"

const int32_t net_output_order[NET_OUTPUTS] = {1, 3, 2, 4, 7, 5, 6, 0};

namespace {

// The single-line estimator forms, differing in the network file, the input
// vector and (relative sqrt only) the fallback sample of a 10-sample line.
enum class LineForm { plain, plain_sqrt, relative, relative_sqrt };

struct LineFormInfo {
  const char* stem;
  bool sqrt_values;  // plain_sqrt: every value; relative_sqrt: the undivided one
  bool relative;
};

constexpr LineFormInfo form_info(LineForm form) {
  switch (form) {
    case LineForm::plain: return {"N_", false, false};
    case LineForm::plain_sqrt: return {"N1_", true, false};
    case LineForm::relative: return {"N2_", false, true};
    case LineForm::relative_sqrt: return {"N3_", true, true};
  }
  return {"N_", false, false};
}

// The 18 values read by the estimators form six groups of three, one value
// per sensor: value[3 * group + sensor].
constexpr int32_t LINE_INPUTS = 19;
constexpr int32_t SHORT_LINE_SAMPLES = 10;  // the six-input form of relative sqrt
constexpr int32_t SHORT_FORM_INPUTS = 6;
constexpr int32_t NH3_COLUMN = 5;

void fill_line_inputs(const NetState* s, const LineFormInfo& info, double* inp) {
  inp[0] = s->abs_humidity;
  if (!info.relative) {
    for (int32_t i = 0; i < 18; ++i) {
      inp[1 + i] = info.sqrt_values ? std::sqrt(s->value[i]) : s->value[i];
    }
    return;
  }
  for (int32_t sensor = 0; sensor < 3; ++sensor) {
    double d = s->value[3 + sensor];
    if (d < 1.0) d = 1.0;
    const double top = s->value[15 + sensor];
    double* v = inp + 1 + 6 * sensor;
    v[0] = info.sqrt_values ? std::sqrt(top) : top;
    v[1] = s->value[sensor] / d;
    v[2] = s->value[6 + sensor] / d;
    v[3] = s->value[9 + sensor] / d;
    v[4] = s->value[12 + sensor] / d;
    v[5] = s->value[15 + sensor] / d;
  }
}

// The six-input form of relative sqrt: a 10-sample line and a network of six
// inputs. Ammonia comes from value[9] by a fixed curve, and a strong ammonia
// signal scales the other seven estimates down.
int32_t estimate_short_line(NetState* s, double* inp, double* res) {
  inp[0] = s->abs_humidity;
  for (int32_t i = 1; i < SHORT_FORM_INPUTS; ++i) inp[i] = std::sqrt(s->value[i]);
  if (net_evaluate(inp, res) == 0) return 0;
  double ammonia = 0.0;
  double factor = 1.0;
  if (s->value[9] > 200.0) {
    double t = std::sqrt(s->value[9]);
    if (t < 1.0) t = 1.0;
    ammonia = 13.7943 * pm_exp(0.0494 * t);
    factor = 0.01;
  }
  for (int32_t k = 0; k < NET_OUTPUTS; ++k) {
    double v = k == NH3_COLUMN ? ammonia : res[net_output_order[k]] * factor;
    if (v < 1.0) v = 1.0;
    s->outputs[k] = v;
  }
  return 1;
}

int32_t estimate_line(NetState* s, const char* line, LineForm form) {
  if (s == nullptr || line == nullptr) return 0;
  if (!record_to_net_state(s, line)) return 0;
  const LineFormInfo info = form_info(form);
  const bool short_line = s->sample_count == SHORT_LINE_SAMPLES;
  s->fallback = (form == LineForm::relative_sqrt && short_line) ? s->raw[2] : s->raw[9];

  if (s->load_state == NET_NOT_LOADED) {
    char path[NET_PATH_SIZE];
    if (net_file_path(path, sizeof path, info.stem, s->device_id, ".net")) {
      net_state_load(s, path);
    } else {
      s->load_state = NET_LOAD_FAILED;
    }
  }
  if (s->load_state != NET_LOADED || s->enabled != 1.0) {
    net_state_fallback(s);
    return 1;
  }

  // Positions the estimator does not fill stay 0.0 for a wider network.
  double inp[NET_VECTOR_SIZE] = {};
  double res[NET_VECTOR_SIZE];
  if (form == LineForm::relative_sqrt && short_line && s->ni == SHORT_FORM_INPUTS) {
    return estimate_short_line(s, inp, res);
  }
  fill_line_inputs(s, info, inp);
  static_assert(LINE_INPUTS <= NET_VECTOR_SIZE);
  if (net_evaluate(inp, res) == 0) return 0;
  net_state_take_outputs(s, res, false);
  return 1;
}

}  // namespace

int32_t net_state_clear(NetState* state) {
  if (state == nullptr) return 0;
  state->enabled = 0.0;
  state->device_id = 0.0;
  state->humidity = 0.0;
  state->temperature = 0.0;
  state->abs_humidity = 0.0;
  state->time_stamp = 0.0;
  for (int32_t i = 0; i < NET_STATE_SAMPLES; ++i) {
    state->raw[i] = 0.0;
    state->value[i] = 0.0;
  }
  return 1;
}

int32_t net_state_init(NetState* state) {
  if (!net_state_clear(state)) return 0;
  for (double& o : state->outputs) o = 0.0;
  state->fallback = 0.0;
  state->load_state = NET_NOT_LOADED;
  state->ni = 0;
  state->no = 0;
  return 1;
}

int32_t record_to_net_state(NetState* state, const char* line) {
  if (state == nullptr) return 0;
  MeasurementRecord mycp{};
  if (!decode_data_line(line, &mycp)) return 0;
  state->device_id = static_cast<double>(static_cast<int32_t>(mycp.device_id));
  state->enabled = (mycp.flags & RECORD_ESTIMATE_FLAG) != 0 ? 1.0 : 0.0;
  state->time_stamp = mycp.time_stamp;
  state->humidity = mycp.humidity;
  state->temperature = mycp.temperature;
  state->abs_humidity = absolute_humidity(state->humidity, state->temperature);
  // The decoder never gives more than 64 samples; the bound keeps it so.
  int32_t n = mycp.sample_count;
  if (n < 0) n = 0;
  if (n > NET_STATE_SAMPLES) n = NET_STATE_SAMPLES;
  for (int32_t i = 0; i < n; ++i) {
    state->raw[i] = mycp.raw[i];
    state->value[i] = mycp.value[i];
  }
  state->sample_count = n;
  return 1;
}

int32_t estimate_plain(NetState* state, const char* line) {
  return estimate_line(state, line, LineForm::plain);
}

int32_t estimate_plain_sqrt(NetState* state, const char* line) {
  return estimate_line(state, line, LineForm::plain_sqrt);
}

int32_t estimate_relative(NetState* state, const char* line) {
  return estimate_line(state, line, LineForm::relative);
}

int32_t estimate_relative_sqrt(NetState* state, const char* line) {
  return estimate_line(state, line, LineForm::relative_sqrt);
}

int32_t net_file_path(char* out, size_t size, const char* stem, double device_id,
                      const char* extension) {
  if (out == nullptr || size == 0) return 0;
  out[0] = '\0';
  // The id goes back to its 32-bit integer: the double is truncated and its
  // low 32 bits are kept. A state only ever holds a signed 32-bit id; the
  // range test keeps the conversion defined for anything else.
  uint32_t id = 0;
  if (device_id > -9.2e18 && device_id < 9.2e18) {
    id = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(device_id)));
  }
  // data_directory always holds a terminated text of at most 999 characters.
  const int written = std::snprintf(out, size, "%.*s\\nets\\%s%" PRIX32 "%s",
                                    static_cast<int>(DATA_DIRECTORY_SIZE - 1), data_directory,
                                    stem, id, extension);
  if (written < 0 || static_cast<size_t>(written) >= size) {
    out[0] = '\0';
    return 0;
  }
  return 1;
}

int32_t net_state_load(NetState* state, const char* path) {
  uint32_t nin = 0;
  uint32_t nout = 0;
  const bool fits = NN_Load(path, &nin, &nout) == 1 &&
                    nin < static_cast<uint32_t>(NET_VECTOR_SIZE) &&
                    nout < static_cast<uint32_t>(NET_VECTOR_SIZE);
  if (!fits) {
    state->load_state = NET_LOAD_FAILED;
    return state->load_state;
  }
  state->ni = static_cast<int32_t>(nin);
  state->no = static_cast<int32_t>(nout);
  state->load_state = NET_LOADED;
  return state->load_state;
}

void net_state_fallback(NetState* state) {
  for (double& o : state->outputs) o = state->fallback / 100.0;
}

int32_t net_evaluate(const double* inp, double* res) {
  for (int32_t i = 0; i < NET_VECTOR_SIZE; ++i) res[i] = 0.0;
  // The capacities keep any current network, also one that another instance
  // loaded without this instance's size test, inside the two vectors.
  return NN_Evaluate(inp, NET_VECTOR_SIZE, res, NET_VECTOR_SIZE);
}

void net_state_take_outputs(NetState* state, const double* res, bool square) {
  for (int32_t k = 0; k < NET_OUTPUTS; ++k) {
    double v = res[net_output_order[k]];
    if (square) v = v * v;
    // Written so that a NaN fails the test and is handed on as it is.
    if (v < 1.0) v = 1.0;
    state->outputs[k] = v;
  }
}
