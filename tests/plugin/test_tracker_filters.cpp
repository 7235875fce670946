// Filters 2 and 3 through the filter exports: what they declare, how they
// set up their trackers in the instance memory, and the rows they hand on,
// checked against trackers set up by hand with the filters' parameters and
// fed the same lines.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plugin/catalogue.h"
#include "plugin/host_api.h"
#include "plugin/tracker_filters.h"
#include "records/measurement.h"
#include "records/timeconv.h"
#include "records/trackers.h"
#include "tests/test_lines.h"

namespace {

constexpr uint32_t T0 = 0x5FEE6600u;  // 2021-01-01 00:00:00

using testlines::bb_line;
using testlines::step_record;

// 0xBB line whose channels 15, 16 and 17 carry the raw codes a, b, c.
std::string bb3(uint32_t t, uint32_t a, uint32_t b, uint32_t c) {
  // The other channels stay at 0x100, so only the three channels that the peak trackers read
  // differ from line to line.
  std::vector<uint32_t> s(18, 0x100);
  s[15] = a;
  s[16] = b;
  s[17] = c;
  return bb_line(t, '7', s);
}

// What the host saw.
int32_t g_mode = -1;
std::vector<std::string> g_columns;
std::vector<std::vector<double>> g_rows;

int32_t on_mode(int32_t mode) {
  g_mode = mode;
  return 0;
}
int32_t on_column(int32_t column, const char* name) {
  // Columns must arrive numbered from 0 without gaps: the third call has to carry 2, because two
  // names are stored by then.
  EXPECT_EQ(column, static_cast<int32_t>(g_columns.size()));
  g_columns.emplace_back(name);
  return 0;
}
int32_t on_series(int32_t, const char*) {
  ADD_FAILURE() << "a data filter adds no series";
  return 0;
}
int32_t on_row(int32_t count, const double* values) {
  g_rows.emplace_back(values, values + count);
  return 0;
}

const FilterHostCallbacks host{on_mode, on_column, on_series};

// The fill byte stands for whatever the host's memory held before. A non-zero fill shows that
// InitializeFilter writes the fields the tests check and does not rely on cleared memory.
std::vector<unsigned char> start_filter(uint32_t index, unsigned char fill) {
  FilterDescriptor d{};
  EXPECT_EQ(DiscoverFilter(index, &d), 1);
  std::vector<unsigned char> memory(d.memory_needed, fill);
  g_mode = -1;
  g_columns.clear();
  InitializeFilter(index, memory.data(), nullptr, &host);
  return memory;
}

// Runs a line; returns the row handed on, or an empty row.
std::vector<double> run(uint32_t index, std::vector<unsigned char>& memory,
                        const std::string& line) {
  // Clearing first ties the result to this line alone. An empty vector therefore means that the
  // filter handed no row for it.
  g_rows.clear();
  ExecuteFilter(index, memory.data(), 0, line.c_str(), on_row);
  EXPECT_LE(g_rows.size(), 1u);
  return g_rows.empty() ? std::vector<double>{} : g_rows[0];
}

// Fits the memory of filter 2, which starts with three PeakTrackers in the order S0, S1, S2; that
// of filter 3 is read as a FireTracker. The pointer is valid only while the vector lives and keeps
// its buffer.
PeakTracker* trackers_of(std::vector<unsigned char>& memory) {
  return reinterpret_cast<PeakTracker*>(memory.data());
}

// Gives 38 lines: calm readings, ramps, one standby line, one broken line, calm again, then ten
// step records. The seed is fixed, so runs repeat.
std::vector<std::string> script() {
  std::vector<std::string> lines;
  std::mt19937 rng(21);
  // Yields lo up to lo + spread - 1, so r(0x200, 20) lies between 0x200 and 0x213. The order in
  // which several calls in one argument list draw is left to the compiler; the tests compare with
  // trackers fed the same strings, not with fixed numbers.
  auto r = [&rng](uint32_t lo, uint32_t spread) { return lo + static_cast<uint32_t>(rng() % spread); };
  uint32_t t = T0;
  for (int i = 0; i < 12; ++i) lines.push_back(bb3(t += 30, r(0x200, 20), r(0x300, 20), r(0x280, 20)));
  // S0 and S2 climb by 60 and 50 a line while S1 falls by about 40. At i = 7, S0 is 512 + 420 =
  // 932 and S1 at least 768 - 280 = 488, so the unsigned subtraction does not wrap.
  for (uint32_t i = 0; i < 8; ++i)
    lines.push_back(bb3(t += 30, 0x200 + 60 * i, r(0x300, 20) - 40 * i, 0x280 + 50 * i));
  lines.push_back(bb_line(t += 30, '8', std::vector<uint32_t>(18, 0x200)));  // standby
  lines.push_back("BB63not a line");
  for (int i = 0; i < 6; ++i) lines.push_back(bb3(t += 30, r(0x200, 20), r(0x300, 20), r(0x280, 20)));
  std::vector<uint32_t> steps(24);
  for (int i = 0; i < 5; ++i) {
    for (uint32_t& v : steps) v = r(0x400, 0x800);
    lines.push_back(step_record(t += 60, 8, steps));
    // Half the channels take half the samples: 24 over 8 and 12 over 4 both leave three for each
    // channel.
    lines.push_back(step_record(t += 60, 4, std::vector<uint32_t>(steps.begin(), steps.begin() + 12)));
  }
  return lines;
}

}  // namespace

