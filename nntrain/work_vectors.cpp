// Obtaining and releasing the learning functions' work vectors.
#include "nntrain/work_vectors.h"

#include "support/memory.h"

int32_t obtain_work_vectors(const WorkVectorGroup& group, uint32_t n) {
  bool complete = *group.length == n;
  for (int32_t i = 0; i < group.count; ++i) complete = complete && *group.vectors[i] != nullptr;
  if (complete) return WORK_VECTORS_KEPT;
  for (int32_t i = 0; i < group.count; ++i) {
    void* block = getmem_array(*group.vectors[i], n, sizeof(double));
    if (block == nullptr) {
      // getmem leaves the old block in place: release it with the others.
      release_work_vectors(group);
      return WORK_VECTORS_FAILED;
    }
    *group.vectors[i] = static_cast<double*>(block);
  }
  *group.length = n;
  return WORK_VECTORS_NEW;
}

void release_work_vectors(const WorkVectorGroup& group) {
  for (int32_t i = 0; i < group.count; ++i) {
    freemem(*group.vectors[i]);
    *group.vectors[i] = nullptr;
  }
  *group.length = 0;
}
