// The shared steps of the two map trainers.
#include "nntrain/map_common.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "nnengine/engine_options.h"
#include "nnengine/propagate.h"
#include "nnengine/vector_ops.h"
#include "support/error.h"
#include "support/numtext.h"
#include "support/pmath.h"

int32_t map_scan_args(const char* text, MapArgs* args, int32_t nshapes) {
  if (text == nullptr) return 0;
  const char* p = text;
  int32_t read = 0;
  const int32_t fields = 4 + nshapes;
  for (int32_t field = 0; field < fields; ++field) {
    if (field > 0) {
      if (*p != ',') break;
      ++p;
    }
    const char* end = p;
    if (field == 0 || field >= 4) {
      const double v = text_strtod(p, &end);
      if (end == p) break;
      if (field == 0) {
        args->stop_limit = v;
      } else {
        args->shape[field - 4] = v;
      }
    } else {
      int32_t v = 0;
      if (!text_scan_int32(p, &v, &end)) break;
      int32_t* target[3] = {&args->maxits, &args->its, &args->layer_index};
      *target[field - 1] = v;
    }
    p = end;
    ++read;
  }
  return read;
}

bool map_read_args(const char* text, int32_t nshapes, const MapCommandTexts& texts,
                   MapArgs* args) {
  const char* t = text != nullptr ? text : "";
  *args = MapArgs{};
  bool valid = map_scan_args(t, args, nshapes) == 4 + nshapes && args->its != 0;
  for (int32_t i = 0; valid && i < nshapes; ++i) {
    const double a = args->shape[i];
    valid = std::isfinite(a) && a > -1.0 && a != 0.0;
  }
  if (!valid) report_error(t, texts.invalid_parms, ERR_TEXT);
  return valid;
}

Layer* map_target_layer(Network* net, const Matrix* patterns, int32_t layer_index, const char* text,
                        const MapCommandTexts& texts) {
  const char* t = text != nullptr ? text : "";
  // A pattern set loaded for another network may have fewer columns than
  // this one's inputs; its rows would be read past their end.
  if (net == nullptr || !(net->flags & NET_ACTIVATED) || net->first_layer == nullptr ||
      patterns == nullptr || patterns->data == nullptr || patterns->rows < 1 ||
      patterns->cols < 0 || static_cast<uint32_t>(patterns->cols) < net->nin) {
    report_error(t, texts.no_network, ERR_TEXT);
    return nullptr;
  }
  Layer* layer = net->first_layer;
  if (layer_index < 0) {
    layer = last_layer(net);
  } else {
    for (int32_t i = 0; i < layer_index && layer->next != nullptr; ++i) layer = layer->next;
  }
  if (neuron_type(layer) != KOHONEN_NEURON) {
    report_error(t, texts.not_kohonen, ERR_TEXT);
    return nullptr;
  }
  return layer;
}

MapSchedule map_schedule(double shape, double start, double stop) {
  return MapSchedule{shape, (1.0 + shape) * (start - stop) / shape};
}

int32_t map_schedule_time(int32_t maxits) {
  const int32_t t = engine_state.epoch_counter;
  if (t > maxits) return maxits < 0 ? 0 : maxits;
  return t < 0 ? 0 : t;
}

double map_schedule_value(const MapSchedule& schedule, double start, int32_t maxits) {
  const double t = static_cast<double>(map_schedule_time(maxits));
  const double T = static_cast<double>(maxits);
  const double at = schedule.shape * t;
  return start - schedule.coeff * at / (T + at);
}

void map_count_epoch() {
  if (engine_state.epoch_counter < INT32_MAX) ++engine_state.epoch_counter;
}

bool map_online_epoch(double eps, double sigma2) {
  return eps * pm_exp(-1.0 / (2.0 * sigma2)) > HrsStopLimit;
}

