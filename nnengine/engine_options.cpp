// Definitions of the engine's option variables and EngineState, with their
// load-time values.
#include "nnengine/engine_options.h"

#include <initializer_list>

#include "nnengine/network.h"
#include "support/fileio.h"
#include "support/support_state.h"

// Each option variable with its load-time value, listed once: the
// definitions and the reset below both come from this list.
#define ENGINE_OPTION_VARIABLES(X) \
  X(double, InputLo, 0.1) \
  X(double, InputHi, 1.0) \
  X(double, TargetLo, 0.1) \
  X(double, TargetHi, 0.9) \
  X(double, HysteresisLo, -100000000.0) \
  X(double, HysteresisHi, 100000000.0) \
  X(int32_t, ScalePatterns, 1) \
  X(double, LearningRate, 1.0) \
  X(double, Moment, 0.0) \
  X(double, SigmaRBFrate, 1.0) \
  X(double, MonitorFactor, 1.1) \
  X(int32_t, MAXITS, 10000) \
  X(int32_t, ErrorFunction, 0) \
  X(double, RelFactor, 2.0) \
  X(double, EpsilonStart, 1.0) \
  X(double, EpsilonStop, 0.05) \
  X(double, SigmaStart, 5.0) \
  X(double, SigmaStop, 0.01) \
  X(double, HrsStopLimit, 0.00001) \
  X(double, STSOM_stparam_begin, 1.0) \
  X(double, STSOM_stparam_end, 0.1) \
  X(double, STSOM_wfparam, 0.1) \
  X(double, STSOM_activitydecay, 0.9) \
  X(int32_t, Kohonen2RBFtransform, 1) \
  X(int32_t, circ, 0)

// The first row expands to double InputLo = 0.1; and a type that differs from the header's extern
// declaration stops the build.
#define ENGINE_DEFINE_OPTION(type, name, value) type name = value;
ENGINE_OPTION_VARIABLES(ENGINE_DEFINE_OPTION)
#undef ENGINE_DEFINE_OPTION

namespace {
// Values are matched by position to EngineState's fields: seven null pointers, the result file
// name, verbose 1, then both counters 0. Reordering the integer fields would still compile but
// move the 1.
constexpr EngineState engine_state_at_load = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "stdout", 1, 0, 0,
};
}  // namespace

// constinit makes the compiler reject any initialiser that would need code at startup, so other
// static initialisers can already read these values.
constinit EngineState engine_state = engine_state_at_load;

void reset_engine_state() {
  kill_net(engine_state.current_net);
  kill_matrix(engine_state.pattern_set);
  kill_matrix(engine_state.test_set);
  kill_matrix(engine_state.monitor_set);
  // The list holds copies of the pointers; the fields keep their old values until the assignment
  // below.
  for (FILE* stream : {engine_state.result_stream, engine_state.logging_stream,
                       engine_state.plot_stream}) {
    if (stream != nullptr) MyCloseFile(stream);
  }
  // This must follow the frees and closes, since it overwrites the only pointers used to reach
  // them. A second reset then finds nulls.
  engine_state = engine_state_at_load;
// Without the type, each row becomes an assignment to the existing variable.
#define ENGINE_RESET_OPTION(type, name, value) name = value;
  ENGINE_OPTION_VARIABLES(ENGINE_RESET_OPTION)
#undef ENGINE_RESET_OPTION
  reset_support_state();
}
