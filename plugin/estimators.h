// The network gas-concentration estimators of the filters "Ventrel plain",
// "Ventrel plain sqrt", "Ventrel relative" and "Ventrel relative sqrt", and
// what they share with the sinoid-pair estimators (plugin/sinoid_pair.h): the
// line conversion into a NetState, the network file names, the one-time
// network load of an instance, the fallback level and the order of the eight
// gas columns.
//
// An instance loads the resume file of the device of its first accepted line
// ("<data directory>\nets\N_<id>.net" and so on, the id in upper-case
// hexadecimal) with NN_Load, once, and evaluates every later line with
// NN_Evaluate. There is one current network for the whole process: every
// network instance evaluates with the network loaded last.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/net_state.h"

// Sets the header values (enabled to time_stamp) and all 64 entries of raw
// and value to 0.0. 1, or 0 when state is nullptr.
int32_t net_state_clear(NetState* state);
// net_state_clear, then the outputs and the fallback to 0.0, load_state to
// NET_NOT_LOADED, ni and no to 0. 1, or 0 when state is nullptr.
int32_t net_state_init(NetState* state);
// Decodes line into the state: device id, the estimate flag (bit 4 of the
// record flags), time stamp, humidity, temperature, absolute humidity and the
// line's samples. 1 when the decoder accepts the line; 0 with the state
// untouched otherwise.
int32_t record_to_net_state(NetState* state, const char* line);

// The four estimators: 1 when outputs holds a new result (from the network,
// or the fallback level raw[9] / 100 when the instance has no network or the
// line asks for no estimate), 0 when there is nothing to hand on (no state or
// line, a rejected line, or a failed evaluation; the outputs then keep their
// earlier values). Inputs: absolute humidity and 18 sample values, as they
// are (plain), square-rooted (plain_sqrt), or per sensor the group-5 value
// and five ratios to the group-1 value (relative, relative_sqrt).
int32_t estimate_plain(NetState* state, const char* line);          // N_<id>.net
int32_t estimate_plain_sqrt(NetState* state, const char* line);     // N1_<id>.net
int32_t estimate_relative(NetState* state, const char* line);       // N2_<id>.net
int32_t estimate_relative_sqrt(NetState* state, const char* line);  // N3_<id>.net

// ---------------------------------------------------------------------------
// Shared with the sinoid-pair estimators.

// Room for a network file name: the data directory and the longest name.
inline constexpr size_t NET_PATH_SIZE = 1040;

// Writes "<data_directory>\nets\<stem><id><extension>" into out, the id being
// device_id turned back into its 32-bit integer (low 32 bits) in upper-case
// hexadecimal without leading zeros; the backslashes are literal. 1, or 0
// (out empty) when the name does not fit size.
int32_t net_file_path(char* out, size_t size, const char* stem, double device_id,
                      const char* extension);

// The instance's load: NN_Load(path); a failure, or 80 or more inputs or
// outputs, sets NET_LOAD_FAILED; otherwise ni and no are stored and
// load_state becomes NET_LOADED. Returns the new load_state.
int32_t net_state_load(NetState* state, const char* path);

// Every output := fallback / 100 (not raised to 1.0).
void net_state_fallback(NetState* state);

// Runs the current network on inp (NET_VECTOR_SIZE values) into res
// (NET_VECTOR_SIZE values, cleared first, so outputs that the network lacks
// read 0.0). The number of outputs written, 0 when nothing could run.
int32_t net_evaluate(const double* inp, double* res);

// The network output that gas column k takes: "ether" 1, "MeOH" 3, "EtOH" 2,
// "CHCl3" 4, "IPA" 7, "NH3" 5, "Form" 6, "Aceton" 0.
extern const int32_t net_output_order[NET_OUTPUTS];

// outputs[k] := res[net_output_order[k]] (squared when square is set), then
// every output below 1.0 becomes 1.0; a NaN stays NaN.
void net_state_take_outputs(NetState* state, const double* res, bool square);
