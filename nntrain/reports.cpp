// Statistics tables, layer responses, weight vectors and derivative tables,
// and the handlers of their commands.
#include "nntrain/reports.h"

#include <cinttypes>
#include <cstring>

#include "nnengine/engine_options.h"
#include "nnengine/pattern_checks.h"
#include "nnengine/pattern_error.h"
#include "nntrain/arg_scan.h"
#include "nntrain/commands.h"
#include "support/error.h"
#include "support/fileio.h"
#include "support/memory.h"
#include "support/numprint.h"
#include "support/numtext.h"

constinit GradientsWork gradients_work = {nullptr, 0};

namespace {

// Width and decimals of every value of the statistics tables.
constexpr int32_t VALUE_WIDTH = 10;
constexpr int32_t VALUE_DECIMALS = 6;
// The relative error of a zero target, as wide as a value.
constexpr const char* NO_RELATIVE_ERROR = " *********";
constexpr const char* OUTPUT_GROUP_HEADS = "output    target    error     relative% ";

bool usable(const Network* net) {
  return net != nullptr && (net->flags & NET_ACTIVATED) != 0 && last_layer(net) != nullptr;
}

// A set whose rows hold every input and target of net, so a forward pass and
// the targets of any row stay inside it.
bool rows_fit(const Network* net, const Matrix* patterns) {
  if (patterns == nullptr || patterns->rows < 0) return false;
  if (patterns->rows > 0 && patterns->data == nullptr) return false;
  return int64_t{patterns->cols} >= supervised_columns(net);
}

// The same test for a report over the whole set: a set that is there but
// too narrow is reported at where before the report is skipped.
bool set_fits(const Network* net, const Matrix* patterns, const char* where) {
  return pattern_set_fits(patterns, supervised_columns(net), "training set", where);
}

const double* row_of(const Matrix* m, int32_t r) { return m->data + int64_t{r} * m->cols; }

// The layer index rule of every report: index steps from the input layer,
// stopping at the last layer; a negative index selects the last layer.
Layer* select_layer(const Network* net, int32_t index) {
  Layer* layer = net->first_layer;
  if (index < 0) return last_layer(net);
  for (int32_t i = 0; i < index && layer->next != nullptr; ++i) layer = layer->next;
  return layer;
}

// An output or target value as the tables show it: with ScalePatterns on,
// mapped back from [TargetLo, TargetHi] to the unit range and, when env has
// the value's column, onto that column's range.
double descale(double v, const Environment* env, uint32_t column) {
  if (ScalePatterns == 0) return v;
  v = (v - TargetLo) / (TargetHi - TargetLo);
  if (env != nullptr && column < env->n) v = v * (env->max[column] - env->min[column]) + env->min[column];
  return v;
}

// 1 when an input lies outside [InputLo, InputHi], plus 2 when a later
// column lies outside [TargetLo, TargetHi], as the values stand in the set.
int32_t row_flags(const Network* net, const Matrix* patterns, int32_t r) {
  const double* row = row_of(patterns, r);
  int32_t flags = 0;
  for (uint32_t c = 0; c < net->nin; ++c) {
    if (row[c] < InputLo || row[c] > InputHi) flags |= 1;
  }
  for (int64_t c = net->nin; c < patterns->cols; ++c) {
    if (row[c] < TargetLo || row[c] > TargetHi) flags |= 2;
  }
  return flags;
}

// The label fields of a row: its id and its time (lower 32 bits), each when
// the set has them.
void write_row_labels(FILE* out, const Matrix* patterns, int32_t r) {
  if (patterns->id != nullptr) text_fprintf(out, "?%08" PRIX32 " ", patterns->id[r]);
  if (patterns->time != nullptr) {
    text_fprintf(out, "@%08" PRIX32 " ", static_cast<uint32_t>(patterns->time[r]));
  }
}

// Forward pass of row r, then the four values of every output; flags >= 0
// adds the flag field after each output group.
void write_output_groups(FILE* out, Network* net, const Matrix* patterns, const Environment* env,
                         int32_t r, int32_t flags) {
  const double* row = row_of(patterns, r);
  pattern_error(net, row, nullptr);
  const double* y = net->activations->data + last_layer(net)->first_neuron;
  for (uint32_t j = 0; j < net->nout; ++j) {
    const uint32_t column = net->nin + j;
    const double output = descale(y[j], env, column);
    const double target = descale(row[column], env, column);
    const double error = output - target;
    ffpout(out, output, VALUE_WIDTH, VALUE_DECIMALS);
    ffpout(out, target, VALUE_WIDTH, VALUE_DECIMALS);
    ffpout(out, error, VALUE_WIDTH, VALUE_DECIMALS);
    if (target == 0.0) {
      std::fputs(NO_RELATIVE_ERROR, out);
    } else {
      ffpout(out, 100.0 * error / target, VALUE_WIDTH, VALUE_DECIMALS);
    }
    if (flags >= 0) text_fprintf(out, "  %3d", flags);
  }
}

// Reports a scan failure of a report's argument text.
void report_invalid(const char* args, const char* where) {
  report_error(args != nullptr ? args : "", where, ERR_TEXT);
}

}  // namespace

