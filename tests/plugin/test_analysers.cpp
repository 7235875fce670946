// The 16 analysers through the four analyser exports, as a host drives
// them: memory by name, initialisation, one call per data line, clean-up.
// Values are checked against hand-decoded lines and, for the tracker
// analysers, against trackers set up by hand with the analysers' parameters.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plugin/analyser_api.h"
#include "plugin/analysers.h"
#include "records/measurement.h"
#include "records/samples.h"
#include "records/trackers.h"
#include "tests/test_lines.h"

namespace {

constexpr uint32_t T0 = 0x5FEE6600u;  // 2021-01-01 00:00:00

using testlines::hex;
using testlines::step_record;

// A short 0xBB line (tests/test_lines.h) with its head fields in line order.
std::string bb_line(uint32_t t, uint32_t status, char flag, uint32_t rh, uint32_t temp,
                    const std::vector<uint32_t>& samples) {
  // Reorders the arguments: this wrapper follows the order of the fields in the line, while the
  // shared helper takes flag and samples before status, humidity and temperature.
  return testlines::bb_line(t, flag, samples, status, rh, temp);
}

std::vector<uint32_t> ramp(int n) {
  std::vector<uint32_t> s;
  // The top six bits are set so that a reader which forgets to mask them gets a wrong value. The
  // count must stay below 0x400 to survive the OR, which holds up to n = 26: 0x40 + 0x25 * 25 is
  // 989.
  for (int i = 0; i < n; ++i) s.push_back(0xFC00u | static_cast<uint32_t>(0x40 + 0x25 * i));
  return s;
}

// Masks off the upper six bits and scales the ten-bit count by 4: 0xFC40 gives 64 and then 256.
double raw_of(uint32_t v) { return 4.0 * (v & 0x3FF); }

// i is the position of the sample in the line, which decides the load: positions 0, 3, 6 and 9 use
// 220000, the others 4990. The conversion is the library's own, so these tests check the choice of
// sample and load, not the formula.
double value_of(uint32_t v, int i) {
  const double loads[3] = {220000, 4990, 4990};
  return adc_to_conductance(raw_of(v), loads[i % 3], 3300);
}

// What the host received.
struct Put {
  int32_t index;
  int32_t code;  // -1 for put_value
  double value;
};
// Global because the host callbacks receive no pointer of the caller's. Anything that calls
// ExecuteAnalyser directly has to clear it first.
std::vector<Put> g_puts;

int32_t put_value(int32_t index, double value) {
  g_puts.push_back({index, -1, value});
  return 0;
}
int32_t put_coded_value(int32_t index, int32_t code, double value) {
  g_puts.push_back({index, code, value});
  return 0;
}
// Fills the first three slots of the callback table, so an analyser calling one of them fails the
// test instead of jumping through a null pointer.
void never_called() { ADD_FAILURE() << "entries 0 to 2 are not called"; }

const AnalyserHostCallbacks callbacks{never_called, never_called, never_called, put_value,
                                      put_coded_value};

constexpr uintptr_t CONTEXT = 0x1234;

// Owns the memory of one analyser and ties initialisation and clean-up to its lifetime. The
// non-zero default fill shows up state that initialisation leaves unset.
struct Instance {
  std::vector<unsigned char> memory;

  explicit Instance(const char* name, unsigned char fill = 0xCD) {
    const int32_t n = GetAnalyserMemoryNeededFilter(CONTEXT, name);
    EXPECT_GE(n, 8) << name;
    // An unknown name yields -1. The memory then still gets 8 bytes, enough for the head that
    // InitializeAnalyser writes.
    memory.assign(static_cast<size_t>(n > 0 ? n : 8), fill);
    InitializeAnalyser(CONTEXT, name, memory.data());
  }
  // Also runs on memory that a test has cleaned up already, so a second clean-up must be harmless.
  ~Instance() { CleanUpAnalyser(CONTEXT, 0, memory.data()); }

  // The values one line yields.
  std::vector<Put> run(const std::string& line) {
    // Cleared first, so the returned copy holds the values of this line alone and an empty result
    // means the analyser stayed silent.
    g_puts.clear();
    ExecuteAnalyser(CONTEXT, 7, memory.data(), 3, line.c_str(), &callbacks);
    return g_puts;
  }
  // The analyser's own state lies directly behind the head. Tests cast this pointer to
  // ChannelState, PeakTracker or FireTracker, which is valid only for an analyser that keeps that
  // type.
  void* state() { return memory.data() + ANALYSER_HEAD_SIZE; }
};

// The single put_value(0, v) of a line, or NaN when there was none.
double one_value(const std::vector<Put>& puts) {
  // NaN compares unequal to everything, itself included, so an EXPECT_EQ on the result fails when
  // an expected value did not come.
  if (puts.empty()) return NAN;
  EXPECT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].index, 0);
  EXPECT_EQ(puts[0].code, -1);
  return puts[0].value;
}

