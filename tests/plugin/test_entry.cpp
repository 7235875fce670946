// The general calls and the common frame of the filter calls: data
// directory, time stamps, indexes past the end, missing arguments, the sensor
// byte, the process-wide resets of initialisation, and that every filter has
// its code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/catalogue.h"
#include "plugin/extractors.h"
#include "plugin/host_api.h"
#include "plugin/viewers.h"

namespace {

// Shared by the tests and never reset by the callback, so each test that counts sets it to 0
// first.
int out_calls = 0;
// Returns 0 and ignores the values: these tests ask only whether a row was handed on.
int32_t count_out(int32_t n, const double* v) {
  ++out_calls;
  return 0;
}

int host_calls = 0;
int32_t count_mode(int32_t) {
  ++host_calls;
  return 0;
}
int32_t count_column(int32_t, const char*) {
  ++host_calls;
  return 0;
}
// One function serves the column and the series slot, which have the same type, so host_calls is
// the sum of all three kinds of call.
const FilterHostCallbacks counting_host = {count_mode, count_column, count_column};

// BB line, 2020-01-01 00:00:00 UTC (0x5E0BE100), RH 50, T 22, no samples.
const char* const bb_line = "BB8500010000000A5E0BE1003216";
// The same instant plus 12 hours, as an S2 sinoid record with 32 samples.
std::string sinoid_line() {
  // 0x5E0C89C0 is 0x5E0BE100 + 43200 seconds. The literals are split only for reading and join
  // into one text.
  std::string s = "8285000000015E0C89C0" "3216" "C86405";
  // 32 samples of three hex digits each, all equal.
  for (int i = 0; i < 32; ++i) s += "5DC";
  return s;
}

}  // namespace

// Reads the initial value of a process-wide buffer, so it holds only while nothing in this process
// has set another directory.
TEST(DataDirectory, StartsAsDotBackslash) { EXPECT_STREQ(data_directory, ".\\"); }

TEST(DataDirectory, TakesOneTo999Characters) {
  InitializeDll("C:\\data");
  EXPECT_STREQ(data_directory, "C:\\data");
  InitializeDll("d");
  EXPECT_STREQ(data_directory, "d");
  // 999 characters and the terminator fill the buffer of 1000 bytes exactly.
  const std::string longest(999, 'q');
  InitializeDll(longest.c_str());
  EXPECT_EQ(std::string(data_directory), longest);
}

TEST(DataDirectory, RefusesEmptyMissingAndTooLongTexts) {
  // A refused text keeps whatever directory stands: the starting value here, "/srv/kelvor" further
  // down.
  InitializeDll(nullptr);
  EXPECT_STREQ(data_directory, ".\\");
  InitializeDll("");
  EXPECT_STREQ(data_directory, ".\\");
  InitializeDll("/srv/kelvor");
  // One character more than fits beside the terminator. It is refused as a whole, not cut to 999.
  const std::string too_long(1000, 'z');
  InitializeDll(too_long.c_str());
  EXPECT_STREQ(data_directory, "/srv/kelvor");
  const std::string much_too_long(100000, 'z');
  InitializeDll(much_too_long.c_str());
  InitializeDll("");
  InitializeDll(nullptr);
  EXPECT_STREQ(data_directory, "/srv/kelvor");
}

TEST(TimeStamp, AcceptedLinesGiveTheirOleDate) {
  // OLE dates count days from 30 December 1899, with 1970-01-01 as day 25569. The line's time is
  // 18262 days later, which gives 43831.
  EXPECT_EQ(GetMeasurementTimeStamp(0, 0, bb_line), 43831.0);
  // The first two arguments are arbitrary here and must not influence the result. Twelve hours are
  // half a day, hence the .5.
  EXPECT_EQ(GetMeasurementTimeStamp(0xDEADBEEF, 0xFFFFFFFFu, sinoid_line().c_str()), 43831.5);
  // 0xAB carries a time text: 12:00:00 on 1 January 2020.
  std::string ab = "AB85" "0" "001" "0000000A" "120000010120" "3216";
  // The 32 characters before the samples and 15 x 3 sample digits give 77, the least length for
  // this type.
  for (int i = 0; i < 15; ++i) ab += "100";
  EXPECT_EQ(GetMeasurementTimeStamp(1, 2, ab.c_str()), 43831.5);
}