void map_fill_coords(const Layer* layer, int32_t* coords) {
  const int64_t nd = layer->ndims;
  const int64_t count = layer->count;
  if (count < 1 || nd < 1) return;
  for (int64_t k = 0; k < nd; ++k) coords[k] = 0;
  for (int64_t i = 1; i < count; ++i) {
    const int32_t* prev = coords + (i - 1) * nd;
    int32_t* cur = coords + i * nd;
    for (int64_t k = 0; k < nd; ++k) cur[k] = prev[k];
    // The odometer: the first coordinate turns fastest and carries on.
    for (int64_t k = 0; k < nd; ++k) {
      ++cur[k];
      if (static_cast<int64_t>(cur[k]) < static_cast<int64_t>(layer->dims[k])) break;
      cur[k] = 0;
    }
  }
}

void map_present_row(Network* net, const Matrix* patterns, int32_t r, const Layer* layer) {
  propagate_net(net, patterns->data + static_cast<int64_t>(r) * patterns->cols, layer);
}

namespace {

// The layer's geometry, as every step below walks it: fan-in f, neuron
// count n, neuron j's weight block at w + j * (f + 1) with the width last,
// the inputs at x and the outputs at out (both activations).
struct MapLayerView {
  int32_t f;
  int32_t n;
  int64_t stride;
  double* w;
  const double* x;
  double* out;
  bool squared;
};

MapLayerView view_of(Network* net, const Layer* layer) {
  const int32_t f = static_cast<int32_t>(layer_fan_in(layer));
  double* act = net->activations->data;
  return MapLayerView{f,
                      static_cast<int32_t>(layer->count),
                      static_cast<int64_t>(f) + 1,
                      net->weights->data + layer->first_weight,
                      act + layer->input_start,
                      act + layer->first_neuron,
                      (layer->flags & SQUARE_INPUTS) != 0};
}

inline double input_value(const MapLayerView& v, int32_t k) {
  return v.squared ? v.x[k] * v.x[k] : v.x[k];
}

}  // namespace

double map_neighbourhood_update(Network* net, const Layer* layer, int32_t winner, double eps,
                                double sigma2, MapDistance distance, const void* grid) {
  const MapLayerView v = view_of(net, layer);
  double change = 0.0;
  for (int32_t j = 0; j < v.n; ++j) {
    const double d = static_cast<double>(distance(winner, j, grid));
    const double h = eps * pm_exp(-d / (2.0 * sigma2));
    if (!(h >= HrsStopLimit)) continue;
    double* wj = v.w + j * v.stride;
    for (int32_t k = 0; k < v.f; ++k) {
      const double delta = h * (input_value(v, k) - wj[k]);
      wj[k] += delta;
      change += std::fabs(delta);
    }
  }
  return change;
}

double map_batch_epoch(Network* net, const Matrix* patterns, const Layer* layer, double eps,
                       int32_t* last_winner) {
  const MapLayerView v = view_of(net, layer);
  double* sums = net->gradient->data + layer->first_weight;
  double* wins = net->deltas->data + layer->first_neuron;
  fill_vector(sums, static_cast<int32_t>(layer_weight_count(layer)), 0.0);
  fill_vector(wins, v.n, 0.0);
  for (int32_t r = 0; r < patterns->rows; ++r) {
    map_present_row(net, patterns, r, layer);
    const int32_t winner = min_index(v.out, v.n);
    if (last_winner != nullptr) *last_winner = winner;
    wins[winner] += 1.0;
    double* s = sums + winner * v.stride;
    for (int32_t k = 0; k < v.f; ++k) s[k] += input_value(v, k);
  }
  double change = 0.0;
  for (int32_t j = 0; j < v.n; ++j) {
    if (!(wins[j] >= 1.0)) continue;
    double* wj = v.w + j * v.stride;
    const double* s = sums + j * v.stride;
    for (int32_t k = 0; k < v.f; ++k) {
      const double delta = s[k] / wins[j] - wj[k];
      wj[k] += eps * delta;
      change += std::fabs(delta);
    }
  }
  return change;
}

double map_mean_change(double change, int32_t epochs, int32_t rows, const Layer* layer) {
  const int64_t presented = static_cast<int64_t>(epochs) * rows;
  const int64_t weights = static_cast<int64_t>(layer_fan_in(layer)) * layer->count;
  if (presented <= 0 || weights <= 0) return 0.0;
  return change / (static_cast<double>(presented) * static_cast<double>(weights));
}

