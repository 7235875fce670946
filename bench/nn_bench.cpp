// Timing of the engine's hot paths beside the same work done by FANN, the
// peer library (when the build found it):
//   eval    NN_Evaluate on a 19-10-8 sigmoid network loaded from a resume
//           file with an Environment (input scaling, output de-scaling),
//           against fann_run on the same network and weights;
//   epoch   one training epoch over 1000 patterns of that network
//           (epoch_error_gradient and one bep weight update), against
//           fann_train_epoch in batch mode (gradient and weight update);
//   getnumers  GetNumers on heater cycles, in calls per second;
//   training   the time to a stated mean squared error: TrainNetwork with
//           scg against FANN's default training (RPROP, fann_train_on_data)
//           from the same initial weights, on the 2-5-1 and 19-10-8
//           regression sets below, median of 5 seeds, with the number of
//           error-and-gradient evaluations each took.
// Every timing figure is the median of several timed batches, the
// project's and the peer's batches interleaved so that both see the same
// machine.
//
//   kelvor_bench                 the comparison table with ratios
//   kelvor_bench --training [E1 E2]  only the training figures, to the
//                                errors E1 (2-5-1) and E2 (19-10-8)
//   kelvor_bench --pair CASE PEER  one comparison of the table
//   kelvor_bench --calls CASE N  only sets CASE up and runs it N times
//                                (for instruction counts, bench/callgrind.sh)
//   kelvor_bench --gbench ...    the same cases under Google Benchmark
//                                (when installed), with its own flags
//   kelvor_bench --sse2 ...      any of the above with the SSE2 loops
//                                where the processor would take the
//                                four-lane (AVX2) ones
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "features/tamsel_api.h"
#include "nnengine/activate.h"
#include "nnengine/build_net.h"
#include "nnengine/engine_options.h"
#include "nnengine/environment.h"
#include "nnengine/net_file.h"
#include "nnengine/pattern_error.h"
#include "nnengine/propagate.h"
#include "nntrain/learning.h"
#include "nntrain/nn_embed.h"
#include "nntrain/option_table.h"
#include "support/error.h"
#include "support/numtext.h"
#include "support/pmath.h"
#include "support/random.h"
#include "support/wide_lanes.h"

#ifdef KELVOR_HAVE_FANN
#include "fann_peer.h"
#endif
#ifdef KELVOR_HAVE_BENCHMARK
#include <benchmark/benchmark.h>
#endif

namespace {

constexpr uint32_t NIN = 19, NHIDDEN = 10, NOUT = 8, NPATTERNS = 1000;
constexpr uint32_t NINPUTS = 64;  // input vectors cycled through by eval
constexpr uint32_t NCYCLES = 64;  // heater cycles cycled through by getnumers

// Weights uniform in [-0.1, 0.1) drawn from the project's generator with a
// fixed seed, the range activate_net gives sigmoid layers.
void draw_weights(Network* net, int32_t seed) {
  int32_t s = -seed;
  for (uint32_t i = 0; i < net->nweights; ++i) net->weights->data[i] = -0.1 + 0.2 * frandom0(&s);
}

Network* plain_net(const char* build, int32_t seed) {
  std::string text = build;
  Network* net = build_net(text.data());
  if (net == nullptr || !activate_net(net)) std::abort();
  draw_weights(net, seed);
  return net;
}

// --------------------------------------------------------------- eval

double eval_inputs[NINPUTS][NIN];
double eval_out[NOUT];

// Saves the 19,10,8 network with an Environment and loads it as the
// current network; the input vectors lie inside the Environment's ranges.
void setup_eval() {
  engine_state.verbose = 0;
  set_error(nullptr);
  Network* net = plain_net("19,10,8", 7);
  net->environment = alloc_environment(NIN + NOUT);
  for (uint32_t i = 0; i < NIN + NOUT; ++i) {
    net->environment->min[i] = -1.0 - i;
    net->environment->max[i] = 2.0 + i;
    net->environment->mean[i] = 0.5;
    net->environment->sdev[i] = 1.0;
  }
  char path[] = "/tmp/kelvor_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) std::abort();
  close(fd);
  if (!SaveResumeFile(net, path, option_table)) std::abort();
  kill_net(net);
  uint32_t nin = 0, nout = 0;
  if (!NN_Load(path, &nin, &nout) || nin != NIN || nout != NOUT) std::abort();
  unlink(path);
  int32_t s = -11;
  for (uint32_t v = 0; v < NINPUTS; ++v) {
    for (uint32_t j = 0; j < NIN; ++j) eval_inputs[v][j] = -1.0 - j + (3.0 + 2.0 * j) * frandom0(&s);
  }
}

double run_eval(int64_t n) {
  double sink = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    NN_Evaluate(eval_inputs[i % NINPUTS], NIN, eval_out, NOUT);
    sink += eval_out[0];
  }
  return sink;
}

