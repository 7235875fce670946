// Fuzzed instance memory under valid input: every line of examples/data.txt
// (the sinoid converter rows made from them, for a viewer) through one filter
// or analyser whose memory holds the input's bytes. Byte 0 picks the target
// (0 to 27 a filter, 28 to 43 an analyser of the table), bit 0 of byte 1 the
// way: 0 the memory is never initialised and holds the remaining bytes over
// and over; 1 InitializeFilter / InitializeAnalyser runs first and then the
// remaining bytes overwrite the memory from the offset in bytes 2 and 3 (for
// an analyser, its state behind the head). An uninitialised analyser gets a
// block of the largest analyser size, since its head may name any row. Bits
// 1 and 2 of byte 1 pick the network that is current when the target runs
// (none, or the one that filter 4, 23 or 24 loads from examples/datadir, with
// the centres for 24), so a state that claims a load meets a real network.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "nntrain/nn_embed.h"
#include "plugin/analyser_api.h"
#include "plugin/analysers.h"
#include "plugin/extractors.h"
#include "plugin/host_api.h"
#include "plugin/sinoid_pair.h"
#include "support/matrix.h"
#include "tests/fuzz/fuzz_plugin.h"

namespace {

int32_t host_mode(int32_t) { return 0; }
int32_t host_column(int32_t, const char*) { return 0; }
const FilterHostCallbacks host = {host_mode, host_column, host_column};
int32_t put_value(int32_t, double) { return 0; }
int32_t put_coded_value(int32_t, int32_t, double) { return 0; }
const AnalyserHostCallbacks callbacks = {nullptr, nullptr, nullptr, put_value, put_coded_value};

std::vector<double> last_row;
int32_t keep_row(int32_t n, const double* v) {
  last_row.assign(v, v + n);
  return 0;
}
int32_t ignore_row(int32_t, const double*) { return 0; }

const char* const analyser_names[] = {
    "Temperature", "Humidity",  "S0",       "S1",         "S2",
    "SStandby",    "ADC0",      "ADC1",     "ADC2",       "ADCStandby",
    "BatteryStandby", "S0_Peaks", "S1_Peaks", "S2_Peaks", "FireFilter",
    "VentrelPlotFilter"};
constexpr uint32_t ANALYSERS = 16;
constexpr uint32_t TARGETS = FILTER_COUNT + ANALYSERS;
constexpr size_t LARGEST_ANALYSER_MEMORY = 2400;
constexpr size_t SINOID_ROW_MIN = 41;

struct Examples {
  std::vector<std::string> lines;          // every line of examples/data.txt
  std::vector<std::vector<double>> rows;   // sinoid converter rows of 41 values or more
};

uint32_t memory_needed(uint32_t filter) {
  FilterDescriptor d{};
  DiscoverFilter(filter, &d);
  return d.memory_needed;
}

const char* default_text(uint32_t filter, char* buffer) {
  FilterDescriptor d{};
  d.parameters = buffer;
  DiscoverFilter(filter, &d);
  return buffer;
}

Examples load_examples() {
  Examples e;
  FILE* fp = std::fopen(KELVOR_SOURCE_DIR "/examples/data.txt", "rb");
  if (fp == nullptr) __builtin_trap();
  std::string line;
  for (int c = std::fgetc(fp); c != EOF; c = std::fgetc(fp)) {
    if (c == '\n') {
      e.lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty()) e.lines.push_back(line);
  std::fclose(fp);

  fuzz_reset_plugin_state();
  const uint32_t converters[] = {8, 9, 10, 27};
  for (uint32_t i : converters) {
    std::vector<unsigned char> memory(memory_needed(i), 0);
    char parameters[FILTER_PARAMETERS_MIN] = {};
    InitializeFilter(i, memory.data(), default_text(i, parameters), &host);
    for (const std::string& l : e.lines) {
      last_row.clear();
      ExecuteFilter(i, memory.data(), 0, l.c_str(), keep_row);
      if (last_row.size() >= SINOID_ROW_MIN) e.rows.push_back(last_row);
    }
  }
  if (e.rows.empty()) __builtin_trap();
  return e;
}

// Fills size bytes with bytes over and over (zeros when there are none).
void fill_cyclic(unsigned char* memory, size_t size, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < size; ++i) memory[i] = n > 0 ? bytes[i % n] : 0;
}

// Copies bytes into memory[from, size), as many as fit.
void overwrite(unsigned char* memory, size_t size, size_t from, const uint8_t* bytes, size_t n) {
  if (from >= size) return;
  const size_t k = n < size - from ? n : size - from;
  std::memcpy(memory + from, bytes, k);
}

// A properly initialised instance of the filter over the example lines: it
// loads its network (and, for filter 24, the centres) and becomes current.
void load_network_of(const Examples& e, uint32_t filter) {
  std::unique_ptr<unsigned char[]> memory(new unsigned char[memory_needed(filter)]());
  InitializeFilter(filter, memory.get(), nullptr, &host);
  for (const std::string& l : e.lines) ExecuteFilter(filter, memory.get(), 0, l.c_str(), ignore_row);
  // The pairing it leaves is not the target's.
  sinoid_pair_flags = {};
  rbfsig_pair_flags = {};
  extract_pair_flags = {};
}

void run_filter(const Examples& e, uint32_t index, bool initialise, size_t offset,
                const uint8_t* bytes, size_t n) {
  const size_t size = memory_needed(index);
  std::unique_ptr<unsigned char[]> memory(new unsigned char[size]());
  if (initialise) {
    char parameters[FILTER_PARAMETERS_MIN] = {};
    InitializeFilter(index, memory.get(), default_text(index, parameters), &host);
    overwrite(memory.get(), size, offset % size, bytes, n);
  } else {
    fill_cyclic(memory.get(), size, bytes, n);
  }
  FilterDescriptor d{};
  DiscoverFilter(index, &d);
  if (d.kind == VIEWER_FILTER) {
    for (const std::vector<double>& r : e.rows) {
      std::unique_ptr<double[]> row(new double[r.size()]);
      std::memcpy(row.get(), r.data(), r.size() * sizeof(double));
      ExecuteFilter(index, memory.get(), 0, row.get(), ignore_row);
    }
  } else {
    for (const std::string& l : e.lines) ExecuteFilter(index, memory.get(), 0, l.c_str(), ignore_row);
  }
  CleanUpFilter(index, memory.get(), 0);
}

void run_analyser(const Examples& e, uint32_t a, bool initialise, size_t offset,
                  const uint8_t* bytes, size_t n) {
  const char* name = analyser_names[a];
  const int32_t needed = GetAnalyserMemoryNeededFilter(0, name);
  if (needed < ANALYSER_HEAD_SIZE) __builtin_trap();
  const size_t size = initialise ? static_cast<size_t>(needed) : LARGEST_ANALYSER_MEMORY;
  std::unique_ptr<unsigned char[]> memory(new unsigned char[size]());
  if (initialise) {
    InitializeAnalyser(0, name, memory.get());
    const size_t state = size - ANALYSER_HEAD_SIZE;
    if (state > 0) overwrite(memory.get(), size, ANALYSER_HEAD_SIZE + offset % state, bytes, n);
  } else {
    fill_cyclic(memory.get(), size, bytes, n);
  }
  for (const std::string& l : e.lines) ExecuteAnalyser(0, 0, memory.get(), 0, l.c_str(), &callbacks);
  CleanUpAnalyser(0, 0, memory.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Examples examples = [] {
    InitializeDll(KELVOR_SOURCE_DIR "/examples/datadir");
    return load_examples();
  }();
  if (size < 4) return 0;
  fuzz_reset_plugin_state();
  const uint32_t target = data[0] % TARGETS;
  const bool initialise = (data[1] & 1) != 0;
  const size_t offset = static_cast<size_t>(data[2]) | static_cast<size_t>(data[3]) << 8;
  constexpr uint32_t network_filters[4] = {0, 4, 23, 24};
  const uint32_t network = network_filters[(data[1] >> 1) & 3];
  if (network != 0) load_network_of(examples, network);
  if (target < FILTER_COUNT) {
    run_filter(examples, target, initialise, offset, data + 4, size - 4);
  } else {
    run_analyser(examples, target - FILTER_COUNT, initialise, offset, data + 4, size - 4);
  }
  return 0;
}
