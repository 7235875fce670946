// The estimators of sinoid pairs: a line with 32 samples of sensor S0's
// sinusoidal heater cycle and, close after it, the line with 32 samples of
// S2. estimate_sinoids feeds a 67-input network (file N4_<id>.net) with the
// absolute humidity, the two half means and the 64 samples divided by their
// half's mean; estimate_sinoids_rbfsig feeds a network (N5_<id>.NET) with
// the humidity, the two means and one radial-basis activation per centre of
// the centre file N5_<id>.VEC; extract_rbfsig_data leaves the 67-value row
// in the state without any network.
//
// Pairing keeps process-wide state: one copy of the last S0 line and of the
// last S2 line with their times, shared by the three routines, and one set
// of flags per routine, shared by all its instances (two "Ventrel sinoids
// rbfsig" filters, or such a filter and the plot analyser, pair over one
// flag record).
#pragma once

#include <cstdint>

#include "plugin/net_state.h"
#include "support/matrix.h"

// Longest line the pairing store keeps (a longer line is cut; every layout
// that pairs ends well before).
inline constexpr int32_t PAIR_LINE_SIZE = 300;  // 299 characters and the terminator

// The flags of one routine, each 0 or 1.
struct PairFlags {
  int32_t s0_pending;   // an S0 line is stored and waits for its partner
  int32_t s2_ready;     // an S2 line is stored and accepted for pairing
  int32_t paired;       // a standby pair is complete (not used by estimate_sinoids)
  int32_t pair_enable;  // the pair asks for an estimate: NetState.enabled
};
static_assert(sizeof(PairFlags) == 16);

// The pairing store, all zero at load time. The times are the 8 hexadecimal
// digits of the line's time field read as a 32-bit value and sign-extended.
extern char s0_line[PAIR_LINE_SIZE];
extern char s2_line[PAIR_LINE_SIZE];
extern int64_t s0_time;
extern int64_t s2_time;
extern PairFlags sinoid_pair_flags;  // estimate_sinoids
extern PairFlags rbfsig_pair_flags;  // estimate_sinoids_rbfsig (filter 24, plot analyser)
extern PairFlags extract_pair_flags; // extract_rbfsig_data

// The centres of the N5_ network: one row per centre, columns 0 to 63 its
// coordinates and column 64 its width. Replaced by every N5_ load attempt
// (successful or not), nullptr before the first or after one that read none.
extern Matrix* rbf_centres;

// 1 when outputs holds a new result (the squared network outputs in gas-8
// order, or the fallback level raw[4] / 100 of the S0 line), 0 when the line
// completes no pair or the evaluation failed. The network must have exactly
// 67 inputs and 8 outputs.
int32_t estimate_sinoids(NetState* state, const char* line);
// As estimate_sinoids with the radial-basis inputs; the network must have
// (rows of the centre file) + 3 inputs and 8 outputs, and the centre file at
// least 65 columns.
int32_t estimate_sinoids_rbfsig(NetState* state, const char* line);
// 67 when rbfsig_row holds a new row (AH, AVG0, AVG2, the 32 S0 ratios, the
// 32 S2 ratios or 0.0 without an S2 half), else 0.
int32_t extract_rbfsig_data(NetState* state, const char* line);
