// Sinoid extractors (filters 18 to 20) with their "set_conc(" labels, and the
// overview filter (22), driven through InitializeFilter and ExecuteFilter.
// Rows are identified by their time stamp (line k is k minutes after
// 1 January 2000) and compared with the row that the value-row builder makes
// of the same line; the labels are the numbers written in the marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/host_api.h"
#include "records/value_rows.h"
#include "state_reset.h"
#include "tests/test_lines.h"

namespace {

constexpr uint32_t S0_EXTRACTOR = 18;
constexpr uint32_t OVERVIEW = 22;
constexpr uint32_t BASE_UNIX = 946684800;  // 1 January 2000, OLE date 36526

struct Output {
  size_t step;  // index of the input that produced it
  std::vector<double> values;
};

std::vector<Output> outputs;
size_t current_step = 0;

// Every test starts with nothing captured.
const bool outputs_cleared = test_state::reset_before_each_test([] {
  outputs.clear();
  current_step = 0;
});

int32_t capture(int32_t count, const double* values) {
  outputs.push_back({current_step, std::vector<double>(values, values + count)});
  return 0;
}

int32_t ignore_mode(int32_t) { return 0; }
int32_t ignore_column(int32_t, const char*) { return 0; }
const FilterHostCallbacks host = {ignore_mode, ignore_column, nullptr};

// One instance memory per filter index, as a host keeps one per instance.
struct Instances {
  unsigned char memory[FILTER_COUNT][400] = {};
};

void initialize(Instances& inst, uint32_t index, const char* text = "\n") {
  InitializeFilter(index, inst.memory[index], text, &host);
}

void execute(Instances& inst, uint32_t index, const std::string& line) {
  ExecuteFilter(index, inst.memory[index], 0, line.c_str(), capture);
}

using testlines::hex;

// A sine-heater record of the given type (0x80 to 0x8F, 0x4x, 0xFx): status
// 00, device 0012A3F7, k minutes after 2000, RH 50, T 22, Tc 200, Td 100,
// Fr 0, then `count` 3-digit samples. Sample i of line k reads
// raw = 0x100 + 8 i + 16 (k mod 32) + 0x40 (type AND 3), or, with a spike,
// raw + 0x300 at sample `spike`.
std::string sinoid_line(uint32_t type, uint32_t k, int count = 32, int spike = -1) {
  std::string s = hex(type, 2) + "00" + "0012A3F7" + hex(BASE_UNIX + 60 * k, 8) + "32" + "16" +
                  "C8" + "64" + "00";
  for (int i = 0; i < count; ++i) {
    uint32_t raw = 0x100 + 8 * i + 16 * (k % 32) + 0x40 * (type & 3);
    if (i == spike) raw += 0x300;
    s += hex(raw, 3);
  }
  return s;
}

// "# set_conc(a;b)" as an instrument file writes it.
std::string mark(const char* numbers) { return std::string("# set_conc(") + numbers + ")"; }

// The minute number of a row's time stamp.
int32_t minute_of(double time_stamp) {
  return static_cast<int32_t>(std::lround((time_stamp - 36526.0) * 1440.0));
}

// The row that the value-row builder makes of line for the sensor.
std::vector<double> sinoid_row(int32_t sensor, const std::string& line) {
  double buf[300] = {};
  const int32_t n = line_to_sinoid_values(sensor, buf, line.c_str());
  EXPECT_GT(n, 0) << line;
  return std::vector<double>(buf, buf + std::max(n, 0));
}

// The row an extractor hands on: the stored row, then the two labels.
std::vector<double> labelled(std::vector<double> row, double c1, double c2) {
  row.push_back(c1);
  row.push_back(c2);
  return row;
}

// Conductance of a mode-4 sample of a 0x80 to 0x82 record (4990 ohms, full
// scale 4095), written out from the converter's formula.
double conductance(double raw) {
  if (raw < 1) return 0.0;
  const double v = raw * 4095.0 / 4096.0;
  if (v < 0 || v > 3299) return -1.0;
  const double c = 1000000.0 * v / (4990.0 * (3350.0 - v));
  return c < 1 ? 1.0 : c;
}

// The script steps of the tests below: initialise a filter, or feed it a line.
struct Step {
  char op;  // 'I' InitializeFilter, 'E' ExecuteFilter
  uint32_t filter;
  std::string line;
};

void run(Instances& inst, const std::vector<Step>& steps) {
  for (current_step = 0; current_step < steps.size(); ++current_step) {
    const Step& s = steps[current_step];
    if (s.op == 'I') {
      initialize(inst, s.filter);
    } else {
      execute(inst, s.filter, s.line);
    }
  }
}

std::vector<std::string> fixture_lines() {
  std::ifstream in(KELVOR_SOURCE_DIR "/tests/plugin/extractor_data.txt", std::ios::binary);
  EXPECT_TRUE(in.good());
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Where the fixture's data line of minute k is.
const std::string& fixture_line_of_minute(const std::vector<std::string>& lines, int32_t k) {
  static const std::string none;
  for (const std::string& l : lines) {
    if (l[0] == '#') continue;
    if (GetMeasurementTimeStamp(0, 0, l.c_str()) != 0.0 &&
        minute_of(GetMeasurementTimeStamp(0, 0, l.c_str())) == k)
      return l;
  }
  ADD_FAILURE() << "no line of minute " << k;
  return none;
}

struct Expected {
  int32_t row_minute;  // the data line whose row is handed on
  double conc1, conc2;
  int32_t at_minute;  // the data line at which it is handed on
};

void expect_fixture_outputs(const std::vector<std::string>& lines, int32_t sensor,
                            const std::vector<Expected>& expected) {
  ASSERT_EQ(outputs.size(), expected.size()) << "sensor " << sensor;
  for (size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    const std::vector<double>& got = outputs[i].values;
    ASSERT_EQ(got.size(), 43u);
    EXPECT_EQ(minute_of(got[0]), e.row_minute) << "output " << i;
    EXPECT_EQ(got, labelled(sinoid_row(sensor, fixture_line_of_minute(lines, e.row_minute)),
                            e.conc1, e.conc2))
        << "output " << i;
    EXPECT_EQ(minute_of(GetMeasurementTimeStamp(0, 0, lines[outputs[i].step].c_str())),
              e.at_minute)
        << "output " << i;
  }
}

}  // namespace

// Each sensor's extractor alone over the fixture: at the first row of its own
// sensor after each mark it hands on its last row before the mark with the
// labels of the mark before that (0 and 0 for the first block). Marks before
// any row, remarks, a capitalised word and a comma separator take no effect;
// the 0x41 record is stored by every sensor, the stepped record by none.
// (Every test runs in a process of its own, so the process-wide memos and
// labels start at zero.)
class ExtractorFixtureFile : public ::testing::TestWithParam<int32_t> {};

TEST_P(ExtractorFixtureFile, OneSensor) {
  const int32_t sensor = GetParam();
  const std::vector<Expected> expected[3] = {
      {{4, 0.0, 0.0, 7}, {11, 100.0, 0.5, 15}, {15, 200.0, 1.0, 18}},
      {{5, 0.0, 0.0, 8}, {12, 100.0, 0.5, 16}},
      {{6, 0.0, 0.0, 9}, {13, 100.0, 0.5, 17}},
  };
  const std::vector<std::string> lines = fixture_lines();
  ASSERT_FALSE(lines.empty());
  Instances inst;
  const uint32_t index = S0_EXTRACTOR + static_cast<uint32_t>(sensor);
  initialize(inst, index);
  for (current_step = 0; current_step < lines.size(); ++current_step)
    execute(inst, index, lines[current_step]);
  expect_fixture_outputs(lines, sensor, expected[sensor]);
}

INSTANTIATE_TEST_SUITE_P(SinoidExtractor, ExtractorFixtureFile, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int32_t>& p) {
                           return "S" + std::to_string(p.param);
                         });

