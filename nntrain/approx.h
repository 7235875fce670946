// Incremental approximation: the network is trained on a growing subset of
// the pattern set instead of on all of it. The run starts from the pattern
// whose targets lie nearest the mean target vector and then changes one
// thing per pass: it grows a hidden layer by a neuron, drops the subset
// pattern that the network fits worst, or adds the pattern whose error
// gradient points most along the mean gradient of the whole set, until the
// whole set is fitted, the subset's errors match the whole set's (the
// Q-number), or nothing more can be done. Reached through the Approximate
// command ("apr", "error,explim,method").
#pragma once

#include <cstdint>

#include "nnengine/network.h"
#include "nnengine/pattern_error.h"
#include "nntrain/learning.h"
#include "support/matrix.h"

// One run on net and patterns with the learning function learn, which is
// called as learn(net, subset, thr^2, MAXITS) with thr = error * (TargetHi -
// TargetLo). explim is the number of neurons the first hidden layer may
// gain; a second hidden layer then gains one more. Progress goes to the
// reporter ("Starting with pattern" always, then "Expanding hidden layer",
// "Dropping pattern", "Adding pattern", "Quitting approximation", "Cannot
// refine any further", "Cannot expand pattern set"); a statistics trace per
// pass and a closing summary go to the logging stream when one is open.
// The network keeps the weights and the neurons of its last training.
//
// 1 after a run, whatever ended it (a learning function's -2.0 ends it at
// once). 0, with the network untouched, for the refusals ("Network not
// activated", "Can't handle less than 3 patterns", "training set has C
// columns, the network needs N" when rows are shorter than inputs plus
// targets, "training set holds K non-finite values, ..." when one of those
// is not finite, "Learning function is NULL", "Can't calculate the
// statistical info on the pattern set"), and 0 when memory runs out ("Out
// of memory"), all at "apr()".
// A hidden layer that cannot grow at all (more than one dimension, or D or
// F connections on it or a later layer) counts as one that has reached its
// limit, with the warning "Cannot expand hidden layer <name>: ...". Any other
// failed expansion (sizes, memory) is fatal ("FATAL: expansion failed");
// with reports off it ends the expansions and the run goes on. Every pass is
// bounded: a subset training is repeated at most 100 times and only while
// it lowers the error, a row enters the subset at most once, and dropping
// never leaves fewer than 3 rows. The pattern set is left as it was; its
// noise values are used for the call and are not freed.
int32_t apr(Network* net, Matrix* patterns, LearningFunction learn, double error, int32_t explim);

// Adds the error term of one pattern row to grad (indexed like the network's
// weights): after pattern_error (with the noise values of the running apr,
// none outside a run) and backprop_pattern, each weight of a layer after
// the input layer gets the activation of its input neuron times the delta
// of its neuron, and each bias the delta. Inputs are the layer's own (from
// Layer.input_start, fan-in first_neuron - input_start), so D and F layers
// are indexed like their weights. For sigmoid and linear layers without Q
// and ErrorFunction 0 this is the negative gradient of 1/2 sum e^2. Does
// nothing unless the network is activated and grad and pattern are given.
// Also adds to Network.gradient (backprop_pattern's accumulator).
void accumulate_gradient(double* grad, Network* net, const double* pattern);

// The figures of one statistics pass, from the subset's (ts) and the whole
// set's (gs) nout ErrorStats records.
struct ApproxFigures {
  double trnerr;    // mean over outputs of the subset's mean_abs (0 without outputs)
  double gblerr;    // the same for the whole set
  double s;         // sum over outputs of (ts sd_abs + gs sd_abs) / (2 nout)
  double p;         // exp(-z^2), z = (trnerr - gblerr) / (s * 1.414214); for s = 0
                    // 1 when trnerr equals gblerr, else 0
  double qs;        // product of the subset's bias scores
  double qf;        // product of the whole set's bias scores
  double qn;        // the Q-number p * qs * qf
  int32_t worst;    // subset row of the largest max_abs (first such output; 0 when all are 0)
};
ApproxFigures approx_figures(const ErrorStats* ts, const ErrorStats* gs, uint32_t nout);

// Forgets the noise values held for accumulate_gradient (called by
// reset_nntrain_state).
void reset_approx_state();
