// Incremental approximation is not in this build yet.
#include "nntrain/commands.h"
#include "nntrain/pending.h"

void approx(char*) { command_not_available("Approximate"); }
