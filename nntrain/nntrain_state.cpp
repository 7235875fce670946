#include "nntrain/nntrain_state.h"

#include "nntrain/genetic.h"
#include "nntrain/model.h"

void reset_nntrain_state() {
  // Each training module with process-wide state resets it here.
  reset_genetic_state();
  reset_model_state();
}
