// The heater-cycle fit for processors that run AVX2 (see cycle_steps.h):
// built with -mavx2, it includes nothing that defines a function with
// external linkage.
#include "features/heater_features_wide.h"

#include "features/cycle_steps.h"

namespace tamsel {

double fit_cycle_wide(const double* yy, double* a, double* b, int32_t* fitted) {
  return cycle_fit_steps(yy, a, b, fitted);
}

}  // namespace tamsel
