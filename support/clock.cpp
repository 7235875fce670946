// Date text of file headers, the millisecond process clock and the
// replaceable calendar clock.
#include "support/clock.h"

#include <cinttypes>
#include <ctime>

#include "support/error.h"
#include "support/numtext.h"
#include "support/support_state.h"

namespace {

CalendarTimeSource calendar_source = nullptr;

// "Www Mmm dd hh:mm:ss yyyy\n" is 25 characters; the rest is room for years
// beyond four digits.
char date_text[64] = {};

constexpr const char* weekday_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct DateFields {
  int64_t year;
  int32_t month;  // 0 to 11
  int32_t day;    // 1 to 31
  int32_t weekday;  // 0 is Sunday
  int32_t hour, minute, second;
};

// Calendar fields of t seconds since 1970 in UTC, by day arithmetic on the
// proleptic Gregorian calendar (used when the local-time conversion fails).
DateFields utc_fields(int64_t t) {
  int64_t days = t / 86400;
  int64_t rest = t % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  DateFields f{};
  f.hour = static_cast<int32_t>(rest / 3600);
  f.minute = static_cast<int32_t>(rest / 60 % 60);
  f.second = static_cast<int32_t>(rest % 60);
  f.weekday = static_cast<int32_t>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
  // Days since 0000-03-01, split into 400-year eras.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  f.day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;  // 1 to 12
  f.month = static_cast<int32_t>(month - 1);
  f.year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return f;
}

bool local_fields(int64_t t, DateFields* f) {
  const std::time_t tt = static_cast<std::time_t>(t);
  if (static_cast<int64_t>(tt) != t) return false;
  std::tm tm{};
#if defined(_WIN32)
  if (localtime_s(&tm, &tt) != 0) return false;
#else
  if (localtime_r(&tt, &tm) == nullptr) return false;
#endif
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_wday < 0 || tm.tm_wday > 6) return false;
  f->year = static_cast<int64_t>(tm.tm_year) + 1900;
  f->month = tm.tm_mon;
  f->day = tm.tm_mday;
  f->weekday = tm.tm_wday;
  f->hour = tm.tm_hour;
  f->minute = tm.tm_min;
  f->second = tm.tm_sec;
  return true;
}

// Milliseconds of process clock, or -1 when the clock is unavailable.
int64_t process_milliseconds() {
  const std::clock_t c = std::clock();
  if (c == static_cast<std::clock_t>(-1)) return -1;
  const int64_t ticks = static_cast<int64_t>(c);
  if constexpr (CLOCKS_PER_SEC >= 1000 && CLOCKS_PER_SEC % 1000 == 0) {
    return ticks / (static_cast<int64_t>(CLOCKS_PER_SEC) / 1000);
  } else {
    return ticks * 1000 / static_cast<int64_t>(CLOCKS_PER_SEC);
  }
}

}  // namespace

int64_t calendar_time() {
  if (calendar_source != nullptr) return calendar_source();
  return static_cast<int64_t>(std::time(nullptr));
}

void set_calendar_time_source(CalendarTimeSource source) { calendar_source = source; }

const char* time_string() {
  const int64_t t = calendar_time();
  DateFields f{};
  if (!local_fields(t, &f)) f = utc_fields(t);
  text_snprintf(date_text, sizeof date_text, "%.3s %.3s%3" PRId32 " %.2" PRId32 ":%.2" PRId32
                ":%.2" PRId32 " %" PRId64 "\n",
                weekday_names[f.weekday], month_names[f.month], f.day, f.hour, f.minute,
                f.second, f.year);
  return date_text;
}

int32_t start_time() {
  const int64_t ms = process_milliseconds();
  if (ms < 0) {
    report_error("Could not read system clock", "start_time()", ERR_TEXT);
    return 0;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

double elapsed_time(int32_t start) {
  const int64_t ms = process_milliseconds();
  if (ms < 0) return 0.0;
  // The difference of two 32-bit clock values, taken modulo 2^32 so that a
  // wrap of the millisecond count between the two readings does not show.
  const uint32_t diff = static_cast<uint32_t>(ms) - static_cast<uint32_t>(start);
  return static_cast<double>(diff) / 1000.0;
}

void reset_clock_state() { calendar_source = nullptr; }
