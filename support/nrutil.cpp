// One-based numeric arrays over malloc blocks (see nrutil.h).
#include "support/nrutil.h"

#include <cstdlib>

namespace {

// No block of these arrays may pass the 32-bit signed limits, in elements or
// bytes, so every count and size is the same on 32- and 64-bit builds.
constexpr int64_t kMaxCount = INT32_MAX;

// A block of count elements, or nullptr when count is out of range or malloc
// has no memory for it.
template <class T>
T* alloc_block(int64_t count) {
  if (count < 1 || count > kMaxCount || count > kMaxCount / static_cast<int64_t>(sizeof(T))) {
    return nullptr;
  }
  return static_cast<T*>(std::malloc(static_cast<size_t>(count) * sizeof(T)));
}

// p moved by n elements. The pointers that one-based arrays hand out lie
// outside their blocks (v[low] is the block's second element for any low),
// which plain pointer arithmetic may not form; address arithmetic wraps in
// the width of a pointer and indexing from the result lands in the block.
template <class T>
T* shift(T* p, int64_t n) {
  return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(p) +
                              static_cast<uintptr_t>(n * static_cast<int64_t>(sizeof(T))));
}

template <class T>
T* alloc_vector(int32_t nl, int32_t nh, const char* message) {
  T* block = alloc_block<T>(static_cast<int64_t>(nh) - nl + 2);
  if (!block) {
    nrerror_hook(message);
    return nullptr;
  }
  return shift(block, 1 - static_cast<int64_t>(nl));
}

template <class T>
void release_vector(T* v, int32_t nl) {
  if (v) std::free(shift(v, static_cast<int64_t>(nl) - 1));
}

// Rows and columns of a request: each count must lie in 0..INT32_MAX.
bool count_ok(int64_t count) { return count >= 0 && count <= kMaxCount; }

// The spare slot before row nrl of a matrix keeps the element block's
// address, so the release finds the block even for a matrix without rows or
// after a caller has exchanged row pointers.
template <class T>
T** alloc_matrix(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch) {
  const int64_t nrow = static_cast<int64_t>(nrh) - nrl + 1;
  const int64_t ncol = static_cast<int64_t>(nch) - ncl + 1;
  T** rows = count_ok(nrow) ? alloc_block<T*>(nrow + 1) : nullptr;
  if (!rows) {
    nrerror_hook("allocation failure 1 in matrix()");
    return nullptr;
  }
  T* elems = count_ok(ncol) ? alloc_block<T>(nrow * ncol + 1) : nullptr;
  if (!elems) {
    nrerror_hook("allocation failure 2 in matrix()");
    std::free(rows);
    return nullptr;
  }
  rows[0] = elems;
  for (int64_t r = 0; r < nrow; ++r) rows[1 + r] = shift(elems, 1 + r * ncol - ncl);
  return shift(rows, 1 - static_cast<int64_t>(nrl));
}

template <class T>
void release_matrix(T** m, int32_t nrl) {
  if (!m) return;
  T** rows = shift(m, static_cast<int64_t>(nrl) - 1);
  std::free(rows[0]);
  std::free(rows);
}

// The row-pointer block of a view: nrow + 1 pointers, the spare one unused.
double** alloc_view(int64_t nrow, const char* message) {
  double** rows = count_ok(nrow) ? alloc_block<double*>(nrow + 1) : nullptr;
  if (!rows) {
    nrerror_hook(message);
    return nullptr;
  }
  rows[0] = nullptr;
  return rows;
}

}  // namespace

void nrerror_hook(const char* message) { (void)message; }

double* vector(int32_t nl, int32_t nh) {
  return alloc_vector<double>(nl, nh, "allocation failure in vector()");
}
double* dvector(int32_t nl, int32_t nh) {
  return alloc_vector<double>(nl, nh, "allocation failure in dvector()");
}
int32_t* ivector(int32_t nl, int32_t nh) {
  return alloc_vector<int32_t>(nl, nh, "allocation failure in ivector()");
}
int32_t* lvector(int32_t nl, int32_t nh) {
  return alloc_vector<int32_t>(nl, nh, "allocation failure in lvector()");
}
unsigned char* cvector(int32_t nl, int32_t nh) {
  return alloc_vector<unsigned char>(nl, nh, "allocation failure in cvector()");
}

void free_vector(double* v, int32_t nl, int32_t) { release_vector(v, nl); }
void free_dvector(double* v, int32_t nl, int32_t) { release_vector(v, nl); }
void free_ivector(int32_t* v, int32_t nl, int32_t) { release_vector(v, nl); }
void free_lvector(int32_t* v, int32_t nl, int32_t) { release_vector(v, nl); }
void free_cvector(unsigned char* v, int32_t nl, int32_t) { release_vector(v, nl); }