TEST(TrackerFilters, RowsOfTheCatalogue) {
  const FilterEntry* peaks = filter_entry(2);
  const FilterEntry* fire = filter_entry(3);
  ASSERT_NE(peaks, nullptr);
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(peaks->init, &tracker_peaks_init);
  EXPECT_EQ(peaks->execute, &tracker_peaks_execute);
  EXPECT_EQ(fire->init, &tracker_fire_init);
  EXPECT_EQ(fire->execute, &tracker_fire_execute);

  FilterDescriptor d{};
  char params[FILTER_PARAMETERS_MIN];
  // The fill has no terminator, so the buffer must not be read as a string; it only shows whether
  // DiscoverFilter wrote into it.
  std::memset(params, 'p', sizeof params);
  d.parameters = params;
  ASSERT_EQ(DiscoverFilter(2, &d), 1);
  EXPECT_EQ(d.kind, DATA_FILTER);
  EXPECT_STREQ(d.name, "Convert step records to peaks for S0,S1 and S2");
  EXPECT_EQ(d.memory_needed, 3552u);
  ASSERT_EQ(DiscoverFilter(3, &d), 1);
  EXPECT_STREQ(d.name, "Convert step records to fire peaks for S0(220k),S1(5k)");
  EXPECT_EQ(d.memory_needed, 2392u);
  for (char c : params) EXPECT_EQ(c, 'p');  // parameter text left untouched
}

TEST(TrackerFilters, PeaksFilterDeclaresAndSetsUpThreeTrackers) {
  std::vector<unsigned char> memory = start_filter(2, 0xA5);
  EXPECT_EQ(g_mode, 1);
  // Twelve names for rows of thirteen values: the time stamp in front is not declared as a column.
  const std::vector<std::string> columns = {"S0",      "S1",      "S2",      "S0_avg",
                                            "S1_avg",  "S2_avg",  "S0_base", "S1_base",
                                            "S2_base", "S0_peak", "S1_peak", "S2_peak"};
  EXPECT_EQ(g_columns, columns);
  const PeakTracker* t = trackers_of(memory);
  // Only S0 is scaled, by 4.0. The same factors have to be given to the reference trackers in the
  // next test, or its rows differ.
  const double scales[3] = {4.0, 1.0, 1.0};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(t[s].window, 10);
    EXPECT_EQ(t[s].min_count, 2);
    EXPECT_EQ(t[s].max_slope, 0.1);
    EXPECT_EQ(t[s].peak_window.size, 10);
    EXPECT_EQ(t[s].peak_window.count, 0);
    EXPECT_EQ(t[s].peak_window.channel, 15 + s);
    EXPECT_EQ(t[s].peak_window.offset, 0.0);
    EXPECT_EQ(t[s].peak_window.scale, scales[s]);
  }
}

