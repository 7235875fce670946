// The plug-in's two calls into the engine: NN_Load makes the network of a
// resume file the current network and prepares a one-row evaluation
// buffer; NN_Evaluate runs one input vector through it, scaling the inputs
// by the network's Environment and mapping the outputs back to the units of
// the training targets. Both work on the one process-wide EngineState, so
// a later NN_Load replaces the network under every earlier caller. They
// live with the option table because loading a resume file runs its head's
// option and command lines through it.
#pragma once

#include <cstdint>

// Detaches the result, logging and plot streams (without closing them),
// switches reports off (set_error with no stream), frees the current
// network, then loads the resume file: 1 with Network.nin and Network.nout
// stored through nin and nout when it gave an activated network and the
// evaluation buffer exists; 0 otherwise (also for a none argument). After a
// failed load there is no current network. A network that the file's head
// built or loaded is freed before the file's own network replaces it.
int NN_Load(const char* file, uint32_t* nin, uint32_t* nout);

// Evaluates the current network on in[0 .. Network.nin - 1] and writes
// Network.nout values to out; returns Network.nout. in_count and out_count
// are the capacities of the two arrays. 0 (nothing written) when there is
// no current network or evaluation buffer, the network is not activated,
// a pointer is none, a capacity is too small, or, while ScalePatterns is
// on, TargetHi equals TargetLo or the Environment has fewer columns than
// inputs plus outputs. Allocates nothing.
int NN_Evaluate(const double* in, uint32_t in_count, double* out, uint32_t out_count);
