// Peak and fire trackers. A peak tracker follows one converted sample value
// (one channel of MeasurementRecord.value) over successive data lines and
// splits it into a smoothed level (avg), a slowly moving baseline (base) and
// their difference (peak): the baseline follows the level only while a robust
// line fit over a full window of recent values finds the history flat enough.
// A fire tracker runs two peak trackers (channels 15 and 17) and combines
// their peaks into three fire features. Step records (type 0x16) are split
// into synthetic 0xBB data lines, one per half, before a tracker sees them.
//
// The records hold plain values only: the plug-in keeps them in host
// instance memory, which the host may copy, keep or free. Every update
// re-checks the sizes, counts and channel it reads from the record and
// refuses (returns 0) a record whose values are out of range, so memory that
// was never initialised cannot make it index past its arrays.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t PEAK_WINDOW_MIN = 4;
inline constexpr int32_t PEAK_WINDOW_MAX = 32;
inline constexpr int32_t PEAK_CHANNEL_MAX = 17;
// One-based fit arrays: entries 1 to the window size are used.
inline constexpr int32_t PEAK_FIT_SIZE = PEAK_WINDOW_MAX + 2;

// Window restart limits on the time between two entries, in days: a gap
// above 69.984 s or below about 10.02 s (a step back in time included)
// starts the window afresh.
inline constexpr double PEAK_WINDOW_MAX_GAP = 0.00081;
inline constexpr double PEAK_WINDOW_MIN_GAP = 0.000116;

// The recent history of one channel, oldest entry first.
struct PeakWindow {
  int32_t size;      // window size, 4 to 32
  int32_t count;     // entries held, 0 to size
  int32_t channel;   // index into MeasurementRecord.value, 0 to 17
  double offset;     // subtracted from the channel value
  double scale;      // multiplies the difference; never 0
  double last;       // newest scaled value
  double time[PEAK_WINDOW_MAX];   // OLE dates of the entries
  double value[PEAK_WINDOW_MAX];  // scaled values of the entries
};
static_assert(offsetof(PeakWindow, offset) == 16);
static_assert(offsetof(PeakWindow, time) == 40);
static_assert(sizeof(PeakWindow) == 552);

struct PeakTracker {
  int32_t window;       // window length n given at initialisation
  double base;          // baseline
  double base_weight;   // 1 / n
  int32_t min_count;    // minimum count given at initialisation
  double avg;           // smoothed level
  double peak;          // avg - base
  double avg_weight;    // 1 / min_count
  double max_slope;     // largest |fitted slope| at which base still follows the fit
  double fit_a;         // intercept of the last fit (level at the middle of the window)
  double fit_b;         // slope of the last fit
  double fit_abdev;     // mean absolute deviation of the last fit
  PeakWindow peak_window;
  double fit_x[PEAK_FIT_SIZE];  // abscissae of the last fit, one-based
  double fit_y[PEAK_FIT_SIZE];  // ordinates of the last fit, one-based
};
static_assert(offsetof(PeakTracker, avg) == 32);
static_assert(offsetof(PeakTracker, peak_window) == 88);
static_assert(offsetof(PeakTracker, fit_x) == 640);
static_assert(sizeof(PeakTracker) == 1184);

struct FireTracker {
  PeakTracker s0;       // channel 15 (the reading through 220 kilohms), scale 3.0
  PeakTracker s2;       // channel 17 (a reading through 4990 ohms), scale 1.0
  double fire_angle;    // angle of the pair of peak heights, radians
  double fire_length;   // length of the pair of peak heights
  double fire_peak;     // (a + b) * fire_angle^2
};
static_assert(offsetof(FireTracker, fire_angle) == 2368);
static_assert(sizeof(FireTracker) == 2392);

// The running number of the synthetic lines made from step records, shared
// by every tracker and filter of the process and never reset; its low 12
// bits become the number ("Nr") of the next synthetic line.
extern uint32_t step_line_counter;

// The length of a synthetic line (100 characters) and the buffer it needs.
inline constexpr int32_t STEP_LINE_LENGTH = 100;
inline constexpr int32_t STEP_LINE_BUFFER = STEP_LINE_LENGTH + 1;

// Sets up an empty window. Returns 1, or 0 (writing nothing) when window is
// null, size is outside 4 to 32, channel outside 0 to 17 or scale is 0.
int32_t peak_window_init(PeakWindow* window, int32_t size, int32_t channel, double offset,
                         double scale);

// Decodes the line and adds (time stamp, (value[channel] - offset) * scale)
// to the window, restarting it after a gap outside 10 to 70 seconds and
// sliding it once full. Returns the new count; 0 when the window is null or
// out of range, the line is rejected, or the line is a standby record (flags
// bit 3), which empties the window.
int32_t peak_window_add_record(PeakWindow* window, const char* line);

// Sets up a tracker with window n (2 to 32, but the window needs at least 4),
// minimum count 1 to n, maximum slope 0 to 1, and the window's channel,
// offset and scale. Returns 1, or 0 leaving the tracker as it was.
int32_t peak_tracker_init(PeakTracker* tracker, int32_t n, double max_slope, int32_t min_count,
                          int32_t channel, double offset, double scale);

// Feeds one data line. Returns 1 when the tracker took the line (avg, base,
// peak and the window's last are then current), 0 when it did not: a
// rejected or standby line, a tracker out of range, or a full window whose
// fit failed (avg is then already updated, base and peak are not).
int32_t peak_tracker_update(PeakTracker* tracker, const char* line);

// Sets up both trackers of a fire tracker (n 2 to 32, min_count 1 to n,
// max_slope 0 to 1) and clears the fire features. Returns 1, or 0.
int32_t fire_tracker_init(FireTracker* fire, int32_t n, double max_slope, int32_t min_count);

// Feeds the line to s0, then (when s0 took it) to s2, and recomputes the fire
// features from their peaks. Returns 1 when both took the line, else 0.
int32_t fire_tracker_update(FireTracker* fire, const char* line);

// Writes the last n (1 to 8) of the 8 upper-case hexadecimal digits of value
// to dst, without a terminator; n outside 1 to 8 writes nothing.
void put_hex_digits(char* dst, uint32_t value, int32_t n);

// Builds the 100-character synthetic 0xBB line of half 0 or 1 of a step
// record into buffer (at least 101 characters), raising step_line_counter.
// Returns 1, or 0 (counter unchanged) for a null buffer or line, a line of
// fewer than 70 characters, a half other than 0 and 1, a channel count other
// than 4 and 8, or half 1 of a 4-channel record.
int32_t step_record_to_data_line(char* buffer, const char* line, int32_t half);

// Feeds a line to a tracker: a step record (a line beginning "16") as its
// synthetic half lines, one after the other; any other line unchanged.
// Returns the result of the last update made (1 for a 4-channel record whose
// only half was taken), 0 when a half cannot be built or an update fails.
int32_t step_record_peaks(PeakTracker* tracker, const char* line);
int32_t step_record_fire_peaks(FireTracker* fire, const char* line);
