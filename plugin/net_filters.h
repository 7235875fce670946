// The network filters: 4 "Ventrel plain", 5 "Ventrel plain sqrt",
// 6 "Ventrel relative", 7 "Ventrel relative sqrt", 23 "Ventrel sinoids",
// 24 "Ventrel sinoids rbfsig" and 26 "Ventrel rbfsig data extracter", with
// the two calls through which the plot analyser "VentrelPlotFilter" runs the
// estimator of filter 24. Each instance keeps a NetState in its memory; the
// functions have the hook shapes of catalogue.h (FilterInitHook,
// FilterExecuteFn). The memory needs no particular alignment: the state is
// copied in and out around each call.
#pragma once

#include <cstdint>

#include "plugin/net_state.h"

// Filters 4 to 7, 23, 24 and 26: net_state_init on the instance state. The
// parameter text is not read.
void net_filter_init(void* memory, const char* text);

// Filters 4 to 7, 23 and 24: 9 values (the time stamp, then the 8 gas
// columns) when the filter's estimator gives a result, else 0.
int32_t net_plain_execute(void* memory, const void* line, double* row, double* work);
int32_t net_plain_sqrt_execute(void* memory, const void* line, double* row, double* work);
int32_t net_relative_execute(void* memory, const void* line, double* row, double* work);
int32_t net_relative_sqrt_execute(void* memory, const void* line, double* row, double* work);
int32_t net_sinoids_execute(void* memory, const void* line, double* row, double* work);
int32_t net_sinoids_rbfsig_execute(void* memory, const void* line, double* row, double* work);
// Filter 26: 68 values (the time stamp and the 67 rbfsig columns) for a
// completed row, else 0.
int32_t net_rbfsig_extract_execute(void* memory, const void* line, double* row, double* work);

// The plot analyser: net_state_init on its state, and estimate_sinoids_rbfsig
// on it (sharing filter 24's pairing flags), copying the eight outputs into
// out when the estimator gives a result. Returns the estimator's result.
void net_plot_init(void* state);
int32_t net_plot_estimate(void* state, const char* line, double out[NET_OUTPUTS]);
