// The reporter: one line per report on the chosen stream, and the end of the
// process for codes that meet the abort mask.
#include "support/error.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/file_open.h"
#include "support/support_state.h"

namespace {

// The error stream starts unset, which behaves as the standard error stream;
// stderr is not a constant, so "unset" is a state of its own.
enum StreamState : int32_t { STREAM_UNSET = 0, STREAM_OFF, STREAM_SET };

StreamState stream_state = STREAM_UNSET;
FILE* error_stream = nullptr;
int32_t abort_mask = ERR_FATAL | ERR_ALLOC | ERR_OPEN;

// The lead of the current report: prefix (at most 4), location (at most 32),
// ": " and the terminator.
constexpr int32_t LOCATION_LIMIT = 32;
char location_buffer[4 + LOCATION_LIMIT + 2 + 1];

// Errors so far; saturates rather than wrapping. A warning passes through
// report_error with counting suspended.
int32_t errors_counted = 0;
bool counting_suspended = false;

void count_error() {
  if (errors_counted < INT32_MAX) ++errors_counted;
}

void settle_unset_stream() {
  if (stream_state == STREAM_UNSET) {
    error_stream = stderr;
    stream_state = STREAM_SET;
  }
}

const char* text_or_null(const void* info) {
  return info != nullptr ? static_cast<const char*>(info) : "(null)";
}

int32_t int_or_zero(const void* info) {
  int32_t value = 0;
  if (info != nullptr) std::memcpy(&value, info, sizeof value);
  return value;
}

// Builds the lead into location_buffer: prefix, then the printable start of
// where (at most 32 characters) and ": ".
const char* build_lead(const char* prefix, const char* where) {
  size_t n = 0;
  for (; prefix[n] != '\0'; ++n) location_buffer[n] = prefix[n];
  if (where != nullptr) {
    for (int32_t i = 0; i < LOCATION_LIMIT && where[i] >= 32 && where[i] <= 126; ++i) {
      location_buffer[n++] = where[i];
    }
    location_buffer[n++] = ':';
    location_buffer[n++] = ' ';
  }
  location_buffer[n] = '\0';
  return location_buffer;
}

}  // namespace

void report_error(const void* info, const char* where, int32_t code) {
  if ((code & ERR_INFO) == 0 && !counting_suspended) count_error();
  settle_unset_stream();
  // Reports off: nothing is formatted and nothing ends the process, so the
  // caller's own failure path runs.
  if (stream_state == STREAM_OFF) return;
  FILE* out = error_stream;

  if ((code & ERR_USAGE) != 0) {
    std::fprintf(out, "Usage: %s %s\n", where != nullptr ? where : "(null)", text_or_null(info));
    std::fflush(out);
    std::exit(0);
  }

  const bool aborting = (code & abort_mask) != 0;
  const char* lead = build_lead((code & ERR_INFO) != 0 ? " " : " -> ", where);

  switch (code & 0xFFF) {
    case ERR_OPEN:
      std::fprintf(out, "%sCould not open file '%s'\n", lead, text_or_null(info));
      break;
    case ERR_CLOSE:
      std::fprintf(out, "%sCould not close file '%s'\n", lead, text_or_null(info));
      break;
    case ERR_READ:
      std::fprintf(out, "%sCould not read from file '%s'\n", lead, text_or_null(info));
      break;
    case ERR_WRITE:
      std::fprintf(out, "%sCould not write to file '%s'\n", lead, text_or_null(info));
      break;
    case ERR_LINE:
      std::fprintf(out, "%sError in line %" PRId32 "\n", lead, int_or_zero(info));
      break;
    case ERR_TEXT:
      std::fprintf(out, "%s%s\n", lead, text_or_null(info));
      break;
    case ERR_ALLOC:
      std::fprintf(out, "%sCould not allocate %" PRId32 " bytes\n", lead, int_or_zero(info));
      break;
    default:
      std::fprintf(out, "%sAn Unknown error occurred\n", lead);
      break;
  }
  std::fflush(out);

  if (aborting) {
    std::fprintf(out, " -> Programme aborted\n\n");
    std::fflush(out);
    // The whole code is the exit status (POSIX shows only its low 8 bits).
    std::exit(code);
  }
}

void set_error(const char* name) {
  settle_unset_stream();
  if (name == nullptr || name[0] == '\0') {
    stream_state = STREAM_OFF;
    error_stream = nullptr;
    return;
  }
  if (std::strcmp(name, "stderr") == 0) {
    error_stream = stderr;
    stream_state = STREAM_SET;
    return;
  }
  if (std::strcmp(name, "stdout") == 0) {
    error_stream = stdout;
    stream_state = STREAM_SET;
    return;
  }
  // The file starts empty, as "w+" makes it. It is then written in append
  // mode: the LoggingFile command keeps a second stream open on the same
  // file, and a stream writing at its own position would overwrite the
  // lines that the other one appended.
  FILE* file = MyOpenFileQuiet(name, "w+");
  if (file != nullptr) {
    std::fclose(file);
    file = MyOpenFileQuiet(name, "a+");
  }
  if (file == nullptr) {
    // Reported on the stream as it stood, which stays in force.
    report_error(name, "set_error()", ERR_OPEN);
    return;
  }
  // The replaced stream is neither flushed nor closed.
  error_stream = file;
  stream_state = STREAM_SET;
}

int32_t error_count() { return errors_counted; }

void note_failure() { count_error(); }

void report_warning(const void* info, const char* where, int32_t code) {
  counting_suspended = true;
  report_error(info, where, code);
  counting_suspended = false;
}

void error_abort_on(int32_t mask) { abort_mask |= mask; }

void error_abort_off(int32_t mask) { abort_mask &= ~mask; }

void reset_error_state() {
  // A file that set_error opened is this module's own: nothing else holds it.
  if (stream_state == STREAM_SET && error_stream != stderr && error_stream != stdout) {
    std::fclose(error_stream);
  }
  stream_state = STREAM_UNSET;
  error_stream = nullptr;
  abort_mask = ERR_FATAL | ERR_ALLOC | ERR_OPEN;
  errors_counted = 0;
  counting_suspended = false;
}
