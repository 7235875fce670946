// The converter filters 0, 1, 8 to 11, 25 and 27, and the parameter
// concentrations that filters 0 and 1 append.
#include "plugin/converters.h"

#include <cmath>

#include "plugin/catalogue.h"
#include "records/measurement.h"
#include "records/value_rows.h"
#include "support/numtext.h"
#include "support/pmath.h"

double filter_concentrations[FILTER_CONCENTRATION_COUNT] = {};

const double processed_template[32] = {
    1.66054,  1.78515,  1.75556,  1.31938,  0.75683,  0.24082,  -0.13791, -0.32151,
    -0.42345, -0.46369, -0.46925, -0.40860, -0.30040, -0.17453, -0.08823, -0.14626,
    -0.17342, -0.27716, -0.39857, -0.56251, -0.66980, -0.80716, -0.81489, -0.85993,
    -0.87177, -0.75709, -0.57850, -0.41267, -0.01830, 0.38654,  0.90087,  1.32991,
};

// The largest row of a value-row builder plus the concentrations must fit.
static_assert(VALUE_ROW_MAX_VALUES + FILTER_CONCENTRATION_COUNT <= FILTER_ROW_SIZE);

void read_filter_concentrations(const char* text) {
  if (text == nullptr) return;
  double values[FILTER_CONCENTRATION_COUNT] = {};
  const int n = text_scan_doubles(text, values, FILTER_CONCENTRATION_COUNT);
  for (int32_t i = 0; i < FILTER_CONCENTRATION_COUNT; ++i) {
    filter_concentrations[i] = n == FILTER_CONCENTRATION_COUNT ? values[i] : 0.0;
  }
}

namespace {

int32_t sensor_byte(const void* memory) {
  return static_cast<const unsigned char*>(memory)[0];
}

// The row of filters 0 and 1: whatever the builder gave, then the eleven
// concentrations behind its last value.
int32_t append_concentrations(double* row, int32_t n) {
  if (n <= 0) return 0;
  for (int32_t i = 0; i < FILTER_CONCENTRATION_COUNT; ++i) row[n + i] = filter_concentrations[i];
  return n + FILTER_CONCENTRATION_COUNT;
}

constexpr int32_t SINOID_HEAD = 9;     // time stamp, WA, BAT, RH%, T, AH, Tc, Td, Fr
constexpr int32_t CYCLE_SAMPLES = 32;  // one heater cycle

}  // namespace

int32_t converter_stepped_execute(void* memory, const void* line, double* row, double* work) {
  return append_concentrations(row, line_to_stepped_values(row, static_cast<const char*>(line)));
}

int32_t converter_pulse_execute(void* memory, const void* line, double* row, double* work) {
  return append_concentrations(row, line_to_pulse_values(row, static_cast<const char*>(line)));
}

int32_t converter_sinoid_execute(void* memory, const void* line, double* row, double* work) {
  const int32_t n = line_to_sinoid_values(sensor_byte(memory), row, static_cast<const char*>(line));
  return n > 0 ? n : 0;
}

int32_t converter_pwr_execute(void* memory, const void* line, double* row, double* work) {
  const int32_t n = line_to_pwr_values(sensor_byte(memory), row, static_cast<const char*>(line));
  return n > 0 ? n : 0;
}

int32_t converter_processed_execute(void* memory, const void* line, double* row, double* work) {
  const int32_t n = line_to_sinoid_values(2, row, static_cast<const char*>(line));
  // Only a whole heater cycle has a shape: a shorter row hands nothing on.
  if (n < SINOID_HEAD + CYCLE_SAMPLES) return 0;
  const double* s = row + SINOID_HEAD;

  double sum = 0.0;
  for (int32_t i = 0; i < CYCLE_SAMPLES; ++i) sum += s[i];
  const double mean = sum / CYCLE_SAMPLES;

  double spread = 0.0;
  for (int32_t i = 0; i < CYCLE_SAMPLES; ++i) spread += std::fabs(s[i] - mean);
  if (spread < 1.0) spread = 1.0;  // keeps a flat cycle from dividing by zero

  double* p = work;  // the profile, its absolute values summing to 20.3
  for (int32_t i = 0; i < CYCLE_SAMPLES; ++i) p[i] = (s[i] - mean) * 20.3 / spread;

  const double f = -p[10] - p[24] - std::fabs(p[14]);
  double dist2 = 0.0;
  for (int32_t i = 0; i < CYCLE_SAMPLES; ++i) {
    const double e = p[i] - processed_template[i];
    dist2 += e * e;
  }
  const double d = std::sqrt(dist2);

  const double abs_humidity = row[5];
  row[1] = abs_humidity;
  row[2] = mean;
  row[3] = mean * pm_exp(-((f - 1.2) * (f - 1.2)) / 0.8);
  row[4] = mean * pm_exp(-((d - 0.7) * (d - 0.7)) / 3.0);
  return 5;
}

int32_t converter_standby_execute(void* memory, const void* line, double* row, double* work) {
  MeasurementRecord mycp{};
  if (!decode_data_line(static_cast<const char*>(line), &mycp)) return 0;
  // A record that is not a standby record reads as one of sensor 0; a
  // standby record of sensor 1, 2 or 3 gives nothing.
  if ((standby_flags(mycp) & RECORD_SENSOR_BITS) != 0) return 0;
  row[0] = mycp.time_stamp;
  row[1] = mycp.value[4];
  return 2;
}
