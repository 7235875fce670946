// The four-lane layer sums against the two-lane ones and against a plain
// per-neuron oracle (one ascending scalar sum, then the finish), bit for
// bit: whole forward passes over a table of layer kinds, fan-ins and
// counts, and the four-lane entry points alone on weights and inputs at
// every alignment, in buffers sized exactly so that the address sanitizer
// sees any read outside the layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nnengine/engine_options.h"
#include "nnengine/propagate.h"
#include "nnengine/propagate_wide.h"
#include "nn_test_util.h"
#include "support/pmath.h"
#include "support/wide_lanes.h"

using namespace nntest;

namespace {

// Whether a and b are the same double: equal bits, or both NaN (whose
// payload the order of an addition's operands may choose).
bool same(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Mostly ordinary values, with zeros, tiny and huge magnitudes of either
// sign among them (some sums overflow to infinity).
double random_value(std::mt19937_64& gen) {
  std::uniform_real_distribution<double> unit(-2.0, 2.0);
  switch (gen() % 10) {
    case 0: return 0.0;
    case 1: return unit(gen) * 1e-300;
    case 2: return unit(gen) * 1e150;
    case 3: return -0.0;
    default: return unit(gen);
  }
}

enum class Sum { PRODUCT, DISTANCE, WEIGHTED };
enum class Finish { SUM, PLUS_BIAS, SIGMOID_ARGUMENT, RBF_ARGUMENT, MINUS_SUM };

// The finished sum of one neuron, added the plain way: s from 0.0 upwards
// over the inputs in order, then the finish with the last weight.
double oracle_sum(Sum sum, Finish finish, bool q, const double* x, const double* w, int64_t f) {
  double s = 0.0;
  for (int64_t i = 0; i < f; ++i) {
    const double xt = q ? x[i] * x[i] : x[i];
    double term = 0.0;
    switch (sum) {
      case Sum::PRODUCT: term = xt * w[i]; break;
      case Sum::DISTANCE: term = (xt - w[i]) * (xt - w[i]); break;
      case Sum::WEIGHTED: term = (xt * (xt - w[i])) * (xt * (xt - w[i])); break;
    }
    s = s + term;
  }
  const double b = w[f];
  switch (finish) {
    case Finish::SUM: return s;
    case Finish::PLUS_BIAS: return s + b;
    case Finish::SIGMOID_ARGUMENT: return -(s + b);
    case Finish::RBF_ARGUMENT: return s / (-2.0 * (0.1 + b * b));
    case Finish::MINUS_SUM: return -s;
  }
  return 0.0;
}

// A layer kind as the network text writes it, and its sum and response.
struct Kind {
  const char* letters;
  Sum sum;
  Finish finish;
  bool q;
};
const Kind kinds[] = {
    {"", Sum::PRODUCT, Finish::SIGMOID_ARGUMENT, false},
    {"Q", Sum::PRODUCT, Finish::SIGMOID_ARGUMENT, true},
    {"L", Sum::PRODUCT, Finish::PLUS_BIAS, false},
    {"QL", Sum::PRODUCT, Finish::PLUS_BIAS, true},
    {"R", Sum::DISTANCE, Finish::RBF_ARGUMENT, false},
    {"QR", Sum::DISTANCE, Finish::RBF_ARGUMENT, true},
    {"RW", Sum::WEIGHTED, Finish::RBF_ARGUMENT, false},
    {"QRW", Sum::WEIGHTED, Finish::RBF_ARGUMENT, true},
    {"E", Sum::DISTANCE, Finish::MINUS_SUM, false},
    {"QE", Sum::DISTANCE, Finish::MINUS_SUM, true},
    {"EW", Sum::WEIGHTED, Finish::MINUS_SUM, false},
    {"QEW", Sum::WEIGHTED, Finish::MINUS_SUM, true},
    {"K", Sum::DISTANCE, Finish::SUM, false},
    {"KQ", Sum::DISTANCE, Finish::SUM, true},
    {"KW", Sum::WEIGHTED, Finish::SUM, false},
    {"KQW", Sum::WEIGHTED, Finish::SUM, true},
};

// The response of one neuron of a layer of kind from its finished sum v
// and its last weight b, as the forward pass takes it (the project's exp).
double oracle_response(const Kind& kind, double v, double b) {
  switch (kind.finish) {
    case Finish::SIGMOID_ARGUMENT: return 1.0 / (1.0 + pm_exp(v));
    case Finish::PLUS_BIAS: return v;
    case Finish::RBF_ARGUMENT: return pm_exp(v);
    case Finish::MINUS_SUM: return pm_exp(v);
    case Finish::SUM:
      if (b == 0.0) return v == 0.0 ? 1.0 : 0.0;
      return pm_exp(-v / b);
  }
  return 0.0;
}

const int32_t fan_ins[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 19, 67};

class PropagateWide : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    engine_state.verbose = 0;  // thousands of networks: no progress reports
    use_wide_lanes(true);
    wide_available_ = wide_lanes_enabled();
  }
  void TearDown() override {
    use_wide_lanes(true);
    reset_engine_state();
  }
  bool wide_available_ = false;
};

