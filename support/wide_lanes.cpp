// Run-time choice of the four-lane loops.
#include "support/wide_lanes.h"

std::atomic<int8_t> wide_lanes_state{-1};

bool detect_wide_lanes() {
  bool available = false;
#ifdef KELVOR_HAVE_WIDE_LANES
  // The compiler's check reads the processor's feature bits and, for the
  // vector registers, whether the system saves them (XGETBV).
  __builtin_cpu_init();
  available = __builtin_cpu_supports("avx2") != 0;
#endif
  wide_lanes_state.store(available ? 1 : 0, std::memory_order_relaxed);
  return available;
}

void use_wide_lanes(bool on) {
  if (on) {
    detect_wide_lanes();
  } else {
    wide_lanes_state.store(0, std::memory_order_relaxed);
  }
}
