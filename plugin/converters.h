// The converter filters: one data line in, one row out, nothing kept between
// calls. Filters 0 and 1 (stepped and pulse rows with the eleven parameter
// concentrations behind them), 8 to 10 (sinoid rows of S0, S1, S2), 27 (PWR
// rows), 11 ("Processed": shape of the S2 heater cycle) and 25 (the standby
// sensor value). Their rows come from the value-row builders of records/; the
// execute functions have the FilterExecuteFn shape of catalogue.h.
#pragma once

#include <cstdint>

inline constexpr int32_t FILTER_CONCENTRATION_COUNT = 11;

// The eleven concentrations that filters 0 and 1 append to their rows; 0.0 at
// load, set by the parameter text of filters 0, 1, 8, 9, 10 and 27.
extern double filter_concentrations[FILTER_CONCENTRATION_COUNT];

// Reads eleven numbers, each after optional white space, into
// filter_concentrations. A null text keeps the old values; a text that gives
// fewer than eleven numbers sets all eleven to 0.0. What follows the eleventh
// number is ignored.
void read_filter_concentrations(const char* text);

// The reference profile of filter 11 (32 values in sample order).
extern const double processed_template[32];

// Filter 0: stepped row (time stamp, head, converted samples) + concentrations.
int32_t converter_stepped_execute(void* memory, const void* line, double* row, double* work);
// Filter 1: pulse row (raw counts at samples i mod 5 = 1) + concentrations.
int32_t converter_pulse_execute(void* memory, const void* line, double* row, double* work);
// Filters 8, 9, 10: the sinoid row of the sensor in byte 0 of the instance memory.
int32_t converter_sinoid_execute(void* memory, const void* line, double* row, double* work);
// Filter 27: the row of a PWR record (type 0x6x), whatever the sensor byte.
int32_t converter_pwr_execute(void* memory, const void* line, double* row, double* work);
// Filter 11: AH, mean and the two shape matches of a whole S2 heater cycle.
int32_t converter_processed_execute(void* memory, const void* line, double* row, double* work);
// Filter 25: time stamp and sample 4 of a standby record of sensor 0 (or of a
// record that is not marked standby).
int32_t converter_standby_execute(void* memory, const void* line, double* row, double* work);
