// Peak window, peak tracker, fire tracker and step-record splitting. The
// tracker runs are checked against an oracle written here from the design
// (a growing and sliding window kept in a deque, the level, baseline and
// peak recursions, and the robust fit called on the window), and against
// closed forms where there are some. Lines are built field by field.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "records/measurement.h"
#include "records/timeconv.h"
#include "records/trackers.h"
#include "support/robust_fit.h"
#include "tests/test_lines.h"

namespace {

// Feeds generated lines to the window, the trackers and the step splitter and checks their state
// as it goes. A decoded line adds a time and a value to a PeakWindow; PeakTracker derives from it
// a level avg, a baseline base and their difference peak; FireTracker combines two such trackers.
// Results depend on earlier lines, so an Oracle must see the same lines in the same order as its
// tracker. The step splitter numbers its BB lines from the global step_line_counter, which tests
// set before they compare line numbers.
constexpr uint32_t T0 = 0x5FEE6600u;  // 2021-01-01 00:00:00

using testlines::bb_line;
using testlines::hex;

// A PWR line (type 0x60): converted value of sample i = raw[i] / 70, flags 0.
std::string pwr_line(uint32_t t, const std::vector<uint32_t>& raw) {
  // Thirty header digits come before the samples: type, flags, id, time and five two-digit fields.
  // Samples take three digits each, so raw counts go up to 4095.
  std::string s = "60" "00" "12345678" + hex(t, 8) + "32" "16" "C8" "64" "00";
  for (uint32_t r : raw) s += hex(r, 3);
  return s;
}

// A PWR line whose channels 15, 16 and 17 carry the given raw counts.
std::string pwr_line3(uint32_t t, uint32_t r15, uint32_t r16 = 0, uint32_t r17 = 0) {
  // Eighteen samples make index 17 exist; the filler value 100 is never looked at by a tracker on
  // channels 15 to 17.
  std::vector<uint32_t> raw(18, 100);
  raw[15] = r15;
  raw[16] = r16;
  raw[17] = r17;
  return pwr_line(t, raw);
}

// The digit 8 sets the flag bit that marks a standby record. Such a line decodes well, but it
// empties a window instead of adding to it.
std::string standby_line(uint32_t t) { return bb_line(t, '8', std::vector<uint32_t>(18, 0x200)); }

// A step record with the auxiliary code 5A, which the splitting ignores.
std::string step_record(uint32_t t, uint32_t channels, const std::vector<uint32_t>& samples,
                        uint32_t id = 0xCAFEF00Du) {
  return testlines::step_record(t, channels, samples, id, 0x5A);
}

// The tracker as the design describes it, kept independently of the record.
struct Oracle {
  Oracle(int32_t n_, int32_t min_count_, int32_t channel_, double max_slope_, double offset_,
         double scale_)
      : n(n_), min_count(min_count_), channel(channel_), max_slope(max_slope_), offset(offset_),
        scale(scale_) {}
  int32_t n, min_count, channel;
  double max_slope, offset, scale;
  std::deque<std::pair<double, double>> window;  // (time, value)
  double last = 0, avg = 0, base = 0, peak = 0, fit_a = 0, fit_b = 0, fit_abdev = 0;
  int flat = 0, followed = 0, held = 0;  // which branches the series took