// All three extractors over the same file, each line to 18, 19 and 20 in
// turn: the pending mark is one for all sensors, so the S0 extractor, which
// is the first to take a data line after each mark, applies every mark, and
// the S1 and S2 extractors never see one pending.
TEST(SinoidExtractor, FixtureFileWithAllThreeExtractors) {
  const std::vector<std::string> lines = fixture_lines();
  Instances inst;
  for (uint32_t f = 18; f <= 20; ++f) initialize(inst, f);
  for (current_step = 0; current_step < lines.size(); ++current_step)
    for (uint32_t f = 18; f <= 20; ++f) execute(inst, f, lines[current_step]);
  expect_fixture_outputs(lines, 0, {{4, 0.0, 0.0, 7}, {11, 100.0, 0.5, 15}, {15, 200.0, 1.0, 18}});
}

// Short extractor scripts, one behaviour each; each runs in a test (and so a
// process) of its own.
struct ScriptOut {
  size_t step;       // script step at which a row is handed on
  int32_t sensor;    // sensor whose builder makes the expected row
  std::string line;  // the line whose row is handed on
  double c1, c2;
};

struct ExtractorScript {
  const char* name;
  std::vector<Step> steps;
  std::vector<ScriptOut> expected;
};

const std::vector<ExtractorScript>& extractor_scripts() {
  static const std::vector<ExtractorScript> scripts = [] {
    const std::string a2 = sinoid_line(0x82, 1), b2 = sinoid_line(0x82, 2),
                      c2 = sinoid_line(0x82, 3), d2 = sinoid_line(0x82, 4),
                      e2 = sinoid_line(0x82, 5);
    const std::string a0 = sinoid_line(0x80, 1), b0 = sinoid_line(0x80, 2),
                      c0 = sinoid_line(0x80, 3), d0 = sinoid_line(0x80, 4);
    const std::string a1 = sinoid_line(0x81, 11), b1 = sinoid_line(0x81, 12),
                      c1 = sinoid_line(0x81, 13);
    const std::string short0 = sinoid_line(0x80, 6, 10), any = sinoid_line(0x41, 20);
    return std::vector<ExtractorScript>{
        // A, B, mark(100;0.5), C, D, mark(200;1), E: B with 0 and 0 when C
        // arrives, D with 100 and 0.5 when E arrives.
        {"TwoMarksOnS2",
         {{'I', 20, ""}, {'E', 20, a2}, {'E', 20, b2}, {'E', 20, mark("100;0.5")},
          {'E', 20, c2}, {'E', 20, d2}, {'E', 20, mark("200;1")}, {'E', 20, e2}},
         {{4, 2, b2, 0.0, 0.0}, {7, 2, d2, 100.0, 0.5}}},
        {"MarkBeforeFirstRowHasNoEffect",
         {{'I', 18, ""}, {'E', 18, mark("7;8")}, {'E', 18, a0}, {'E', 18, b0}},
         {}},
        // Any run of '#', blanks and tabs before the word, blanks before the numbers.
        {"MarkAfterHashesBlanksAndTabs",
         {{'I', 18, ""}, {'E', 18, a0}, {'E', 18, "##  set_conc(1;2)"}, {'E', 18, b0},
          {'E', 18, "#\t#\t set_conc( 3;\t4)"}, {'E', 18, c0}},
         {{3, 0, a0, 0.0, 0.0}, {5, 0, b0, 1.0, 2.0}}},
        {"CommentLinesThatAreNoMarks",
         {{'I', 18, ""}, {'E', 18, a0}, {'E', 18, "# note set_conc(1;2)"},
          {'E', 18, "# SET_CONC(1;2)"}, {'E', 18, "# set_conc 1;2"},
          {'E', 18, " # set_conc(1;2)"}, {'E', 18, "# set_conc(;2)"}, {'E', 18, "#"},
          {'E', 18, b0}},
         {}},
        // "300,9" and "5 ;6" are no marks, but their first number replaces
        // the first of the next labels all the same.
        {"ValueReadBeforeFailureStays",
         {{'I', 18, ""}, {'E', 18, a0}, {'E', 18, mark("100;0.5")}, {'E', 18, mark("300,9")},
          {'E', 18, b0}, {'E', 18, mark("1;2")}, {'E', 18, mark("5 ;6")}, {'E', 18, c0},
          {'E', 18, mark("7;8")}, {'E', 18, d0}},
         {{4, 0, a0, 0.0, 0.0}, {7, 0, b0, 300.0, 0.5}, {9, 0, c0, 5.0, 2.0}}},
        // The S0 extractor reads the mark; the S1 extractor, with no row
        // yet, is the first to take a data line: nothing goes out, but S1
        // takes the labels for its rows.
        {"SensorWithoutRowTakesLabelsOnly",
         {{'I', 18, ""}, {'I', 19, ""}, {'E', 18, a0}, {'E', 18, mark("100;0.5")},
          {'E', 19, a1}, {'E', 18, b0}, {'E', 19, b1}, {'E', 19, mark("200;1")},
          {'E', 19, c1}},
         {{8, 1, b1, 100.0, 0.5}}},
        // After InitializeFilter the memo holds no row (and marks are not
        // read), while the pending mark and the labels stay.
        {"InitializeClearsMemoNotLabels",
         {{'I', 18, ""}, {'E', 18, a0}, {'E', 18, mark("1;2")}, {'E', 18, b0},
          {'E', 18, mark("3;4")}, {'I', 18, ""}, {'E', 18, mark("5;6")}, {'E', 18, c0},
          {'E', 18, mark("7;8")}, {'E', 18, d0}},
         {{3, 0, a0, 0.0, 0.0}, {9, 0, c0, 3.0, 4.0}}},
        {"OverviewInitializeClearsExtractorMemos",
         {{'I', 18, ""}, {'E', 18, a0}, {'I', OVERVIEW, ""}, {'E', 18, mark("1;2")},
          {'E', 18, b0}, {'E', 18, mark("3;4")}, {'E', 18, c0}},
         {{6, 0, b0, 0.0, 0.0}}},
        // A row of 10 samples goes out with its 19 values and the two labels.
        {"ShortRowKeepsItsLength",
         {{'I', 18, ""}, {'E', 18, short0}, {'E', 18, mark("1;2")}, {'E', 18, a0}},
         {{3, 0, short0, 0.0, 0.0}}},
        // S0 and S2 records are refused by the S1 extractor (so the first
        // mark finds no row); a 0x41 record is taken.
        {"S1TakesOnlyItsOwnAndType4x",
         {{'I', 19, ""}, {'E', 19, a0}, {'E', 19, a2}, {'E', 19, mark("1;2")}, {'E', 19, any},
          {'E', 19, mark("3;4")}, {'E', 19, a1}},
         {{6, 1, any, 0.0, 0.0}}},
    };
  }();
  return scripts;
}

