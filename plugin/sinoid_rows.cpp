// Row helpers shared by the viewers, the extractors and the overview filter.
#include "plugin/sinoid_rows.h"

void copy_doubles(double* destination, const double* source, int32_t n) {
  if (n < 1 || destination == nullptr || source == nullptr) return;
  for (int32_t i = 0; i < n; ++i) destination[i] = source[i];
}

void sinoid_min_max(const double* v, double* lo, double* hi) {
  // Start at one hundred million either way, not at the first value: a cycle
  // that lies wholly beyond that keeps the start value on its far side.
  double l = 1e8;
  double h = -1e8;
  for (int32_t i = 0; i < SINOID_CYCLE; ++i) {
    if (v[i] > h) h = v[i];
    if (v[i] < l) l = v[i];
  }
  *lo = l;
  *hi = h;
}
