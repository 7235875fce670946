// Genetic pattern-subset modelling is not in this build yet.
#include "nntrain/commands.h"
#include "nntrain/pending.h"

void model_command(char*) { command_not_available("Model"); }
