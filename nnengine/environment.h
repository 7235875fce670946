// Input and target scaling of a network: the Environment record (per
// pattern column the minimum, maximum, mean and standard deviation of the
// data the network was trained on), its construction from a pattern matrix,
// scale_patterns, which applies it to a pattern set by the ScalePatterns
// mode, and load_patterns, which reads a pattern file for a network.
#pragma once

#include <cstdint>

#include "support/matrix.h"

struct Network;

struct Environment {
  uint32_t n;     // columns: inputs first, then targets
  double* min;    // n values each, own getmem blocks
  double* max;
  double* mean;
  double* sdev;
};
static_assert(sizeof(Environment) == (sizeof(void*) == 8 ? 40 : 20), "Environment layout");

// A record with four uninitialised blocks of n doubles; none for n < 1, for
// n past NET_MAX_UNITS, or when an allocation fails (nothing is kept).
Environment* alloc_environment(uint32_t n);
// Frees the blocks and the record; none is ignored.
void free_environment(Environment* env);
// The column minima, maxima, means and standard deviations of m (computed
// into m by info_matrix); none when m is none, has fewer than 2 rows, or its
// statistics cannot be computed.
Environment* make_environment(Matrix* m);

// Scales patterns in place: inputs (the first Network.nin columns) by the
// ScalePatterns mode, targets (the next Network.nout) by min-max into
// [TargetLo, TargetHi], using the Environment entries of each column.
// 0, silently, when net or env is none, env has fewer columns than the
// pattern rows, or the rows are shorter than inputs plus targets. 1
// otherwise, also when a zero InputHi - InputLo or TargetHi - TargetLo
// forbids scaling ("Could not scale patterns" with where as its text, data
// left as they are). The mode and target messages are reported always.
int32_t scale_patterns(Network* net, const char* where, Matrix* patterns, const Environment* env);

// Reads the pattern file for net: short rows get zero target columns, and
// the set is scaled when ScalePatterns is on and the network has an
// Environment. The caller owns the result; none (after "No patterns found
// in") when net is none or the file gives no matrix. A file holding
// non-finite values ("nan", "inf", or a number too large for a double) is
// loaded as it is, after a report of how many there are and where the first
// stands ("<file> holds K non-finite values, the first in data row R,
// column C" at "load_patterns()", counted from 1 as the file shows them).
Matrix* load_patterns(Network* net, const char* file);
