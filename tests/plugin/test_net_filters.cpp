// The network filters 4 to 7, 23, 24 and 26 and the plot analyser
// "VentrelPlotFilter", driven through the exports: their columns, the rows
// they hand on, the pairing they share, and the sample networks of
// examples/datadir.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "nntrain/nn_embed.h"
#include "plugin/analyser_api.h"
#include "plugin/host_api.h"
#include "plugin/net_state.h"
#include "plugin/nets/net_fixture.h"
#include "support/fileio.h"
#include "support/matrix_io.h"

namespace {

using namespace net_fixture;

// The network files the tests write carry this number in their names, as in N_12A3F7.net, so the
// lines and the files must agree on the device for a network to be found.
constexpr uint32_t DEVICE = 0x12A3F7;
constexpr uint32_t T0 = BASE_UNIX + 86400;

std::vector<std::vector<double>> rows;
// The callback receives no context pointer, so what it captures goes to globals. The values are
// copied, since the pointer belongs to the filter and need not outlive the call.
int32_t capture_row(int32_t count, const double* values) {
  rows.emplace_back(values, values + count);
  return 0;
}

int32_t host_mode = -1;
std::vector<std::string> columns;
int32_t capture_mode(int32_t mode) {
  host_mode = mode;
  return 0;
}
// The columns must arrive in order from 0 without gaps. The check compares the number with the
// count so far, so the list has to be emptied before another filter is initialised.
int32_t capture_column(int32_t column, const char* name) {
  EXPECT_EQ(column, static_cast<int32_t>(columns.size()));
  columns.emplace_back(name);
  return 0;
}
const FilterHostCallbacks host = {capture_mode, capture_column, nullptr};

// One filter instance in memory of the catalogue's size, placed one byte
// past an aligned address: the filters must not rely on alignment.
struct FilterInstance {
  uint32_t index;
  // The 0xCD fill lets expect_initialised tell bytes that initialisation wrote from bytes it left
  // alone.
  std::vector<unsigned char> block = std::vector<unsigned char>(2252 + 16, 0xCD);
  unsigned char* memory() { return block.data() + 1; }

  explicit FilterInstance(uint32_t i) : index(i) {
    // The list is shared, so it describes the instance built last; a test checks it before it
    // builds another.
    columns.clear();
    InitializeFilter(index, memory(), nullptr, &host);
  }
  // The rows handed on for the line.
  std::vector<std::vector<double>> run(const std::string& line) {
    // Clearing first makes an empty result mean that this line handed on no row.
    rows.clear();
    ExecuteFilter(index, memory(), 0, line.c_str(), capture_row);
    return rows;
  }
  // The record lies at the start of the instance memory, at an odd address, so it is copied out
  // and not read in place.
  NetState state() {
    NetState s;
    std::memcpy(&s, memory(), sizeof s);
    return s;
  }
};

std::vector<uint32_t> samples20() {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < 20; ++i) v.push_back(0x90 + 29 * i);
  // The ramp would put 144 + 29 * 9 = 405 here. With 625 the raw value is four times that, 2500,
  // and 2500 / 100 is exactly 25, which can be compared without a tolerance.
  v[9] = 625;  // raw 2500: the fallback level 25
  return v;
}

// The two halves of a pair start at different levels and rise by different steps, so a value taken
// from the wrong half shows up in the comparisons.
std::string s0(uint32_t time) { return sinoid_line(0x80, DEVICE, time, 50, 22, ramp(0x200, 8)); }
std::string s2(uint32_t time) { return sinoid_line(0x82, DEVICE, time, 50, 22, ramp(0x480, 3)); }

const char* const gas8[8] = {"ether", "MeOH", "EtOH", "CHCl3", "IPA", "NH3", "Form", "Aceton"};

// Initialisation sets up the header, the samples, the outputs and the load
// state, and leaves the sample count and the rbfsig row as the host's memory
// held them.
void expect_initialised(const unsigned char* memory, const std::string& what) {
  NetState s;
  std::memcpy(&s, memory, sizeof s);
  // A field left at 0xCD bytes reads as a large negative number. Several such fields add up and
  // cannot cancel, so a sum of zero shows that none was missed.
  EXPECT_EQ(s.enabled + s.device_id + s.humidity + s.temperature + s.abs_humidity + s.time_stamp,
            0.0)
      << what;
  for (int i = 0; i < 64; ++i) ASSERT_EQ(s.raw[i] + s.value[i], 0.0) << what;
  for (double o : s.outputs) EXPECT_EQ(o, 0.0) << what;
  EXPECT_EQ(s.fallback, 0.0) << what;
  EXPECT_EQ(s.load_state, NET_NOT_LOADED) << what;
  EXPECT_EQ(s.ni + s.no, 0) << what;
  // Looks at the bytes of the instance memory itself, since the question is whether they were
  // written and not what number they form.
  const auto untouched = [&](size_t offset, size_t size) {
    for (size_t i = offset; i < offset + size; ++i) {
      if (memory[i] != 0xCD) return false;
    }
    return true;
  };
  EXPECT_TRUE(untouched(offsetof(NetState, sample_count), sizeof s.sample_count)) << what;
  EXPECT_TRUE(untouched(offsetof(NetState, rbfsig_row), sizeof s.rbfsig_row)) << what;
}

