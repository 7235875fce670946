// Spatio-temporal map training: the activity trace by hand, the biased
// outputs, the rotation of an online epoch, exact epochs, the schedules and
// a ring that learns the order of its patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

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

// The online steps of a ring of four neurons of one input, worked by hand:
// eps 0.1 and sigma 0.5 (2 sigma^2 = 0.5), so the winner moves by 0.1 of
// its distance, its two ring neighbours by 0.1 e^-2 and the neuron opposite
// (0.1 e^-8) not at all under HrsStopLimit 1e-3; p 0.5, wf 0.1, decay 0.9.
struct HandRing {
  double w[4];
  double trace[4] = {0.0, 0.0, 0.0, 0.0};
  int32_t before = -1;  // the winner of the step before
  double out[4] = {};
  double change = 0.0;

  // The outputs for x: squared distances over their norm, less p times the
  // trace.
  void biased_outputs(double x, double p) {
    double s = 0.0;
    for (int32_t j = 0; j < 4; ++j) {
      out[j] = (x - w[j]) * (x - w[j]);
      s += out[j] * out[j];
    }
    const double n = std::sqrt(s);
    for (int32_t j = 0; j < 4; ++j) out[j] = out[j] / n - p * trace[j];
  }
  static int32_t smallest(const double* v) {
    int32_t best = 0;
    for (int32_t j = 1; j < 4; ++j) best = v[j] < v[best] ? j : best;
    return best;
  }
  int32_t nearest(double x) const {
    double d[4];
    for (int32_t j = 0; j < 4; ++j) d[j] = (x - w[j]) * (x - w[j]);
    return smallest(d);
  }
  void move(int32_t winner, double x) {
    for (int32_t j = 0; j < 4; ++j) {
      const int32_t d = std::min(std::abs(winner - j), 4 - std::abs(winner - j));
      const double h = 0.1 * std::exp(-(d * d) / 0.5);
      if (h < 1e-3) continue;
      const double delta = h * (x - w[j]);
      w[j] += delta;
      change += std::fabs(delta);
    }
  }
  // The trace flows one neuron on (3 into 0) and is fed at the winner of
  // the step before (wf) and the neuron after it (1 - wf), then decays and
  // is normalised; the winner of this step is fed at the next.
  void feed(int32_t winner) {
    double fresh[4];
    double s = 0.0;
    for (int32_t j = 0; j < 4; ++j) {
      const int32_t from = (j + 3) % 4;
      double a = 0.1 * trace[j] + (1.0 - 0.1) * trace[from];
      if (j == before) a += 0.1;
      if (from == before) a += 1.0 - 0.1;
      fresh[j] = a * 0.9;
      s += fresh[j] * fresh[j];
    }
    for (int32_t j = 0; j < 4; ++j) trace[j] = s > 0.0 ? fresh[j] / std::sqrt(s) : fresh[j];
    before = winner;
  }
};

// Two online epochs of three rows, x = 0.1, 0.6, 0.5, from weights 0.1,
// 0.35, 0.6, 0.85; the clock seed starts both epochs at row 0.
// Epoch 1: row 0 finds no trace and goes to neuron 0; no winner came
// before it, so nothing is fed. Row 1 still finds no trace and goes to
// neuron 2; the trace is fed at neuron 0 (the winner of the step before) and
// neuron 1: (0.09, 0.81, 0, 0) normalised. Row 2 lies nearest neuron 2, but
// the trace lowers neuron 1 by 0.5 * 0.994, so neuron 1 wins.
// Epoch 2 starts from a zero trace again, while the winner before its first
// row is the last of epoch 1 (neuron 1): rows 0, 1, 2 go to 0, 2, 1, the
// trace fed at 1, then 0. The layer's outputs after the call are the last
// step's biased outputs, so they show the trace of that step.
TEST_F(MapTest, TwoOnlineEpochsOnARingWorkedByHand) {
  clock_seconds() = 1700000005;
  ASSERT_EQ(Rand15{1700000005u}.next() % 3, 0);
  fix_schedule(0.1, 0.5, 0.5);
  HrsStopLimit = 1e-3;
  Network* net = make_net("1,K4");
  Layer* layer = layer_at(net, 1);
  HandRing hand{{0.1, 0.35, 0.6, 0.85}};
  for (int32_t j = 0; j < 4; ++j) {
    weight(net, layer, j, 0) = hand.w[j];
    weight(net, layer, j, 1) = 0.25;
  }
  const double xs[3] = {0.1, 0.6, 0.5};
  Matrix* pats = patterns(1, {xs[0], xs[1], xs[2]});
  TestRing ring(layer);

  const double result = train_stsom(net, pats, layer, 10, 2, &ring.grid);

  const int32_t winners[3] = {0, 2, 1};
  for (int32_t epoch = 0; epoch < 2; ++epoch) {
    for (double& a : hand.trace) a = 0.0;
    for (int32_t r = 0; r < 3; ++r) {
      SCOPED_TRACE("epoch " + std::to_string(epoch) + " row " + std::to_string(r));
      hand.biased_outputs(xs[r], 0.5);
      ASSERT_EQ(HandRing::smallest(hand.out), winners[r]);  // the hand-worked winner
      if (epoch == 0 && r == 2) {
        EXPECT_EQ(hand.nearest(xs[r]), 2);  // the trace changed the winner
      }
      hand.move(winners[r], xs[r]);
      hand.feed(winners[r]);
    }
  }
  for (int32_t j = 0; j < 4; ++j) {
    SCOPED_TRACE(j);
    EXPECT_DOUBLE_EQ(weight(net, layer, j, 0), hand.w[j]);
    EXPECT_EQ(weight(net, layer, j, 1), 0.25);
    EXPECT_DOUBLE_EQ(net->activations->data[layer->first_neuron + j], hand.out[j]);
  }
  EXPECT_DOUBLE_EQ(result, hand.change / (2 * 3 * (1 * 4)));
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
