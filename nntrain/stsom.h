// Spatio-temporal map training: the TrainSpatioTemporalNetwork command
// trains one Kohonen layer as a map whose first grid dimension is a ring
// and whose winner search is biased by an activity trace of the recent
// winners, so that consecutive patterns tend to fall on consecutive
// neurons. It runs like the Kohonen trainer (kohonen.h: blocks, plot lines,
// batch epochs, widths, Kohonen2RBFtransform) with these differences:
// - a third schedule, the spatio-temporal parameter p(t) from
//   STSOM_stparam_begin to STSOM_stparam_end, weighs the trace;
// - an online epoch presents the rows in stored order, starting at a row
//   drawn from the clock-seeded generator and wrapping, so every row once as
//   a rotation; before each winner search the layer's outputs (squared
//   distances) are divided by their Euclidean norm (when it is not 0) and
//   p times the activity is subtracted from them;
// - after each online step the activity flows one neuron on (the last
//   feeding neuron 0), is fed at the winner of the step before and at the
//   neuron after it, decays and is normalised (stsom_update_activity).
//
// The grid block, the two activity blocks and the schedule are
// process-wide, separate from the Kohonen trainer's; reset_stsom_state
// releases them.
#pragma once

#include <cstdint>

#include "nnengine/network.h"
#include "support/matrix.h"

// The grid of the layer being trained: neuron i's coordinates at
// coords[i * ndims ...]; the first dimension is a ring of ring_size.
struct StsomGrid {
  int32_t* coords;  // count * ndims values
  int32_t ndims;
  int32_t ring_size;  // the layer's first dimension
};

// The TrainSpatioTemporalNetwork command on net and patterns with the
// argument text "limit,max,intv,layer,eps,sig,stp". Refusals as k_train's,
// at "st_train() - Invalid parms" (fewer than seven fields and the rest),
// "st_train() - First build and activate network",
// "st_train() - Invalid parameters" and, for a non-finite input value, at
// "st_train()". Ends as k_train does.
void st_train(Network* net, Matrix* patterns, char* args);

// Runs epochs epochs and returns the mean absolute weight change, or -1.0
// after an ERR_ALLOC report ("train_stsom()", count * 8 bytes) when the
// activity blocks cannot be had. The winner and the previous winner start
// at -1 for the call; batch epochs carry their last winner on.
double train_stsom(Network* net, Matrix* patterns, Layer* layer, int32_t maxits, int32_t epochs,
                   StsomGrid* grid);

// Sets the three schedules from their shape parameters and the options, as
// st_train does.
void stsom_set_schedule(double a_eps, double a_sigma, double a_stparam);
// eps(t), sigma2(t) as kohonen.h says, and p(t) = STSOM_stparam_begin -
// c_p (a_p t) / (T + a_p t), with T = maxits and t = epoch_counter held
// within 0 .. T.
double stsom_epsilon(int32_t maxits);
double stsom_sigma2(int32_t maxits);
double stsom_stparam(int32_t maxits);
// The p of the last epoch that train_stsom ran (0 before any).
double stsom_current_stparam();

// 0 without dimensions; else d0^2 + the sum of the other dimensions'
// squared differences, where d0 = |a_0 - b_0| or ring_size - d0 when that is
// smaller. "Circular Kohonen maps" plays no part.
int64_t stsom_grid_distance(int32_t a, int32_t b, const StsomGrid* grid);
// Sets grid->ndims and grid->ring_size from the layer and the odometer
// coordinates of every neuron; the block must hold them.
void stsom_grid_coords(const Layer* layer, StsomGrid* grid);
// The widths of map_set_widths with stsom_grid_distance.
void stsom_set_widths(Network* net, const Layer* layer, const StsomGrid* grid);

// The seed of every online epoch's starting row: the same clock seed as
// kohonen_time_seed.
uint32_t stsom_time_seed();

// The outputs before the winner search: out divided by its Euclidean norm
// when that is not 0, then p * activity[j] subtracted from out[j].
void stsom_bias_outputs(double* out, const double* activity, int32_t count, double p);
// One step of the activity trace, from old into fresh (two blocks of count):
// fresh_j = wf old_j + (1 - wf) old_(j-1) (old_(count-1) for j = 0), plus wf
// when j is prev_winner and 1 - wf when the neuron before j is, all times
// decay; then divided by its Euclidean norm when that is not 0. wf and decay
// are STSOM_wfparam and STSOM_activitydecay.
void stsom_update_activity(const double* old, double* fresh, int32_t count, int32_t prev_winner);

// Releases the grid and activity blocks and clears the schedule, as at load.
void reset_stsom_state();
