// The matrix reader's storage on large files: rows that cross many growths
// read back exactly, the storage grows a number of times that follows the
// logarithm of the rows (not the rows themselves), and an allocation that
// fails anywhere in the read releases everything the reader held.
//
// The C library's malloc, realloc and free are wrapped at link time for this
// binary (tests/CMakeLists.txt): while a test arms the hook, the calls are
// counted, the blocks they give out are tracked, and one chosen call fails.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/matrix.h"
#include "support/matrix_io.h"

extern "C" {
void* __real_malloc(size_t size);
void* __real_realloc(void* block, size_t size);
void __real_free(void* block);
}

namespace alloc_hook {

bool armed = false;
// Calls that may fail (malloc, and realloc of a live block to a new size),
// counted from the arming; the one with this number fails (-1: none), and
// with fail_on every later one too.
int64_t calls = 0;
int64_t fail_at = -1;
bool fail_on = false;

// Blocks given out while armed and not yet released.
constexpr int LIVE_MAX = 64;
void* live[LIVE_MAX];
int live_count = 0;
bool live_overflow = false;

void add(void* p) {
  if (live_count < LIVE_MAX) {
    live[live_count++] = p;
  } else {
    live_overflow = true;
  }
}

// Forgets p; blocks from before the arming are not tracked.
void remove(void* p) {
  for (int i = 0; i < live_count; ++i) {
    if (live[i] == p) {
      live[i] = live[--live_count];
      return;
    }
  }
}

bool fails_now() {
  const int64_t call = calls++;
  return fail_at >= 0 && (call == fail_at || (fail_on && call > fail_at));
}

void arm(int64_t fail, bool and_later) {
  calls = 0;
  fail_at = fail;
  fail_on = and_later;
  live_count = 0;
  live_overflow = false;
  armed = true;
}

}  // namespace alloc_hook

extern "C" void* __wrap_malloc(size_t size) {
  if (!alloc_hook::armed) return __real_malloc(size);
  if (alloc_hook::fails_now()) return nullptr;
  void* p = __real_malloc(size);
  if (p != nullptr) alloc_hook::add(p);
  return p;
}

extern "C" void* __wrap_realloc(void* block, size_t size) {
  if (!alloc_hook::armed) return __real_realloc(block, size);
  if (block == nullptr) return __wrap_malloc(size);
  if (size == 0) {
    alloc_hook::remove(block);
    return __real_realloc(block, size);
  }
  if (alloc_hook::fails_now()) return nullptr;
  void* p = __real_realloc(block, size);
  if (p != nullptr) {
    alloc_hook::remove(block);
    alloc_hook::add(p);
  }
  return p;
}

extern "C" void __wrap_free(void* block) {
  if (alloc_hook::armed && block != nullptr) alloc_hook::remove(block);
  __real_free(block);
}

namespace {

// Row r of a test file: cols values that read back exactly (multiples of
// 1/8), the id r + 1 and the time 7r + 1, both in hexadecimal.
double value_at(int64_t r, int32_t c) { return static_cast<double>((r * 31 + c * 7) % 977) * 0.125 - 40.0; }
uint32_t id_at(int64_t r) { return static_cast<uint32_t>(r + 1); }
uint32_t time_at(int64_t r) { return static_cast<uint32_t>(7 * r + 1); }

FILE* file_of(int64_t rows, int32_t cols) {
  std::string text = "# rows that cross many growths of the reader's storage\n";
  char piece[64];
  for (int64_t r = 0; r < rows; ++r) {
    std::snprintf(piece, sizeof piece, "?%X @%X", id_at(r), time_at(r));
    text += piece;
    for (int32_t c = 0; c < cols; ++c) {
      std::snprintf(piece, sizeof piece, " %.3f", value_at(r, c));
      text += piece;
    }
    text += '\n';
  }
  FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

// Reads the file with the hook armed to fail call fail_at (-1: none), and
// with and_later every call after it.
Matrix* read_armed(FILE* f, int64_t fail_at, bool and_later = false) {
  std::rewind(f);
  alloc_hook::arm(fail_at, and_later);
  Matrix* m = fload_matrix(f);
  alloc_hook::armed = false;
  return m;
}

// The reader's line buffer lives for the process: it is taken before any
// hook is armed, so the tracking sees only what one read takes.
void take_line_buffer() {
  FILE* f = file_of(1, 1);
  kill_matrix(fload_matrix(f));
  std::fclose(f);
}

void expect_rows(const Matrix* m, int64_t rows, int32_t cols) {
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->rows, rows);
  ASSERT_EQ(m->cols, cols);
  int64_t wrong_values = 0;
  int64_t wrong_labels = 0;
  for (int64_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) wrong_values += m->data[r * cols + c] != value_at(r, c);
    wrong_labels += m->id[r] != id_at(r) || m->time[r] != time_at(r);
  }
  EXPECT_EQ(wrong_values, 0);
  EXPECT_EQ(wrong_labels, 0);
}