TEST(TrackerFilters, PeaksFilterRowsMatchTrackersByHand) {
  std::vector<unsigned char> memory = start_filter(2, 0x00);
  PeakTracker ref[3];
  const double scales[3] = {4.0, 1.0, 1.0};
  for (int s = 0; s < 3; ++s) ASSERT_EQ(peak_tracker_init(&ref[s], 10, 0.1, 2, 15 + s, 0.0, scales[s]), 1);
  int rows = 0;
  for (const std::string& line : script()) {
    const uint32_t counter = step_line_counter;
    const std::vector<double> row = run(2, memory, line);
    const uint32_t raised = step_line_counter - counter;
    // The counter is process-wide and goes up as lines are built from a step record. Setting it
    // back lets the reference start from the same number, and the rise can then be compared with
    // the filter's.
    step_line_counter = counter;  // the reference builds the same lines
    MeasurementRecord r{};
    int took = decode_data_line(line.c_str(), &r);
    // The loop ends at the first tracker that refuses, as the filter does. Feeding the remaining
    // ones would put the reference out of step with the instance memory for all later lines.
    for (int s = 0; s < 3 && took; ++s) took = step_record_peaks(&ref[s], line.c_str());
    EXPECT_EQ(step_line_counter - counter, raised) << line;
    if (!took) {
      EXPECT_TRUE(row.empty()) << line;
      continue;
    }
    ++rows;
    ASSERT_EQ(row.size(), 13u) << line;
    EXPECT_EQ(row[0], r.time_stamp);
    // The row is grouped by quantity, not by sensor: 1 to 3 hold the last values, 4 to 6 the
    // averages, 7 to 9 the bases and 10 to 12 the peaks. S1's peak is therefore row[11]. Exact
    // equality is right, as both sides do the same arithmetic on the same input.
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(row[1 + s], ref[s].peak_window.last) << s;
      EXPECT_EQ(row[4 + s], ref[s].avg) << s;
      EXPECT_EQ(row[7 + s], ref[s].base) << s;
      EXPECT_EQ(row[10 + s], ref[s].peak) << s;
    }
  }
  // Without this the test would also pass if each line were refused by both sides.
  EXPECT_GT(rows, 30);
}

TEST(TrackerFilters, PeaksFilterOnAStepRecordBuildsSixLines) {
  std::vector<unsigned char> memory = start_filter(2, 0x00);
  std::vector<uint32_t> s(24, 0x0800);
  const std::string rec = step_record(0x60000000u, 8, s);
  // Six lines take the counter from 0xFFD to 0x1003, so the check also shows that it runs on past
  // 0xFFF and does not wrap there.
  step_line_counter = 0xFFD;
  const std::vector<double> row = run(2, memory, rec);
  ASSERT_EQ(row.size(), 13u);
  EXPECT_EQ(step_line_counter, 0xFFDu + 6);
  EXPECT_DOUBLE_EQ(row[0], time_to_ole_date(0x60000000));  // the step record's own time
  // Each tracker builds its own two lines from the record, which gives 3 x 2 = 6 counts and two
  // entries in each window.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(trackers_of(memory)[k].peak_window.count, 2);
  // A line that the decoder rejects: nothing, and no tracker sees it.
  const std::string cut = rec.substr(0, 100);  // not 3 samples a channel
  EXPECT_TRUE(run(2, memory, cut).empty());
  EXPECT_EQ(step_line_counter, 0xFFDu + 6);
}

TEST(TrackerFilters, PeaksFilterStopsAtTheTrackerThatRefuses) {
  std::vector<unsigned char> memory = start_filter(2, 0x00);
  const std::string a = bb3(T0, 0x200, 0x300, 0x280);
  ASSERT_EQ(run(2, memory, a).size(), 13u);
  PeakTracker* t = trackers_of(memory);
  t[1].peak_window.count = 11;  // out of range: S1 refuses every line
  PeakTracker s2;
  // A byte copy carries any padding along, which the memcmp below needs in order to compare whole
  // objects.
  std::memcpy(static_cast<void*>(&s2), &t[2], sizeof s2);
  const std::string b = bb3(T0 + 30, 0x210, 0x310, 0x290);
  EXPECT_TRUE(run(2, memory, b).empty());
  // One entry comes from each of the two lines. The refusal by S1 does not undo what S0 took, so
  // the trackers may hold different numbers of lines afterwards.
  EXPECT_EQ(t[0].peak_window.count, 2);  // S0 took the line and keeps it
  EXPECT_EQ(std::memcmp(&t[2], &s2, sizeof s2), 0);  // S2 never saw it
}

