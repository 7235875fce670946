// Spatio-temporal map training: the activity trace by hand, the biased
// outputs, the rotation of an online epoch, exact epochs, the schedules and
// a ring that learns the order of its patterns.
#include <gtest/gtest.h>

#include <cmath>

#include "map_test_util.h"
#include "nntrain/kohonen.h"
#include "nntrain/stsom.h"

using namespace maptest;

namespace {

double& weight(Network* net, const Layer* layer, int32_t j, int32_t k) {
  const int32_t f = static_cast<int32_t>(layer_fan_in(layer));
  return net->weights->data[layer->first_weight + j * (f + 1) + k];
}

struct TestRing {
  std::vector<int32_t> coords;
  StsomGrid grid{};
  explicit TestRing(const Layer* layer) : coords(static_cast<size_t>(layer->count) * layer->ndims) {
    grid.coords = coords.data();
    stsom_grid_coords(layer, &grid);
  }
};

void fix_schedule(double eps, double sigma, double p) {
  Kohonen2RBFtransform = 0;
  EpsilonStart = EpsilonStop = eps;
  SigmaStart = SigmaStop = sigma;
  STSOM_stparam_begin = STSOM_stparam_end = p;
  stsom_set_schedule(1.0, 1.0, 1.0);
}

TEST_F(MapTest, ActivityTraceTwoStepsByHand) {
  STSOM_wfparam = 0.1;
  STSOM_activitydecay = 0.9;
  const double zero[4] = {0, 0, 0, 0};
  double a1[4], a2[4];
  // Step 1: nothing flows yet; neuron 2 won the step before, so it gets wf
  // and neuron 3 gets 1 - wf.
  stsom_update_activity(zero, a1, 4, 2);
  const double n1 = std::sqrt(0.09 * 0.09 + 0.81 * 0.81);
  EXPECT_EQ(a1[0], 0.0);
  EXPECT_EQ(a1[1], 0.0);
  EXPECT_DOUBLE_EQ(a1[2], 0.09 / n1);
  EXPECT_DOUBLE_EQ(a1[3], 0.81 / n1);
  // Step 2: the trace flows one neuron on (3 into 0) and neuron 3 won.
  stsom_update_activity(a1, a2, 4, 3);
  const double e0 = (0.1 * a1[0] + 0.9 * a1[3] + 0.9) * 0.9;
  const double e1 = (0.1 * a1[1] + 0.9 * a1[0]) * 0.9;
  const double e2 = (0.1 * a1[2] + 0.9 * a1[1]) * 0.9;
  const double e3 = (0.1 * a1[3] + 0.9 * a1[2] + 0.1) * 0.9;
  const double n2 = std::sqrt(e0 * e0 + e1 * e1 + e2 * e2 + e3 * e3);
  EXPECT_DOUBLE_EQ(a2[0], e0 / n2);
  EXPECT_EQ(a2[1], 0.0);
  EXPECT_DOUBLE_EQ(a2[2], e2 / n2);
  EXPECT_DOUBLE_EQ(a2[3], e3 / n2);
  // No previous winner: nothing is fed, and a zero trace stays zero.
  double a0[4] = {1, 1, 1, 1};
  stsom_update_activity(zero, a0, 4, -1);
  for (double v : a0) EXPECT_EQ(v, 0.0);
}

TEST_F(MapTest, OutputsAreNormalisedAndBiasedByTheActivity) {
  const double activity[3] = {0.5, 0.25, 1.0};
  double out[3] = {3.0, 4.0, 0.0};
  stsom_bias_outputs(out, activity, 3, 0.2);
  EXPECT_DOUBLE_EQ(out[0], 0.6 - 0.1);
  EXPECT_DOUBLE_EQ(out[1], 0.8 - 0.05);
  EXPECT_DOUBLE_EQ(out[2], -0.2);
  // All-zero outputs are left undivided.
  double zeros[3] = {0.0, 0.0, 0.0};
  stsom_bias_outputs(zeros, activity, 3, 0.2);
  EXPECT_EQ(zeros[0], -0.2 * 0.5);
  EXPECT_EQ(zeros[1], -0.2 * 0.25);
  EXPECT_EQ(zeros[2], -0.2 * 1.0);
}

TEST_F(MapTest, OneOnlineEpochOnARing) {
  fix_schedule(0.5, 1.0, 0.7);
  Network* net = make_net("2,K4");
  Layer* layer = layer_at(net, 1);
  for (int32_t j = 0; j < 4; ++j) {
    weight(net, layer, j, 0) = 0.1 + j;
    weight(net, layer, j, 1) = 0.05 * j;
  }
  const double x[2] = {0.2, -0.5};
  Matrix* pats = patterns(2, {x[0], x[1]});
  TestRing ring(layer);
  std::vector<double> before(net->weights->data, net->weights->data + net->nweights);
  std::vector<double> d(4);
  for (int32_t j = 0; j < 4; ++j) {
    const double a = x[0] - before[j * 3];
    const double b = x[1] - before[j * 3 + 1];
    d[j] = a * a + b * b;
  }

  const double result = train_stsom(net, pats, layer, 10, 1, &ring.grid);

  // The first step runs with a zero trace: the winner is the nearest
  // neuron (0) and the outputs keep their normalised distances.
  const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
  const int64_t ring_distance[4] = {0, 1, 4, 1};
  double change = 0.0;
  for (int32_t j = 0; j < 4; ++j) {
    EXPECT_DOUBLE_EQ(net->activations->data[layer->first_neuron + j], d[j] / norm);
    const double h = 0.5 * std::exp(-static_cast<double>(ring_distance[j]) / 2.0);
    for (int32_t k = 0; k < 2; ++k) {
      const double w0 = before[j * 3 + k];
      change += std::fabs(h * (x[k] - w0));
      EXPECT_DOUBLE_EQ(weight(net, layer, j, k), w0 + h * (x[k] - w0));
    }
  }
  EXPECT_DOUBLE_EQ(result, change / (1 * 1 * (2 * 4)));
  EXPECT_EQ(stsom_current_stparam(), 0.7);
  kill_matrix(pats);
  kill_net(net);
}

TEST_F(MapTest, AllZeroOutputsStayUndivided) {
  fix_schedule(0.5, 1.0, 0.7);
  Network* net = make_net("2,K3");
  Layer* layer = layer_at(net, 1);
  for (int32_t j = 0; j < 3; ++j) {
    weight(net, layer, j, 0) = 0.25;
    weight(net, layer, j, 1) = 0.75;
  }
  Matrix* pats = patterns(2, {0.25, 0.75});
  TestRing ring(layer);
  EXPECT_EQ(train_stsom(net, pats, layer, 10, 1, &ring.grid), 0.0);
  for (int32_t j = 0; j < 3; ++j) {
    EXPECT_EQ(net->activations->data[layer->first_neuron + j], 0.0);
    EXPECT_EQ(weight(net, layer, j, 0), 0.25);
  }
  kill_matrix(pats);
  kill_net(net);
}

// One neuron pulled by every row in turn: its weight after an online epoch
// tells the order of the rows, a rotation of the stored order from a row
// drawn from the clock-seeded generator.
TEST_F(MapTest, OnlineEpochPresentsEveryRowOnceAsARotation) {
  const std::vector<double> xs = {1.0, 10.0, 100.0, 1000.0, 10000.0};
  const int32_t rows = static_cast<int32_t>(xs.size());
  for (int64_t seconds : {int64_t{1700000000}, int64_t{123}, int64_t{98765}}) {
    SCOPED_TRACE(seconds);
    clock_seconds() = seconds;
    fix_schedule(0.5, 1.0, 0.5);
    Network* net = make_net("1,K1");
    Layer* layer = layer_at(net, 1);
    weight(net, layer, 0, 0) = 0.0;
    Matrix* pats = patterns(1, xs);
    TestRing ring(layer);
    train_stsom(net, pats, layer, 10, 2, &ring.grid);
    Rand15 gen{static_cast<uint32_t>(seconds)};
    const int32_t start = gen.next() % rows;
    double w = 0.0;
    for (int32_t epoch = 0; epoch < 2; ++epoch) {  // reseeded: the same start
      for (int32_t n = 0; n < rows; ++n) w += 0.5 * (xs[(start + n) % rows] - w);
    }
    EXPECT_DOUBLE_EQ(weight(net, layer, 0, 0), w);
    kill_matrix(pats);
    kill_net(net);
  }
}

TEST_F(MapTest, BatchEpochsAsTheKohonenTrainers) {
  HrsStopLimit = 1e3;
  EpsilonStart = 0.8;
  EpsilonStop = 0.1;
  kohonen_set_schedule(2.0, 1.0);
  stsom_set_schedule(2.0, 1.0, 1.0);
  Kohonen2RBFtransform = 0;
  const std::vector<double> rows = {0.1, 0.2, 0.9, 0.8, 0.4, 0.5, 0.3, 0.9, 0.7, 0.1};
  Network* a = make_net("2,K3");
  Network* b = make_net("2,K3");
  std::copy_n(a->weights->data, a->nweights, b->weights->data);
  Matrix* pats = patterns(2, rows);
  std::vector<int32_t> kc(3), kd(1);
  KohonenGrid kg{kc.data(), kd.data(), 1};
  kohonen_grid_coords(layer_at(a, 1), &kg);
  TestRing ring(layer_at(b, 1));
  engine_state.epoch_counter = 3;
  const double ra = train_kohonen(a, pats, layer_at(a, 1), 20, 4, &kg);
  engine_state.epoch_counter = 3;
  const double rb = train_stsom(b, pats, layer_at(b, 1), 20, 4, &ring.grid);
  EXPECT_EQ(ra, rb);
  for (uint32_t i = 0; i < a->nweights; ++i) EXPECT_EQ(a->weights->data[i], b->weights->data[i]);
  kill_matrix(pats);
  kill_net(a);
  kill_net(b);
}

TEST_F(MapTest, SpatioTemporalSchedules) {
  STSOM_stparam_begin = 1.0;
  STSOM_stparam_end = 0.1;
  stsom_set_schedule(2.0, 0.5, 3.0);
  kohonen_set_schedule(2.0, 0.5);
  const double c_p = (1 + 3.0) * (1.0 - 0.1) / 3.0;
  for (int32_t t : {0, 1, 20, 50, 51, 400}) {
    SCOPED_TRACE(t);
    engine_state.epoch_counter = t;
    const double tt = t < 50 ? t : 50;
    EXPECT_DOUBLE_EQ(stsom_stparam(50), 1.0 - c_p * (3.0 * tt) / (50 + 3.0 * tt));
    EXPECT_EQ(stsom_epsilon(50), kohonen_epsilon(50));
    EXPECT_EQ(stsom_sigma2(50), kohonen_sigma2(50));
  }
  engine_state.epoch_counter = 50;
  EXPECT_NEAR(stsom_stparam(50), 0.1, 1e-12);
}

TEST_F(MapTest, RingLearnsTheOrderOfItsPatterns) {
  // Twelve points taken in order around a circle, on a ring of twelve.
  std::vector<double> xs;
  for (int32_t i = 0; i < 12; ++i) {
    const double angle = 2.0 * 3.14159265358979 * i / 12;
    xs.push_back(0.5 + 0.4 * std::cos(angle));
    xs.push_back(0.5 + 0.4 * std::sin(angle));
  }
  kill_net(engine_state.current_net);
  engine_state.current_net = make_net("2,K12");
  Network* net = engine_state.current_net;
  Layer* layer = layer_at(net, 1);
  Uniform u{17};
  for (int32_t j = 0; j < 12; ++j) {
    weight(net, layer, j, 0) = 0.45 + 0.1 * u.next();
    weight(net, layer, j, 1) = 0.45 + 0.1 * u.next();
  }
  engine_state.pattern_set = patterns(2, xs);
  // A trace weighing at most 0.1 against the normalised distances. (A trace
  // of weight near 1 is fed at the winner of the step before the last, so it
  // favours the last winner again; the map then learns the points in an
  // interleaved order.)
  STSOM_stparam_begin = 0.1;
  STSOM_stparam_end = 0.01;
  run("sttrn(-1,100,10,1,1,1,1)");
  std::vector<int32_t> winners;
  for (int32_t i = 0; i < 12; ++i) {
    int32_t best = 0;
    double d_best = 1e300;
    for (int32_t j = 0; j < 12; ++j) {
      const double a = xs[2 * i] - weight(net, layer, j, 0);
      const double b = xs[2 * i + 1] - weight(net, layer, j, 1);
      if (a * a + b * b < d_best) {
        d_best = a * a + b * b;
        best = j;
      }
    }
    winners.push_back(best);
  }
  int32_t neighbours = 0;
  for (int32_t i = 0; i < 12; ++i) {
    const int32_t d = std::abs(winners[i] - winners[(i + 1) % 12]);
    if (d == 1 || d == 11) ++neighbours;
  }
  EXPECT_GE(neighbours * 100, 80 * 12) << ::testing::PrintToString(winners);
}

}  // namespace
