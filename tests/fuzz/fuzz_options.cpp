// One line of the option language through scan_line with the engine's
// option table: variables, queries, help, command files and the commands,
// which build, save and load networks and open the files that they name
// (inside a scratch directory).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_engine.h"
#include "nntrain/option_table.h"
#include "support/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_engine::reset();
  if (!fuzz_engine::names_stay_local(data, size)) return -1;
  std::vector<char> line(data, data + size);
  line.push_back('\0');
  scan_line(line.data(), option_table);
  return 0;
}
