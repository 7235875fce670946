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

#include "nntrain/nn_embed.h"
#include "plugin/extractors.h"
#include "plugin/host_api.h"
#include "plugin/sinoid_pair.h"
#include "plugin/viewers.h"
#include "support/matrix.h"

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

// Process-wide state that no InitializeFilter resets (the pairing store and
// flags, the concentration labels, the centres and the current network) goes
// back to its load-time value, so that every input runs alone.
void reset_process_state() {
  sinoid_pair_flags = {};
  rbfsig_pair_flags = {};
  extract_pair_flags = {};
  std::memset(s0_line, 0, sizeof s0_line);
  std::memset(s2_line, 0, sizeof s2_line);
  s0_time = 0;
  s2_time = 0;
  std::memset(current_labels, 0, sizeof current_labels);
  next_labels[0] = next_labels[1] = 0.0;
  labels_pending = 0;
  kill_matrix(rbf_centres);
  rbf_centres = nullptr;
  uint32_t nin = 0;
  uint32_t nout = 0;
  NN_Load(KELVOR_SOURCE_DIR "/examples/datadir/nets/none.net", &nin, &nout);  // no network
}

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
  reset_process_state();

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

  const char* p = reinterpret_cast<const char*>(data) + 1;
  const char* end = reinterpret_cast<const char*>(data) + size;
  while (p <= end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* stop = nl != nullptr ? nl : end;
    // Each line in a block of exactly its length and the terminator.
    const size_t n = static_cast<size_t>(stop - p);
    std::unique_ptr<char[]> line(new char[n + 1]);
    std::memcpy(line.get(), p, n);
    line[n] = '\0';

    for (uint32_t i = 0; i < FILTER_COUNT; ++i) {
      if (filters[i].descriptor.kind != DATA_FILTER) continue;
      last_row.clear();
      ExecuteFilter(i, filters[i].memory.get(), 0, line.get(), keep_row);
      if (!is_sinoid_converter(i) || last_row.size() < SINOID_ROW_MIN) continue;
      const size_t m = last_row.size();
      std::unique_ptr<double[]> row(new double[m]);
      std::memcpy(row.get(), last_row.data(), m * sizeof(double));
      for (uint32_t v : viewers) ExecuteFilter(v, filters[v].memory.get(), 0, row.get(), keep_row);
    }
    if (nl == nullptr) break;
    p = nl + 1;
  }
  for (uint32_t i = 0; i < FILTER_COUNT; ++i) CleanUpFilter(i, filters[i].memory.get(), 0);
  return 0;
}
