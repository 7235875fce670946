// Shared set-up of the fuzz targets that drive the engine and the toolkit's
// commands: a scratch working directory, a reset of the process-wide engine
// state before every input, the sanitizer settings that let oversized
// networks fail to allocate the way they do in a real process, and a budget
// that makes a block far larger than an input can justify a finding.
//
// malloc, calloc and realloc are wrapped at link time for every target that
// includes this header (tests/fuzz/CMakeLists.txt); the wrappers pass every
// call through unless an AllocationBudget is in force.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/stat.h>
#include <unistd.h>

#include "nnengine/engine_options.h"
#include "nnengine/network.h"
#include "nntrain/model.h"
#include "nntrain/nntrain_state.h"
#include "nntrain/option_table.h"
#include "support/error.h"
#include "support/fileio.h"
#include "support/matrix.h"

// Blocks past 64 MiB fail (nullptr) instead of ending the run: networks are
// accepted up to sizes whose vectors a small machine cannot hold, and their
// failed activation is the behaviour under test, not an out-of-memory. (The
// fuzzer's own start-up takes blocks of some 20 MiB, so the bound cannot be
// much smaller.) That holds for the texts that name sizes themselves (build
// strings, command lines); where an input must pay for its blocks with its
// bytes (an AllocationBudget below), a block past the budget ends the run
// first.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

// The error stream that a LoggingFile command opens is never closed when the
// next command replaces it (the reporter never closes a stream it replaces).
extern "C" const char* __lsan_default_suppressions() { return "leak:set_error\n"; }

namespace fuzz_engine {

// A block that the input in hand cannot justify: past per_byte bytes for
// each byte of the input plus a fixed allowance. Reading a network file
// takes a small multiple of the file's size (values of two characters or
// more become doubles of eight bytes, held once or twice) and a few fixed
// buffers; a block past this was asked for by a size that no byte of the
// file paid for, like an activation sized by a build string whose weights
// the file cannot hold.
struct BudgetState {
  bool armed = false;
  size_t input_size = 0;
  size_t budget = 0;
};

inline BudgetState& budget_state() {
  static BudgetState s;
  return s;
}

constexpr size_t BUDGET_PER_BYTE = 64;
constexpr size_t BUDGET_ALLOWANCE = size_t{16} << 20;

// Aborts, so that the fuzzer keeps the input, when a request of size bytes
// passes the budget in force.
inline void check_request(size_t size) {
  const BudgetState& s = budget_state();
  if (!s.armed || size <= s.budget) return;
  // Through the sanitizer's report stream, which -close_fd_mask leaves open.
  char message[400];
  std::snprintf(message, sizeof message,
                "fuzz_engine: a block of %zu bytes was asked for while an input of %zu bytes was "
                "run; its budget is %zu bytes (%zu per byte and %zu more), which no legitimate "
                "reading of such an input needs",
                size, s.input_size, s.budget, BUDGET_PER_BYTE, BUDGET_ALLOWANCE);
  __sanitizer_print_stack_trace();
  __sanitizer_report_error_summary(message);
  std::abort();
}

// While it lives (and when armed), every block is checked against the
// budget of an input of input_size bytes.
class AllocationBudget {
 public:
  AllocationBudget(size_t input_size, bool armed) {
    BudgetState& s = budget_state();
    s.input_size = input_size;
    s.budget = input_size > (SIZE_MAX - BUDGET_ALLOWANCE) / BUDGET_PER_BYTE
                   ? SIZE_MAX
                   : input_size * BUDGET_PER_BYTE + BUDGET_ALLOWANCE;
    s.armed = armed;
  }
  ~AllocationBudget() { budget_state().armed = false; }
  AllocationBudget(const AllocationBudget&) = delete;
  AllocationBudget& operator=(const AllocationBudget&) = delete;
};

}  // namespace fuzz_engine

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);

