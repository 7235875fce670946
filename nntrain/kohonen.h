// Kohonen map training: the TrainKohonenNetwork command trains one Kohonen
// layer of the current network as a self-organising map on the pattern set
// and then gives every neuron a width from its grid neighbours, so that the
// layer answers as a radial-basis layer (Kohonen2RBFtransform 1).
//
// Epochs run in blocks; each block adds a line "%7d %f\n" (epochs so far,
// mean absolute weight change) to the plot stream under the title
// "\" MMWA". The learning rate eps and the squared neighbourhood width
// sigma2 fall along hyperbolic schedules (map_common.h) over epoch_counter.
// An epoch is an online one (rows in random order, each moving the winner's
// grid neighbourhood) while eps * exp(-1 / (2 sigma2)) > HrsStopLimit, and a
// batch one (each neuron moves by eps towards the mean of the rows it wins)
// afterwards.
//
// The grid, the visit flags and the schedule are process-wide, kept between
// runs and reused while their sizes fit; reset_kohonen_state releases them.
#pragma once

#include <cstdint>

#include "nnengine/network.h"
#include "support/matrix.h"

// The grid of the layer being trained: neuron i's coordinates at
// coords[i * ndims ...], and the size of each dimension.
struct KohonenGrid {
  int32_t* coords;  // count * ndims values
  int32_t* dims;    // ndims values
  int32_t ndims;
};

// The TrainKohonenNetwork command on net and patterns with the argument
// text "limit,max,intv,layer,eps,sig" (stop limit, maxits, epochs per block,
// layer index, the shape parameters of the eps and sigma schedules).
// Refusals (the text as info, ERR_TEXT): "k_train() - Invalid parms" (fewer
// than six fields, an its of 0, a shape parameter of 0, at or below -1 or
// not finite), "k_train() - First build and activate network" (no activated
// network, no pattern set, none with a row or with the network's inputs),
// "k_train() - Invalid parameters" (the layer is not a Kohonen layer), and
// at "k_train()" a set with a non-finite value among its input columns
// (pattern_values_finite; the map reads no other column). The network is
// untouched after a refusal. A negative its, or a maxits below its, runs no block. At the end
// epoch_counter is 0, the layer's gradient and delta slices are 0, the
// widths are set and Kohonen2RBFtransform is 1.
void k_train(Network* net, Matrix* patterns, char* args);

// Runs epochs epochs on layer and returns the mean absolute weight change
// (change sum / (epochs * rows * fan-in * count)), or -1.0 after an ERR_ALLOC
// report ("train_kohonen()", the row count as bytes) when the visit flags
// cannot be had. Each epoch first counts itself in epoch_counter.
double train_kohonen(Network* net, Matrix* patterns, Layer* layer, int32_t maxits, int32_t epochs,
                     KohonenGrid* grid);

// Sets the schedule from the two shape parameters and the EpsilonStart,
// EpsilonStop, SigmaStart and SigmaStop options, as k_train does.
void kohonen_set_schedule(double a_eps, double a_sigma);
// eps(t) = EpsilonStart - c_e (a_e t) / (T + a_e t) and
// sigma2(t) = (SigmaStart - c_s (a_s t) / (T + a_s t))^2 with T = maxits and
// t = epoch_counter held within 0 .. T.
double kohonen_epsilon(int32_t maxits);
double kohonen_sigma2(int32_t maxits);

// Squared grid distance of neurons a and b: the sum over the dimensions of
// d^2, d = |a_k - b_k|, or dims_k - d when "Circular Kohonen maps" is set and
// that is smaller.
int64_t grid_distance(int32_t a, int32_t b, const KohonenGrid* grid);
// Sets grid->ndims and grid->dims from the layer and the odometer
// coordinates of every neuron; the blocks must hold them.
void kohonen_grid_coords(const Layer* layer, KohonenGrid* grid);
// The widths of map_set_widths with grid_distance.
void kohonen_set_widths(Network* net, const Layer* layer, const KohonenGrid* grid);

// The seed of every online epoch's visit order: the calendar clock in
// seconds (calendar_seed), which tests replace.
uint32_t kohonen_time_seed();
// The next row of an online epoch: r = rand15() mod rows, then on to the
// next row (wrapping) that is not yet flagged; flags it. flags holds rows
// bytes, cleared at the epoch's start; at least one must be clear.
int32_t kohonen_draw_row(uint8_t* flags, int32_t rows);

// Releases the grid and the visit flags and clears the schedule, as at load.
void reset_kohonen_state();