  // Returns 1 when the line gave a new level and peak, and 0 for a refused line or a standby
  // record. A refused line leaves the state alone, while a standby record drops the window, so the
  // next good line starts over from its own value.
  int feed(const std::string& line) {
    MeasurementRecord r{};
    if (!decode_data_line(line.c_str(), &r)) return 0;
    if (r.flags & 8) {
      window.clear();
      return 0;
    }
    const double t = r.time_stamp;
    // The offset comes off before the scaling: a value of 5 with offset 2 and scale -3 gives -9.
    last = (r.value[channel] - offset) * scale;
    if (!window.empty()) {
      // Times are in days, so the limits are about 70 and 10 seconds. A line that goes back in
      // time has a negative step and falls under the lower limit too.
      const double dt = t - window.back().first;
      if (dt > 0.00081 || dt < 0.000116) window.clear();
    }
    window.emplace_back(t, last);
    // One line is added at a time, so dropping a single entry is enough to keep the window at n.
    if (static_cast<int32_t>(window.size()) > n) window.pop_front();
    const int32_t k = static_cast<int32_t>(window.size());
    // The first line of a window sets level and baseline to its own value. Nothing from before a
    // restart is carried into the averages.
    if (k == 1) {
      avg = base = last;
      peak = 0;
      return 1;
    }
    // A running mean with weight 1 / min_count: 2 moves the level halfway to the new value, 1
    // makes it equal to the new value.
    avg = (1 - 1.0 / min_count) * avg + (1.0 / min_count) * last;
    // The line fit is used only on a full window. Until then the baseline follows the newest value
    // with weight 1 / n.
    if (k == n) {
      // The fit counts its points from 1, so the arrays have n + 1 entries and entry 0 is unused.
      std::vector<double> x(n + 1), y(n + 1);
      double lo = window[0].second, hi = lo;
      for (int32_t j = 1; j <= n; ++j) {
        y[j] = window[j - 1].second;
        lo = std::min(lo, y[j]);
        hi = std::max(hi, y[j]);
      }
      const double range = hi - lo;
      // A window this flat skips the fit. With a range of 0 the x values below would all be 0 and
      // no slope could be found. The slope is set to 0 and the middle of the range stands in for
      // the fitted value.
      if (std::fabs(range) <= 0.5) {
        fit_b = 0;
        fit_a = 0.5 * (hi + lo);
        fit_abdev = 0.001;
        ++flat;
      } else {
        // The x axis is as wide as the range of the values and centred on 0. A steady rise
        // therefore has slope 1 whatever its height: a range of 630 over 10 points gives x from
        // -315 to 315 in steps of 70.
        for (int32_t j = 1; j <= n; ++j) x[j] = -0.5 * range + (j - 1) * range / (n - 1);
        if (!robust_line_fit(x.data(), y.data(), n, &fit_a, &fit_b, &fit_abdev)) return 0;
      }
      // The baseline moves only while the slope, up or down, is within max_slope. In a steep
      // stretch it is held, so that a response does not pull the baseline along with it. fit_a is
      // the fitted value at x = 0, the middle of the window.
      if (max_slope >= std::fabs(fit_b)) {
        base = (1 - 1.0 / n) * base + (1.0 / n) * fit_a;
        ++followed;
      } else {
        ++held;
      }
    } else {
      base = (1 - 1.0 / n) * base + (1.0 / n) * last;
    }
    // The baseline may not lie above the level, which keeps the peak from going below 0.
    if (base > avg) base = avg;
    peak = avg - base;
    return 1;
  }
};

// Allows a few units in the last place, because the two sides do their arithmetic separately. Only
// meaningful after a line that both accepted.
void expect_same(const PeakTracker& t, const Oracle& o, const std::string& where) {
  EXPECT_DOUBLE_EQ(t.peak_window.last, o.last) << where;
  EXPECT_DOUBLE_EQ(t.avg, o.avg) << where;
  EXPECT_DOUBLE_EQ(t.base, o.base) << where;
  EXPECT_DOUBLE_EQ(t.peak, o.peak) << where;
  EXPECT_DOUBLE_EQ(t.fit_a, o.fit_a) << where;
  EXPECT_DOUBLE_EQ(t.fit_b, o.fit_b) << where;
  EXPECT_DOUBLE_EQ(t.fit_abdev, o.fit_abdev) << where;
  EXPECT_EQ(t.peak_window.count, static_cast<int32_t>(o.window.size())) << where;
}

// Field by field: the records have padding that copies need not keep.
void expect_tracker_eq(const PeakTracker& a, const PeakTracker& b, const std::string& where) {
  // Exact comparison is right here, since both trackers run the same code on the same lines.
  EXPECT_EQ(a.window, b.window) << where;
  EXPECT_EQ(a.min_count, b.min_count) << where;
  EXPECT_EQ(a.base, b.base) << where;
  EXPECT_EQ(a.base_weight, b.base_weight) << where;
  EXPECT_EQ(a.avg, b.avg) << where;
  EXPECT_EQ(a.peak, b.peak) << where;
  EXPECT_EQ(a.avg_weight, b.avg_weight) << where;
  EXPECT_EQ(a.max_slope, b.max_slope) << where;
  EXPECT_EQ(a.fit_a, b.fit_a) << where;
  EXPECT_EQ(a.fit_b, b.fit_b) << where;
  EXPECT_EQ(a.fit_abdev, b.fit_abdev) << where;
  const PeakWindow& u = a.peak_window;
  const PeakWindow& v = b.peak_window;
  EXPECT_EQ(u.size, v.size) << where;
  EXPECT_EQ(u.count, v.count) << where;
  EXPECT_EQ(u.channel, v.channel) << where;
  EXPECT_EQ(u.offset, v.offset) << where;
  EXPECT_EQ(u.scale, v.scale) << where;
  EXPECT_EQ(u.last, v.last) << where;
  // The whole arrays are compared, entries past the count included. Trackers that started from
  // different memory can only match if init gives these arrays a fixed content.
  EXPECT_EQ(std::memcmp(u.time, v.time, sizeof u.time), 0) << where;
  EXPECT_EQ(std::memcmp(u.value, v.value, sizeof u.value), 0) << where;
  EXPECT_EQ(std::memcmp(a.fit_x, b.fit_x, sizeof a.fit_x), 0) << where;
  EXPECT_EQ(std::memcmp(a.fit_y, b.fit_y, sizeof a.fit_y), 0) << where;
}

// A byte copy, padding included, for checks that nothing was written.
template <class T>
T bytes_of(const T& t) {
  T c;
  std::memcpy(static_cast<void*>(&c), &t, sizeof t);
  return c;
}

PeakTracker make_tracker(int32_t n, double max_slope, int32_t min_count, int32_t channel,
                         double offset, double scale) {
  PeakTracker t;
  // Filled with a pattern first, so a field that init fails to set shows up as an odd value and
  // not as a lucky zero.
  std::memset(&t, 0x5A, sizeof t);
  EXPECT_EQ(peak_tracker_init(&t, n, max_slope, min_count, channel, offset, scale), 1);
  return t;
}

}  // namespace

// ---------------------------------------------------------------------------
// Peak window

TEST(PeakWindow, InitRefusesOutOfRangeAndWritesNothing) {
  // The table marks the bounds: size 4 to 32, channel 0 to 17, and a scale other than 0. A
  // negative scale is accepted, while -0.0 compares equal to 0 and is refused.
  struct Case {
    int32_t size, channel;
    double scale;
    int32_t expected;
  } cases[] = {
      {4, 0, 1.0, 1},  {32, 17, -2.0, 1}, {3, 0, 1.0, 0},  {33, 0, 1.0, 0}, {10, 18, 1.0, 0},
      {10, -1, 1.0, 0}, {10, 5, 0.0, 0},   {10, 5, -0.0, 0},
  };
  for (const Case& c : cases) {
    PeakWindow w;
    std::memset(&w, 0x77, sizeof w);
    const PeakWindow before = bytes_of(w);
    EXPECT_EQ(peak_window_init(&w, c.size, c.channel, 1.5, c.scale), c.expected) << c.size;
    if (c.expected) {
      EXPECT_EQ(w.size, c.size);
      EXPECT_EQ(w.count, 0);
      EXPECT_EQ(w.channel, c.channel);
      EXPECT_EQ(w.offset, 1.5);
      EXPECT_EQ(w.scale, c.scale);
    } else {
      // A refused init must leave the bytes as they were, so the window is compared with the copy
      // taken before the call.
      EXPECT_EQ(std::memcmp(&w, &before, sizeof w), 0) << c.size << " " << c.channel;
    }
  }
  EXPECT_EQ(peak_window_init(nullptr, 10, 0, 0.0, 1.0), 0);
}

TEST(PeakWindow, GrowsSlidesAndScales) {
  PeakWindow w;
  ASSERT_EQ(peak_window_init(&w, 4, 15, 0.0, 70.0), 1);
  for (int32_t i = 0; i < 7; ++i) {
    const std::string line = pwr_line3(T0 + 30 * i, 700 + 70 * i);
    // Seven lines into a window of four: the count runs 1, 2, 3, 4 and then stays at 4.
    EXPECT_EQ(peak_window_add_record(&w, line.c_str()), std::min(i + 1, 4)) << i;
    // Dividing and multiplying by 70 in the expected value repeats the rounding of the conversion
    // and the scale.
    EXPECT_DOUBLE_EQ(w.last, (700 + 70 * i) / 70.0 * 70.0);
  }
  // Lines 3 to 6 remain, oldest first.
  for (int32_t j = 0; j < 4; ++j) {
    EXPECT_DOUBLE_EQ(w.time[j], time_to_ole_date(T0 + 30 * (3 + j))) << j;
    EXPECT_DOUBLE_EQ(w.value[j], (700 + 70 * (3 + j)) / 70.0 * 70.0) << j;
  }
  // Offset is subtracted before scaling.
  PeakWindow o;
  ASSERT_EQ(peak_window_init(&o, 4, 16, 2.0, -3.0), 1);
  const std::string line = pwr_line3(T0, 0, 350);
  EXPECT_EQ(peak_window_add_record(&o, line.c_str()), 1);
  EXPECT_DOUBLE_EQ(o.last, (350 / 70.0 - 2.0) * -3.0);
}

