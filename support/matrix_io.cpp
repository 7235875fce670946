// The matrix text format: the reader fload_matrix, the writers fwrite_matrix
// and print_matrix, and load_vector.
#include "support/matrix_io.h"

#include <cinttypes>
#include <cstring>
#include <limits>
#include <string_view>

#include "support/error.h"
#include "support/memory.h"
#include "support/numtext.h"

namespace {

// Lines are read with a limit one below the buffer size, so a read takes
// at most 9998 characters; a longer line arrives in pieces, each piece read
// as a line of its own.
constexpr int32_t LINE_BUFFER_SIZE = 10000;
constexpr int32_t LINE_READ_LIMIT = LINE_BUFFER_SIZE - 1;
// At most this many values are taken from one data line or noise line.
constexpr int32_t VALUES_PER_LINE = 1000;
// Starting sizes of the reader's storage: values, and ids and times. The
// value storage never holds fewer than VALUES_PER_LINE values, so one growth
// always makes room for the next row.
constexpr int64_t VALUE_START = 1000;
constexpr int64_t LABEL_START = 500;

// Held for the life of the process; the reader calls nothing that could
// re-enter it.
char* line_buffer = nullptr;

template <class T>
T* grow_array(T* block, int64_t count) {
  return static_cast<T*>(getmem_array(block, count, sizeof(T)));
}

// What one line's token scan found.
struct LineScan {
  int32_t count;  // values the line gives (more than were stored, when it had too many)
  uint32_t id;    // the last "?" label, or 0
  uint32_t time;  // the last "@" label, or 0
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The line ends at its newline or at the end of the text; a carriage return
// before either is a blank, so CRLF and LF lines read alike.
bool at_line_end(const char* p) {
  return *p == '\n' || *p == '\0' || (*p == '\r' && (p[1] == '\n' || p[1] == '\0'));
}

bool at_token_end(const char* p) { return is_blank(*p) || at_line_end(p); }

// Hexadecimal label text right after '?' or '@'; 0 when it does not read.
// An empty rest is tested first, so the scan never reaches the next token.
uint32_t read_label(const char* rest, const char* token_end) {
  uint32_t value = 0;
  if (rest == token_end || text_is_space(*rest)) return 0;
  if (!text_scan_hex32(rest, &value, nullptr)) return 0;
  return value;
}

// The writer's texts of the values that are not numbers; only these whole
// tokens read as such, so a word that merely begins like one ("info",
// "nanometre" in a trailing comment) is no value.
bool read_non_finite(const char* token, const char* token_end, double* value) {
  const std::string_view text(token, static_cast<size_t>(token_end - token));
  if (text == "nan") {
    *value = std::numeric_limits<double>::quiet_NaN();
  } else if (text == "inf" || text == "+inf") {
    *value = std::numeric_limits<double>::infinity();
  } else if (text == "-inf") {
    *value = -std::numeric_limits<double>::infinity();
  } else {
    return false;
  }
  return true;
}

// A decimal value at the start of the token (sign, digits, point, exponent).
// False when the token does not start with a decimal number; the rest of the
// token is ignored.
bool read_decimal(const char* token, const char* token_end, double* value) {
  const char* p = token;
  if (*p == '+' || *p == '-') ++p;
  if (!text_is_digit(*p) && *p != '.') return read_non_finite(token, token_end, value);
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    // Only the "0" before the 'x' is decimal.
    *value = *token == '-' ? -0.0 : 0.0;
    return true;
  }
  const char* end = token;
  const double v = text_strtod(token, &end);
  if (end == token) return false;
  *value = v;
  return true;
}

// Splits text at blanks and tabs and reads each token; stores at most room
// values into dest (dest may be nullptr when room is 0).
LineScan scan_line(const char* text, double* dest, int32_t room) {
  LineScan scan{0, 0, 0};
  const char* p = text;
  while (true) {
    while (is_blank(*p)) ++p;
    if (at_line_end(p)) break;
    const char* token = p;
    while (!at_token_end(p)) ++p;
    const char* token_end = p;

    double value = 0.0;
    bool has_value = false;
    if (*token == '*') {
      has_value = true;  // a missing value
    } else if (*token == '?') {
      scan.id = read_label(token + 1, token_end);
    } else if (*token == '@') {
      scan.time = read_label(token + 1, token_end);
    } else if (token[0] == '0' && token[1] == 'x') {
      uint32_t hex = 0;
      if (text_is_hex_digit(token[2]) && text_scan_hex32(token, &hex, nullptr)) {
        value = static_cast<double>(hex);
        has_value = true;
      }
    } else {
      has_value = read_decimal(token, token_end, &value);
    }
    if (has_value) {
      if (scan.count < room) dest[scan.count] = value;
      ++scan.count;
    }
  }
  return scan;
}

// One array of the reader's storage. It grows geometrically, by half its
// size each time, so reading R rows copies O(R) entries in all however the
// runtime's realloc moves blocks (it copies on every move on Windows); half
// rather than double keeps the overshoot, and so the memory touched, small.
// A growth is held to what getmem can give (a byte count that fits 32 bits),
// and when the larger block cannot be had the array grows by its starting
// size alone, as far as it would have grown in fixed steps.
template <class T>
struct GrowingArray {
  T* block = nullptr;
  int64_t capacity = 0;

