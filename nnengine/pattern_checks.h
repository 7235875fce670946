// Whether a pattern set can be used with a network: rows wide enough for
// the columns a routine reads, and values that are all finite. Each check
// reports (ERR_TEXT, so it counts as an error) why a set cannot be used;
// the loaders, trainers and reports call these instead of testing widths
// and values themselves, so every refusal reads the same.
//
// Rows and columns in the reports count from 1 over the values of the
// data rows, as a user counts them in a pattern file: comment lines and
// the "?" and "@" labels take no place.
#pragma once

#include <cstdint>

#include "nnengine/network.h"
#include "support/matrix.h"

// The columns supervised use reads from every row: the inputs, then the
// targets (Network.nin + Network.nout).
int64_t supervised_columns(const Network* net);

// True when every row of set holds at least need columns. Otherwise false
// after the report "<which> has C columns, the network needs N" at where
// (which names the set: "training set", "test set", "monitor set"). False
// without a report for a set that is none or has rows but no data block:
// there is nothing to describe.
bool pattern_set_fits(const Matrix* set, int64_t need, const char* which, const char* where);

// The non-finite values (NaN, infinities) among the first columns values of
// every row: how many, and the place of the first in row order (0-based
// row and column; both -1 when there is none).
struct NonFiniteValues {
  int64_t count;
  int32_t row;
  int32_t column;
};
NonFiniteValues find_non_finite(const Matrix* set, int64_t columns);

// True when the first columns values of every row of set are finite (a set
// that is none, or has no data, has none to test). Otherwise false after
// the report "<which> holds K non-finite value(s), the first in data row R,
// column C" at where.
bool pattern_values_finite(const Matrix* set, int64_t columns, const char* which,
                           const char* where);

// The check of a supervised trainer's set: pattern_set_fits and then
// pattern_values_finite over the inputs and targets (supervised_columns),
// the set named "training set" in the reports.
bool training_set_usable(const Network* net, const Matrix* set, const char* where);
