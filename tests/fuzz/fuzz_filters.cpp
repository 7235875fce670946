// Data lines through every data filter, and the sinoid converter rows they
// give through every viewer. The first byte of the input fills the instance
// memory of each filter before InitializeFilter (with the filter's default
// parameter text); the rest is split into lines at '\n', and each line goes
// to filters 0 to 27 in turn. A row of filter 8, 9, 10 or 27 of 41 values or
// more then goes to the viewers 12 to 17 and 21. The network filters load the
// sample networks of examples/datadir.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugin/host_api.h"
#include "plugin/viewers.h"
#include "tests/fuzz/fuzz_plugin.h"

namespace {

int32_t host_mode(int32_t) { return 0; }
int32_t host_column(int32_t, const char*) { return 0; }
const FilterHostCallbacks host = {host_mode, host_column, host_column};

// The last row a filter handed on.
std::vector<double> last_row;
int32_t keep_row(int32_t n, const double* v) {
  last_row.assign(v, v + n);
  return 0;
}

bool is_sinoid_converter(uint32_t i) { return i == 8 || i == 9 || i == 10 || i == 27; }
constexpr uint32_t viewers[] = {12, 13, 14, 15, 16, 17, 21};
constexpr size_t SINOID_ROW_MIN = 41;

struct Instance {
  FilterDescriptor descriptor;
  std::unique_ptr<unsigned char[]> memory;  // exactly memory_needed bytes
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    InitializeDll(KELVOR_SOURCE_DIR "/examples/datadir");
    return true;
  }();
  (void)once;
  if (size < 1) return 0;
  fuzz_reset_plugin_state();

  const unsigned char fill = data[0];
  Instance filters[FILTER_COUNT];
  for (uint32_t i = 0; i < FILTER_COUNT; ++i) {
    char parameters[FILTER_PARAMETERS_MIN] = {};
    Instance& f = filters[i];
    f.descriptor.parameters = parameters;
    DiscoverFilter(i, &f.descriptor);
    f.descriptor.parameters = nullptr;
    f.memory.reset(new unsigned char[f.descriptor.memory_needed]);
    std::memset(f.memory.get(), fill, f.descriptor.memory_needed);
    InitializeFilter(i, f.memory.get(), parameters, &host);
  }

  fuzz_for_each_line(reinterpret_cast<const char*>(data) + 1, reinterpret_cast<const char*>(data) + size,
                     [&](const char* line) {
    for (uint32_t i = 0; i < FILTER_COUNT; ++i) {
      if (filters[i].descriptor.kind != DATA_FILTER) continue;
      last_row.clear();
      ExecuteFilter(i, filters[i].memory.get(), 0, line, keep_row);
      if (!is_sinoid_converter(i) || last_row.size() < SINOID_ROW_MIN) continue;
      const size_t m = last_row.size();
      std::unique_ptr<double[]> row(new double[m]);
      std::memcpy(row.get(), last_row.data(), m * sizeof(double));
      for (uint32_t v : viewers) ExecuteFilter(v, filters[v].memory.get(), 0, row.get(), keep_row);
    }
  });
  for (uint32_t i = 0; i < FILTER_COUNT; ++i) CleanUpFilter(i, filters[i].memory.get(), 0);
  return 0;
}
