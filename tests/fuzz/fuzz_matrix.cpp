// Matrix text through fload_matrix from a memory stream, then the writer and
// the column statistics of what it read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/error.h"
#include "support/matrix.h"
#include "support/matrix_io.h"
#include "support/support_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = std::fopen("/dev/null", "wb");
  if (sink == nullptr) std::abort();
  reset_support_state();
  // A memory stream cannot be empty: an empty input reads the null device.
  FILE* stream = size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb")
                          : std::fopen("/dev/null", "rb");
  if (stream == nullptr) std::abort();
  Matrix* m = fload_matrix(stream);
  std::fclose(stream);
  if (m == nullptr) return 0;
  fwrite_matrix(sink, m, "m");
  info_matrix(m);
  kill_matrix(m);
  return 0;
}