// --------------------------------------------------------------- epoch

Network* epoch_net = nullptr;
Matrix* epoch_patterns = nullptr;

// 1000 rows of inputs in [0.1, 1) and targets in [0.1, 0.9), the ranges of
// scaled patterns.
Matrix* make_patterns(uint32_t rows, uint32_t nin, uint32_t nout, int32_t seed) {
  Matrix* m = alloc_matrix(static_cast<int32_t>(rows), static_cast<int32_t>(nin + nout));
  int32_t s = -seed;
  for (uint32_t r = 0; r < rows; ++r) {
    double* row = m->data + int64_t{r} * m->cols;
    for (uint32_t j = 0; j < nin; ++j) row[j] = 0.1 + 0.9 * frandom0(&s);
    for (uint32_t k = 0; k < nout; ++k) row[nin + k] = 0.1 + 0.8 * frandom0(&s);
  }
  return m;
}

void setup_epoch() {
  engine_state.verbose = 0;
  set_error(nullptr);
  if (epoch_net == nullptr) epoch_net = plain_net("19,10,8", 7);
  if (epoch_patterns == nullptr) epoch_patterns = make_patterns(NPATTERNS, NIN, NOUT, 3);
}

// One bep iteration: epoch_error_gradient over the patterns, then one
// weight update (no target is reached, no further epoch is run). The
// learning rate is small, so the weights stay where the timing began.
double run_epoch(int64_t n) {
  const double rate = LearningRate;
  LearningRate = 0.001;
  double sink = 0.0;
  for (int64_t i = 0; i < n; ++i) sink += bep(epoch_net, epoch_patterns, -1.0, 0);
  LearningRate = rate;
  return sink;
}

// --------------------------------------------------------------- getnumers

double cycles[NCYCLES][32];
FeatureRecord features;

// Sinusoidal responses of varying level, amplitude, phase lag and noise.
void setup_getnumers() {
  int32_t s = -5;
  for (uint32_t c = 0; c < NCYCLES; ++c) {
    const double level = 1000.0 + 4000.0 * frandom0(&s);
    const double amplitude = 0.05 + 0.4 * frandom0(&s);
    const double lag = 0.6 * frandom0(&s);
    for (uint32_t i = 0; i < 32; ++i) {
      const double phase = 6.283185307179586 * i / 32.0 - lag;
      const double wave = pm_exp(amplitude * (phase - 3.0) / 3.0) - 1.0;
      cycles[c][i] = level * (1.0 + wave + 0.01 * (frandom0(&s) - 0.5));
    }
  }
}

double run_getnumers(int64_t n) {
  double sink = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    GetNumers(cycles[i % NCYCLES], &features);
    sink += features.slope;
  }
  return sink;
}

// --------------------------------------------------------------- the peer

#ifdef KELVOR_HAVE_FANN
FannPeer* eval_peer = nullptr;
FannPeer* epoch_peer = nullptr;
double peer_out[NOUT];
const uint32_t sizes_19_10_8[3] = {NIN, NHIDDEN, NOUT};

void setup_fann_run() {
  if (eval_peer != nullptr) return;
  Network* net = plain_net("19,10,8", 7);
  eval_peer = fann_peer_create(sizes_19_10_8, 3, net->weights->data, net->nweights);
  kill_net(net);
  setup_eval();  // the same input vectors
}

