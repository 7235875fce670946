// Filters 2 and 3: the peak and fire trackers over successive data lines.
#include "plugin/tracker_filters.h"

#include "plugin/catalogue.h"
#include "plugin/instance_memory.h"
#include "records/measurement.h"
#include "records/trackers.h"

namespace {

constexpr int32_t TRACKER_WINDOW = 10;
constexpr int32_t TRACKER_MIN_COUNT = 2;
constexpr double PEAKS_MAX_SLOPE = 0.1;
constexpr double FIRE_MAX_SLOPE = 0.15;

struct PeaksSetup {
  int32_t channel;
  double scale;
};
// Indexed by tracker: entry s configures t[s] and so also decides which sensor lands in output
// columns 1+s, 4+s, 7+s and 10+s. Reordering the entries reorders the row.
constexpr PeaksSetup peaks_setup[3] = {{15, 4.0}, {16, 1.0}, {17, 1.0}};

// Filter 2's memory: the S0, S1 and S2 trackers one behind the other.
struct ThreeTrackers {
  PeakTracker t[3];
};
// Ties the catalogue's memory sizes to the real structs: a field added to a tracker stops the
// build until the matching constant follows.
static_assert(sizeof(ThreeTrackers) == FILTER_MEMORY_PEAKS);
static_assert(sizeof(FireTracker) == FILTER_MEMORY_FIRE);

}  // namespace

void tracker_peaks_init(void* memory, const char* text) {
  with_instance<ThreeTrackers>(memory, [](ThreeTrackers& trackers) {
    for (int32_t s = 0; s < 3; ++s) {
      peak_tracker_init(&trackers.t[s], TRACKER_WINDOW, PEAKS_MAX_SLOPE, TRACKER_MIN_COUNT,
                        peaks_setup[s].channel, 0.0, peaks_setup[s].scale);
    }
  });
}

int32_t tracker_peaks_execute(void* memory, const void* line, double* row, double* work) {
  const char* text = static_cast<const char*>(line);
  MeasurementRecord mycp{};
  // Decoding comes before any tracker is stepped, so an undecodable line leaves all three
  // unchanged. The record supplies only the time stamp; the trackers get the text itself.
  if (!decode_data_line(text, &mycp)) return 0;
  return with_instance<ThreeTrackers>(memory, [&](ThreeTrackers& trackers) {
    const PeakTracker* t = trackers.t;
    // A tracker that answers 0 keeps the ones after it from seeing the line;
    // those before it keep what they took.
    for (int32_t s = 0; s < 3; ++s) {
      if (!step_record_peaks(&trackers.t[s], text)) return 0;
    }
    // Reached only after all three steps succeeded, so a 0 return leaves row unwritten.
    row[0] = mycp.time_stamp;
    for (int32_t s = 0; s < 3; ++s) {
      // Columns are grouped by quantity, not by sensor: for S1 (s = 1) last, avg, base and peak go
      // to 2, 5, 8 and 11.
      row[1 + s] = t[s].peak_window.last;
      row[4 + s] = t[s].avg;
      row[7 + s] = t[s].base;
      row[10 + s] = t[s].peak;
    }
    return 13;
  });
}

void tracker_fire_init(void* memory, const char* text) {
  with_instance<FireTracker>(memory, [](FireTracker& f) {
    fire_tracker_init(&f, TRACKER_WINDOW, FIRE_MAX_SLOPE, TRACKER_MIN_COUNT);
  });
}

int32_t tracker_fire_execute(void* memory, const void* line, double* row, double* work) {
  const char* text = static_cast<const char*>(line);
  MeasurementRecord mycp{};
  if (!decode_data_line(text, &mycp)) return 0;
  return with_instance<FireTracker>(memory, [&](FireTracker& f) {
    // As in filter 2, row is filled only once the tracker has taken the line.
    if (!step_record_fire_peaks(&f, text)) return 0;
    row[0] = mycp.time_stamp;
    row[1] = f.s0.avg;
    row[2] = f.s2.avg;
    row[3] = f.s0.peak;
    row[4] = f.s2.peak;
    row[5] = f.fire_angle;
    row[6] = f.fire_length;
    row[7] = f.fire_peak;
    return 8;
  });
}