TEST(NetFilters, InitializationLeavesTheSampleCountAndTheRbfsigRow) {
  for (uint32_t index : {4u, 5u, 6u, 7u, 23u, 24u, 26u}) {
    FilterInstance f(index);
    expect_initialised(f.memory(), "filter " + std::to_string(index));
  }
  std::vector<unsigned char> memory(2160, 0xCD);
  InitializeAnalyser(0, "VentrelPlotFilter", memory.data());
  // The analyser keeps its record 8 bytes into its memory, while the filters keep theirs at the
  // start.
  expect_initialised(memory.data() + 8, "VentrelPlotFilter");
}

TEST(NetFilters, Filters4To7HandTheFallbackRowWithoutANetwork) {
  InitializeDll(fresh_data_directory().c_str());
  const std::string line = step_line(4, DEVICE, T0, 50, 22, samples20());
  const double ts = decoded(line).time_stamp;
  for (uint32_t index : {4u, 5u, 6u, 7u}) {
    // Reset for each filter, so that the mode seen below comes from this initialisation and not
    // from the filter before.
    host_mode = -1;
    FilterInstance f(index);
    EXPECT_EQ(host_mode, 1);
    ASSERT_EQ(columns.size(), 8u);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(columns[k], gas8[k]);
    const auto out = f.run(line);
    ASSERT_EQ(out.size(), 1u) << "filter " << index;
    // Nine values for eight columns: the time stamp comes first and has no column of its own.
    ASSERT_EQ(out[0].size(), 9u);
    EXPECT_EQ(out[0][0], ts);
    for (int k = 1; k < 9; ++k) EXPECT_EQ(out[0][k], 25.0) << "filter " << index;
    // The failed load is kept in the state, and the row is handed on all the same. Lines that do
    // not decode give no row at all, not a fallback row.
    EXPECT_EQ(f.state().load_state, NET_LOAD_FAILED);
    EXPECT_TRUE(f.run("BB00").empty());
    EXPECT_TRUE(f.run("").empty());
  }
}

TEST(NetFilters, Filters4To7HandTheNetworkRow) {
  InitializeDll(fresh_data_directory().c_str());
  const char* stems[4] = {"N_", "N1_", "N2_", "N3_"};
  for (int i = 0; i < 4; ++i) {
    std::vector<double> bias;
    // The tens digit names the file and the units digit the output: N_ gives 10 to 17 and N3_
    // gives 40 to 47. A filter that loaded another filter's network would be caught.
    for (int n = 0; n < 8; ++n) bias.push_back(10.0 * (i + 1) + n);
    write_network(net_path(std::string(stems[i]) + "12A3F7.net"), "19,L8",
                  constant_weights(19, bias));
  }
  const std::string line = step_line(4, DEVICE, T0, 50, 22, samples20());
  // Column k shows network output order[k]. For filter 5, column 4 is output 7 of N1_, so 10 * 2 +
  // 7 = 27.
  const int32_t order[8] = {1, 3, 2, 4, 7, 5, 6, 0};
  for (uint32_t index : {4u, 5u, 6u, 7u}) {
    FilterInstance f(index);
    const auto out = f.run(line);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), 9u);
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(out[0][1 + k], 10.0 * (index - 3) + order[k]) << "filter " << index;
    }
  }
}

