// Matrix records: construction and release, row and column insertion and
// deletion, per-column statistics and the in-memory arithmetic.
#include "support/matrix.h"

#include <cmath>
#include <cstring>

#include "support/error.h"
#include "support/memory.h"

namespace {

int64_t value_count(const Matrix* m) { return static_cast<int64_t>(m->rows) * m->cols; }

// getmem for count elements of T, the byte count checked in 64 bits.
template <class T>
T* grow_array(T* block, int64_t count) {
  return static_cast<T*>(getmem_array(block, count, sizeof(T)));
}

template <class T>
T* copy_array(const T* source, int64_t count) {
  T* copy = grow_array<T>(nullptr, count);
  if (copy != nullptr && count > 0) std::memcpy(copy, source, static_cast<size_t>(count) * sizeof(T));
  return copy;
}

// Shrinks *block to count elements. A count of 0 releases the block (false,
// as getmem gives none); a shrink that fails keeps the old block, which is
// still valid and large enough (false).
template <class T>
bool shrink_array(T** block, int64_t count) {
  if (count == 0 && *block == nullptr) return true;
  if (count == 0) {
    freemem(*block);
    *block = nullptr;
    return false;
  }
  T* smaller = grow_array(*block, count);
  if (smaller == nullptr) return false;
  *block = smaller;
  return true;
}

// Resizes a matrix's data block to count values with getmem's rules: a
// count of 0 releases the block and fails (as getmem gives none), a failed
// growth keeps the old block and fails.
bool resize_data(Matrix* m, int64_t count) {
  double* data = grow_array(m->data, count);
  if (data == nullptr) {
    if (count == 0) m->data = nullptr;  // released by getmem
    return false;
  }
  m->data = data;
  return true;
}

template <class T>
void release(T** block) {
  freemem(*block);
  *block = nullptr;
}

// Opens a gap of n entries at pos in an array that already holds old_count +
// n entries, and fills it with zeros.
template <class T>
void open_gap(T* a, int64_t old_count, int64_t pos, int64_t n) {
  if (pos < old_count) {
    std::memmove(a + pos + n, a + pos, static_cast<size_t>(old_count - pos) * sizeof(T));
  }
  for (int64_t i = pos; i < pos + n; ++i) a[i] = T{};
}

// Closes the gap of n entries at pos in an array of old_count entries.
template <class T>
void close_gap(T* a, int64_t old_count, int64_t pos, int64_t n) {
  if (pos + n < old_count) {
    std::memmove(a + pos, a + pos + n, static_cast<size_t>(old_count - pos - n) * sizeof(T));
  }
}

}  // namespace

Matrix* alloc_matrix(int32_t rows, int32_t cols) {
  if (rows < 0 || cols < 0) return nullptr;
  Matrix* m = static_cast<Matrix*>(getmem(nullptr, sizeof(Matrix)));
  if (m == nullptr) return nullptr;
  *m = Matrix{};
  m->data = grow_array<double>(nullptr, static_cast<int64_t>(rows) * cols);
  if (m->data == nullptr) {
    freemem(m);
    return nullptr;
  }
  m->rows = rows;
  m->cols = cols;
  return m;
}

Matrix* copy_matrix(const Matrix* src) {
  if (src == nullptr) return nullptr;
  Matrix* m = alloc_matrix(src->rows, src->cols);
  if (m == nullptr) return nullptr;
  const int64_t count = value_count(src);
  if (count > 0) {
    if (src->data != nullptr) {
      std::memcpy(m->data, src->data, static_cast<size_t>(count) * sizeof(double));
    } else {
      std::memset(m->data, 0, static_cast<size_t>(count) * sizeof(double));
    }
  }
  if (src->rows > 0) {
    if (src->id != nullptr) m->id = copy_array(src->id, src->rows);
    if (src->time != nullptr) m->time = copy_array(src->time, src->rows);
  }
  return m;
}

