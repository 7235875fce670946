// What the plug-in's fuzz targets share: the process-wide state that no
// InitializeFilter or InitializeAnalyser resets goes back to its load-time
// value before every input (so a finding reproduces on its own), and inputs
// are cut into lines that each sit in a block of exactly their length and
// the terminator (so reading past a line shows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "nntrain/nn_embed.h"
#include "plugin/analysers.h"
#include "plugin/extractors.h"
#include "plugin/sinoid_pair.h"
#include "support/matrix.h"

// The pairing store and flags, the concentration labels, the standby memo,
// the centres and the current network.
inline void fuzz_reset_plugin_state() {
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
  standby_memo = 0.0;
  standby_memo_valid = 0;
  kill_matrix(rbf_centres);
  rbf_centres = nullptr;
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