TEST(NetFilters, Filter26HandsSixtyEightValuesForAPair) {
  InitializeDll(fresh_data_directory().c_str());
  FilterInstance f(26);
  // Three leading columns and 32 for each half make 67; the time stamp in front makes the row 68
  // long.
  ASSERT_EQ(columns.size(), 67u);
  EXPECT_EQ(columns[0], "AH");
  EXPECT_EQ(columns[2], "AVG2");
  EXPECT_EQ(columns[3], "S0_00");
  EXPECT_EQ(columns[66], "S2_31");
  EXPECT_TRUE(f.run(s0(T0)).empty());
  const auto out = f.run(s2(T0 + 10));
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].size(), 68u);
  // The row carries the time of the S0 line, though the S2 line ten seconds later completes the
  // pair.
  EXPECT_EQ(out[0][0], decoded(s0(T0)).time_stamp);
  const NetState s = f.state();
  for (int i = 0; i < 67; ++i) ASSERT_EQ(out[0][1 + i], s.rbfsig_row[i]);
  const MeasurementRecord a = decoded(s0(T0));
  const MeasurementRecord b = decoded(s2(T0 + 10));
  double a0 = 0.0;
  double a2 = 0.0;
  for (int i = 0; i < 32; ++i) {
    a0 += a.value[i];
    a2 += b.value[i];
  }
  EXPECT_DOUBLE_EQ(out[0][2], a0 / 32);
  EXPECT_DOUBLE_EQ(out[0][3], a2 / 32);
  // Samples are divided by the mean of their own half. Column c sits at position c + 1 of the row,
  // so S0_00, column 3, is value 4.
  EXPECT_DOUBLE_EQ(out[0][4], a.value[0] / (a0 / 32));
  EXPECT_DOUBLE_EQ(out[0][67], b.value[31] / (a2 / 32));
}

TEST(NetFilters, Filters23And24HandTheSquaredNetworkOutputs) {
  InitializeDll(fresh_data_directory().c_str());
  write_network(net_path("N4_12A3F7.net"), "67,L8", constant_weights(67, {1, 2, 3, 4, 5, 6, 7, 8}));
  std::string centres;
  // Two rows of 65 numbers. The network takes one input for each row and three more, hence the 5
  // in its form below; changing the number of rows means changing that too.
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < 65; ++k) centres += k < 64 ? "1.0 " : "5.0 ";
    centres += "\n";
  }
  write_text(net_path("N5_12A3F7.VEC"), centres);
  write_network(net_path("N5_12A3F7.NET"), "5,L8",
                constant_weights(5, {11, 12, 13, 14, 15, 16, 17, 18}));
  const int32_t order[8] = {1, 3, 2, 4, 7, 5, 6, 0};
  for (uint32_t index : {23u, 24u}) {
    FilterInstance f(index);
    ASSERT_EQ(columns.size(), 8u);
    EXPECT_TRUE(f.run(s0(T0)).empty());
    const auto out = f.run(s2(T0 + 10));
    ASSERT_EQ(out.size(), 1u) << "filter " << index;
    ASSERT_EQ(out[0].size(), 9u);
    EXPECT_EQ(out[0][0], decoded(s0(T0)).time_stamp);
    // Filter 23 uses the N4 network and filter 24 the N5 pair of files. Column 0 is output 1, so
    // it is 2 * 2 = 4 for filter 23 and 12 * 12 = 144 for filter 24.
    const double base = index == 23 ? 1.0 : 11.0;
    for (int k = 0; k < 8; ++k) {
      const double v = base + order[k];
      EXPECT_EQ(out[0][1 + k], v * v) << "filter " << index << " column " << k;
    }
  }
}

TEST(NetFilters, Filter24InstancesShareThePairing) {
  InitializeDll(fresh_data_directory().c_str());
  FilterInstance a(24);
  FilterInstance b(24);
  // One instance sees the S0 line and the other completes the pair, so the stored line and the
  // flags cannot live in the instance memory.
  EXPECT_TRUE(a.run(s0(T0)).empty());
  const auto out = b.run(s2(T0 + 10));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][0], decoded(s0(T0)).time_stamp);
  EXPECT_EQ(out[0][1], decoded(s0(T0)).raw[4] / 100.0);  // no network: the fallback
}

// The plot analyser through the analyser exports.
std::vector<std::pair<int32_t, double>> plot_values;
// The analyser hands its values on one call at a time with an index, not as a row, so they are
// gathered as pairs to check the order too.
int32_t capture_value(int32_t index, double value) {
  plot_values.emplace_back(index, value);
  return 0;
}
const AnalyserHostCallbacks analyser_host = {nullptr, nullptr, nullptr, capture_value, nullptr};

struct PlotInstance {
  std::vector<unsigned char> memory;
  PlotInstance() {
    const int32_t size = GetAnalyserMemoryNeededFilter(0, "VentrelPlotFilter");
    // An ASSERT would return from the function, which a constructor does not allow, so a wrong
    // size is reported and the run goes on.
    EXPECT_EQ(size, 2160);
    memory.assign(static_cast<size_t>(size), 0xCD);
    InitializeAnalyser(0, "VentrelPlotFilter", memory.data());
  }
  std::vector<std::pair<int32_t, double>> run(const std::string& line) {
    plot_values.clear();
    ExecuteAnalyser(0, 0, memory.data(), 0, line.c_str(), &analyser_host);
    return plot_values;
  }
};

