// The reporter: exact report lines, the abort mask and exit status, and the
// switching of the error stream.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/error.h"
#include "support/support_state.h"

namespace {

std::string scratch_path(const char* tag) {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path dir = std::filesystem::path(KELVOR_BINARY_DIR) / "support1-scratch";
  std::filesystem::create_directories(dir);
  return (dir / (std::string(info->test_suite_name()) + "." + info->name() + "." + tag + "." +
                 std::to_string(getpid())))
      .string();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Routes reports into a fresh file and gives its path.
std::string capture_reports() {
  const std::string path = scratch_path("log");
  set_error(path.c_str());
  return path;
}

struct ReportCase {
  const void* info;
  const char* where;
  int32_t code;
  const char* expected;
};

const int32_t line_42 = 42;
const int32_t bytes_1024 = 1024;
const int32_t bytes_negative = INT32_MIN;  // 2^31 bytes, printed signed

}  // namespace

TEST(ReportError, LinesOfEveryCodeAndFlag) {
  error_abort_off(-1);  // nothing ends the process here
  const std::string path = capture_reports();
  const ReportCase cases[] = {
      {"a.txt", "MyOpenFile()", ERR_OPEN, " -> MyOpenFile(): Could not open file 'a.txt'\n"},
      {"<XX>", "MyCloseFile()", ERR_CLOSE, " -> MyCloseFile(): Could not close file '<XX>'\n"},
      {"r.dat", "f()", ERR_READ, " -> f(): Could not read from file 'r.dat'\n"},
      {"w.dat", "f()", ERR_WRITE, " -> f(): Could not write to file 'w.dat'\n"},
      {&line_42, "fload_matrix()", ERR_LINE, " -> fload_matrix(): Error in line 42\n"},
      {"Damaged network file", "load_net()", ERR_TEXT, " -> load_net(): Damaged network file\n"},
      {&bytes_1024, "getmem()", ERR_ALLOC, " -> getmem(): Could not allocate 1024 bytes\n"},
      {&bytes_negative, "getmem()", ERR_ALLOC,
       " -> getmem(): Could not allocate -2147483648 bytes\n"},
      {"ignored", "x()", 0, " -> x(): An Unknown error occurred\n"},
      {"ignored", "x()", 3, " -> x(): An Unknown error occurred\n"},
      {"ignored", "x()", 0x100, " -> x(): An Unknown error occurred\n"},
      // Every low bit but ERR_USAGE (which ends the process) makes no known code.
      {"ignored", "x()", ERR_INFO | (0x7FF & ~ERR_USAGE), " x(): An Unknown error occurred\n"},
      // Informational: a single blank instead of " -> ".
      {"pat.txt", "Loading patterns from", ERR_TEXT | ERR_INFO, " Loading patterns from: pat.txt\n"},
      {&line_42, "r()", ERR_LINE | ERR_INFO, " r(): Error in line 42\n"},
      // Location limits: 32 printable characters, cut before a control one.
      {"m", "0123456789abcdefghijklmnopqrstuvwxyz", ERR_TEXT,
       " -> 0123456789abcdefghijklmnopqrstuv: m\n"},
      {"m", "0123456789abcdefghijklmnopqrstuv", ERR_TEXT, " -> 0123456789abcdefghijklmnopqrstuv: m\n"},
      {"m", "two\nlines", ERR_TEXT, " -> two: m\n"},
      {"m", "tab\there", ERR_TEXT, " -> tab: m\n"},
      {"m", "\x7f" "del", ERR_TEXT, " -> : m\n"},
      {"m", "", ERR_TEXT, " -> : m\n"},
      // No location: the prefix, then the message, with no ": ".
      {"no place", nullptr, ERR_TEXT, " -> no place\n"},
      {"note", nullptr, ERR_TEXT | ERR_INFO, " note\n"},
      {nullptr, "t()", ERR_TEXT, " -> t(): (null)\n"},
      {nullptr, "t()", ERR_OPEN, " -> t(): Could not open file '(null)'\n"},
  };
  std::string expected;
  for (const ReportCase& c : cases) {
    // A usage code ends the process (with status 0, which would pass the
    // test with the rows after it unchecked): it has a death test of its own.
    ASSERT_EQ(c.code & ERR_USAGE, 0) << "code " << c.code;
    report_error(c.info, c.where, c.code);
    expected += c.expected;
    // Each report is flushed at once.
    EXPECT_EQ(read_file(path), expected) << "code " << c.code;
  }
}

TEST(ReportError, DefaultStreamIsStandardError) {
  testing::internal::CaptureStderr();
  report_error("hello", "here()", ERR_TEXT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " -> here(): hello\n");
}

TEST(ReportErrorDeath, OpenFailureEndsWithStatusOne) {
  EXPECT_EXIT(report_error("missing.txt", "MyOpenFile()", ERR_OPEN), testing::ExitedWithCode(1),
              "^ -> MyOpenFile\\(\\): Could not open file 'missing.txt'\n"
              " -> Programme aborted\n\n$");
}

TEST(ReportErrorDeath, AllocationFailureEndsWithStatus64) {
  EXPECT_EXIT(report_error(&bytes_1024, "getmem()", ERR_ALLOC), testing::ExitedWithCode(64),
              "^ -> getmem\\(\\): Could not allocate 1024 bytes\n -> Programme aborted\n\n$");
}

TEST(ReportErrorDeath, FatalTextEndsWithTheWholeCode) {
  // 32800 = 0x8020; POSIX shows the low 8 bits of the status.
  EXPECT_EXIT(report_error("bad", "f()", ERR_TEXT | ERR_FATAL), testing::ExitedWithCode(32800 & 0xFF),
              "^ -> f\\(\\): bad\n -> Programme aborted\n\n$");
}

TEST(ReportErrorDeath, AbortLineGoesToTheChosenStream) {
  const std::string path = scratch_path("log");
  EXPECT_EXIT(
      {
        set_error(path.c_str());
        report_error("bad", "f()", ERR_TEXT | ERR_FATAL);
      },
      testing::ExitedWithCode(32800 & 0xFF), "");
  EXPECT_EQ(read_file(path), " -> f(): bad\n -> Programme aborted\n\n");
}

TEST(ReportErrorDeath, WidenedMaskEndsAnInformationalReport) {
  // ERR_INFO changes only the prefix; the whole code is the status.
  const int32_t code = ERR_TEXT | ERR_INFO;
  EXPECT_EXIT(
      {
        error_abort_on(ERR_TEXT);
        report_error("note", "n()", code);
      },
      testing::ExitedWithCode(code & 0xFF), "^ n\\(\\): note\n -> Programme aborted\n\n$");
}

TEST(ReportErrorDeath, UsageWinsOverEveryOtherBit) {
  // Whatever else the code holds, the usage flag prints the usage line and
  // ends the process with status 0, under any abort mask.
  EXPECT_EXIT(
      {
        error_abort_off(-1);
        report_error("ignored", "x()", ERR_INFO | 0x7FF);
      },
      testing::ExitedWithCode(0), "^Usage: x\\(\\) ignored\n$");
}

TEST(ReportErrorDeath, UsageEndsWithStatusZero) {
  EXPECT_EXIT(report_error("[options] file", "prog", ERR_TEXT | ERR_USAGE), testing::ExitedWithCode(0),
              "^Usage: prog \\[options\\] file\n$");
}

TEST(ReportError, TextDoesNotAbortUnderTheInitialMask) {
  testing::internal::CaptureStderr();
  report_error("Cannot calculate sdev for 1 row", "info_matrix()", ERR_TEXT);
  report_error(&line_42, "fload_matrix()", ERR_LINE);
  report_error("<XX>", "MyCloseFile()", ERR_CLOSE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " -> info_matrix(): Cannot calculate sdev for 1 row\n"
            " -> fload_matrix(): Error in line 42\n"
            " -> MyCloseFile(): Could not close file '<XX>'\n");
}

TEST(ReportError, MaskCanBeClearedAndSetAgain) {
  error_abort_off(ERR_OPEN | ERR_ALLOC | ERR_FATAL);
  testing::internal::CaptureStderr();
  report_error("x", "o()", ERR_OPEN);
  report_error(&bytes_1024, "a()", ERR_ALLOC);
  report_error("x", "f()", ERR_TEXT | ERR_FATAL);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " -> o(): Could not open file 'x'\n -> a(): Could not allocate 1024 bytes\n -> f(): x\n");
  error_abort_on(ERR_OPEN);
  EXPECT_EXIT(report_error("x", "o()", ERR_OPEN), testing::ExitedWithCode(1), "Programme aborted");
}

