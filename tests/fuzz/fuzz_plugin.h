// What the plug-in's fuzz targets share: the process-wide state goes back
// to its load-time value before every input (so a finding reproduces on its
// own), and inputs are cut into lines that each sit in a block of exactly
// their length and the terminator (so reading past a line shows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "nntrain/nn_embed.h"
#include "plugin/host_api.h"
#include "plugin/plugin_state.h"

// The plug-in's reset (which puts back everything below it too), then the
// data directory the targets run with and no network, as a host leaves the
// library after InitializeDll and a load of a file without a network.
inline void fuzz_reset_plugin_state() {
  reset_plugin_state();
  InitializeDll(KELVOR_SOURCE_DIR "/examples/datadir");
  uint32_t nin = 0;
  uint32_t nout = 0;
  NN_Load(KELVOR_SOURCE_DIR "/examples/datadir/nets/none.net", &nin, &nout);  // no network
}

// A copy of n characters at p with its terminator, in a block of its own.
inline std::unique_ptr<char[]> fuzz_exact_text(const char* p, size_t n) {
  std::unique_ptr<char[]> t(new char[n + 1]);
  std::memcpy(t.get(), p, n);
  t[n] = '\0';
  return t;
}

// Calls use(line) for every '\n'-separated line of [p, end), the last one
// included even when empty.
template <typename Use>
void fuzz_for_each_line(const char* p, const char* end, Use use) {
  while (p <= end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* stop = nl != nullptr ? nl : end;
    const std::unique_ptr<char[]> line = fuzz_exact_text(p, static_cast<size_t>(stop - p));
    use(line.get());
    if (nl == nullptr) break;
    p = nl + 1;
  }
}
