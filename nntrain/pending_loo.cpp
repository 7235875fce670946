// Leave-one-out runs are not in this build yet.
#include "nntrain/commands.h"
#include "nntrain/pending.h"

void leaveoneout_command(char*) { command_not_available("LeaveOneOut"); }
