// Leave-one-out runs: for each pattern of a range in turn, the pattern is
// taken out of the pattern set (the held row), the network is put back to
// the state it had when the run began (read back from "loo.net"), a command
// of the option language runs one or more times, and after each repeat the
// held pattern's statistics row is appended to that repeat's result file.
// At the end the pattern set holds all its patterns again, exactly as it
// began (values, ids, times, order and selection mask).
#pragma once

#include <cstdint>

#include "nnengine/network.h"
#include "support/matrix.h"
#include "support/options.h"

// The network file that carries the network from fold to fold; it is
// written in the working directory and stays there.
constexpr const char* LOO_NET_FILE = "loo.net";

// The longest command string of the LeaveOneOut command, in characters.
constexpr int32_t LOO_COMMAND_MAX = 79;

// Size of fold_name_buffer: a base of 75 characters, the longest suffix
// (".l" and the ten digits of the largest repeat) and the terminator.
constexpr int32_t FOLD_NAME_SIZE = 75 + 12 + 1;
extern char fold_name_buffer[FOLD_NAME_SIZE];

// The name of a repeat's result file: name itself for a repeat below 1;
// otherwise at most the first 75 characters of name, cut at their last dot
// (unless a slash or a backslash follows that dot) and given ".l%2.2d" with
// the repeat: stats.txt, 1 -> stats.l01; ../stats, 3 -> ../stats.l03. The
// text is built in fold_name_buffer, which the next call overwrites.
const char* fold_file_name(const char* name, int32_t repeat);

// One run over the folds offset .. offset + number - 1 (all from offset on
// for a negative number, never past the last row), each running command
// (writable option-language text, scanned in place once per repeat and
// fold) repeats times through table. netp refers to the current network,
// which each fold replaces by the one read from "loo.net"; patterns is the
// pattern set. Every repeat's command works on its own copy of the set
// without the held pattern (the copy is made current as
// EngineState.pattern_set and discarded afterwards), so nothing the command
// does can reach the set itself. The result stream is unset while the run
// goes on (its header is written and the stream closed at the start) and
// reopened on result_file_name at the end. 1 after a run, 0 when refused
// ("Network not activated", "Can't handle less than 2 patterns", "No
// training function", "Offset N outside the set of R patterns", the reports
// of pattern_set_fits and pattern_values_finite for rows shorter than the
// network's inputs and targets or a non-finite value among them, "Memory
// allocation error", location "leaveoneout()"). A run started from inside
// a fold's command is refused ("Run already in progress").
int32_t leaveoneout(Network** netp, Matrix* patterns, int32_t offset, int32_t number,
                    int32_t repeats, char* command, const OptionEntry* table);

// Clears the fold-name buffer and the running mark.
void reset_leaveoneout_state();
