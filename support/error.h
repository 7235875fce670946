// The one reporter of the support library, engine and toolkit: location
// strings, numeric message codes, an abort mask and a switchable stream.
#pragma once

#include <cstdint>

enum : int32_t {
  ERR_OPEN = 1,
  ERR_CLOSE = 2,
  ERR_READ = 4,
  ERR_WRITE = 8,
  ERR_LINE = 16,    // info points to a signed 32-bit line number
  ERR_TEXT = 32,    // info is the message text
  ERR_ALLOC = 64,   // info points to a signed 32-bit byte count
  ERR_USAGE = 0x80,
  ERR_INFO = 0x4000,
  ERR_FATAL = 0x8000,
};

// Writes one report to the error stream; ends the process when the code
// meets the abort mask (never while the stream is off).
void report_error(const void* info, const char* where, int32_t code);
// nullptr or "" turns reports off; "stderr", "stdout", or a file opened "w+".
void set_error(const char* name);
void error_abort_on(int32_t mask);
void error_abort_off(int32_t mask);

// Errors since the process started (or since reset_error_state): every
// report that is not a progress note (ERR_INFO) counts, whether or not the
// stream is on, and so does every note_failure. A caller that runs commands
// (the command runner) reads it to tell success from failure; the reports
// themselves are unchanged by it.
int32_t error_count();
// Counts a failure that its reporter has already told, or that has no report
// of its own (a training routine's failure value).
void note_failure();
// report_error for a warning: the same line on the stream, but it does not
// count as an error.
void report_warning(const void* info, const char* where, int32_t code);