void kill_matrix(Matrix* m) {
  if (m == nullptr) return;
  freemem(m->data);
  freemem(m->mean);
  freemem(m->min);
  freemem(m->max);
  freemem(m->sdev);
  freemem(m->noise);
  freemem(m->selection);
  freemem(m->id);
  freemem(m->time);
  freemem(m);
}

int32_t insert_rows_matrix(Matrix* m, int32_t pos, int32_t n) {
  if (m == nullptr || pos < 0 || pos > m->rows || n < 1) return 0;
  const int64_t old_rows = m->rows;
  const int64_t new_rows = old_rows + n;
  if (new_rows > INT32_MAX) return 0;
  const int64_t cols = m->cols;

  // Every array grows before anything moves, so a failure leaves the matrix
  // as it was (an array that already grew only has spare room).
  if (m->id != nullptr) {
    uint32_t* id = grow_array(m->id, new_rows);
    if (id == nullptr) return 0;
    m->id = id;
  }
  if (m->time != nullptr) {
    uint64_t* time = grow_array(m->time, new_rows);
    if (time == nullptr) return 0;
    m->time = time;
  }
  // A matrix without columns grows to 0 values, which releases its block.
  if (!resize_data(m, new_rows * cols)) return 0;
  open_gap(m->data, old_rows * cols, pos * cols, n * cols);
  if (m->id != nullptr) open_gap(m->id, old_rows, pos, n);
  if (m->time != nullptr) open_gap(m->time, old_rows, pos, n);
  m->rows = static_cast<int32_t>(new_rows);
  return 1;
}

int32_t delete_rows_matrix(Matrix* m, int32_t pos, int32_t n) {
  if (m == nullptr || pos < 0 || pos >= m->rows || n < 1) return 0;
  // Rows beyond the end cannot be deleted; refuse rather than let the count
  // fall below pos.
  if (static_cast<int64_t>(pos) + n > m->rows) return 0;
  const int64_t old_rows = m->rows;
  const int64_t new_rows = old_rows - n;
  const int64_t cols = m->cols;
  int32_t ok = 1;

  if (m->data != nullptr) close_gap(m->data, old_rows * cols, pos * cols, n * cols);
  m->rows = static_cast<int32_t>(new_rows);
  // No values left: the block is released and the operation fails, as
  // getmem's release does.
  if (!shrink_array(&m->data, new_rows * cols)) ok = 0;
  if (m->id != nullptr) {
    close_gap(m->id, old_rows, pos, n);
    if (!shrink_array(&m->id, new_rows)) ok = 0;
  }
  if (m->time != nullptr) {
    close_gap(m->time, old_rows, pos, n);
    if (!shrink_array(&m->time, new_rows)) ok = 0;
  }
  return ok;
}

int32_t insert_cols_matrix(Matrix* m, int32_t pos, int32_t n) {
  if (m == nullptr || pos < 0 || pos > m->cols || n < 1) return 0;
  const int64_t old_cols = m->cols;
  const int64_t new_cols = old_cols + n;
  if (new_cols > INT32_MAX) return 0;
  const int64_t rows = m->rows;

  // A matrix without rows grows to 0 values, which releases its block.
  if (!resize_data(m, rows * new_cols)) return 0;
  double* data = m->data;
  // Last row first: every row moves to a higher place, so the rows not yet
  // visited are never overwritten.
  for (int64_t r = rows - 1; r >= 0; --r) {
    double* from = data + r * old_cols;
    double* to = data + r * new_cols;
    std::memmove(to + pos + n, from + pos, static_cast<size_t>(old_cols - pos) * sizeof(double));
    std::memmove(to, from, static_cast<size_t>(pos) * sizeof(double));
    for (int64_t c = pos; c < pos + n; ++c) to[c] = 0.0;
  }
  m->cols = static_cast<int32_t>(new_cols);
  // Per-column arrays no longer match the columns.
  release(&m->mean);
  release(&m->min);
  release(&m->max);
  release(&m->sdev);
  release(&m->noise);
  release(&m->selection);
  return 1;
}

