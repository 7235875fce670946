// Clock services: the date text of file headers, a millisecond process
// clock, and the calendar clock that the date text and the clock-seeded
// random generators read (replaceable, so tests see a fixed time).
#pragma once

#include <cstdint>

// Current local time as "Www Mmm dd hh:mm:ss yyyy\n" (the day of the month
// right-aligned in two places), formatted here rather than by the C library.
// The text lives in a static buffer that the next call overwrites.
const char* time_string();

// The process clock in milliseconds, truncated to 32 bits; 0 after a
// "Could not read system clock" report when the clock is unavailable.
int32_t start_time();
// Seconds of process clock since start (a start_time() value); 0.0 when the
// clock is unavailable.
double elapsed_time(int32_t start);

// The calendar time in seconds since 1970, from the system clock or from the
// source installed by set_calendar_time_source (nullptr restores the clock).
using CalendarTimeSource = int64_t (*)();
int64_t calendar_time();
void set_calendar_time_source(CalendarTimeSource source);
