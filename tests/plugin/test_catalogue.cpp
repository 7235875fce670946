// What DiscoverFilter answers and what InitializeFilter declares to the host,
// for all 28 filters, checked against the catalogue written out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/host_api.h"

namespace {

// Everything the host hears during one InitializeFilter, in order.
struct HostEvent {
  char what;  // 'm' set_mode, 'c' set_column_name, 's' add_series
  int32_t number;
  std::string text;
};
// The callbacks get no context pointer, so they record into this shared list. They only append, so
// a test clears it before the InitializeFilter call it wants to look at.
std::vector<HostEvent> events;

int32_t on_mode(int32_t mode) {
  events.push_back({'m', mode, ""});
  return 0;
}
// The name is copied into a std::string, so the pointer has to stay valid only for the length of
// the call.
int32_t on_column(int32_t column, const char* name) {
  events.push_back({'c', column, name});
  return 0;
}
int32_t on_series(int32_t series, const char* type) {
  events.push_back({'s', series, type});
  return 0;
}
// The slots are filled by position: mode, column, series. on_column and on_series have the same
// type, so swapping them would still compile and show only as a wrong event letter.
const FilterHostCallbacks host_callbacks = {on_mode, on_column, on_series};

using Names = std::vector<std::string>;

// The first list comes in by value and the copy is extended, so shared lists such as head stay
// unchanged and can be used again.
Names cat(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Works for 0 to 99: 7 gives "07" and 31 gives "31".
std::string two_digits(int i) {
  return std::string(1, static_cast<char>('0' + i / 10)) + static_cast<char>('0' + i % 10);
}

// Gives 32 names; for sensor 1 they run from "S1_00" to "S1_31".
Names samples(int sensor) {
  Names n;
  for (int i = 0; i < 32; ++i) n.push_back("S" + std::to_string(sensor) + "_" + two_digits(i));
  return n;
}

// Must stay above the lists built from it. These objects are constructed at run time in the order
// of their definition, and cat would otherwise read a vector that does not exist yet.
const Names head = {"WA", "BAT", "RH%", "T", "AH"};
// The sensor changes fastest and the step slowest. With head these are 5 + 18 names, and the 11 of
// gas bring filter 0 to 34 columns.
const Names stepped = cat(head, {"S0_0", "S1_0", "S2_0", "S0_1", "S1_1", "S2_1", "S0_2", "S1_2",
                                 "S2_2", "S0_3", "S1_3", "S2_3", "S0_4", "S1_4", "S2_4", "S0_5",
                                 "S1_5", "S2_5"});
// Grouped by sensor instead, with the H entry second in each group: 5 + 15 names, and 31 columns
// once gas is added.
const Names pulse = cat(head, {"S0_0", "S0_H", "S0_1", "S0_2", "S0_3", "S1_0", "S1_H", "S1_1",
                               "S1_2", "S1_3", "S2_0", "S2_H", "S2_1", "S2_2", "S2_3"});
// The spelling differs from gas8, for example "CHCL3" here and "CHCl3" there. Names are compared
// exactly, so the two lists cannot share entries.
const Names gas = {"Acet", "Ether", "EtOH", "MeOH", "CHCL3", "NH3",
                   "FORM", "HCL",   "Fac",  "IPA",  "PMK"};
const Names peaks = {"S0",      "S1",      "S2",      "S0_avg",  "S1_avg",  "S2_avg",
                     "S0_base", "S1_base", "S2_base", "S0_peak", "S1_peak", "S2_peak"};
const Names fire = {"S0_avg", "S2_avg", "S0_peak", "S2_peak", "fire_angle", "fire_length",
                    "fire_peak"};
const Names gas8 = {"ether", "MeOH", "EtOH", "CHCl3", "IPA", "NH3", "Form", "Aceton"};
// 5 + 3 + 32 = 40 columns.
Names sinoid(int sensor) { return cat(cat(head, {"Tc", "Td", "Fr"}), samples(sensor)); }
Names extractor(int sensor) { return cat(sinoid(sensor), {"Conc1", "Conc2"}); }
const Names processed = {"AbsHum", "Raw", "Match1", "Match2"};
const Names overview = cat(head, {"S0_lo", "S0_hi", "S1_lo", "S1_hi", "S2_lo", "S2_hi"});
// Sensor 1 is left out, and "AH" is the only name taken from head's set: 3 + 32 + 32 = 67 columns.
const Names rbfsig = cat(cat({"AH", "AVG0", "AVG2"}, samples(0)), samples(2));

const char* const concentration_template =
    " 000 000 000 000 000 000 000 000 000 000 000\n"
    " Ace Aet EtO MeO CCL NH3 FAM HCL MIE BMK PMK\n\n";

struct Expected {
  uint32_t kind;
  const char* name;
  uint32_t memory;
  const char* text;  // nullptr: the host's buffer stays as it was
  Names columns;     // data filters
  const char* series;  // viewers
};

// The position of a row is the filter index that the tests pass to the plugin, so a row put in the
// middle moves every later filter.
std::vector<Expected> expected_catalogue() {
  const uint32_t D = DATA_FILTER, V = VIEWER_FILTER;
  // A null text and an empty one are different claims. Null means that no byte of the host's
  // buffer changes; "" means that a terminator is written at byte 0 and nothing after it.
  const char* untouched = nullptr;
  return {
      {D, "Convert V2 Stepped records to conductance values", 400, concentration_template,
       cat(stepped, gas), nullptr},
      {D, "Convert V2 pulse records (220k,5k,5k) to conductance value and add concs", 400,
       concentration_template, cat(pulse, gas), nullptr},
      {D, "Convert step records to peaks for S0,S1 and S2", 3552, untouched, peaks, nullptr},
      {D, "Convert step records to fire peaks for S0(220k),S1(5k)", 2392, untouched, fire,
       nullptr},
      {D, "Ventrel plain", 2252, untouched, gas8, nullptr},
      {D, "Ventrel plain sqrt", 2252, untouched, gas8, nullptr},
      {D, "Ventrel relative", 2252, untouched, gas8, nullptr},
      {D, "Ventrel relative sqrt", 2252, untouched, gas8, nullptr},
      {D, "S0 Sinoid converter", 400, "", sinoid(0), nullptr},
      {D, "S1 Sinoid converter", 400, "", sinoid(1), nullptr},
      {D, "S2 Sinoid converter", 400, "", sinoid(2), nullptr},
      {D, "Processed", 400, "", processed, nullptr},
      {V, "Sinoid loop viewer", 400, "", {}, "Points"},
      {V, "Scaled sinoid loop viewer", 400, "", {}, "Points"},
      {V, "Cutopen sinoid viewer", 400, "", {}, "FastLine"},
      {V, "Surface normalized cutopen sinoid viewer", 400, "", {}, "FastLine"},
      {V, "Scaled cutopen sinoid viewer", 400, "", {}, "FastLine"},
      {V, "Normalized cutopen sinoid viewer 1st derivative", 400, "", {}, "FastLine"},
      {D, "S0 Sinoid extractor", 400, "\n", extractor(0), nullptr},
      {D, "S1 Sinoid extractor", 400, "\n", extractor(1), nullptr},
      {D, "S2 Sinoid extractor", 400, "\n", extractor(2), nullptr},
      {V, "Delta viewer of two normalized cutopen sinoids", 400, "", {}, "FastLine"},
      {D, "Overview all sensors", 400, "", overview, nullptr},
      {D, "Ventrel sinoids", 2252, untouched, gas8, nullptr},
      {D, "Ventrel sinoids rbfsig", 2252, untouched, gas8, nullptr},
      {D, "Ventrel standby sensor", 2252, untouched, {"Standby Sensor"}, nullptr},
      {D, "Ventrel rbfsig data extracter", 2252, untouched, rbfsig, nullptr},
      {D, "S0 PWR converter", 400, "", sinoid(0), nullptr},
  };
}

// A host buffer of the least size, filled so that any write shows.
struct ParameterBuffer {
  char bytes[FILTER_PARAMETERS_MIN];
  ParameterBuffer() {
    std::memset(bytes, 'x', sizeof bytes);
    // The last byte ends the filler, so a string comparison on an unwritten buffer stops inside
    // it.
    bytes[sizeof bytes - 1] = '\0';
  }
};

}  // namespace

TEST(Catalogue, TemplateIsTheElevenZerosWithTheirAbbreviations) {
  // Each of the two lines has 11 x 4 characters and a newline, 45 in all, and one more newline
  // ends the text: 2 x 45 + 1 = 91.
  EXPECT_EQ(std::strlen(concentration_template), 91u);
}

TEST(Catalogue, DiscoverFilterAnswersEveryEntry) {
  const std::vector<Expected> table = expected_catalogue();
  ASSERT_EQ(table.size(), 28u);
  for (uint32_t i = 0; i < 28; ++i) {
    SCOPED_TRACE("filter " + std::to_string(i));
    const Expected& e = table[i];
    FilterDescriptor d;
    // A field that the call forgets to set keeps this pattern and fails its comparison, where a
    // zeroed descriptor might pass by luck.
    std::memset(&d, 0x5A, sizeof d);
    ParameterBuffer buffer;
    const ParameterBuffer before = buffer;
    // Set after the fill, which would otherwise overwrite the pointer.
    d.parameters = buffer.bytes;
    // Asserted, because the checks below read d.name as a string, and after a refusal it would
    // hold only filler.
    ASSERT_EQ(DiscoverFilter(i, &d), 1);
    EXPECT_EQ(d.kind, e.kind);
    EXPECT_STREQ(d.name, e.name);
    EXPECT_EQ(d.memory_needed, e.memory);
    EXPECT_EQ(d.parameters, buffer.bytes);
    if (e.text == nullptr) {
      EXPECT_EQ(std::memcmp(buffer.bytes, before.bytes, sizeof buffer.bytes), 0);
    } else {
      EXPECT_STREQ(buffer.bytes, e.text);
      // Nothing written past the terminator of the text.
      const size_t n = std::strlen(e.text);
      // For the text "\n", n is 1: bytes 0 and 1 are the newline and its terminator, and the
      // comparison starts at byte 2.
      EXPECT_EQ(std::memcmp(buffer.bytes + n + 1, before.bytes + n + 1,
                            sizeof buffer.bytes - n - 1),
                0);
    }
  }
}

TEST(Catalogue, DiscoveryEndsAt28) {
  // Counts up until the first refusal, so the result also shows that there is no gap below 28.
  uint32_t count = 0;
  FilterDescriptor d{};
  ParameterBuffer buffer;
  d.parameters = buffer.bytes;
  while (DiscoverFilter(count, &d) == 1) ++count;
  EXPECT_EQ(count, 28u);
}

TEST(Catalogue, IndexPastTheEndLeavesTheDescriptorAlone) {
  // 28 is the first index past the end. 0xFFFFFFFF would be -1 as a signed number and slip under a
  // signed upper limit.
  for (uint32_t index : {28u, 29u, 1000u, 0xFFFFFFFFu}) {
    FilterDescriptor d;
    std::memset(&d, 0x5A, sizeof d);
    ParameterBuffer buffer;
    d.parameters = buffer.bytes;
    FilterDescriptor before;
    // Copied as bytes, padding included, so that memcmp below compares like with like.
    std::memcpy(&before, &d, sizeof d);
    EXPECT_EQ(DiscoverFilter(index, &d), 0);
    EXPECT_EQ(std::memcmp(&before, &d, sizeof d), 0);
    EXPECT_EQ(buffer.bytes[0], 'x');
  }
}

TEST(Catalogue, NullParameterBufferOrDescriptor) {
  // A host that offers no parameter buffer still gets the rest of the entry.
  FilterDescriptor d{};
  d.parameters = nullptr;
  EXPECT_EQ(DiscoverFilter(0, &d), 1);
  EXPECT_EQ(d.memory_needed, 400u);
  EXPECT_EQ(d.kind, static_cast<uint32_t>(DATA_FILTER));
  EXPECT_EQ(d.parameters, nullptr);
  EXPECT_EQ(DiscoverFilter(0, nullptr), 0);
}

TEST(Catalogue, NameIsTerminatedWithinItsField) {
  for (uint32_t i = 0; i < 28; ++i) {
    FilterDescriptor d;
    // The filler holds no zero byte, so a terminator found below was written by the call.
    std::memset(&d, 'y', sizeof d);
    d.parameters = nullptr;
    ASSERT_EQ(DiscoverFilter(i, &d), 1);
    // The search is bounded by the field; strlen would run on past it if the terminator were
    // missing.
    EXPECT_NE(std::memchr(d.name, '\0', sizeof d.name), nullptr);
  }
}

TEST(Catalogue, InitializeFilterDeclaresColumnsOrSeriesInOrder) {
  const std::vector<Expected> table = expected_catalogue();
  for (uint32_t i = 0; i < 28; ++i) {
    SCOPED_TRACE("filter " + std::to_string(i));
    const Expected& e = table[i];
    // Sized to exactly what the filter asks for, so a filter that writes more leaves the
    // allocation.
    std::vector<unsigned char> memory(e.memory, 0);
    events.clear();
    InitializeFilter(i, memory.data(), nullptr, &host_callbacks);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].what, 'm');
    if (e.kind == DATA_FILTER) {
      // Mode 1 goes with columns and mode 0 with a viewer's series.
      EXPECT_EQ(events[0].number, 1);
      // One event more than the columns, for the mode call. Asserted, because the loop indexes
      // events by the expected count.
      ASSERT_EQ(events.size(), e.columns.size() + 1);
      for (size_t c = 0; c < e.columns.size(); ++c) {
        EXPECT_EQ(events[c + 1].what, 'c');
        EXPECT_EQ(events[c + 1].number, static_cast<int32_t>(c));
        EXPECT_EQ(events[c + 1].text, e.columns[c]);
      }
    } else {
      EXPECT_EQ(events[0].number, 0);
      ASSERT_EQ(events.size(), 2u);
      EXPECT_EQ(events[1].what, 's');
      EXPECT_EQ(events[1].number, 0);
      EXPECT_EQ(events[1].text, e.series);
    }
  }
}

