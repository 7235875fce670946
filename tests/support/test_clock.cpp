// Date text, the process clock and the replaceable calendar clock.
#include "support/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <cstring>
#include <string>

namespace {

int64_t clock_value;
int64_t test_clock() { return clock_value; }

TEST(Clock, DateTextOfKnownTimes) {
  // Tests run with TZ=UTC.
  set_calendar_time_source(test_clock);
  const struct {
    int64_t t;
    const char* text;
  } cases[] = {
      {0, "Thu Jan  1 00:00:00 1970\n"},
      {951782400, "Tue Feb 29 00:00:00 2000\n"},
      {1700000000, "Tue Nov 14 22:13:20 2023\n"},
      {-1, "Wed Dec 31 23:59:59 1969\n"},
      {-2208988800, "Mon Jan  1 00:00:00 1900\n"},
      {253402300799, "Fri Dec 31 23:59:59 9999\n"},
  };
  for (const auto& c : cases) {
    clock_value = c.t;
    EXPECT_STREQ(time_string(), c.text);
  }
  EXPECT_EQ(std::strlen(time_string()), 25u);
  set_calendar_time_source(nullptr);
}

TEST(Clock, DateTextOfTimesBeyondTheLocalConversion) {
  set_calendar_time_source(test_clock);
  clock_value = INT64_C(100000000000000000);  // a year beyond the C library's int
  const std::string text = time_string();
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text[3], ' ');
  EXPECT_EQ(text[19], ' ');
  clock_value = INT64_MIN;
  EXPECT_EQ(std::string(time_string()).back(), '\n');
  set_calendar_time_source(nullptr);
}

TEST(Clock, ElapsedProcessTime) {
  const int32_t start = start_time();
  // Burn processor time until the process clock shows at least 100 ms of it
  // (wall time says nothing on a loaded machine), with a generous bail-out.
  const std::clock_t cpu_start = std::clock();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  volatile double sink = 0.0;
  while (std::clock() - cpu_start < CLOCKS_PER_SEC / 10 && std::chrono::steady_clock::now() < give_up)
    sink = sink + 1.0;
  const double seconds = elapsed_time(start);
  EXPECT_GE(seconds, 0.09);
  EXPECT_LT(seconds, 30.0);
  EXPECT_GE(start_time(), start);
}

}  // namespace
