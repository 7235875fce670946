// The allocator of the library and toolkit, and its pointer-checking mode: a
// sorted table of every live block, so that releasing or reallocating a
// block that getmem never gave out is caught instead of corrupting the heap.
#include "support/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/error.h"
#include "support/support_state.h"

namespace {

struct PointerEntry {
  void* pointer;
  uint32_t size;
};

constexpr int32_t POINTER_SLOTS = 10000;

int32_t pointer_checking = 0;
PointerEntry* pointer_table = nullptr;  // sorted ascending by address
int32_t pointer_count = 0;

uintptr_t address_of(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Checking runs only while it is switched on and its table exists; a table
// that could not be obtained leaves the allocator working unchecked.
bool checking() { return pointer_checking != 0 && pointer_table != nullptr; }

// Halving search over the used slots: the slot of address when found, else
// the slot where it would be inserted.
int32_t find_pointer(const void* address, bool* found) {
  const uintptr_t a = address_of(address);
  int32_t first = 0;
  int32_t left = pointer_count;
  while (left > 0) {
    const int32_t probe = first + left / 2;
    const uintptr_t here = address_of(pointer_table[probe].pointer);
    if (a == here) {
      *found = true;
      return probe;
    }
    if (a < here) {
      left = left / 2;
    } else {
      first = probe + 1;
      left = left - left / 2 - 1;
    }
  }
  *found = false;
  return first;
}

void add_pointer(void* address, uint32_t size) {
  bool found = false;
  const int32_t slot = find_pointer(address, &found);
  if (found) {
    std::fprintf(stderr, "Malloc returned the same pointer twice!\n");
    std::exit(1);
  }
  if (pointer_count >= POINTER_SLOTS) {
    std::fprintf(stderr, "Internal error [getmem()] too many pointers!\n");
    std::exit(1);
  }
  std::memmove(pointer_table + slot + 1, pointer_table + slot,
               static_cast<size_t>(pointer_count - slot) * sizeof(PointerEntry));
  pointer_table[slot].pointer = address;
  pointer_table[slot].size = size;
  ++pointer_count;
}

// The size of the removed entry, or -1 when address has none.
int64_t remove_pointer(const void* address) {
  bool found = false;
  const int32_t slot = find_pointer(address, &found);
  if (!found) return -1;
  const uint32_t size = pointer_table[slot].size;
  std::memmove(pointer_table + slot, pointer_table + slot + 1,
               static_cast<size_t>(pointer_count - slot - 1) * sizeof(PointerEntry));
  --pointer_count;
  return size;
}

// realloc with its contract made explicit: a new block even for 0 bytes,
// release for (block, 0).
void* reallocate(void* old, uint32_t size) {
  if (old == nullptr) return std::malloc(size != 0 ? size : 1);
  if (size == 0) {
    std::free(old);
    return nullptr;
  }
  return std::realloc(old, size);
}

}  // namespace

void* getmem(void* old, uint32_t size) {
  if (!checking()) return reallocate(old, size);

  int64_t old_size = -1;
  if (old != nullptr) {
    old_size = remove_pointer(old);
    if (old_size < 0) {
      std::fprintf(stderr, "getmem(1): BAD POINTER %p\n", old);
      return nullptr;
    }
  }
  void* block = reallocate(old, size);
  if (block == nullptr) {
    // A failed growth leaves old alive and still ours: keep its entry, so
    // that it can still be released. A release (size 0) leaves none.
    if (old != nullptr && size != 0) add_pointer(old, static_cast<uint32_t>(old_size));
    int32_t reported = static_cast<int32_t>(size);
    report_error(&reported, "getmem()", ERR_ALLOC);
    return nullptr;
  }
  add_pointer(block, size);
  return block;
}

void* getmem_array(void* old, int64_t count, uint32_t elem_size) {
  if (count < 0) return nullptr;
  if (elem_size != 0 && static_cast<uint64_t>(count) > UINT32_MAX / elem_size) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(count) * elem_size;
  return getmem(old, static_cast<uint32_t>(bytes));
}

void freemem(void* block) {
  if (block == nullptr) return;
  if (checking() && remove_pointer(block) < 0) {
    std::fprintf(stderr, "freemem(): BAD POINTER %p\n", block);
    return;
  }
  std::free(block);
}

void checkmem(int32_t flag) {
  pointer_checking = flag;
  if (flag == 0) {
    std::free(pointer_table);
    pointer_table = nullptr;
    pointer_count = 0;
    return;
  }
  if (pointer_table == nullptr) {
    pointer_table = static_cast<PointerEntry*>(std::malloc(POINTER_SLOTS * sizeof(PointerEntry)));
    if (pointer_table == nullptr) std::fprintf(stderr, "No memory for pointer checking\n");
  }
}

void reset_memory_state() { checkmem(0); }
