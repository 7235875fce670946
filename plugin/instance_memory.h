// Records kept in the host's instance memory. The host allocates that memory
// at an address of its own choosing, so no record is ever used in place (a
// PeakTracker or NetState at an odd address would be a misaligned object):
// each call copies the record into an aligned local, works on the copy and
// copies it back.
#pragma once

#include <cstring>
#include <type_traits>

// Runs work(record) on a local copy of the T at memory and writes the copy
// back whatever work does or answers; returns what work returns. The copy is
// taken first also for set-up, so that fields a set-up leaves alone keep the
// host's bytes.
template <class T, class Work>
auto with_instance(void* memory, Work&& work) {
  static_assert(std::is_trivially_copyable_v<T>, "instance memory holds plain values only");
  T record;
  std::memcpy(&record, memory, sizeof record);
  if constexpr (std::is_void_v<decltype(work(record))>) {
    work(record);
    std::memcpy(memory, &record, sizeof record);
  } else {
    auto result = work(record);
    std::memcpy(memory, &record, sizeof record);
    return result;
  }
}