TEST(PeakWindow, RestartsOnGapsOutsideTenToSeventySeconds) {
  // Gap in seconds after a first line, and the count after the second line.
  struct Case {
    int64_t gap;
    int32_t count;
  } cases[] = {
      {60, 2}, {69, 2}, {70, 1}, {75, 1}, {11, 2}, {10, 1}, {5, 1}, {0, 1}, {-30, 1},
  };
  // In days, 70 s is 0.0008102 and just over the upper limit of 0.00081; 10 s is 0.0001157 and
  // just under the lower limit of 0.000116. That is why 69 and 11 continue the window and 70 and
  // 10 do not.
  for (const Case& c : cases) {
    PeakWindow w;
    ASSERT_EQ(peak_window_init(&w, 10, 15, 1.0, 1.0), 1);
    const std::string a = pwr_line3(T0, 100);
    const std::string b = pwr_line3(static_cast<uint32_t>(T0 + c.gap), 200);
    EXPECT_EQ(peak_window_add_record(&w, a.c_str()), 1);
    EXPECT_EQ(peak_window_add_record(&w, b.c_str()), c.count) << c.gap;
    // The newest line is the last entry in either case: a restart drops the older lines but keeps
    // the one that caused it.
    EXPECT_DOUBLE_EQ(w.time[c.count - 1], time_to_ole_date(T0 + c.gap)) << c.gap;
  }
}

TEST(PeakWindow, StandbyEmptiesRejectedChangesNothing) {
  PeakWindow w;
  ASSERT_EQ(peak_window_init(&w, 10, 15, 1.0, 1.0), 1);
  for (int32_t i = 0; i < 3; ++i) {
    const std::string line = pwr_line3(T0 + 30 * i, 100);
    peak_window_add_record(&w, line.c_str());
  }
  ASSERT_EQ(w.count, 3);
  const PeakWindow before = bytes_of(w);
  // Empty, without a known type, cut off in the header, and without hex digits.
  for (const char* bad : {"", "XYZ", "60001234", "ZZ00000000000000000000000000"}) {
    EXPECT_EQ(peak_window_add_record(&w, bad), 0) << bad;
    EXPECT_EQ(std::memcmp(&w, &before, sizeof w), 0) << bad;
  }
  EXPECT_EQ(peak_window_add_record(&w, nullptr), 0);
  const std::string standby = standby_line(T0 + 90);
  // Standby returns 0 just like a refused line, so only the count tells the two apart.
  EXPECT_EQ(peak_window_add_record(&w, standby.c_str()), 0);
  EXPECT_EQ(w.count, 0);
  // This line comes 60 seconds after the last accepted one, which is no gap. The count of 1 is
  // therefore due to the standby record alone.
  const std::string next = pwr_line3(T0 + 120, 100);
  EXPECT_EQ(peak_window_add_record(&w, next.c_str()), 1);
}

TEST(PeakWindow, RefusesAStateOutOfRange) {
  const std::string line = pwr_line3(T0, 100);
  PeakWindow good;
  ASSERT_EQ(peak_window_init(&good, 10, 15, 1.0, 1.0), 1);
  // The fields are spoiled after a good init, so the add call has to check them itself before it
  // uses them as indices. A count of 11 in a window of 10 is out of range; a count of 10 would
  // just be a full window.
  struct Case {
    int32_t size, count, channel;
  } cases[] = {
      {3, 0, 15}, {33, 0, 15}, {-5, 0, 15}, {10, -1, 15}, {10, 11, 15}, {10, 0, 18}, {10, 0, -1},
      {INT32_MAX, 5, 15}, {10, INT32_MIN, 15},
  };
  for (const Case& c : cases) {
    PeakWindow w = good;
    w.size = c.size;
    w.count = c.count;
    w.channel = c.channel;
    const PeakWindow before = bytes_of(w);
    EXPECT_EQ(peak_window_add_record(&w, line.c_str()), 0) << c.size << " " << c.count;
    EXPECT_EQ(std::memcmp(&w, &before, sizeof w), 0);
  }
}

// ---------------------------------------------------------------------------
// Peak tracker

TEST(PeakTracker, InitRefusals) {
  // Besides the window's own limits, max_slope must lie from 0 to 1 and min_count from 1 to n. NaN
  // must be refused as well, although it compares false with both ends of the range.
  struct Case {
    int32_t n;
    double max_slope;
    int32_t min_count, channel;
    double scale;
  } cases[] = {
      {3, 0.1, 2, 15, 1.0},   {2, 0.1, 2, 15, 1.0},  {33, 0.1, 2, 15, 1.0}, {10, 0.1, 2, 18, 1.0},
      {10, 0.1, 2, 15, 0.0},  {10, 0.1, 0, 15, 1.0}, {10, 0.1, 11, 15, 1.0},
      {10, -0.1, 2, 15, 1.0}, {10, 1.5, 2, 15, 1.0}, {10, NAN, 2, 15, 1.0},
  };
  for (const Case& c : cases) {
    PeakTracker t;
    std::memset(&t, 0x33, sizeof t);
    const PeakTracker before = bytes_of(t);
    EXPECT_EQ(peak_tracker_init(&t, c.n, c.max_slope, c.min_count, c.channel, 0.0, c.scale), 0)
        << c.n << " " << c.max_slope << " " << c.min_count << " " << c.channel;
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
  }
  // The upper ends are still allowed: max_slope 1 and min_count equal to the window. Both weights
  // are then 1 / 10.
  PeakTracker t = make_tracker(10, 1.0, 10, 0, 0.0, 1.0);
  EXPECT_EQ(t.window, 10);
  EXPECT_EQ(t.min_count, 10);
  EXPECT_DOUBLE_EQ(t.base_weight, 0.1);
  EXPECT_DOUBLE_EQ(t.avg_weight, 0.1);
  EXPECT_EQ(t.avg, 0.0);
  EXPECT_EQ(t.peak_window.count, 0);
  // The lower ends, with window 4, slope 0 and min_count 1; make_tracker itself checks that init
  // accepts them.
  make_tracker(4, 0.0, 1, 17, 0.0, 1.0);
  EXPECT_EQ(peak_tracker_init(nullptr, 10, 0.1, 2, 15, 0.0, 1.0), 0);
}

