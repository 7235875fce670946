// Reset of the support library's process-wide state to how the library
// loads: the error stream and abort mask, the random generators, the calendar
// clock source, the option scanner's nesting counters and help header, and
// the pointer-checking mode. Tests and fuzz targets call reset_support_state
// so that no run depends on what an earlier one left; the libraries above
// call it from their own resets.
//
// The work buffers that grow on demand (the matrix reader's line buffer,
// the series routines' registers) carry no meaning from call to call and
// are kept.
#pragma once

void reset_support_state();

// The pieces, each defined beside the state it resets.
void reset_error_state();    // error.cpp: reports to stderr, the initial abort mask
void reset_random_state();   // random.cpp: both generators as at load
void reset_clock_state();    // clock.cpp: the real calendar clock
void reset_option_state();   // options.cpp: nesting counters, help header
void reset_memory_state();   // memory.cpp: pointer checking off