TEST(TimeStamp, RejectedLinesGiveZero) {
  struct Case {
    const char* why;
    const char* line;
  };
  const Case cases[] = {
      {"empty", ""},
      {"too short", "BB8500010000000"},
      {"unknown type", "9985000100000000A5E0BE1003216"},
      {"not hex", "zz8500010000000A5E0BE1003216"},
      {"0x4x before 2000", "41850000000A386D437F3216C86405"},
  };
  for (const Case& c : cases) {
    // Zero stands for a rejected line; the text after the check names the case that failed.
    EXPECT_EQ(GetMeasurementTimeStamp(0xFFFF, 7, c.line), 0.0) << c.why;
  }
  EXPECT_EQ(GetMeasurementTimeStamp(0, 0, nullptr), 0.0);
  // 0xAB needs 77 characters.
  std::string ab = "AB85" "0" "001" "0000000A" "120000010120" "3216";
  // 14 samples give 74 characters, three short; the one added below completes the line, so length
  // alone decides.
  for (int i = 0; i < 14; ++i) ab += "100";
  EXPECT_EQ(GetMeasurementTimeStamp(0, 0, ab.c_str()), 0.0);
  ab += "100";
  EXPECT_EQ(GetMeasurementTimeStamp(0, 0, ab.c_str()), 43831.5);
}

TEST(FilterFrame, IndexPastTheEndDoesNothing) {
  std::vector<unsigned char> memory(400, 0x77);
  const std::vector<unsigned char> before = memory;
  out_calls = 0;
  for (uint32_t index : {28u, 100u, 0xFFFFFFFFu}) {
    // The line itself is acceptable, so the index is the one reason why nothing is handed on.
    ExecuteFilter(index, memory.data(), 0, bb_line, count_out);
  }
  EXPECT_EQ(out_calls, 0);
  EXPECT_EQ(memory, before);
  CleanUpFilter(28, memory.data(), 0);
  EXPECT_EQ(memory, before);
}

TEST(FilterFrame, InitializePastTheEndClearsOnlyTheFirstByte) {
  std::vector<unsigned char> memory(400, 0x77);
  host_calls = 0;
  // A full parameter text and a complete host table are passed, so the silence and the untouched
  // bytes come from the index alone.
  InitializeFilter(28, memory.data(), "1 2 3 4 5 6 7 8 9 10 11", &counting_host);
  EXPECT_EQ(host_calls, 0);
  EXPECT_EQ(memory[0], 0);
  for (size_t i = 1; i < memory.size(); ++i) ASSERT_EQ(memory[i], 0x77);
  // Even the clearing of the first byte has to be skipped when there is no memory.
  InitializeFilter(0xFFFFFFFFu, nullptr, nullptr, nullptr);
}

TEST(FilterFrame, CleanUpLeavesTheInstanceAsItIs) {
  for (uint32_t i = 0; i < 28; ++i) {
    std::vector<unsigned char> memory(3552, 0);
    InitializeFilter(i, memory.data(), nullptr, &counting_host);
    // Taken after the initialisation, so that only changes by CleanUpFilter count.
    const std::vector<unsigned char> before = memory;
    CleanUpFilter(i, memory.data(), 12345);
    EXPECT_EQ(memory, before);
    CleanUpFilter(i, nullptr, 0);
  }
}

// The sinoid converters and extractors keep their sensor number in the first byte of the instance,
// and filter 11 stores 2 there. The other filters listed write nothing to their memory.
TEST(FilterFrame, SensorByteOfTheSinoidFilters) {
  struct Case {
    uint32_t filter;
    int sensor;  // -1: the memory is not touched
  };
  const Case cases[] = {{0, -1},  {1, -1},  {8, 0},   {9, 1},   {10, 2},  {11, 2},
                        {12, -1}, {13, -1}, {14, -1}, {15, -1}, {16, -1}, {17, -1},
                        {18, 0},  {19, 1},  {20, 2},  {21, -1}, {22, -1}, {25, -1},
                        {27, 0}};
  for (const Case& c : cases) {
    // Missing, empty and filled parameter texts must give the same byte. The cast gives the null
    // entry the type of the others, which the list needs.
    for (const char* text : {static_cast<const char*>(nullptr), "", " 1 2 3"}) {
      // 0xA5 is none of the sensor numbers, so an untouched byte cannot pass for a written one.
      std::vector<unsigned char> memory(400, 0xA5);
      InitializeFilter(c.filter, memory.data(), text, &counting_host);
      if (c.sensor < 0) {
        EXPECT_EQ(memory, std::vector<unsigned char>(400, 0xA5)) << "filter " << c.filter;
      } else {
        EXPECT_EQ(memory[0], c.sensor) << "filter " << c.filter;
        for (size_t i = 1; i < memory.size(); ++i) ASSERT_EQ(memory[i], 0xA5);
      }
    }
  }
}