// Same order as analyser_table; the first test relies on it when it compares by index.
const char* const kNames[ANALYSER_COUNT] = {
    "Temperature", "Humidity", "S0",       "S1",       "S2",       "SStandby",
    "ADC0",        "ADC1",     "ADC2",     "ADCStandby", "BatteryStandby", "S0_Peaks",
    "S1_Peaks",    "S2_Peaks", "FireFilter", "VentrelPlotFilter"};

}  // namespace

TEST(Analysers, MemoryByNameWithCaseFolded) {
  // 8 bytes of head plus the state. The sizes of 8 belong to analysers without state, and 10
  // leaves two bytes for the sample index and its flag.
  const int32_t sizes[ANALYSER_COUNT] = {8, 8, 10, 10, 10, 10, 10, 10,
                                         10, 10, 8, 1192, 1192, 1192, 2400, 2160};
  for (int32_t i = 0; i < ANALYSER_COUNT; ++i) {
    std::string upper = kNames[i], lower = kNames[i];
    // Shifts letters by 32 and leaves digits and the underscore alone, which is the folding the
    // lookup has to undo.
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    for (const std::string& name : {std::string(kNames[i]), upper, lower}) {
      EXPECT_EQ(GetAnalyserMemoryNeededFilter(CONTEXT, name.c_str()), sizes[i]) << name;
      EXPECT_EQ(find_analyser(name.c_str()), &analyser_table[i]) << name;
    }
    EXPECT_EQ(analyser_table[i].state_size + 8, sizes[i]);
    // No row brings its own memory or clean-up function, so the size comes from state_size and
    // there is nothing of its own to release.
    EXPECT_EQ(analyser_table[i].get_memory, nullptr);
    EXPECT_EQ(analyser_table[i].cleanup, nullptr);
  }
  // The table is closed by a row with a null name, one past the last analyser.
  EXPECT_EQ(analyser_table[ANALYSER_COUNT].name, nullptr);
  // Whole names only, and only ASCII letters fold: '_' (0x5F) is not DEL
  // (0x7F), '@' is not '`', and bytes above 127 match nothing.
  for (const char* name : {"S0 ", " S0", "S3", "", "Temperatur", "TemperatureX", "S0_Peak",
                           "S0\x7FPeaks", "ADC0\xC0", "\xD3" "0", "S0\x7F" "peaks", "Fire Filter"}) {
    // The byte 0xD3 is 'S' with the top bit set, so a lookup that drops that bit would take it for
    // S0. Partial names and names with extra blanks must fail as well.
    EXPECT_EQ(GetAnalyserMemoryNeededFilter(CONTEXT, name), -1) << name;
    EXPECT_EQ(find_analyser(name), nullptr) << name;
  }
  EXPECT_EQ(GetAnalyserMemoryNeededFilter(CONTEXT, nullptr), -1);
  EXPECT_EQ(find_analyser(nullptr), nullptr);
}

TEST(Analysers, TemperatureAndHumidity) {
  Instance t("temperature");
  Instance h("HUMIDITY");
  const std::string line = bb_line(T0, 0x63, '7', 0x32, 0xF6, ramp(3));
  // The temperature byte is signed, so 0xF6 is -10 and 0x7F is 127. Humidity is unsigned and not
  // limited to 100: 0xFF comes back as 255.
  EXPECT_EQ(one_value(t.run(line)), -10.0);
  EXPECT_EQ(one_value(h.run(line)), 50.0);
  const std::string hot = bb_line(T0, 0x63, '7', 0xFF, 0x7F, ramp(3));
  EXPECT_EQ(one_value(t.run(hot)), 127.0);
  EXPECT_EQ(one_value(h.run(hot)), 255.0);
  // Empty, cut after the type, not hexadecimal, and a 0x40 type that ends inside the head.
  for (const char* bad : {"", "BB", "ZZ0000000000000000000000000000", "40001234"}) {
    EXPECT_TRUE(t.run(bad).empty()) << bad;
    EXPECT_TRUE(h.run(bad).empty()) << bad;
  }
}

