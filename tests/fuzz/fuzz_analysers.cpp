// Data lines through the 16 analysers, asked for by name. The first byte of
// the input fills each instance memory (of exactly the size the analyser
// asks for) before InitializeAnalyser; the rest is split into lines at '\n',
// and each line goes to every analyser in table order. The plot analyser
// loads the sample networks of examples/datadir.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "nntrain/nn_embed.h"
#include "plugin/analyser_api.h"
#include "plugin/analysers.h"
#include "plugin/host_api.h"
#include "plugin/sinoid_pair.h"
#include "support/matrix.h"

namespace {

const char* const analyser_names[] = {
    "Temperature", "Humidity",  "S0",       "S1",         "S2",
    "SStandby",    "ADC0",      "ADC1",     "ADC2",       "ADCStandby",
    "BatteryStandby", "S0_Peaks", "S1_Peaks", "S2_Peaks", "FireFilter",
    "VentrelPlotFilter"};
constexpr size_t NAMES = sizeof analyser_names / sizeof analyser_names[0];
static_assert(NAMES == 16);

int32_t put_value(int32_t, double) { return 0; }
int32_t put_coded_value(int32_t, int32_t, double) { return 0; }
const AnalyserHostCallbacks callbacks = {nullptr, nullptr, nullptr, put_value, put_coded_value};

// Process-wide state that no InitializeAnalyser resets: the pairing that the
// plot analyser shares with filter 24, the centres and the current network.
void reset_process_state() {
  rbfsig_pair_flags = {};
  std::memset(s0_line, 0, sizeof s0_line);
  std::memset(s2_line, 0, sizeof s2_line);
  s0_time = 0;
  s2_time = 0;
  standby_memo = 0.0;
  kill_matrix(rbf_centres);
  rbf_centres = nullptr;
  uint32_t nin = 0;
  uint32_t nout = 0;
  NN_Load(KELVOR_SOURCE_DIR "/examples/datadir/nets/none.net", &nin, &nout);  // no network
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    InitializeDll(KELVOR_SOURCE_DIR "/examples/datadir");
    return true;
  }();
  (void)once;
  if (size < 1) return 0;
  reset_process_state();

  std::unique_ptr<unsigned char[]> memory[NAMES];
  for (size_t a = 0; a < NAMES; ++a) {
    const int32_t needed = GetAnalyserMemoryNeededFilter(0, analyser_names[a]);
    if (needed < ANALYSER_HEAD_SIZE) __builtin_trap();  // every name is in the table
    memory[a].reset(new unsigned char[static_cast<size_t>(needed)]);
    std::memset(memory[a].get(), data[0], static_cast<size_t>(needed));
    InitializeAnalyser(0, analyser_names[a], memory[a].get());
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
    for (size_t a = 0; a < NAMES; ++a) {
      ExecuteAnalyser(0, 0, memory[a].get(), 0, line.get(), &callbacks);
    }
    if (nl == nullptr) break;
    p = nl + 1;
  }
  for (size_t a = 0; a < NAMES; ++a) CleanUpAnalyser(0, 0, memory[a].get());
  return 0;
}
