// FANN networks for the benchmark's peer figures (see fann_peer.h).
#include "fann_peer.h"

#include <doublefann.h>

#include <vector>

// Wraps a FANN network and its training set behind one handle that the benchmark creates, uses and
// destroys. The connection table is read once at creation and then serves as the template through
// which weights are written. Both training functions and the error measurement use the stored
// data, so fann_peer_set_data must come before them. Training changes the network in place, and
// later runs start from the weights it left.
struct FannPeer {
  struct fann* ann;
  struct fann_train_data* data;
  std::vector<fann_connection> connections;
  uint32_t last_epoch;
};

FannPeer* fann_peer_create(const uint32_t* sizes, uint32_t nlayers, const double* weights,
                           uint32_t nweights) {
  std::vector<unsigned int> layers(sizes, sizes + nlayers);
  struct fann* ann = fann_create_standard_array(nlayers, layers.data());
  if (ann == nullptr) return nullptr;
  fann_set_activation_function_hidden(ann, FANN_SIGMOID);
  fann_set_activation_function_output(ann, FANN_SIGMOID);
  fann_set_activation_steepness_hidden(ann, 0.5);
  fann_set_activation_steepness_output(ann, 0.5);
  auto* peer = new FannPeer{ann, nullptr, {}, 0};
  // One entry per weight, biases included: a 2-5-1 network has (2 + 1) * 5 + (5 + 1) * 1 = 21.
  peer->connections.resize(fann_get_total_connections(ann));
  // Fills in the neuron pairs that fann_set_weight_array uses to place each weight; later only the
  // weight fields change.
  fann_get_connection_array(ann, peer->connections.data());
  fann_peer_set_weights(peer, weights, nweights);
  return peer;
}

void fann_peer_destroy(FannPeer* peer) {
  if (peer == nullptr) return;
  if (peer->data != nullptr) fann_destroy_train(peer->data);
  fann_destroy(peer->ann);
  delete peer;
}

// FANN lists a neuron's connections from its inputs in order, the bias
// neuron (last of the previous layer) last: the engine's layout.
void fann_peer_set_weights(FannPeer* peer, const double* weights, uint32_t nweights) {
  const uint32_t n = static_cast<uint32_t>(peer->connections.size());
  // Surplus weights are ignored; with too few, the remaining connections keep the values already
  // in the table.
  for (uint32_t i = 0; i < n && i < nweights; ++i) peer->connections[i].weight = weights[i];
  fann_set_weight_array(peer->ann, peer->connections.data(), n);
}

void fann_peer_run(FannPeer* peer, const double* in, double* out, uint32_t nout) {
  const fann_type* y = fann_run(peer->ann, const_cast<fann_type*>(in));
  // The outputs are copied because y points into the network's own storage, which the next run
  // overwrites.
  for (uint32_t k = 0; k < nout; ++k) out[k] = y[k];
}

void fann_peer_set_data(FannPeer* peer, const double* rows, uint32_t nrows, uint32_t cols) {
  const uint32_t nin = fann_get_num_input(peer->ann);
  const uint32_t nout = fann_get_num_output(peer->ann);
  if (peer->data != nullptr) fann_destroy_train(peer->data);
  peer->data = fann_create_train(nrows, nin, nout);
  for (uint32_t r = 0; r < nrows; ++r) {
    for (uint32_t j = 0; j < nin; ++j) peer->data->input[r][j] = rows[r * cols + j];
    // Targets follow the inputs: with cols 27 and nin 19, row 1's target 2 is rows[27 + 19 + 2] =
    // rows[48].
    for (uint32_t k = 0; k < nout; ++k) peer->data->output[r][k] = rows[r * cols + nin + k];
  }
}

double fann_peer_batch_epoch(FannPeer* peer, double learning_rate) {
  // Set on every call, since fann_peer_train_to leaves RPROP and the tanh error function on the
  // same network.
  fann_set_training_algorithm(peer->ann, FANN_TRAIN_BATCH);
  fann_set_train_error_function(peer->ann, FANN_ERRORFUNC_LINEAR);
  fann_set_learning_rate(peer->ann, static_cast<float>(learning_rate));
  return fann_train_epoch(peer->ann, peer->data);
}

namespace {

int FANN_API count_epochs(struct fann* ann, struct fann_train_data*, unsigned int, unsigned int,
                          float, unsigned int epochs) {
  static_cast<FannPeer*>(fann_get_user_data(ann))->last_epoch = epochs;
  // Zero lets training continue; -1 would stop it.
  return 0;
}

}  // namespace

PeerTrainResult fann_peer_train_to(FannPeer* peer, double target, uint32_t max_epochs) {
  fann_set_training_algorithm(peer->ann, FANN_TRAIN_RPROP);
  fann_set_train_error_function(peer->ann, FANN_ERRORFUNC_TANH);
  fann_set_user_data(peer->ann, peer);
  fann_set_callback(peer->ann, count_epochs);
  peer->last_epoch = 0;
  fann_train_on_data(peer->ann, peer->data, max_epochs, 1, static_cast<float>(target));
  // This error was accumulated before the last epoch's weight update, so fann_peer_mse afterwards
  // can differ.
  return {peer->last_epoch, fann_get_MSE(peer->ann)};
}

double fann_peer_mse(FannPeer* peer) {
  fann_reset_MSE(peer->ann);
  return fann_test_data(peer->ann, peer->data);
}