TEST(PlotAnalyser, HandsEightValuesForTheS2LineOfAPair) {
  InitializeDll(fresh_data_directory().c_str());
  std::string centres;
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < 65; ++k) centres += k < 64 ? "1.0 " : "5.0 ";
    centres += "\n";
  }
  write_text(net_path("N5_12A3F7.VEC"), centres);
  write_network(net_path("N5_12A3F7.NET"), "5,L8",
                constant_weights(5, {11, 12, 13, 14, 15, 16, 17, 18}));
  PlotInstance p;
  EXPECT_TRUE(p.run(s0(T0)).empty());
  const auto v = p.run(s2(T0 + 10));
  // Eight values and not nine: unlike the filter's row, these carry no time stamp.
  ASSERT_EQ(v.size(), 8u);
  const int32_t order[8] = {1, 3, 2, 4, 7, 5, 6, 0};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(v[k].first, k);
    EXPECT_EQ(v[k].second, (11.0 + order[k]) * (11.0 + order[k]));
  }
}

TEST(PlotAnalyser, SharesThePairingFlagsOfFilter24) {
  InitializeDll(fresh_data_directory().c_str());
  FilterInstance f(24);
  PlotInstance p;
  EXPECT_TRUE(f.run(s0(T0)).empty());
  const auto v = p.run(s2(T0 + 10));
  ASSERT_EQ(v.size(), 8u);  // no network: the fallback level
  for (const auto& [index, value] : v) EXPECT_EQ(value, decoded(s0(T0)).raw[4] / 100.0);
  // Filter 26 pairs on flags of its own: the S0 line is stored, but its
  // flags saw no S0 line.
  FilterInstance x(26);
  // Twelve seconds after the S0 line is still inside the pairing window, so the empty result comes
  // from the flags and not from the time.
  EXPECT_TRUE(x.run(s2(T0 + 12)).empty());
}

// ---------------------------------------------------------------------------
// The sample networks of examples/datadir.

const std::string example_dir = std::string(KELVOR_SOURCE_DIR) + "/examples/datadir";

TEST(SampleNetworks, LoadWithTheCountsOfTheirForms) {
  struct Case {
    const char* file;
    uint32_t nin;
  };
  Matrix* centres = nullptr;
  if (FILE* f = MyOpenFileQuiet((example_dir + "/nets/N5_12A3F7.VEC").c_str(), "r")) {
    centres = fload_matrix(f);
    MyCloseFile(f);
  }
  ASSERT_NE(centres, nullptr);
  EXPECT_GE(centres->cols, 65);
  // Taken before the matrix is released. With the two centres of the tests above this would be 2 +
  // 3 = 5.
  const uint32_t rbf_inputs = static_cast<uint32_t>(centres->rows) + 3;
  kill_matrix(centres);
  for (const Case& c : {Case{"N_12A3F7.net", 19}, Case{"N1_12A3F7.net", 19},
                        Case{"N2_12A3F7.net", 19}, Case{"N3_12A3F7.net", 19},
                        Case{"N4_12A3F7.net", 67}, Case{"N5_12A3F7.NET", rbf_inputs}}) {
    // Set to zero for each file, so that counts from the file before cannot pass for this one's.
    uint32_t nin = 0;
    uint32_t nout = 0;
    ASSERT_EQ(NN_Load((example_dir + "/nets/" + c.file).c_str(), &nin, &nout), 1) << c.file;
    EXPECT_EQ(nin, c.nin) << c.file;
    EXPECT_EQ(nout, 8u) << c.file;
  }
}

TEST(SampleNetworks, Filters4To7EstimateOnTheExampleData) {
  InitializeDll(example_dir.c_str());
  std::vector<std::string> lines;
  std::ifstream in(std::string(KELVOR_SOURCE_DIR) + "/examples/data.txt", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // The file is opened in binary mode, so a CRLF line ending leaves its carriage return on the
    // line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  ASSERT_FALSE(lines.empty());
  for (uint32_t index : {4u, 5u, 6u, 7u}) {
    FilterInstance f(index);
    int network_rows = 0;
    for (const std::string& line : lines) {
      const auto out = f.run(line);
      if (out.empty()) continue;
      ASSERT_EQ(out[0].size(), 9u);
      // Checked after a row has come out, because initialisation leaves the state at
      // NET_NOT_LOADED and the load happens while lines are run.
      ASSERT_EQ(f.state().load_state, NET_LOADED) << "filter " << index;
      // A row from the network is floored at 1.0; the fallback rows of the
      // lines that ask for no estimate are raw[9] / 100.
      if (f.state().enabled == 1.0) {
        ++network_rows;
        for (int k = 1; k < 9; ++k) EXPECT_GE(out[0][k], 1.0) << line;
      }
    }
    // Without this the test would pass even if no line had reached the check of the floor.
    EXPECT_GT(network_rows, 0) << "filter " << index;
  }
}

}  // namespace
