// Build strings through build_net, then activation and release of the
// network that they describe.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_engine.h"
#include "nnengine/activate.h"
#include "nnengine/build_net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_engine::reset();
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  Network* net = build_net(text.data());
  if (net == nullptr) return 0;
  activate_net(net);
  kill_net(net);
  return 0;
}
