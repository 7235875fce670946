// One-based arrays: the index layout of every allocator over its blocks, the
// views over storage that exists already, and ranges that get no array.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>

#include "support/nrutil.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace {

// Checks that a block of exactly `bytes` bytes starts at `start`: the block
// that malloc gave the allocator. Under AddressSanitizer the size is exact;
// otherwise malloc may round it up.
void expect_block(const void* start, size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
  ASSERT_EQ(__sanitizer_get_ownership(start), 1) << "not the start of a malloc block";
  EXPECT_EQ(__sanitizer_get_allocated_size(start), bytes);
#else
  EXPECT_GE(malloc_usable_size(const_cast<void*>(start)), bytes);
#endif
}

struct Range {
  int32_t nl;
  int32_t nh;
};

// The block of low..high holds high - low + 2 elements and starts at the
// spare element before index low.
constexpr Range kVectorRanges[] = {{1, 5}, {0, 5}, {1, 0}, {-3, 3}, {5, 4}, {100, 102}, {-7, -7}};

template <class T, class Alloc, class Release>
void check_vector_layout(Alloc alloc, Release release) {
  for (const Range& r : kVectorRanges) {
    SCOPED_TRACE(testing::Message() << "range " << r.nl << ".." << r.nh);
    T* v = alloc(r.nl, r.nh);
    ASSERT_NE(v, nullptr);
    const T* first = &v[r.nl];
    const int64_t count = static_cast<int64_t>(r.nh) - r.nl + 2;
    expect_block(first - 1, static_cast<size_t>(count) * sizeof(T));
    // Every index of the range, and the spare, lie in the block.
    for (int32_t i = r.nl - 1; i <= r.nh; ++i) v[i] = static_cast<T>(i + 7);
    for (int32_t i = r.nl; i <= r.nh; ++i) EXPECT_EQ(v[i], static_cast<T>(i + 7));
    release(v, r.nl, r.nh);
  }
}

TEST(OneBasedVectors, IndexLayoutOverTheirBlocks) {
  check_vector_layout<double>(vector, free_vector);
  check_vector_layout<double>(dvector, free_dvector);
  check_vector_layout<int32_t>(ivector, free_ivector);
  check_vector_layout<int32_t>(lvector, free_lvector);
  check_vector_layout<unsigned char>(cvector, free_cvector);
}

TEST(OneBasedVectors, OneToNIsTheBlockItself) {
  double* v = vector(1, 4);
  ASSERT_NE(v, nullptr);
  expect_block(v, 5 * sizeof(double));
  free_vector(v, 1, 4);
}

TEST(OneBasedVectors, RangesWithoutAValidCountGetNone) {
  const Range bad[] = {
      {5, 3},                  // high < low - 1
      {1, INT32_MAX},          // INT32_MAX + 1 elements
      {INT32_MIN, INT32_MAX},  // 2^32 + 1 elements: would wrap in 32 bits
      {INT32_MAX, INT32_MIN},  // a huge negative count
      {1, 300000000},          // 2.4 GB of doubles: past the 32-bit byte limit
  };
  for (const Range& r : bad) {
    SCOPED_TRACE(testing::Message() << "range " << r.nl << ".." << r.nh);
    EXPECT_EQ(vector(r.nl, r.nh), nullptr);
    EXPECT_EQ(dvector(r.nl, r.nh), nullptr);
  }
  EXPECT_EQ(ivector(0, 600000000), nullptr);  // 2.4 GB of 32-bit integers
  EXPECT_EQ(cvector(3, 1), nullptr);
  // Releasing what was never allocated does nothing.
  free_vector(nullptr, 1, 0);
  free_ivector(nullptr, 5, 3);
  free_cvector(nullptr, 0, 0);
  nrerror_hook("allocation failure in vector()");  // prints nothing, ends nothing
}

