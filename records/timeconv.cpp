// Unix times and time texts to OLE dates. Calendar times are counted by
// calendar arithmetic plus the local standard-time offset, so every date of
// the two-digit year range (1970 to 2069) converts, on every platform.
#include <ctime>

#include "records/timeconv.h"
#include "support/numtext.h"

namespace {

constexpr double OLE_DATE_OF_1970 = 25569.0;
constexpr double SECONDS_PER_DAY = 86400.0;

// Days from 1 January 1970 to the first of the given month (month 1-12) of
// the proleptic Gregorian calendar.
int64_t days_to_month(int64_t year, int64_t month) {
  const int64_t y = month <= 2 ? year - 1 : year;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (month + 9) % 12;  // March is 0
  const int64_t doy = (153 * mp + 2) / 5;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Seconds to add to a local standard time to get UTC (west of Greenwich is
// positive), from the process's time-zone setting.
int64_t local_standard_offset() {
#if defined(_WIN32)
  _tzset();
  return static_cast<int64_t>(_timezone);
#else
  tzset();
  return static_cast<int64_t>(timezone);
#endif
}

}  // namespace

double time_to_ole_date(int64_t t) {
  return OLE_DATE_OF_1970 + static_cast<double>(t) / SECONDS_PER_DAY;
}

double time32_to_ole_date(const int32_t* p) {
  if (p == nullptr) return 0.0;
  return time_to_ole_date(*p);
}

int64_t calendar_to_time(int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute,
                         int32_t second) {
  if (second < 0 || second > 59 || minute < 0 || minute > 59 || hour < 0 || hour > 23) return 0;
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 0 || year > 99) return 0;
  const int64_t full_year = year < 70 ? 2000 + year : 1900 + year;
  // A day past the end of a short month carries into the next one.
  const int64_t days = days_to_month(full_year, month) + (day - 1);
  const int64_t local = days * 86400 + hour * 3600 + minute * 60 + second;
  return local + local_standard_offset();
}

double calendar_to_ole_date(int32_t day, int32_t month, int32_t year, int32_t hour,
                            int32_t minute, int32_t second) {
  const int64_t t = calendar_to_time(day, month, year, hour, minute, second);
  if (t == 0) return 0.0;
  return OLE_DATE_OF_1970 + static_cast<double>(t) / SECONDS_PER_DAY;
}

namespace {

// One "%d" of the time template: a number after optional blanks, then the
// literal separator sep (none for the last field).
bool scan_field(const char*& p, int32_t* value, char sep) {
  const char* end = nullptr;
  if (!text_scan_int32(p, value, &end)) return false;
  p = end;
  if (sep == ' ') {
    while (text_is_space(*p)) ++p;
  } else if (sep != '\0') {
    if (*p != sep) return false;
    ++p;
  }
  return true;
}

}  // namespace

double parse_time_stamp(const char* text) {
  if (text == nullptr) return 0.0;
  for (int32_t k = 0; k < 12; ++k)
    if (text[k] == '\0') return 0.0;

  char buf[19] = "hh:mm:ss dd/MM/yy ";
  static constexpr int32_t places[6] = {0, 3, 6, 9, 12, 15};
  for (int32_t f = 0; f < 6; ++f) {
    buf[places[f]] = text[2 * f];
    buf[places[f] + 1] = text[2 * f + 1];
  }

  // Read as "%d:%d:%d %d/%d/%d" reads: each number after optional blanks,
  // the separators literally (the blank matches any run of blanks).
  int32_t hh = 0, mm = 0, ss = 0, day = 0, mon = 0, yr = 0;
  const char* p = buf;
  if (!scan_field(p, &hh, ':') || !scan_field(p, &mm, ':') || !scan_field(p, &ss, ' ') ||
      !scan_field(p, &day, '/') || !scan_field(p, &mon, '/') || !scan_field(p, &yr, '\0'))
    return 0.0;
  return calendar_to_ole_date(day, mon, yr, hh, mm, ss);
}
