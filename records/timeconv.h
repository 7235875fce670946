// Time conversions of data lines: Unix times and 12-character time texts
// (hhmmssddMMyy, two decimal digits each) become OLE dates, days since
// 30 December 1899 counted at 86400 seconds a day (25569.0 is 1 January 1970).
#pragma once

#include <cstdint>

// 25569 + t / 86400, t in seconds since 1 January 1970.
double time_to_ole_date(int64_t t);
// The same for the signed 32-bit count that p points to (0.0 for null).
double time32_to_ole_date(const int32_t* p);

// Seconds since 1 January 1970 of a calendar time read as local standard
// time (no daylight saving). Fields: day 1-31 (carried over into the next
// month where the month is shorter), month 1-12, two-digit year 0-99 (below
// 70 is 20xx, else 19xx), hour 0-23, minute and second 0-59. Returns 0 when
// a field is out of range.
int64_t calendar_to_time(int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute,
                         int32_t second);
// 0.0 when calendar_to_time gives 0, else 25569 + t / 86400.
double calendar_to_ole_date(int32_t day, int32_t month, int32_t year, int32_t hour,
                            int32_t minute, int32_t second);

// OLE date of a 12-character time text; 0.0 when text is null, shorter than
// 12 characters or not readable. Characters after the twelfth are ignored.
double parse_time_stamp(const char* text);