double run_fann_run(int64_t n) {
  double sink = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    fann_peer_run(eval_peer, eval_inputs[i % NINPUTS], peer_out, NOUT);
    sink += peer_out[0];
  }
  return sink;
}

void setup_fann_epoch() {
  if (epoch_peer != nullptr) return;
  setup_epoch();
  Network* net = plain_net("19,10,8", 7);
  epoch_peer = fann_peer_create(sizes_19_10_8, 3, net->weights->data, net->nweights);
  kill_net(net);
  fann_peer_set_data(epoch_peer, epoch_patterns->data, NPATTERNS,
                     static_cast<uint32_t>(epoch_patterns->cols));
}

double run_fann_epoch(int64_t n) {
  double sink = 0.0;
  for (int64_t i = 0; i < n; ++i) sink += fann_peer_batch_epoch(epoch_peer, 0.001);
  return sink;
}

// The two libraries compute the same network: the largest difference of
// the outputs on the evaluation inputs with the same weights.
double peer_difference() {
  Network* net = plain_net("19,10,8", 7);
  FannPeer* peer = fann_peer_create(sizes_19_10_8, 3, net->weights->data, net->nweights);
  double largest = 0.0;
  for (uint32_t v = 0; v < NINPUTS; ++v) {
    propagate_net(net, eval_inputs[v], nullptr);
    fann_peer_run(peer, eval_inputs[v], peer_out, NOUT);
    const double* y = net->activations->data + NIN + NHIDDEN;
    for (uint32_t k = 0; k < NOUT; ++k) largest = std::max(largest, std::fabs(y[k] - peer_out[k]));
  }
  fann_peer_destroy(peer);
  kill_net(net);
  return largest;
}
#endif


// --------------------------------------------------------------- training

// Error-and-gradient evaluations of the training runs: the benchmark is
// linked with --wrap for epoch_error_gradient, so every call the training
// functions make passes through here.
int64_t gradient_evaluations = 0;

}  // namespace

// The linker's names for epoch_error_gradient(Network*, const Matrix*).
extern "C" double __real__Z20epoch_error_gradientP7NetworkPK6Matrix(Network* net,
                                                                   const Matrix* patterns);
extern "C" double __wrap__Z20epoch_error_gradientP7NetworkPK6Matrix(Network* net,
                                                                   const Matrix* patterns) {
  ++gradient_evaluations;
  return __real__Z20epoch_error_gradientP7NetworkPK6Matrix(net, patterns);
}