// Networks "s,Lf,<kind>c": a linear layer of f neurons (its first weight at
// 0, its inputs at 0) feeding a layer of the kind with fan-in f, whose
// weights start at f (s + 1) and inputs at s, so their alignment varies
// with s. Every neuron of both layers matches the oracle, from the
// activations of its inputs, on both paths, and the two paths agree on
// every activation.
TEST_F(PropagateWide, ForwardPassesMatchTheOracleOnBothPaths) {
  std::mt19937_64 gen(20261231);
  int tried = 0;
  for (const Kind& kind : kinds) {
    for (int32_t f : fan_ins) {
      for (int32_t count = 1; count <= 13; ++count) {
        const int32_t s = 1 + (tried++ % 4);
        const std::string text = std::to_string(s) + ",L" + std::to_string(f) + "," + kind.letters +
                                 std::to_string(count);
        Network* net = make_net(text);
        ASSERT_NE(net, nullptr) << text;
        std::vector<double> w(net->nweights);
        for (double& v : w) v = random_value(gen);
        set_weights(net, w);
        std::vector<double> in(static_cast<size_t>(s));
        for (double& v : in) v = random_value(gen);

        std::vector<std::vector<double>> act(2);
        for (int wide = 0; wide < 2; ++wide) {
          if (wide == 1 && !wide_available_) break;
          use_wide_lanes(wide == 1);
          ASSERT_EQ(propagate_net(net, in.data(), nullptr), last_layer(net));
          act[wide].assign(net->activations->data, net->activations->data + net->nneurons);

          const Layer* hidden = layer_at(net, 1);
          const Layer* top = layer_at(net, 2);
          const double* a = act[wide].data();
          for (int32_t k = 0; k < f; ++k) {
            const double* wk = net->weights->data + hidden->first_weight + int64_t{k} * (s + 1);
            const double expected = oracle_sum(Sum::PRODUCT, Finish::PLUS_BIAS, false, a, wk, s);
            ASSERT_TRUE(same(a[hidden->first_neuron + k], expected))
                << text << " wide " << wide << " hidden neuron " << k;
          }
          for (int32_t k = 0; k < count; ++k) {
            const double* wk = net->weights->data + top->first_weight + int64_t{k} * (f + 1);
            const double v = oracle_sum(kind.sum, kind.finish, kind.q, a + top->input_start, wk, f);
            const double expected = oracle_response(kind, v, wk[f]);
            ASSERT_TRUE(same(a[top->first_neuron + k], expected))
                << text << " wide " << wide << " neuron " << k << ": " << a[top->first_neuron + k]
                << " against " << expected;
          }
        }
        if (wide_available_) {
          for (size_t i = 0; i < act[0].size(); ++i) {
            ASSERT_TRUE(same(act[0][i], act[1][i])) << text << " activation " << i;
          }
        }
        kill_net(net);
      }
    }
  }
  if (!wide_available_) GTEST_SKIP() << "this processor runs no AVX2: the wide path was not compared";
}