TEST(ReportError, StreamOffWritesNothingAndNeverEnds) {
  set_error(nullptr);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  report_error("x", "o()", ERR_OPEN);
  report_error(&bytes_1024, "a()", ERR_ALLOC);
  report_error("x", "f()", ERR_TEXT | ERR_FATAL);
  report_error("args", "prog", ERR_USAGE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SetError, EmptyNameTurnsReportsOff) {
  set_error("");
  testing::internal::CaptureStderr();
  report_error("x", "o()", ERR_OPEN);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SetError, StandardStreamNames) {
  set_error("stdout");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  report_error("to out", "s()", ERR_TEXT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " -> s(): to out\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  set_error("stderr");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  report_error("to err", "s()", ERR_TEXT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " -> s(): to err\n");
  // The names open no file.
  EXPECT_FALSE(std::filesystem::exists("stdout"));
  EXPECT_FALSE(std::filesystem::exists("stderr"));
}

TEST(SetError, FileIsCreatedOrTruncated) {
  const std::string path = scratch_path("log");
  {
    std::ofstream old(path, std::ios::binary);
    old << "old contents\n";
  }
  set_error(path.c_str());
  EXPECT_EQ(read_file(path), "");
  report_error("one", "a()", ERR_TEXT);
  report_error("two", nullptr, ERR_TEXT | ERR_INFO);
  EXPECT_EQ(read_file(path), " -> a(): one\n two\n");
}

// A second stream appending to the same file (the logging stream of the
// LoggingFile command) keeps its lines: reports are appended, never written
// over what the other stream added.
TEST(SetError, ReportsAppendBesideASecondStreamOnTheFile) {
  const std::string path = scratch_path("log");
  FILE* logging = std::fopen(path.c_str(), "ab");
  ASSERT_NE(logging, nullptr);
  set_error(path.c_str());
  report_error("first report", "a()", ERR_TEXT);
  std::fputs("logged line\n", logging);
  std::fflush(logging);
  report_error("second report", "a()", ERR_TEXT);
  std::fclose(logging);
  EXPECT_EQ(read_file(path), " -> a(): first report\nlogged line\n -> a(): second report\n");
}

TEST(SetError, SwitchingFromFileToFile) {
  const std::string first = scratch_path("first");
  const std::string second = scratch_path("second");
  set_error(first.c_str());
  report_error("1", "a()", ERR_TEXT);
  set_error(second.c_str());
  report_error("2", "a()", ERR_TEXT);
  set_error(nullptr);
  report_error("3", "a()", ERR_TEXT);
  set_error(first.c_str());  // truncates the first file again
  report_error("4", "a()", ERR_TEXT);
  EXPECT_EQ(read_file(first), " -> a(): 4\n");
  EXPECT_EQ(read_file(second), " -> a(): 2\n");
}

TEST(SetError, FailedOpenIsReportedOnTheOldStreamWhichStays) {
  error_abort_off(ERR_OPEN);
  const std::string log = scratch_path("log");
  const std::string bad = scratch_path("no-such-dir") + "/x.log";
  set_error(log.c_str());
  set_error(bad.c_str());
  report_error("still here", "a()", ERR_TEXT);
  EXPECT_EQ(read_file(log), " -> set_error(): Could not open file '" + bad + "'\n -> a(): still here\n");
}

TEST(SetErrorDeath, FailedOpenEndsUnderTheInitialMask) {
  const std::string bad = scratch_path("no-such-dir") + "/x.log";
  EXPECT_EXIT(set_error(bad.c_str()), testing::ExitedWithCode(1),
              "^ -> set_error\\(\\): Could not open file '.*/x.log'\n -> Programme aborted\n\n$");
}

TEST(SetError, FailedOpenWhileOffStaysOffSilently) {
  const std::string bad = scratch_path("no-such-dir") + "/x.log";
  set_error(nullptr);
  testing::internal::CaptureStderr();
  set_error(bad.c_str());  // would end the process if reports were on
  report_error("x", "o()", ERR_OPEN);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Every report counts as an error except a progress note (ERR_INFO) and a
// warning, whether or not reports are on; note_failure counts without a
// line. A warning's line is the line report_error writes.
TEST(ErrorCount, WhatCountsAsAnError) {
  struct Case {
    const char* what;
    void (*report)();
    int32_t counted;
    const char* line;  // on the stream while reports are on
  };
  const Case cases[] = {
      {"text", [] { report_error("bad", "a()", ERR_TEXT); }, 1, " -> a(): bad\n"},
      {"line", [] { report_error(&line_42, "r()", ERR_LINE); }, 1, " -> r(): Error in line 42\n"},
      {"close", [] { report_error("f", "c()", ERR_CLOSE); }, 1, " -> c(): Could not close file 'f'\n"},
      {"write", [] { report_error("f", "w()", ERR_WRITE); }, 1,
       " -> w(): Could not write to file 'f'\n"},
      {"unknown code", [] { report_error(nullptr, "u()", 0); }, 1, " -> u(): An Unknown error occurred\n"},
      {"note", [] { report_error("f", "Loading patterns from", ERR_TEXT | ERR_INFO); }, 0,
       " Loading patterns from: f\n"},
      {"warning", [] { report_warning("Warning, odd", "net", ERR_TEXT); }, 0, " -> net: Warning, odd\n"},
      {"warned note", [] { report_warning("x", "n", ERR_TEXT | ERR_INFO); }, 0, " n: x\n"},
      {"failure without a report", [] { note_failure(); }, 1, ""},
  };
  for (const Case& c : cases) {
    for (const bool on : {true, false}) {
      reset_error_state();
      const std::string log = capture_reports();
      if (!on) set_error(nullptr);
      EXPECT_EQ(error_count(), 0);
      c.report();
      EXPECT_EQ(error_count(), c.counted) << c.what << (on ? " on" : " off");
      EXPECT_EQ(read_file(log), on ? c.line : "") << c.what;
      // A warning leaves the count on for the reports after it.
      report_error("next", "b()", ERR_TEXT);
      EXPECT_EQ(error_count(), c.counted + 1) << c.what;
    }
  }
  reset_error_state();
  EXPECT_EQ(error_count(), 0);
}

// A warning whose code meets the abort mask still ends the process.
TEST(ErrorCountDeath, WarningUnderTheAbortMaskStillEnds) {
  EXPECT_EXIT(report_warning("x.txt", "here()", ERR_OPEN), testing::ExitedWithCode(1),
              "here\\(\\): Could not open file 'x.txt'");
}
