// The fire tracker: two peak trackers on the readings through 220 kilohms
// (channel 15) and through 4990 ohms (channel 17), whose peak heights give
// the fire features.
#include <cmath>

#include "records/trackers.h"
#include "support/pmath.h"

namespace {

constexpr int32_t FIRE_CHANNEL_S0 = 15;
constexpr int32_t FIRE_CHANNEL_S2 = 17;
constexpr double FIRE_SCALE_S0 = 3.0;
constexpr double FIRE_SCALE_S2 = 1.0;

// A peak height for the features: its size, kept within 1 to 2000.
double clamp_peak(double peak) {
  double v = std::fabs(peak);
  if (v < 1.0) v = 1.0;
  if (v > 2000.0) v = 2000.0;
  return v;
}

}  // namespace

int32_t fire_tracker_init(FireTracker* fire, int32_t n, double max_slope, int32_t min_count) {
  if (fire == nullptr) return 0;
  if (n < 2 || n > PEAK_WINDOW_MAX) return 0;
  if (min_count < 1 || min_count > n) return 0;
  if (!(max_slope >= 0.0 && max_slope <= 1.0)) return 0;
  if (!peak_tracker_init(&fire->s0, n, max_slope, min_count, FIRE_CHANNEL_S0, 0.0, FIRE_SCALE_S0))
    return 0;
  if (!peak_tracker_init(&fire->s2, n, max_slope, min_count, FIRE_CHANNEL_S2, 0.0, FIRE_SCALE_S2))
    return 0;
  fire->fire_angle = 0.0;
  fire->fire_length = 0.0;
  fire->fire_peak = 0.0;
  return 1;
}

int32_t fire_tracker_update(FireTracker* fire, const char* line) {
  if (fire == nullptr) return 0;
  // s2 sees the line only when s0 took it.
  if (!peak_tracker_update(&fire->s0, line)) return 0;
  if (!peak_tracker_update(&fire->s2, line)) return 0;
  const double a = clamp_peak(fire->s0.peak);
  const double b = clamp_peak(fire->s2.peak);
  fire->fire_angle = pm_atan(a / b);
  fire->fire_length = std::sqrt(b * b + a * a);
  // The angle is squared first, then scaled by the summed heights.
  fire->fire_peak = (a + b) * (fire->fire_angle * fire->fire_angle);
  return 1;
}
