// Value rows of the converter filters: one row of doubles per accepted data
// line. Values 0 to 5 are the time stamp (OLE date), WA (100 or 0), battery,
// relative humidity, temperature and absolute humidity (g/m^3); the samples
// follow, depending on the builder. Each builder returns the number of
// values written, 0 when the line does not suit it.
#pragma once

#include <cstdint>

#include "records/measurement.h"

// The most values a builder writes: 9 head values and 64 samples. The
// converter filters pass a row of 300.
inline constexpr int32_t VALUE_ROW_MAX_VALUES = 9 + MEASUREMENT_MAX_SAMPLES;

// Decodes line into record (lent by the caller) and writes values 0 to 5.
// Returns 1, or 0 for a rejected line (nothing written).
// Absolute humidity in g/m^3 from relative humidity (percent) and
// temperature (degrees Celsius); the "AH" value of every row and an input of
// the network estimators.
double absolute_humidity(double rh, double t);

int32_t line_to_basic_values(double* out, const char* line, MeasurementRecord* record);

// Head values, then value 6 + i = raw[i] when i mod 5 = 1, else value[i].
// Returns 6 + sample_count, or 0.
int32_t line_to_pulse_values(double* out, const char* line);

// Head values, then value 6 + i = value[i]. Returns 6 + sample_count, or 0.
int32_t line_to_stepped_values(double* out, const char* line);

// Sinoid row of sensor 0, 1 or 2: head values, tc, td, fr as values 6 to 8,
// then value 9 + i = value[i]. Accepts the 0x4x types for any sensor, and
// the 0x8x and 0xFx types only when type AND 3 equals sensor. Returns
// 9 + sample_count, or 0 (an unsuitable line has its head values written).
int32_t line_to_sinoid_values(int32_t sensor, double* out, const char* line);

// As line_to_sinoid_values for the 0x6x types only; sensor is not used.
int32_t line_to_pwr_values(int32_t sensor, double* out, const char* line);
