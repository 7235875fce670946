// The forward pass of every neuron type and modifier against the response
// formulas evaluated independently, and the vector routines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

#include "nnengine/engine_options.h"
#include "nnengine/propagate.h"
#include "nnengine/vector_ops.h"
#include "nn_test_util.h"

using namespace nntest;

namespace {

using Vec = std::vector<double>;

// Works on a copy, so the caller's inputs stay as they are for the next oracle call. With q set
// the sign of an input is lost: -0.7 becomes 0.49.
Vec transformed(const Vec& x, bool q) {
  Vec t = x;
  if (q) for (double& v : t) v = v * v;
  return t;
}

double oracle_sum(const Vec& x, const Vec& w, bool q) {
  const Vec t = transformed(x, q);
  // The start value has to be a double: inner_product adds up in the type of its last argument,
  // and an int 0 would truncate every partial sum. The length comes from x, so w needs at least as
  // many elements.
  return std::inner_product(t.begin(), t.end(), w.begin(), 0.0);
}

double oracle_distance(const Vec& x, const Vec& w, bool q, bool weighted) {
  const Vec t = transformed(x, q);
  double d = 0.0;
  for (size_t i = 0; i < t.size(); ++i) {
    // The weighted form scales the difference by the (possibly squared) input before squaring, so
    // an input of 0 adds nothing whatever its weight. For input -0.7 and weight 0.25 the plain
    // term is 0.95^2 = 0.9025, the weighted one (-0.7 * -0.95)^2 = 0.442225.
    const double diff = weighted ? t[i] * (t[i] - w[i]) : t[i] - w[i];
    d += std::pow(diff, 2.0);
  }
  return d;
}

// One row of the table below. The response gets all four weights of a neuron and picks out the
// last one itself, since its meaning differs by type: bias, width or nothing.
struct NeuronCase {
  const char* layer;  // layer text after "3,"
  std::function<double(const Vec& x, const Vec& w)> response;
};

TEST(Propagate, EveryNeuronTypeAndModifier) {
  set_error(nullptr);
  const Vec x = {0.3, -0.7, 1.2};
  const Vec w0 = {0.4, 0.25, -0.6, 0.8};   // neuron 0: three input weights, then bias/width
  const Vec w1 = {-0.2, 0.9, 0.35, -1.1};  // neuron 1
  auto inputs_of = [](const Vec& w) { return Vec(w.begin(), w.begin() + 3); };
  // The digit in each text is the neuron count, so all rows but N1 have a second neuron answering
  // to w1. The K rows expect the exponential form and so need Kohonen2RBFtransform at 1.
  const NeuronCase cases[] = {
      {"2", [&](const Vec& x_, const Vec& w) {
         // For w0 the products are 0.12, -0.175 and -0.72; with the bias 0.8 they sum to 0.025,
         // and the response is about 0.50625.
         return 1.0 / (1.0 + std::exp(-(oracle_sum(x_, inputs_of(w), false) + w[3])));
       }},
      {"Q2", [&](const Vec& x_, const Vec& w) {
         return 1.0 / (1.0 + std::exp(-(oracle_sum(x_, inputs_of(w), true) + w[3])));
       }},
      {"L2", [&](const Vec& x_, const Vec& w) { return oracle_sum(x_, inputs_of(w), false) + w[3]; }},
      {"QL2", [&](const Vec& x_, const Vec& w) { return oracle_sum(x_, inputs_of(w), true) + w[3]; }},
      {"R2", [&](const Vec& x_, const Vec& w) {
         // For w0 the squared distance is 0.01 + 0.9025 + 3.24 = 4.1525 and the divisor 2 * (0.1 +
         // 0.64) = 1.48, so the response is about 0.0605. The width enters squared, so the
         // negative one in w1 still gives a positive divisor.
         return std::exp(-oracle_distance(x_, inputs_of(w), false, false) / (2.0 * (0.1 + w[3] * w[3])));
       }},
      {"QR2", [&](const Vec& x_, const Vec& w) {
         return std::exp(-oracle_distance(x_, inputs_of(w), true, false) / (2.0 * (0.1 + w[3] * w[3])));
       }},
      {"RW2", [&](const Vec& x_, const Vec& w) {
         return std::exp(-oracle_distance(x_, inputs_of(w), false, true) / (2.0 * (0.1 + w[3] * w[3])));
       }},
      {"QRW2", [&](const Vec& x_, const Vec& w) {
         return std::exp(-oracle_distance(x_, inputs_of(w), true, true) / (2.0 * (0.1 + w[3] * w[3])));
       }},
      {"E2", [&](const Vec& x_, const Vec& w) { return std::exp(-oracle_distance(x_, inputs_of(w), false, false)); }},
      {"QE2", [&](const Vec& x_, const Vec& w) { return std::exp(-oracle_distance(x_, inputs_of(w), true, false)); }},
      {"EW2", [&](const Vec& x_, const Vec& w) { return std::exp(-oracle_distance(x_, inputs_of(w), false, true)); }},
      {"N1", [&](const Vec& x_, const Vec&) { return oracle_sum(x_, x_, false); }},
      {"K2", [&](const Vec& x_, const Vec& w) { return std::exp(-oracle_distance(x_, inputs_of(w), false, false) / w[3]); }},
      {"KQ2", [&](const Vec& x_, const Vec& w) { return std::exp(-oracle_distance(x_, inputs_of(w), true, false) / w[3]); }},
      {"KW2", [&](const Vec& x_, const Vec& w) { return std::exp(-oracle_distance(x_, inputs_of(w), false, true) / w[3]); }},
  };
  for (const NeuronCase& c : cases) {
    Network* net = make_net(std::string("3,") + c.layer);
    ASSERT_NE(net, nullptr) << c.layer;
    Vec w = w0;
    // Weights lie neuron after neuron, each with its input weights first and its bias or width
    // last.
    w.insert(w.end(), w1.begin(), w1.end());
    set_weights(net, w);
    const Layer* last = propagate_net(net, x.data(), nullptr);
    ASSERT_EQ(last, last_layer(net));
    const double* y = outputs(net);
    EXPECT_NEAR(y[0], c.response(x, w0), 1e-14) << c.layer;
    // The N1 layer has a single neuron, so there is no y[1] to read.
    if (last->count > 1) {
      EXPECT_NEAR(y[1], c.response(x, w1), 1e-14) << c.layer;
    }
    // The inputs are the first activations.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(net->activations->data[i], x[i]);
    kill_net(net);
  }
}

TEST(Propagate, SigmoidExample) {
  Network* net = make_net("2,1");
  // The sum is 0.5 - 0.5 + 0.25 = 0.25. All of these values are exact in binary, which is what
  // allows the comparison for equality below, besides the rounded literal.
  set_weights(net, {0.5, -0.5, 0.25});
  const double in[2] = {1, 1};
  propagate_net(net, in, nullptr);
  EXPECT_NEAR(outputs(net)[0], 0.562177, 5e-7);
  EXPECT_EQ(outputs(net)[0], 1.0 / (1.0 + std::exp(-0.25)));
  kill_net(net);
}

TEST(Propagate, RbfAtItsCentreIsOneWhateverItsWidth) {
  Network* net = make_net("2,R1");
  const double in[2] = {0.3, 0.4};
  // The distance is exactly 0 here, so the exponent is zero for every divisor. The constant 0.1
  // keeps the divisor at 0.2 for width 0, where 0 / 0 would otherwise give NaN; width -3 gives
  // 18.2.
  for (double width : {0.0, 0.5, 7.0, -3.0}) {
    set_weights(net, {0.3, 0.4, width});
    propagate_net(net, in, nullptr);
    EXPECT_EQ(outputs(net)[0], 1.0);
  }
  // Width 0, squared distance 0.2: exp(-0.2 / 0.2).
  set_weights(net, {0.3, 0.4 - std::sqrt(0.2), 0.0});
  propagate_net(net, in, nullptr);
  EXPECT_NEAR(outputs(net)[0], 0.367879, 5e-7);
  kill_net(net);
}

TEST(Propagate, KohonenTransformOption) {
  Network* net = make_net("2,K2");
  // Neuron 0 sits on the input; neuron 1 is off by 1 in the first component only, so its squared
  // distance is 1 up to rounding. That rounding is why its checks use a tolerance.
  set_weights(net, {0.3, 0.4, 0.5, /**/ 1.3, 0.4, 2.0});
  const double in[2] = {0.3, 0.4};
  // The option takes effect at each propagation, so one network with unchanged weights answers
  // first with distances, then with exponentials.
  Kohonen2RBFtransform = 0;
  propagate_net(net, in, nullptr);
  EXPECT_EQ(outputs(net)[0], 0.0);
  EXPECT_NEAR(outputs(net)[1], 1.0, 1e-15);
  Kohonen2RBFtransform = 1;
  propagate_net(net, in, nullptr);
  EXPECT_EQ(outputs(net)[0], 1.0);
  EXPECT_NEAR(outputs(net)[1], std::exp(-1.0 / 2.0), 1e-15);
  // A zero width answers the limit of exp(-d / width).
  set_weights(net, {0.3, 0.4, 0.0, /**/ 1.3, 0.4, 0.0});
  propagate_net(net, in, nullptr);
  EXPECT_EQ(outputs(net)[0], 1.0);
  EXPECT_EQ(outputs(net)[1], 0.0);
  // Any other value than 1 leaves the squared distances.
  Kohonen2RBFtransform = 2;
  propagate_net(net, in, nullptr);
  EXPECT_NEAR(outputs(net)[1], 1.0, 1e-15);
  kill_net(net);
}

// Two hidden layers with D and F: every neuron computed from its own inputs.
TEST(Propagate, SkipAndFullConnections) {
  Network* net = make_net("2,2,LD1,F1");
  // Each neuron has one weight per input plus its bias: two neurons with 2 inputs, the LD neuron
  // with 2 + 2, and the F neuron with 2 + 2 + 1, which makes 6 + 5 + 6 = 17.
  ASSERT_EQ(net->nweights, 2u * 3 + 1 * 5 + 1 * 6);
  Vec w(net->nweights);
  // Every weight has a different value, so taking one from the wrong place shifts the result.
  for (size_t i = 0; i < w.size(); ++i) w[i] = 0.1 * static_cast<double>(i) - 0.7;
  set_weights(net, w);
  const Vec x = {0.9, -0.4};
  propagate_net(net, x.data(), nullptr);
  auto sig = [](double s) { return 1.0 / (1.0 + std::exp(-s)); };
  const double h0 = sig(x[0] * w[0] + x[1] * w[1] + w[2]);
  const double h1 = sig(x[0] * w[3] + x[1] * w[4] + w[5]);
  // D: inputs are the input layer and the first hidden layer.
  const double l0 = x[0] * w[6] + x[1] * w[7] + h0 * w[8] + h1 * w[9] + w[10];
  // F: every earlier neuron.
  const double o = sig(x[0] * w[11] + x[1] * w[12] + h0 * w[13] + h1 * w[14] + l0 * w[15] + w[16]);
  // Activations run in layer order: 0 and 1 are the inputs, 2 and 3 the hidden layer, 4 the LD
  // neuron and 5 the F neuron.
  const double* a = net->activations->data;
  EXPECT_NEAR(a[2], h0, 1e-15);
  EXPECT_NEAR(a[3], h1, 1e-15);
  EXPECT_NEAR(a[4], l0, 1e-15);
  EXPECT_NEAR(a[5], o, 1e-15);
  kill_net(net);
}

TEST(Propagate, StopLayerIsTheLastEvaluated) {
  Network* net = make_net("2,3,2");
  const double in[2] = {0.5, 0.25};
  double* a = net->activations->data;
  // Activations 5 and 6 belong to the output layer (2 inputs and 3 hidden neurons come before).
  // The marks survive only if evaluation ends at the hidden layer.
  a[5] = 42.0;
  a[6] = 43.0;
  const Layer* hidden = layer_at(net, 1);
  EXPECT_EQ(propagate_net(net, in, hidden), hidden);
  EXPECT_EQ(a[5], 42.0);
  EXPECT_EQ(a[6], 43.0);
  EXPECT_NE(a[2], 0.0);
  a[2] = 7.0;
  // Stopping at the first layer still copies the inputs in but evaluates no neuron, so the mark in
  // a[2] stays.
  EXPECT_EQ(propagate_net(net, in, net->first_layer), net->first_layer);
  EXPECT_EQ(a[2], 7.0);
  EXPECT_EQ(a[0], 0.5);
  EXPECT_EQ(propagate_net(net, in, nullptr), last_layer(net));
  EXPECT_NE(a[5], 42.0);
  kill_net(net);
  Network* built = build("2,3");
  // A network straight from build() is not evaluated, and the null result tells the caller so.
  EXPECT_EQ(propagate_net(built, in, nullptr), nullptr);
  kill_net(built);
}

TEST(VectorOps, Primitives) {
  const double a[4] = {3, 1, 1, 2};
  const double b[4] = {1, -2, 0.5, 4};
  // The smallest value 1 stands at indices 1 and 2; the first one wins. An empty vector also
  // answers 0, so the caller has to check the length itself.
  EXPECT_EQ(min_index(a, 4), 1);
  EXPECT_EQ(min_index(a, 0), 0);
  const double nan_first[3] = {NAN, 5, 4};
  // A scan that took the first element as its starting minimum would stay at the NaN, because
  // every comparison with NaN is false.
  EXPECT_EQ(min_index(nan_first, 3), 2);
  const double huge[2] = {INFINITY, INFINITY};
  EXPECT_EQ(min_index(huge, 2), 0);
  EXPECT_EQ(dot_product(a, b, 4), 3 - 2 + 0.5 + 8);
  // Only the first vector is squared: 9 * 1, 1 * -2, 1 * 0.5 and 4 * 4.
  EXPECT_EQ(dot_product_sq(a, b, 4), 9 - 2 + 0.5 + 16);
  EXPECT_EQ(sum_squares(a, 4), 15.0);
  EXPECT_EQ(vector_norm(a, 4), std::sqrt(15.0));
  const double zero[3] = {0, 0, 0};
  EXPECT_EQ(vector_norm(zero, 3), 0.0);
  EXPECT_EQ(distance(a, a, 4), 0.0);
  // The last argument squares the elements of the first vector before the subtraction: 3 - 1 = 2
  // becomes 9 - 1 = 8, hence 64 in place of 4.
  EXPECT_EQ(sq_distance(a, b, 2, 0), 4.0 + 9.0);
  EXPECT_EQ(sq_distance(a, b, 2, 1), 64.0 + 9.0);
  // Each difference is multiplied by its input before squaring: 3 * (3 - 1) = 6 and 1 * (1 + 2) =
  // 3.
  EXPECT_EQ(weighted_sq_distance(a, b, 2, 0), 36.0 + 9.0);
  EXPECT_EQ(dot_product(a, b, -1), 0.0);
  double v[4] = {1, 2, 3, 4};
  add_vector(v, b, 4);
  EXPECT_EQ(v[1], 0.0);
  negate_vector(v, 4);
  EXPECT_EQ(v[0], -2.0);
  div_vector(v, 4, 2.0);
  EXPECT_EQ(v[0], -1.0);
  fill_vector(v, 4, 9.0);
  EXPECT_EQ(v[3], 9.0);
  double overlap[5] = {1, 2, 3, 4, 5};
  // The destination comes first and overlaps the source one element further on. A plain ascending
  // copy would spread the leading 1 over the whole array.
  copy_vector(overlap + 1, overlap, 4);
  EXPECT_EQ(overlap[4], 4.0);
  EXPECT_EQ(overlap[1], 1.0);
}

}  // namespace