  bool start(int64_t count) {
    block = grow_array<T>(nullptr, count);
    capacity = block != nullptr ? count : 0;
    return block != nullptr;
  }

  // Room for needed entries, needed at most capacity + step. False when the
  // block cannot grow; it is then left as it was (and still held).
  bool reserve(int64_t needed, int64_t step) {
    if (needed <= capacity) return true;
    constexpr int64_t most = UINT32_MAX / sizeof(T);
    int64_t grown = capacity + capacity / 2;
    if (grown < needed) grown = needed;
    if (grown > most) grown = most;
    if (grown >= needed && take(grown)) return true;
    const int64_t stepped = capacity + step;
    return stepped != grown && take(stepped);
  }

  bool take(int64_t count) {
    T* grown = grow_array(block, count);
    if (grown == nullptr) return false;
    block = grown;
    capacity = count;
    return true;
  }
};

// Everything the reader holds while it reads.
struct ReaderStore {
  GrowingArray<double> values;
  GrowingArray<uint32_t> ids;
  GrowingArray<uint64_t> times;
  double* noise = nullptr;  // VALUES_PER_LINE doubles once a noise line was read
  int32_t noise_count = 0;

  void release() {
    freemem(values.block);
    freemem(ids.block);
    freemem(times.block);
    freemem(noise);
    *this = ReaderStore{};
  }
};

// Trims an array to count entries; a trim that fails keeps the larger block.
template <class T>
T* trim(T* block, int64_t count) {
  if (count == 0) {
    freemem(block);
    return nullptr;
  }
  T* smaller = grow_array(block, count);
  return smaller != nullptr ? smaller : block;
}

void write_rows(FILE* stream, const Matrix* m, const char* lead) {
  for (int64_t r = 0; r < m->rows; ++r) {
    if (m->id != nullptr && m->id[r] != 0) text_fprintf(stream, "?%" PRIX32 " ", m->id[r]);
    if (m->time != nullptr && m->time[r] != 0) {
      text_fprintf(stream, "@%" PRIX32 " ", static_cast<uint32_t>(m->time[r]));
    }
    if (m->data != nullptr && m->cols > 0) {
      std::fputs(lead, stream);
      const double* row = m->data + r * m->cols;
      for (int64_t c = 0; c < m->cols; ++c) text_fprintf(stream, "% 9.6f ", row[c]);
    }
    std::fputc('\n', stream);
  }
}

}  // namespace

