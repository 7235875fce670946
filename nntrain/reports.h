// Text reports on the current network and a pattern set: the statistics
// table (every output beside its target, with the error and the relative
// error, optionally flagging rows outside the scaling ranges), the outputs
// of one layer per pattern, the input weights of one neuron or of a whole
// layer as chart series, and the derivatives of every output with respect
// to every input. Statistics tables and layer responses go to the result
// stream, weight vectors to the plot stream (nothing is written while the
// stream is none); the derivatives go to a stream of the caller's. The
// reports run forward passes, so they overwrite the network's activations
// and deltas; they do not flush their streams.
//
// Every report needs a network with NET_ACTIVATED and a last layer, and
// (where it reads patterns) a set whose rows hold every input and target of
// the network; otherwise it writes nothing. A set that is too narrow is
// said so first ("training set has C columns, the network needs N", at
// "pattern_statistics()", "layer_response_value()" or "gradients()"); a
// missing network, set or stream is not reported here, while the command
// handlers report a missing network ("Network not activated") or pattern
// set ("No pattern set") before they call a report. A layer index walks from the
// input layer (0) along the layers and stops at the last one, so an index
// past the last layer, or a negative one, selects the last layer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "nnengine/environment.h"
#include "nnengine/network.h"
#include "support/matrix.h"

// The statistics table of every row (the selection mask is not consulted):
// a header, then per row "%3d ", "?%08X " with the row id and "@%08X " with
// the row time when the set has them, and per output the de-scaled output
// and target, their difference and 100 * difference / target, each by
// ffpout(10, 6) (a target of exactly 0 gives " *********"); with flagged,
// "  %3d" with the row's flags after every output group: 1 when an input
// lies outside [InputLo, InputHi], 2 when a later column lies outside
// [TargetLo, TargetHi]. With ScalePatterns on, values are mapped back from
// [TargetLo, TargetHi] to the unit range and then, when env has a column for
// every input and target, onto that column's [min, max].
void pattern_statistics(Network* net, Matrix* patterns, Environment* env, int32_t flagged);

// The statistics of one row, without a row number and without flags, to the
// result stream; env is used when it has a column for every column of the
// set. Nothing for a row outside the set.
void pattern_statistics_row(Network* net, Matrix* patterns, Environment* env, int32_t row);

// args: the layer index. "# Response value(s) of layer N" and one line of
// the layer's activations per pattern (" %f" each). A text that is not a
// number is reported ("layer_response_value() - Invalid parameter").
void layer_response_value(Network* net, Matrix* patterns, char* args);

// args: "layer,neuron", layer 1 or more. To the plot stream the series
// "\" wv(layer,neuron)" of the neuron's input weights, one "i w" line per
// input (its bias or width is not written), and an empty line. A neuron
// outside the layer writes nothing.
void extract_weight_vector(Network* net, char* args);

// args: the layer index, 1 or more. To the plot stream "\" wvecs[layer][n]"
// and one line of input weights per neuron, then an empty line.
void extract_all_wvectors(Network* net, char* args);

// The derivatives of every output with respect to every input: per output
// "# target nr t:", one line per pattern with one " % 8.6f" per input, and
// an empty line. A none stream writes to the standard output.
void gradients(Network* net, Matrix* patterns, FILE* stream);

// The derivative accumulator of gradients: grows (getmem) to the non-input
// neurons of the network in use whenever the stamp is below that, never
// shrinks; a failed growth sets the stamp to 0.
struct GradientsWork {
  double* values;
  uint32_t stamp;  // elements that values holds
};
extern GradientsWork gradients_work;

// Frees the accumulator: the state the library loads with.
void reset_reports_state();
