// Sample decoding and unit conversions: turns the sample digits of a
// decoded data line (MeasurementRecord.sample_text) into up to 64 samples,
// each with a heater temperature, a raw ADC count and a converted value, in
// one of eight sample modes fixed by the record type; step records (0x16)
// have a decoder of their own.
#pragma once

#include <cstdint>

#include "records/measurement.h"

// sin(2 pi k / 32) to three decimals: the heater phase of sample k of a
// sinusoidal heater cycle of 32 samples.
inline constexpr double sine_table[32] = {
    0.0,    0.195,  0.383,  0.556,  0.707,  0.831,  0.924,  0.981,
    1.0,    0.981,  0.924,  0.831,  0.707,  0.556,  0.383,  0.195,
    0.0,    -0.195, -0.383, -0.556, -0.707, -0.831, -0.924, -0.981,
    -1.0,   -0.981, -0.924, -0.831, -0.707, -0.556, -0.383, -0.195,
};

// Range factor of the 0x4x and 0x6x types by their low nibble (0 to 9). The
// last step is 504 by the instrument's design, not 512.
inline constexpr int32_t RANGE_FACTOR_COUNT = 10;
inline constexpr double range_factor_table[RANGE_FACTOR_COUNT] = {
    1, 2, 4, 8, 16, 32, 64, 128, 256, 504,
};

// Sample modes: 0/1 pulse (3 digits, fixed load resistances), 2/3 stepped
// (4 digits, heater code in the top 6 bits), 4/5 sine heater, 6 sine heater
// with resistance ratio, 7 sine heater with raw / 70.
inline constexpr int32_t SAMPLE_MODE_COUNT = 8;

// Clears heater_temperature, raw and value, then decodes sample_text in the
// given mode into at most 64 samples and sets sample_count. A mode outside 0
// to 7 only clears (sample_count unchanged). Returns 1.
int32_t decode_samples(MeasurementRecord* record, int32_t mode);

// Clears the sample arrays, then decodes 4-digit samples of a step record,
// at most 3 times channel_count of them: raw = v, value = v * 5.12 / 4095.
// Sets sample_count; returns 1.
int32_t decode_samples_16(MeasurementRecord* record);

// Conductance in microsiemens of a sensor in series with load resistance R
// (ohms) across 3350 mV, from a raw count of an ADC with full scale fs (mV).
// 0 for raw below 1, -1 for a voltage outside 0 to 3299 mV, at least 1.
double adc_to_conductance(double raw, double R, double fs);

// Resistance ratio factor / v from a raw count (fs in mV, v in volts).
// -1 for a voltage outside 0 to 3.299 V or a factor below 1; otherwise
// clipped to 0.1 to 500000 (a raw of 0 gives 500000).
double adc_to_ratio(double raw, double fs, double factor);

// x * y / 4095.
double scale_12bit(double x, double y);
