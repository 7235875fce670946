// The allocator watch of tests/alloc_watch.h: link-time wrappers of malloc,
// calloc and realloc (-Wl,--wrap), which see every call that the test
// program and the libraries it links make.
#include "alloc_watch.h"

#include <cstdlib>

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
}

namespace {

bool armed = false;
size_t cap = 0;
size_t largest_request = 0;
int64_t refusals = 0;

// Notes a request of size bytes; false when it passes the cap.
bool allowed(size_t size) {
  if (!armed) return true;
  if (size > largest_request) largest_request = size;
  if (size <= cap) return true;
  ++refusals;
  return false;
}

}  // namespace

extern "C" void* __wrap_malloc(size_t size) {
  return allowed(size) ? __real_malloc(size) : nullptr;
}

extern "C" void* __wrap_calloc(size_t count, size_t size) {
  // A product that overflows is a request past any cap.
  const size_t bytes = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
  return allowed(bytes) ? __real_calloc(count, size) : nullptr;
}

extern "C" void* __wrap_realloc(void* block, size_t size) {
  // A release (size 0 of a live block) is no request.
  if (block != nullptr && size == 0) return __real_realloc(block, size);
  return allowed(size) ? __real_realloc(block, size) : nullptr;
}

namespace alloc_watch {

Watch::Watch(size_t limit) {
  cap = limit;
  largest_request = 0;
  refusals = 0;
  armed = true;
}

Watch::~Watch() { armed = false; }

size_t Watch::largest() const { return largest_request; }

int64_t Watch::refused() const { return refusals; }

}  // namespace alloc_watch
