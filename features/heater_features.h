// The heater-cycle features behind GetNumers: the fixed tables of the
// excitation cycle and the computation of the 7 features of one cycle.
#pragma once

#include <cstdint>

#include "features/tamsel_api.h"

namespace tamsel {

// Fills out with the 7 features of the 32 samples of values; returns 7, or
// 0 with nothing written (null address, no sample that compares, or no
// work vector for the fit).
int32_t extract_features(const double* values, FeatureRecord* out);

// The robust fit of a cycle's normalised response yy[0..31] (in rank order)
// against the normalised excitation: the numbers of
// robust_fit(normalised_excitation(), yy, 32, a, b, fitted), found with far
// fewer operations.
double fit_cycle(const double* yy, double* a, double* b, int32_t* fitted);

// The normalised excitation, excitation / 260 - 1, in rank order (32 values).
const double* normalised_excitation();

// The polar angle of the point (x, y) in [0, 2 pi).
double polar_angle(double x, double y);

}  // namespace tamsel