TEST(PeakTracker, FirstLinesClosedForm) {
  PeakTracker t = make_tracker(10, 0.1, 2, 15, 0.0, 70.0);
  const std::string l1 = pwr_line3(T0, 1000);
  ASSERT_EQ(peak_tracker_update(&t, l1.c_str()), 1);
  const double v1 = 1000 / 70.0 * 70.0;
  EXPECT_DOUBLE_EQ(t.avg, v1);
  EXPECT_DOUBLE_EQ(t.base, v1);
  EXPECT_EQ(t.peak, 0.0);
  // Rising: avg halfway (min count 2), base a tenth of the way (window 10).
  const std::string l2 = pwr_line3(T0 + 30, 2000);
  ASSERT_EQ(peak_tracker_update(&t, l2.c_str()), 1);
  const double v2 = 2000 / 70.0 * 70.0;
  EXPECT_NEAR(t.avg, 1500, 1e-9);
  // 0.9 * 1000 + 0.1 * 2000 = 1100, which leaves a peak of 1500 - 1100 = 400.
  EXPECT_NEAR(t.base, 0.9 * v1 + 0.1 * v2, 1e-9);
  EXPECT_NEAR(t.peak, 400, 1e-9);
  // Falling below the level: the baseline is held at the level, peak 0.
  const std::string l3 = pwr_line3(T0 + 60, 0);
  ASSERT_EQ(peak_tracker_update(&t, l3.c_str()), 1);
  EXPECT_NEAR(t.avg, 750, 1e-9);
  // The recursion alone would give 0.9 * 1100 = 990, above the level of 750, so the baseline is
  // cut to 750.
  EXPECT_DOUBLE_EQ(t.base, t.avg);
  EXPECT_EQ(t.peak, 0.0);
}

TEST(PeakTracker, TenthLineIsTheFirstFitted) {
  PeakTracker t = make_tracker(10, 0.1, 2, 15, 0.0, 70.0);
  for (int32_t i = 0; i < 10; ++i) {
    // A steady rise of 70 counts (1 unit scaled by 70: 70) a line.
    const std::string line = pwr_line3(T0 + 30 * i, 1000 + 70 * i);
    ASSERT_EQ(peak_tracker_update(&t, line.c_str()), 1);
    // The window is not full for the first nine lines, and the fit fields keep the zeros from
    // init.
    if (i < 9) {
      EXPECT_EQ(t.fit_b, 0.0) << i;
      EXPECT_EQ(t.fit_abdev, 0.0) << i;
    }
  }
  // An even rise through its range fits with slope 1 through the middle.
  EXPECT_NEAR(t.fit_b, 1.0, 1e-9);
  // The values run from 1000 to 1630, so the line passes through 1315 in the middle.
  EXPECT_NEAR(t.fit_a, (1000 + 1000 + 630) / 2.0, 1e-6);
  EXPECT_NEAR(t.fit_abdev, 0.0, 1e-6);
  for (int32_t j = 1; j <= 10; ++j) {
    // Entries count from 1 to 10 here; entry 0 does not belong to the fit.
    EXPECT_NEAR(t.fit_x[j], -315 + (j - 1) * 70.0, 1e-9) << j;
    EXPECT_NEAR(t.fit_y[j], 1000 + 70.0 * (j - 1), 1e-9) << j;
  }
  // The slope is above 0.1: the baseline holds while the level climbs.
  const double base = t.base;
  const double peak = t.peak;
  const std::string line = pwr_line3(T0 + 300, 1700);
  ASSERT_EQ(peak_tracker_update(&t, line.c_str()), 1);
  // Compared exactly: a held baseline is not recomputed at all, while the level still moves toward
  // 1700.
  EXPECT_EQ(t.base, base);
  EXPECT_GT(t.peak, peak);
}

TEST(PeakTracker, FlatWindowMovesBaseTowardMidRange) {
  PeakTracker t = make_tracker(10, 0.1, 2, 15, 0.0, 1.0);
  // Values 1000/70 and 1020/70 alternate: a range of 0.29, flat.
  double lo = 1000 / 70.0, hi = 1020 / 70.0;
  for (int32_t i = 0; i < 12; ++i) {
    const std::string line = pwr_line3(T0 + 30 * i, i % 2 ? 1020 : 1000);
    const double before = t.base;
    ASSERT_EQ(peak_tracker_update(&t, line.c_str()), 1);
    // The tenth line, i = 9, is the first with a full window.
    if (i >= 9) {
      EXPECT_EQ(t.fit_b, 0.0);
      EXPECT_DOUBLE_EQ(t.fit_a, 0.5 * (hi + lo));
      EXPECT_EQ(t.fit_abdev, 0.001);
      // The baseline takes a tenth of the step to the middle of the range, 14.43, and is then
      // capped at the level, which swings with the alternating values.
      EXPECT_DOUBLE_EQ(t.base, std::min(0.9 * before + 0.1 * t.fit_a, t.avg));
    }
  }
}

TEST(PeakTracker, ScriptedSeriesMatchesOracle) {
  // A baseline with noise, a gas response that rises and falls, a restart by
  // a gap, a standby record, a rejected line and a flat stretch.
  struct Step {
    int64_t dt;      // seconds after the previous line
    uint32_t raw;    // channel 15 raw count, or 0 for standby, 1 for a bad line
  };
  std::vector<Step> script;
  // A fixed seed gives the same script on each run. The plain remainder below is used because the
  // results of the standard distributions differ between libraries.
  std::mt19937 rng(7);
  auto noise = [&rng](uint32_t spread) { return static_cast<uint32_t>(rng() % spread); };
  // Fourteen lines are more than the window of ten, so the fit is already at work when the rise
  // begins.
  for (int i = 0; i < 14; ++i) script.push_back({30, 800 + noise(40)});
  for (uint32_t i = 0; i < 8; ++i) script.push_back({30, 900 + 250 * i + noise(30)});
  for (uint32_t i = 0; i < 12; ++i) script.push_back({30, 2900 - 180 * i + noise(30)});
  script.push_back({120, 820});  // gap: restart
  // Eleven more lines fill the window again after the restart.
  for (int i = 0; i < 11; ++i) script.push_back({25, 820 + noise(60)});
  script.push_back({30, 0});     // standby
  script.push_back({30, 1});     // rejected
  // Counts 1500, 1505 and 1510 scaled by 3 / 70 have a range of 0.43, under the 0.5 that counts as
  // flat.
  for (uint32_t i = 0; i < 12; ++i) script.push_back({30, 1500 + 5 * (i % 3)});  // flat
  script.push_back({5, 1500});   // too soon: restart
  // With the line that caused the restart these make eleven, so the window fills once more, now
  // with a swing of 300 counts.
  for (uint32_t i = 0; i < 10; ++i) script.push_back({40, 1500 + 300 * (i % 2)});

  for (double max_slope : {0.1, 0.5, 1.0}) {
    PeakTracker t = make_tracker(10, max_slope, 2, 15, 0.0, 3.0);
    // The oracle takes the same settings in another order: window, min_count, channel, slope,
    // offset, scale.
    Oracle o{10, 2, 15, max_slope, 0.0, 3.0};
    int64_t time = T0;
    int accepted = 0;
    for (size_t i = 0; i < script.size(); ++i) {
      time += script[i].dt;
      std::string line;
      // 0 and 1 are markers, not counts; the real counts in the script start at 800.
      if (script[i].raw == 0) {
        line = standby_line(static_cast<uint32_t>(time));
      } else if (script[i].raw == 1) {
        line = "60nonsense";
      } else {
        line = pwr_line3(static_cast<uint32_t>(time), script[i].raw);
      }
      const int expected = o.feed(line);
      // Stops at the first difference, because one wrong line would make the lines after it differ
      // as well.
      ASSERT_EQ(peak_tracker_update(&t, line.c_str()), expected) << i;
      accepted += expected;
      if (expected) expect_same(t, o, "line " + std::to_string(i));
      EXPECT_GE(t.peak, 0.0);
    }
    // All but the standby record and the rejected line are accepted: 69 of 71.
    EXPECT_EQ(accepted, static_cast<int>(script.size()) - 2);
    // The script reaches every branch of a full window.
    EXPECT_GT(o.flat, 0) << max_slope;
    EXPECT_GT(o.followed, 0) << max_slope << " flat " << o.flat << " held " << o.held;
    // No held baseline is asked for at 1.0, where a steady rise with its slope of 1 is still
    // followed.
    if (max_slope < 1.0) {
      EXPECT_GT(o.held, 0) << max_slope;
    }
  }
}

