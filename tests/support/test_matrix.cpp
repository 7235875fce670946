// Matrix records: construction, row and column edits against a model of
// nested vectors, statistics and arithmetic against independent values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/error.h"
#include "support/matrix.h"
#include "support/memory.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// Builds a matrix from nested rows, stored row by row, so value (i, j) lands at i * c + j. The
// column count comes from the first row alone, so every row must be as long as that one. No rows
// give a 0 x 0 matrix. The caller releases the result with kill_matrix.
Matrix* make(const Rows& rows) {
  const int32_t r = static_cast<int32_t>(rows.size());
  const int32_t c = r > 0 ? static_cast<int32_t>(rows[0].size()) : 0;
  Matrix* m = alloc_matrix(r, c);
  for (int32_t i = 0; i < r; ++i) {
    for (int32_t j = 0; j < c; ++j) m->data[i * c + j] = rows[i][j];
  }
  return m;
}

// The inverse of make: copies the values out so that whole matrices compare with ==, which means
// exact equality of doubles. With no rows or no columns the loops never read data, so a matrix
// whose block was released can be passed too.
Rows contents(const Matrix* m) {
  Rows out(m->rows, std::vector<double>(m->cols));
  for (int32_t i = 0; i < m->rows; ++i) {
    for (int32_t j = 0; j < m->cols; ++j) out[i][j] = m->data[i * m->cols + j];
  }
  return out;
}

// Gives row i the id 100 + i and the time 2^40 + i. The times need more than 32 bits, so a copy
// that kept only the low half would show. The old pointers are overwritten without being released,
// so the matrix must have no labels yet.
void add_labels(Matrix* m) {
  m->id = static_cast<uint32_t*>(getmem_array(nullptr, m->rows, sizeof(uint32_t)));
  m->time = static_cast<uint64_t*>(getmem_array(nullptr, m->rows, sizeof(uint64_t)));
  for (int32_t i = 0; i < m->rows; ++i) {
    m->id[i] = 100 + i;
    m->time[i] = (uint64_t{1} << 40) + i;
  }
}

// Fills the statistics through info_matrix and attaches noise and selection blocks whose contents
// are never set; the tests look only at whether the pointers stay, go or are copied. Both pointers
// are overwritten, so earlier blocks must be released first. A failing ASSERT leaves only this
// helper, not the calling test.
void add_statistics(Matrix* m) {
  ASSERT_EQ(info_matrix(m), 1);
  m->noise = static_cast<double*>(getmem_array(nullptr, m->cols, sizeof(double)));
  m->selection = static_cast<uint8_t*>(getmem(nullptr, 4));
}

// Captures what the reporter writes during f.
template <class F>
std::string reports_of(F f) {
  // Relies on the reports going to standard error, where they go by default. gtest allows one
  // capture of the stream at a time, so calls of this helper must not be nested.
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

}  // namespace

// Pins the order data, rows, cols, then eight pointers from mean to time, with no padding. With
// 8-byte pointers that is rows at 8, mean at 16, time at 72 and 80 bytes in all.
TEST(Matrix, RecordLayout) {
  EXPECT_EQ(sizeof(Matrix), 2 * sizeof(int32_t) + 9 * sizeof(void*));
  EXPECT_EQ(offsetof(Matrix, rows), sizeof(void*));
  EXPECT_EQ(offsetof(Matrix, mean), sizeof(void*) + 8);
  EXPECT_EQ(offsetof(Matrix, time), sizeof(void*) + 8 + 7 * sizeof(void*));
}

TEST(Matrix, AllocCopyKill) {
  Matrix* m = alloc_matrix(2, 3);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rows, 2);
  EXPECT_EQ(m->cols, 3);
  EXPECT_NE(m->data, nullptr);
  EXPECT_EQ(m->mean, nullptr);
  EXPECT_EQ(m->noise, nullptr);
  EXPECT_EQ(m->selection, nullptr);
  EXPECT_EQ(m->id, nullptr);
  EXPECT_EQ(m->time, nullptr);
  for (int i = 0; i < 6; ++i) m->data[i] = i * 1.5;
  add_labels(m);
  add_statistics(m);

  Matrix* c = copy_matrix(m);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(contents(c), contents(m));
  ASSERT_NE(c->id, nullptr);
  ASSERT_NE(c->time, nullptr);
  EXPECT_EQ(c->id[1], 101u);
  EXPECT_EQ(c->time[1], (uint64_t{1} << 40) + 1);
  // The copy has label arrays of its own, so the two kill_matrix calls below release each array
  // once.
  EXPECT_NE(c->id, m->id);
  // Statistics, noise and selection are not copied.
  EXPECT_EQ(c->mean, nullptr);
  EXPECT_EQ(c->sdev, nullptr);
  EXPECT_EQ(c->noise, nullptr);
  EXPECT_EQ(c->selection, nullptr);
  kill_matrix(m);
  kill_matrix(c);
  kill_matrix(nullptr);

  // A matrix of no rows is still a valid record: both allocation and copying must give a non-null
  // result.
  Matrix* unlabelled = alloc_matrix(0, 4);
  ASSERT_NE(unlabelled, nullptr);
  Matrix* copy = copy_matrix(unlabelled);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->id, nullptr);
  kill_matrix(unlabelled);
  kill_matrix(copy);
  EXPECT_EQ(copy_matrix(nullptr), nullptr);
}

