// Rows of doubles for the converter filters, built from decoded data lines.
#include <cmath>

#include "records/value_rows.h"
#include "support/pmath.h"

// Products from left to right.
double absolute_humidity(double rh, double t) {
  // At t = 0 the exponent is 0, so p is 1 and the vapour pressure term is just 6.11 times rh.
  const double p = pm_pow(10.0, (t * 7.5) / (t + 237.7));
  // The percent in rh and the hectopascals of 6.11 cancel, so no factor of 100 appears; 1000 turns
  // kilograms into grams. With rh 50 and t 0 this gives about 2.42.
  return (1000 * rh * 6.11 * p) / ((273.15 + t) * 461.5);
}

namespace {

bool sinoid_type_suits(uint8_t type, int32_t sensor) {
  if ((type & 0xF0) == 0x40) return true;
  const uint32_t high = type >> 4;
  // Bits 2 and 3 of the type are ignored: 0x86 suits sensor 2, as 0x82 does.
  return (high == 0x8 || high == 0xF) && static_cast<int32_t>(type & 3) == sensor;
}

// tc, td, fr and the converted values after the head values.
int32_t write_sinoid_tail(double* out, const MeasurementRecord& r) {
  // Relies on line_to_basic_values having filled out[0] to out[5] from the same record.
  out[6] = r.tc;
  out[7] = r.td;
  out[8] = r.fr;
  for (int32_t i = 0; i < r.sample_count; ++i) out[9 + i] = r.value[i];
  return 9 + r.sample_count;
}

}  // namespace

int32_t line_to_basic_values(double* out, const char* line, MeasurementRecord* record) {
  if (out == nullptr) return 0;
  if (!decode_data_line(line, record)) return 0;
  out[0] = record->time_stamp;
  out[1] = record->wa ? 100 : 0;
  out[2] = record->battery;
  out[3] = record->humidity;
  out[4] = record->temperature;
  // Reads back the two values just stored, so it must follow them.
  out[5] = absolute_humidity(out[3], out[4]);
  return 1;
}

int32_t line_to_pulse_values(double* out, const char* line) {
  MeasurementRecord mycp{};
  if (!line_to_basic_values(out, line, &mycp)) return 0;
  // Raw counts go in for samples 1, 6, 11 and so on, landing in out[7], out[12], out[17].
  for (int32_t i = 0; i < mycp.sample_count; ++i) out[6 + i] = i % 5 == 1 ? mycp.raw[i] : mycp.value[i];
  return 6 + mycp.sample_count;
}

int32_t line_to_stepped_values(double* out, const char* line) {
  MeasurementRecord mycp{};
  if (!line_to_basic_values(out, line, &mycp)) return 0;
  for (int32_t i = 0; i < mycp.sample_count; ++i) out[6 + i] = mycp.value[i];
  return 6 + mycp.sample_count;
}

int32_t line_to_sinoid_values(int32_t sensor, double* out, const char* line) {
  MeasurementRecord mycp{};
  if (!line_to_basic_values(out, line, &mycp)) return 0;
  // The type is known only after decoding, so callers must judge the row by the return value.
  if (!sinoid_type_suits(mycp.type, sensor)) return 0;
  return write_sinoid_tail(out, mycp);
}

int32_t line_to_pwr_values(int32_t sensor, double* out, const char* line) {
  MeasurementRecord mycp{};
  if (!line_to_basic_values(out, line, &mycp)) return 0;
  if ((mycp.type & 0xF0) != 0x60) return 0;
  return write_sinoid_tail(out, mycp);
}
