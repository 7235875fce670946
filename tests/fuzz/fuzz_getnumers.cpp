// 32 samples of a heater cycle, taken as raw doubles from the input bytes
// (missing bytes are 0, so NaNs, infinities and subnormals all occur),
// through GetNumers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "features/tamsel_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A block of exactly 32 doubles, so a read past the samples shows.
  double* values = static_cast<double*>(std::calloc(32, sizeof(double)));
  if (values == nullptr) std::abort();
  std::memcpy(values, data, size < 32 * sizeof(double) ? size : 32 * sizeof(double));
  FeatureRecord out;
  GetNumers(values, &out);
  std::free(values);
  return 0;
}