int32_t info_matrix(Matrix* m) {
  if (m == nullptr || m->data == nullptr || m->cols == 0) return 0;
  const int64_t rows = m->rows;
  const int64_t cols = m->cols;

  // All four arrays or none: a half-made set would leave uninitialised
  // means behind for center_matrix to use.
  double* fresh[4] = {nullptr, nullptr, nullptr, nullptr};
  double** fields[4] = {&m->mean, &m->min, &m->max, &m->sdev};
  for (int32_t i = 0; i < 4; ++i) {
    if (*fields[i] != nullptr) continue;
    fresh[i] = grow_array<double>(nullptr, cols);
    if (fresh[i] == nullptr) {
      for (int32_t j = 0; j < i; ++j) freemem(fresh[j]);
      return 0;
    }
  }
  for (int32_t i = 0; i < 4; ++i) {
    if (fresh[i] != nullptr) *fields[i] = fresh[i];
  }
  double* mean = m->mean;
  double* min = m->min;
  double* max = m->max;
  double* sdev = m->sdev;

  for (int64_t c = 0; c < cols; ++c) {
    sdev[c] = 0.0;
    mean[c] = 0.0;
    min[c] = 1e14;
    max[c] = -1e14;
  }
  for (int64_t r = 0; r < rows; ++r) {
    const double* row = m->data + r * cols;
    for (int64_t c = 0; c < cols; ++c) {
      const double x = row[c];
      mean[c] += x;
      if (x > max[c]) max[c] = x;
      if (min[c] > x) min[c] = x;
    }
  }
  for (int64_t c = 0; c < cols; ++c) mean[c] /= static_cast<double>(rows);

  if (rows >= 2) {
    for (int64_t r = 0; r < rows; ++r) {
      const double* row = m->data + r * cols;
      for (int64_t c = 0; c < cols; ++c) {
        const double d = row[c] - mean[c];
        sdev[c] += d * d;
      }
    }
    for (int64_t c = 0; c < cols; ++c) {
      sdev[c] = sdev[c] != 0.0 ? std::sqrt(sdev[c] / static_cast<double>(rows - 1)) : 0.0;
    }
  } else {
    report_error("Cannot calculate sdev for 1 row", "info_matrix()", ERR_TEXT);
    for (int64_t c = 0; c < cols; ++c) sdev[c] = 1.0;
  }
  return 1;
}

int32_t center_matrix(Matrix* m) {
  if (m == nullptr || m->data == nullptr) return 0;
  if (m->mean == nullptr && !info_matrix(m)) return 0;
  const int64_t cols = m->cols;
  for (int64_t r = 0; r < m->rows; ++r) {
    double* row = m->data + r * cols;
    for (int64_t c = 0; c < cols; ++c) row[c] -= m->mean[c];
  }
  return 1;
}

int32_t autoscale_matrix(Matrix* m) {
  if (!center_matrix(m)) return 0;
  if (m->sdev == nullptr) return 0;
  const int64_t cols = m->cols;
  for (int64_t r = 0; r < m->rows; ++r) {
    double* row = m->data + r * cols;
    for (int64_t c = 0; c < cols; ++c) {
      if (m->sdev[c] != 0.0) {
        row[c] /= m->sdev[c];
      } else if (r == 0) {
        report_error("Division by zero error", "autoscale_matrix()", ERR_TEXT);
      }
    }
  }
  return 1;
}