TEST(PeakTracker, RandomSeriesMatchesOracleForManyWindows) {
  std::mt19937 rng(11);
  // 4 and 32 are the smallest and largest windows allowed.
  for (int32_t n : {4, 5, 10, 17, 32}) {
    for (int32_t min_count : {1, 2, n}) {
      PeakTracker t = make_tracker(n, 0.2, min_count, 16, 1.0, 2.0);
      Oracle o{n, min_count, 16, 0.2, 1.0, 2.0};
      int64_t time = T0;
      for (int i = 0; i < 120; ++i) {
        // About one line in eight comes 80 seconds after the one before and restarts the window. A
        // window of 32 fills only after 31 short steps in a row, so the large sizes spend longer
        // growing.
        time += (rng() % 8 == 0) ? 80 : 20;
        const std::string line = pwr_line3(static_cast<uint32_t>(time), 0, 500 + rng() % 1500);
        const int expected = o.feed(line);
        ASSERT_EQ(peak_tracker_update(&t, line.c_str()), expected);
        expect_same(t, o, std::to_string(n) + "/" + std::to_string(min_count));
      }
    }
  }
}

TEST(PeakTracker, GarbageStateNeverIndexesPastItsArrays) {
  std::mt19937 rng(3);
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back(pwr_line3(T0 + 20 * i, rng() % 4096, 7, 9));
  for (int trial = 0; trial < 300; ++trial) {
    PeakTracker t;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&t);
    for (size_t i = 0; i < sizeof t; ++i) bytes[i] = static_cast<unsigned char>(rng());
    // placeholder
    if (trial % 3 == 0) {
      // Plausible sizes with counts and channels at or past their limits.
      t.peak_window.size = 4 + static_cast<int32_t>(rng() % 29);
      t.peak_window.count = static_cast<int32_t>(rng() % 40) - 4;
      t.peak_window.channel = static_cast<int32_t>(rng() % 24) - 3;
    }
    // The answer is not checked, since it depends on the random state.
    for (const std::string& line : lines) peak_tracker_update(&t, line.c_str());
  }
  SUCCEED();  // the sanitizers watch the indexing
}

// ---------------------------------------------------------------------------
// Fire tracker

namespace {

// A 0x49 line (range factor 504): channel values 504 / v for the raw counts.
std::string ratio_line(uint32_t t, uint32_t r15, uint32_t r17) {
  std::string s = "49" "00" "12345678" + hex(t, 8) + "32" "16" "C8" "64" "00";
  // A higher count means a higher voltage and so a smaller ratio: 4000 counts give 156.4, 100
  // counts give about 6254. A falling count is therefore a rising signal.
  for (int i = 0; i < 18; ++i) s += hex(i == 15 ? r15 : i == 17 ? r17 : 2000, 3);
  return s;
}

}  // namespace

TEST(FireTracker, InitRefusalsAndSetup) {
  FireTracker f;
  std::memset(&f, 0x11, sizeof f);
  const FireTracker before = bytes_of(f);
  struct Case {
    int32_t n;
    double slope;
    int32_t min_count;
  } cases[] = {{1, 0.1, 1}, {33, 0.1, 2}, {10, 1.1, 2}, {10, 0.1, 0}, {10, 0.1, 11}, {3, 0.1, 2}};
  for (const Case& c : cases) EXPECT_EQ(fire_tracker_init(&f, c.n, c.slope, c.min_count), 0) << c.n;
  // One comparison after all six refusals is enough, as they were all tried on the same tracker.
  EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
  ASSERT_EQ(fire_tracker_init(&f, 10, 0.15, 2), 1);
  // s0 watches channel 15 with scale 3, and s2 watches channel 17 with scale 1.
  EXPECT_EQ(f.s0.peak_window.channel, 15);
  EXPECT_EQ(f.s0.peak_window.scale, 3.0);
  EXPECT_EQ(f.s2.peak_window.channel, 17);
  EXPECT_EQ(f.s2.peak_window.scale, 1.0);
  EXPECT_EQ(f.s0.max_slope, 0.15);
  EXPECT_EQ(f.fire_angle, 0.0);
  EXPECT_EQ(f.fire_length, 0.0);
  EXPECT_EQ(f.fire_peak, 0.0);
  EXPECT_EQ(fire_tracker_init(nullptr, 10, 0.15, 2), 0);
}

