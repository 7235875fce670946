// The sinoid viewers, filters 12 to 17 and 21: each draws one heater cycle of
// a sinoid converter row (sinoid_rows.h; at least 41 values, of which only Tc,
// Td and the 32 samples are read) as 32 chart points, handed on as 64
// doubles x(0), y(0), x(1), y(1), ... x(31), y(31).
//
//   12 "Sinoid loop viewer"                          x = heater position, y = s(i)
//   13 "Scaled sinoid loop viewer"                   x = heater position, y = s(i) / mean
//   14 "Cutopen sinoid viewer"                       x = i, y = s(i)
//   15 "Surface normalized cutopen sinoid viewer"    x = i, y = s(i) / mean
//   16 "Scaled cutopen sinoid viewer"                x = i, y = min-max scaled s
//   17 "Normalized cutopen sinoid viewer 1st derivative"
//                                                    x = i, y = min-max scaled cyclic differences
//   21 "Delta viewer of two normalized cutopen sinoids"
//                                                    x = i, y = min-max scaled s minus the
//                                                    reference of the call before
//
// Heater position: Tc + Td * viewer_sine_table[i]. Mean: the sum of the 32
// samples over 32, taken as 1.0 when it is 0.0. Min-max scaling: (v - lo) /
// (hi - lo) with lo and hi from sinoid_min_max, a range of 0.0 taken as 1.0.
// Cyclic differences: d(i) = s(i+1) - s(i), and d(31) = s(0) - s(31).
//
// The execute functions have the FilterExecuteFn shape of catalogue.h: input
// is the converter row, the 64 values go into row, and they return 64 (the
// delta viewer 0 on every first call of a pair). Instance memory is not used.
#pragma once

#include <cstdint>

inline constexpr int32_t VIEWER_POINTS = 32;
inline constexpr int32_t VIEWER_VALUES = 2 * VIEWER_POINTS;

// sin(2 pi k / 32) rounded to three decimals: the phase of sample k along the
// heater's sine cycle.
extern const double viewer_sine_table[VIEWER_POINTS];

// The delta viewer's pairing, shared by all its instances: the calls since
// its last InitializeFilter, and the scaled profile of the last first-of-a-
// pair call. Both are zero at load.
extern uint32_t delta_call_count;
extern double delta_reference[VIEWER_POINTS];

int32_t viewer_loop_execute(void* memory, const void* input, double* row, double* work);
int32_t viewer_scaled_loop_execute(void* memory, const void* input, double* row, double* work);
int32_t viewer_cutopen_execute(void* memory, const void* input, double* row, double* work);
int32_t viewer_surface_cutopen_execute(void* memory, const void* input, double* row,
                                       double* work);
int32_t viewer_scaled_cutopen_execute(void* memory, const void* input, double* row,
                                      double* work);
int32_t viewer_derivative_execute(void* memory, const void* input, double* row, double* work);

// Filter 21. The prepare hook (run first in InitializeFilter, whatever the
// instance memory) restarts the
// pairing: delta_call_count := 0; the old reference stays until the next call
// overwrites it. Every call with an even count stores the call's scaled
// profile as the reference and hands nothing on; every odd one hands on the
// profile minus the reference. The count wraps at 2^32, which keeps its
// parity sequence.
void viewer_delta_prepare(int8_t sensor);
int32_t viewer_delta_execute(void* memory, const void* input, double* row, double* work);
