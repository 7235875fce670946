// The spatio-temporal map trainer and its process-wide state.
#include "nntrain/stsom.h"

#include "nnengine/engine_options.h"
#include "nnengine/pattern_checks.h"
#include "nnengine/vector_ops.h"
#include "nntrain/commands.h"
#include "nntrain/map_common.h"
#include "support/error.h"
#include "support/memory.h"
#include "support/random.h"

namespace {

// One process-wide instance keeps the blocks between calls so that repeated training of the same
// layer size reuses them. The recorded sizes are set to 0 when a growth fails, which makes the
// next call ask for memory again.
struct StsomState {
  StsomGrid grid;
  uint32_t coords_bytes;
  double* activity[2];     // current and previous; the roles swap every step
  int32_t activity_count;  // neurons the blocks hold
  MapSchedule epsilon;
  MapSchedule sigma;
  MapSchedule stparam;
  double p;  // the spatio-temporal parameter of the current epoch
};

constinit StsomState state = {};

constexpr MapCommandTexts texts = {"st_train() - Invalid parms",
                                   "st_train() - First build and activate network",
                                   "st_train() - Invalid parameters"};

// Adapts stsom_grid_distance to the callback form of the map routines; grid must point to a
// StsomGrid.
int64_t distance_of(int32_t a, int32_t b, const void* grid) {
  return stsom_grid_distance(a, b, static_cast<const StsomGrid*>(grid));
}

double block_of(Network* net, Matrix* patterns, Layer* layer, int32_t maxits, int32_t epochs,
                void* grid) {
  return train_stsom(net, patterns, layer, maxits, epochs, static_cast<StsomGrid*>(grid));
}

// Resizes the block only when its byte count changes, but refills the coordinates on every call,
// because layers of different shape can need the same size: 4 by 6 and 6 by 4 both take 24 * 2 * 4
// = 192 bytes.
bool make_grid(const Layer* layer) {
  const int64_t bytes = int64_t{layer->count} * layer->ndims * 4;
  if (state.grid.coords == nullptr || state.coords_bytes != bytes) {
    void* p = getmem_array(state.grid.coords, bytes, 1);
    if (p == nullptr) {
      state.coords_bytes = 0;
      const int32_t asked = map_report_bytes(bytes);
      report_error(&asked, "st_train()", ERR_ALLOC);
      return false;
    }
    state.grid.coords = static_cast<int32_t*>(p);
    state.coords_bytes = static_cast<uint32_t>(bytes);
  }
  stsom_grid_coords(layer, &state.grid);
  return true;
}

// The blocks are not cleared here; train_stsom zeroes both at the start of each online epoch.
bool make_activity(int32_t count) {
  if (state.activity[0] != nullptr && state.activity[1] != nullptr &&
      state.activity_count == count) {
    return true;
  }
  for (double*& block : state.activity) {
    void* p = getmem_array(block, count, sizeof(double));
    if (p == nullptr) {
      // The first block may already have its new size when the second one fails, so the count is
      // dropped to 0 and the next call resizes both.
      state.activity_count = 0;
      const int32_t asked = map_report_bytes(int64_t{count} * 8);
      report_error(&asked, "train_stsom()", ERR_ALLOC);
      return false;
    }
    block = static_cast<double*>(p);
  }
  state.activity_count = count;
  return true;
}

}  // namespace

void stsom_set_schedule(double a_eps, double a_sigma, double a_stparam) {
  state.epsilon = map_schedule(a_eps, EpsilonStart, EpsilonStop);
  state.sigma = map_schedule(a_sigma, SigmaStart, SigmaStop);
  state.stparam = map_schedule(a_stparam, STSOM_stparam_begin, STSOM_stparam_end);
}

double stsom_epsilon(int32_t maxits) {
  return map_schedule_value(state.epsilon, EpsilonStart, maxits);
}

// Squared because stsom_grid_distance also returns squared distances.
double stsom_sigma2(int32_t maxits) {
  const double sigma = map_schedule_value(state.sigma, SigmaStart, maxits);
  return sigma * sigma;
}

double stsom_stparam(int32_t maxits) {
  return map_schedule_value(state.stparam, STSOM_stparam_begin, maxits);
}

double stsom_current_stparam() { return state.p; }

// On a ring of 10, first coordinates 1 and 9 are 8 apart directly and 10 - 8 = 2 around the ring,
// so they add 4; second coordinates 3 and 5 add another 4, giving 8. The 64-bit nd keeps the index
// products from overflowing.
int64_t stsom_grid_distance(int32_t a, int32_t b, const StsomGrid* grid) {
  const int64_t nd = grid->ndims;
  if (nd < 1) return 0;
  const int32_t* ca = grid->coords + a * nd;
  const int32_t* cb = grid->coords + b * nd;
  int64_t d0 = ca[0] > cb[0] ? int64_t{ca[0]} - cb[0] : int64_t{cb[0]} - ca[0];
  if (grid->ring_size - d0 < d0) d0 = grid->ring_size - d0;
  int64_t sum = d0 * d0;
  for (int64_t k = 1; k < nd; ++k) {
    const int64_t d = int64_t{ca[k]} - cb[k];
    sum += d * d;
  }
  return sum;
}

