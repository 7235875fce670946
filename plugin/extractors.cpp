// Sinoid extractors with their concentration labels, and the overview filter.
#include "plugin/extractors.h"

#include <cstring>

#include "plugin/sinoid_rows.h"
#include "records/measurement.h"
#include "records/value_rows.h"
#include "support/numtext.h"

SinoidMemo sinoid_memo[SINOID_SENSORS] = {};
double current_labels[SINOID_SENSORS][2] = {};
double next_labels[2] = {};
uint32_t labels_pending = 0;

// A stored row and the two labels behind it fit the frame's row buffer.
static_assert(VALUE_ROW_MAX_VALUES + 2 <= FILTER_ROW_SIZE);

namespace {

constexpr char mark_word[] = "set_conc(";
constexpr size_t mark_word_length = sizeof mark_word - 1;

// The sensor byte set by InitializeFilter; 3 or more (memory the frame never
// initialised) names no memo, and the caller then does nothing.
uint32_t sensor_of(const void* memory) { return static_cast<const unsigned char*>(memory)[0]; }

void clear_memo(SinoidMemo& memo) {
  for (double& v : memo.row) v = 0.0;
  memo.valid = 0;
}

// A memo holds a row when a line has been stored since it was last cleared.
// The decoder rejects every line whose time stamp is 0.0, so a cleared memo
// is told by its time stamp, whatever length the last stored line left.
bool holds_row(const SinoidMemo& memo) {
  return memo.length >= 1 && memo.length <= VALUE_ROW_MAX_VALUES && memo.row[0] != 0.0;
}

void store_row(SinoidMemo& memo, const double* values, int32_t n) {
  copy_doubles(memo.row, values, n);
  memo.length = static_cast<uint32_t>(n);
  memo.valid = 1;
}

}  // namespace

int32_t read_concentration_mark(const char* line, double* labels) {
  if (line == nullptr || line[0] != '#') return 0;
  const char* p = line;
  while (*p == '#' || *p == ' ' || *p == '\t') ++p;
  if (std::strncmp(p, mark_word, mark_word_length) != 0) return 0;
  p += mark_word_length;

  // "%lf;%lf": a number, the ";" right behind it, a number.
  const char* end = p;
  const double first = text_strtod(p, &end);
  if (end == p) return 0;
  labels[0] = first;
  p = end;
  if (*p != ';') return 1;
  ++p;
  const double second = text_strtod(p, &end);
  if (end == p) return 1;
  labels[1] = second;
  return 2;
}

void extractor_prepare(int8_t sensor) {
  if (sensor < 0 || sensor >= SINOID_SENSORS) return;
  clear_memo(sinoid_memo[sensor]);
}

int32_t extractor_execute(void* memory, const void* input, double* row, double* work) {
  const char* line = static_cast<const char*>(input);
  const uint32_t ch = sensor_of(memory);
  if (line == nullptr || line[0] == '\0' || ch >= SINOID_SENSORS) return 0;
  SinoidMemo& memo = sinoid_memo[ch];

  if (line[0] == '#') {
    // Marks count only once the sensor has a row to label.
    if (memo.valid == 0) return 0;
    if (read_concentration_mark(line, next_labels) == 2) labels_pending = 1;
    return 0;
  }

  // The new row is built apart: the stored one may still have to go out.
  const int32_t n = line_to_sinoid_values(static_cast<int32_t>(ch), work, line);
  if (n <= 0) return 0;

  int32_t count = 0;
  if (labels_pending != 0) {
    if (holds_row(memo)) {
      const int32_t length = static_cast<int32_t>(memo.length);
      copy_doubles(row, memo.row, length);
      row[length] = current_labels[ch][0];
      row[length + 1] = current_labels[ch][1];
      count = length + 2;
    }
    memo.valid = 0;
    current_labels[ch][0] = next_labels[0];
    current_labels[ch][1] = next_labels[1];
    labels_pending = 0;
  }
  store_row(memo, work, n);
  return count;
}

void overview_prepare(int8_t sensor) {
  for (SinoidMemo& memo : sinoid_memo) clear_memo(memo);
}

int32_t overview_execute(void* memory, const void* input, double* row, double* work) {
  const char* line = static_cast<const char*>(input);
  if (line == nullptr || line[0] == '\0') return 0;
  const uint32_t type = parse_hex_field(line, 2);
  if ((type & 0xF0) != 0x80) return 0;
  // Types 0x83, 0x87, 0x8B and 0x8F name no sensor of the three: passed over.
  const uint32_t s = type & 3;
  if (s >= SINOID_SENSORS) return 0;
  const int32_t n = line_to_sinoid_values(static_cast<int32_t>(s), work, line);
  if (n <= 0) return 0;

  if (s == 0) {
    // An S0 record begins a new set.
    sinoid_memo[1].valid = 0;
    sinoid_memo[2].valid = 0;
  }
  store_row(sinoid_memo[s], work, n);
  for (const SinoidMemo& memo : sinoid_memo) {
    if (memo.valid == 0) return 0;
  }

  // Time stamp, WA, BAT, RH%, T, AH of the S1 row, then lo and hi of every
  // sensor's sample slots (slots past a short row keep older values).
  copy_doubles(row, sinoid_memo[1].row, 6);
  for (int32_t k = 0; k < SINOID_SENSORS; ++k) {
    sinoid_min_max(sinoid_memo[k].row + SINOID_FIRST_SAMPLE, &row[6 + 2 * k], &row[7 + 2 * k]);
  }
  for (SinoidMemo& memo : sinoid_memo) memo.valid = 0;
  return OVERVIEW_VALUES;
}
