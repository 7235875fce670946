// The forward pass: the outputs of a network for one input vector, layer by
// layer, by the response of each neuron type. For neuron k of a layer with
// fan-in f, inputs x and weight block w (w[f] the bias or width),
// s = sum x[i] w[i] (Q: sum x[i]^2 w[i]) and d = sq_distance(x, w, f, Q)
// (W: weighted_sq_distance):
//   sigmoid      1 / (1 + exp(-(s + w[f])))
//   linear       s + w[f]
//   radial basis exp(d / (-2 (0.1 + w[f]^2)))
//   exponential  exp(-d)
//   norm         sum x[i]^2 (no weights)
//   Kohonen      d, or exp(-d / w[f]) while Kohonen2RBFtransform is 1
#pragma once

#include "nnengine/network.h"

// Copies the Network.nin input values into the first activations and
// evaluates the layers after the input layer in order up to and including
// stop (all of them when stop is none). Returns the last layer evaluated
// (the input layer when stop is the input layer); none when the network is
// none, not activated or has no layers. Allocates nothing.
Layer* propagate_net(Network* net, const double* input, const Layer* stop);

// Writes the outputs of one Kohonen layer from the activations of its
// inputs. A zero width, under the transform, gives the limit of
// exp(-d / width): 1 for d = 0, else 0.
void kohonen_response(Network* net, const Layer* layer);
