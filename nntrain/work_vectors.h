// Process-wide work vectors of the learning functions. Each method keeps a
// group of vectors of one length N, shared by every network it trains; the
// group is obtained again only when N changes. A failed allocation releases
// the whole group and forgets it, so the next call starts from nothing.
#pragma once

#include <cstdint>

// One group: the addresses of the method's vector variables and of the
// length they were obtained for (0 when the group is none).
struct WorkVectorGroup {
  double** const* vectors;
  int32_t count;
  uint32_t* length;
};

// Results of obtain_work_vectors.
enum : int32_t {
  WORK_VECTORS_FAILED = 0,  // a block could not be obtained; the group is none
  WORK_VECTORS_KEPT = 1,    // the group already held n doubles per vector
  WORK_VECTORS_NEW = 2,     // obtained again for n (contents to be set by the caller)
};

// Makes every vector of the group hold n doubles. The vectors are kept when
// the group's length is n and none of them is missing; otherwise each is
// obtained again with getmem (realloc semantics).
int32_t obtain_work_vectors(const WorkVectorGroup& group, uint32_t n);

// Releases every vector of the group and sets its length to 0.
void release_work_vectors(const WorkVectorGroup& group);
