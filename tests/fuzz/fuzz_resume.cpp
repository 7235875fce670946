// A resume file (option head, build string, weights, Environment) through
// NN_Load, then one evaluation of a zero input vector when it loaded. The
// head's commands run inside a scratch directory.
//
// A file whose head runs no command must pay for what its reading takes
// with its own bytes: a larger block is a finding (fuzz_engine.h). A head
// that runs commands may build networks of any size, by design (network
// files are trusted configuration), so such inputs keep the quiet cap.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz_engine.h"
#include "nntrain/nn_embed.h"

namespace {

// True when no command can run from the head: commands take their argument
// text in parentheses, and none stands before the last "# <End>" (the head
// reader stops at one of them; without any, the whole file is head).
bool head_runs_no_command(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t end = text.rfind("# <End>");
  return text.substr(0, end == std::string_view::npos ? size : end).find('(') ==
         std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_engine::reset();
  if (!fuzz_engine::names_stay_local(data, size)) return -1;
  const char* name = "input.net";
  FILE* fp = std::fopen(name, "wb");
  if (fp == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, fp) != size) std::abort();
  std::fclose(fp);
  const fuzz_engine::AllocationBudget budget(size, head_runs_no_command(data, size));

  uint32_t nin = 0;
  uint32_t nout = 0;
  if (NN_Load(name, &nin, &nout) != 1) return 0;
  // Exactly the sizes the network asks for, so a read or write past them shows.
  double* in = static_cast<double*>(std::calloc(nin > 0 ? nin : 1, sizeof(double)));
  double* out = static_cast<double*>(std::malloc((nout > 0 ? nout : 1) * sizeof(double)));
  if (in != nullptr && out != nullptr) NN_Evaluate(in, nin, out, nout);
  std::free(in);
  std::free(out);
  return 0;
}