TEST(Matrix, SizesBeyond32BitsAreRefused) {
  EXPECT_EQ(alloc_matrix(-1, 3), nullptr);
  EXPECT_EQ(alloc_matrix(3, -1), nullptr);
  // The count of values is itself 2^32, which would wrap to 0 in 32-bit arithmetic before the size
  // of a double came in.
  EXPECT_EQ(alloc_matrix(65536, 65536), nullptr);  // 2^35 bytes
  EXPECT_EQ(alloc_matrix(INT32_MAX, INT32_MAX), nullptr);
  EXPECT_EQ(alloc_matrix(1 << 29, 1), nullptr);  // exactly 2^32 bytes

  Matrix* m = alloc_matrix(1, 1);
  m->data[0] = 7.0;
  // 1 + INT32_MAX is 2^31, one more than an int32_t holds.
  EXPECT_EQ(insert_rows_matrix(m, 1, INT32_MAX), 0);  // row count would pass 32 bits
  EXPECT_EQ(insert_cols_matrix(m, 1, INT32_MAX), 0);
  // The new column count, 2^29 + 1, still fits; only the byte size is too large. Cut to 32 bits it
  // would be 8, a size that looks valid for this matrix.
  EXPECT_EQ(insert_cols_matrix(m, 0, 1 << 29), 0);  // 2^32 + 8 bytes
  EXPECT_EQ(m->rows, 1);
  EXPECT_EQ(m->cols, 1);
  EXPECT_EQ(m->data[0], 7.0);
  kill_matrix(m);
}

// One edit and the value the call must return: 1 for done, 0 for refused.
struct RowEdit {
  bool insert;
  int32_t pos;
  int32_t n;
  int32_t result;
};

TEST(Matrix, RowInsertAndDeleteAgainstModel) {
  // The edits act in turn on one matrix, so each position depends on the rows left by those before
  // it. The inserts take 4 rows to 5, 7, 10 and 11, and position 12 is then past the end. The
  // deletes go down to 10, 6 and 5; deleting 3 rows from 4 would need 7 and is refused. The last
  // insert, at 5, appends.
  const RowEdit edits[] = {
      {true, 0, 1, 1},  {true, 4, 2, 1},   {true, 2, 3, 1},  {true, 10, 1, 1}, {true, 12, 1, 0},
      {true, -1, 1, 0}, {true, 0, 0, 0},   {false, 0, 1, 1}, {false, 3, 4, 1}, {false, 5, 1, 1},
      {false, 6, 1, 0}, {false, -1, 1, 0}, {false, 0, 0, 0}, {false, 4, 3, 0}, {true, 5, 1, 1},
  };
  Rows model = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  std::vector<uint32_t> ids = {100, 101, 102, 103};
  std::vector<uint64_t> times = {1ull << 40, (1ull << 40) + 1, (1ull << 40) + 2, (1ull << 40) + 3};
  Matrix* m = make(model);
  add_labels(m);
  add_statistics(m);
  double* mean = m->mean;

  for (const RowEdit& e : edits) {
    SCOPED_TRACE((e.insert ? "insert " : "delete ") + std::to_string(e.pos) + "," + std::to_string(e.n));
    const int32_t got = e.insert ? insert_rows_matrix(m, e.pos, e.n) : delete_rows_matrix(m, e.pos, e.n);
    ASSERT_EQ(got, e.result);
    // The model changes only when the edit is expected to succeed, so after a refused edit the
    // comparisons below show that values and labels were left alone.
    if (got == 1 && e.insert) {
      model.insert(model.begin() + e.pos, e.n, std::vector<double>(3, 0.0));
      ids.insert(ids.begin() + e.pos, e.n, 0);
      times.insert(times.begin() + e.pos, e.n, 0);
    } else if (got == 1) {
      model.erase(model.begin() + e.pos, model.begin() + e.pos + e.n);
      ids.erase(ids.begin() + e.pos, ids.begin() + e.pos + e.n);
      times.erase(times.begin() + e.pos, times.begin() + e.pos + e.n);
    }
    ASSERT_EQ(contents(m), model);
    ASSERT_EQ(std::vector<uint32_t>(m->id, m->id + m->rows), ids);
    ASSERT_EQ(std::vector<uint64_t>(m->time, m->time + m->rows), times);
    // Statistics, noise and selection stay as they are.
    ASSERT_EQ(m->mean, mean);
    ASSERT_NE(m->selection, nullptr);
  }
  EXPECT_EQ(insert_rows_matrix(nullptr, 0, 1), 0);
  EXPECT_EQ(delete_rows_matrix(nullptr, 0, 1), 0);
  kill_matrix(m);
}

