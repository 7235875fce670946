// Supervised training: the learning functions, the method table that finds
// them by name, and the training driver behind the TrainNetwork command.
// A learning function trains a network in place on the selected rows of a
// pattern set and runs at most epochs + 1 iterations. Its result is the
// error it reached (>= 0), that error negated when the MAXITS limit stopped
// it (scg also negates it when its gradient vanished), or -2.0 when it
// cannot run; callers test -2.0 alone as the failure mark. The learning
// functions keep process-wide work vectors and are not re-entrant.
#pragma once

#include <cstdint>

#include "nnengine/network.h"
#include "support/matrix.h"

using LearningFunction = double (*)(Network* net, Matrix* patterns, double target, int epochs);

struct TrainMethod {
  const char* name;  // nullptr in the end row
  LearningFunction function;
};

// "sab", "bep", "scg", then the end row.
extern const TrainMethod method_table[4];

// The function of the first row whose name equals name exactly
// (case-sensitive), or nullptr.
LearningFunction find_method(const char* name);

// Scaled conjugate gradient on all weights (nntrain/scg.cpp). Each call
// starts from the network's weights and ends on the last accepted ones; the
// gradient vector is cleared at the end. The comparison parameter of a step
// measures the summed error 1/2 sum e^2 (the mean error times rows times
// outputs / 2), the units of the gradient; the result is the mean error.
// Restarts every 2 N + 10 iterations from the last accepted point. The
// result is negated when the gradient vanished (|r| <= 1e-8), the iteration
// count passed MAXITS, or the step could not be formed (a vanished
// direction, a zero slope, a curvature scale out of range). -2.0 after
// "Network not activated" (no network, or not activated) or "Out of memory"
// (location "scg()"), and without a report when there are no patterns to
// use; nothing is changed then.
double scg(Network* net, Matrix* patterns, double target, int epochs);

// Batch gradient descent (nntrain/backprop.cpp). Each iteration measures the
// error E and gradient, then updates the weights. bep divides the gradient
// of each layer by its fan-in + 1 and adds LearningRate times it plus
// Moment times the previous iteration's scaled gradient; the gradient
// vector keeps the last scaled gradient. sab keeps a step size per weight
// (0.5 at first; shrunk by a tenth when above 100, halved with the last
// step taken back when the gradient changes sign, else grown by 1 %) and
// clears the gradient vector. The vectors outlive calls and are reset only
// when N changes. The result is the E of the last iteration, negated when
// the iteration count reached MAXITS; -2.0 without a report for no network,
// one not activated, or no patterns to use, and after "Memory" (location
// "bep()" / "sab()") when a vector cannot be obtained.
double bep(Network* net, Matrix* patterns, double target, int epochs);
double sab(Network* net, Matrix* patterns, double target, int epochs);

// Release of the methods' process-wide work vectors, as at load (called by
// reset_nntrain_state).
void reset_scg_state();
void reset_backprop_state();

// The method name of the last TrainNetwork text (79 characters at most).
extern char training_method_name[80];

// The TrainNetwork command: args is "error,maxits,interval,method"; test
// and monitor may be nullptr. Scans the target, maxits and interval (32-bit
// fields, refused when out of range) and the method name (up to the first
// blank): fewer than four fields, an interval below 1 or a target that is
// NaN or infinite report "train() - Invalid parms" with args; a name of 80
// characters or more, or one that find_method does not know, "train() -
// Unknown method ". Then it
// calls the method with the interval as its epoch count until its has
// reached maxits, the error is at most target, or the method returned -1.0
// or -2.0, or the monitor error passes MonitorFactor times its best
// ("Error in monitor set increasing too much"). Learning curves: the
// training curve on the plot stream, the test and monitor curves in
// "ref.plt" and "mon.plt" (mode "w+", left on disk) copied behind it at
// the end; titles "\" MSE_<run>" (+ "_ref", "_mon"), points
// "<epoch_counter> <error>" with six decimals, an epoch-0 point when
// epoch_counter is 0. Advances epoch_counter by the interval per block and
// training_run_counter by 1 per run that passed the checks.
void train(Network* net, Matrix* patterns, char* args, Matrix* test, Matrix* monitor);

// The run of train once its text has passed the checks (interval >= 1):
// the curves, the blocks and the counters as described for train. A
// training set whose rows are shorter than the network's inputs and targets,
// or that holds a non-finite value among them, is refused with its report
// at "train()" (pattern_set_fits, pattern_values_finite): nothing is
// written, the network and the counters stay as they were. A test or
// monitor set that is too narrow is reported once ("test set has C
// columns, the network needs N") and keeps its curve of -1.0 points; such
// a monitor set takes no part in the monitor rule. Without a network or a
// training set the run goes ahead with the failure values.
void run_training(LearningFunction method, Network* net, Matrix* patterns, double target,
                  int32_t maxits, int32_t interval, Matrix* test, Matrix* monitor);

// Clears training_method_name (called by reset_nntrain_state).
void reset_train_state();
