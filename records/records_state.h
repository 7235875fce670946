// Reset of the records library's process-wide state to how the library
// loads: the running number of the synthetic lines made from step records.
// Tests and fuzz targets call it before each run; it resets the support
// library too (support/support_state.h).
#pragma once

void reset_records_state();
