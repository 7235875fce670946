// The matrix text format: the token table, comments and the end line, the
// noise line, "Error in line" numbering, round trips, and file opening.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/error.h"
#include "support/fileio.h"
#include "support/support_state.h"
#include "support/matrix_io.h"
#include "support/memory.h"

namespace {

std::filesystem::path scratch_dir() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path dir = std::filesystem::path(KELVOR_BINARY_DIR) / "support1-scratch" /
                              (std::string(info->test_suite_name()) + "." + info->name() + "." +
                               std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

FILE* stream_of(const std::string& text) {
  FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

// What is left of the stream from its position.
std::string rest_of(FILE* f) {
  std::string rest;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) rest += static_cast<char>(c);
  return rest;
}

Matrix* read_text(const std::string& text) {
  FILE* f = stream_of(text);
  Matrix* m = fload_matrix(f);
  std::fclose(f);
  return m;
}

std::vector<double> values_of(const Matrix* m) {
  if (m->data == nullptr) return {};
  return std::vector<double>(m->data, m->data + static_cast<size_t>(m->rows) * m->cols);
}

std::string written(const Matrix* m, const char* name) {
  FILE* f = std::tmpfile();
  EXPECT_EQ(fwrite_matrix(f, m, name), 1);
  std::rewind(f);
  std::string text = rest_of(f);
  std::fclose(f);
  return text;
}

template <class F>
std::string reports_of(F f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

Matrix* labelled(int32_t rows, int32_t cols, const std::vector<double>& values) {
  Matrix* m = alloc_matrix(rows, cols);
  std::copy(values.begin(), values.end(), m->data);
  m->id = static_cast<uint32_t*>(getmem_array(nullptr, rows, sizeof(uint32_t)));
  m->time = static_cast<uint64_t*>(getmem_array(nullptr, rows, sizeof(uint64_t)));
  for (int32_t r = 0; r < rows; ++r) {
    m->id[r] = 0;
    m->time[r] = 0;
  }
  return m;
}

struct TokenCase {
  const char* line;
  std::vector<double> values;
  uint32_t id;
  uint32_t time;
};

}  // namespace

TEST(MatrixText, TokenTable) {
  const double inf = HUGE_VAL;
  const TokenCase cases[] = {
      {"1.5 * 0x1F ?1A @FF", {1.5, 0.0, 31.0}, 0x1A, 0xFF},
      {"1 abc 2", {1, 2}, 0, 0},
      {"2.5e3x -.5", {2500, -0.5}, 0, 0},
      {"\t3\t\t4 ", {3, 4}, 0, 0},
      {"1 2 # a trailing note", {1, 2}, 0, 0},
      {"1 # 2", {1, 2}, 0, 0},  // '#' means nothing inside a line
      {"?1A 5 ?2b @1 @2", {5}, 0x2B, 2},  // the last label wins
      {"? 5 @", {5}, 0, 0},  // empty labels read 0 and never take the next token
      {"?zz @-", {}, 0, 0},
      {"?0x10 @ffffffff", {}, 0x10, 0xFFFFFFFF},
      {"?123456789 7", {7}, 0x23456789, 0},  // low 32 bits
      {"0x 0xZZ 0xg1 8", {8}, 0, 0},  // "0x" tokens that do not read are skipped
      {"0xffffffff 0x123456789", {4294967295.0, double(0x23456789)}, 0, 0},
      {"0X1F -0x10 +0x2", {0.0, -0.0, 0.0}, 0, 0},  // only "0x" is hexadecimal
      {"1e 1e+ 1.e2 .5e-1", {1, 1, 100, 0.05}, 0, 0},
      {". + - e5 x", {}, 0, 0},
      {"1.2.3 -4-5", {1.2, -4}, 0, 0},
      // Of the texts that are not numbers only the writer's whole tokens read.
      {"nan inf -inf +inf", {NAN, inf, -inf, inf}, 0, 0},
      {"infinity -nanx info Infrared nanometre INF NaN -nan +nan nan( in", {}, 0, 0},
      {"0.5 1.5 # info: first run", {0.5, 1.5}, 0, 0},
      {"1e999 -1e999 1e-999", {inf, -inf, 0.0}, 0, 0},
      {"** *x", {0.0, 0.0}, 0, 0},
      {"1 \f2 \v3 \x01 \x80 4", {1, 4}, 0, 0},
      {"\x80\xff 9", {9}, 0, 0},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.line);
    // A second line with the same tokens is read the same way as a later row.
    const std::string line = c.line;
    std::string text = line + "\n" + line + "\r\n";
    Matrix* m = nullptr;
    reports_of([&] { m = read_text(text); });
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->rows, 2);
    ASSERT_EQ(m->cols, static_cast<int32_t>(c.values.size()));
    ASSERT_NE(m->id, nullptr);
    ASSERT_NE(m->time, nullptr);
    for (int32_t r = 0; r < 2; ++r) {
      EXPECT_EQ(m->id[r], c.id);
      EXPECT_EQ(m->time[r], c.time);
      for (size_t k = 0; k < c.values.size(); ++k) {
        const double got = m->data[r * m->cols + k];
        if (std::isnan(c.values[k])) {
          EXPECT_TRUE(std::isnan(got)) << k;
        } else {
          EXPECT_EQ(got, c.values[k]) << k;
          EXPECT_EQ(std::signbit(got), std::signbit(c.values[k])) << k;
        }
      }
    }
    kill_matrix(m);
  }
}

