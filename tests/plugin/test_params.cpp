// The parameter text: eleven numbers into the concentrations that filters 0
// and 1 append, shared by every filter that reads a text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/converters.h"
#include "plugin/host_api.h"

namespace {

// Holds the row most recently handed to keep_row. The tests run filters one after another, so
// appended() clears it before each run; otherwise a filter that hands no row would seem to have
// repeated the previous one.
std::vector<double> last_row;
int32_t keep_row(int32_t n, const double* v) {
  last_row.assign(v, v + n);
  return 0;
}
int32_t ignore_mode(int32_t) { return 0; }
int32_t ignore_name(int32_t, const char*) { return 0; }
const FilterHostCallbacks quiet_host = {ignore_mode, ignore_name, ignore_name};

const char* const one_to_eleven = " 1 2 3 4 5 6 7 8 9 10 11";
// A 0xBB line without samples: its stepped and pulse rows have 6 values.
const char* const bb_line = "BB8500010000000A5E0BE1003216";

std::vector<double> concentrations() {
  return std::vector<double>(filter_concentrations,
                             filter_concentrations + FILTER_CONCENTRATION_COUNT);
}

std::vector<double> values(std::initializer_list<double> v) { return v; }
const std::vector<double> zeros(11, 0.0);
const std::vector<double> ones_to_eleven = values({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});

// The instance memory is gone when this returns, so what a later check sees is the process-wide
// filter_concentrations and nothing kept by the instance.
void init(uint32_t filter, const char* text) {
  std::vector<unsigned char> memory(400, 0);
  InitializeFilter(filter, memory.data(), text, &quiet_host);
}

// What filter 0 or 1 appends behind a line without samples.
std::vector<double> appended(uint32_t filter) {
  std::vector<unsigned char> memory(400, 0);
  // The null text matters: it leaves the concentrations as the last reader set them, where ""
  // would reset them to zero.
  InitializeFilter(filter, memory.data(), nullptr, &quiet_host);
  last_row.clear();
  ExecuteFilter(filter, memory.data(), 0, bb_line, keep_row);
  // A usable row has the 6 values of the line plus 11 concentrations, 17 in all. Another size
  // gives an empty vector, which equals none of the expected lists.
  if (last_row.size() != 17) return {};
  return std::vector<double>(last_row.begin() + 6, last_row.end());
}

}  // namespace

TEST(ParameterText, StartsAtZero) { EXPECT_EQ(concentrations(), zeros); }

TEST(ParameterText, ElevenNumbersAreTakenInOrder) {
  struct Case {
    const char* text;
    std::vector<double> expected;
  };
  // Blanks, tabs and line ends all separate numbers, a twelfth number is ignored, and letters
  // directly behind the eleventh do not spoil it.
  const Case cases[] = {
      {one_to_eleven, ones_to_eleven},
      {"1 2 3 4 5 6 7 8 9 10 11", ones_to_eleven},
      {"\n\t1\n2\r\n3 4 5 6 7 8 9 10 11\n", ones_to_eleven},
      {" 1 2 3 4 5 6 7 8 9 10 11 12 13", ones_to_eleven},
      {" 1 2 3 4 5 6 7 8 9 10 11abc", ones_to_eleven},
      {"-1.5 2e3 .25 0 0 0 0 0 0 0 1E-2", values({-1.5, 2000, 0.25, 0, 0, 0, 0, 0, 0, 0, 0.01})},
  };
  for (const Case& c : cases) {
    // The nines make a text that changes nothing fail, instead of passing on what the case before
    // it left behind.
    read_filter_concentrations(" 9 9 9 9 9 9 9 9 9 9 9");
    read_filter_concentrations(c.text);
    EXPECT_EQ(concentrations(), c.expected) << '"' << c.text << '"';
  }
}

TEST(ParameterText, FewerThanElevenGiveZeros) {
  // Reading is all or nothing: "1 2 3 4 5 x" stops at the x, and the five numbers before it are
  // dropped too. The text of 000 groups is complete; its zeros are the values read, and the names
  // after them are ignored.
  const char* cases[] = {
      "",
      " 1 2 3",
      "Ace 1 2 3 4 5 6 7 8 9 10 11",
      " 1 2 3 4 5 6 7 8 9 10",
      " 1 2 3 4 5 x 7 8 9 10 11",
      " 000 000 000 000 000 000 000 000 000 000 000\n"
      " Ace Aet EtO MeO CCL NH3 FAM HCL MIE BMK PMK\n\n",
      "\n",
  };
  for (const char* text : cases) {
    read_filter_concentrations(one_to_eleven);
    read_filter_concentrations(text);
    EXPECT_EQ(concentrations(), zeros) << '"' << text << '"';
  }
}

TEST(ParameterText, NoTextKeepsTheOldValues) {
  init(0, one_to_eleven);
  init(0, nullptr);
  EXPECT_EQ(concentrations(), ones_to_eleven);
  init(1, nullptr);
  EXPECT_EQ(concentrations(), ones_to_eleven);
}

TEST(ParameterText, InitializeFilter0WithItsTemplateGivesZeros) {
  init(0, one_to_eleven);
  FilterDescriptor d{};
  char buffer[FILTER_PARAMETERS_MIN] = {};
  d.parameters = buffer;
  ASSERT_EQ(DiscoverFilter(0, &d), 1);
  init(0, buffer);
  EXPECT_EQ(concentrations(), zeros);
}

TEST(ParameterText, WhichFiltersReadIt) {
  for (uint32_t filter = 0; filter < FILTER_COUNT; ++filter) {
    read_filter_concentrations(one_to_eleven);
    // Filter 2 declares 3552 bytes, so the 400 used by the helpers above would be too small for
    // this loop.
    std::vector<unsigned char> memory(3552, 0);
    InitializeFilter(filter, memory.data(), "", &quiet_host);
    const bool reads = filter == 0 || filter == 1 || filter == 8 || filter == 9 ||
                       filter == 10 || filter == 27;
    EXPECT_EQ(concentrations(), reads ? zeros : ones_to_eleven) << "filter " << filter;
  }
}

TEST(ParameterText, RowsOfFilters0And1FollowTheLatestText) {
  // The text goes to filter 1 alone, yet filter 0 appends the same numbers, since both read the
  // one shared array.
  init(1, one_to_eleven);
  EXPECT_EQ(appended(0), ones_to_eleven);
  EXPECT_EQ(appended(1), ones_to_eleven);
  // A sinoid converter initialised with its default (empty) text resets them.
  init(9, "");
  EXPECT_EQ(appended(1), zeros);
  init(27, " 11 10 9 8 7 6 5 4 3 2 1");
  EXPECT_EQ(appended(0), values({11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  init(8, nullptr);
  EXPECT_EQ(appended(0), values({11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
}
