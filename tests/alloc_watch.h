// A watch on the C library's allocator for the tests that bound what an
// outside file can make a reader take: while a Watch lives, the largest
// single block asked of malloc, calloc or realloc is kept, and every request
// past the watch's cap is refused (nullptr) instead of served, so a reader
// that would take gigabytes fails the test quickly without taking them.
// The three calls are wrapped at link time in the binaries that link
// tests/alloc_watch.cpp (tests/CMakeLists.txt); without a Watch the wrappers
// pass every call through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace alloc_watch {

class Watch {
 public:
  explicit Watch(size_t cap);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  // The largest request made since the watch began, refused ones included.
  size_t largest() const;
  // How many requests were refused for passing the cap.
  int64_t refused() const;
};

}  // namespace alloc_watch
