// The 7 features of one sinusoidal heater cycle (see heater_features.h).
// Everything is computed from the fixed tables and the call's arguments:
// there is no state, so concurrent calls are safe.
#include "features/heater_features.h"

#include <cmath>

#include "features/cycle_steps.h"
#include "features/heater_features_wide.h"
#include "support/lanes.h"
#include "support/pmath.h"
#include "support/wide_lanes.h"

namespace tamsel {
namespace {

constexpr int32_t kPairs = 15;

// The samples of equal excitation on the rising and the falling flank, and
// the weight of each pair, falling from the middle excitation of 260
// towards the extremes. Samples 8 and 24 (highest and lowest) have no pair.
constexpr int32_t kPairFirst[kPairs] = {0, 1, 2, 3, 4, 5, 6, 7, 17, 18, 19, 20, 21, 22, 23};
constexpr int32_t kPairSecond[kPairs] = {16, 15, 14, 13, 12, 11, 10, 9,
                                         31, 30, 29, 28, 27, 26, 25};
constexpr double kPairWeight[kPairs] = {12, 11, 10, 9, 7, 5, 3, 1, 11, 10, 9, 7, 5, 3, 1};

}  // namespace

double polar_angle(double x, double y) {
  if (x == 0.0) return y >= 0.0 ? 1.5707963267948966 : 4.71238898038469;
  if (x > 0.0) {
    const double t = pm_atan(y / x);
    return y >= 0.0 ? t : t + 6.283185307179586;
  }
  return pm_atan(y / x) + 3.141592653589793;
}

const double* normalised_excitation() { return kNormalised.v; }

double fit_cycle(const double* yy, double* a, double* b, int32_t* fitted) {
#if KELVOR_HAVE_WIDE_LANES
  if (wide_lanes_enabled()) return fit_cycle_wide(yy, a, b, fitted);
#endif
  return cycle_fit_steps(yy, a, b, fitted);
}

int32_t extract_features(const double* values, FeatureRecord* out) {
  if (!values || !out) return 0;
  double yy[kSamples];  // normalised response, in rank order
  double zz[kSamples];  // response over its mean, in sample order
  double maximum = -1e99;
  double minimum = 1e99;
  double sum = 0.0;
  for (int32_t i = 0; i < kSamples; ++i) {
    sum += values[i];
    if (maximum < values[i]) maximum = values[i];
    if (minimum > values[i]) minimum = values[i];
  }
  // No sample compared (all NaN, for instance): nothing to describe.
  if (maximum == -1e99 || minimum == 1e99) return 0;

  // The normalised response of sample i is its response over the mean,
  // less 1, stored at the sample's rank.
  const double mean = sum / kSamples;
#if KELVOR_HAVE_LANES
  const Lanes mean2 = lanes_kept(mean);
  for (int32_t i = 0; i < kSamples; i += 2) {
    const Lanes z = Lanes::load(values + i) / mean2;
    z.store(zz + i);
    double normalised[2];
    (z - Lanes(1.0)).store(normalised);
    yy[kRank[i]] = normalised[0];
    yy[kRank[i + 1]] = normalised[1];
  }
#else
  for (int32_t i = 0; i < kSamples; ++i) {
    zz[i] = values[i] / mean;
    yy[kRank[i]] = zz[i] - 1.0;
  }
#endif

  double aa = 0.0;
  double bb = 0.0;
  int32_t fitted = 0;
  const double deviation = fit_cycle(yy, &aa, &bb, &fitted);
  // The excitation always has spread, so only a missing work vector stops
  // the fit; then there is no deviation to report.
  if (!fitted) return 0;

  // Divided by the number of pairs, not by the sum of the weights.
  double hysteresis = 0.0;
  for (int32_t k = 0; k < kPairs; ++k) {
    hysteresis += std::fabs(zz[kPairFirst[k]] - zz[kPairSecond[k]]) * kPairWeight[k];
  }
  hysteresis = hysteresis / kPairs;

  out->peak = std::sqrt(maximum) * 0.14;
  out->span = std::sqrt(maximum - minimum) * 0.14;
  out->slope = bb;
  out->hysteresis = hysteresis;
  out->deviation = deviation;
  out->magnitude = std::sqrt(hysteresis * hysteresis + bb * bb);
  out->angle = polar_angle(bb, mean);
  return 7;
}

}  // namespace tamsel

KELVOR_EXPORT int32_t KELVOR_CALL GetNumers(const double* values, FeatureRecord* out) {
  return tamsel::extract_features(values, out);
}
