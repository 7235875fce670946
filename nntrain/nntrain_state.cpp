#include "nntrain/nntrain_state.h"

#include "nntrain/kohonen.h"
#include "nntrain/stsom.h"

void reset_nntrain_state() {
  // Each training module with process-wide state resets it here.
  reset_kohonen_state();
  reset_stsom_state();
}