int32_t rescale_matrix(Matrix* m, double lo, double hi) {
  const double range = hi - lo;
  if (range == 0.0) return 0;
  if (!info_matrix(m)) return 0;
  const int64_t cols = m->cols;
  for (int64_t c = 0; c < cols; ++c) {
    const double d = m->max[c] - m->min[c];
    for (int64_t r = 0; r < m->rows; ++r) {
      double& x = m->data[r * cols + c];
      if (d == 0.0) {
        // A constant column: every value equals the minimum, which the map
        // sends to lo.
        x = lo;
      } else {
        const double offset = lo - m->min[c] * range / d;
        x = offset + x * range / d;
      }
    }
  }
  return 1;
}

Matrix* mult_matrix(Matrix* result, const Matrix* a, const Matrix* b) {
  if (a == nullptr || b == nullptr) return nullptr;
  if ((value_count(a) > 0 && a->data == nullptr) || (value_count(b) > 0 && b->data == nullptr)) {
    return nullptr;
  }
  int32_t out_rows = 0;
  int32_t out_cols = 0;
  int32_t inner = 0;
  if (a->cols == b->rows) {
    out_rows = a->rows;  // the ordinary product
    out_cols = b->cols;
    inner = a->cols;
  } else if (a->cols == 1 && a->rows == b->rows) {
    out_rows = 1;  // a read as a row vector
    out_cols = b->cols;
    inner = a->rows;
  } else if ((b->rows == 1 || b->cols == 1) && b->cols == a->cols) {
    out_rows = a->rows;  // b's values read as a column vector
    out_cols = 1;
    inner = a->cols;
  } else {
    report_error("Incompatible dimensions", "mult_matrix()", ERR_TEXT);
    return nullptr;
  }
  if (result == nullptr) {
    result = alloc_matrix(out_rows, out_cols);
    if (result == nullptr) return nullptr;
  } else if (result->rows != out_rows || result->cols != out_cols ||
             (value_count(result) > 0 && result->data == nullptr)) {
    // Writing the product into a matrix of another shape would run past it.
    report_error("Incompatible dimensions", "mult_matrix()", ERR_TEXT);
    return nullptr;
  }
  for (int64_t i = 0; i < out_rows; ++i) {
    for (int64_t j = 0; j < out_cols; ++j) {
      double sum = 0.0;
      for (int64_t k = 0; k < inner; ++k) sum += a->data[i * inner + k] * b->data[k * out_cols + j];
      result->data[i * out_cols + j] = sum;
    }
  }
  return result;
}

Matrix* transpose_matrix(const Matrix* m) {
  if (m == nullptr || m->data == nullptr) return nullptr;
  Matrix* t = alloc_matrix(m->cols, m->rows);
  if (t == nullptr) return nullptr;
  const int64_t rows = m->rows;
  const int64_t cols = m->cols;
  for (int64_t i = 0; i < cols; ++i) {
    for (int64_t j = 0; j < rows; ++j) t->data[i * rows + j] = m->data[j * cols + i];
  }
  return t;
}

Matrix* gram_matrix(const Matrix* m) {
  if (m == nullptr || m->data == nullptr) return nullptr;
  Matrix* g = alloc_matrix(m->cols, m->cols);
  if (g == nullptr) return nullptr;
  const int64_t cols = m->cols;
  for (int64_t i = 0; i < cols; ++i) {
    for (int64_t j = i; j < cols; ++j) {
      double sum = 0.0;
      for (int64_t k = 0; k < m->rows; ++k) sum += m->data[k * cols + i] * m->data[k * cols + j];
      g->data[i * cols + j] = sum;
      g->data[j * cols + i] = sum;
    }
  }
  return g;
}

void copy_matrix_labels(Matrix* dst, const Matrix* src) {
  // dst == src: releasing dst's labels would release the ones to be copied.
  if (dst == nullptr || src == nullptr || dst == src) return;
  release(&dst->id);
  release(&dst->time);
  const int64_t rows = src->rows > 0 ? src->rows : 0;
  if (src->id != nullptr) dst->id = copy_array(src->id, rows);
  if (src->time != nullptr) dst->time = copy_array(src->time, rows);
}
