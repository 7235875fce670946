// Kohonen and spatio-temporal map training are not in this build yet.
#include "nntrain/commands.h"
#include "nntrain/pending.h"

void train_kohonen_network_command(char*) { command_not_available("TrainKohonenNetwork"); }
void train_spatio_temporal_network_command(char*) {
  command_not_available("TrainSpatioTemporalNetwork");
}