TEST(Matrix, DeletingTheLastRowReleasesTheDataAndFails) {
  Matrix* m = make({{1, 2}});
  add_labels(m);
  // The result is 0 although the row is gone, so a 0 from delete_rows_matrix does not by itself
  // mean that the matrix is unchanged.
  EXPECT_EQ(delete_rows_matrix(m, 0, 1), 0);
  EXPECT_EQ(m->rows, 0);
  EXPECT_EQ(m->data, nullptr);
  // Rows can be added again afterwards.
  EXPECT_EQ(insert_rows_matrix(m, 0, 2), 1);
  EXPECT_EQ(contents(m), (Rows{{0, 0}, {0, 0}}));
  kill_matrix(m);
}

// The data block follows getmem's rules both ways: resized to no values it
// is released and the edit fails; a matrix without a block gets a new one.
TEST(Matrix, GrowingToNoValuesReleasesTheDataAndFails) {
  Matrix* m = alloc_matrix(2, 0);
  ASSERT_NE(m->data, nullptr);
  add_labels(m);
  // Five rows of no columns are still no values, so the block goes and the call fails, while the
  // row count and the labels keep their old state.
  EXPECT_EQ(insert_rows_matrix(m, 1, 3), 0);
  EXPECT_EQ(m->rows, 2);
  EXPECT_EQ(m->data, nullptr);
  EXPECT_EQ(m->id[1], 101u);
  // The same call now succeeds, because there is no block left to resize and a new one is made.
  // The three new rows open between the old ones with id 0.
  EXPECT_EQ(insert_rows_matrix(m, 1, 3), 1);
  EXPECT_EQ(m->rows, 5);
  EXPECT_NE(m->data, nullptr);
  EXPECT_EQ((std::vector<uint32_t>(m->id, m->id + 5)), (std::vector<uint32_t>{100, 0, 0, 0, 101}));
  kill_matrix(m);

  m = alloc_matrix(0, 2);
  ASSERT_NE(m->data, nullptr);
  // The same two steps for columns: 0 rows of 3 columns hold no values, so the first insert fails
  // and the second succeeds.
  EXPECT_EQ(insert_cols_matrix(m, 2, 1), 0);
  EXPECT_EQ(m->cols, 2);
  EXPECT_EQ(m->data, nullptr);
  EXPECT_EQ(insert_cols_matrix(m, 0, 1), 1);
  EXPECT_EQ(m->cols, 3);
  EXPECT_NE(m->data, nullptr);
  // Rows added afterwards are whole rows of zeros.
  EXPECT_EQ(insert_rows_matrix(m, 0, 1), 1);
  EXPECT_EQ(contents(m), (Rows{{0, 0, 0}}));
  kill_matrix(m);
}

TEST(Matrix, DeletingRowsBeyondTheEndIsRefused) {
  Matrix* m = make({{1}, {2}, {3}});
  // Rows 1 to 3 are asked for and the last is 2. The request is refused whole, not cut down to the
  // rows that exist.
  EXPECT_EQ(delete_rows_matrix(m, 1, 3), 0);
  EXPECT_EQ(contents(m), (Rows{{1}, {2}, {3}}));
  kill_matrix(m);
}

