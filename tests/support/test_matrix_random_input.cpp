// Hostile matrix text: random token soup, truncated files, very long lines
// and numbers. The reader must neither crash nor trip the sanitizers, and
// every matrix it gives must be whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/error.h"
#include "support/matrix_io.h"
#include "support/memory.h"

namespace {

FILE* stream_of(const std::string& text) {
  FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

// Every matrix the reader gives has its promised shape and arrays; reading
// each element lets the sanitizer see any short block.
void check_whole(const Matrix* m) {
  ASSERT_GE(m->rows, 1);
  ASSERT_GE(m->cols, 0);
  ASSERT_LE(m->cols, 1000);
  ASSERT_EQ(m->cols == 0, m->data == nullptr);
  ASSERT_NE(m->id, nullptr);
  ASSERT_NE(m->time, nullptr);
  EXPECT_EQ(m->mean, nullptr);
  EXPECT_EQ(m->selection, nullptr);
  double sum = 0.0;
  const int64_t count = static_cast<int64_t>(m->rows) * m->cols;
  for (int64_t k = 0; k < count; ++k) sum += m->data[k] == m->data[k] ? 1.0 : 0.0;
  uint64_t labels = 0;
  for (int32_t r = 0; r < m->rows; ++r) labels += m->id[r] + m->time[r];
  if (m->noise != nullptr) {
    for (int32_t c = 0; c < m->cols; ++c) sum += m->noise[c] == m->noise[c] ? 1.0 : 0.0;
  }
  EXPECT_GE(sum + static_cast<double>(labels & 1), 0.0);
}

// Reads every matrix of the text; gives how many there were.
int read_all(const std::string& text) {
  FILE* f = stream_of(text);
  int matrices = 0;
  while (Matrix* m = fload_matrix(f)) {
    check_whole(m);
    kill_matrix(m);
    if (++matrices > static_cast<int>(text.size())) {
      ADD_FAILURE() << "reader does not advance";
      break;
    }
  }
  std::fclose(f);
  return matrices;
}

const char* const fragments[] = {
    " ", " ", " ", "\t", "\n", "\n", "\r\n", "\r", "1", "23", "-4.5", "+.5", "1e5", "1e-400", "1e400",
    "e", ".", "-", "+", "*", "?", "?1A", "?fffffffff", "@", "@-1", "@ZZ", "0x", "0x1F", "0xfffffffffff",
    "0X7", "nan", "-inf", "infinity", "nan(1)", "#", "!", "\"", "$", "$\n", "$ noise =", "$ noise = 1 2",
    "  $", "\f", "\v", "\x01", "\x7f", "\x80", "\xff", "abc", "2.5e3x",
};

std::string random_text(std::mt19937& rng, size_t max_pieces) {
  std::string text;
  const size_t pieces = rng() % max_pieces;
  for (size_t i = 0; i < pieces; ++i) {
    const uint32_t pick = rng() % 60;
    if (pick < std::size(fragments)) {
      text += fragments[pick];
    } else if (pick == 59) {
      text += '\0';
    } else {
      text += static_cast<char>(rng() & 0xFF);
    }
  }
  return text;
}

}  // namespace

TEST(MatrixTextRandomInput, RandomTokenSoup) {
  set_error("/dev/null");  // the "Error in line" reports are formatted, then dropped
  std::mt19937 rng(20240601);
  for (int round = 0; round < 15000; ++round) {
    SCOPED_TRACE(round);
    // Mostly short texts, now and then a long one with many rows.
    read_all(random_text(rng, round % 100 == 0 ? 60000 : 600));
    if (HasFatalFailure()) return;
  }
}

TEST(MatrixTextRandomInput, TruncatedFiles) {
  set_error("/dev/null");
  Matrix* m = alloc_matrix(5, 4);
  m->id = static_cast<uint32_t*>(getmem_array(nullptr, 5, sizeof(uint32_t)));
  m->time = static_cast<uint64_t*>(getmem_array(nullptr, 5, sizeof(uint64_t)));
  for (int32_t k = 0; k < 20; ++k) m->data[k] = k * 1.25 - 7;
  for (int32_t r = 0; r < 5; ++r) {
    m->id[r] = 0x10u * r;
    m->time[r] = 0xABCDu + r;
  }
  FILE* f = std::tmpfile();
  std::fputs("# head\r\n$ noise = 0.1 0.2 0.3 0.4\r\n", f);
  fwrite_matrix(f, m, "t");
  std::fputs("$\n1 2\n", f);
  std::rewind(f);
  std::string full;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) full += static_cast<char>(c);
  std::fclose(f);
  kill_matrix(m);

