// Supervised training is not in this build yet.
#include "nntrain/commands.h"
#include "nntrain/pending.h"

void train_network_command(char*) { command_not_available("TrainNetwork"); }