TEST(MatrixText, CommentsEmptyLinesAndTheEndLine) {
  FILE* f = stream_of(
      "! bang\n\" quote\n# hash\n   \t\r\n\n"
      "  $ indented dollar is a comment\n"
      "\t$ noise = 9 9\n"  // indented: a comment too
      "  # indented hash\n"
      "1 2\n"
      "  3 4\n"
      "$ Environment\n"
      "5 6 7\n"
      "$\n"
      "after\n");
  Matrix* first = fload_matrix(f);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->rows, 2);
  EXPECT_EQ(first->cols, 2);
  EXPECT_EQ(values_of(first), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(first->noise, nullptr);
  EXPECT_EQ(first->mean, nullptr);
  EXPECT_EQ(first->selection, nullptr);
  // The "$" line is consumed; the next read starts after it.
  Matrix* second = fload_matrix(f);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(values_of(second), (std::vector<double>{5, 6, 7}));
  EXPECT_EQ(rest_of(f), "after\n");
  kill_matrix(first);
  kill_matrix(second);
  std::fclose(f);

  EXPECT_EQ(read_text("# only\n\n! comments\n  $ x\n"), nullptr);
  EXPECT_EQ(read_text(""), nullptr);
  EXPECT_EQ(read_text("$ at once\n1 2\n"), nullptr);
  EXPECT_EQ(fload_matrix(nullptr), nullptr);
}

