// The peak window (recent history of one channel) and the peak tracker that
// separates the channel into level, baseline and peak.
#include <cmath>
#include <cstring>

#include "records/measurement.h"
#include "records/trackers.h"
#include "support/robust_fit.h"

namespace {

// A window whose size, count or channel is out of range is refused by every
// update: the record may sit in host memory that nobody initialised.
bool window_in_range(const PeakWindow& w) {
  return w.size >= PEAK_WINDOW_MIN && w.size <= PEAK_WINDOW_MAX && w.count >= 0 &&
         w.count <= w.size && w.channel >= 0 && w.channel <= PEAK_CHANNEL_MAX;
}

// Moves the baseline a step of weight w toward target.
double follow(double base, double w, double target) { return (1.0 - w) * base + w * target; }

}  // namespace

int32_t peak_window_init(PeakWindow* window, int32_t size, int32_t channel, double offset,
                         double scale) {
  if (window == nullptr) return 0;
  if (size < PEAK_WINDOW_MIN || size > PEAK_WINDOW_MAX) return 0;
  if (channel < 0 || channel > PEAK_CHANNEL_MAX) return 0;
  if (scale == 0.0) return 0;
  std::memset(window, 0, sizeof *window);
  window->size = size;
  window->count = 0;
  window->channel = channel;
  window->offset = offset;
  window->scale = scale;
  return 1;
}

int32_t peak_window_add_record(PeakWindow* window, const char* line) {
  if (window == nullptr || !window_in_range(*window)) return 0;
  MeasurementRecord mycp{};
  if (!decode_data_line(line, &mycp)) return 0;
  if (mycp.flags & RECORD_STANDBY_FLAG) {
    window->count = 0;
    return 0;
  }
  const double t = mycp.time_stamp;
  const double v = (mycp.value[window->channel] - window->offset) * window->scale;
  window->last = v;
  if (window->count > 0) {
    const double dt = t - window->time[window->count - 1];
    if (dt > PEAK_WINDOW_MAX_GAP || dt < PEAK_WINDOW_MIN_GAP) window->count = 0;
  }
  if (window->count == window->size) {
    const int32_t n = window->size;
    for (int32_t j = 1; j < n; ++j) {
      window->time[j - 1] = window->time[j];
      window->value[j - 1] = window->value[j];
    }
    window->time[n - 1] = t;
    window->value[n - 1] = v;
  } else {
    window->time[window->count] = t;
    window->value[window->count] = v;
    window->count += 1;
  }
  return window->count;
}

int32_t peak_tracker_init(PeakTracker* tracker, int32_t n, double max_slope, int32_t min_count,
                          int32_t channel, double offset, double scale) {
  if (tracker == nullptr) return 0;
  if (n < 2 || n > PEAK_WINDOW_MAX) return 0;
  if (min_count < 1 || min_count > n) return 0;
  if (!(max_slope >= 0.0 && max_slope <= 1.0)) return 0;  // NaN is refused too
  if (!peak_window_init(&tracker->peak_window, n, channel, offset, scale)) return 0;
  tracker->avg = 0.0;
  tracker->base = 0.0;
  tracker->peak = 0.0;
  tracker->fit_a = 0.0;
  tracker->fit_b = 0.0;
  tracker->fit_abdev = 0.0;
  tracker->window = n;
  tracker->min_count = min_count;
  tracker->base_weight = 1.0 / n;
  tracker->avg_weight = 1.0 / min_count;
  tracker->max_slope = max_slope;
  std::memset(tracker->fit_x, 0, sizeof tracker->fit_x);
  std::memset(tracker->fit_y, 0, sizeof tracker->fit_y);
  return 1;
}

int32_t peak_tracker_update(PeakTracker* tracker, const char* line) {
  if (tracker == nullptr) return 0;
  PeakWindow& w = tracker->peak_window;
  const int32_t k = peak_window_add_record(&w, line);
  if (k == 0) return 0;
  if (k == 1) {
    tracker->avg = w.last;
    tracker->base = tracker->avg;
    tracker->peak = 0.0;
    return 1;
  }
  tracker->avg = follow(tracker->avg, tracker->avg_weight, w.last);

  if (k == w.size) {
    // The fit runs on arrays of this call, so the fit's kept state never
    // points into the host memory that holds the tracker. One-based.
    const int32_t n = w.size;
    double x[PEAK_FIT_SIZE] = {};
    double y[PEAK_FIT_SIZE] = {};
    double ymin = w.value[0];
    double ymax = w.value[0];
    for (int32_t j = 1; j <= n; ++j) {
      y[j] = w.value[j - 1];
      if (y[j] < ymin) ymin = y[j];
      if (y[j] > ymax) ymax = y[j];
    }
    const double r = ymax - ymin;
    if (std::fabs(r) <= 0.5) {
      // Flat window: no fit, the level is the middle of the range.
      tracker->fit_b = 0.0;
      tracker->fit_a = 0.5 * (ymax + ymin);
      tracker->fit_abdev = 0.001;
    } else {
      // Abscissae spread evenly over the values' own range, so values that
      // rise (fall) through their range at an even pace fit with slope 1 (-1).
      for (int32_t j = 1; j <= n; ++j) x[j] = -0.5 * r + (j - 1) * r / (n - 1);
      double a = 0.0;
      double b = 0.0;
      double abdev = 0.0;
      std::memcpy(tracker->fit_x, x, sizeof x);
      if (!robust_line_fit(x, y, n, &a, &b, &abdev)) {
        std::memcpy(tracker->fit_y, y, sizeof y);
        return 0;
      }
      tracker->fit_a = a;
      tracker->fit_b = b;
      tracker->fit_abdev = abdev;
    }
    std::memcpy(tracker->fit_y, y, sizeof y);
    if (tracker->max_slope >= std::fabs(tracker->fit_b)) {
      tracker->base = follow(tracker->base, tracker->base_weight, tracker->fit_a);
    }
  } else {
    tracker->base = follow(tracker->base, tracker->base_weight, w.last);
  }
  if (tracker->base > tracker->avg) tracker->base = tracker->avg;
  tracker->peak = tracker->avg - tracker->base;
  return 1;
}
