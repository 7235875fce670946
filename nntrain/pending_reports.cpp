// The statistics, response, weight-vector and gradient reports are not in this build yet.
#include "nntrain/commands.h"
#include "nntrain/pending.h"

void pattern_statistics_command(char*) { command_not_available("PatternStatistics"); }
void flagged_pattern_statistics_command(char*) {
  command_not_available("Flagged PatternStatistics");
}
void gradients_command(char*) { command_not_available("Gradients"); }
void layer_response_value_command(char*) { command_not_available("LayerResponseValue"); }
void plot_weight_vector_command(char*) { command_not_available("PlotWeightVector"); }
void plot_all_weight_vectors_command(char*) { command_not_available("PlotAllWeightVectors"); }