TEST(MatrixText, NoiseLine) {
  Matrix* m = read_text("$ noise = 0.1 0.2\n1 2\n3 4\n");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->noise, nullptr);
  EXPECT_EQ(m->noise[0], 0.1);
  EXPECT_EQ(m->noise[1], 0.2);
  kill_matrix(m);

  // The last noise line counts; labels on it are ignored.
  m = read_text("1 2 3\n$ noise = 5 ?1 6 7\n4 5 6\n$ noise = 0.5 @2 0.25 * \n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rows, 2);
  EXPECT_EQ(m->noise[0], 0.5);
  EXPECT_EQ(m->noise[1], 0.25);
  EXPECT_EQ(m->noise[2], 0.0);
  EXPECT_EQ(m->id[0], 0u);
  EXPECT_EQ(m->id[1], 0u);
  kill_matrix(m);

  // A noise line without a value for every column gives no noise.
  m = read_text("$ noise = 0.3\n1 2 3 4\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->cols, 4);
  EXPECT_EQ(m->noise, nullptr);
  kill_matrix(m);

  // A noise line alone is no matrix.
  EXPECT_EQ(read_text("$ noise = 1 2\n"), nullptr);
}

TEST(MatrixText, ErrorInLineCountsEveryLineRead) {
  std::string reports;
  Matrix* m = nullptr;
  reports = reports_of([&] { m = read_text("# c\n\n1 2\n3\n$ noise = 1\n4 5 6\n7 8\n"); });
  EXPECT_EQ(reports, " -> fload_matrix(): Error in line 4\n -> fload_matrix(): Error in line 6\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rows, 4);
  EXPECT_EQ(m->cols, 2);
  // A short row is filled with 0, a long row keeps its first cols values.
  EXPECT_EQ(values_of(m), (std::vector<double>{1, 2, 3, 0, 4, 5, 7, 8}));
  kill_matrix(m);

  // A first line without values: every later line with values is reported,
  // and the matrix has as many rows as data lines, no columns and no data.
  reports = reports_of([&] { m = read_text("abc\n1 2\nxyz\n3\n"); });
  EXPECT_EQ(reports, " -> fload_matrix(): Error in line 1\n -> fload_matrix(): Error in line 2\n"
                     " -> fload_matrix(): Error in line 4\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rows, 4);
  EXPECT_EQ(m->cols, 0);
  EXPECT_EQ(m->data, nullptr);
  ASSERT_NE(m->id, nullptr);
  kill_matrix(m);

  // Counting restarts with every call.
  FILE* f = stream_of("1 2\n$\n# x\n3 4\n5\n");
  reports = reports_of([&] {
    kill_matrix(fload_matrix(f));
    kill_matrix(fload_matrix(f));
  });
  EXPECT_EQ(reports, " -> fload_matrix(): Error in line 3\n");
  std::fclose(f);
}

TEST(MatrixText, CrlfReadsAsLf) {
  const std::string lf =
      "# header\n$ noise = 0.5 0.25\n?1A 1.5 -2 @7\n\n  3 4 ?ff\n* 0x10\n$\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Matrix* a = read_text(lf);
  Matrix* b = read_text(crlf);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->rows, 3);
  EXPECT_EQ(b->rows, a->rows);
  EXPECT_EQ(b->cols, a->cols);
  EXPECT_EQ(values_of(b), values_of(a));
  EXPECT_EQ(values_of(a), (std::vector<double>{1.5, -2, 3, 4, 0, 16}));
  for (int32_t r = 0; r < a->rows; ++r) {
    EXPECT_EQ(b->id[r], a->id[r]);
    EXPECT_EQ(b->time[r], a->time[r]);
  }
  EXPECT_EQ(a->id[1], 0xFFu);
  EXPECT_EQ(a->time[0], 7u);
  EXPECT_EQ(b->noise[1], 0.25);
  kill_matrix(a);
  kill_matrix(b);
}

TEST(MatrixText, WriterLayout) {
  Matrix* m = labelled(2, 2, {1.5, -2.0, 0.0, 10.25});
  m->id[0] = 0x1A;
  m->time[1] = (uint64_t{1} << 32) | 0xFF;  // files carry the low 32 bits
  EXPECT_EQ(written(m, "m"), "# m[2][2]\n?1A  1.500000 -2.000000 \n@FF  0.000000  10.250000 \n");
  EXPECT_EQ(written(m, ""), "[2][2]\n?1A  1.500000 -2.000000 \n@FF  0.000000  10.250000 \n");
  kill_matrix(m);

  Matrix* column = alloc_matrix(3, 1);
  column->data[0] = 0.5;
  column->data[1] = -1234.5678906;
  column->data[2] = NAN;
  EXPECT_EQ(written(column, "w"), "# w[3]\n 0.500000 \n-1234.567891 \n      nan \n");
  kill_matrix(column);

  Matrix* pair = alloc_matrix(3, 2);
  for (int i = 0; i < 6; ++i) pair->data[i] = i;
  EXPECT_TRUE(written(pair, "w").starts_with("# w[3][2]\n"));
  kill_matrix(pair);
  EXPECT_EQ(fwrite_matrix(nullptr, pair, "x"), 0);
  EXPECT_EQ(fwrite_matrix(stdout, nullptr, "x"), 0);
}

TEST(MatrixText, PrintMatrixLayout) {
  Matrix* m = labelled(2, 2, {1.5, -2.0, 0.0, 10.25});
  m->id[0] = 0x1A;
  testing::internal::CaptureStdout();
  print_matrix(m, "");
  print_matrix(nullptr, "none");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "# [2][2]\n?1A   1.500000 -2.000000 \n  0.000000  10.250000 \n\n");
  kill_matrix(m);
}

TEST(MatrixText, RoundTripWithLabelsAndNonFiniteValues) {
  Matrix* m = labelled(4, 3, {1, -2.5, 0.125, NAN, HUGE_VAL, -HUGE_VAL, 1e6, -0.000001, 3.25, 0, 0, 0});
  m->id[0] = 0xDEADBEEF;
  m->id[2] = 1;
  m->time[1] = 0x80000000u;
  m->time[2] = 0xFFFFFFFFu;
  m->noise = static_cast<double*>(getmem_array(nullptr, 3, sizeof(double)));
  FILE* f = std::tmpfile();
  std::fputs("# pattern file\n", f);
  ASSERT_EQ(fwrite_matrix(f, m, "patterns"), 1);
  std::fputs("$ End\nnext\n", f);
  std::rewind(f);
  Matrix* back = fload_matrix(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(rest_of(f), "next\n");
  std::fclose(f);

  ASSERT_EQ(back->rows, 4);
  ASSERT_EQ(back->cols, 3);
  const std::vector<double> a = values_of(m);
  const std::vector<double> b = values_of(back);
  for (size_t k = 0; k < a.size(); ++k) {
    if (std::isnan(a[k])) {
      EXPECT_TRUE(std::isnan(b[k])) << k;
    } else {
      EXPECT_EQ(b[k], a[k]) << k;
    }
  }
  for (int32_t r = 0; r < 4; ++r) {
    EXPECT_EQ(back->id[r], m->id[r]);
    EXPECT_EQ(back->time[r], m->time[r]);
  }
  // Noise, statistics and selection are never written.
  EXPECT_EQ(back->noise, nullptr);
  kill_matrix(m);
  kill_matrix(back);
}

TEST(MatrixText, UnnamedHeaderFollowsTheCallersText) {
  // The save file's layout: "$ Weights" then the unnamed header, the values,
  // and a "$" line that ends the matrix for the reader.
  Matrix* w = alloc_matrix(3, 1);
  w->data[0] = 0.25;
  w->data[1] = -1;
  w->data[2] = 2;
  FILE* f = std::tmpfile();
  std::fputs("$ Weights", f);
  fwrite_matrix(f, w, "");
  std::fputs("$\n", f);
  std::rewind(f);
  char line[64];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "$ Weights[3]\n");
  Matrix* back = fload_matrix(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(values_of(back), values_of(w));
  EXPECT_EQ(rest_of(f), "");
  kill_matrix(w);
  kill_matrix(back);
  std::fclose(f);
}

TEST(MatrixText, LineLimits) {
  // 1500 values on the first line: 1000 are taken, and the line is reported.
  std::string wide;
  for (int i = 0; i < 1500; ++i) wide += std::to_string(i % 10) + " ";
  Matrix* m = nullptr;
  std::string reports = reports_of([&] { m = read_text(wide + "\n" + wide + "\n"); });
  EXPECT_EQ(reports, " -> fload_matrix(): Error in line 1\n -> fload_matrix(): Error in line 2\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->cols, 1000);
  EXPECT_EQ(m->rows, 2);
  EXPECT_EQ(m->data[1999], 9.0);
  kill_matrix(m);

  // A line longer than 9998 characters arrives in pieces, one row each.
  std::string longline(9998, ' ');
  longline[0] = '1';
  longline += "2 3\n";
  reports = reports_of([&] { m = read_text(longline); });
  EXPECT_EQ(reports, " -> fload_matrix(): Error in line 2\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rows, 2);
  EXPECT_EQ(m->cols, 1);
  EXPECT_EQ(m->data[1], 2.0);
  kill_matrix(m);

  // Many rows grow the storage step by step.
  std::string tall;
  for (int i = 0; i < 3000; ++i) tall += "?" + std::to_string(i) + " " + std::to_string(i) + " 1\n";
  m = read_text(tall);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rows, 3000);
  EXPECT_EQ(m->data[2 * 2999], 2999.0);
  EXPECT_EQ(m->id[2999], 0x2999u);
  kill_matrix(m);
}

// The error stream appending to the file being read: every mismatched line
// reports, and the reader stops at the end the file had when it began
// instead of reading its own reports for ever.
TEST(MatrixFiles, ReportsIntoTheFileBeingReadAreNotRead) {
  const std::filesystem::path path = scratch_dir() / "log.txt";
  set_error(path.string().c_str());
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << "abc\n1\n";
  }
  alarm(20);  // the unbounded read would hang here
  FILE* f = MyOpenFile(path.string().c_str(), "r");
  ASSERT_NE(f, nullptr);
  Matrix* m = fload_matrix(f);
  MyCloseFile(f);
  alarm(0);
  set_error("stderr");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rows, 2);
  EXPECT_EQ(m->cols, 0);
  kill_matrix(m);
  EXPECT_EQ(read_file(path),
            "abc\n1\n -> fload_matrix(): Error in line 1\n -> fload_matrix(): Error in line 2\n");
}

// The same with lines whose length does not tell how far the stream has
// got (pieces of a long line, a NUL byte, carriage returns, no last
// newline): the reader stops where the file ended when it began, giving the
// matrix and reports that a read of the same text from a file that does not
// grow gives.
TEST(MatrixFiles, ReportsIntoTheFileBeingReadStopAtItsEndWhateverTheLines) {
  const std::string long_line = "5" + std::string(12000, ' ') + "6\n";
  const std::string cases[] = {
      std::string("1 2\n3\n"),
      std::string("1 2\n3"),
      "1 2\n" + long_line + "7 8\n",
      std::string("1 2\n3\0 4\n5 6\n", 13),
      std::string("1 2\r\n3 4 5\r\n\r\n6\r\n"),
      std::string("\0\n1 2\n3\n", 9),
  };
  const std::filesystem::path dir = scratch_dir();
  int n = 0;
  for (const std::string& text : cases) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    // What a read from a file that does not grow gives.
    const std::filesystem::path apart = dir / ("apart" + std::to_string(n) + ".txt");
    const std::filesystem::path reports = dir / ("reports" + std::to_string(n) + ".txt");
    {
      std::ofstream out(apart, std::ios::binary);
      out << text;
    }
    set_error(reports.string().c_str());
    FILE* f = MyOpenFile(apart.string().c_str(), "r");
    ASSERT_NE(f, nullptr);
    Matrix* expected = fload_matrix(f);
    MyCloseFile(f);
    ASSERT_NE(expected, nullptr);

    // The same text in the file that the reports append to.
    const std::filesystem::path growing = dir / ("log" + std::to_string(n) + ".txt");
    set_error(growing.string().c_str());
    {
      std::ofstream out(growing, std::ios::binary | std::ios::app);
      out << text;
    }
    alarm(20);
    f = MyOpenFile(growing.string().c_str(), "r");
    ASSERT_NE(f, nullptr);
    Matrix* m = fload_matrix(f);
    MyCloseFile(f);
    alarm(0);
    set_error("stderr");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rows, expected->rows);
    EXPECT_EQ(m->cols, expected->cols);
    EXPECT_EQ(values_of(m), values_of(expected));
    EXPECT_FALSE(read_file(reports).empty());
    EXPECT_EQ(read_file(growing), text + read_file(reports));
    kill_matrix(m);
    kill_matrix(expected);
    ++n;
  }
}

