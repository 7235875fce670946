// Names of a row of measurement values laid out field by field: 39 record
// fields (type, status, number, id, climate, time, 15 ADC channels and the 15
// sensor steps), optionally followed by 10 sums. Gives the name of a field by
// its index and the value of a field of such a row by its name.
#pragma once

#include <cstdint>

inline constexpr int32_t RECORD_FIELD_COUNT = 39;
inline constexpr int32_t SUM_FIELD_COUNT = 10;
// The extended numbering: record fields 0 to 38, then the sums 39 to 48.
inline constexpr int32_t RECORD_FIELD_COUNT_EXT = RECORD_FIELD_COUNT + SUM_FIELD_COUNT;

// "Type", "WA", "Bat", "Nr", "ID", "Humidity", "Temperature", "Abs.Hum.",
// "Time", "ADC0" to "ADC14", "S0_0", "S1_0", "S2_0", ... "S2_4".
extern const char* const record_field_names[RECORD_FIELD_COUNT];
// "Sub1" to "Sub9", "Total".
extern const char* const sum_field_names[SUM_FIELD_COUNT];

// The name of record field 0 to 38; nullptr for any other index.
const char* record_field_name(int32_t index);

// The name of field 0 to 48 of the extended numbering; nullptr otherwise.
const char* record_field_name_ext(int32_t index);

// row[i] for the record field i (0 to 38) whose name equals name exactly
// (case-sensitive), the first match in index order; -1.0 when row or name is
// null or no name matches. row holds at least 39 values.
double record_field_by_name(const double* row, const char* name);

// row[39 + j] when name is the sum name j; otherwise record_field_by_name.
// -1.0 when row or name is null. row holds 49 values when a sum is asked for.
double record_field_by_name_ext(const double* row, const char* name);
