// How well a network fits its patterns: the error of one pattern (with the
// hysteresis band and the error-function bits), back-propagation of that
// error into the gradient accumulator, the derivatives of every neuron with
// respect to one input, the epoch error and gradient over the selected rows
// of a pattern set, and per-output residual statistics.
//
// A pattern is one row of a pattern matrix: Network.nin inputs, then
// Network.nout targets; further columns are ignored. The epoch functions
// use the rows that Matrix.selection selects (every row without a mask).
// They allocate nothing: the work vectors are the network's own.
#pragma once

#include <cstdint>

#include "nnengine/network.h"
#include "support/matrix.h"

// Residual statistics of one network output.
struct ErrorStats {
  double mean_abs;    // mean absolute residual
  double sd_abs;      // standard deviation of the absolute residual
  double max_abs;     // largest absolute residual
  double sum;         // sum of the signed residuals
  double bias_score;  // exp(-(sum / (n mean_abs))^2): near 1 without a common sign
  int32_t max_row;    // row of the largest residual, counting unselected rows
};
static_assert(sizeof(ErrorStats) == 48, "ErrorStats layout");

// Forward pass of pattern, then the mean over the outputs of the shaped
// squared error; each output's delta holds its shaped error (0 elsewhere).
// An output whose target and value are both below HysteresisLo, or both
// above HysteresisHi, adds nothing (but counts in the divisor). ErrorFunction
// bit 1 (only with noise; a zero noise value leaves the error as it is)
// e *= 1 - exp(-0.75 (e / noise)^2); bit 2 e *= exp(-y RelFactor); bit 4
// e *= 1 - exp(e^2 / (-2 RelFactor^2)). noise, when given, holds a value per
// pattern column. -1.0 when the network is none or not activated or pattern
// is none; 0.0 when the last layer is Kohonen.
double pattern_error(Network* net, const double* pattern, const double* noise);

// Adds the gradient of the pattern that pattern_error has just run into
// Network.gradient, from the last layer back to the first hidden layer. For
// sigmoid and linear units with ErrorFunction 0 the sums are the negative
// derivatives of 1/2 sum e^2. Does nothing for a network not activated.
void backprop_pattern(Network* net);

// Adds the derivative of every non-input neuron's output with respect to
// input `input` into acc (Network.nneurons - Network.nin values); the
// activations must hold the pattern's forward pass. 1, or 0 when the
// network is not activated, acc is none or input is out of range.
int32_t input_sensitivity(Network* net, double* acc, int32_t input);

// Clears Network.gradient, then runs pattern_error (with Matrix.noise) and
// backprop_pattern on each selected row; the mean pattern error. -1.0 when
// the network is none or not activated, patterns is none or its rows are
// shorter than inputs plus targets, or no row is selected.
double epoch_error_gradient(Network* net, const Matrix* patterns);

// The same mean error without touching the gradient; -1.0 likewise.
double mean_pattern_error(Network* net, const Matrix* patterns);

// The number of rows that epoch_error_gradient and mean_pattern_error
// average over: the selected rows of patterns, or 0 when they would answer
// -1.0 for the network and set (none, not activated, rows too short, no
// row selected). A trainer that scales the mean error back to the summed
// error multiplies by this count and Network.nout.
int32_t pattern_rows_used(const Network* net, const Matrix* patterns);

// Fills Network.nout records of plain residuals (target - output, no
// hysteresis and no shaping) over the selected rows and returns the product
// of the bias scores (1.0 without outputs). An output whose residuals are
// all 0 has bias score 1. -1.0 for bad arguments as above.
double output_error_stats(Network* net, const Matrix* patterns, ErrorStats* stats);
