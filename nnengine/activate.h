// Activation of a built network (its vectors and initial weights) and the
// growth of one hidden layer that keeps every existing weight.
//
// Initial weights are drawn from frandom_range in weight order, layer by
// layer, so one generator seed gives one set of weights: sigmoid and
// exponential layers from [-0.1, 0.1), linear from [-0.01, 0.01), Kohonen
// from [0, 0.05); a radial-basis neuron takes its centre from [0.45, 0.55)
// and the width rbf_init_width(0.3, fan-in).
#pragma once

#include <cstdint>

#include "nnengine/network.h"

// Allocates the weight flags, weights, gradient, activations and deltas (in
// that order), sets NET_ACTIVATED and initialises the layers. 1 on success;
// 0 when already activated ("Network already activated") or when an
// allocation fails (what was allocated stays for kill_net).
int32_t activate_net(Network* net);

// Draws the initial weights of every layer after the input layer and clears
// their activations and deltas. 0 ("Network not activated") when the
// network is not activated. where is the location of an "Unknown neuron
// type" report.
int32_t init_layers(Network* net, const char* where);

// sqrt(-0.125 / log(p^(1/n))): the initial radial-basis width for fan-in n.
double rbf_init_width(double p, double n);

// True when expand_layer can grow layer at all: a layer after the input
// layer, of one dimension, with no D or F connections on it or on any later
// layer. expand_layer refuses every other layer; on one of these it fails
// only when the sizes pass NET_MAX_UNITS or an insertion fails.
bool layer_can_expand(const Layer* layer);

// Adds n neurons at the end of layer, keeping all existing weights: the new
// neurons and the next layer's new connections get weights from
// [-0.05, 0.05). The layer is renamed by its new count after its type and
// modifier letters ("R4" grows to "R5"), so a saved network reads back as
// the same network, and a grown last layer sets Network.nout. 1 when the
// network is consistent afterwards; 0 when refused (no network, not activated, no
// layer, the input layer, more than one dimension, n < 1, a size past
// NET_MAX_UNITS, or D or F connections on the layer or any later one, whose
// weight layout the growth cannot keep) or when an insertion fails.
int32_t expand_layer(Network* net, Layer* layer, uint32_t n);