  EXPECT_EQ(read_all(full), 2);
  for (size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(length);
    read_all(full.substr(0, length));
    // Cut in the middle, or with bytes flipped.
    std::string damaged = full;
    damaged[length % full.size()] = static_cast<char>(length * 37);
    read_all(damaged);
    if (HasFatalFailure()) return;
  }
}

TEST(MatrixTextRandomInput, LongLinesAndHugeNumbers) {
  set_error("/dev/null");
  const std::string digits(20000, '9');
  const std::string hex(12000, 'f');
  std::string stars;
  for (int i = 0; i < 5000; ++i) stars += "* ";
  std::string many_noise = "$ noise =";
  for (int i = 0; i < 3000; ++i) many_noise += " 1";
  std::string many_lines(200000, '\n');
  const std::string inputs[] = {
      digits + "\n" + digits + "\n",
      "0." + digits + "e-99999999999999999999\n",
      "1e99999999999999999999 -1e-99999999999999999999\n",
      "0x" + hex + " ?" + hex + " @" + hex + "\n",
      stars + "\n" + stars + "\n1\n",
      many_noise + "\n1 2\n" + many_noise + "\n",
      many_lines + "1 2\n3\n",
      std::string("1 2\0 3 4\n5 6\n", 14),
      std::string(30000, '\r') + "\n7\n",
      std::string(30000, ' ') + "8\n",
      std::string(30000, '#') + "\n9\n",
      "$ noise =" + std::string(25000, ' ') + "1\n1\n",
  };
  for (const std::string& text : inputs) {
    SCOPED_TRACE(text.substr(0, 40));
    read_all(text);
    if (HasFatalFailure()) return;
  }
  // 200000 empty lines before a short row: the count in the report is exact.
  const std::string log = std::string(KELVOR_BINARY_DIR) + "/support1-scratch-random-input.log";
  set_error(log.c_str());
  read_all(many_lines + "1 2\n3\n");
  set_error("/dev/null");
  FILE* f = std::fopen(log.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, " -> fload_matrix(): Error in line 200002\n");
  std::fclose(f);
  std::remove(log.c_str());
}

TEST(MatrixTextRandomInput, RandomRoundTrips) {
  std::mt19937 rng(77);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const int32_t rows = 1 + static_cast<int32_t>(rng() % 40);
    const int32_t cols = 1 + static_cast<int32_t>(rng() % 30);
    Matrix* m = alloc_matrix(rows, cols);
    m->id = static_cast<uint32_t*>(getmem_array(nullptr, rows, sizeof(uint32_t)));
    m->time = static_cast<uint64_t*>(getmem_array(nullptr, rows, sizeof(uint64_t)));
    for (int32_t r = 0; r < rows; ++r) {
      m->id[r] = rng() % 3 == 0 ? 0 : static_cast<uint32_t>(rng());
      m->time[r] = rng() % 3 == 0 ? 0 : static_cast<uint32_t>(rng());
    }
    for (int64_t k = 0; k < int64_t{rows} * cols; ++k) {
      const uint32_t kind = rng() % 50;
      // Values with at most 6 decimals survive "% 9.6f" exactly.
      const double v = static_cast<double>(static_cast<int32_t>(rng() % 2000000001u) - 1000000000) /
                       std::pow(10.0, static_cast<double>(rng() % 7));
      m->data[k] = kind == 0 ? NAN : kind == 1 ? HUGE_VAL : kind == 2 ? -HUGE_VAL : v;
    }
    FILE* f = std::tmpfile();
    fwrite_matrix(f, m, rng() % 2 ? "name" : "");
    std::fputs("$\n", f);
    std::rewind(f);
    // An unnamed header is no comment on a line of its own: skip it.
    if (m->cols > 0) {
      int c = std::fgetc(f);
      if (c == '[') {
        while (c != '\n' && c != EOF) c = std::fgetc(f);
      } else {
        std::ungetc(c, f);
      }
    }
    Matrix* back = fload_matrix(f);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->rows, rows);
    ASSERT_EQ(back->cols, cols);
    for (int32_t r = 0; r < rows; ++r) {
      ASSERT_EQ(back->id[r], m->id[r]);
      ASSERT_EQ(back->time[r], m->time[r]);
    }
    for (int64_t k = 0; k < int64_t{rows} * cols; ++k) {
      if (std::isnan(m->data[k])) {
        ASSERT_TRUE(std::isnan(back->data[k])) << k;
      } else {
        // The nearest double to a text of at most 6 decimals reads back exactly.
        ASSERT_EQ(back->data[k], m->data[k]) << k;
      }
    }
    kill_matrix(m);
    kill_matrix(back);
  }
}