struct Shape {
  int64_t rows;
  int32_t cols;
};

TEST(MatrixGrowth, RowsAcrossManyGrowthsReadBackExactly) {
  // One value a row (ids and times grow fastest), the widest rows (one row
  // fills the starting value storage), and a middle shape.
  for (const Shape shape : {Shape{100000, 1}, Shape{300, 1000}, Shape{20000, 3}}) {
    SCOPED_TRACE(testing::Message() << shape.rows << " x " << shape.cols);
    FILE* f = file_of(shape.rows, shape.cols);
    Matrix* m = fload_matrix(f);
    std::fclose(f);
    expect_rows(m, shape.rows, shape.cols);
    kill_matrix(m);
  }
}

// Fixed growth steps would realloc the storage some 500 times for 100,000
// rows and 50 times for 10,000; geometric growth (by half each time) adds
// only log(10) / log(1.5), under 6, growths of each array per tenfold.
TEST(MatrixGrowth, GrowthsFollowTheLogarithmOfTheRows) {
  take_line_buffer();
  int64_t calls[2] = {0, 0};
  const int64_t rows[2] = {10000, 100000};
  for (int i = 0; i < 2; ++i) {
    FILE* f = file_of(rows[i], 1);
    Matrix* m = read_armed(f, -1);
    calls[i] = alloc_hook::calls;
    std::fclose(f);
    expect_rows(m, rows[i], 1);
    kill_matrix(m);
  }
  // Three arrays, each grown at most six more times for ten times the rows.
  EXPECT_LE(calls[1] - calls[0], 3 * 6) << calls[0] << " then " << calls[1] << " calls";
  EXPECT_LE(calls[1], 60);
}

// Allocation fails from each call of a read on: a failed start or growth
// (or the matrix itself) gives no matrix and leaves nothing held; failed
// trims at the end keep the larger blocks and give the whole matrix.
TEST(MatrixGrowth, FailureAnywhereReleasesEverything) {
  take_line_buffer();
  constexpr int64_t ROWS = 30000;
  FILE* f = file_of(ROWS, 2);
  Matrix* whole = read_armed(f, -1);
  const int64_t total = alloc_hook::calls;
  ASSERT_NE(whole, nullptr);
  kill_matrix(whole);
  ASSERT_GT(total, 10);
  int64_t failed_reads = 0;
  for (int64_t fail = 0; fail < total; ++fail) {
    SCOPED_TRACE(testing::Message() << "allocations from " << fail << " of " << total << " fail");
    Matrix* m = read_armed(f, fail, true);
    ASSERT_FALSE(alloc_hook::live_overflow);
    if (m == nullptr) {
      ++failed_reads;
      EXPECT_EQ(alloc_hook::live_count, 0);
    } else {
      expect_rows(m, ROWS, 2);
      alloc_hook::armed = true;
      kill_matrix(m);
      alloc_hook::armed = false;
      EXPECT_EQ(alloc_hook::live_count, 0);
    }
  }
  std::fclose(f);
  // Only the three trims (values, ids, times) come after the matrix itself.
  EXPECT_EQ(failed_reads, total - 3);
}

// One allocation fails: a geometric growth that cannot be had is made good
// by a growth of the starting size, so the read still gives the whole
// matrix; a failed start or matrix fails the read, which then holds nothing.
TEST(MatrixGrowth, OneFailedGrowthFallsBackToAStep) {
  take_line_buffer();
  constexpr int64_t ROWS = 30000;
  FILE* f = file_of(ROWS, 2);
  kill_matrix(read_armed(f, -1));
  const int64_t total = alloc_hook::calls;
  int64_t whole_reads = 0;
  for (int64_t fail = 0; fail < total; ++fail) {
    SCOPED_TRACE(testing::Message() << "allocation " << fail << " of " << total << " fails");
    Matrix* m = read_armed(f, fail);
    if (m == nullptr) {
      EXPECT_EQ(alloc_hook::live_count, 0);
      continue;
    }
    ++whole_reads;
    expect_rows(m, ROWS, 2);
    kill_matrix(m);
  }
  std::fclose(f);
  // Only the three starting blocks and the matrix fail the read.
  EXPECT_EQ(whole_reads, total - 4);
}

}  // namespace
