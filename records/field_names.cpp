// The field names of a measurement row and the lookups by index and by name.
#include "records/field_names.h"

#include <cstring>

const char* const record_field_names[RECORD_FIELD_COUNT] = {
    "Type",  "WA",    "Bat",   "Nr",    "ID",    "Humidity", "Temperature", "Abs.Hum.",
    "Time",  "ADC0",  "ADC1",  "ADC2",  "ADC3",  "ADC4",     "ADC5",        "ADC6",
    "ADC7",  "ADC8",  "ADC9",  "ADC10", "ADC11", "ADC12",    "ADC13",       "ADC14",
    "S0_0",  "S1_0",  "S2_0",  "S0_1",  "S1_1",  "S2_1",     "S0_2",        "S1_2",
    "S2_2",  "S0_3",  "S1_3",  "S2_3",  "S0_4",  "S1_4",     "S2_4",
};

const char* const sum_field_names[SUM_FIELD_COUNT] = {
    "Sub1", "Sub2", "Sub3", "Sub4", "Sub5", "Sub6", "Sub7", "Sub8", "Sub9", "Total",
};

const char* record_field_name(int32_t index) {
  if (index < 0 || index >= RECORD_FIELD_COUNT) return nullptr;
  return record_field_names[index];
}

const char* record_field_name_ext(int32_t index) {
  if (index < 0 || index >= RECORD_FIELD_COUNT_EXT) return nullptr;
  if (index < RECORD_FIELD_COUNT) return record_field_names[index];
  return sum_field_names[index - RECORD_FIELD_COUNT];
}

double record_field_by_name(const double* row, const char* name) {
  if (row == nullptr || name == nullptr) return -1.0;
  for (int32_t i = 0; i < RECORD_FIELD_COUNT; ++i) {
    if (std::strcmp(record_field_names[i], name) == 0) return row[i];
  }
  return -1.0;
}

double record_field_by_name_ext(const double* row, const char* name) {
  if (row == nullptr || name == nullptr) return -1.0;
  for (int32_t j = 0; j < SUM_FIELD_COUNT; ++j) {
    if (std::strcmp(sum_field_names[j], name) == 0) return row[RECORD_FIELD_COUNT + j];
  }
  return record_field_by_name(row, name);
}
