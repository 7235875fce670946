// The records library's reset.
#include "records/records_state.h"

#include "records/trackers.h"
#include "support/support_state.h"

void reset_records_state() {
  step_line_counter = 0;
  reset_support_state();
}