void* __wrap_malloc(size_t size) {
  fuzz_engine::check_request(size);
  return __real_malloc(size);
}

void* __wrap_calloc(size_t count, size_t size) {
  fuzz_engine::check_request(size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size);
  return __real_calloc(count, size);
}

void* __wrap_realloc(void* block, size_t size) {
  fuzz_engine::check_request(size);
  return __real_realloc(block, size);
}
}

namespace fuzz_engine {

// What the first input sets up for all: the scratch directory.
struct Saved {
  bool taken = false;
  std::string scratch;
};

inline Saved& saved() {
  static Saved s;
  return s;
}

// The directory of this program's scratch files: <bin>/../fuzz-scratch/<name>.<pid>.
inline std::string make_scratch_dir() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) std::abort();
  exe[n] = '\0';
  std::string path(exe);
  const size_t slash = path.rfind('/');
  const std::string bin = path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  const std::string root = bin + "/../fuzz-scratch";
  mkdir(root.c_str(), 0755);
  const std::string dir = root + "/" + name + "." + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  return dir;
}

// Removes every file that an input left in the scratch directory.
inline void clear_scratch() {
  const std::string& dir = saved().scratch;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      unlink((dir + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
}

// At the end of a run the scratch directory goes, and its parent when no
// other run (a -fork or -jobs worker) still has its own there. A run that
// crashes keeps it, with the files of the input that crashed.
inline void remove_scratch() {
  const std::string& dir = saved().scratch;
  clear_scratch();
  if (chdir("/") != 0) return;
  rmdir(dir.c_str());
  rmdir(dir.substr(0, dir.rfind('/')).c_str());
}

// A small pattern set, fz.pat (6 rows of 4 columns), put into the scratch
// directory for every input, so that "lpf(fz.pat)" gives the training
// commands rows to work on.
inline void write_pattern_file() {
  if (FILE* fp = std::fopen("fz.pat", "w")) {
    std::fputs("# fuzz patterns\n"
               " 0.10  0.90  0.20  0.50\n"
               " 0.80  0.30  0.70  0.10\n"
               "-0.40  0.60  0.00  1.00\n"
               " 0.55  0.05  0.90  0.30\n"
               " 1.50 -0.20  0.40  0.60\n"
               " 0.00  0.00  0.00  0.00\n",
               fp);
    std::fclose(fp);
  }
}

// First call: move into the scratch directory, so the files that commands
// write land there. Every call: put the process-wide state back to how the
// libraries load (the toolkit's reset, which covers every option variable,
// the engine and the support library) and empty the directory.
inline void reset() {
  Saved& s = saved();
  if (!s.taken) {
    s.scratch = make_scratch_dir();
    if (chdir(s.scratch.c_str()) != 0) std::abort();
    std::atexit(remove_scratch);
    // Commands may name the standard streams: no input is read from the
    // terminal and saved networks need not be shown.
    if (std::freopen("/dev/null", "rb", stdin) == nullptr) std::abort();
    if (std::freopen("/dev/null", "wb", stdout) == nullptr) std::abort();
    s.taken = true;
  }
  reset_nntrain_state();
  // A Model search may run until the process is stopped, by design; its
  // start file goes to a folder that does not exist, so every search stops at
  // that first save on every machine (a writable /ram/ would let it run).
  set_ga_directory("no-such-folder/");
  // Reports on, but never the end of the process: an open failure under the
  // initial abort mask ends it by design.
  set_error("stderr");
  error_abort_off(ERR_FATAL | ERR_ALLOC | ERR_OPEN);
  clear_scratch();
  write_pattern_file();
}

// Inputs whose file names could reach outside the scratch directory are
// skipped: a '/' or a '\' (a path separator outside Windows) anywhere.
inline bool names_stay_local(const uint8_t* data, size_t size) {
  return std::memchr(data, '/', size) == nullptr && std::memchr(data, '\\', size) == nullptr;
}

}  // namespace fuzz_engine
