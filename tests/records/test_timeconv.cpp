// Time conversions: Unix times, calendar times and time texts to OLE dates.
// Tests run with TZ=UTC unless they set another zone themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "records/timeconv.h"

namespace {

constexpr double DAY = 86400.0;

void set_zone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

}  // namespace

// The zone is the process's: a test that sets another one leaves UTC behind
// for the tests after it.
struct TimeConv : ::testing::Test {
  void SetUp() override { set_zone("UTC"); }
  void TearDown() override { set_zone("UTC"); }
};

TEST_F(TimeConv, UnixTimes) {
  EXPECT_DOUBLE_EQ(time_to_ole_date(0), 25569.0);
  EXPECT_DOUBLE_EQ(time_to_ole_date(86400), 25570.0);
  EXPECT_DOUBLE_EQ(time_to_ole_date(-1), 25569.0 - 1 / DAY);
  EXPECT_DOUBLE_EQ(time_to_ole_date(946684800), 36526.0);  // 1 January 2000
  EXPECT_DOUBLE_EQ(time_to_ole_date(4294967295LL), 25569.0 + 4294967295.0 / DAY);
  const int32_t t = 1609459200;
  EXPECT_DOUBLE_EQ(time32_to_ole_date(&t), 44197.0);
  EXPECT_EQ(time32_to_ole_date(nullptr), 0.0);
}

TEST_F(TimeConv, CalendarTimes) {
  struct Case {
    int32_t day, month, year, hour, minute, second;
    int64_t expected;
  } cases[] = {
      {1, 1, 0, 0, 0, 0, 946684800},        // 2000
      {1, 1, 69, 0, 0, 0, 3124224000},      // 2069
      {1, 1, 70, 0, 0, 1, 1},               // 1970
      {1, 1, 99, 0, 0, 0, 915148800},       // 1999
      {31, 12, 99, 23, 59, 59, 946684799},
      {15, 6, 21, 12, 34, 56, 1623760496},
      {31, 2, 21, 0, 0, 0, 1614729600},     // carried into 3 March 2021
      {31, 2, 0, 0, 0, 0, 951955200},       // leap year: 2 March 2000
      {29, 2, 24, 0, 0, 0, 1709164800},
      {1, 1, 70, 0, 0, 0, 0},               // the epoch itself
      {32, 1, 21, 0, 0, 0, 0},  {0, 1, 21, 0, 0, 0, 0},   {1, 0, 21, 0, 0, 0, 0},
      {1, 13, 21, 0, 0, 0, 0},  {1, 1, 100, 0, 0, 0, 0},  {1, 1, -1, 0, 0, 0, 0},
      {1, 1, 21, 24, 0, 0, 0},  {1, 1, 21, 0, 60, 0, 0},  {1, 1, 21, 0, 0, 60, 0},
      {1, 1, 21, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(calendar_to_time(c.day, c.month, c.year, c.hour, c.minute, c.second), c.expected)
        << c.day << "/" << c.month << "/" << c.year << " " << c.hour << ":" << c.minute << ":" << c.second;
    const double ole = calendar_to_ole_date(c.day, c.month, c.year, c.hour, c.minute, c.second);
    EXPECT_DOUBLE_EQ(ole, c.expected == 0 ? 0.0 : 25569.0 + c.expected / DAY);
  }
}

TEST_F(TimeConv, LocalStandardTimeOffset) {
  // West of Greenwich: local standard time is behind UTC, summer or winter.
  set_zone("EST5EDT");
  EXPECT_EQ(calendar_to_time(1, 1, 0, 0, 0, 0), 946684800 + 5 * 3600);
  EXPECT_EQ(calendar_to_time(1, 7, 21, 12, 0, 0), 1625140800 + 5 * 3600);
  // East of Greenwich: midnight of 1 January 1970 local is before the epoch,
  // and still a date, not a failure.
  set_zone("CET-1");
  EXPECT_EQ(calendar_to_time(1, 1, 70, 0, 0, 0), -3600);
  EXPECT_DOUBLE_EQ(calendar_to_ole_date(1, 1, 70, 0, 0, 0), 25569.0 - 1.0 / 24);
  EXPECT_EQ(calendar_to_time(1, 1, 70, 0, 59, 59), -1);
  EXPECT_DOUBLE_EQ(calendar_to_ole_date(1, 1, 70, 0, 59, 59), 25569.0 - 1 / DAY);
  EXPECT_EQ(calendar_to_time(1, 1, 70, 1, 0, 0), 0);  // lands on the epoch: rejected
  EXPECT_DOUBLE_EQ(calendar_to_ole_date(1, 1, 70, 1, 0, 0), 0.0);
}

TEST_F(TimeConv, TimeTexts) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"000000010100", 36526.0},
      {"123456150621", 25569.0 + 1623760496 / DAY},
      {"000000010169", 61729.0},                        // 2069
      {"000001010170", 25569.0 + 1 / DAY},              // 1970
      {"000000010199", 36161.0},                        // 1999
      {"000000310221", 44258.0},                        // 31 February: 3 March
      {"000000010170", 0.0},                            // the epoch
      {"000000320121", 0.0}, {"000000010021", 0.0}, {"000000011321", 0.0},
      {"240000010121", 0.0}, {"006000010121", 0.0}, {"000060010121", 0.0},
      {"A00000010121", 0.0}, {"0A0000010121", 0.0}, {"00000001012A", 37257.0},  // year digits 2 and a letter: 2002
      {"0000000101A1", 0.0},
      {"12000001010A", 36526.0 + 0.5},                  // year from one digit: 2000
      {"00000001010", 0.0},                             // 11 characters
      {"", 0.0},
      {"000000010100garbage", 36526.0},                 // the rest is ignored
      {" 0 0 0010100", 36526.0},                        // blanks before a number
      {"-10000010121", 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(parse_time_stamp(c.text), c.expected) << c.text;
  EXPECT_EQ(parse_time_stamp(nullptr), 0.0);
}