class ExtractorScriptTest : public ::testing::TestWithParam<size_t> {};

TEST_P(ExtractorScriptTest, Run) {
  const ExtractorScript& s = extractor_scripts()[GetParam()];
  Instances inst;
  run(inst, s.steps);
  ASSERT_EQ(outputs.size(), s.expected.size());
  for (size_t i = 0; i < outputs.size(); ++i) {
    const ScriptOut& e = s.expected[i];
    EXPECT_EQ(outputs[i].step, e.step) << "output " << i;
    EXPECT_EQ(outputs[i].values, labelled(sinoid_row(e.sensor, e.line), e.c1, e.c2))
        << "output " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(SinoidExtractor, ExtractorScriptTest,
                         ::testing::Range<size_t>(0, extractor_scripts().size()),
                         [](const ::testing::TestParamInfo<size_t>& p) {
                           return std::string(extractor_scripts()[p.param].name);
                         });

TEST(SinoidExtractor, HandsOnFortyThreeValuesForAWholeCycle) {
  Instances inst;
  initialize(inst, 20);
  outputs.clear();
  execute(inst, 20, sinoid_line(0x82, 1));
  execute(inst, 20, mark("12.5;-3e2"));
  execute(inst, 20, sinoid_line(0x82, 2));
  ASSERT_EQ(outputs.size(), 1u);
  const std::vector<double>& row = outputs[0].values;
  ASSERT_EQ(row.size(), 43u);
  // Hand-decoded head: 2000-01-01 00:01, WA 0, BAT 0, RH 50, T 22, Tc 200,
  // Td 100, Fr 0; sample 0 of line 1 on S2 reads raw 0x190.
  EXPECT_NEAR(row[0], 36526.0 + 1.0 / 1440.0, 1e-9);
  EXPECT_EQ(row[1], 0.0);
  EXPECT_EQ(row[3], 50.0);
  EXPECT_EQ(row[4], 22.0);
  EXPECT_EQ(row[6], 200.0);
  EXPECT_EQ(row[7], 100.0);
  EXPECT_EQ(row[8], 0.0);
  EXPECT_DOUBLE_EQ(row[9], conductance(0x190));
  EXPECT_DOUBLE_EQ(row[40], conductance(0x190 + 8 * 31));
  EXPECT_EQ(row[41], 0.0);
  EXPECT_EQ(row[42], 0.0);
}

// Overview scripts: one row of each sensor, a set begun by an S0 record.
struct OverviewScript {
  const char* name;
  std::vector<std::string> lines;
  std::vector<size_t> output_steps;
  std::vector<std::vector<std::string>> sets;  // per output: its S0, S1 and S2 lines
};

const std::vector<OverviewScript>& overview_scripts() {
  static const std::vector<OverviewScript> scripts = [] {
    const std::string s0 = sinoid_line(0x80, 1, 32, 5), s1 = sinoid_line(0x81, 2, 32, 17),
                      s2 = sinoid_line(0x82, 3, 32, 30), s0b = sinoid_line(0x80, 4, 32, 0),
                      s1b = sinoid_line(0x81, 5);
    const std::string prefixed_s1 = "[123456789>12345678]  " + sinoid_line(0x81, 9);
    const std::string s1_type85 = sinoid_line(0x85, 10);  // bit 2 (220 kOhm), still S1
    return std::vector<OverviewScript>{
        {"S0S1S2", {s0, s1, s2}, {2}, {{s0, s1, s2}}},
        {"S0S1S0S2WaitsForS1", {s0, s1, s0b, s2, s1b}, {4}, {{s0b, s1b, s2}}},
        {"S1S2S0GivesNothing", {s1, s2, s0}, {}, {}},
        {"SetRestartsAtS0", {s2, s1, s0, s1b, s2}, {4}, {{s0, s1b, s2}}},
        // A prefixed line, comment lines, 0x4x, 0xFx and 0x83 records, an
        // empty and a foreign line change nothing.
        {"OtherLinesChangeNothing",
         {s0, s1, prefixed_s1, "# set_conc(1;2)", "#", sinoid_line(0x41, 6),
          sinoid_line(0xF1, 7), sinoid_line(0x83, 8), "", "zz", s2},
         {10},
         {{s0, s1, s2}}},
        {"LowTwoTypeBitsNameTheSensor", {s0, s1_type85, s2}, {2}, {{s0, s1_type85, s2}}},
        {"TwoSetsInARow", {s0, s1, s2, s0b, s1b, s2}, {2, 5}, {{s0, s1, s2}, {s0b, s1b, s2}}},
    };
  }();
  return scripts;
}

class OverviewScriptTest : public ::testing::TestWithParam<size_t> {};

// Values 0 to 5 are the S1 row's head, then each sensor's lowest and highest
// sample (taken here with std::min_element and std::max_element).
TEST_P(OverviewScriptTest, Run) {
  const OverviewScript& s = overview_scripts()[GetParam()];
  Instances inst;
  initialize(inst, OVERVIEW, "");
  for (current_step = 0; current_step < s.lines.size(); ++current_step)
    execute(inst, OVERVIEW, s.lines[current_step]);
  ASSERT_EQ(outputs.size(), s.output_steps.size());
  for (size_t i = 0; i < outputs.size(); ++i) {
    EXPECT_EQ(outputs[i].step, s.output_steps[i]);
    const std::vector<double>& got = outputs[i].values;
    ASSERT_EQ(got.size(), 12u);
    const std::vector<double> head = sinoid_row(1, s.sets[i][1]);
    for (int v = 0; v < 6; ++v) EXPECT_EQ(got[v], head[v]) << "value " << v;
    for (int k = 0; k < 3; ++k) {
      const std::vector<double> r = sinoid_row(k, s.sets[i][k]);
      ASSERT_EQ(r.size(), 41u);
      EXPECT_EQ(got[6 + 2 * k], *std::min_element(r.begin() + 9, r.end())) << "S" << k;
      EXPECT_EQ(got[7 + 2 * k], *std::max_element(r.begin() + 9, r.end())) << "S" << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Overview, OverviewScriptTest,
                         ::testing::Range<size_t>(0, overview_scripts().size()),
                         [](const ::testing::TestParamInfo<size_t>& p) {
                           return std::string(overview_scripts()[p.param].name);
                         });

TEST(Overview, HandDecodedLowAndHigh) {
  // S0 line 1: raw 0x110 + 8 i with a spike of 0x300 at sample 5; the lowest
  // sample is sample 0, the highest the spike.
  Instances inst;
  initialize(inst, OVERVIEW, "");
  outputs.clear();
  execute(inst, OVERVIEW, sinoid_line(0x80, 1, 32, 5));
  execute(inst, OVERVIEW, sinoid_line(0x81, 2));
  execute(inst, OVERVIEW, sinoid_line(0x82, 3));
  ASSERT_EQ(outputs.size(), 1u);
  const std::vector<double>& v = outputs[0].values;
  EXPECT_NEAR(v[0], 36526.0 + 2.0 / 1440.0, 1e-9);  // the S1 row's time stamp
  EXPECT_EQ(v[3], 50.0);
  EXPECT_EQ(v[4], 22.0);
  EXPECT_DOUBLE_EQ(v[6], conductance(0x110));
  EXPECT_DOUBLE_EQ(v[7], conductance(0x110 + 8 * 5 + 0x300));
  EXPECT_DOUBLE_EQ(v[8], conductance(0x100 + 32 + 0x40));
  EXPECT_DOUBLE_EQ(v[9], conductance(0x100 + 32 + 0x40 + 8 * 31));
  EXPECT_DOUBLE_EQ(v[10], conductance(0x100 + 48 + 0x80));
  EXPECT_DOUBLE_EQ(v[11], conductance(0x100 + 48 + 0x80 + 8 * 31));
}

// The overview and the S0 extractor store into the same S0 memo, and the
// overview's completed set leaves the extractor's row not valid: a mark that
// follows is then not read.
TEST(Overview, SharesTheMemosWithTheExtractors) {
  Instances inst;
  initialize(inst, 18);
  initialize(inst, OVERVIEW, "");
  outputs.clear();
  execute(inst, 18, sinoid_line(0x80, 1));
  execute(inst, OVERVIEW, sinoid_line(0x81, 2));
  execute(inst, OVERVIEW, sinoid_line(0x82, 3));  // completes S0 (from 18), S1, S2
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_NEAR(outputs[0].values[0], 36526.0 + 2.0 / 1440.0, 1e-9);
  execute(inst, 18, mark("1;2"));  // S0 no longer valid: ignored
  execute(inst, 18, sinoid_line(0x80, 4));
  EXPECT_EQ(outputs.size(), 1u);
}

// Outside input: random lines, random "set_conc(" texts and uninitialised
// instance memory give no crash, no sanitizer report and rows of the
// declared lengths only.
TEST(SinoidExtractor, RandomLinesAndMalformedMarks) {
  uint32_t state = 12345;
  const auto draw = [&state]() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  };
  const char alphabet[] = "0123456789ABCDEFabcdef#;()set_conc .,+-eEinfa\t\r\n[]>:xX";
  const std::vector<std::string> seeds = {
      sinoid_line(0x80, 1), sinoid_line(0x81, 2), sinoid_line(0x82, 3), sinoid_line(0x41, 4),
      sinoid_line(0x80, 5, 64), sinoid_line(0x80, 6, 0), "# set_conc(", "# set_conc(1;2)"};
  Instances inst;
  for (uint32_t f = 18; f <= 20; ++f) initialize(inst, f);
  initialize(inst, OVERVIEW, "");
  outputs.clear();
  for (int round = 0; round < 4000; ++round) {
    std::string line;
    switch (draw() % 4) {
      case 0: {  // a valid line with random characters changed
        line = seeds[draw() % seeds.size()];
        const uint32_t edits = draw() % 4;
        for (uint32_t e = 0; e < edits && !line.empty(); ++e)
          line[draw() % line.size()] = alphabet[draw() % (sizeof alphabet - 1)];
        break;
      }
      case 1: {  // a mark with a random tail
        line = "# set_conc(";
        const uint32_t n = draw() % 40;
        for (uint32_t i = 0; i < n; ++i) line += alphabet[draw() % (sizeof alphabet - 1)];
        break;
      }
      case 2: {  // random bytes, any value but the terminator
        const uint32_t n = draw() % 300;
        for (uint32_t i = 0; i < n; ++i) line += static_cast<char>(1 + draw() % 255);
        break;
      }
      default:  // a valid line cut short
        line = seeds[draw() % 6];
        line.resize(draw() % (line.size() + 1));
        break;
    }
    const uint32_t f = draw() % 5;
    execute(inst, f == 4 ? OVERVIEW : 18 + f % 3, line);
  }
  // A mark of 5000 digits, and numbers far out of range.
  execute(inst, 18, sinoid_line(0x80, 1));
  execute(inst, 18, "# set_conc(" + std::string(5000, '9') + ";" + std::string(5000, '1') + ")");
  execute(inst, 18, mark("1e999999;-1e-999999"));
  execute(inst, 18, mark("nan;inf"));
  execute(inst, 18, sinoid_line(0x80, 2));  // takes nan and inf as its labels
  execute(inst, 18, mark("1;2"));
  execute(inst, 18, sinoid_line(0x80, 3));  // hands on line 2 labelled nan, inf
  for (const Output& o : outputs) {
    const size_t n = o.values.size();
    EXPECT_TRUE(n == 12 || (n >= 11 && n <= 75)) << n;
  }
  ASSERT_FALSE(outputs.empty());
  EXPECT_TRUE(std::isnan(outputs.back().values[41]));
  EXPECT_TRUE(std::isinf(outputs.back().values[42]));

  // Memory whose sensor byte was never set names no sensor: nothing happens.
  unsigned char fresh[400];
  std::fill(std::begin(fresh), std::end(fresh), 0xCD);
  const size_t before = outputs.size();
  for (const std::string& s : seeds) ExecuteFilter(19, fresh, 0, s.c_str(), capture);
  EXPECT_EQ(outputs.size(), before);
}
