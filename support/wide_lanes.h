// Four doubles side by side (AVX2) for the engine's hottest loops, chosen
// at run time: the 64-bit builds compile those loops a second time, in the
// files named *_wide.cpp (built with -mavx2 and nothing more, so no fused
// multiply-add), and use them when the processor and the system run AVX2.
// Each lane still does one IEEE operation of the two-lane code, so which
// path ran changes no bit; the tests compare both paths.
//
// The wide files include no header that defines a function with external
// linkage (this one is for their callers), so no AVX2 copy of a shared
// inline function can stand in for the plain one elsewhere in the program.
#pragma once

#include <atomic>
#include <cstdint>

#if defined(KELVOR_WIDE_LANES_BUILT) && defined(__x86_64__)
#define KELVOR_HAVE_WIDE_LANES 1
#endif

// -1 until the first question, then 1 when the wide loops are used, 0 when
// not. Atomic, since concurrent first calls may each ask and store; every
// store is the same answer, so relaxed order suffices.
extern std::atomic<int8_t> wide_lanes_state;

// Asks the processor once (AVX2 and its register state enabled by the system).
bool detect_wide_lanes();

// True when the wide loops are built and this processor runs them.
inline bool wide_lanes_enabled() {
  const int8_t state = wide_lanes_state.load(std::memory_order_relaxed);
  return state > 0 || (state < 0 && detect_wide_lanes());
}

// For the tests that compare the paths: false makes every caller take the
// two-lane loops; true goes back to what the processor can do.
void use_wide_lanes(bool on);
