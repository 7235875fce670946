// The sinoid extractors (filters 18, 19, 20 for S0, S1, S2), the concentration
// labels they read from "set_conc(" marks, and the overview filter (22).
//
// The four filters share one memo per sensor: the last sinoid row that was
// stored for it. An extractor reads a data file line by line; a comment line
// "# set_conc(a;b)" marks that the two gas concentrations changed to a and b.
// At the first data line of its sensor after a mark, the extractor hands on
// the row stored before the mark, with the two concentrations that were in
// force while it was measured (Conc1, Conc2), and takes the mark's numbers
// for the rows that follow. The overview collects one record of each sensor
// and hands on the common values and each sensor's lowest and highest sample.
//
// The execute functions have the FilterExecuteFn shape of catalogue.h (input:
// a terminated text line); the init functions the FilterInitHook shape.
#pragma once

#include <cstdint>

#include "plugin/catalogue.h"

inline constexpr int32_t SINOID_SENSORS = 3;  // S0, S1, S2
inline constexpr int32_t OVERVIEW_VALUES = 12;

// The last sinoid row stored for one sensor (time stamp first).
struct SinoidMemo {
  double row[FILTER_ROW_SIZE];
  uint32_t length;  // values of row that the last stored line produced
  uint32_t valid;   // 1: stored and not yet consumed
};
static_assert(sizeof(SinoidMemo) == FILTER_ROW_SIZE * sizeof(double) + 8);

// Process-wide, shared by every instance of filters 18 to 20 and 22; all zero
// at load. InitializeFilter clears rows and valid flags (never length nor the
// labels); the labels last until the library is unloaded.
extern SinoidMemo sinoid_memo[SINOID_SENSORS];
extern double current_labels[SINOID_SENSORS][2];  // Conc1, Conc2 of the rows now stored
extern double next_labels[2];                     // numbers of the last mark read
extern uint32_t labels_pending;                   // 1: a mark read and not yet applied

// Reads a concentration mark: a comment line whose first character is "#"
// and which, after any further blanks, tabs and "#" characters, begins with
// "set_conc(" (case-sensitive) directly followed by two numbers separated by
// ";" (blanks allowed before each number, none before the ";"). The numbers
// go into labels[0] and labels[1] as far as they are read: a mark whose
// second number is missing, or whose separator is not ";", still sets
// labels[0]. Returns how many numbers were read: 2 for a whole mark, 0 for a
// line that is not a mark (labels untouched).
int32_t read_concentration_mark(const char* line, double* labels);

// InitializeFilter of 18, 19, 20, whatever the instance memory: clears that
// sensor's memo row to zeros and its valid flag.
void extractor_prepare(int8_t sensor);
// ExecuteFilter of 18, 19, 20. A comment line is read as a mark only while
// the sensor's memo is valid; a whole mark sets next_labels and
// labels_pending. A data line that line_to_sinoid_values takes for the
// sensor is stored in its memo; when a mark is pending, the row stored
// before it is handed on first (length + 2 values: the row, Conc1, Conc2),
// and current_labels of the sensor become the mark's numbers. A sensor that
// holds no stored row (none since load or since its memo was cleared) hands
// nothing on there but takes the labels all the same.
int32_t extractor_execute(void* memory, const void* input, double* row, double* work);

// InitializeFilter of 22, whatever the instance memory: clears all three
// memo rows and valid flags.
void overview_prepare(int8_t sensor);
// ExecuteFilter of 22. Takes records whose first two characters read as a
// type 0x80 to 0x8F naming sensor 0, 1 or 2 (type AND 3); an S0 record
// starts a new set (S1 and S2 no longer valid). When all three memos are
// valid it hands on 12 values: time stamp, WA, BAT, RH%, T, AH of the S1
// row, then (lo, hi) of the 32 sample slots of S0, S1 and S2, and all three
// become not valid.
int32_t overview_execute(void* memory, const void* input, double* row, double* work);
