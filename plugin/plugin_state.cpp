// The plug-in's reset.
#include "plugin/plugin_state.h"

#include <cstring>

#include "nntrain/nntrain_state.h"
#include "plugin/analysers.h"
#include "plugin/converters.h"
#include "plugin/extractors.h"
#include "plugin/host_api.h"
#include "plugin/sinoid_pair.h"
#include "plugin/viewers.h"
#include "records/records_state.h"
#include "support/matrix.h"

// A NetState lives in instance memory and is not reached from here: an instance that was
// NET_LOADED stays so.
void reset_plugin_state() {
  std::memset(data_directory, 0, sizeof data_directory);
  // Three bytes: the dot, the backslash and the terminator.
  std::memcpy(data_directory, ".\\", 3);
  for (double& c : filter_concentrations) c = 0.0;
  // Clears length too, which InitializeFilter leaves alone.
  for (SinoidMemo& memo : sinoid_memo) memo = SinoidMemo{};
  std::memset(current_labels, 0, sizeof current_labels);
  next_labels[0] = next_labels[1] = 0.0;
  labels_pending = 0;
  delta_call_count = 0;
  for (double& d : delta_reference) d = 0.0;
  standby_memo = 0.0;
  standby_memo_valid = 0;
  std::memset(s0_line, 0, sizeof s0_line);
  std::memset(s2_line, 0, sizeof s2_line);
  s0_time = 0;
  s2_time = 0;
  sinoid_pair_flags = {};
  rbfsig_pair_flags = {};
  extract_pair_flags = {};
  kill_matrix(rbf_centres);
  // The pointer must not outlive the matrix: load_rbfsig hands it to kill_matrix again, and
  // rbf_inputs takes nullptr as no centres.
  rbf_centres = nullptr;
  reset_nntrain_state();
  reset_records_state();
}