namespace {

// A layer has at most this many grid dimensions (create_layer holds it).
constexpr int64_t MAP_MAX_DIMS = 8;

// The neurons at grid distance exactly 1 from neuron i, in ascending order,
// into out (room for 2 * MAP_MAX_DIMS); returns their number. Such a
// neuron differs from i in one coordinate by one step, or by the wrap of a
// dimension where the distance wraps, so the candidates are i's coordinates
// moved one step either way in each dimension, wrapping in all of them; the
// distance itself decides which count. The neuron of coordinates c is
// c0 + d0 (c1 + d1 (c2 + ...)), the odometer order of map_fill_coords.
int32_t grid_neighbours(const Layer* layer, int32_t i, MapDistance distance, const void* grid,
                        int32_t* out) {
  const int64_t nd = layer->ndims;
  const int64_t count = layer->count;
  int32_t found = 0;
  int64_t stride = 1;
  for (int64_t k = 0; k < nd; ++k) {
    const int64_t size = layer->dims[k];
    const int64_t c = (i / stride) % size;
    // One step back (size - 1 steps on, wrapping) and one step on.
    const int64_t steps[2] = {size - 1, 1};
    for (const int64_t step : steps) {
      const int64_t j = i + ((c + step) % size - c) * stride;
      if (j == i || j < 0 || j >= count) continue;
      if (distance(i, static_cast<int32_t>(j), grid) != 1) continue;
      bool known = false;
      for (int32_t m = 0; m < found; ++m) known = known || out[m] == j;
      if (!known) out[found++] = static_cast<int32_t>(j);
    }
    stride *= size;
  }
  // Ascending, as the neurons come in the layer.
  for (int32_t m = 1; m < found; ++m) {
    const int32_t j = out[m];
    int32_t at = m;
    for (; at > 0 && out[at - 1] > j; --at) out[at] = out[at - 1];
    out[at] = j;
  }
  return found;
}

}  // namespace

void map_set_widths(Network* net, const Layer* layer, MapDistance distance, const void* grid) {
  if (layer->ndims < 1 || layer->ndims > MAP_MAX_DIMS) return;
  const MapLayerView v = view_of(net, layer);
  int32_t neighbour[2 * MAP_MAX_DIMS];
  for (int32_t i = 0; i < v.n; ++i) {
    double* wi = v.w + i * v.stride;
    const int32_t n = grid_neighbours(layer, i, distance, grid, neighbour);
    // The sum runs over the neighbours in neuron order.
    double sum = 0.0;
    for (int32_t m = 0; m < n; ++m) sum += sq_distance(wi, v.w + neighbour[m] * v.stride, v.f, 0);
    if (n > 0) wi[v.f] = (sum / n / 4.0) / 1.386294361;
  }
}

namespace {

void plot_text(const char* text) {
  if (FILE* plot = engine_state.plot_stream) {
    text_fprintf(plot, "%s", text);
    std::fflush(plot);
  }
}

}  // namespace

void map_run_blocks(Network* net, Matrix* patterns, Layer* layer, const MapArgs& args,
                    MapBlock block, void* grid) {
  plot_text("\" MMWA\n");
  const int32_t blocks = args.its > 0 ? args.maxits / args.its : 0;
  for (int32_t b = 1; b <= blocks; ++b) {
    const double result = block(net, patterns, layer, args.maxits, args.its, grid);
    if (FILE* plot = engine_state.plot_stream) {
      text_fprintf(plot, "%7" PRId32 " %f\n", b * args.its, result);
      std::fflush(plot);
    }
    if (result < args.stop_limit) break;
  }
  plot_text("\n");
}

void map_finish(Network* net, const Layer* layer, MapDistance distance, const void* grid) {
  engine_state.epoch_counter = 0;
  fill_vector(net->gradient->data + layer->first_weight,
              static_cast<int32_t>(layer_weight_count(layer)), 0.0);
  fill_vector(net->deltas->data + layer->first_neuron, static_cast<int32_t>(layer->count), 0.0);
  map_set_widths(net, layer, distance, grid);
  Kohonen2RBFtransform = 1;
}

int32_t map_report_bytes(int64_t bytes) {
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}
