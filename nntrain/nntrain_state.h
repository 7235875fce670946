// Reset of the training commands' process-wide state (learning-function work
// vectors, map and search state, counters kept by the commands) to how the
// library loads, and with it the engine's and the support library's
// (reset_engine_state in nnengine/engine_options.h). Tests and fuzz targets
// call it between runs that must not see each other's state.
#pragma once

void reset_nntrain_state();