namespace {

constexpr uint32_t TRAIN_ROWS = 1000;
constexpr int TRAIN_SEEDS = 5;

// u uniform in [lo, hi) from the project's 15-bit generator, as
// tools/make_train_data.py draws it.
double uniform15(double lo, double hi) {
  return lo + (hi - lo) * rand15() / (RAND15_MAX + 1.0);
}

// The regression sets, made like the generator's sets (tools/
// make_train_data.py) from stated formulas with the project's 15-bit
// generator, before their six-decimal text:
//   2-5-1   the generator's "regress" rows: y = sin(x1) + 0.5 x2^2 + noise,
//           x1, x2 uniform in [-2, 2), noise uniform in [-0.05, 0.05),
//           drawn in that order, seed 1;
//   19-10-8 x1 .. x19 uniform in [-2, 2), then per target k = 0 .. 7 a
//           noise uniform in [-0.05, 0.05): y_k = sin(x_(2k+1)) +
//           0.25 x_(2k+2)^2 + 0.1 x_(17 + k mod 3) + noise, seed 1.
// Both are scaled as TrainNetwork sees them after AttachEnviroment and
// LoadPatternFile: inputs into [0.1, 1], targets into [0.1, 0.9].
struct TrainSet {
  const char* name;
  const char* build;
  uint32_t nin;
  uint32_t nout;
  double target;  // the stated mean squared error
  Matrix* patterns;
  Environment* environment;
};

void fill_regress(Matrix* m) {
  srand15(1);
  for (int32_t r = 0; r < m->rows; ++r) {
    double* row = m->data + int64_t{r} * m->cols;
    const double x1 = uniform15(-2.0, 2.0);
    const double x2 = uniform15(-2.0, 2.0);
    const double noise = uniform15(-0.05, 0.05);
    row[0] = x1;
    row[1] = x2;
    row[2] = std::sin(x1) + 0.5 * x2 * x2 + noise;
  }
}

void fill_wide(Matrix* m) {
  srand15(1);
  for (int32_t r = 0; r < m->rows; ++r) {
    double* row = m->data + int64_t{r} * m->cols;
    for (uint32_t j = 0; j < NIN; ++j) row[j] = uniform15(-2.0, 2.0);
    for (uint32_t k = 0; k < NOUT; ++k) {
      const double noise = uniform15(-0.05, 0.05);
      const double a = row[2 * k];
      const double b = row[2 * k + 1];
      row[NIN + k] = std::sin(a) + 0.25 * b * b + 0.1 * row[16 + k % 3] + noise;
    }
  }
}

TrainSet make_train_set(const char* name, const char* build, uint32_t nin, uint32_t nout,
                        double target, void (*fill)(Matrix*)) {
  Matrix* m = alloc_matrix(TRAIN_ROWS, static_cast<int32_t>(nin + nout));
  fill(m);
  Environment* env = make_environment(m);
  std::string text = build;
  Network* net = build_net(text.data());
  if (net == nullptr || env == nullptr || !activate_net(net)) std::abort();
  scale_patterns(net, "bench", m, env);
  kill_net(net);
  return {name, build, nin, nout, target, m, env};
}

struct TrainResult {
  double seconds;
  int64_t evaluations;
  double error;
};

// TrainNetwork(target, maxits, maxits, scg) from the weights of the seed;
// the evaluations include the epoch-0 point of the learning curve.
TrainResult train_ours(const TrainSet& set, int32_t seed, int32_t maxits) {
  Network* net = plain_net(set.build, seed);
  engine_state.epoch_counter = 0;
  char args[96];
  text_snprintf(args, sizeof args, "%.9g,%d,%d,scg", set.target, maxits, maxits);
  gradient_evaluations = 0;
  const auto start = std::chrono::steady_clock::now();
  train(net, set.patterns, args, nullptr, nullptr);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const int64_t evaluations = gradient_evaluations;
  const double error = mean_pattern_error(net, set.patterns);
  kill_net(net);
  return {elapsed.count(), evaluations, error};
}

#ifdef KELVOR_HAVE_FANN
// FANN's default training to the same error from the same weights: one
// error-and-gradient evaluation per epoch; the error is the one FANN
// stopped on (that of its last epoch).
TrainResult train_peer(const TrainSet& set, int32_t seed, uint32_t max_epochs) {
  Network* net = plain_net(set.build, seed);
  uint32_t sizes[8];
  uint32_t nlayers = 0;
  for (const Layer* layer = net->first_layer; layer != nullptr && nlayers < 8;
       layer = layer->next) {
    sizes[nlayers++] = layer->count;
  }
  FannPeer* peer = fann_peer_create(sizes, nlayers, net->weights->data, net->nweights);
  kill_net(net);
  fann_peer_set_data(peer, set.patterns->data, TRAIN_ROWS, static_cast<uint32_t>(set.patterns->cols));
  const auto start = std::chrono::steady_clock::now();
  const PeerTrainResult r = fann_peer_train_to(peer, set.target, max_epochs);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  fann_peer_destroy(peer);
  return {elapsed.count(), r.epochs, r.error};
}
#endif

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The mean squared error of predicting every target by its mean.
double error_of_the_mean(const TrainSet& set) {
  double sum = 0.0;
  for (uint32_t k = 0; k < set.nout; ++k) {
    double mean = 0.0;
    for (uint32_t r = 0; r < TRAIN_ROWS; ++r) mean += set.patterns->data[r * set.patterns->cols + set.nin + k];
    mean /= TRAIN_ROWS;
    for (uint32_t r = 0; r < TRAIN_ROWS; ++r) {
      const double d = set.patterns->data[r * set.patterns->cols + set.nin + k] - mean;
      sum += d * d;
    }
  }
  return sum / (double{TRAIN_ROWS} * set.nout);
}

void print_training(const TrainSet& set) {
  std::vector<double> t_ours, n_ours, e_ours, t_peer, n_peer, e_peer;
  int reached_ours = 0, reached_peer = 0;
  for (int i = 0; i < TRAIN_SEEDS; ++i) {
    const int32_t seed = 101 + i;
    const TrainResult a = train_ours(set, seed, 20000);
    t_ours.push_back(a.seconds);
    n_ours.push_back(static_cast<double>(a.evaluations));
    e_ours.push_back(a.error);
    if (a.error <= set.target) ++reached_ours;
#ifdef KELVOR_HAVE_FANN
    const TrainResult b = train_peer(set, seed, 20000);
    t_peer.push_back(b.seconds);
    n_peer.push_back(static_cast<double>(b.evaluations));
    e_peer.push_back(b.error);
    if (b.error <= set.target) ++reached_peer;
#endif
  }
  text_fprintf(stdout,
               "%s, %u rows, to MSE %g (error of the mean %.3g); median of %d seeds:\n"
               "%-42s %12s  %8s evals  %-7s  reached\n",
               set.name, TRAIN_ROWS, set.target, error_of_the_mean(set), TRAIN_SEEDS, "", "time",
               "", "MSE");
  text_fprintf(stdout, "%-42s %12.2f ms  %8.0f evals  %.3g  %d/%d\n", "  TrainNetwork scg",
               1e3 * median_of(t_ours), median_of(n_ours), median_of(e_ours), reached_ours,
               TRAIN_SEEDS);
  if (t_peer.empty()) {
    text_fprintf(stdout, "%-42s %12s    (FANN not found at build time)\n", "  peer", "-");
    return;
  }
  text_fprintf(stdout, "%-42s %12.2f ms  %8.0f evals  %.3g  %d/%d\n", "  FANN RPROP fann_train_on_data",
               1e3 * median_of(t_peer), median_of(n_peer), median_of(e_peer), reached_peer,
               TRAIN_SEEDS);
  text_fprintf(stdout, "%-42s %12.3f    (goal < 1)\n", "  ratio", median_of(t_ours) / median_of(t_peer));
}

// The stated errors: well below the error of predicting each target's mean
// (printed with the figures), and within FANN's reach on every seed in its
// 20000 epochs.
constexpr double kTarget251 = 0.001;
constexpr double kTarget19108 = 0.02;

int training_table(double target_251, double target_19108) {
  engine_state.verbose = 0;
  set_error(nullptr);
  print_training(make_train_set("2-5-1", "2,5,1", 2, 1, target_251, fill_regress));
  text_fprintf(stdout, "\n");
  print_training(make_train_set("19-10-8", "19,10,8", NIN, NOUT, target_19108, fill_wide));
  return 0;
}

// --------------------------------------------------------------- cases

struct Case {
  const char* name;
  const char* what;
  void (*setup)();
  double (*run)(int64_t n);
};

const Case cases[] = {
    {"eval", "NN_Evaluate 19-10-8, Environment", setup_eval, run_eval},
    {"epoch", "epoch_error_gradient + bep update, 1000 patterns", setup_epoch, run_epoch},
    {"getnumers", "GetNumers", setup_getnumers, run_getnumers},
#ifdef KELVOR_HAVE_FANN
    {"fann_run", "fann_run 19-10-8", setup_fann_run, run_fann_run},
    {"fann_epoch", "fann_train_epoch, batch, 1000 patterns", setup_fann_epoch, run_fann_epoch},
#endif
};

const Case* find_case(const char* name) {
  for (const Case& c : cases) {
    if (std::strcmp(c.name, name) == 0) return &c;
  }
  return nullptr;
}

double sink_total = 0.0;

// Seconds for n operations of the case.
double time_batch(const Case& c, int64_t n) {
  const auto start = std::chrono::steady_clock::now();
  sink_total += c.run(n);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

// Operations per batch so that a batch takes about 20 ms.
int64_t calibrate(const Case& c) {
  int64_t n = 1;
  for (;;) {
    const double t = time_batch(c, n);
    if (t > 0.005 || n > (int64_t{1} << 40)) return std::max<int64_t>(1, static_cast<int64_t>(n * 0.02 / t));
    n *= 4;
  }
}

// Median nanoseconds per operation of each case of the group, the batches
// of the cases interleaved.
std::vector<double> median_ns(const std::vector<const Case*>& group, int rounds) {
  std::vector<int64_t> n;
  for (const Case* c : group) {
    c->setup();
    n.push_back(calibrate(*c));
  }
  std::vector<std::vector<double>> samples(group.size());
  for (int r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < group.size(); ++i) {
      samples[i].push_back(time_batch(*group[i], n[i]) * 1e9 / static_cast<double>(n[i]));
    }
  }
  std::vector<double> medians;
  for (auto& s : samples) {
    std::sort(s.begin(), s.end());
    medians.push_back(s[s.size() / 2]);
  }
  return medians;
}

void print_pair(const char* project, const char* peer, double goal) {
  std::vector<const Case*> group{find_case(project)};
  if (peer != nullptr && find_case(peer) != nullptr) group.push_back(find_case(peer));
  const std::vector<double> ns = median_ns(group, 15);
  text_fprintf(stdout, "%-42s %12.1f ns\n", group[0]->what, ns[0]);
  if (group.size() < 2) {
    text_fprintf(stdout, "%-42s %12s    (FANN not found at build time)\n", "peer", "-");
    return;
  }
  text_fprintf(stdout, "%-42s %12.1f ns\n", group[1]->what, ns[1]);
  text_fprintf(stdout, "%-42s %12.3f    (goal <= %.2f)\n", "  ratio", ns[0] / ns[1], goal);
}

int comparison_table() {
  text_fprintf(stdout, "Engine against FANN (median of 15 interleaved batches)\n\n");
#ifdef KELVOR_HAVE_FANN
  setup_eval();
  text_fprintf(stdout, "same network, largest output difference: %.3g\n\n", peer_difference());
#endif
  print_pair("eval", "fann_run", 0.8);
  text_fprintf(stdout, "\n");
  print_pair("epoch", "fann_epoch", 0.8);
  text_fprintf(stdout, "\n");
  const std::vector<double> ns = median_ns({find_case("getnumers")}, 15);
  text_fprintf(stdout, "%-42s %12.1f ns  = %.0f calls/s  (goal >= 1000000)\n", "GetNumers", ns[0],
               1e9 / ns[0]);
  text_fprintf(stdout, "\n");
  return training_table(kTarget251, kTarget19108);
}

int calls_only(const char* name, const char* count) {
  const Case* c = find_case(name);
  if (c == nullptr) {
    std::fprintf(stderr, "no case %s\n", name);
    return 2;
  }
  c->setup();
  const int64_t n = std::strtoll(count, nullptr, 10);
  sink_total += c->run(n);
  std::printf("%s %lld %g\n", name, static_cast<long long>(n), sink_total);
  return 0;
}

#ifdef KELVOR_HAVE_BENCHMARK
int gbench(int argc, char** argv) {
  for (const Case& c : cases) {
    const Case* cp = &c;
    benchmark::RegisterBenchmark(c.what, [cp](benchmark::State& state) {
      cp->setup();
      for (auto _ : state) benchmark::DoNotOptimize(cp->run(1));
    });
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--sse2") == 0) {
    use_wide_lanes(false);
    argv[1] = argv[0];
    --argc;
    ++argv;
  }
  if (argc == 4 && std::strcmp(argv[1], "--calls") == 0) return calls_only(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--pair") == 0) {
    if (find_case(argv[2]) == nullptr || find_case(argv[3]) == nullptr) return 2;
    print_pair(argv[2], argv[3], 0.8);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--gbench") == 0) {
#ifdef KELVOR_HAVE_BENCHMARK
    return gbench(argc - 1, argv + 1);
#else
    std::fprintf(stderr, "Google Benchmark was not found at build time\n");
    return 2;
#endif
  }
  if (argc >= 2 && std::strcmp(argv[1], "--training") == 0) {
    const double t1 = argc >= 3 ? std::strtod(argv[2], nullptr) : kTarget251;
    const double t2 = argc >= 4 ? std::strtod(argv[3], nullptr) : kTarget19108;
    return training_table(t1, t2);
  }
  return comparison_table();
}