TEST(Analysers, SensorAndAdcChannels) {
  struct Case {
    const char* name;
    int index;
    bool raw;
  } cases[] = {{"S0", 9, false},  {"S1", 10, false},  {"S2", 11, false},
               {"ADC0", 9, true}, {"ADC1", 10, true}, {"ADC2", 11, true}};
  for (const Case& c : cases) {
    Instance a(c.name);
    const ChannelState* st = static_cast<const ChannelState*>(a.state());
    EXPECT_EQ(st->index, c.index) << c.name;
    // The flag marks sample 9, the one of the three positions with the 220000 load.
    EXPECT_EQ(st->flag, c.index == 9 ? 1 : 0) << c.name;
    const std::vector<uint32_t> s = ramp(14);
    // Walks across the boundary: sample 9 needs at least ten samples, so 8 and 9 samples give
    // nothing while 10 and 11 give a value.
    for (int n = c.index - 1; n <= c.index + 2; ++n) {
      const std::string line =
          bb_line(T0, 0x63, '7', 0x32, 0x16, std::vector<uint32_t>(s.begin(), s.begin() + n));
      const std::vector<Put> puts = a.run(line);
      if (n <= c.index) {
        EXPECT_TRUE(puts.empty()) << c.name << " with " << n << " samples";
      } else {
        const double expected = c.raw ? raw_of(s[c.index]) : value_of(s[c.index], c.index);
        EXPECT_EQ(one_value(puts), expected) << c.name;
      }
    }
  }
}

// The memo is one value shared by all SStandby instances, so the order of the lines and of the
// instance declarations below matters; moving one changes what later checks should see.
TEST(Analysers, SensorStandbyMemo) {
  const std::vector<uint32_t> s4 = ramp(6);
  // Sample 4 is 0x321 here and 0xD4 in the ramp, so a value tells which line it came from.
  const std::vector<uint32_t> s5 = {1, 2, 3, 4, 0x0321, 6};
  Instance a("SStandby");
  EXPECT_EQ(static_cast<const ChannelState*>(a.state())->index, 4);
  // Before any memo a standby line of sensor 1 hands nothing.
  EXPECT_TRUE(a.run(bb_line(T0, 0x63, '9', 0x32, 0x16, s4)).empty());
  // Standby of sensor 0: value[4], memorised.
  EXPECT_EQ(one_value(a.run(bb_line(T0, 0x63, '8', 0x32, 0x16, s4))), value_of(s4[4], 4));
  // Sensor 1 and 2: the memo again.
  EXPECT_EQ(one_value(a.run(bb_line(T0, 0x63, '9', 0x32, 0x16, s5))), value_of(s4[4], 4));
  EXPECT_EQ(one_value(a.run(bb_line(T0, 0x63, 'A', 0x32, 0x16, s5))), value_of(s4[4], 4));
  // Lines without the standby bit count as standby of sensor 0.
  for (char flag : {'0', '1', '2', '4', '7'}) {
    // Each of these lines also replaces the memo, so by the end of the loop it holds the value of
    // s5.
    EXPECT_EQ(one_value(a.run(bb_line(T0, 0x63, flag, 0x32, 0x16, s5))), value_of(s5[4], 4))
        << flag;
  }
  // Flag digit C is standby of sensor 0 with the estimate bit, B sensor 3.
  EXPECT_EQ(one_value(a.run(bb_line(T0, 0x63, 'C', 0x32, 0x16, s4))), value_of(s4[4], 4));
  // The memo is now the value of s4 again, which shows that the C line before it stored its value.
  EXPECT_EQ(one_value(a.run(bb_line(T0, 0x63, 'B', 0x32, 0x16, s5))), value_of(s4[4], 4));
  // Initialising an "ADCStandby" (or another "SStandby") invalidates it; the
  // memo is one for all instances.
  Instance b("ADCStandby");
  // Declaring b was enough to drop the memo, though b is a different analyser and no line has been
  // run through it.
  EXPECT_TRUE(a.run(bb_line(T0, 0x63, '9', 0x32, 0x16, s5)).empty());
  EXPECT_EQ(one_value(a.run(bb_line(T0, 0x63, '8', 0x32, 0x16, s5))), value_of(s5[4], 4));
  Instance c("sstandby");
  EXPECT_TRUE(c.run(bb_line(T0, 0x63, '9', 0x32, 0x16, s5)).empty());
  EXPECT_TRUE(a.run(bb_line(T0, 0x63, '9', 0x32, 0x16, s5)).empty());
  EXPECT_EQ(one_value(c.run(bb_line(T0, 0x63, '8', 0x32, 0x16, s4))), value_of(s4[4], 4));
  // a returns a value that c stored one step earlier, which shows the sharing between instances.
  EXPECT_EQ(one_value(a.run(bb_line(T0, 0x63, '9', 0x32, 0x16, s5))), value_of(s4[4], 4));
}

