// The build-string language from which networks are made.
//
// A build string is a list of layer texts separated by ',', from the input
// layer to the output layer, for example 8,R4:4,2. Each layer text is
// optional white space, a run of letters, then one to eight decimal
// dimensions separated by ':' (blanks and tabs may follow each one):
//   letters  E exponential, K Kohonen, L linear, N norm, R radial basis
//            (the last type letter wins; no letter: sigmoid), Q square the
//            inputs, W weighted distance, D also connect the layer before
//            the previous one, F connect all earlier neurons; any case.
//   dims     the neuron count is their product; only a first, lone
//            dimension may be 1.
// The input layer takes one dimension and ignores its letters; a norm text
// of 2 or more neurons builds no layer. Each layer is named by its text (at
// most 19 characters), so the names joined by ',' rebuild the network.
#pragma once

#include "nnengine/network.h"

// Builds the records of the network that text describes (not activated):
// counts, offsets, names. text is modified: every ',' that ends a layer
// text becomes a zero. None after a report with location "build_net()" for
// "Cannot create dimensions of zero", "Unneccesary unity dimension",
// "Cannot create multi-dim. input layers", "Need at least two layers" (also
// when the texts after the input layer build none, as in 8,N4) and
// "Network too large" (a neuron or weight count past NET_MAX_UNITS), or
// when memory runs out. The warnings "'W' modifier only for 'R' and 'K'
// neurons" and "Warning: Superfluous NORM units!" and the report of a
// skipped strange character do not stop the build.
Network* build_net(char* text);
