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
// The exit status is 0 when every line's result was 0, else 1 (a listing or
// a query that printed counts as a result of its own, so "-h" gives 1). A
// report that ends the process (an unopenable file under the initial abort
// mask) ends it with its own code. Reports go to the standard error stream
// until a LoggingFile command points them elsewhere.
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

#include "nntrain/model.h"
#include "nntrain/option_table.h"
#include "support/clock.h"
#include "support/numtext.h"
#include "support/options.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

int64_t fixed_clock = 0;
int64_t fixed_clock_source() { return fixed_clock; }

int usage() {
  std::fprintf(stderr,
               "usage: kelvor-nn LINE...\n"
               "  runs each LINE of the command language in the current directory,\n"
               "  e.g. kelvor-nn \"cmd(train.cmd)\"; kelvor-nn -h lists the commands,\n"
               "  kelvor-nn -v the variables. Exit status 0 when every line gave 0.\n"
               "  KELVOR_CLOCK_SEED=N fixes the calendar clock (seconds since 1970).\n"
               "  KELVOR_GA_DIRECTORY=DIR/ puts the Model files in DIR, not /ram/.\n");
  return 2;
}

// The whole text must be one decimal number (blanks around it allowed).
bool parse_clock_seed(const char* text, int32_t* seed) {
  const char* end = text;
  if (!text_scan_int32(text, seed, &end)) return false;
  while (text_is_space(*end)) ++end;
  return *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The same bytes as the native runner: no CR added before LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  if (argc < 2) return usage();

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
  for (int i = 1; i < argc; ++i) {
    // The scanner writes into its line, and handlers keep pointers into it
    // only while they run: one writable copy per argument.
    const size_t n = std::strlen(argv[i]);
    std::vector<char> line(argv[i], argv[i] + n + 1);
    if (scan_line(line.data(), option_table) != 0) status = 1;
  }
  std::fflush(stdout);
  return status;
}