void pattern_statistics(Network* net, Matrix* patterns, Environment* env, int32_t flagged) {
  FILE* out = engine_state.result_stream;
  if (out == nullptr || !usable(net) || !set_fits(net, patterns, "pattern_statistics()")) return;
  const int64_t columns = int64_t{net->nin} + net->nout;
  if (env != nullptr && env->n < columns) env = nullptr;

  std::fputs("#   ", out);
  if (patterns->id != nullptr) std::fputs("ID_number ", out);
  if (patterns->time != nullptr) std::fputs("Timestamp ", out);
  std::fputs("  ", out);
  for (uint32_t j = 0; j < net->nout; ++j) {
    std::fputs(OUTPUT_GROUP_HEADS, out);
    if (flagged) std::fputs("flg ", out);
  }
  std::fputs("\n", out);

  for (int32_t r = 0; r < patterns->rows; ++r) {
    const int32_t flags = flagged ? row_flags(net, patterns, r) : -1;
    text_fprintf(out, "%3d ", r);
    write_row_labels(out, patterns, r);
    write_output_groups(out, net, patterns, env, r, flags);
    std::fputs("\n", out);
  }
}

void pattern_statistics_row(Network* net, Matrix* patterns, Environment* env, int32_t row) {
  FILE* out = engine_state.result_stream;
  if (out == nullptr || !usable(net) || !rows_fit(net, patterns)) return;
  if (row < 0 || row >= patterns->rows) return;
  if (env != nullptr && env->n < static_cast<uint32_t>(patterns->cols)) env = nullptr;
  write_row_labels(out, patterns, row);
  write_output_groups(out, net, patterns, env, row, -1);
  std::fputs("\n", out);
}

void layer_response_value(Network* net, Matrix* patterns, char* args) {
  int32_t index = 0;
  if (scan_int_fields(args, &index, 1, nullptr) != 1) {
    report_invalid(args, "layer_response_value() - Invalid parameter");
    return;
  }
  FILE* out = engine_state.result_stream;
  if (out == nullptr || !usable(net) || !set_fits(net, patterns, "layer_response_value()")) return;
  const Layer* layer = select_layer(net, index);
  text_fprintf(out, "# Response value(s) of layer %" PRId32 "\n", index);
  const double* act = net->activations->data + layer->first_neuron;
  for (int32_t r = 0; r < patterns->rows; ++r) {
    pattern_error(net, row_of(patterns, r), nullptr);
    for (uint32_t k = 0; k < layer->count; ++k) text_fprintf(out, " %f", act[k]);
    std::fputs("\n", out);
  }
}

void extract_weight_vector(Network* net, char* args) {
  int32_t index[2] = {0, 0};
  if (scan_int_fields(args, index, 2, nullptr) != 2 || index[0] < 1) {
    report_invalid(args, "extract_weight_vector() - Invalid parameter(s)");
    return;
  }
  FILE* out = engine_state.plot_stream;
  if (out == nullptr || !usable(net)) return;
  const Layer* layer = select_layer(net, index[0]);
  const int32_t neuron = index[1];
  if (neuron < 0 || static_cast<uint32_t>(neuron) >= layer->count) return;
  const uint32_t fan_in = layer_fan_in(layer);
  const double* w = net->weights->data + layer->first_weight +
                    uint64_t{static_cast<uint32_t>(neuron)} * (uint64_t{fan_in} + 1);
  text_fprintf(out, "\" wv(%" PRId32 ",%" PRId32 ")\n", index[0], neuron);
  for (uint32_t i = 0; i < fan_in; ++i) text_fprintf(out, "%f %f\n", static_cast<double>(i), w[i]);
  std::fputs("\n", out);
}

