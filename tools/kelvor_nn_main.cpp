// kelvor-nn: runs lines of the toolkit's command language from the shell.
//
//   kelvor-nn LINE...
//
// Each argument is one line, scanned through the full option table in the
// order given and in the current directory, the way the "$" lines at the head
// of a resume file are scanned (scan_line with option_table). So
//
//   kelvor-nn "cmd(train.cmd)"        runs a command file
//   kelvor-nn "net(2,5,1)" "sn(a.net)" builds a network and saves it
//   kelvor-nn -h                      lists the commands, -v the variables
//
// An argument that begins with "--" is an option of the runner, not a line
// (no line of the language begins so): --help prints the usage on standard
// output and ends with 0; any other is refused before a line runs, with the
// usage and exit code 2.
//
// A token that matches no row, in an argument or in a line of a command
// file, is reported ("Unknown option"). Before the runner ends it flushes
// and closes the engine's result, logging and plot streams and flushes the
// standard output; output that did not reach its file is reported.
//
// The exit status is 0 when everything ran: every line's result was 0, no
// error was reported and no training routine failed. It is 1 when a line's
// result was not 0 (a listing or a query that printed counts as a result of
// its own, so "-h" gives 1), an error was reported (progress notes and
// warnings aside) or a training routine failed; 2 for a usage error of the
// runner. A report that ends the process ends it with its own code (1 for a
// file that does not open, 64 for memory, 32800 for a fatal report; POSIX
// shows the low 8 bits). Reports go to the standard error stream until a
// LoggingFile command points them elsewhere.
//
// Environment: KELVOR_CLOCK_SEED, a decimal number, fixes the calendar clock
// at that many seconds since 1970. The clock-seeded generators (the initial
// weights of BuildNet among them) and the date lines of saved files then
// repeat from run to run and from platform to platform. KELVOR_GA_DIRECTORY
// is put before the names of the Model command's files "ga_start.net" and
// "ga_best.net" in place of "/ram/" (say "./" for the current directory).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nnengine/engine_options.h"
#include "nntrain/model.h"
#include "nntrain/option_table.h"
#include "support/clock.h"
#include "support/error.h"
#include "support/fileio.h"
#include "support/numtext.h"
#include "support/options.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

int64_t fixed_clock = 0;
int64_t fixed_clock_source() { return fixed_clock; }

// The exit statuses, as the usage text and a "-h" listing state them.
const char kExitStatuses[] =
    "Exit status: 0 when everything ran; 1 when a line's result was not 0\n"
    "  (a listing or query gives 1), an error was reported or a training\n"
    "  routine failed; 2 for a usage error of kelvor-nn; a report that ends\n"
    "  the process gives its own code (1 a file that does not open, 64 memory,\n"
    "  32800 fatal; POSIX shows the low 8 bits).\n";

const char kUsage[] =
    "usage: kelvor-nn LINE...\n"
    "  runs each LINE of the command language in the current directory,\n"
    "  e.g. kelvor-nn \"cmd(train.cmd)\"; kelvor-nn -h lists the commands,\n"
    "  kelvor-nn -v the variables.\n"
    "  KELVOR_CLOCK_SEED=N fixes the calendar clock (seconds since 1970).\n"
    "  KELVOR_GA_DIRECTORY=DIR/ puts the Model files in DIR, not /ram/.\n"
    "  --help prints this text.\n";

int usage() {
  std::fputs(kUsage, stderr);
  std::fputs(kExitStatuses, stderr);
  return 2;
}

// The whole text must be one decimal number (blanks around it allowed).
bool parse_clock_seed(const char* text, int32_t* seed) {
  const char* end = text;
  if (!text_scan_int32(text, seed, &end)) return false;
  while (text_is_space(*end)) ++end;
  return *end == '\0';
}

// A line whose first token is a help token ("-h..."): the command listing.
bool lists_commands(const char* line) {
  while (text_is_space(*line)) ++line;
  return std::strncmp(line, "-h", 2) == 0;
}

// Closes one of the engine's streams; a standard stream stays open (the
// standard output is checked last, once).
void close_engine_stream(FILE** stream, const char* name) {
  if (*stream != nullptr) MyCloseFileNamed(*stream, name);
  *stream = nullptr;
}

// Output that did not reach its file is an error of the run. The result
// stream is the file that result_file_name names; the names of the logging
// and plot files are not kept, and stand as "<XX>" as in MyCloseFile.
void finish_output() {
  close_engine_stream(&engine_state.result_stream, engine_state.result_file_name);
  close_engine_stream(&engine_state.logging_stream, "<XX>");
  close_engine_stream(&engine_state.plot_stream, "<XX>");
  if (std::ferror(stdout) != 0 || std::fflush(stdout) != 0) {
    report_error("stdout", "kelvor-nn", ERR_WRITE);
  }
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The same bytes as the native runner: no CR added before LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  if (argc < 2) return usage();
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) != 0) continue;
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      std::fputs(kExitStatuses, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) == 0) {
      std::fprintf(stderr, "kelvor-nn: unknown option %s\n", argv[i]);
      return usage();
    }
  }

  if (const char* seed_text = std::getenv("KELVOR_CLOCK_SEED")) {
    int32_t seed = 0;
    if (!parse_clock_seed(seed_text, &seed)) {
      std::fprintf(stderr, "kelvor-nn: KELVOR_CLOCK_SEED is not a decimal number: %s\n",
                   seed_text);
      return 2;
    }
    fixed_clock = seed;
    set_calendar_time_source(fixed_clock_source);
  }

  if (const char* directory = std::getenv("KELVOR_GA_DIRECTORY")) {
    if (set_ga_directory(directory) == 0) {
      std::fprintf(stderr, "kelvor-nn: KELVOR_GA_DIRECTORY is too long (%d characters at most)\n",
                   static_cast<int>(GA_DIRECTORY_SIZE - 1));
      return 2;
    }
  }

  int status = 0;
  bool statuses_told = false;
  for (int i = 1; i < argc; ++i) {
    // The scanner writes into its line, and handlers keep pointers into it
    // only while they run: one writable copy per argument.
    const size_t n = std::strlen(argv[i]);
    std::vector<char> line(argv[i], argv[i] + n + 1);
    if (scan_line_reporting(line.data(), option_table) != 0) status = 1;
    // The command listing is the library's; the runner adds its statuses.
    if (!statuses_told && lists_commands(argv[i])) {
      std::fputs(kExitStatuses, stderr);
      statuses_told = true;
    }
  }
  finish_output();
  if (error_count() > 0) status = 1;
  return status;
}
