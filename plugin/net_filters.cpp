// Filters 4 to 7, 23, 24 and 26, and the plot analyser's estimator calls.
#include "plugin/net_filters.h"

#include <cstring>

#include "plugin/estimators.h"
#include "plugin/instance_memory.h"
#include "plugin/sinoid_pair.h"

namespace {

using Estimator = int32_t (*)(NetState* state, const char* line);

// The load state and the decoded line change also when no row results, so
// the state is written back whatever the estimator answered.
int32_t run_on_memory(void* memory, const char* line, Estimator estimate, NetState* state) {
  return with_instance<NetState>(memory, [&](NetState& s) {
    // The estimator works on the aligned copy, and the caller's state is filled from it before the
    // write-back, so *state is complete even when the result is 0.
    const int32_t result = estimate(&s, line);
    *state = s;
    return result;
  });
}

// Only the answer 1 produces a row; otherwise row is left untouched. An answer of 1 also covers
// the fallback level: a fallback of 250 puts 2.5 in each gas column.
int32_t gas_row(void* memory, const void* line, double* row, Estimator estimate) {
  NetState state;
  if (run_on_memory(memory, static_cast<const char*>(line), estimate, &state) != 1) return 0;
  row[0] = state.time_stamp;
  for (int32_t k = 0; k < NET_OUTPUTS; ++k) row[1 + k] = state.outputs[k];
  return 1 + NET_OUTPUTS;
}

}  // namespace

// Sets load_state back to NET_NOT_LOADED, so the instance goes through its network load again.
void net_filter_init(void* memory, const char* text) {
  // net_state_init leaves sample_count and rbfsig_row as they are, so they
  // keep the host's bytes.
  with_instance<NetState>(memory, [](NetState& s) { net_state_init(&s); });
}

int32_t net_plain_execute(void* memory, const void* line, double* row, double* work) {
  return gas_row(memory, line, row, estimate_plain);
}

int32_t net_plain_sqrt_execute(void* memory, const void* line, double* row, double* work) {
  return gas_row(memory, line, row, estimate_plain_sqrt);
}

int32_t net_relative_execute(void* memory, const void* line, double* row, double* work) {
  return gas_row(memory, line, row, estimate_relative);
}

int32_t net_relative_sqrt_execute(void* memory, const void* line, double* row, double* work) {
  return gas_row(memory, line, row, estimate_relative_sqrt);
}

// The row carries the time stamp of the stored S0 line, even when an S2 line completes the pair,
// because load_pair decodes s0_line into the state.
int32_t net_sinoids_execute(void* memory, const void* line, double* row, double* work) {
  return gas_row(memory, line, row, estimate_sinoids);
}

int32_t net_sinoids_rbfsig_execute(void* memory, const void* line, double* row, double* work) {
  return gas_row(memory, line, row, estimate_sinoids_rbfsig);
}

int32_t net_rbfsig_extract_execute(void* memory, const void* line, double* row, double* work) {
  NetState state;
  const int32_t n =
      run_on_memory(memory, static_cast<const char*>(line), extract_rbfsig_data, &state);
  // Here the answer is a count of values, not 1: 67 passes and gives 68 row values. The upper
  // bound keeps the loop inside rbfsig_row.
  if (n <= 0 || n > RBFSIG_ROW_SIZE) return 0;
  row[0] = state.time_stamp;
  for (int32_t i = 0; i < n; ++i) row[1 + i] = state.rbfsig_row[i];
  return 1 + n;
}

void net_plot_init(void* state) {
  // with_instance copies from the pointer without testing it, so a null state has to stop here.
  if (state != nullptr) net_filter_init(state, nullptr);
}

// When the result is 0, out keeps the caller's earlier values.
int32_t net_plot_estimate(void* state, const char* line, double out[NET_OUTPUTS]) {
  if (state == nullptr || line == nullptr) return 0;
  NetState s;
  const int32_t result = run_on_memory(state, line, estimate_sinoids_rbfsig, &s);
  if (result == 1) {
    for (int32_t k = 0; k < NET_OUTPUTS; ++k) out[k] = s.outputs[k];
  }
  return result;
}