TEST(Catalogue, ColumnCountsOfTheConverters) {
  struct Case {
    uint32_t filter;
    size_t columns;
  };
  for (const Case& c : {Case{0, 34}, Case{1, 31}, Case{3, 7}, Case{8, 40}, Case{11, 4},
                        Case{18, 42}, Case{22, 11}, Case{25, 1}, Case{26, 67}}) {
    // 3552 bytes is the largest size in the catalogue, so one size serves every case.
    std::vector<unsigned char> memory(3552, 0);
    events.clear();
    InitializeFilter(c.filter, memory.data(), nullptr, &host_callbacks);
    EXPECT_EQ(events.size(), c.columns + 1) << "filter " << c.filter;
  }
}

TEST(Catalogue, HostWithoutCallbacksIsNotCalled) {
  // A missing table or missing slots are skipped; the rest of the set-up runs.
  std::vector<unsigned char> memory(400, 0xEE);
  // Filter 9 belongs to sensor S1. The 0xEE filler is no sensor number, so the 1 read below shows
  // that the set-up ran although there was no host table.
  InitializeFilter(9, memory.data(), nullptr, nullptr);
  EXPECT_EQ(memory[0], 1);
  const FilterHostCallbacks partial = {nullptr, nullptr, nullptr};
  // Marked again, so that the 2 for sensor S2 cannot be left over from the call before.
  memory[0] = 0xEE;
  InitializeFilter(10, memory.data(), nullptr, &partial);
  EXPECT_EQ(memory[0], 2);
  // A viewer announces a series instead of columns, so this takes the third slot; calling through
  // the null pointer would end the process.
  InitializeFilter(12, memory.data(), nullptr, &partial);
}