TEST(Analysers, AdcStandby) {
  const std::vector<uint32_t> s = ramp(6);
  Instance a("ADCStandby");
  EXPECT_EQ(one_value(a.run(bb_line(T0, 0x63, '8', 0x32, 0x16, s))), raw_of(s[4]));
  // A standby line of sensor 0 has just been handed on, yet nothing is repeated here, unlike in
  // SStandby.
  EXPECT_TRUE(a.run(bb_line(T0, 0x63, '9', 0x32, 0x16, s)).empty());  // no memo
  EXPECT_TRUE(a.run(bb_line(T0, 0x63, 'B', 0x32, 0x16, s)).empty());
  EXPECT_EQ(one_value(a.run(bb_line(T0, 0x63, '1', 0x32, 0x16, s))), raw_of(s[4]));
}

TEST(Analysers, BatteryStandbyCodes) {
  // Bit 7 set gives code 20 whatever the level. Otherwise a level below 15 gives 50, 15 to 34
  // gives 30, and 35 or more gives 20; the cases sit on both sides of the two limits.
  struct Case {
    uint32_t status;  // WA in bit 7, level in bits 0 to 6
    int32_t code;
  } cases[] = {
      {0x80 | 5, 20}, {0x80 | 100, 20}, {14, 50}, {15, 30}, {34, 30}, {35, 20}, {0, 50}, {127, 20},
  };
  Instance a("BatteryStandby");
  for (const Case& c : cases) {
    g_puts.clear();
    const std::vector<Put> puts = a.run(bb_line(T0, c.status, '7', 0x32, 0x16, ramp(2)));
    ASSERT_EQ(puts.size(), 1u) << c.status;
    EXPECT_EQ(puts[0].index, 0);
    EXPECT_EQ(puts[0].code, c.code) << c.status;
    // The value is the level without bit 7, so status 0x85 hands on 5 with code 20.
    EXPECT_EQ(puts[0].value, static_cast<double>(c.status & 127)) << c.status;
  }
  EXPECT_TRUE(a.run("BB80").empty());
}

// Runs each analyser beside a tracker set up by hand with the same parameters. The two must agree
// after every line on whether there is a value and on the value itself.
TEST(Analysers, PeakAndFireAnalysersFollowTheirTrackers) {
  struct Case {
    const char* name;
    int channel;
    double scale;
  } cases[] = {{"S0_Peaks", 15, 3.0}, {"S1_Peaks", 16, 1.0}, {"S2_Peaks", 17, 1.0}};
  // Lines: a rising response on 0xBB lines, a standby line, step records.
  std::vector<std::string> lines;
  uint32_t t = T0;
  for (uint32_t i = 0; i < 24; ++i) {
    std::vector<uint32_t> s(18, 0x100);
    // Nearly flat until i = 12, then rising by 45 a line to 751. Sample 16 reaches 962. Both stay
    // below 0x400, so the counts do not spill into the heater bits.
    s[15] = 0x100 + (i > 12 ? 45 * (i - 12) : i % 3);
    s[16] = 0x200 + (i > 8 ? 30 * (i - 8) : 0);
    s[17] = 0x180 + 7 * (i % 4);
    // The time is advanced inside the call and is carried on by the records below, so the whole
    // sequence runs forward in time.
    lines.push_back(bb_line(t += 30, 0x63, '7', 0x32, 0x16, s));
  }
  lines.push_back(bb_line(t += 30, 0x63, '8', 0x32, 0x16, ramp(18)));
  for (uint32_t i = 0; i < 6; ++i) {
    // The counts fall from 0x600 by 0x80 a record, down to 0x380 in the last.
    std::vector<uint32_t> s(24, 0x0600 - 0x80 * i);
    lines.push_back(step_record(t += 60, 8, s));
  }
  lines.push_back(step_record(t += 60, 6, std::vector<uint32_t>(18, 0x400)));  // refused

  for (const Case& c : cases) {
    Instance a(c.name, 0x00);
    PeakTracker ref;
    // These arguments mirror the analyser's own setup. If its window, slope, channel or scale
    // changes, the reference has to change with it.
    ASSERT_EQ(peak_tracker_init(&ref, 10, 0.1, 2, c.channel, 0.0, c.scale), 1);
    const PeakTracker* st = static_cast<const PeakTracker*>(a.state());
    EXPECT_EQ(st->peak_window.channel, c.channel);
    EXPECT_EQ(st->peak_window.scale, c.scale);
    int values = 0;
    for (const std::string& line : lines) {
      // Analyser and reference each get the line exactly once and in the same order. Skipping one
      // on either side would let their histories drift apart.
      const double v = one_value(a.run(line));
      if (step_record_peaks(&ref, line.c_str())) {
        // Exact equality is right here, since both sides run the same arithmetic on the same
        // input.
        EXPECT_EQ(v, ref.peak) << c.name << " " << line;
        ++values;
      } else {
        EXPECT_TRUE(std::isnan(v)) << c.name << " " << line;
      }
    }
    // 30 of the 32 lines must give a value. The count keeps the comparison from passing with both
    // sides silent.
    EXPECT_EQ(values, 30) << c.name;
  }

  Instance f("FireFilter", 0x00);
  FireTracker ref;
  ASSERT_EQ(fire_tracker_init(&ref, 10, 0.1, 2), 1);
  // Reads a parameter out of the state, which confirms that initialisation set up the tracker
  // behind the head.
  EXPECT_EQ(static_cast<const FireTracker*>(f.state())->s0.max_slope, 0.1);
  int values = 0;
  for (const std::string& line : lines) {
    const double v = one_value(f.run(line));
    if (step_record_fire_peaks(&ref, line.c_str())) {
      EXPECT_EQ(v, ref.fire_peak) << line;
      ++values;
    } else {
      EXPECT_TRUE(std::isnan(v)) << line;
    }
  }
  EXPECT_EQ(values, 30);
}

