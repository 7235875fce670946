// The dense numeric record of the toolkit: pattern sets, network vectors,
// centre sets. Row-major doubles with optional per-column statistics and
// noise, an optional row-selection bit mask and optional per-row labels.
// Construction, release, row and column insertion and deletion, statistics
// and in-memory arithmetic. The text format lives in support/matrix_io.h.
#pragma once

#include <cstdint>

// Every array is a separate getmem block owned by the record; an array that
// is nullptr is absent. Statistics hold what info_matrix last computed.
struct Matrix {
  double* data;        // rows x cols values; element (r, c) at r * cols + c
  int32_t rows;
  int32_t cols;
  double* mean;        // cols values, or nullptr (info_matrix)
  double* min;         // cols values, or nullptr (info_matrix)
  double* max;         // cols values, or nullptr (info_matrix)
  double* sdev;        // cols values, sample deviation, or nullptr (info_matrix)
  double* noise;       // per-column noise from the "$ noise =" line, or nullptr
  uint8_t* selection;  // row r selected when bit (r & 7) of byte r / 8 is set;
                       // nullptr selects every row
  uint32_t* id;        // rows ids ("?" label), or nullptr
  uint64_t* time;      // rows times ("@" label; files carry the low 32 bits), or nullptr
};
static_assert(sizeof(Matrix) == 2 * sizeof(int32_t) + 9 * sizeof(void*),
              "Matrix holds nine pointers and two 32-bit counts");

// True when row r of m is selected (no mask selects every row).
inline bool matrix_row_selected(const Matrix* m, int32_t r) {
  return m->selection == nullptr || (m->selection[r / 8] & (1u << (r & 7))) != 0;
}

// New record with an uncleared data block of rows x cols doubles and no
// optional arrays; nullptr when a block cannot be obtained (or the size does
// not fit the allocator's 32-bit byte count, or a count is negative).
Matrix* alloc_matrix(int32_t rows, int32_t cols);
// Same shape and data; ids and times copied when the source has them and at
// least one row. Statistics, noise and selection are not copied.
Matrix* copy_matrix(const Matrix* src);
// Releases every array and the record; nullptr is ignored.
void kill_matrix(Matrix* m);

// Inserts n zero rows before row pos (pos == rows appends). 1 or 0. The
// data block follows getmem: a matrix without columns grows to no values,
// which releases its block (data becomes nullptr) and gives 0.
int32_t insert_rows_matrix(Matrix* m, int32_t pos, int32_t n);
// Deletes rows pos .. pos + n - 1. Deleting every row releases the data
// block and gives 0. A shrink that fails keeps the old block. 1 or 0.
int32_t delete_rows_matrix(Matrix* m, int32_t pos, int32_t n);
// Inserts n zero columns before column pos (pos == cols appends); drops the
// statistics, noise and selection. 1 or 0. A matrix without rows grows to
// no values, which releases its data block and gives 0.
int32_t insert_cols_matrix(Matrix* m, int32_t pos, int32_t n);

// Per-column mean, min, max and sample deviation; one row or none reports
// "Cannot calculate sdev for 1 row" and sets every sdev to 1.0. 1 or 0.
int32_t info_matrix(Matrix* m);
// Subtracts each column's mean (computing statistics when there are none).
int32_t center_matrix(Matrix* m);
// Centres, then divides each column by its sdev (a zero sdev is reported
// once per column and the column stays centred).
int32_t autoscale_matrix(Matrix* m);
// Maps each column linearly onto [lo, hi]; fails when hi == lo.
int32_t rescale_matrix(Matrix* m, double lo, double hi);

// Product a x b with vector reinterpretations (see matrix.cpp). With result
// nullptr a new matrix is made; a given result must have the product's
// shape, else nothing is written and nullptr is returned. Reports
// "Incompatible dimensions" for shapes that do not combine.
Matrix* mult_matrix(Matrix* result, const Matrix* a, const Matrix* b);
// New cols x rows matrix of the transposed data (data only).
Matrix* transpose_matrix(const Matrix* m);
// New cols x cols matrix of the column inner products.
Matrix* gram_matrix(const Matrix* m);
// Replaces dst's id and time arrays by copies of src's (src->rows entries).
void copy_matrix_labels(Matrix* dst, const Matrix* src);