TEST(MatrixFiles, StandardNames) {
  const std::filesystem::path dir = scratch_dir();
  // The files named like the streams land in the scratch directory; the
  // working directory is put back for the tests that run after this one.
  struct BackTo {
    std::filesystem::path path;
    ~BackTo() { std::filesystem::current_path(path); }
  } back{std::filesystem::current_path()};
  std::filesystem::current_path(dir);
  EXPECT_EQ(MyOpenFile("stdin", "r"), stdin);
  EXPECT_EQ(MyOpenFile("stdin", "r+"), stdin);
  EXPECT_EQ(MyOpenFile("stdout", "w"), stdout);
  EXPECT_EQ(MyOpenFile("stdout", "a"), stdout);
  EXPECT_EQ(MyOpenFile("stderr", "w+"), stderr);
  EXPECT_FALSE(std::filesystem::exists(dir / "stdout"));

  // A standard name with a mode that does not suit it is a file name.
  FILE* f = MyOpenFile("stdin", "w");
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f, stdin);
  MyCloseFile(f);
  EXPECT_TRUE(std::filesystem::exists(dir / "stdin"));
  f = MyOpenFile("stdout", "a");
  EXPECT_EQ(f, stdout);
  {
    std::ofstream touch(dir / "stdout");
    touch << "x\n";
  }
  f = MyOpenFile("stdout", "r");  // reads the file called "stdout"
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f, stdout);
  EXPECT_EQ(rest_of(f), "x\n");
  MyCloseFile(f);

  // The standard streams stay open.
  MyCloseFile(stdout);
  MyCloseFile(stderr);
  MyCloseFile(stdin);
  testing::internal::CaptureStdout();
  std::fputs("still open\n", stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "still open\n");
}