TEST(FireTracker, FeaturesOfZeroAndClampedPeaks) {
  FireTracker f;
  ASSERT_EQ(fire_tracker_init(&f, 10, 0.1, 2), 1);
  const std::string l1 = ratio_line(T0, 4000, 4000);
  // A first line always leaves peak 0, and the clamp raises it to 1. The fire peak is then (1 + 1)
  // * (pi / 4)^2 = pi^2 / 8.
  ASSERT_EQ(fire_tracker_update(&f, l1.c_str()), 1);
  // Both peaks 0: a = b = 1.
  EXPECT_DOUBLE_EQ(f.fire_angle, M_PI / 4);
  EXPECT_DOUBLE_EQ(f.fire_length, std::sqrt(2.0));
  EXPECT_NEAR(f.fire_peak, M_PI * M_PI / 8, 1e-12);
  EXPECT_NEAR(f.fire_peak, 1.2337, 1e-4);
  // A jump of channel 15 to a ratio of thousands: its peak (0.4 of the jump
  // times 3) is far above 2000, channel 17 stays flat with peak 0.
  const std::string l2 = ratio_line(T0 + 30, 100, 4000);
  ASSERT_EQ(fire_tracker_update(&f, l2.c_str()), 1);
  // The jump from 156 to 6254, times 3 and 0.4, gives about 7318. The 0.4 is the half step of the
  // level less the tenth of the baseline.
  ASSERT_GT(f.s0.peak, 5000.0);
  ASSERT_EQ(f.s2.peak, 0.0);
  EXPECT_DOUBLE_EQ(f.fire_angle, std::atan(2000.0));
  EXPECT_DOUBLE_EQ(f.fire_length, std::sqrt(1.0 + 2000.0 * 2000.0));
  EXPECT_DOUBLE_EQ(f.fire_peak, 2001.0 * std::atan(2000.0) * std::atan(2000.0));
  // The other way round: channel 17 jumps, so a = 1 and b = 2000.
  FireTracker g;
  ASSERT_EQ(fire_tracker_init(&g, 10, 0.1, 2), 1);
  const std::string m1 = ratio_line(T0, 4000, 4000);
  // 60 counts are a ratio of about 10424. Even with scale 1 the peak is near 4107 and is clamped
  // to 2000.
  const std::string m2 = ratio_line(T0 + 30, 4000, 60);
  ASSERT_EQ(fire_tracker_update(&g, m1.c_str()), 1);
  ASSERT_EQ(fire_tracker_update(&g, m2.c_str()), 1);
  EXPECT_DOUBLE_EQ(g.fire_angle, std::atan(1.0 / 2000.0));
}

TEST(FireTracker, ScriptedSeriesMatchesTwoTrackers) {
  FireTracker f;
  ASSERT_EQ(fire_tracker_init(&f, 10, 0.1, 2), 1);
  // Two separate trackers with the settings that fire_tracker_init gives to s0 and s2.
  PeakTracker a = make_tracker(10, 0.1, 2, 15, 0.0, 3.0);
  PeakTracker b = make_tracker(10, 0.1, 2, 17, 0.0, 1.0);
  int order_matters = 0;
  for (int i = 0; i < 30; ++i) {
    const uint32_t r15 = i < 10 ? 3000 : 3000 - 150 * (i - 10);
    const uint32_t r17 = i < 15 ? 3500 : 3500 - 200 * (i - 15);
    const std::string line = ratio_line(T0 + 30 * i, r15, r17 > 100 ? r17 : 100);
    ASSERT_EQ(fire_tracker_update(&f, line.c_str()), 1);
    ASSERT_EQ(peak_tracker_update(&a, line.c_str()), 1);
    ASSERT_EQ(peak_tracker_update(&b, line.c_str()), 1);
    expect_tracker_eq(f.s0, a, "s0 " + std::to_string(i));
    expect_tracker_eq(f.s2, b, "s2 " + std::to_string(i));
    // Peaks are limited to the range 1 to 2000 before the features are formed, which also keeps
    // the quotient x / y from dividing by 0.
    const double x = std::min(std::max(std::fabs(a.peak), 1.0), 2000.0);
    const double y = std::min(std::max(std::fabs(b.peak), 1.0), 2000.0);
    EXPECT_DOUBLE_EQ(f.fire_angle, std::atan(x / y)) << i;
    EXPECT_DOUBLE_EQ(f.fire_length, std::sqrt(y * y + x * x)) << i;
    EXPECT_DOUBLE_EQ(f.fire_peak, (x + y) * std::atan(x / y) * std::atan(x / y)) << i;
    // Exactly: the angle squared, then times the summed heights.
    EXPECT_EQ(f.fire_peak, (x + y) * (f.fire_angle * f.fire_angle)) << i;
    // Floating-point products depend on their grouping. This counts the lines where the other
    // grouping gives a different last bit.
    if (f.fire_peak != (x + y) * f.fire_angle * f.fire_angle) ++order_matters;
  }
  EXPECT_GT(order_matters, 0);  // the series tells the two orders apart
}

TEST(FireTracker, StandbyStopsAtTheFirstTracker) {
  FireTracker f;
  ASSERT_EQ(fire_tracker_init(&f, 10, 0.1, 2), 1);
  for (int i = 0; i < 3; ++i) {
    const std::string line = ratio_line(T0 + 30 * i, 3000, 3000);
    ASSERT_EQ(fire_tracker_update(&f, line.c_str()), 1);
  }
  // Kept to show that a line which stops half way leaves the features of the last good line in
  // place.
  const double features[3] = {f.fire_angle, f.fire_length, f.fire_peak};
  const std::string standby = standby_line(T0 + 120);
  EXPECT_EQ(fire_tracker_update(&f, standby.c_str()), 0);
  // s0 is updated first and empties its window on standby. Its 0 ends the update before s2 gets
  // the line, so the two windows now differ in length.
  EXPECT_EQ(f.s0.peak_window.count, 0);
  EXPECT_EQ(f.s2.peak_window.count, 3);  // s2 never saw the line
  EXPECT_EQ(f.fire_angle, features[0]);
  EXPECT_EQ(f.fire_length, features[1]);
  EXPECT_EQ(f.fire_peak, features[2]);
  EXPECT_EQ(fire_tracker_update(nullptr, standby.c_str()), 0);
}

// ---------------------------------------------------------------------------
// Step-record splitting

TEST(StepSplit, PutHexDigits) {
  // The low n digits are written, with leading zeros: 0x1234ABCD with n = 3 gives BCD, and 0x1F
  // with n = 4 gives 001F.
  struct Case {
    uint32_t value;
    int32_t n;
    const char* expected;
  } cases[] = {
      {0x1234ABCDu, 8, "1234ABCD"}, {0x1234ABCDu, 3, "BCD"}, {0x1Fu, 4, "001F"},
      {0xFFFFC410u, 4, "C410"},     {0x7u, 1, "7"},          {0u, 2, "00"},
  };
  for (const Case& c : cases) {
    char buf[12];
    // The filler shows any character written past the n digits.
    std::memset(buf, '#', sizeof buf);
    put_hex_digits(buf, c.value, c.n);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(c.n)), c.expected);
    EXPECT_EQ(buf[c.n], '#');  // no terminator
  }
  char buf[12];
  std::memset(buf, '#', sizeof buf);
  // A digit count outside 1 to 8 writes nothing.
  put_hex_digits(buf, 5, 0);
  put_hex_digits(buf, 5, 9);
  put_hex_digits(buf, 5, -1);
  EXPECT_EQ(std::string(buf, 12), "############");
}

