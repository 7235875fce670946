// Every filter and analyser works on instance memory at any address the
// host chooses: run on the example data lines with its memory at an odd
// address, each hands on exactly what it hands on at an aligned address.
// Under the undefined-behaviour sanitizer a record used in place at an odd
// address ends the run (misaligned member access).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/analyser_api.h"
#include "plugin/analysers.h"
#include "plugin/host_api.h"
#include "plugin/plugin_state.h"

namespace {

std::vector<std::string> example_lines() {
  std::ifstream in(KELVOR_SOURCE_DIR "/examples/data.txt", std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// What a host saw: every value handed on, in order, with its call.
std::vector<std::vector<double>> seen;

int32_t on_row(int32_t count, const double* values) {
  seen.emplace_back(values, values + count);
  return 0;
}
int32_t on_mode(int32_t) { return 0; }
int32_t on_column(int32_t, const char*) { return 0; }
int32_t on_series(int32_t, const char*) { return 0; }
const FilterHostCallbacks filter_host{on_mode, on_column, on_series};

int32_t on_value(int32_t index, double value) {
  seen.push_back({static_cast<double>(index), value});
  return 0;
}
int32_t on_coded_value(int32_t index, int32_t code, double value) {
  seen.push_back({static_cast<double>(index), static_cast<double>(code), value});
  return 0;
}
const AnalyserHostCallbacks analyser_host{nullptr, nullptr, nullptr, on_value, on_coded_value};

// Instance memory of size bytes at offset bytes past a 16-byte boundary,
// filled with a pattern as fresh host memory might be.
struct HostBlock {
  std::vector<unsigned char> bytes;
  unsigned char* at;
  HostBlock(size_t size, size_t offset) : bytes(size + 32, 0xA5) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(bytes.data());
    at = bytes.data() + ((16 - base % 16) % 16) + offset;
  }
};

void fresh_process_state() {
  reset_plugin_state();
  InitializeDll(KELVOR_SOURCE_DIR "/examples/datadir");
}

// The rows of the S0 sinoid converter (filter 8) for the lines: the input of
// the viewers.
std::vector<std::vector<double>> converter_rows(const std::vector<std::string>& lines) {
  seen.clear();
  HostBlock block(400, 0);
  InitializeFilter(8, block.at, nullptr, &filter_host);
  for (const std::string& line : lines) ExecuteFilter(8, block.at, 0, line.c_str(), on_row);
  return seen;
}

std::vector<std::vector<double>> run_filter(uint32_t index, size_t offset,
                                            const std::vector<std::string>& lines) {
  fresh_process_state();
  FilterDescriptor d{};
  char parameters[FILTER_PARAMETERS_MIN] = {};
  d.parameters = parameters;
  EXPECT_EQ(DiscoverFilter(index, &d), 1);
  std::vector<std::vector<double>> inputs;
  if (d.kind == VIEWER_FILTER) inputs = converter_rows(lines);
  seen.clear();
  HostBlock block(d.memory_needed, offset);
  InitializeFilter(index, block.at, parameters, &filter_host);
  if (d.kind == VIEWER_FILTER) {
    for (const std::vector<double>& row : inputs) {
      std::vector<double> input = row;
      input.resize(300, 0.0);
      ExecuteFilter(index, block.at, 0, input.data(), on_row);
    }
  } else {
    for (const std::string& line : lines) ExecuteFilter(index, block.at, 0, line.c_str(), on_row);
  }
  CleanUpFilter(index, block.at, 0);
  return seen;
}

std::vector<std::vector<double>> run_analyser(const char* name, size_t offset,
                                              const std::vector<std::string>& lines) {
  fresh_process_state();
  seen.clear();
  const int32_t size = GetAnalyserMemoryNeededFilter(0, name);
  EXPECT_GT(size, 0) << name;
  HostBlock block(static_cast<size_t>(size), offset);
  InitializeAnalyser(0, name, block.at);
  for (const std::string& line : lines) {
    ExecuteAnalyser(0, 0, block.at, 0, line.c_str(), &analyser_host);
  }
  CleanUpAnalyser(0, 0, block.at);
  return seen;
}

// Equal values, NaN equal to NaN.
void expect_same(const std::vector<std::vector<double>>& a,
                 const std::vector<std::vector<double>>& b, const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].size(), b[i].size()) << what << " call " << i;
    for (size_t k = 0; k < a[i].size(); ++k) {
      if (a[i][k] != a[i][k]) {
        EXPECT_NE(b[i][k], b[i][k]) << what << " call " << i << " value " << k;
      } else {
        EXPECT_EQ(a[i][k], b[i][k]) << what << " call " << i << " value " << k;
      }
    }
  }
}

TEST(InstanceMemory, EveryFilterAtAnOddAddress) {
  const std::vector<std::string> lines = example_lines();
  ASSERT_GT(lines.size(), 20u);
  size_t handing_on = 0;
  for (uint32_t index = 0; index < FILTER_COUNT; ++index) {
    const auto aligned = run_filter(index, 0, lines);
    if (!aligned.empty()) ++handing_on;
    for (size_t offset : {1, 3, 7}) {
      expect_same(aligned, run_filter(index, offset, lines),
                  "filter " + std::to_string(index) + " at +" + std::to_string(offset));
    }
  }
  // The example lines reach nearly every filter, the trackers and network
  // filters included: the comparison is not between empty runs.
  EXPECT_GE(handing_on, 20u);
  for (uint32_t index : {2u, 3u, 4u, 24u}) {
    EXPECT_FALSE(run_filter(index, 1, lines).empty()) << "filter " << index;
  }
}

TEST(InstanceMemory, EveryAnalyserAtAnOddAddress) {
  const std::vector<std::string> lines = example_lines();
  for (int32_t i = 0; i < ANALYSER_COUNT; ++i) {
    const char* name = analyser_table[i].name;
    const auto aligned = run_analyser(name, 0, lines);
    for (size_t offset : {1, 3, 7}) {
      expect_same(aligned, run_analyser(name, offset, lines),
                  std::string(name) + " at +" + std::to_string(offset));
    }
  }
  for (const char* name : {"S0_Peaks", "S2_Peaks", "FireFilter"}) {
    EXPECT_FALSE(run_analyser(name, 1, lines).empty()) << name;
  }
}

}  // namespace