TEST(TrackerFilters, FireFilterDeclaresAndHandsEightValues) {
  // Eight 0xFF bytes read as a double are a NaN, which equals nothing, so the 0.0 expected for
  // fire_peak must have been written by the initialisation.
  std::vector<unsigned char> memory = start_filter(3, 0xFF);
  EXPECT_EQ(g_mode, 1);
  const std::vector<std::string> columns = {"S0_avg",     "S2_avg",      "S0_peak",  "S2_peak",
                                            "fire_angle", "fire_length", "fire_peak"};
  EXPECT_EQ(g_columns, columns);
  const FireTracker* f = reinterpret_cast<const FireTracker*>(memory.data());
  EXPECT_EQ(f->s0.max_slope, 0.15);
  EXPECT_EQ(f->s2.max_slope, 0.15);
  EXPECT_EQ(f->s0.window, 10);
  EXPECT_EQ(f->s0.min_count, 2);
  EXPECT_EQ(f->fire_peak, 0.0);

  FireTracker ref;
  ASSERT_EQ(fire_tracker_init(&ref, 10, 0.15, 2), 1);
  int rows = 0;
  for (const std::string& line : script()) {
    const uint32_t counter = step_line_counter;
    const std::vector<double> row = run(3, memory, line);
    step_line_counter = counter;
    MeasurementRecord r{};
    // The decoder goes first, and && keeps a line it rejects away from the reference tracker.
    const int took = decode_data_line(line.c_str(), &r) && step_record_fire_peaks(&ref, line.c_str());
    if (!took) {
      EXPECT_TRUE(row.empty()) << line;
      continue;
    }
    ++rows;
    ASSERT_EQ(row.size(), 8u);
    const double expected[8] = {r.time_stamp,    ref.s0.avg,      ref.s2.avg,
                                ref.s0.peak,     ref.s2.peak,     ref.fire_angle,
                                ref.fire_length, ref.fire_peak};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(row[k], expected[k]) << k;
  }
  EXPECT_GT(rows, 30);
}

TEST(TrackerFilters, GarbageMemoryAndRandomLinesGiveNoFault) {
  std::mt19937 rng(99);
  const char alphabet[] = "0123456789ABCDEF16BB[]>:#x ";
  std::vector<std::string> lines = script();
  for (int i = 0; i < 400; ++i) {
    // Two thirds of the lines start with a record prefix, so that random text can get further than
    // a check of the first characters.
    std::string line = (i % 3 == 0) ? "16" : (i % 3 == 1) ? "BB" : "";
    const size_t len = rng() % 150;
    // The size less one leaves out the terminating zero, which would otherwise cut lines short at
    // c_str().
    for (size_t k = 0; k < len; ++k) line += alphabet[rng() % (sizeof alphabet - 1)];
    lines.push_back(line);
  }
  for (uint32_t index : {2u, 3u}) {
    FilterDescriptor d{};
    ASSERT_EQ(DiscoverFilter(index, &d), 1);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<unsigned char> memory(d.memory_needed);
      for (unsigned char& b : memory) b = static_cast<unsigned char>(rng());
      // Odd trials initialise over the random bytes, without host callbacks; even trials run the
      // filter on the raw bytes. Tracker counts and sizes can then be anything, and only the width
      // of a row that does come out is checked.
      if (trial % 2) InitializeFilter(index, memory.data(), "text", nullptr);
      for (const std::string& line : lines) {
        g_rows.clear();
        ExecuteFilter(index, memory.data(), 0, line.c_str(), on_row);
        for (const auto& row : g_rows) EXPECT_EQ(row.size(), index == 2 ? 13u : 8u);
      }
    }
  }
}
