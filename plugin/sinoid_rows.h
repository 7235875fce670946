// The sinoid row as the viewers, the extractors and the overview filter read
// it, and the two small row helpers they share: copying a run of doubles and
// finding the lowest and highest of the 32 samples of one heater cycle.
//
// A sinoid row (made by line_to_sinoid_values or line_to_pwr_values): time
// stamp at 0, WA 1, BAT 2, RH% 3, T 4, AH 5, Tc 6, Td 7, Fr 8, and the samples
// from 9 on; one heater cycle is the 32 samples at 9 to 40.
#pragma once

#include <cstdint>

inline constexpr int32_t SINOID_TC = 6;            // heater centre
inline constexpr int32_t SINOID_TD = 7;            // heater amplitude
inline constexpr int32_t SINOID_FIRST_SAMPLE = 9;  // s(0)
inline constexpr int32_t SINOID_CYCLE = 32;        // samples of one heater cycle
// The shortest row that holds a whole heater cycle (the viewers' input).
inline constexpr int32_t SINOID_CYCLE_ROW = SINOID_FIRST_SAMPLE + SINOID_CYCLE;

// Copies n doubles from source to destination; does nothing when n is below 1
// or either pointer is null. The two runs must not overlap.
void copy_doubles(double* destination, const double* source, int32_t n);

// The lowest and highest of the 32 values v[0..31], as the viewers scale
// them: lo starts at 1e8 and hi at -1e8, and a value replaces hi (lo) only
// when it is strictly above (below) it. So a cycle whose values all lie above
// 1e8 keeps lo at 1e8, and NaN values are passed over.
void sinoid_min_max(const double* v, double* lo, double* hi);
