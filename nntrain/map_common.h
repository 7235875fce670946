// What the two self-organising map trainers share: the Kohonen trainer
// (kohonen.h) and the spatio-temporal one (stsom.h) read the same kind of
// argument text, follow the same hyperbolic schedules, lay their neurons on
// the same odometer grid, move weights by the same neighbourhood and batch
// rules, run their epochs in the same blocks with the same plot lines, and
// end the same way, with widths taken from the grid neighbours. Each trainer
// keeps its own process-wide state; nothing here keeps any. The grid
// distance differs between them and is handed in as a MapDistance with the
// trainer's own grid record.
#pragma once

#include <cstdint>

#include "nnengine/network.h"
#include "support/matrix.h"

// The argument text "limit,max,intv,layer,eps,sig[,stp]".
struct MapArgs {
  double stop_limit;    // a block whose result is below it ends the run
  int32_t maxits;       // T of the schedules; maxits / its blocks run
  int32_t its;          // epochs per block
  int32_t layer_index;  // 0 the input layer; past the end or negative: the last
  double shape[3];      // shape parameters of the schedules (eps, sig, stp)
};

// The report locations of one trainer's refusals.
struct MapCommandTexts {
  const char* invalid_parms;  // too few fields, a bad shape parameter, its 0
  const char* no_network;     // no activated network, no patterns that fit it
  const char* not_kohonen;    // the selected layer is not a Kohonen layer
};

// Reads the fields of text as sscanf would with "%lf,%ld,%ld,%d" and then
// nshapes times ",%lf": each number after optional blanks, the commas right
// after the numbers. Returns how many fields were read before the first that
// did not; an integer outside 32 bits does not read.
int32_t map_scan_args(const char* text, MapArgs* args, int32_t nshapes);

// Scans text (none counts as empty) into args. Refuses, with the
// invalid_parms report (the text as info), fewer than 4 + nshapes fields,
// an its of 0 and a shape parameter that is 0, at or below -1 or not finite:
// with those a schedule divides by zero or T + a t reaches 0 inside the run.
bool map_read_args(const char* text, int32_t nshapes, const MapCommandTexts& texts,
                   MapArgs* args);

// The layer that a trainer trains: net must exist and be activated, patterns
// must exist, have a row and hold the network's inputs in every row (else
// the no_network report); the layer reached by following Layer.next
// layer_index times from the input layer (stopping at the last layer, which
// a negative index selects) must be a Kohonen layer (else the not_kohonen
// report). nullptr after a report.
Layer* map_target_layer(Network* net, const Matrix* patterns, int32_t layer_index, const char* text,
                        const MapCommandTexts& texts);

// One hyperbolic schedule: value(t) = start - coeff * (a t) / (T + a t) with
// coeff = (1 + a) (start - stop) / a, so value(0) = start, value(T) = stop.
struct MapSchedule {
  double shape;  // a
  double coeff;  // c
};
MapSchedule map_schedule(double shape, double start, double stop);

// The t of the schedules: epoch_counter, held within 0 .. maxits, so a
// counter that an earlier run left past maxits keeps the stop values.
int32_t map_schedule_time(int32_t maxits);
// value(t) for that t and T = maxits.
double map_schedule_value(const MapSchedule& schedule, double start, int32_t maxits);

// Counts one epoch in epoch_counter (held at the largest 32-bit value).
void map_count_epoch();

// True while the neighbourhood value at grid distance 1,
// eps * exp(-1 / (2 sigma2)), exceeds HrsStopLimit: the epoch is an online
// one; otherwise a batch epoch.
bool map_online_epoch(double eps, double sigma2);

// Squared grid distance of neurons a and b on the trainer's grid record.
using MapDistance = int64_t (*)(int32_t a, int32_t b, const void* grid);

// Neuron i's grid coordinates at coords[i * ndims ...]: neuron 0 at the
// origin, each next neuron one odometer step on, the first coordinate
// turning fastest against Layer.dims. coords holds count * ndims values.
void map_fill_coords(const Layer* layer, int32_t* coords);

// The forward pass of pattern row r up to and including layer.
void map_present_row(Network* net, const Matrix* patterns, int32_t r, const Layer* layer);

// One online step after the forward pass: every neuron j whose
// neighbourhood value h = eps * exp(-distance(winner, j) / (2 sigma2)) is at
// least HrsStopLimit moves its input weights by h (x - w) towards the inputs
// x (squared under Q); the widths stay. Returns the sum of |change|.
double map_neighbourhood_update(Network* net, const Layer* layer, int32_t winner, double eps,
                                double sigma2, MapDistance distance, const void* grid);

// One batch epoch: every row in stored order finds its winner; each neuron
// that won a row moves by eps (mean - w) towards the mean of the inputs it
// won (squared under Q), adding |mean - w| to the returned change sum;
// neurons that won nothing stay. The sums and win counts use the layer's
// slices of Network.gradient and Network.deltas. *last_winner (when given)
// receives the winner of the last row.
double map_batch_epoch(Network* net, const Matrix* patterns, const Layer* layer, double eps,
                       int32_t* last_winner);

// change / ((epochs * rows) * (fan-in * count)), each product in 64 bits;
// 0 when a product is not positive.
double map_mean_change(double change, int32_t epochs, int32_t rows, const Layer* layer);

// Every neuron with grid neighbours at distance exactly 1 gets the width
// (S / n / 4) / 1.386294361, S the sum of the squared distances between its
// input weights and those of its n neighbours, summed in neuron order; one
// without keeps its width. The neighbours are sought among the neurons one
// step away in a single dimension (wrapping or not), so distance must be,
// as both trainers' are, a sum of squared per-dimension steps on the
// layer's odometer grid.
void map_set_widths(Network* net, const Layer* layer, MapDistance distance, const void* grid);

// Runs the epochs of one block; the trainer's train_kohonen or train_stsom.
using MapBlock = double (*)(Network* net, Matrix* patterns, Layer* layer, int32_t maxits,
                            int32_t epochs, void* grid);

// The block loop and its plot lines: the title "\" MMWA\n", then for block
// b = 1 .. maxits / its the line "%7d %f\n" with b * its and the block's
// result (the loop ends after a result below stop_limit), then "\n"; each
// flushed. A negative its runs no block. Nothing is written while the plot
// stream is none.
void map_run_blocks(Network* net, Matrix* patterns, Layer* layer, const MapArgs& args,
                    MapBlock block, void* grid);

// The end of a run: epoch_counter 0, the layer's gradient and delta slices
// cleared, the widths set, and Kohonen2RBFtransform 1, so the trained layer
// answers as a radial-basis layer.
void map_finish(Network* net, const Layer* layer, MapDistance distance, const void* grid);

// The byte count of an ERR_ALLOC report: bytes, held at the largest signed
// 32-bit value.
int32_t map_report_bytes(int64_t bytes);
