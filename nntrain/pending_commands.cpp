// Handlers of the training, map, approximation, modelling, leave-one-out
// and report commands that this build does not carry yet. Each says so
// through the reporter and changes nothing.
#include "nntrain/commands.h"
#include "support/error.h"

namespace {

void not_available(const char* command) {
  report_error("Command not available in this build", command, ERR_TEXT);
}

}  // namespace

void train_network_command(char*) { not_available("TrainNetwork"); }
void approx(char*) { not_available("Approximate"); }
void model_command(char*) { not_available("Model"); }
void leaveoneout_command(char*) { not_available("LeaveOneOut"); }
void train_kohonen_network_command(char*) { not_available("TrainKohonenNetwork"); }
void train_spatio_temporal_network_command(char*) {
  not_available("TrainSpatioTemporalNetwork");
}
void pattern_statistics_command(char*) { not_available("PatternStatistics"); }
void flagged_pattern_statistics_command(char*) { not_available("Flagged PatternStatistics"); }
void gradients_command(char*) { not_available("Gradients"); }
void layer_response_value_command(char*) { not_available("LayerResponseValue"); }
void plot_weight_vector_command(char*) { not_available("PlotWeightVector"); }
void plot_all_weight_vectors_command(char*) { not_available("PlotAllWeightVectors"); }
