// Step records (type 0x16) carry one half (4 channels) or two halves (8
// channels) of a step measurement in one line. Before a tracker sees such a
// line it is split into synthetic 0xBB data lines, one per half, which the
// tracker takes one after the other; the second half is dated 25 seconds
// after the first, so it continues the window of the first.
#include <cstring>

#include "records/measurement.h"
#include "records/trackers.h"

uint32_t step_line_counter = 0;

namespace {

constexpr size_t STEP_RECORD_MIN_LENGTH = 70;
// The step-record feeders build into a local buffer of this size.
constexpr size_t STEP_FEED_BUFFER = 800;
constexpr int32_t STEP_SAMPLES = 18;
constexpr uint32_t HALF_1_DELAY = 25;  // seconds

// A' = 1023 (1 - A / 4096), truncated toward zero. A is the 4-digit field
// read as a signed number, so a missing field (-1) gives 1023 and a field
// above 4096 a negative count.
int32_t inverted_count(uint32_t field) {
  const int32_t a = static_cast<int32_t>(field);
  return static_cast<int32_t>(1023.0 * (1.0 - a / 4096.0));
}

bool is_step_record(const char* line) { return line[0] == '1' && line[1] == '6'; }

}  // namespace

void put_hex_digits(char* dst, uint32_t value, int32_t n) {
  if (dst == nullptr || n < 1 || n > 8) return;
  static constexpr char digits[] = "0123456789ABCDEF";
  char buf[16];
  for (int32_t i = 0; i < 8; ++i) buf[i] = digits[(value >> (4 * (7 - i))) & 0xFu];
  std::memcpy(dst, buf + (8 - n), static_cast<size_t>(n));
}

int32_t step_record_to_data_line(char* buffer, const char* line, int32_t half) {
  if (buffer == nullptr || line == nullptr) return 0;
  if (half != 0 && half != 1) return 0;
  const size_t length = std::strlen(line);
  if (length < STEP_RECORD_MIN_LENGTH) return 0;
  std::memset(buffer, 0, STEP_LINE_BUFFER);

  (void)hex_field_at(line, length, 18, 2);  // auxiliary code, not used here
  const uint32_t channels = hex_field_at(line, length, 20, 2) & 255u;
  if (channels == 4) {
    if (half != 0) return 0;
  } else if (channels != 8) {
    return 0;
  }
  const size_t shift = 48 * static_cast<size_t>(half);
  const int32_t a = inverted_count(hex_field_at(line, length, 22 + shift, 4));
  const int32_t b = inverted_count(hex_field_at(line, length, 34 + shift, 4));
  uint32_t time = hex_field_at(line, length, 10, 8);
  if (half == 1) time += HALF_1_DELAY;  // wraps in 32 bits

  std::memcpy(buffer, "BB637000", 8);
  const uint32_t number = step_line_counter;
  step_line_counter += 1;
  put_hex_digits(buffer + 5, number & 0xFFFu, 3);
  std::memcpy(buffer + 8, line + 2, 8);  // device id, unchanged
  put_hex_digits(buffer + 16, time, 8);
  put_hex_digits(buffer + 24, 0x32u, 2);  // humidity 50
  put_hex_digits(buffer + 26, 0x16u, 2);  // temperature 22
  for (int32_t i = 0; i < STEP_SAMPLES; ++i) {
    const int32_t sample = (i % 3 == 0) ? a : b;
    put_hex_digits(buffer + 28 + 4 * i, static_cast<uint32_t>(sample), 4);
  }
  return 1;
}

int32_t step_record_peaks(PeakTracker* tracker, const char* line) {
  if (line == nullptr || !is_step_record(line)) return peak_tracker_update(tracker, line);
  char buf[STEP_FEED_BUFFER];
  if (!step_record_to_data_line(buf, line, 0)) return 0;
  if (!peak_tracker_update(tracker, buf)) return 0;
  if (!step_record_to_data_line(buf, line, 1)) return 1;
  return peak_tracker_update(tracker, buf);
}

int32_t step_record_fire_peaks(FireTracker* fire, const char* line) {
  if (line == nullptr || !is_step_record(line)) return fire_tracker_update(fire, line);
  char buf[STEP_FEED_BUFFER];
  if (!step_record_to_data_line(buf, line, 0)) return 0;
  if (!fire_tracker_update(fire, buf)) return 0;
  if (!step_record_to_data_line(buf, line, 1)) return 1;
  return fire_tracker_update(fire, buf);
}