TEST(Matrix, ColumnInsertAgainstModel) {
  struct ColEdit {
    int32_t pos, n, result;
  };
  // The column count goes 3, 4, 6, 9, 10; position 12 is then past the end, and a negative
  // position or a count of 0 is refused as well.
  const ColEdit edits[] = {{0, 1, 1}, {4, 2, 1}, {2, 3, 1}, {9, 1, 1}, {12, 1, 0}, {-1, 1, 0}, {1, 0, 0}};
  Rows model = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  Matrix* m = make(model);
  add_labels(m);
  for (const ColEdit& e : edits) {
    SCOPED_TRACE(std::to_string(e.pos) + "," + std::to_string(e.n));
    // Needed in every round, since a successful insert drops these arrays and the checks below
    // would otherwise pass on pointers that were null all along.
    add_statistics(m);
    const int32_t got = insert_cols_matrix(m, e.pos, e.n);
    ASSERT_EQ(got, e.result);
    if (got == 1) {
      for (auto& row : model) row.insert(row.begin() + e.pos, e.n, 0.0);
      // Per-column arrays are dropped; labels stay.
      EXPECT_EQ(m->mean, nullptr);
      EXPECT_EQ(m->min, nullptr);
      EXPECT_EQ(m->max, nullptr);
      EXPECT_EQ(m->sdev, nullptr);
      EXPECT_EQ(m->noise, nullptr);
      EXPECT_EQ(m->selection, nullptr);
    } else {
      // A refused insert keeps the arrays. These two are released here because add_statistics
      // overwrites their pointers in the next round; info_matrix reuses the statistics arrays, so
      // those can stay.
      freemem(m->noise);
      freemem(m->selection);
      m->noise = nullptr;
      m->selection = nullptr;
    }
    ASSERT_EQ(contents(m), model);
    ASSERT_EQ(m->id[2], 102u);
  }
  kill_matrix(m);
}

TEST(Matrix, InfoMatrixAgainstClosedForms) {
  // Column 0: 1..4 (mean 2.5, sdev sqrt(5/3)); column 1 constant; column 2
  // all above 1e14; column 3 all below -1e14.
  Matrix* m = make({{1, 7, 2e14, -3e14}, {2, 7, 3e14, -2e14}, {3, 7, 4e14, -5e14}, {4, 7, 5e14, -4e14}});
  EXPECT_EQ(reports_of([&] { EXPECT_EQ(info_matrix(m), 1); }), "");
  EXPECT_DOUBLE_EQ(m->mean[0], 2.5);
  // The divisor is the row count less one: the squared deviations 2.25, 0.25, 0.25 and 2.25 add up
  // to 5, over 3.
  EXPECT_DOUBLE_EQ(m->sdev[0], std::sqrt(5.0 / 3.0));
  EXPECT_EQ(m->min[0], 1.0);
  EXPECT_EQ(m->max[0], 4.0);
  EXPECT_EQ(m->mean[1], 7.0);
  EXPECT_EQ(m->sdev[1], 0.0);
  EXPECT_EQ(m->min[2], 1e14);  // the start value is never beaten
  EXPECT_EQ(m->max[2], 5e14);
  // The maximum starts at -1e14 in the same way, so it stays there although the largest value of
  // the column is -2e14.
  EXPECT_EQ(m->max[3], -1e14);
  EXPECT_EQ(m->min[3], -5e14);
  // Existing arrays are reused.
  double* mean = m->mean;
  m->data[0] = 5.0;
  EXPECT_EQ(info_matrix(m), 1);
  EXPECT_EQ(m->mean, mean);
  EXPECT_DOUBLE_EQ(m->mean[0], 3.5);
  kill_matrix(m);
}

TEST(Matrix, InfoMatrixOfOneRowAndOfNoRows) {
  Matrix* one = make({{3, -4}});
  // One row is no failure: the call reports, sets each deviation to 1 and still returns 1.
  EXPECT_EQ(reports_of([&] { EXPECT_EQ(info_matrix(one), 1); }),
            " -> info_matrix(): Cannot calculate sdev for 1 row\n");
  EXPECT_EQ(one->mean[1], -4.0);
  EXPECT_EQ(one->min[0], 3.0);
  EXPECT_EQ(one->max[1], -4.0);
  EXPECT_EQ(one->sdev[0], 1.0);
  EXPECT_EQ(one->sdev[1], 1.0);
  kill_matrix(one);

  Matrix* none = alloc_matrix(0, 2);
  EXPECT_EQ(reports_of([&] { EXPECT_EQ(info_matrix(none), 1); }),
            " -> info_matrix(): Cannot calculate sdev for 1 row\n");
  // With no rows the mean is NaN, and the minimum and maximum keep their start values, so the
  // minimum is above the maximum.
  EXPECT_TRUE(std::isnan(none->mean[0]));
  EXPECT_EQ(none->min[0], 1e14);
  EXPECT_EQ(none->max[0], -1e14);
  EXPECT_EQ(none->sdev[0], 1.0);
  kill_matrix(none);

  Matrix* empty = alloc_matrix(3, 0);
  EXPECT_EQ(info_matrix(empty), 0);
  kill_matrix(empty);
  EXPECT_EQ(info_matrix(nullptr), 0);
}