TEST(OneBasedMatrices, RowsFollowEachOtherInOneBlock) {
  struct Case {
    int32_t nrl, nrh, ncl, nch;
  };
  const Case cases[] = {{1, 2, 1, 3}, {0, 3, 0, 0}, {-2, 1, 5, 9}, {1, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nrl << ".." << c.nrh << " x " << c.ncl << ".." << c.nch);
    const int64_t nrow = c.nrh - c.nrl + 1;
    const int64_t ncol = c.nch - c.ncl + 1;
    double** m = matrix(c.nrl, c.nrh, c.ncl, c.nch);
    ASSERT_NE(m, nullptr);
    expect_block(&m[c.nrl] - 1, static_cast<size_t>(nrow + 1) * sizeof(double*));
    const double* base = &m[c.nrl][c.ncl];
    expect_block(base - 1, static_cast<size_t>(nrow * ncol + 1) * sizeof(double));
    for (int32_t i = c.nrl; i <= c.nrh; ++i) {
      for (int32_t j = c.ncl; j <= c.nch; ++j) {
        EXPECT_EQ(&m[i][j], base + (i - c.nrl) * ncol + (j - c.ncl));
        m[i][j] = i * 100.0 + j;
      }
    }
    free_matrix(m, c.nrl, c.nrh, c.ncl, c.nch);
  }

  double** m = matrix(1, 2, 1, 3);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(&m[1][3] + 1, &m[2][1]);
  free_matrix(m, 1, 2, 1, 3);

  int32_t** im = imatrix(0, 2, 1, 2);
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(&im[0][2] + 1, &im[1][1]);
  expect_block(&im[0][1] - 1, (3 * 2 + 1) * sizeof(int32_t));
  free_imatrix(im, 0, 2, 1, 2);

  double** dm = dmatrix(1, 3, 1, 3);
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(&dm[3][3] - &dm[1][1], 8);
  free_dmatrix(dm, 1, 3, 1, 3);
}

TEST(OneBasedMatrices, ExchangedRowPointersAndEmptyMatricesStillRelease) {
  // Row exchange is what pivoting callers do; the release must still free
  // the element block (LeakSanitizer checks it at exit).
  double** m = matrix(1, 3, 1, 2);
  ASSERT_NE(m, nullptr);
  double* t = m[1];
  m[1] = m[3];
  m[3] = t;
  free_matrix(m, 1, 3, 1, 2);

  double** empty = matrix(1, 0, 1, 4);  // no rows
  ASSERT_NE(empty, nullptr);
  free_matrix(empty, 1, 0, 1, 4);
  double** narrow = matrix(1, 2, 1, 0);  // rows without columns
  ASSERT_NE(narrow, nullptr);
  free_matrix(narrow, 1, 2, 1, 0);
}

TEST(OneBasedMatrices, InvalidRangesGetNoneAndHoldNothing) {
  EXPECT_EQ(matrix(1, 2, 5, 3), nullptr);            // negative column count
  EXPECT_EQ(matrix(3, 1, 1, 2), nullptr);            // negative row count
  EXPECT_EQ(matrix(1, 100000, 1, 100000), nullptr);  // 10^10 elements
  EXPECT_EQ(imatrix(INT32_MIN, INT32_MAX, 1, 1), nullptr);
  EXPECT_EQ(dmatrix(1, 1, INT32_MIN, INT32_MAX), nullptr);
  free_matrix(nullptr, 1, 2, 1, 2);
  free_imatrix(nullptr, 1, 2, 1, 2);
}