double** matrix(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch) {
  return alloc_matrix<double>(nrl, nrh, ncl, nch);
}
double** dmatrix(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch) {
  return alloc_matrix<double>(nrl, nrh, ncl, nch);
}
int32_t** imatrix(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch) {
  return alloc_matrix<int32_t>(nrl, nrh, ncl, nch);
}
void free_matrix(double** m, int32_t nrl, int32_t, int32_t, int32_t) { release_matrix(m, nrl); }
void free_dmatrix(double** m, int32_t nrl, int32_t, int32_t, int32_t) { release_matrix(m, nrl); }
void free_imatrix(int32_t** m, int32_t nrl, int32_t, int32_t, int32_t) { release_matrix(m, nrl); }

// The spare slot before row nrl keeps the column-pointer block, whose own
// spare slot keeps the element block, as for matrix().
double*** f3tensor(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch, int32_t ndl, int32_t ndh) {
  const int64_t nrow = static_cast<int64_t>(nrh) - nrl + 1;
  const int64_t ncol = static_cast<int64_t>(nch) - ncl + 1;
  const int64_t ndep = static_cast<int64_t>(ndh) - ndl + 1;
  double*** rows = count_ok(nrow) ? alloc_block<double**>(nrow + 1) : nullptr;
  if (!rows) {
    nrerror_hook("allocation failure 1 in f3tensor()");
    return nullptr;
  }
  const int64_t ncell = count_ok(ncol) ? nrow * ncol : -1;
  double** cols = count_ok(ncell) ? alloc_block<double*>(ncell + 1) : nullptr;
  if (!cols) {
    nrerror_hook("allocation failure 2 in f3tensor()");
    std::free(rows);
    return nullptr;
  }
  double* elems = count_ok(ndep) ? alloc_block<double>(ncell * ndep + 1) : nullptr;
  if (!elems) {
    nrerror_hook("allocation failure 3 in f3tensor()");
    std::free(cols);
    std::free(rows);
    return nullptr;
  }
  rows[0] = cols;
  cols[0] = elems;
  for (int64_t r = 0; r < nrow; ++r) {
    rows[1 + r] = shift(cols, 1 + r * ncol - ncl);
    for (int64_t c = 0; c < ncol; ++c) {
      cols[1 + r * ncol + c] = shift(elems, 1 + (r * ncol + c) * ndep - ndl);
    }
  }
  return shift(rows, 1 - static_cast<int64_t>(nrl));
}

void free_f3tensor(double*** t, int32_t nrl, int32_t, int32_t, int32_t, int32_t, int32_t) {
  if (!t) return;
  double*** rows = shift(t, static_cast<int64_t>(nrl) - 1);
  double** cols = rows[0];
  std::free(cols[0]);
  std::free(cols);
  std::free(rows);
}

double** submatrix(double** a, int32_t oldrl, int32_t oldrh, int32_t oldcl, int32_t,
                   int32_t newrl, int32_t newcl) {
  const int64_t nrow = static_cast<int64_t>(oldrh) - oldrl + 1;
  double** rows = alloc_view(nrow, "allocation failure in submatrix()");
  if (!rows) return nullptr;
  const int64_t coff = static_cast<int64_t>(oldcl) - newcl;
  for (int64_t r = 0; r < nrow; ++r) rows[1 + r] = shift(a[oldrl + r], coff);
  return shift(rows, 1 - static_cast<int64_t>(newrl));
}

double** convert_matrix(double* a, int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch) {
  const int64_t nrow = static_cast<int64_t>(nrh) - nrl + 1;
  const int64_t ncol = static_cast<int64_t>(nch) - ncl + 1;
  const char* message = "allocation failure in convert_matrix()";
  if (!count_ok(ncol)) {
    nrerror_hook(message);
    return nullptr;
  }
  double** rows = alloc_view(nrow, message);
  if (!rows) return nullptr;
  for (int64_t r = 0; r < nrow; ++r) rows[1 + r] = shift(a, r * ncol - ncl);
  return shift(rows, 1 - static_cast<int64_t>(nrl));
}

void free_submatrix(double** b, int32_t nrl, int32_t, int32_t, int32_t) { release_vector(b, nrl); }
void free_convert_matrix(double** b, int32_t nrl, int32_t, int32_t, int32_t) {
  release_vector(b, nrl);
}