TEST(Matrix, CenterAutoscaleRescale) {
  const Rows values = {{1, 10, 5}, {3, 10, -5}, {8, 10, 0}};
  Matrix* m = make(values);
  ASSERT_EQ(center_matrix(m), 1);
  EXPECT_EQ(contents(m), (Rows{{-3, 0, 5}, {-1, 0, -5}, {4, 0, 0}}));

  // Existing means are used as they stand.
  Matrix* again = make(values);
  ASSERT_EQ(info_matrix(again), 1);
  // center_matrix does not recompute a mean that is present: 1 and 3 become 0 and 2 here, where
  // the true mean of 4 would give -3 and -1. After changing values, call info_matrix before
  // centring.
  again->mean[0] = 1.0;
  ASSERT_EQ(center_matrix(again), 1);
  EXPECT_EQ(again->data[0], 0.0);
  EXPECT_EQ(again->data[3], 2.0);
  kill_matrix(again);
  kill_matrix(m);

  // Column 1 has no deviation: reported once (not per row), left centred.
  m = make(values);
  const std::string reports = reports_of([&] { EXPECT_EQ(autoscale_matrix(m), 1); });
  EXPECT_EQ(reports, " -> autoscale_matrix(): Division by zero error\n");
  const double s0 = std::sqrt(((9.0 + 1.0 + 16.0) / 2.0));
  const double s2 = std::sqrt((25.0 + 25.0) / 2.0);
  EXPECT_DOUBLE_EQ(m->data[0], -3.0 / s0);
  EXPECT_DOUBLE_EQ(m->data[6], 4.0 / s0);
  EXPECT_EQ(m->data[1], 0.0);
  EXPECT_DOUBLE_EQ(m->data[5], -5.0 / s2);
  kill_matrix(m);

  m = make(values);
  // Equal bounds are refused. The values expected after the next call rely on the data being
  // untouched by this one.
  EXPECT_EQ(rescale_matrix(m, 2.0, 2.0), 0);
  ASSERT_EQ(rescale_matrix(m, -1.0, 1.0), 1);
  // Column 0: 1 -> -1, 8 -> 1, 3 -> -1 + 2 * 2/7. Column 1 is constant: lo.
  EXPECT_DOUBLE_EQ(m->data[0], -1.0);
  EXPECT_DOUBLE_EQ(m->data[6], 1.0);
  EXPECT_NEAR(m->data[3], -1.0 + 4.0 / 7.0, 1e-15);
  EXPECT_EQ(m->data[1], -1.0);
  EXPECT_EQ(m->data[4], -1.0);
  EXPECT_DOUBLE_EQ(m->data[2], 1.0);
  EXPECT_DOUBLE_EQ(m->data[5], -1.0);
  EXPECT_NEAR(m->data[8], 0.0, 1e-15);
  kill_matrix(m);
  EXPECT_EQ(center_matrix(nullptr), 0);
  EXPECT_EQ(autoscale_matrix(nullptr), 0);
  EXPECT_EQ(rescale_matrix(nullptr, 0, 1), 0);
}

TEST(Matrix, ColumnInsertDropsStatisticsAndCenterRecomputes) {
  Matrix* m = make({{1, 2}, {3, 4}});
  ASSERT_EQ(info_matrix(m), 1);
  ASSERT_EQ(insert_cols_matrix(m, 1, 1), 1);
  EXPECT_EQ(m->mean, nullptr);
  // The means are computed afresh for three columns, 2, 0 and 3; the dropped array had room for
  // only two.
  ASSERT_EQ(center_matrix(m), 1);
  EXPECT_EQ(contents(m), (Rows{{-1, 0, -1}, {1, 0, 1}}));
  kill_matrix(m);
}

