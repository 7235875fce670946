// The Kohonen map trainer and its process-wide state.
#include "nntrain/kohonen.h"

#include <cstring>

#include "nnengine/engine_options.h"
#include "nnengine/pattern_checks.h"
#include "nnengine/vector_ops.h"
#include "nntrain/commands.h"
#include "nntrain/map_common.h"
#include "support/error.h"
#include "support/memory.h"
#include "support/random.h"

namespace {

// The blocks are reused by later runs and resized only when the size that
// a layer needs differs from the recorded one; each block has its own
// recorded size, so a layer whose coordinates take as many bytes as the
// last one's but with other dimensions still gets a dimension block of its
// own size.
struct KohonenState {
  KohonenGrid grid;
  uint32_t coords_bytes;
  uint32_t dims_bytes;
  uint8_t* visit_flags;
  int32_t visit_rows;
  MapSchedule epsilon;
  MapSchedule sigma;
};

constinit KohonenState state = {};

constexpr MapCommandTexts texts = {"k_train() - Invalid parms",
                                   "k_train() - First build and activate network",
                                   "k_train() - Invalid parameters"};

int64_t distance_of(int32_t a, int32_t b, const void* grid) {
  return grid_distance(a, b, static_cast<const KohonenGrid*>(grid));
}

double block_of(Network* net, Matrix* patterns, Layer* layer, int32_t maxits, int32_t epochs,
                void* grid) {
  return train_kohonen(net, patterns, layer, maxits, epochs, static_cast<KohonenGrid*>(grid));
}

// Sizes one grid block to bytes (a block of its own recorded size that
// already fits is kept). False when getmem gives none.
bool size_block(int32_t** block, uint32_t* recorded, int64_t bytes) {
  if (*block != nullptr && *recorded == bytes) return true;
  void* p = getmem_array(*block, bytes, 1);
  if (p == nullptr) return false;
  *block = static_cast<int32_t*>(p);
  *recorded = static_cast<uint32_t>(bytes);
  return true;
}

// The grid blocks for layer, then its coordinates. On a failure the
// coordinate block is released and the size asked for it reported.
bool make_grid(const Layer* layer) {
  const int64_t coord_bytes = int64_t{layer->count} * layer->ndims * 4;
  const int64_t dim_bytes = int64_t{layer->ndims} * 4;
  if (!size_block(&state.grid.coords, &state.coords_bytes, coord_bytes) ||
      !size_block(&state.grid.dims, &state.dims_bytes, dim_bytes)) {
    freemem(state.grid.coords);
    state.grid.coords = nullptr;
    state.coords_bytes = 0;
    const int32_t asked = map_report_bytes(coord_bytes);
    report_error(&asked, "k_train()", ERR_ALLOC);
    return false;
  }
  state.grid.ndims = static_cast<int32_t>(layer->ndims);
  kohonen_grid_coords(layer, &state.grid);
  return true;
}

// Visit flags for rows rows; false after the report.
bool make_visit_flags(int32_t rows) {
  if (state.visit_flags != nullptr && state.visit_rows == rows) return true;
  void* p = getmem_array(state.visit_flags, rows, 1);
  if (p == nullptr) {
    state.visit_rows = 0;
    report_error(&rows, "train_kohonen()", ERR_ALLOC);
    return false;
  }
  state.visit_flags = static_cast<uint8_t*>(p);
  state.visit_rows = rows;
  return true;
}

}  // namespace

void kohonen_set_schedule(double a_eps, double a_sigma) {
  state.epsilon = map_schedule(a_eps, EpsilonStart, EpsilonStop);
  state.sigma = map_schedule(a_sigma, SigmaStart, SigmaStop);
}

double kohonen_epsilon(int32_t maxits) {
  return map_schedule_value(state.epsilon, EpsilonStart, maxits);
}

double kohonen_sigma2(int32_t maxits) {
  const double sigma = map_schedule_value(state.sigma, SigmaStart, maxits);
  return sigma * sigma;
}

