#include "nntrain/nntrain_state.h"

#include "nnengine/engine_options.h"

void reset_nntrain_state() {
  // Each training module with process-wide state resets it here.
  // The engine's state below the commands (and the support library's) last.
  reset_engine_state();
}