TEST(MatrixFiles, BinaryModeAndBackslashes) {
  const std::filesystem::path dir = scratch_dir();
  std::filesystem::create_directories(dir / "nets");
  const std::string name = dir.string() + "\\nets\\N_FF.net";
  FILE* f = MyOpenFile(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("a\r\nb\n", f);
  MyCloseFile(f);
  EXPECT_EQ(read_file(dir / "nets" / "N_FF.net"), "a\r\nb\n");
  f = MyOpenFile(name.c_str(), "a");
  std::fputs("c\n", f);
  MyCloseFile(f);
  f = MyOpenFile(name.c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rest_of(f), "a\r\nb\nc\n");
  MyCloseFile(f);
}

TEST(MatrixFiles, MissingFileEndsTheProcessUnderTheInitialMask) {
  const std::string name = (scratch_dir() / "missing.VEC").string();
  EXPECT_EXIT(MyOpenFile(name.c_str(), "r"), testing::ExitedWithCode(1),
              "^ -> MyOpenFile\\(\\): Could not open file '.*missing.VEC'\n -> Programme aborted\n\n$");
  set_error(nullptr);
  EXPECT_EQ(MyOpenFile(name.c_str(), "r"), nullptr);
}

// A directory is not a file: every mode fails as for a missing file, the
// quiet open without a report and MyOpenFile with its open report.
TEST(MatrixFiles, DirectoryDoesNotOpen) {
  const std::string dir = scratch_dir().string();
  for (const char* mode : {"r", "rb", "r+", "w", "a", "a+"}) {
    FILE* f = MyOpenFileQuiet(dir.c_str(), mode);
    EXPECT_EQ(f, nullptr) << mode;
    if (f != nullptr) std::fclose(f);
    f = open_file_not_directory(dir.c_str(), mode);
    EXPECT_EQ(f, nullptr) << mode;
    if (f != nullptr) std::fclose(f);
  }
  // A file inside it opens as ever.
  const std::string file = dir + "/inside.txt";
  FILE* f = open_file_not_directory(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  f = MyOpenFileQuiet(file.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  set_error(nullptr);
  EXPECT_EQ(MyOpenFile(dir.c_str(), "r"), nullptr);
}

TEST(MatrixFilesDeath, DirectoryEndsTheProcessAsAMissingFile) {
  const std::string dir = scratch_dir().string();
  EXPECT_EXIT(MyOpenFile(dir.c_str(), "r"), testing::ExitedWithCode(1),
              "^ -> MyOpenFile\\(\\): Could not open file '.*'\n -> Programme aborted\n\n$");
}

// MyCloseFileNamed: output that did not reach the file is reported with the
// name given, whether the write failed while writing (a large text) or only
// at the final flush (a small one); the close of a good file reports
// nothing, and a standard stream is left alone.
TEST(MatrixFiles, NamedCloseReportsLostOutput) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const size_t bytes : {size_t{10}, size_t{1} << 20}) {
    reset_error_state();
    const std::string log = (scratch_dir() / "log").string();
    set_error(log.c_str());
    FILE* f = MyOpenFile("/dev/full", "w");
    ASSERT_NE(f, nullptr);
    const std::string text(bytes, 'x');
    std::fwrite(text.data(), 1, text.size(), f);
    EXPECT_EQ(MyCloseFileNamed(f, "the-full-device"), 0) << bytes;
    EXPECT_EQ(read_file(log), " -> MyCloseFile(): Could not write to file 'the-full-device'\n")
        << bytes;
    EXPECT_EQ(error_count(), 1) << bytes;
  }
  reset_error_state();
  const std::string log = (scratch_dir() / "log").string();
  set_error(log.c_str());
  const std::string good = (scratch_dir() / "good.txt").string();
  FILE* f = MyOpenFile(good.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("kept\n", f);
  EXPECT_EQ(MyCloseFileNamed(f, good.c_str()), 1);
  EXPECT_EQ(read_file(good), "kept\n");
  EXPECT_EQ(MyCloseFileNamed(stdout, "stdout"), 1);
  EXPECT_EQ(MyCloseFileNamed(nullptr, "none"), 1);
  EXPECT_EQ(std::fputs("", stdout) >= 0, true);  // still open
  EXPECT_EQ(read_file(log), "");
  EXPECT_EQ(error_count(), 0);
}

TEST(MatrixFiles, QuietOpenReportsNothing) {
  const std::filesystem::path dir = scratch_dir();
  const std::string name = (dir / "missing.VEC").string();
  std::string reports = reports_of([&] { EXPECT_EQ(MyOpenFileQuiet(name.c_str(), "r"), nullptr); });
  EXPECT_EQ(reports, "");
  EXPECT_EQ(MyOpenFileQuiet("stdin", "r"), stdin);
  EXPECT_EQ(MyOpenFileQuiet("stdout", "w"), stdout);
  {
    std::ofstream centres(dir / "N5_1.VEC", std::ios::binary);
    centres << "1 2\r\n3 4\r\n";
  }
  const std::string found = dir.string() + "\\N5_1.VEC";
  FILE* f = MyOpenFileQuiet(found.c_str(), "r");
  ASSERT_NE(f, nullptr);
  Matrix* m = fload_matrix(f);
  MyCloseFile(f);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(values_of(m), (std::vector<double>{1, 2, 3, 4}));
  kill_matrix(m);
}

TEST(MatrixFiles, LoadVector) {
  const std::filesystem::path dir = scratch_dir();
  const auto write = [&](const char* file, const char* text) {
    std::ofstream out(dir / file, std::ios::binary);
    out << text;
    return (dir / file).string();
  };
  const std::string row = write("row.txt", "# v[1][3]\n1 2 3\n");
  const std::string column = write("column.txt", "1\n2\n3\n");
  const std::string square = write("square.txt", "1 2\n3 4\n");
  const std::string empty = write("empty.txt", "# nothing\n");

  Matrix* v = load_vector(row.c_str());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->cols, 3);
  kill_matrix(v);
  v = load_vector(column.c_str());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->rows, 3);
  kill_matrix(v);

  const std::string reports = reports_of([&] {
    EXPECT_EQ(load_vector(square.c_str()), nullptr);
    EXPECT_EQ(load_vector(empty.c_str()), nullptr);
  });
  // The file name is the location (cut to 32 characters).
  EXPECT_EQ(reports, " -> " + square.substr(0, 32) + ": File contains matrix, not vector\n");
}
