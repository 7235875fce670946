// Timing of the engine's two hot paths: NN_Evaluate on a 19-input,
// 10-hidden, 8-output sigmoid network loaded from a resume file with an
// Environment, and one epoch of epoch_error_gradient over 1000 patterns.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "nnengine/activate.h"
#include "nnengine/build_net.h"
#include "nnengine/engine_options.h"
#include "nnengine/environment.h"
#include "nnengine/net_file.h"
#include "nnengine/pattern_error.h"
#include "nntrain/nn_embed.h"
#include "nntrain/option_table.h"
#include "support/error.h"
#include "support/numtext.h"

#ifdef KELVOR_HAVE_BENCHMARK
#include <benchmark/benchmark.h>
#endif

namespace {

constexpr uint32_t NIN = 19, NHIDDEN = 10, NOUT = 8, NPATTERNS = 1000;

Network* bench_net() {
  char text[] = "19,10,8";
  Network* net = build_net(text);
  if (net == nullptr || !activate_net(net)) std::abort();
  return net;
}

// Saves a 19,10,8 network with an Environment and makes it current.
void load_bench_net() {
  engine_state.verbose = 0;
  set_error(nullptr);
  Network* net = bench_net();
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
}

Matrix* bench_patterns() {
  Matrix* m = alloc_matrix(NPATTERNS, NIN + NOUT);
  uint32_t state = 12345;
  for (int32_t i = 0; i < m->rows * m->cols; ++i) {
    state = state * 1664525u + 1013904223u;
    m->data[i] = (state >> 8) / 16777216.0;
  }
  return m;
}

struct Inputs {
  double in[NIN];
  double out[NOUT];
  Inputs() {
    for (uint32_t i = 0; i < NIN; ++i) in[i] = 0.1 * i;
  }
};

}  // namespace

#ifdef KELVOR_HAVE_BENCHMARK

static void BM_NN_Evaluate(benchmark::State& state) {
  load_bench_net();
  Inputs io;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NN_Evaluate(io.in, NIN, io.out, NOUT));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_NN_Evaluate);

static void BM_EpochErrorGradient(benchmark::State& state) {
  set_error(nullptr);
  engine_state.verbose = 0;
  Network* net = bench_net();
  Matrix* patterns = bench_patterns();
  for (auto _ : state) benchmark::DoNotOptimize(epoch_error_gradient(net, patterns));
  state.SetItemsProcessed(state.iterations() * NPATTERNS);
  kill_matrix(patterns);
  kill_net(net);
}
BENCHMARK(BM_EpochErrorGradient)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

#else

template <typename F>
static void time_it(const char* name, int iterations, F&& body) {
  const auto start = std::chrono::steady_clock::now();
  double sink = 0.0;
  for (int i = 0; i < iterations; ++i) sink += body();
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  text_fprintf(stdout, "%-24s %12.1f ns per call  (%d calls, check %g)\n", name,
              elapsed.count() / iterations, iterations, sink);
}

int main() {
  load_bench_net();
  Inputs io;
  time_it("NN_Evaluate", 1000000, [&] {
    NN_Evaluate(io.in, NIN, io.out, NOUT);
    return io.out[0];
  });
  Network* net = bench_net();
  Matrix* patterns = bench_patterns();
  time_it("epoch_error_gradient", 2000, [&] { return epoch_error_gradient(net, patterns); });
  kill_matrix(patterns);
  kill_net(net);
  return 0;
}

#endif