TEST(Matrix, MultShapes) {
  // Ordinary product.
  Matrix* a = make({{1, 2, 3}, {4, 5, 6}});
  Matrix* b = make({{7, 8}, {9, 10}, {11, 12}});
  Matrix* p = mult_matrix(nullptr, a, b);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(contents(p), (Rows{{58, 64}, {139, 154}}));
  kill_matrix(p);

  // 3 x 1 by 3 x 4: a read as a row vector, 1 x 4.
  Matrix* col = make({{1}, {2}, {3}});
  Matrix* wide = make({{1, 0, 2, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}});
  // The inner sizes, 1 and 3, do not match, but the row counts do. The first value is 1*1 + 2*0 +
  // 3*1 = 4.
  p = mult_matrix(nullptr, col, wide);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(contents(p), (Rows{{4, 5, 4, 6}}));
  kill_matrix(p);

  // 2 x 3 by 1 x 3: b's values read as a column vector, 2 x 1.
  Matrix* row = make({{1, -1, 2}});
  // Here the column counts match instead, so each row of a is multiplied with the three values: 1
  // - 2 + 6 = 5 and 4 - 5 + 12 = 11.
  p = mult_matrix(nullptr, a, row);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(contents(p), (Rows{{5}, {11}}));

  // Into a given result of the right shape.
  p->data[0] = p->data[1] = -99.0;
  EXPECT_EQ(mult_matrix(p, a, row), p);
  EXPECT_EQ(contents(p), (Rows{{5}, {11}}));

  // Into a result of another shape: refused, nothing written.
  Matrix* small = make({{-1}});
  EXPECT_EQ(reports_of([&] { EXPECT_EQ(mult_matrix(small, a, b), nullptr); }),
            " -> mult_matrix(): Incompatible dimensions\n");
  EXPECT_EQ(small->data[0], -1.0);

  // 2 x 3 by 4 x 4.
  Matrix* square = alloc_matrix(4, 4);
  EXPECT_EQ(reports_of([&] { EXPECT_EQ(mult_matrix(nullptr, a, square), nullptr); }),
            " -> mult_matrix(): Incompatible dimensions\n");
  EXPECT_EQ(mult_matrix(nullptr, nullptr, a), nullptr);
  EXPECT_EQ(mult_matrix(nullptr, a, nullptr), nullptr);
  // p is listed once, since the call that was given p as its result returned the same record.
  for (Matrix* x : {a, b, col, wide, row, p, small, square}) kill_matrix(x);
}

TEST(Matrix, TransposeAndGram) {
  const Rows values = {{1, 2}, {3, 4}, {5, 6}, {-1, 0.5}};
  Matrix* m = make(values);
  Matrix* t = transpose_matrix(m);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(contents(t), (Rows{{1, 3, 5, -1}, {2, 4, 6, 0.5}}));
  EXPECT_EQ(t->id, nullptr);

  // Every row counts: 1+9+25+1, 2+12+30-0.5, 4+16+36+0.25.
  Matrix* g = gram_matrix(m);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(contents(g), (Rows{{36, 43.5}, {43.5, 56.25}}));
  Matrix* tm = mult_matrix(nullptr, t, m);
  // Exact comparison is sound here because every product and sum is a multiple of 0.25, which a
  // double holds without rounding.
  EXPECT_EQ(contents(tm), contents(g));
  for (Matrix* x : {m, t, g, tm}) kill_matrix(x);
  EXPECT_EQ(transpose_matrix(nullptr), nullptr);
  EXPECT_EQ(gram_matrix(nullptr), nullptr);
}

TEST(Matrix, CopyLabels) {
  Matrix* src = make({{1}, {2}});
  add_labels(src);
  Matrix* dst = make({{0}, {0}});
  copy_matrix_labels(dst, src);
  ASSERT_NE(dst->id, nullptr);
  EXPECT_NE(dst->id, src->id);
  EXPECT_EQ(dst->id[1], 101u);
  EXPECT_EQ(dst->time[0], uint64_t{1} << 40);
  // Source and target are the same record, so releasing the old labels before copying would lose
  // them.
  copy_matrix_labels(dst, dst);  // no change
  EXPECT_EQ(dst->id[1], 101u);

  Matrix* bare = make({{5}, {6}});
  copy_matrix_labels(dst, bare);  // the source has none: the labels go
  EXPECT_EQ(dst->id, nullptr);
  EXPECT_EQ(dst->time, nullptr);
  copy_matrix_labels(nullptr, src);
  copy_matrix_labels(dst, nullptr);
  for (Matrix* x : {src, dst, bare}) kill_matrix(x);
}