int64_t grid_distance(int32_t a, int32_t b, const KohonenGrid* grid) {
  const int64_t nd = grid->ndims;
  const int32_t* ca = grid->coords + a * nd;
  const int32_t* cb = grid->coords + b * nd;
  int64_t sum = 0;
  for (int64_t k = 0; k < nd; ++k) {
    int64_t d = ca[k] > cb[k] ? int64_t{ca[k]} - cb[k] : int64_t{cb[k]} - ca[k];
    if (circ != 0 && grid->dims[k] - d < d) d = grid->dims[k] - d;
    sum += d * d;
  }
  return sum;
}

void kohonen_grid_coords(const Layer* layer, KohonenGrid* grid) {
  grid->ndims = static_cast<int32_t>(layer->ndims);
  for (uint32_t k = 0; k < layer->ndims; ++k) grid->dims[k] = static_cast<int32_t>(layer->dims[k]);
  map_fill_coords(layer, grid->coords);
}

void kohonen_set_widths(Network* net, const Layer* layer, const KohonenGrid* grid) {
  map_set_widths(net, layer, distance_of, grid);
}

uint32_t kohonen_time_seed() { return static_cast<uint32_t>(calendar_seed()); }

int32_t kohonen_draw_row(uint8_t* flags, int32_t rows) {
  int32_t r = rand15() % rows;
  while (flags[r] != 0) r = r + 1 < rows ? r + 1 : 0;
  flags[r] = 1;
  return r;
}

double train_kohonen(Network* net, Matrix* patterns, Layer* layer, int32_t maxits, int32_t epochs,
                     KohonenGrid* grid) {
  const int32_t rows = patterns->rows;
  if (rows < 1) return 0.0;  // k_train refuses such sets; nothing to visit
  if (!make_visit_flags(rows)) return -1.0;
  const int32_t count = static_cast<int32_t>(layer->count);
  const double* out = net->activations->data + layer->first_neuron;
  double change = 0.0;
  for (int32_t e = 0; e < epochs; ++e) {
    map_count_epoch();
    const double eps = kohonen_epsilon(maxits);
    const double sigma2 = kohonen_sigma2(maxits);
    if (map_online_epoch(eps, sigma2)) {
      std::memset(state.visit_flags, 0, static_cast<size_t>(rows));
      srand15(kohonen_time_seed());
      for (int32_t n = 0; n < rows; ++n) {
        const int32_t r = kohonen_draw_row(state.visit_flags, rows);
        map_present_row(net, patterns, r, layer);
        const int32_t winner = min_index(out, count);
        change += map_neighbourhood_update(net, layer, winner, eps, sigma2, distance_of, grid);
      }
    } else {
      change += map_batch_epoch(net, patterns, layer, eps, nullptr);
    }
  }
  return map_mean_change(change, epochs, rows, layer);
}

void k_train(Network* net, Matrix* patterns, char* args) {
  MapArgs a;
  if (!map_read_args(args, 2, texts, &a)) return;
  kohonen_set_schedule(a.shape[0], a.shape[1]);
  Layer* layer = map_target_layer(net, patterns, a.layer_index, args, texts);
  if (layer == nullptr) return;
  // The map reads the input columns only; a value there that is not finite
  // would turn every weight it reaches into NaN.
  if (!pattern_values_finite(patterns, net->nin, "training set", "k_train()")) return;
  Kohonen2RBFtransform = 0;
  if (!make_grid(layer)) return;
  map_run_blocks(net, patterns, layer, a, block_of, &state.grid);
  map_finish(net, layer, distance_of, &state.grid);
}

void train_kohonen_network_command(char* args) {
  k_train(engine_state.current_net, engine_state.pattern_set, args);
}

void reset_kohonen_state() {
  freemem(state.grid.coords);
  freemem(state.grid.dims);
  freemem(state.visit_flags);
  state = KohonenState{};
}