TEST(OneBasedTensor, ElementsInRowColumnDepthOrder) {
  struct Case {
    int32_t nrl, nrh, ncl, nch, ndl, ndh;
  };
  const Case cases[] = {{1, 2, 1, 3, 1, 4}, {0, 1, -1, 1, 2, 3}, {1, 1, 1, 1, 1, 1}};
  for (const Case& c : cases) {
    const int64_t nrow = c.nrh - c.nrl + 1;
    const int64_t ncol = c.nch - c.ncl + 1;
    const int64_t ndep = c.ndh - c.ndl + 1;
    double*** t = f3tensor(c.nrl, c.nrh, c.ncl, c.nch, c.ndl, c.ndh);
    ASSERT_NE(t, nullptr);
    expect_block(&t[c.nrl] - 1, static_cast<size_t>(nrow + 1) * sizeof(double**));
    expect_block(&t[c.nrl][c.ncl] - 1, static_cast<size_t>(nrow * ncol + 1) * sizeof(double*));
    const double* base = &t[c.nrl][c.ncl][c.ndl];
    expect_block(base - 1, static_cast<size_t>(nrow * ncol * ndep + 1) * sizeof(double));
    for (int32_t i = c.nrl; i <= c.nrh; ++i) {
      for (int32_t j = c.ncl; j <= c.nch; ++j) {
        EXPECT_EQ(&t[i][j] - &t[c.nrl][c.ncl], (i - c.nrl) * ncol + (j - c.ncl));
        for (int32_t k = c.ndl; k <= c.ndh; ++k) {
          EXPECT_EQ(&t[i][j][k], base + ((i - c.nrl) * ncol + (j - c.ncl)) * ndep + (k - c.ndl));
          t[i][j][k] = 1.0;
        }
      }
    }
    free_f3tensor(t, c.nrl, c.nrh, c.ncl, c.nch, c.ndl, c.ndh);
  }
  // A block that cannot be had releases the ones already taken.
  EXPECT_EQ(f3tensor(1, 2, 1, 2, 1, 300000000), nullptr);
  EXPECT_EQ(f3tensor(1, 70000, 1, 70000, 1, 1), nullptr);
  EXPECT_EQ(f3tensor(1, 2, 3, 1, 1, 1), nullptr);
  free_f3tensor(nullptr, 1, 1, 1, 1, 1, 1);
}

TEST(OneBasedViews, ConvertMatrixOverAFlatArray) {
  double a[6] = {0, 1, 2, 3, 4, 5};
  double** m = convert_matrix(a, 1, 2, 1, 3);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(&m[2][1], &a[3]);
  for (int32_t i = 1; i <= 2; ++i) {
    for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(&m[i][j], &a[(i - 1) * 3 + (j - 1)]);
  }
  expect_block(&m[1] - 1, 3 * sizeof(double*));
  free_convert_matrix(m, 1, 2, 1, 3);

  double** z = convert_matrix(a, 0, 1, 0, 2);  // index-0 bounds: [i][j] is a[3i + j]
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(&z[1][2], &a[5]);
  free_convert_matrix(z, 0, 1, 0, 2);
  EXPECT_EQ(convert_matrix(a, 1, 2, 3, 1), nullptr);
}

TEST(OneBasedViews, SubmatrixRenumbersRowsAndColumns) {
  double** m = matrix(1, 4, 1, 5);
  ASSERT_NE(m, nullptr);
  double** s = submatrix(m, 2, 3, 2, 4, 1, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(&s[1][1], &m[2][2]);
  for (int32_t i = 2; i <= 3; ++i) {
    for (int32_t k = 2; k <= 4; ++k) EXPECT_EQ(&s[1 + (i - 2)][1 + (k - 2)], &m[i][k]);
  }
  expect_block(&s[1] - 1, 3 * sizeof(double*));
  free_submatrix(s, 1, 2, 1, 3);

  double** t = submatrix(m, 1, 4, 3, 5, 10, -2);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(&t[10][-2], &m[1][3]);
  EXPECT_EQ(&t[13][0], &m[4][5]);
  free_submatrix(t, 10, 13, -2, 0);
  EXPECT_EQ(submatrix(m, 3, 1, 1, 1, 1, 1), nullptr);
  free_matrix(m, 1, 4, 1, 5);
}

}  // namespace
