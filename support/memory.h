// getmem/freemem: the allocator of matrices, networks and work vectors, with
// the semantics of realloc and an optional pointer-checking mode.
#pragma once

#include <cstdint>

// old == nullptr allocates, size == 0 releases old and gives nullptr; a failure
// gives nullptr and leaves old untouched.
void* getmem(void* old, uint32_t size);
void freemem(void* block);
void checkmem(int32_t flag);

// getmem for count elements of elem_size bytes. The byte count is computed
// in 64 bits; a negative count or one whose bytes do not fit getmem's 32-bit
// size is a failed allocation (nullptr, old untouched), never a smaller
// block. Otherwise exactly getmem(old, count * elem_size).
void* getmem_array(void* old, int64_t count, uint32_t elem_size);