TEST(Analysers, PlotAnalyserHandsNothingForAnS0SinoidLine) {
  Instance p("VentrelPlotFilter");
  // A complete sinoid head of 30 characters, followed by 32 samples in the loop, so the silence is
  // not due to a short line.
  std::string s0 = "80" "00" "12345678" + hex(T0, 8) + "32" "16" "C8" "64" "00";
  for (int i = 0; i < 32; ++i) s0 += hex(0x400 + 16 * static_cast<uint32_t>(i), 3);
  EXPECT_TRUE(p.run(s0).empty());
}

TEST(Analysers, LifecycleAndMissingArguments) {
  const std::string line = bb_line(T0, 0x63, '7', 0x32, 0x16, ramp(12));
  for (const char* name : kNames) {
    Instance a(name);
    // An explicit clean-up, followed by a second one when a goes out of scope at the end of the
    // pass.
    CleanUpAnalyser(CONTEXT, 0, a.memory.data());
    uint64_t head = 1;
    // Copied out because the memory is a plain byte buffer. A head of zero means that no analyser
    // is bound.
    std::memcpy(&head, a.memory.data(), sizeof head);
    EXPECT_EQ(head, 0u) << name;
    EXPECT_TRUE(a.run(line).empty()) << name;  // after clean-up: nothing
  }
  // An unknown name binds the memory to none and runs nothing.
  std::vector<unsigned char> memory(64, 0xEE);
  InitializeAnalyser(CONTEXT, "S3", memory.data());
  uint64_t head = 1;
  std::memcpy(&head, memory.data(), sizeof head);
  EXPECT_EQ(head, 0u);
  // Binding an unknown name clears the head and must leave the bytes behind it alone.
  for (size_t i = 8; i < memory.size(); ++i) EXPECT_EQ(memory[i], 0xEE);
  g_puts.clear();
  ExecuteAnalyser(CONTEXT, 0, memory.data(), 0, line.c_str(), &callbacks);
  EXPECT_TRUE(g_puts.empty());
  InitializeAnalyser(CONTEXT, nullptr, memory.data());
  ExecuteAnalyser(CONTEXT, 0, memory.data(), 0, line.c_str(), &callbacks);
  EXPECT_TRUE(g_puts.empty());
  // No memory: nothing happens.
  InitializeAnalyser(CONTEXT, "Temperature", nullptr);
  // A null memory pointer is accepted by all three calls, before any head could be read.
  ExecuteAnalyser(CONTEXT, 0, nullptr, 0, line.c_str(), &callbacks);
  CleanUpAnalyser(CONTEXT, 0, nullptr);
  EXPECT_TRUE(g_puts.empty());
  // No callback table, or empty slots: nothing handed, no fault.
  for (const char* name : kNames) {
    Instance a(name);
    ExecuteAnalyser(CONTEXT, 0, a.memory.data(), 0, line.c_str(), nullptr);
    // Empty braces set all five slots to null.
    const AnalyserHostCallbacks empty{};
    ExecuteAnalyser(CONTEXT, 0, a.memory.data(), 0, line.c_str(), &empty);
    // A null line with a working callback table. g_puts is not cleared inside the loop, so the
    // single check after it covers every analyser.
    ExecuteAnalyser(CONTEXT, 0, a.memory.data(), 0, nullptr, &callbacks);
  }
  EXPECT_TRUE(g_puts.empty());
}