TEST(StepSplit, HalvesOfFourAndEightChannelRecords) {
  // Half 0: A = 0x0800 (2048) at 22, B = 0 at 34; half 1: A = 0x1000 at 70,
  // B = 0xFFFF at 82 (above 4096: a negative count).
  std::vector<uint32_t> s(24, 0x0123);
  // Sample i starts at character 22 + 4 * i, so samples 0, 3, 12 and 15 are the ones at 22, 34, 70
  // and 82. The others hold a value that would be noticed in the output.
  s[0] = 0x0800;
  s[3] = 0x0000;
  s[12] = 0x1000;
  s[15] = 0xFFFF;
  const std::string rec8 = step_record(0x60000000u, 8, s);
  const std::string rec4 = step_record(0x60000000u, 4, std::vector<uint32_t>(s.begin(), s.begin() + 12));
  // 22 header characters and three samples of four digits for each channel: 22 + 48 = 70, and 22 +
  // 96 = 118 for eight channels.
  ASSERT_EQ(rec4.size(), 70u);
  ASSERT_EQ(rec8.size(), 118u);

  auto expected_line = [](uint32_t number, const char* time, const char* a, const char* b) {
    std::string e = std::string("BB637") + hex(number, 3) + "CAFEF00D" + time + "32" + "16";
    // A fills samples 0, 3, 6 and so on, B the two after each of them. Channel 15 of the synthetic
    // line is thus A, and channels 16 and 17 are B.
    for (int i = 0; i < 18; ++i) e += (i % 3 == 0) ? a : b;
    return e;
  };

  // Starts two below the wrap: the line number shows only the low three hex digits, so the third
  // line reads 000 while the counter itself goes on to 0x1001.
  step_line_counter = 0xFFE;
  char buf[101];
  ASSERT_EQ(step_record_to_data_line(buf, rec8.c_str(), 0), 1);
  // A is 1023 * (1 - 2048 / 4096) = 511.5, cut to 511 or 01FF; B = 0 gives 1023 or 03FF.
  EXPECT_EQ(std::string(buf), expected_line(0xFFE, "60000000", "01FF", "03FF"));
  ASSERT_EQ(step_record_to_data_line(buf, rec8.c_str(), 1), 1);
  // 1023 (1 - 4096/4096) = 0; 1023 (1 - 65535/4096) = -15344.75 -> -15344.
  EXPECT_EQ(std::string(buf), expected_line(0xFFF, "60000019", "0000", "C410"));
  ASSERT_EQ(step_record_to_data_line(buf, rec4.c_str(), 0), 1);
  EXPECT_EQ(std::string(buf), expected_line(0x000, "60000000", "01FF", "03FF"));
  EXPECT_EQ(step_line_counter, 0x1001u);
  // 28 header characters and 18 samples of four digits; the buffer has one more place for the
  // terminator.
  EXPECT_EQ(std::strlen(buf), 100u);

  // Refusals leave the counter alone.
  const uint32_t counter = step_line_counter;
  EXPECT_EQ(step_record_to_data_line(buf, rec4.c_str(), 1), 0);  // a 4-channel record has one half
  EXPECT_EQ(step_record_to_data_line(buf, rec8.c_str(), 2), 0);
  EXPECT_EQ(step_record_to_data_line(buf, rec8.c_str(), -1), 0);
  // One character short of a whole four-channel record.
  EXPECT_EQ(step_record_to_data_line(buf, rec4.substr(0, 69).c_str(), 0), 0);
  const std::string rec6 = step_record(0x60000000u, 6, std::vector<uint32_t>(18, 1));
  EXPECT_EQ(step_record_to_data_line(buf, rec6.c_str(), 0), 0);
  EXPECT_EQ(step_record_to_data_line(nullptr, rec8.c_str(), 0), 0);
  EXPECT_EQ(step_record_to_data_line(buf, nullptr, 0), 0);
  // Line numbers stay without holes only if a refused record uses none up.
  EXPECT_EQ(step_line_counter, counter);

  // Decoding the synthetic line: 0xBB, flags 7, loads 220k/5k/5k, 18 samples
  // with raw 4 A' or 4 B', the time 25 s later for half 1.
  step_line_counter = 0;
  ASSERT_EQ(step_record_to_data_line(buf, rec8.c_str(), 0), 1);
  MeasurementRecord r{};
  ASSERT_EQ(decode_data_line(buf, &r), 1);
  EXPECT_EQ(r.type, 0xBB);
  EXPECT_EQ(r.flags, 7);
  EXPECT_EQ(r.battery, 99);
  EXPECT_EQ(r.wa, 0);
  EXPECT_EQ(r.humidity, 50);
  EXPECT_EQ(r.temperature, 22);
  EXPECT_EQ(r.device_id, 0xCAFEF00Du);
  EXPECT_EQ(r.load_resistance[0], 220000.0);
  EXPECT_EQ(r.load_resistance[1], 4990.0);
  ASSERT_EQ(r.sample_count, 18);
  // The decoder multiplies the low ten bits by 4: 511 gives 2044 and 1023 gives 4092. The bits
  // above them are 0, hence no heater temperature.
  EXPECT_EQ(r.raw[15], 2044.0);
  EXPECT_EQ(r.raw[16], 4092.0);
  EXPECT_EQ(r.heater_temperature[15], 0.0);
  EXPECT_DOUBLE_EQ(r.time_stamp, time_to_ole_date(0x60000000));
  ASSERT_EQ(step_record_to_data_line(buf, rec8.c_str(), 1), 1);
  ASSERT_EQ(decode_data_line(buf, &r), 1);
  EXPECT_DOUBLE_EQ(r.time_stamp, time_to_ole_date(0x60000000 + 25));
}

TEST(StepSplit, MissingFieldsOfAShortSecondHalfReadAsAllOnes) {
  // An 8-channel record cut to 74 characters: A of half 1 is cut to 4
  // characters present (70 to 73), B of half 1 (82) is past the end.
  std::vector<uint32_t> s(24, 0x0800);
  s[12] = 0x0400;
  const std::string rec = step_record(0x60000000u, 8, s).substr(0, 74);
  char buf[101];
  ASSERT_EQ(step_record_to_data_line(buf, rec.c_str(), 1), 1);
  const std::string line(buf);
  // The first sample of the synthetic line starts at character 28. 1023 * (1 - 1024 / 4096) =
  // 767.25 is cut to 767, or 02FF.
  EXPECT_EQ(line.substr(28, 4), hex(static_cast<uint32_t>(1023 * (1 - 1024 / 4096.0)), 4));
  // 1023 * (1 + 1 / 4096) = 1023.25 is cut to 1023, the same as for B = 0.
  EXPECT_EQ(line.substr(32, 4), "03FF");  // missing B: -1 gives 1023
  // Cut to 71: A of half 1 is a single digit "0".
  const std::string rec71 = step_record(0x60000000u, 8, s).substr(0, 71);
  ASSERT_EQ(step_record_to_data_line(buf, rec71.c_str(), 1), 1);
  EXPECT_EQ(std::string(buf).substr(28, 4), "03FF");  // A = 0
}

