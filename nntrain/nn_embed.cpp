// NN_Load and NN_Evaluate.
#include "nntrain/nn_embed.h"

#include <cstring>

#include "nnengine/engine_options.h"
#include "nnengine/environment.h"
#include "nnengine/net_file.h"
#include "nnengine/network.h"
#include "nnengine/pattern_error.h"
#include "nntrain/option_table.h"
#include "support/error.h"
#include "support/lanes.h"

// Keeps one network and a one-row matrix in engine_state between calls: NN_Load fills both and
// NN_Evaluate reuses them, so a successful load has to come first. An evaluation copies the inputs
// into the row, scales them there, runs the network through pattern_error and reads the last
// layer's activations. Row and activations are shared, so evaluations must not overlap.
int NN_Load(const char* file, uint32_t* nin, uint32_t* nout) {
  engine_state.result_stream = nullptr;
  engine_state.logging_stream = nullptr;
  engine_state.plot_stream = nullptr;
  set_error(nullptr);
  if (file == nullptr || nin == nullptr || nout == nullptr) return 0;

  // The head of the file must never see the old network.
  kill_net(engine_state.current_net);
  // Cleared because the second kill_net below uses the same pointer: if the file's head sets no
  // network, a stale value would be freed twice.
  engine_state.current_net = nullptr;
  Network* net = LoadResumeFile(file, option_table);
  kill_net(engine_state.current_net);
  engine_state.current_net = net;
  if (net == nullptr) return 0;

  // The pattern set slot doubles as the evaluation buffer, so a set left by the file's head or an
  // earlier command is released here.
  kill_matrix(engine_state.pattern_set);
  engine_state.pattern_set = nullptr;
  const int64_t cols = int64_t{net->nin} + net->nout;
  Matrix* buffer = alloc_matrix(1, static_cast<int32_t>(cols));
  if (buffer == nullptr) return 0;
  std::memset(buffer->data, 0, static_cast<size_t>(cols) * sizeof(double));
  engine_state.pattern_set = buffer;
  *nin = net->nin;
  *nout = net->nout;
  return 1;
}

int NN_Evaluate(const double* in, uint32_t in_count, double* out, uint32_t out_count) {
  Network* net = engine_state.current_net;
  Matrix* buffer = engine_state.pattern_set;
  if (net == nullptr || buffer == nullptr || in == nullptr || out == nullptr) return 0;
  if (!(net->flags & NET_ACTIVATED) || net->first_layer == nullptr) return 0;
  const uint32_t nin = net->nin;
  const uint32_t nout = net->nout;
  if (in_count < nin || out_count < nout) return 0;
  const int64_t need = int64_t{nin} + nout;
  if (buffer->rows < 1 || buffer->cols < need || buffer->data == nullptr) return 0;

  const Environment* env = net->environment;
  const bool scaling = ScalePatterns != 0;
  const double target_range = TargetHi - TargetLo;
  // Checked before the row is touched. With 3 inputs and 2 outputs the mapping back reads columns
  // 3 and 4, so the Environment needs n of at least 5.
  if (scaling && (target_range == 0.0 || (env != nullptr && int64_t{env->n} < need))) return 0;

  double* row = buffer->data;
  std::memcpy(row, in, nin * sizeof(double));
  // Scaling works on the buffer itself, so the target part is zeroed anew on each call.
  std::memset(row + nin, 0, nout * sizeof(double));
  if (scaling && env != nullptr) scale_patterns(net, "<NN_Evaluate>", buffer, env);
  pattern_error(net, row, nullptr);

  const double* y = net->activations->data + last_layer(net)->first_neuron;
  if (!scaling) {
    std::memcpy(out, y, nout * sizeof(double));
    return static_cast<int>(nout);
  }
  // v = (y - TargetLo) / (TargetHi - TargetLo), then with an Environment
  // v * (max_c - min_c) + min_c of the target column c = nin + k; two
  // outputs at a time where the processor has two lanes, the same
  // operations in each.
  const double target_lo = TargetLo;
  // Shared by both loops: with 5 outputs the pairs cover 0 to 3 and the scalar loop finishes 4.
  uint32_t k = 0;
#ifdef KELVOR_HAVE_LANES
  const Lanes lo = lanes_kept(target_lo);
  const Lanes range = lanes_kept(target_range);
  if (env != nullptr) {
    const double* mn = env->min + nin;
    const double* mx = env->max + nin;
    for (; k + 2 <= nout; k += 2) {
      const Lanes v = (Lanes::load(y + k) - lo) / range;
      const Lanes m = Lanes::load(mn + k);
      (v * (Lanes::load(mx + k) - m) + m).store(out + k);
    }
  } else {
    for (; k + 2 <= nout; k += 2) ((Lanes::load(y + k) - lo) / range).store(out + k);
  }
#endif
  for (; k < nout; ++k) {
    // With targets in 0.1 to 0.9, y = 0.5 gives 0.5; a column range of 10 to 30 turns that into
    // 20.
    double v = (y[k] - target_lo) / target_range;
    if (env != nullptr) {
      const uint32_t c = nin + k;
      v = v * (env->max[c] - env->min[c]) + env->min[c];
    }
    out[k] = v;
  }
  return static_cast<int>(nout);
}