TEST(Analysers, GarbageMemoryAndRandomLinesGiveNoFault) {
  std::mt19937 rng(17);
  const char alphabet[] = "0123456789ABCDEFabc16BB[]>:# \t";
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) {
    // The entries must number eleven to match the modulus below. They give most lines a real
    // record type, so parsing gets past the first two characters.
    static const char* const starts[] = {"", "16", "BB", "BC", "EB", "40", "60", "80", "F1", "AB", "CE"};
    std::string line = starts[rng() % 11];
    const size_t len = rng() % 200;
    for (size_t k = 0; k < len; ++k) line += alphabet[rng() % (sizeof alphabet - 1)];
    lines.push_back(line);
  }
  for (const char* name : kNames) {
    const int32_t n = GetAnalyserMemoryNeededFilter(CONTEXT, name);
    ASSERT_GT(n, 0);
    // Trials 1, 3 and 5 keep a valid head and spoil the state, trial 2 borrows the head of another
    // analyser, and trials 0 and 4 use random bytes throughout.
    for (int trial = 0; trial < 6; ++trial) {
      std::vector<unsigned char> memory(static_cast<size_t>(n));
      for (unsigned char& b : memory) b = static_cast<unsigned char>(rng());
      if (trial % 2) {
        // Bound to its row, then the state overwritten with garbage.
        InitializeAnalyser(CONTEXT, name, memory.data());
        for (size_t i = 8; i < memory.size(); ++i) memory[i] = static_cast<unsigned char>(rng());
      } else if (trial == 2) {
        // A garbage head that happens to name a row: the head bytes of a
        // real instance of a random analyser whose state fits this block.
        const char* other = kNames[rng() % (sizeof kNames / sizeof kNames[0])];
        // Skipped when the other analyser needs more room than this block has, because its state
        // would run past the end of the memory.
        if (GetAnalyserMemoryNeededFilter(CONTEXT, other) > n) continue;
        // 2400 bytes is the largest size in the table, so any analyser fits.
        std::vector<unsigned char> scratch(2400);
        InitializeAnalyser(CONTEXT, other, scratch.data());
        std::memcpy(memory.data(), scratch.data(), 8);
      }
      for (const std::string& line : lines) {
        g_puts.clear();
        ExecuteAnalyser(CONTEXT, 0, memory.data(), 0, line.c_str(), &callbacks);
        // A loose upper limit: with a random state the values mean nothing, but a line must not
        // set off an unbounded stream of them.
        EXPECT_LE(g_puts.size(), 8u);
      }
      // Clean-up has to cope with the same random heads and states.
      CleanUpAnalyser(CONTEXT, 0, memory.data());
    }
  }
}

// Memory the host never initialised names no analyser: zeros, fill bytes and
// small numbers (what old data often holds) are not heads.
TEST(Analysers, UninitialisedHeadsCallNothing) {
  // 16 and 17 lie just past the last row index, 0 to 15, and 0xCD repeated is the fill byte that
  // Instance uses.
  const uint64_t heads[] = {0, 1, 5, 16, 17, 0xCDCDCDCDCDCDCDCDull, ~0ull, 0x0000000100000001ull};
  for (uint64_t head : heads) {
    // As large as the biggest analyser needs, so a head wrongly taken as valid would still find
    // its state inside the block and show up as a failed check.
    std::vector<unsigned char> memory(2400, 0);
    std::memcpy(memory.data(), &head, sizeof head);
    g_puts.clear();
    ExecuteAnalyser(CONTEXT, 0, memory.data(), 0, "F05C0012A3F7604F14B43017E650200BD0DD10312B1521761921A61AF1A619217615212B1030DD0BD09F08707406605C05505105005105505C06607408709F", &callbacks);
    EXPECT_TRUE(g_puts.empty()) << std::hex << head;
  }
}
