// The tracker filters: filter 2 runs three peak trackers (S0, S1, S2 on
// channels 15, 16, 17) and filter 3 one fire tracker over successive data
// lines, both splitting step records into their half lines first. Their
// trackers live in the instance memory. The functions have the hook shapes of
// catalogue.h (FilterInitHook, FilterExecuteFn).
#pragma once

#include <cstdint>

// Filter 2: sets up the three peak trackers (window 10, maximum slope 0.1,
// minimum count 2, offset 0, scale 4.0 for S0 and 1.0 for S1 and S2).
void tracker_peaks_init(void* memory, const char* text);
// Filter 2: 13 values (time stamp, then last, avg, base and peak of S0, S1,
// S2 in turn) when all three trackers took the line, else 0.
int32_t tracker_peaks_execute(void* memory, const void* line, double* row, double* work);

// Filter 3: sets up the fire tracker (window 10, maximum slope 0.15, minimum
// count 2).
void tracker_fire_init(void* memory, const char* text);
// Filter 3: 8 values (time stamp, avg of S0 and S2, peak of S0 and S2,
// fire_angle, fire_length, fire_peak) when the tracker took the line, else 0.
int32_t tracker_fire_execute(void* memory, const void* line, double* row, double* work);