TEST(FilterFrame, ReinitialisingStartsAfresh) {
  std::vector<unsigned char> memory(400, 0);
  InitializeFilter(10, memory.data(), nullptr, &counting_host);
  memory[0] = 1;  // as if something had changed it
  InitializeFilter(10, memory.data(), nullptr, &counting_host);
  EXPECT_EQ(memory[0], 2);
}

TEST(FilterFrame, MissingArgumentsHandNothingOn) {
  std::vector<unsigned char> memory(400, 0);
  InitializeFilter(10, memory.data(), nullptr, &counting_host);
  const std::string line = sinoid_line();
  out_calls = 0;
  ExecuteFilter(10, memory.data(), 0, line.c_str(), count_out);
  // Shows first that this line does produce a row; without it, the unchanged count at the end
  // would prove nothing.
  EXPECT_EQ(out_calls, 1);
  ExecuteFilter(10, memory.data(), 0, nullptr, count_out);
  ExecuteFilter(10, nullptr, 0, line.c_str(), count_out);
  ExecuteFilter(10, memory.data(), 0, line.c_str(), nullptr);
  EXPECT_EQ(out_calls, 1);
  // No memory at initialisation: the host still hears of the columns.
  host_calls = 0;
  InitializeFilter(10, nullptr, nullptr, &counting_host);
  // One mode call and the 40 columns of a sinoid converter.
  EXPECT_EQ(host_calls, 41);
}

// Every row of the catalogue carries its filter's code: no filter of the
// library is a placeholder that is listed but hands nothing on.
TEST(FilterFrame, EveryFilterHasItsCode) {
  for (uint32_t i = 0; i < FILTER_COUNT; ++i) {
    EXPECT_NE(filter_catalogue[i].execute, nullptr) << "filter " << i;
  }
}

// The process-wide memos that a filter's initialisation resets are reset
// also when the host passes no instance memory.
TEST(FilterFrame, InitializeWithoutMemoryStillResetsTheMemos) {
  struct Case {
    uint32_t filter;
    std::vector<int> memos_cleared;  // sensors whose sinoid memo is cleared
    bool delta_count_cleared;
  };
  const Case cases[] = {
      {18, {0}, false}, {19, {1}, false}, {20, {2}, false},
      {22, {0, 1, 2}, false}, {21, {}, true}, {10, {}, false},
  };
  for (const Case& c : cases) {
    // Every memo is made dirty before each case, so one that a previous case cleared cannot hide a
    // missing reset, and a reset of the wrong sensor shows.
    for (SinoidMemo& memo : sinoid_memo) {
      memo.valid = 1;
      memo.row[0] = 7.0;
    }
    delta_call_count = 5;
    // No instance memory: the resets must not sit behind the check for a null instance.
    InitializeFilter(c.filter, nullptr, nullptr, &counting_host);
    for (int s = 0; s < SINOID_SENSORS; ++s) {
      const bool cleared =
          std::find(c.memos_cleared.begin(), c.memos_cleared.end(), s) != c.memos_cleared.end();
      EXPECT_EQ(sinoid_memo[s].valid, cleared ? 0u : 1u) << "filter " << c.filter << " S" << s;
      // The stored row has to be cleared along with the flag, not merely marked invalid.
      EXPECT_EQ(sinoid_memo[s].row[0], cleared ? 0.0 : 7.0) << "filter " << c.filter << " S" << s;
    }
    // Only filter 21 resets the count; the others must leave the 5.
    EXPECT_EQ(delta_call_count, c.delta_count_cleared ? 0u : 5u) << "filter " << c.filter;
  }
}

TEST(FilterFrame, LoadNotificationStubAnswersOne) {
  // The answer is the same for both values of the second argument.
  EXPECT_EQ(load_notification_stub(nullptr, 1, nullptr), 1);
  EXPECT_EQ(load_notification_stub(nullptr, 0, nullptr), 1);
}
