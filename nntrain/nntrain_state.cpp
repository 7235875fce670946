#include "nntrain/nntrain_state.h"

void reset_nntrain_state() {
  // Each training module with process-wide state resets it here.
}