TEST(StepSplit, FeedersSplitAndShareTheCounter) {
  std::vector<uint32_t> s(24, 0x0400);
  const std::string rec8 = step_record(0x60000000u, 8, s);
  const std::string rec4 = step_record(0x60001000u, 4, std::vector<uint32_t>(12, 0x0400));

  step_line_counter = 0x123;
  PeakTracker t = make_tracker(10, 0.1, 2, 15, 0.0, 3.0);
  EXPECT_EQ(step_record_peaks(&t, rec8.c_str()), 1);
  // The halves are 25 seconds apart, within the limits of the window.
  EXPECT_EQ(t.peak_window.count, 2);  // the second half continues the window
  EXPECT_NEAR(t.peak_window.time[1] - t.peak_window.time[0], 25.0 / 86400.0, 1e-9);
  // One number for each synthetic line, so two for a record of eight channels.
  EXPECT_EQ(step_line_counter, 0x125u);
  EXPECT_EQ(step_record_peaks(&t, rec4.c_str()), 1);
  EXPECT_EQ(t.peak_window.count, 1);  // an hour later: restart
  EXPECT_EQ(step_line_counter, 0x126u);

  FireTracker f;
  ASSERT_EQ(fire_tracker_init(&f, 10, 0.15, 2), 1);
  EXPECT_EQ(step_record_fire_peaks(&f, rec8.c_str()), 1);
  EXPECT_EQ(f.s0.peak_window.count, 2);
  EXPECT_EQ(f.s2.peak_window.count, 2);
  // Both trackers inside are fed from the same two lines, so the counter goes up by 2 and not by
  // 4.
  EXPECT_EQ(step_line_counter, 0x128u);

  // Same as feeding the synthetic lines by hand.
  PeakTracker u = make_tracker(10, 0.1, 2, 15, 0.0, 3.0);
  // A plain copy may lose padding, which is why the two are compared field by field at the end.
  PeakTracker v = u;
  step_line_counter = 7;
  ASSERT_EQ(step_record_peaks(&u, rec8.c_str()), 1);
  // Set back to 7 so that the lines built by hand carry the same numbers as those built inside
  // step_record_peaks.
  step_line_counter = 7;
  char buf[101];
  ASSERT_EQ(step_record_to_data_line(buf, rec8.c_str(), 0), 1);
  ASSERT_EQ(peak_tracker_update(&v, buf), 1);
  ASSERT_EQ(step_record_to_data_line(buf, rec8.c_str(), 1), 1);
  ASSERT_EQ(peak_tracker_update(&v, buf), 1);
  expect_tracker_eq(u, v, "by hand");

  // Refused records leave the tracker as it was.
  const std::string rec6 = step_record(0x60000000u, 6, std::vector<uint32_t>(18, 1));
  const PeakTracker before = bytes_of(u);
  EXPECT_EQ(step_record_peaks(&u, rec6.c_str()), 0);
  // 60 characters are too few for even one half.
  EXPECT_EQ(step_record_peaks(&u, rec4.substr(0, 60).c_str()), 0);
  // No window was emptied and no level moved: a record that cannot be split never reaches the
  // tracker.
  EXPECT_EQ(std::memcmp(&u, &before, sizeof u), 0);
  const FireTracker fb = bytes_of(f);
  EXPECT_EQ(step_record_fire_peaks(&f, rec6.c_str()), 0);
  EXPECT_EQ(std::memcmp(&f, &fb, sizeof f), 0);

  // Other lines go through unchanged.
  const std::string pwr = pwr_line3(0x60002000u, 1000);
  const uint32_t counter = step_line_counter;
  EXPECT_EQ(step_record_peaks(&u, pwr.c_str()), 1);
  // More than two hours after the last line, so the window restarts with this one.
  EXPECT_EQ(u.peak_window.count, 1);
  // A line that does not start as a step record uses no line number.
  EXPECT_EQ(step_line_counter, counter);
  EXPECT_EQ(step_record_peaks(&u, nullptr), 0);
  EXPECT_EQ(step_record_fire_peaks(&f, nullptr), 0);
}

TEST(StepSplit, PrefixedStepRecordIsNotSplit) {
  const std::string rec4 = step_record(0x60000000u, 4, std::vector<uint32_t>(12, 0x0400));
  // Builds the 20 characters of a bracket prefix. With it in front, the type 16 is no longer at
  // the start of the line.
  std::string prefix(20, '0');
  prefix[0] = '[';
  prefix[10] = '>';
  prefix[19] = ']';
  const std::string prefixed = prefix + " " + rec4;
  const uint32_t counter = step_line_counter;
  // A four-channel record has samples 0 to 11 only, so the tracker watches channel 5 and not 15.
  PeakTracker t = make_tracker(10, 0.1, 2, 5, 0.0, 1.0);
  // The tracker reads the step record itself: sample 5 = 0x0400 * 5.12 / 4095.
  EXPECT_EQ(step_record_peaks(&t, prefixed.c_str()), 1);
  EXPECT_EQ(step_line_counter, counter);
  // The value is a voltage on the 5.12 V scale, about 1.28, and not one of the converted A or B
  // values of a split record.
  EXPECT_DOUBLE_EQ(t.peak_window.last, 0x0400 * 5.12 / 4095);
}

TEST(StepSplit, RandomLinesGiveNoFault) {
  std::mt19937 rng(5);
  const char alphabet[] = "0123456789ABCDEFabcdef16BB[]>: \t#xyz";
  PeakTracker t = make_tracker(10, 0.1, 2, 15, 0.0, 3.0);
  FireTracker f;
  ASSERT_EQ(fire_tracker_init(&f, 10, 0.15, 2), 1);
  for (int i = 0; i < 3000; ++i) {
    const size_t len = rng() % 160;
    std::string line = (i % 2) ? "16" : "";
    // The size less one leaves out the terminator of the alphabet.
    for (size_t k = 0; k < len; ++k) line += alphabet[rng() % (sizeof alphabet - 1)];
    if (i % 7 == 0 && line.size() > 21) line[20] = '0', line[21] = (i % 14) ? '8' : '4';
    step_record_peaks(&t, line.c_str());
    step_record_fire_peaks(&f, line.c_str());
    char buf[101];
    // Called for its memory accesses alone; whether a random line can be split is left open.
    step_record_to_data_line(buf, line.c_str(), static_cast<int32_t>(i % 2));
  }
  // Whatever the lines did, the count must end within the window size.
  EXPECT_GE(t.peak_window.count, 0);
  EXPECT_LE(t.peak_window.count, 10);
}
