// Data lines through the 16 analysers, asked for by name. The first byte of
// the input fills each instance memory (of exactly the size the analyser
// asks for) before InitializeAnalyser; the rest is split into lines at '\n',
// and each line goes to every analyser in table order. The plot analyser
// loads the sample networks of examples/datadir.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "plugin/analyser_api.h"
#include "plugin/analysers.h"
#include "plugin/host_api.h"
#include "tests/fuzz/fuzz_plugin.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    InitializeDll(KELVOR_SOURCE_DIR "/examples/datadir");
    return true;
  }();
  (void)once;
  if (size < 1) return 0;
  fuzz_reset_plugin_state();

  std::unique_ptr<unsigned char[]> memory[NAMES];
  for (size_t a = 0; a < NAMES; ++a) {
    const int32_t needed = GetAnalyserMemoryNeededFilter(0, analyser_names[a]);
    if (needed < ANALYSER_HEAD_SIZE) __builtin_trap();  // every name is in the table
    memory[a].reset(new unsigned char[static_cast<size_t>(needed)]);
    std::memset(memory[a].get(), data[0], static_cast<size_t>(needed));
    InitializeAnalyser(0, analyser_names[a], memory[a].get());
  }

  fuzz_for_each_line(reinterpret_cast<const char*>(data) + 1, reinterpret_cast<const char*>(data) + size,
                     [&](const char* line) {
    for (size_t a = 0; a < NAMES; ++a) ExecuteAnalyser(0, 0, memory[a].get(), 0, line, &callbacks);
  });
  for (size_t a = 0; a < NAMES; ++a) CleanUpAnalyser(0, 0, memory[a].get());
  return 0;
}
