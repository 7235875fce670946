// The width and value checks of pattern sets and their reports.
#include "nnengine/pattern_checks.h"

#include <cinttypes>
#include <cmath>

#include "support/error.h"
#include "support/numtext.h"

namespace {

// A set whose rows can be walked: rows >= 0 and a data block when it has
// any row.
bool has_rows(const Matrix* set) {
  // An empty set passes even without a data block, since no row of it is ever read.
  return set != nullptr && set->rows >= 0 && (set->rows == 0 || set->data != nullptr);
}

// Report texts carry a file name or a set's name and a few numbers.
constexpr size_t REPORT_SIZE = 512;

}  // namespace

// One operand is widened first, so the sum of two 32-bit counts cannot wrap. The network is read
// without a test and must exist.
int64_t supervised_columns(const Network* net) { return int64_t{net->nin} + net->nout; }

bool pattern_set_fits(const Matrix* set, int64_t need, const char* which, const char* where) {
  if (!has_rows(set)) return false;
  if (int64_t{set->cols} >= need) return true;
  char text[REPORT_SIZE];
  text_snprintf(text, sizeof text, "%s has %" PRId32 " columns, the network needs %" PRId64,
                which != nullptr ? which : "", set->cols, need);
  report_error(text, where, ERR_TEXT);
  return false;
}

NonFiniteValues find_non_finite(const Matrix* set, int64_t columns) {
  NonFiniteValues found = {0, -1, -1};
  if (!has_rows(set) || set->cols <= 0) return found;
  // Clamping keeps the scan inside each row when a caller asks for more columns than the set has.
  // Too narrow a set is therefore not noticed here; pattern_set_fits decides that.
  if (columns > set->cols) columns = set->cols;
  for (int32_t r = 0; r < set->rows; ++r) {
    const double* row = set->data + int64_t{r} * set->cols;
    for (int64_t c = 0; c < columns; ++c) {
      if (std::isfinite(row[c])) continue;
      // The count is still 0 only at the first hit, so later hits raise the count but leave the
      // recorded place alone.
      if (found.count == 0) {
        found.row = r;
        found.column = static_cast<int32_t>(c);
      }
      ++found.count;
    }
  }
  return found;
}

bool pattern_values_finite(const Matrix* set, int64_t columns, const char* which,
                           const char* where) {
  const NonFiniteValues found = find_non_finite(set, columns);
  if (found.count == 0) return true;
  char text[REPORT_SIZE];
  // The 0-based place is shifted to count from 1. A NaN at row 0, column 2 and an infinity at row
  // 4 read as 2 values, the first in data row 1, column 3.
  text_snprintf(text, sizeof text,
                "%s holds %" PRId64 " non-finite value%s, the first in data row %" PRId32
                ", column %" PRId32,
                which != nullptr ? which : "", found.count, found.count == 1 ? "" : "s",
                found.row + 1, found.column + 1);
  report_error(text, where, ERR_TEXT);
  return false;
}

bool training_set_usable(const Network* net, const Matrix* set, const char* where) {
  const int64_t need = supervised_columns(net);
  // The width check comes first because the value check accepts a missing set. It also stops the
  // chain on failure, so one call makes at most one report.
  return pattern_set_fits(set, need, "training set", where) &&
         pattern_values_finite(set, need, "training set", where);
}
