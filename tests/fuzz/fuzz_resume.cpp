// A resume file (option head, build string, weights, Environment) through
// NN_Load, then one evaluation of a zero input vector when it loaded. The
// head's commands run inside a scratch directory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_engine.h"
#include "nntrain/nn_embed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_engine::reset();
  if (!fuzz_engine::names_stay_local(data, size)) return -1;
  const char* name = "input.net";
  FILE* fp = std::fopen(name, "wb");
  if (fp == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, fp) != size) std::abort();
  std::fclose(fp);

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
