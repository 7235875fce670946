// Supervised training: the learning functions, the method table that finds
// them by name, and the training driver behind the TrainNetwork command.
// A learning function trains a network in place on the selected rows of a
// pattern set and runs at most epochs + 1 iterations. Its result is the
// error it reached (>= 0), that error negated when the MAXITS limit stopped
// it (scg also negates it when its gradient vanished), or -2.0 when it
// cannot run; callers test -2.0 alone as the failure mark. The learning
// functions keep process-wide work vectors and are not re-entrant.
#pragma once

#include <cstdint>

#include "nnengine/network.h"
#include "support/matrix.h"

using LearningFunction = double (*)(Network* net, Matrix* patterns, double target, int epochs);

struct TrainMethod {
  const char* name;  // nullptr in the end row
  LearningFunction function;
};

// "sab", "bep", "scg", then the end row.
extern const TrainMethod method_table[4];

// The function of the first row whose name equals name exactly
// (case-sensitive), or nullptr.
LearningFunction find_method(const char* name);

double scg(Network* net, Matrix* patterns, double target, int epochs);
double bep(Network* net, Matrix* patterns, double target, int epochs);
double sab(Network* net, Matrix* patterns, double target, int epochs);

// The method name of the last TrainNetwork text (79 characters at most).
extern char training_method_name[80];

// The TrainNetwork command: args is "error,maxits,interval,method"; test
// and monitor may be nullptr.
void train(Network* net, Matrix* patterns, char* args, Matrix* test, Matrix* monitor);
