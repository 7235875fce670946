// The toolkit's option table: the rows through which the option language
// sets the engine's variables and runs the toolkit's commands. Rows 0 to 24
// are the variables (nnengine/engine_options.h), rows 25 to 46 the commands
// (nntrain/commands.h), row 47 ends the table. The scanner takes the first
// row whose short or long name a token begins with, so the order of the
// rows is part of the language.
#pragma once

#include <cstdint>

#include "support/options.h"

// Rows of option_table, the end row included.
constexpr int32_t OPTION_TABLE_ROWS = 48;

extern const OptionEntry option_table[OPTION_TABLE_ROWS];