void stsom_grid_coords(const Layer* layer, StsomGrid* grid) {
  grid->ndims = static_cast<int32_t>(layer->ndims);
  grid->ring_size = static_cast<int32_t>(layer->dims[0]);
  map_fill_coords(layer, grid->coords);
}

void stsom_set_widths(Network* net, const Layer* layer, const StsomGrid* grid) {
  map_set_widths(net, layer, distance_of, grid);
}

uint32_t stsom_time_seed() { return static_cast<uint32_t>(calendar_seed()); }

// Dividing by the norm makes the weight of p independent of the scale of the data. A low value
// wins the search, so subtracting activity favours recently active neurons: out {3, 4} becomes
// {0.6, 0.8}, and with activity {0, 1} and p = 0.5 ends as {0.6, 0.3}, moving the winner from
// neuron 0 to neuron 1.
void stsom_bias_outputs(double* out, const double* activity, int32_t count, double p) {
  const double n = vector_norm(out, count);
  if (n > 0.0) div_vector(out, count, n);
  for (int32_t j = 0; j < count; ++j) out[j] -= p * activity[j];
}

// The blocks must not overlap, since old[before] is read after fresh[before] has been written. A
// prev_winner of -1 matches no neuron and feeds nothing. With three neurons, a zero trace and
// prev_winner 2, the values before decay are {1 - wf, 0, wf}.
void stsom_update_activity(const double* old, double* fresh, int32_t count, int32_t prev_winner) {
  if (count < 1) return;
  const double wf = STSOM_wfparam;
  for (int32_t j = 0; j < count; ++j) {
    const int32_t before = j == 0 ? count - 1 : j - 1;
    double a = wf * old[j] + (1.0 - wf) * old[before];
    if (j == prev_winner) a += wf;
    if (before == prev_winner) a += 1.0 - wf;
    fresh[j] = a * STSOM_activitydecay;
  }
  const double n = vector_norm(fresh, count);
  if (n > 0.0) div_vector(fresh, count, n);
}

double train_stsom(Network* net, Matrix* patterns, Layer* layer, int32_t maxits, int32_t epochs,
                   StsomGrid* grid) {
  const int32_t rows = patterns->rows;
  const int32_t count = static_cast<int32_t>(layer->count);
  if (rows < 1) return 0.0;  // st_train refuses such sets; nothing to present
  if (!make_activity(count)) return -1.0;
  double* current = state.activity[0];
  double* previous = state.activity[1];
  double* out = net->activations->data + layer->first_neuron;
  // At the first online step of a call with no batch epoch before it, prev_winner is still -1, so
  // the trace stays zero until the second step feeds it and the third search is the first to be
  // biased.
  int32_t winner = -1;
  int32_t prev_winner = -1;
  double change = 0.0;
  for (int32_t e = 0; e < epochs; ++e) {
    map_count_epoch();
    const double eps = stsom_epsilon(maxits);
    const double sigma2 = stsom_sigma2(maxits);
    state.p = stsom_stparam(maxits);
    if (!map_online_epoch(eps, sigma2)) {
      change += map_batch_epoch(net, patterns, layer, eps, &winner);
      continue;
    }
    // Clearing both blocks each epoch also means it does not matter which of them the swaps left
    // as current.
    fill_vector(current, count, 0.0);
    fill_vector(previous, count, 0.0);
    srand15(stsom_time_seed());
    int32_t r = rand15() % rows;
    for (int32_t n = 0; n < rows; ++n) {
      map_present_row(net, patterns, r, layer);
      stsom_bias_outputs(out, current, count, state.p);
      prev_winner = winner;
      winner = min_index(out, count);
      change += map_neighbourhood_update(net, layer, winner, eps, sigma2, distance_of, grid);
      // The block just read becomes the previous activity; the other one
      // is overwritten as the current.
      double* old = current;
      current = previous;
      previous = old;
      stsom_update_activity(old, current, count, prev_winner);
      // With 3 rows and a start at row 2, the order is 2, 0, 1.
      r = r + 1 < rows ? r + 1 : 0;
    }
  }
  return map_mean_change(change, epochs, rows, layer);
}

void st_train(Network* net, Matrix* patterns, char* args) {
  MapArgs a;
  if (!map_read_args(args, 3, texts, &a)) return;
  // The schedules are replaced before the layer is checked, so a call refused further down still
  // leaves the new ones in place.
  stsom_set_schedule(a.shape[0], a.shape[1], a.shape[2]);
  Layer* layer = map_target_layer(net, patterns, a.layer_index, args, texts);
  if (layer == nullptr) return;
  // The map reads the input columns only; a value there that is not finite
  // would turn every weight it reaches into NaN.
  if (!pattern_values_finite(patterns, net->nin, "training set", "st_train()")) return;
  Kohonen2RBFtransform = 0;
  if (!make_grid(layer)) return;
  map_run_blocks(net, patterns, layer, a, block_of, &state.grid);
  map_finish(net, layer, distance_of, &state.grid);
}

void train_spatio_temporal_network_command(char* args) {
  st_train(engine_state.current_net, engine_state.pattern_set, args);
}

// The blocks are freed first because the assignment overwrites their pointers; the cleared sizes
// then make the next training call allocate again.
void reset_stsom_state() {
  freemem(state.grid.coords);
  freemem(state.activity[0]);
  freemem(state.activity[1]);
  state = StsomState{};
}