Matrix* fload_matrix(FILE* stream) {
  if (stream == nullptr) return nullptr;
  if (line_buffer == nullptr) {
    line_buffer = static_cast<char*>(getmem(nullptr, LINE_BUFFER_SIZE));
    if (line_buffer == nullptr) return nullptr;
  }
  ReaderStore s;
  if (!s.values.start(VALUE_START) || !s.ids.start(LABEL_START) || !s.times.start(LABEL_START)) {
    s.release();
    return nullptr;
  }

  int32_t lines = 0;
  int64_t rows = 0;
  int32_t cols = 0;
  // The matrix is what the file holds now. A file that grows while it is
  // read would never end when the error stream appends to it (a command that
  // names the logging file as a pattern file): every line that reports
  // "Error in line" would add another line to read.
  //
  // Asking the stream for its position is a system call on Windows, too dear
  // for every line, so the reader keeps a bound that is never below the
  // position and asks only when the bound reaches the end: a line that ends
  // in a newline took at most its length and one more byte (the carriage
  // return a text stream drops); after any other line (a piece of a long
  // line, a line with a NUL byte, the last line) the position is asked for.
  const int64_t end = stream_end(stream);
  int64_t bound = end >= 0 ? stream_tell(stream) : -1;
  while (true) {
    if (end >= 0 && bound >= end) {
      const int64_t here = stream_tell(stream);
      if (here >= end) break;
      bound = here;
    }
    if (std::fgets(line_buffer, LINE_READ_LIMIT, stream) == nullptr) break;
    const size_t length = std::strlen(line_buffer);
    if (length > 0 && line_buffer[length - 1] == '\n') {
      bound += static_cast<int64_t>(length) + 1;
    } else {
      bound = end;
    }
    if (lines < INT32_MAX) ++lines;
    const char* p = line_buffer;
    while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
    if (*p == '\n' || *p == '\0') continue;  // empty line

    if (*p == '!' || *p == '"' || *p == '#' || *p == '$') {
      // Not a data line; from here on it is looked at from its first column.
      if (std::strncmp(line_buffer, "$ noise =", 9) == 0) {
        if (s.noise == nullptr) {
          s.noise = grow_array<double>(nullptr, VALUES_PER_LINE);
          if (s.noise == nullptr) {
            s.release();
            return nullptr;
          }
        }
        const LineScan scan = scan_line(line_buffer + 9, s.noise, VALUES_PER_LINE);
        s.noise_count = scan.count < VALUES_PER_LINE ? scan.count : VALUES_PER_LINE;
        continue;
      }
      if (line_buffer[0] == '$') break;  // the end line, consumed
      continue;                          // a comment
    }

    // A data line: one row.
    if (rows >= INT32_MAX) {
      s.release();
      return nullptr;
    }
    double* row = s.values.block + rows * cols;
    const int32_t room = rows == 0 ? VALUES_PER_LINE : cols;
    const LineScan scan = scan_line(line_buffer, row, room);
    if (rows == 0) {
      cols = scan.count < VALUES_PER_LINE ? scan.count : VALUES_PER_LINE;
      if (scan.count == 0 || scan.count > VALUES_PER_LINE) {
        report_error(&lines, "fload_matrix()", ERR_LINE);
      }
    } else {
      if (scan.count != cols) report_error(&lines, "fload_matrix()", ERR_LINE);
      // A short row still takes cols places; the missing ones hold 0.
      for (int32_t c = scan.count; c < cols; ++c) row[c] = 0.0;
    }
    s.ids.block[rows] = scan.id;
    s.times.block[rows] = scan.time;
    ++rows;
    // Room for the next row.
    if (!s.values.reserve((rows + 1) * cols, VALUE_START) || !s.ids.reserve(rows + 1, LABEL_START) ||
        !s.times.reserve(rows + 1, LABEL_START)) {
      s.release();
      return nullptr;
    }
  }

  if (rows == 0) {
    s.release();
    return nullptr;
  }
  Matrix* m = static_cast<Matrix*>(getmem(nullptr, sizeof(Matrix)));
  if (m == nullptr) {
    s.release();
    return nullptr;
  }
  *m = Matrix{};
  m->rows = static_cast<int32_t>(rows);
  m->cols = cols;
  // No columns: no data block.
  m->data = trim(s.values.block, rows * cols);
  m->id = trim(s.ids.block, rows);
  m->time = trim(s.times.block, rows);
  if (s.noise != nullptr && s.noise_count >= cols) {
    m->noise = trim(s.noise, s.noise_count);
  } else {
    // Users index the noise by column: a noise line that does not give a
    // value for every column gives no noise at all, never a short array.
    freemem(s.noise);
  }
  s.noise = nullptr;
  return m;
}

int32_t fwrite_matrix(FILE* stream, const Matrix* m, const char* name) {
  if (stream == nullptr || m == nullptr) return 0;
  if (name == nullptr) name = "";
  if (name[0] != '\0') {
    text_fprintf(stream, "# %s[%" PRId32 "]", name, m->rows);
  } else {
    text_fprintf(stream, "[%" PRId32 "]", m->rows);
  }
  if (m->cols > 1) text_fprintf(stream, "[%" PRId32 "]", m->cols);
  std::fputc('\n', stream);
  write_rows(stream, m, "");
  return 1;
}

void print_matrix(const Matrix* m, const char* name) {
  if (m == nullptr) return;
  text_fprintf(stdout, "# %s[%" PRId32 "]", name != nullptr ? name : "", m->rows);
  if (m->cols > 1) text_fprintf(stdout, "[%" PRId32 "]", m->cols);
  std::fputc('\n', stdout);
  write_rows(stdout, m, " ");
  std::fputc('\n', stdout);
}

Matrix* load_vector(const char* name) {
  FILE* file = MyOpenFile(name, "r");
  if (file == nullptr) return nullptr;
  Matrix* m = fload_matrix(file);
  MyCloseFile(file);
  if (m == nullptr) return nullptr;
  if (m->rows == 1 || m->cols == 1) return m;
  report_error("File contains matrix, not vector", name, ERR_TEXT);
  kill_matrix(m);
  return nullptr;
}