void extract_all_wvectors(Network* net, char* args) {
  int32_t index = 0;
  if (scan_int_fields(args, &index, 1, nullptr) != 1 || index < 1) {
    report_invalid(args, "extract_all_wvectors() - Invalid parameter(s)");
    return;
  }
  FILE* out = engine_state.plot_stream;
  if (out == nullptr || !usable(net)) return;
  const Layer* layer = select_layer(net, index);
  if (layer->count < 1) return;
  const uint32_t fan_in = layer_fan_in(layer);
  text_fprintf(out, "\" wvecs[%" PRId32 "][%" PRIu32 "]\n", index, layer->count);
  const double* w = net->weights->data + layer->first_weight;
  for (uint32_t k = 0; k < layer->count; ++k, w += uint64_t{fan_in} + 1) {
    for (uint32_t i = 0; i < fan_in; ++i) text_fprintf(out, " %f", w[i]);
    std::fputs("\n", out);
  }
  std::fputs("\n", out);
}

void gradients(Network* net, Matrix* patterns, FILE* stream) {
  if (!usable(net) || !set_fits(net, patterns, "gradients()")) return;
  FILE* out = stream != nullptr ? stream : stdout;
  const uint32_t hidden = net->nneurons - net->nin;
  if (gradients_work.stamp < hidden) {
    void* grown = getmem_array(gradients_work.values, hidden, sizeof(double));
    if (grown == nullptr) {
      gradients_work.stamp = 0;
      return;
    }
    gradients_work.values = static_cast<double*>(grown);
    gradients_work.stamp = hidden;
  }
  double* acc = gradients_work.values;
  // The last layer's neurons close the accumulator.
  const uint32_t first_output = hidden - net->nout;
  for (uint32_t t = 0; t < net->nout; ++t) {
    text_fprintf(out, "# target nr %" PRIu32 ":\n", t);
    for (int32_t r = 0; r < patterns->rows; ++r) {
      pattern_error(net, row_of(patterns, r), nullptr);
      for (uint32_t i = 0; i < net->nin; ++i) {
        std::memset(acc, 0, size_t{hidden} * sizeof(double));
        input_sensitivity(net, acc, static_cast<int32_t>(i));
        text_fprintf(out, " % 8.6f", acc[first_output + t]);
      }
      std::fputs("\n", out);
    }
    std::fputs("\n", out);
  }
}

void reset_reports_state() {
  freemem(gradients_work.values);
  gradients_work = {nullptr, 0};
}

namespace {

// A report command writes nothing without an activated network or, for the
// reports on the patterns, without a pattern set; it says so.
bool report_can_run(const char* where, bool needs_patterns) {
  if (!usable(engine_state.current_net)) {
    report_error("Network not activated", where, ERR_TEXT);
    return false;
  }
  if (needs_patterns && engine_state.pattern_set == nullptr) {
    report_error("No pattern set", where, ERR_TEXT);
    return false;
  }
  return true;
}

}  // namespace

void pattern_statistics_command(char* name) {
  result_file_command(name);
  Network* net = engine_state.current_net;
  if (!report_can_run("pattern_statistics()", true)) return;
  pattern_statistics(net, engine_state.pattern_set, net->environment, 0);
}

void flagged_pattern_statistics_command(char* name) {
  result_file_command(name);
  Network* net = engine_state.current_net;
  if (!report_can_run("pattern_statistics()", true)) return;
  pattern_statistics(net, engine_state.pattern_set, net->environment, 1);
}

void gradients_command(char* name) {
  FILE* stream = nullptr;
  if (name != nullptr && name[0] != '\0') stream = MyOpenFile(name, "w");
  if (report_can_run("gradients()", true)) {
    gradients(engine_state.current_net, engine_state.pattern_set, stream);
  }
  if (stream != nullptr) MyCloseFileNamed(stream, name);
}

void layer_response_value_command(char* text) {
  if (!report_can_run("layer_response_value()", true)) return;
  layer_response_value(engine_state.current_net, engine_state.pattern_set, text);
}

void plot_weight_vector_command(char* text) {
  if (!report_can_run("extract_weight_vector()", false)) return;
  extract_weight_vector(engine_state.current_net, text);
}

void plot_all_weight_vectors_command(char* text) {
  if (!report_can_run("extract_all_wvectors()", false)) return;
  extract_all_wvectors(engine_state.current_net, text);
}
