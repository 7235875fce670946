// Reset of the plug-in's process-wide state to how the library loads: the
// data directory, the filter concentrations, the sinoid memos and labels,
// the delta viewer, the standby memo, the sinoid pairing store and flags,
// the RBF centre matrix, and below them the current network and everything
// else that reset_nntrain_state and reset_records_state put back. Tests and
// fuzz targets call it before each run.
#pragma once

void reset_plugin_state();
