// The peer side of the benchmark: the same feed-forward networks built with
// FANN (double precision, libdoublefann), so that the engine's evaluation,
// epoch and training times can be set beside those of a widely used
// library in one run. Only the benchmark links it; nothing else in the tree
// knows of it. The networks are fully connected, logistic units in every
// layer (FANN_SIGMOID at steepness 0.5 is 1 / (1 + exp(-s))), and take
// their weights in the engine's layout: per neuron, one weight per input in
// input order, then the bias.
#pragma once

#include <cstdint>

struct FannPeer;

// A network of nlayers layers of the given sizes with those weights; none
// when FANN cannot build it.
FannPeer* fann_peer_create(const uint32_t* sizes, uint32_t nlayers, const double* weights,
                           uint32_t nweights);
void fann_peer_destroy(FannPeer* peer);

// Replaces the weights (engine layout).
void fann_peer_set_weights(FannPeer* peer, const double* weights, uint32_t nweights);

// One forward pass: writes nout outputs.
void fann_peer_run(FannPeer* peer, const double* in, double* out, uint32_t nout);

// The training set: nrows rows of cols values, nin inputs then nout targets.
void fann_peer_set_data(FannPeer* peer, const double* rows, uint32_t nrows, uint32_t cols);

// One batch epoch (gradient over every row, then one weight update at the
// learning rate) with the plain error function; the epoch's mean squared
// error.
double fann_peer_batch_epoch(FannPeer* peer, double learning_rate);

// FANN's default training (RPROP, fann_train_on_data with its default error
// function) until the mean squared error is at most target or max_epochs
// have run; the epochs run (one error and gradient evaluation each) and the
// error reached.
struct PeerTrainResult {
  uint32_t epochs;
  double error;
};
PeerTrainResult fann_peer_train_to(FannPeer* peer, double target, uint32_t max_epochs);

// The mean squared error over the training set as FANN computes it.
double fann_peer_mse(FannPeer* peer);
