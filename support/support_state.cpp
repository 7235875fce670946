// The support library's reset: each module's piece in turn.
#include "support/support_state.h"

void reset_support_state() {
  reset_error_state();
  reset_random_state();
  reset_clock_state();
  reset_option_state();
  reset_memory_state();
}
