// The heater-cycle fit compiled for AVX2 (heater_features_wide.cpp), built
// on 64-bit x86 only: fit_cycle takes it where the processor runs AVX2
// (support/wide_lanes.h). The same numbers as the plain path, bit for bit.
#pragma once

#include <cstdint>

namespace tamsel {

double fit_cycle_wide(const double* yy, double* a, double* b, int32_t* fitted);

}  // namespace tamsel
