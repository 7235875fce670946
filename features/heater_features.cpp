// The 7 features of one sinusoidal heater cycle (see heater_features.h).
// Everything is computed from the fixed tables and the call's arguments:
// there is no state, so concurrent calls are safe.
#include "features/heater_features.h"

#include <cmath>

#include "features/cycle_fit.h"
#include "support/pmath.h"

namespace tamsel {
namespace {

constexpr int32_t kSamples = 32;
constexpr int32_t kPairs = 15;

// The heater excitation at the 32 sample phases: 260 + 60 sin(2 pi i / 32),
// to the nearest hundredth.
constexpr double kExcitation[kSamples] = {
    260.0,  271.71, 282.96, 293.33, 302.43, 309.89, 315.43, 318.85,
    320.0,  318.85, 315.43, 309.89, 302.43, 293.33, 282.96, 271.71,
    260.0,  248.29, 237.04, 226.67, 217.57, 210.11, 204.57, 201.15,
    200.0,  201.15, 204.57, 210.11, 217.57, 226.67, 237.04, 248.29};

// The place of each sample when sorted by ascending excitation, equal
// excitations in sample order.
constexpr int32_t kRank[kSamples] = {15, 17, 19, 21, 23, 25, 27, 29, 31, 30, 28,
                                     26, 24, 22, 20, 18, 16, 13, 11, 9,  7,  5,
                                     3,  1,  0,  2,  4,  6,  8,  10, 12, 14};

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

namespace {

// The excitation in rank order, normalised as the fit takes it:
// excitation / 260 - 1, each value rounded as the two operations round.
struct NormalisedExcitation {
  double v[kSamples];
};
constexpr NormalisedExcitation normalised_excitation() {
  NormalisedExcitation x{};
  for (int32_t i = 0; i < kSamples; ++i) x.v[kRank[i]] = kExcitation[i] / 260.0 - 1.0;
  return x;
}
constexpr NormalisedExcitation kNormalised = normalised_excitation();

}  // namespace

int32_t extract_features(const double* values, FeatureRecord* out) {
  if (!values || !out) return 0;
  const double* xx = kNormalised.v;  // normalised excitation, in rank order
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
  for (int32_t i = 0; i < kSamples; ++i) {
    zz[i] = values[i] / mean;
    yy[kRank[i]] = zz[i] - 1.0;
  }

  double aa = 0.0;
  double bb = 0.0;
  int32_t fitted = 0;
  const double deviation = robust_fit(xx, yy, kSamples, &aa, &bb, &fitted);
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