// A Kohonen layer without the transform stores the squared distances
// themselves, through the same sums.
TEST_F(PropagateWide, KohonenDistancesWithoutTheTransform) {
  if (!wide_available_) GTEST_SKIP() << "this processor runs no AVX2";
  Kohonen2RBFtransform = 0;
  std::mt19937_64 gen(7);
  for (int32_t f : fan_ins) {
    for (int32_t count : {4, 5, 10, 13}) {
      const std::string text = std::to_string(f) + ",KW" + std::to_string(count);
      Network* net = make_net(text);
      ASSERT_NE(net, nullptr) << text;
      std::vector<double> w(net->nweights);
      for (double& v : w) v = random_value(gen);
      set_weights(net, w);
      std::vector<double> in(static_cast<size_t>(f));
      for (double& v : in) v = random_value(gen);
      use_wide_lanes(true);
      propagate_net(net, in.data(), nullptr);
      for (int32_t k = 0; k < count; ++k) {
        const double* wk = net->weights->data + int64_t{k} * (f + 1);
        const double expected = oracle_sum(Sum::WEIGHTED, Finish::SUM, false, in.data(), wk, f);
        ASSERT_TRUE(same(outputs(net)[k], expected)) << text << " neuron " << k;
      }
      kill_net(net);
    }
  }
}

#ifdef KELVOR_HAVE_WIDE_LANES
// The four-lane sums alone: every term and finish pair a layer has, with
// and without Q, fan-ins 0 to 13, 19 and 67, counts 4 to 17 and some above
// (every way of cutting a layer into blocks), the weights and the inputs
// at offsets 0 to 3 of buffers that end where they do.
TEST_F(PropagateWide, EntryPointsAtEveryAlignment) {
  if (!wide_available_) GTEST_SKIP() << "this processor runs no AVX2";
  struct Pair {
    int32_t term;
    int32_t finish;
    Sum sum;
    Finish oracle_finish;
  };
  // The ids of nnengine/layer_terms.h.
  const Pair pairs[] = {
      {0, 1, Sum::PRODUCT, Finish::PLUS_BIAS},  {0, 2, Sum::PRODUCT, Finish::SIGMOID_ARGUMENT},
      {1, 0, Sum::DISTANCE, Finish::SUM},       {1, 3, Sum::DISTANCE, Finish::RBF_ARGUMENT},
      {1, 4, Sum::DISTANCE, Finish::MINUS_SUM}, {2, 0, Sum::WEIGHTED, Finish::SUM},
      {2, 3, Sum::WEIGHTED, Finish::RBF_ARGUMENT}, {2, 4, Sum::WEIGHTED, Finish::MINUS_SUM},
  };
  const int32_t counts[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 20, 24, 25, 27, 28, 29};
  std::vector<int32_t> fans = {0};
  fans.insert(fans.end(), std::begin(fan_ins), std::end(fan_ins));
  std::mt19937_64 gen(99);
  int case_index = 0;
  for (const Pair& p : pairs) {
    for (int q = 0; q < 2; ++q) {
      const WideLayerSums sums = wide_layer_sums[p.term][p.finish][q];
      ASSERT_NE(sums, nullptr) << p.term << " " << p.finish;
      for (int32_t f : fans) {
        for (int32_t count : counts) {
          const int64_t wo = case_index % 4;
          const int64_t xo = (case_index / 4) % 4;
          ++case_index;
          const int64_t nw = int64_t{count} * (f + 1);
          std::vector<double> wbuf(static_cast<size_t>(wo + nw));
          std::vector<double> xbuf(static_cast<size_t>(xo + f));
          for (double& v : wbuf) v = random_value(gen);
          for (double& v : xbuf) v = random_value(gen);
          std::vector<double> out(static_cast<size_t>(count));
          const double* w = wbuf.data() + wo;
          const double* x = xbuf.data() + xo;
          sums(x, w, f, count, out.data());
          for (int32_t k = 0; k < count; ++k) {
            const double expected =
                oracle_sum(p.sum, p.oracle_finish, q == 1, x, w + int64_t{k} * (f + 1), f);
            ASSERT_TRUE(same(out[static_cast<size_t>(k)], expected))
                << "term " << p.term << " finish " << p.finish << " q " << q << " f " << f
                << " count " << count << " neuron " << k;
          }
        }
      }
    }
  }
  // Pairs that no layer has have no entry.
  EXPECT_EQ(wide_layer_sums[0][0][0], nullptr);
  EXPECT_EQ(wide_layer_sums[1][1][0], nullptr);
}
#endif

}  // namespace
