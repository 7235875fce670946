#include "nntrain/nntrain_state.h"

#include "nnengine/engine_options.h"
#include "nntrain/approx.h"
#include "nntrain/genetic.h"
#include "nntrain/kohonen.h"
#include "nntrain/leaveoneout.h"
#include "nntrain/learning.h"
#include "nntrain/model.h"
#include "nntrain/reports.h"
#include "nntrain/stsom.h"

void reset_nntrain_state() {
  // Each training module with process-wide state resets it here, then the
  // engine's state below the commands (and the support library's).
  reset_scg_state();
  reset_backprop_state();
  reset_train_state();
  reset_reports_state();
  reset_leaveoneout_state();
  reset_approx_state();
  reset_kohonen_state();
  reset_stsom_state();
  reset_model_state();
  reset_genetic_state();
  reset_engine_state();
}
