// The answer of a command that this build does not carry yet: a report
// through the reporter, and nothing changed.
#pragma once

#include "support/error.h"

inline void command_not_available(const char* command) {
  report_error("Command not available in this build", command, ERR_TEXT);
}
