// The one export of the feature library: GetNumers reduces the 32 samples of
// one sinusoidal heater cycle to 7 shape features. It keeps no state, so
// several threads may call it at once.
#pragma once

#include <cstdint>

#include "support/export_api.h"

// The 7 features of one cycle, in this order; callers on every platform
// rely on the layout of 7 consecutive doubles.
struct FeatureRecord {
  double peak;        // 0.14 * sqrt(largest sample)
  double span;        // 0.14 * sqrt(largest - smallest sample)
  double slope;       // slope of the robust fit of response against excitation
  double hysteresis;  // weighted difference between the rising and falling flank
  double deviation;   // mean absolute deviation of that fit
  double magnitude;   // sqrt(hysteresis^2 + slope^2)
  double angle;       // polar angle of (slope, mean sample) in [0, 2 pi)
};
static_assert(sizeof(FeatureRecord) == 7 * sizeof(double), "FeatureRecord is 7 doubles");

// values: 32 samples at equally spaced phases of the heater excitation, read
// only; out: the record to fill. Returns 7 when the record was written, 0
// when nothing was written (a null address, or no sample that compares, as
// when all are NaN).
KELVOR_EXPORT int32_t KELVOR_CALL GetNumers(const double* values, FeatureRecord* out);

// The type of GetNumers, for callers that look it up at run time.
using GetNumersFn = int32_t(KELVOR_CALL*)(const double* values, FeatureRecord* out);
