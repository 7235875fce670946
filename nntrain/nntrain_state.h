// Reset of the training commands' process-wide state (learning-function work
// vectors, map and search state, counters kept by the commands) to how the
// library loads. Tests and fuzz targets call it between runs that must not
// see each other's state.
#pragma once

void reset_nntrain_state();
