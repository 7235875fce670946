// Parameter texts and concentration marks. The input up to its first NUL
// byte is the parameter text of InitializeFilter for every filter 0 to 27;
// the converters 0 and 1 then run on a valid line. The rest is split into
// lines at '\n': each goes to the sinoid extractors 18 to 20 (as a
// "# set_conc(" comment line would) and to the overview 22, and after each
// the extractors get a valid sinoid line of their sensor, so that a mark
// read is applied and the row stored before it is handed on.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "plugin/extractors.h"
#include "plugin/host_api.h"
#include "tests/fuzz/fuzz_plugin.h"

namespace {

int32_t host_mode(int32_t) { return 0; }
int32_t host_column(int32_t, const char*) { return 0; }
const FilterHostCallbacks host = {host_mode, host_column, host_column};
int32_t ignore_row(int32_t, const double*) { return 0; }

// Example lines (examples/data.txt): a pulse and a stepped record, and a
// sine-heater record of each sensor.
const char* const pulse_line =
    "AB6000010012A3F70800101503212E169811F43BF9C922540DA0D25A45EA4E2934B2A8A2D0509AC3310562AF73"
    "555BD";
const char* const stepped_line =
    "BB5E000A0012A3F7604F146433176676646064C47AAC787578EA8EDE8C8E8D15A30CA0ACA144B734B4CEB578CB"
    "58C8F6C9AFDF77DD22DDE8F392F152F221";
const char* const sinoid_lines[3] = {
    "F05C0012A3F7604F14B43017E650200BD0DD10312B1521761921A61AF1A619217615212B1030DD0BD09F087074"
    "06605C05505105005105505C06607408709F",
    "F15C0012A3F7604F14BE2F17FA50202642C03273913F344B48B4BA4CD4BA48B44B3F33913272C026420D1C518A"
    "15D13B12511611311612513B15D18A1C520D",
    "F25C0012A3F7604F14C82F170E50205595F669B7397C28368878C08D78C08878367C273969B5F65594BB4313BA"
    "35C3122E22C12BA2C12E231235C3BA4314BB",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reset_plugin_state();
  const char* begin = reinterpret_cast<const char*>(data);
  const char* end = begin + size;
  const char* nul = static_cast<const char*>(std::memchr(begin, '\0', size));
  const char* text_end = nul != nullptr ? nul : end;
  const std::unique_ptr<char[]> text = fuzz_exact_text(begin, static_cast<size_t>(text_end - begin));

  std::unique_ptr<unsigned char[]> memory[FILTER_COUNT];
  for (uint32_t i = 0; i < FILTER_COUNT; ++i) {
    FilterDescriptor d{};
    DiscoverFilter(i, &d);
    memory[i].reset(new unsigned char[d.memory_needed]());
    InitializeFilter(i, memory[i].get(), text.get(), &host);
  }
  ExecuteFilter(0, memory[0].get(), 0, stepped_line, ignore_row);
  ExecuteFilter(1, memory[1].get(), 0, pulse_line, ignore_row);
  for (uint32_t s = 0; s < 3; ++s) ExecuteFilter(18 + s, memory[18 + s].get(), 0, sinoid_lines[s], ignore_row);

  if (nul == nullptr) return 0;
  fuzz_for_each_line(nul + 1, end, [&](const char* line) {
    for (uint32_t s = 0; s < 3; ++s) ExecuteFilter(18 + s, memory[18 + s].get(), 0, line, ignore_row);
    ExecuteFilter(22, memory[22].get(), 0, line, ignore_row);
    for (uint32_t s = 0; s < 3; ++s) ExecuteFilter(18 + s, memory[18 + s].get(), 0, sinoid_lines[s], ignore_row);
  });
  return 0;
}
