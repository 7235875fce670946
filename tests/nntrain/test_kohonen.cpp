// Kohonen map training: exact epochs on tiny maps, the schedules, the grid,
// the widths, the plot lines and reports, the visit order, the end of a
// run, and maps that really organise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "map_test_util.h"
#include "train_test_util.h"
#include "nnengine/propagate.h"
#include "nnengine/vector_ops.h"
#include "nntrain/commands.h"
#include "nntrain/kohonen.h"
#include "nntrain/stsom.h"
#include "support/random.h"

using namespace maptest;

namespace {

constexpr double width_divisor = 1.386294361;

// The grid of a layer in blocks of the test's own.
struct TestGrid {
  std::vector<int32_t> coords, dims;
  KohonenGrid grid{};
  explicit TestGrid(const Layer* layer)
      : coords(static_cast<size_t>(layer->count) * layer->ndims), dims(layer->ndims) {
    grid = KohonenGrid{coords.data(), dims.data(), static_cast<int32_t>(layer->ndims)};
    kohonen_grid_coords(layer, &grid);
  }
};

// Weight j, k of a layer with fan-in f.
double& weight(Network* net, const Layer* layer, int32_t j, int32_t k) {
  const int32_t f = static_cast<int32_t>(layer_fan_in(layer));
  return net->weights->data[layer->first_weight + j * (f + 1) + k];
}

std::vector<double> layer_weights(Network* net, const Layer* layer) {
  const double* w = net->weights->data + layer->first_weight;
  return std::vector<double>(w, w + layer_weight_count(layer));
}

// Fixed eps and sigma: equal start and stop values. The layer answers
// squared distances, as during a run.
void fix_schedule(double eps, double sigma) {
  Kohonen2RBFtransform = 0;
  EpsilonStart = EpsilonStop = eps;
  SigmaStart = SigmaStop = sigma;
  kohonen_set_schedule(1.0, 1.0);
}

struct OnlineCase {
  const char* build;
  int32_t circular;
  double limit;                       // HrsStopLimit
  std::vector<int64_t> grid_distance;  // of every neuron from the winner 0
};

TEST_F(MapTest, OneOnlineEpochOnASingleRow) {
  const OnlineCase cases[] = {
      {"2,K4", 0, 1e-5, {0, 1, 4, 9}},
      {"2,K4", 1, 1e-5, {0, 1, 4, 1}},
      {"2,QK4", 0, 1e-5, {0, 1, 4, 9}},
      // h at distance 9 is 0.5 exp(-4.5) = 0.0056, below the limit: it stays.
      {"2,K4", 0, 0.01, {0, 1, 4, 9}},
  };
  for (const OnlineCase& c : cases) {
    SCOPED_TRACE(std::string(c.build) + " circ " + std::to_string(c.circular));
    circ = c.circular;
    HrsStopLimit = c.limit;
    fix_schedule(0.5, 1.0);
    engine_state.epoch_counter = 0;
    Network* net = make_net(c.build);
    Layer* layer = layer_at(net, 1);
    const bool squared = (layer->flags & SQUARE_INPUTS) != 0;
    for (int32_t j = 0; j < 4; ++j) {
      weight(net, layer, j, 0) = 0.1 + j;
      weight(net, layer, j, 1) = 0.05 * j;
      weight(net, layer, j, 2) = 0.7;
    }
    const std::vector<double> x = {0.2, -0.5};
    Matrix* pats = patterns(2, x);
    TestGrid g(layer);
    const std::vector<double> before = layer_weights(net, layer);

    const double result = train_kohonen(net, pats, layer, 10, 1, &g.grid);

    double change = 0.0;
    for (int32_t j = 0; j < 4; ++j) {
      const double h = 0.5 * std::exp(-static_cast<double>(c.grid_distance[j]) / 2.0);
      for (int32_t k = 0; k < 2; ++k) {
        const double xk = squared ? x[k] * x[k] : x[k];
        const double w0 = before[j * 3 + k];
        const double expected = h >= c.limit ? w0 + h * (xk - w0) : w0;
        if (h >= c.limit) change += std::fabs(h * (xk - w0));
        EXPECT_DOUBLE_EQ(weight(net, layer, j, k), expected) << j << "," << k;
      }
      EXPECT_EQ(weight(net, layer, j, 2), 0.7);  // widths are not trained
    }
    EXPECT_DOUBLE_EQ(result, change / (1 * 1 * (2 * 4)));
    EXPECT_EQ(engine_state.epoch_counter, 1);
    kill_matrix(pats);
    kill_net(net);
  }
}

TEST_F(MapTest, OneBatchEpochMovesWinnersTowardsTheirMeans) {
  for (int32_t circular : {0, 1}) {
    SCOPED_TRACE(circular);
    circ = circular;
    HrsStopLimit = 1e3;  // no neighbourhood value reaches it: batch epochs
    fix_schedule(0.5, 1.0);
    Network* net = make_net("2,K3");
    Layer* layer = layer_at(net, 1);
    for (int32_t j = 0; j < 3; ++j) {
      weight(net, layer, j, 0) = j;
      weight(net, layer, j, 1) = j;
      weight(net, layer, j, 2) = 0.3;
    }
    // Rows 0 and 1 fall to neuron 0, row 2 to neuron 1; neuron 2 wins none.
    Matrix* pats = patterns(2, {0.1, 0.2, 0.3, -0.1, 1.2, 0.9});
    TestGrid g(layer);

    const double result = train_kohonen(net, pats, layer, 10, 1, &g.grid);

    const double mean[2][2] = {{0.2, 0.05}, {1.2, 0.9}};
    double change = 0.0;
    for (int32_t j = 0; j < 2; ++j) {
      for (int32_t k = 0; k < 2; ++k) {
        const double delta = mean[j][k] - j;
        change += std::fabs(delta);
        EXPECT_DOUBLE_EQ(weight(net, layer, j, k), j + 0.5 * delta);
      }
    }
    EXPECT_EQ(weight(net, layer, 2, 0), 2.0);
    EXPECT_EQ(weight(net, layer, 2, 1), 2.0);
    EXPECT_DOUBLE_EQ(result, change / (1 * 3 * (2 * 3)));
    kill_matrix(pats);
    kill_net(net);
  }
}

TEST_F(MapTest, SchedulesOverEpochs) {
  struct Shapes {
    double a_eps, a_sigma;
  };
  for (const Shapes s : {Shapes{2.0, 0.5}, Shapes{-0.5, 10.0}}) {
    kohonen_set_schedule(s.a_eps, s.a_sigma);
    const double T = 100;
    const double c_e = (1 + s.a_eps) * (1.0 - 0.05) / s.a_eps;
    const double c_s = (1 + s.a_sigma) * (5.0 - 0.01) / s.a_sigma;
    double last_eps = 2.0;
    for (int32_t t : {0, 1, 2, 37, 99, 100, 101, 250, INT32_MAX, -5}) {
      SCOPED_TRACE(t);
      engine_state.epoch_counter = t;
      // Past T the stop values hold; before 0 the start values.
      const double tt = std::clamp<double>(t, 0, T);
      const double eps = 1.0 - c_e * (s.a_eps * tt) / (T + s.a_eps * tt);
      const double sigma = 5.0 - c_s * (s.a_sigma * tt) / (T + s.a_sigma * tt);
      EXPECT_DOUBLE_EQ(kohonen_epsilon(100), eps);
      EXPECT_DOUBLE_EQ(kohonen_sigma2(100), sigma * sigma);
      if (t >= 0) {
        EXPECT_LE(kohonen_epsilon(100), last_eps);
        last_eps = kohonen_epsilon(100);
      }
      if (t >= 100) {
        EXPECT_NEAR(kohonen_epsilon(100), 0.05, 1e-12);
        EXPECT_NEAR(kohonen_sigma2(100), 0.01 * 0.01, 1e-12);
      }
      if (t == 0) {
        EXPECT_EQ(kohonen_epsilon(100), 1.0);
        EXPECT_EQ(kohonen_sigma2(100), 25.0);
      }
    }
  }
}

TEST_F(MapTest, EpochsAfterATrainingRunStartFromItsCounter) {
  // epoch_counter as a supervised run leaves it: the first epoch uses t =
  // E + 1 while that is within maxits, and the stop value past it.
  struct Case {
    int32_t counter;
    int32_t t;
  };
  for (const Case c : {Case{40, 41}, Case{99, 100}, Case{500, 100}}) {
    SCOPED_TRACE(c.counter);
    HrsStopLimit = 1e3;  // batch epochs show eps directly
    kohonen_set_schedule(1.0, 1.0);
    engine_state.epoch_counter = c.counter;
    Network* net = make_net("1,K1");
    Layer* layer = layer_at(net, 1);
    weight(net, layer, 0, 0) = 0.0;
    Matrix* pats = patterns(1, {1.0});
    TestGrid g(layer);
    train_kohonen(net, pats, layer, 100, 1, &g.grid);
    const double c_e = 2 * 0.95;
    const double eps = 1.0 - c_e * c.t / (100.0 + c.t);
    EXPECT_DOUBLE_EQ(weight(net, layer, 0, 0), eps);
    EXPECT_GT(weight(net, layer, 0, 0), 0.0);
    EXPECT_EQ(engine_state.epoch_counter, c.counter + 1);
    kill_matrix(pats);
    kill_net(net);
  }
}

TEST_F(MapTest, OdometerCoordinates) {
  for (const char* build : {"1,K5", "1,K4:4", "1,K4:3", "1,K2:3:4"}) {
    SCOPED_TRACE(build);
    Network* net = make_net(build);
    Layer* layer = layer_at(net, 1);
    TestGrid g(layer);
    StsomGrid ring{g.coords.data(), 0, 0};
    std::vector<int32_t> ring_coords(g.coords.size(), -1);
    ring.coords = ring_coords.data();
    stsom_grid_coords(layer, &ring);
    EXPECT_EQ(g.grid.ndims, static_cast<int32_t>(layer->ndims));
    EXPECT_EQ(ring.ndims, static_cast<int32_t>(layer->ndims));
    EXPECT_EQ(ring.ring_size, static_cast<int32_t>(layer->dims[0]));
    for (uint32_t k = 0; k < layer->ndims; ++k) EXPECT_EQ(g.dims[k], layer->dims[k]);
    for (uint32_t i = 0; i < layer->count; ++i) {
      // i = c0 + d0 (c1 + d1 (c2 + ...)).
      uint32_t rest = i;
      for (uint32_t k = 0; k < layer->ndims; ++k) {
        EXPECT_EQ(g.coords[i * layer->ndims + k], static_cast<int32_t>(rest % layer->dims[k]));
        EXPECT_EQ(ring_coords[i * layer->ndims + k], g.coords[i * layer->ndims + k]);
        rest /= layer->dims[k];
      }
    }
    kill_net(net);
  }
}

TEST_F(MapTest, GridDistancesPlainCircularAndRing) {
  struct Case {
    const char* build;
    int32_t a, b;
    int64_t plain, circular, ring;
  };
  const Case cases[] = {
      {"1,K5", 0, 4, 16, 1, 1},     {"1,K5", 1, 3, 4, 4, 4},     {"1,K5", 2, 2, 0, 0, 0},
      {"1,K4:4", 0, 15, 18, 2, 10}, {"1,K4:4", 0, 5, 2, 2, 2},   {"1,K4:4", 1, 14, 10, 2, 10},
      {"1,K4:3", 0, 3, 9, 1, 1},    {"1,K4:3", 0, 8, 4, 1, 4},   {"1,K4:3", 2, 11, 5, 2, 5},
      {"1,K4:3", 11, 2, 5, 2, 5},   {"1,K2:3:4", 0, 23, 14, 3, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.build) + " " + std::to_string(c.a) + "-" + std::to_string(c.b));
    Network* net = make_net(c.build);
    Layer* layer = layer_at(net, 1);
    TestGrid g(layer);
    StsomGrid ring{g.coords.data(), static_cast<int32_t>(layer->ndims),
                   static_cast<int32_t>(layer->dims[0])};
    circ = 0;
    EXPECT_EQ(grid_distance(c.a, c.b, &g.grid), c.plain);
    EXPECT_EQ(stsom_grid_distance(c.a, c.b, &ring), c.ring);
    circ = 1;
    EXPECT_EQ(grid_distance(c.a, c.b, &g.grid), c.circular);
    EXPECT_EQ(stsom_grid_distance(c.a, c.b, &ring), c.ring);  // the option plays no part
    kill_net(net);
  }
  StsomGrid none{nullptr, 0, 0};
  EXPECT_EQ(stsom_grid_distance(3, 7, &none), 0);
}

TEST_F(MapTest, WidthsFromGridNeighbours) {
  Network* net = make_net("2,K3");
  Layer* layer = layer_at(net, 1);
  const double centres[3][2] = {{0, 0}, {1, 0}, {1, 2}};
  for (int32_t j = 0; j < 3; ++j) {
    weight(net, layer, j, 0) = centres[j][0];
    weight(net, layer, j, 1) = centres[j][1];
  }
  TestGrid g(layer);
  // Squared weight distances: 0-1 1, 1-2 4, 0-2 5.
  circ = 0;
  kohonen_set_widths(net, layer, &g.grid);
  EXPECT_DOUBLE_EQ(weight(net, layer, 0, 2), (1.0 / 1 / 4) / width_divisor);
  EXPECT_DOUBLE_EQ(weight(net, layer, 1, 2), ((1.0 + 4.0) / 2 / 4) / width_divisor);
  EXPECT_DOUBLE_EQ(weight(net, layer, 2, 2), (4.0 / 1 / 4) / width_divisor);
  // Wrapping makes 0 and 2 neighbours; the ring does so without the option.
  circ = 1;
  kohonen_set_widths(net, layer, &g.grid);
  const double wrapped[3] = {((1.0 + 5.0) / 2 / 4) / width_divisor,
                             ((1.0 + 4.0) / 2 / 4) / width_divisor,
                             ((5.0 + 4.0) / 2 / 4) / width_divisor};
  for (int32_t j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(weight(net, layer, j, 2), wrapped[j]);
  circ = 0;
  for (int32_t j = 0; j < 3; ++j) weight(net, layer, j, 2) = 0.0;
  StsomGrid ring{g.coords.data(), 1, 3};
  stsom_set_widths(net, layer, &ring);
  for (int32_t j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(weight(net, layer, j, 2), wrapped[j]);
  kill_net(net);

  // A neuron without a neighbour at distance 1 keeps its width.
  Network* single = make_net("2,K1");
  Layer* one = layer_at(single, 1);
  weight(single, one, 0, 2) = 0.123;
  TestGrid g1(one);
  kohonen_set_widths(single, one, &g1.grid);
  EXPECT_EQ(weight(single, one, 0, 2), 0.123);
  kill_net(single);
}

// The widths by the rule as it reads: every pair of neurons is tested for
// grid distance 1, on coordinates decoded here (neuron i = c0 + d0 (c1 +
// d1 (c2 + ...))), with no wrap, a wrap in every dimension (circular maps)
// or in the first alone (the spatio-temporal ring); the squared weight
// distances are summed in neuron order. A neuron without neighbours keeps
// its width.
enum class Wrap { none, every, first };

std::vector<double> pairwise_widths(Network* net, const Layer* layer, Wrap wrap) {
  const int32_t n = static_cast<int32_t>(layer->count);
  const int32_t nd = static_cast<int32_t>(layer->ndims);
  const int32_t f = static_cast<int32_t>(layer_fan_in(layer));
  std::vector<int32_t> c(static_cast<size_t>(n) * nd);
  for (int32_t i = 0; i < n; ++i) {
    int32_t rest = i;
    for (int32_t k = 0; k < nd; ++k) {
      c[i * nd + k] = rest % static_cast<int32_t>(layer->dims[k]);
      rest /= static_cast<int32_t>(layer->dims[k]);
    }
  }
  auto grid_step = [&](int32_t a, int32_t b) {
    int64_t sum = 0;
    for (int32_t k = 0; k < nd; ++k) {
      int64_t d = std::abs(c[a * nd + k] - c[b * nd + k]);
      const bool wraps = wrap == Wrap::every || (wrap == Wrap::first && k == 0);
      if (wraps && int64_t{layer->dims[k]} - d < d) d = layer->dims[k] - d;
      sum += d * d;
    }
    return sum;
  };
  std::vector<double> widths;
  for (int32_t i = 0; i < n; ++i) {
    double sum = 0.0;
    int32_t count = 0;
    for (int32_t j = 0; j < n; ++j) {
      if (j == i || grid_step(i, j) != 1) continue;
      double s = 0.0;
      for (int32_t k = 0; k < f; ++k) {
        const double d = weight(net, layer, i, k) - weight(net, layer, j, k);
        s += d * d;
      }
      sum += s;
      ++count;
    }
    widths.push_back(count > 0 ? (sum / count / 4.0) / width_divisor : weight(net, layer, i, f));
  }
  return widths;
}

// A layer's grid shape replaced for a test (also shapes the build text
// refuses, such as 1:5), put back before the network is freed.
struct GridShape {
  Layer* layer;
  uint32_t* dims;
  uint32_t ndims;
  std::vector<uint32_t> shape;
  GridShape(Layer* l, std::vector<uint32_t> s) : layer(l), dims(l->dims), ndims(l->ndims), shape(std::move(s)) {
    layer->dims = shape.data();
    layer->ndims = static_cast<uint32_t>(shape.size());
  }
  ~GridShape() {
    layer->dims = dims;
    layer->ndims = ndims;
  }
};

// The widths, now found from each neuron's neighbours one step away in each
// dimension, are those of the pairwise rule to the bit, on plain, circular
// and ring grids of many shapes.
TEST_F(MapTest, WidthsAreThoseOfThePairwiseRuleToTheBit) {
  const std::vector<std::vector<uint32_t>> shapes = {
      {1}, {2}, {3}, {5}, {8},       {1, 5},    {5, 1},    {1, 1},    {2, 2},    {3, 3},
      {4, 3}, {3, 5}, {2, 7}, {6, 6}, {2, 3, 4}, {3, 3, 3}, {2, 2, 2}, {1, 4, 3}, {4, 1, 2},
      {2, 3, 2, 3}, {3, 2, 1, 2, 2}};
  for (const std::vector<uint32_t>& shape : shapes) {
    uint32_t count = 1;
    for (uint32_t d : shape) count *= d;
    SCOPED_TRACE(::testing::PrintToString(shape));
    traintest::NetPtr owner(make_net("3,K" + std::to_string(count)));
    Network* net = owner.get();
    Layer* layer = layer_at(net, 1);
    GridShape grid_shape(layer, shape);  // put back before owner frees the network
    Uniform u{count * 31u + static_cast<uint64_t>(shape.size())};
    for (uint32_t i = 0; i < layer_weight_count(layer); ++i) {
      net->weights->data[layer->first_weight + i] = u.next();
    }
    const std::vector<double> before = layer_weights(net, layer);
    TestGrid g(layer);
    StsomGrid ring{g.coords.data(), 0, 0};
    stsom_grid_coords(layer, &ring);
    struct Run {
      const char* name;
      Wrap wrap;
    };
    for (const Run run : {Run{"plain", Wrap::none}, Run{"circular", Wrap::every}, Run{"ring", Wrap::first}}) {
      SCOPED_TRACE(run.name);
      for (uint32_t i = 0; i < before.size(); ++i) net->weights->data[layer->first_weight + i] = before[i];
      const std::vector<double> expected = pairwise_widths(net, layer, run.wrap);
      circ = run.wrap == Wrap::every ? 1 : 0;
      if (run.wrap == Wrap::first) {
        stsom_set_widths(net, layer, &ring);
      } else {
        kohonen_set_widths(net, layer, &g.grid);
      }
      circ = 0;
      const std::vector<double> after = layer_weights(net, layer);
      for (uint32_t j = 0; j < count; ++j) {
        for (uint32_t k = 0; k < 4; ++k) {
          const double want = k < 3 ? before[j * 4 + k] : expected[j];
          EXPECT_EQ(std::memcmp(&after[j * 4 + k], &want, sizeof(double)), 0)
              << "neuron " << j << " weight " << k << ": " << after[j * 4 + k] << " vs " << want;
        }
      }
    }
  }
}

// A network of the given build string and a pattern set, both current.
void make_current(const std::string& build, int32_t cols, const std::vector<double>& rows) {
  kill_net(engine_state.current_net);
  engine_state.current_net = make_net(build);
  kill_matrix(engine_state.pattern_set);
  engine_state.pattern_set = patterns(cols, rows);
}

const std::vector<double> eight_rows = {0.1, 0.2, 0.9, 0.8, 0.4, 0.5, 0.3, 0.9,
                                        0.7, 0.1, 0.5, 0.5, 0.0, 1.0, 0.6, 0.3};

// Through the commands: a TrainNetwork run of 30 iterations leaves
// epoch_counter at 30, and the Kohonen run after it starts at t = 31.
TEST_F(MapTest, KohonenRunAfterATrainNetworkRun) {
  make_current("1,2,1", 2, {0.1, 0.2, 0.5, 0.9, 0.8, 0.3});
  run("trn(0,30,10,bep)");
  ASSERT_EQ(engine_state.epoch_counter, 30);
  make_current("1,K1", 1, {1.0});
  Network* net = engine_state.current_net;
  Layer* layer = layer_at(net, 1);
  weight(net, layer, 0, 0) = 0.0;
  HrsStopLimit = 1e3;  // a batch epoch: the weight moves by eps(t) towards 1
  // One block of one epoch: its result is below the stop limit.
  run("ktrn(1e9,100,1,1,1,1)");
  const double t = 31.0;
  EXPECT_DOUBLE_EQ(weight(net, layer, 0, 0), 1.0 - 2 * 0.95 * t / (100.0 + t));
  EXPECT_EQ(engine_state.epoch_counter, 0);
}

TEST_F(MapTest, PlotLines) {
  struct Case {
    const char* command;
    const char* expected;  // '#' stands for a number printed with "%f"
  };
  const Case cases[] = {
      {"ktrn(-1,5,2,1,1,1)", "\" MMWA\n      2 #\n      4 #\n\n"},
      {"ktrn(1e9,10,3,1,1,1)", "\" MMWA\n      3 #\n\n"},  // the first block is below
      {"ktrn(0,2,3,1,1,1)", "\" MMWA\n\n"},                 // maxits below its
      {"ktrn(0,5,-1,1,1,1)", "\" MMWA\n\n"},                // a negative its
      {"sttrn(-1,5,2,1,1,1,1)", "\" MMWA\n      2 #\n      4 #\n\n"},
      {"sttrn(0,2,3,1,1,1,1)", "\" MMWA\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    make_current("2,K2:2", 2, eight_rows);
    Kohonen2RBFtransform = 0;
    const std::string file = f("p.plt");
    std::remove(file.c_str());
    run("plt(" + file + ")");
    run(c.command);
    MyCloseFile(engine_state.plot_stream);
    engine_state.plot_stream = nullptr;
    const std::string text = read_file(file);
    // A block line is the epoch count in 7 places, a blank and the result
    // with six decimals; the result is replaced by '#'.
    std::string shape;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      if (line.size() > 8 && line[7] == ' ') {
        const std::string number = line.substr(8);
        const size_t point = number.find('.');
        EXPECT_NE(point, std::string::npos) << number;
        EXPECT_EQ(number.size() - point - 1, 6u) << number;
        shape += line.substr(0, 8) + "#";
      } else {
        shape += line;
      }
      if (end < text.size()) shape += '\n';
      at = end + 1;
    }
    EXPECT_EQ(shape, c.expected);
    // Even without a block the widths are set and the layer answers as a
    // radial-basis layer.
    EXPECT_EQ(Kohonen2RBFtransform, 1);
    EXPECT_NE(weight(engine_state.current_net, layer_at(engine_state.current_net, 1), 0, 2), 0.0);
  }
}

TEST_F(MapTest, TrainingWithoutAPlotStreamRunsAlike) {
  make_current("2,K2:2", 2, eight_rows);
  Network* copy = make_net("2,K2:2");
  std::copy_n(engine_state.current_net->weights->data, copy->nweights, copy->weights->data);
  run("plt(" + f("p.plt") + ")");
  run("ktrn(-1,6,3,1,1,1)");
  MyCloseFile(engine_state.plot_stream);
  engine_state.plot_stream = nullptr;
  const std::vector<double> with_plot = layer_weights(engine_state.current_net,
                                                      layer_at(engine_state.current_net, 1));
  std::swap(copy, engine_state.current_net);
  run("ktrn(-1,6,3,1,1,1)");
  EXPECT_EQ(layer_weights(engine_state.current_net, layer_at(engine_state.current_net, 1)),
            with_plot);
  EXPECT_EQ(Kohonen2RBFtransform, 1);
  kill_net(copy);
}

enum class Setup { good, no_net, not_activated, no_patterns, empty_patterns, short_rows };

struct ReportCase {
  Setup setup;
  const char* kohonen_args;
  const char* stsom_args;
  const char* location;  // after "k_train() - " or "st_train() - "; "" for none
};

const ReportCase report_cases[] = {
    {Setup::good, "1,2,3,1,0.5", "1,2,3,1,0.5,2", "Invalid parms"},
    {Setup::good, "", "", "Invalid parms"},
    {Setup::good, "1,2,0,1,0.5,2", "1,2,0,1,0.5,2,1", "Invalid parms"},
    {Setup::good, "1,2,1,1,0,2", "1,2,1,1,1,2,0", "Invalid parms"},
    {Setup::good, "1,2,1,1,0.5,-1", "1,2,1,1,0.5,1,-1", "Invalid parms"},
    {Setup::good, "1,2,1,1,-3,1", "1,2,1,1,1,-3,1", "Invalid parms"},
    {Setup::good, "1,2,1,1,nan,1", "1,2,1,1,1,1,nan", "Invalid parms"},
    {Setup::good, "1,2,1,1,inf,1", "1,2,1,1,1,1,-inf", "Invalid parms"},
    {Setup::good, "1,99999999999,1,1,1,1", "1,2,99999999999,1,1,1,1", "Invalid parms"},
    {Setup::good, "1 ,2,1,1,1,1", "1,2,1 ,1,1,1,1", "Invalid parms"},
    {Setup::good, "1,2,1,0,1,1", "1,2,1,0,1,1,1", "Invalid parameters"},
    {Setup::good, "1,2,1,1,1,1", "1,2,1,1,1,1,1", "Invalid parameters"},  // a sigmoid layer
    {Setup::good, "1,2,1,2,1,1", "1,2,1,2,1,1,1", ""},
    {Setup::good, "1,2,1,9,1,1", "1,2,1,9,1,1,1", ""},   // past the end: the last layer
    {Setup::good, "1,2,1,-1,1,1", "1,2,1,-1,1,1,1", ""},  // negative: the last layer
    {Setup::good, " 1, 2, 1, 2, 1, 1 and more", " 1, 2, 1, 2, 1, 1, 1 and more", ""},
    {Setup::no_net, "1,2,1,2,1,1", "1,2,1,2,1,1,1", "First build and activate network"},
    {Setup::not_activated, "1,2,1,2,1,1", "1,2,1,2,1,1,1", "First build and activate network"},
    {Setup::no_patterns, "1,2,1,2,1,1", "1,2,1,2,1,1,1", "First build and activate network"},
    {Setup::empty_patterns, "1,2,1,2,1,1", "1,2,1,2,1,1,1", "First build and activate network"},
    {Setup::short_rows, "1,2,1,2,1,1", "1,2,1,2,1,1,1", "First build and activate network"},
};

TEST_F(MapTest, ReportLines) {
  double empty_row = 0.0;
  Matrix empty{};
  empty.data = &empty_row;
  empty.cols = 2;
  for (const ReportCase& c : report_cases) {
    for (int32_t trainer = 0; trainer < 2; ++trainer) {
      const std::string args = trainer == 0 ? c.kohonen_args : c.stsom_args;
      const std::string prefix = trainer == 0 ? "k_train() - " : "st_train() - ";
      SCOPED_TRACE(prefix + args);
      make_current("2,3,K2", 2, eight_rows);
      switch (c.setup) {
        case Setup::good: break;
        case Setup::no_net:
          kill_net(engine_state.current_net);
          engine_state.current_net = nullptr;
          break;
        case Setup::not_activated:
          kill_net(engine_state.current_net);
          engine_state.current_net = build("2,3,K2");
          break;
        case Setup::no_patterns:
          kill_matrix(engine_state.pattern_set);
          engine_state.pattern_set = nullptr;
          break;
        case Setup::empty_patterns:
          kill_matrix(engine_state.pattern_set);
          engine_state.pattern_set = &empty;
          break;
        case Setup::short_rows:
          kill_matrix(engine_state.pattern_set);
          engine_state.pattern_set = patterns(1, {0.5, 0.25});
          break;
      }
      Kohonen2RBFtransform = 7;
      engine_state.epoch_counter = 3;
      Reports reports(dir);
      run((trainer == 0 ? "ktrn(" : "sttrn(") + args + ")");
      if (c.location[0] == '\0') {
        EXPECT_EQ(reports.text(), "");
        EXPECT_EQ(Kohonen2RBFtransform, 1);
        EXPECT_EQ(engine_state.epoch_counter, 0);
      } else {
        // The reporter shows the first 32 characters of a location.
        const std::string where = (prefix + c.location).substr(0, 32);
        EXPECT_EQ(reports.text(), " -> " + where + ": " + args + "\n");
        EXPECT_EQ(Kohonen2RBFtransform, 7);
        EXPECT_EQ(engine_state.epoch_counter, 3);
      }
      if (engine_state.pattern_set == &empty) engine_state.pattern_set = nullptr;
      set_error("stderr");
    }
  }
  // A handler handed no text at all takes it as empty.
  Reports reports(dir);
  train_kohonen_network_command(nullptr);
  train_spatio_temporal_network_command(nullptr);
  EXPECT_EQ(reports.text(), " -> k_train() - Invalid parms: \n -> st_train() - Invalid parms: \n");
}

TEST_F(MapTest, VisitOrderIsAPermutationRepeatedForTheSameClock) {
  const int32_t rows = 10;
  auto draw_all = [&]() {
    std::vector<uint8_t> flags(rows, 0);
    std::vector<int32_t> order;
    srand15(kohonen_time_seed());
    for (int32_t n = 0; n < rows; ++n) order.push_back(kohonen_draw_row(flags.data(), rows));
    return order;
  };
  // The order from the generator's formula.
  auto expected_order = [&](uint32_t seed) {
    Rand15 gen{seed};
    return visit_order(gen, rows);
  };
  clock_seconds() = 1700000000;
  EXPECT_EQ(kohonen_time_seed(), 1700000000u);
  EXPECT_EQ(stsom_time_seed(), 1700000000u);
  const std::vector<int32_t> first = draw_all();
  std::vector<int32_t> sorted = first;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int32_t> all(rows);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(sorted, all);
  EXPECT_EQ(first, expected_order(1700000000u));
  EXPECT_EQ(draw_all(), first);
  clock_seconds() = 1700000001;
  EXPECT_EQ(draw_all(), expected_order(1700000001u));
  EXPECT_NE(draw_all(), first);
  // The clock's low 32 bits seed the generator.
  clock_seconds() = (int64_t{5} << 32) + 1700000000;
  EXPECT_EQ(draw_all(), first);
}

// One neuron pulled by every row in turn: the weight after an online epoch
// tells the order in which the rows came.
TEST_F(MapTest, OnlineEpochVisitsTheRowsInTheDrawnOrder) {
  const std::vector<double> xs = {1.0, 10.0, 100.0, 1000.0, 10000.0};
  const int32_t rows = static_cast<int32_t>(xs.size());
  for (int64_t seconds : {int64_t{1700000000}, int64_t{123}}) {
    SCOPED_TRACE(seconds);
    clock_seconds() = seconds;
    fix_schedule(0.5, 1.0);
    Network* net = make_net("1,K1");
    Layer* layer = layer_at(net, 1);
    weight(net, layer, 0, 0) = 0.0;
    Matrix* pats = patterns(1, xs);
    TestGrid g(layer);
    train_kohonen(net, pats, layer, 10, 1, &g.grid);
    Rand15 gen{static_cast<uint32_t>(seconds)};
    double w = 0.0;
    for (const int32_t r : visit_order(gen, rows)) w += 0.5 * (xs[r] - w);
    EXPECT_DOUBLE_EQ(weight(net, layer, 0, 0), w);
    kill_matrix(pats);
    kill_net(net);
  }
}

// Two online epochs in one call under a fixed clock: each epoch seeds the
// generator again, so both visit the rows in the same order. The epochs
// worked out here: the order from the generator's formula, the winner the
// nearest neuron, every neuron of a 1-D map of three moved by
// 0.5 exp(-d^2 / 2) of its distance to the row.
TEST_F(MapTest, EveryOnlineEpochReseedsTheVisitOrder) {
  const std::vector<double> xs = {0.05, 0.5, 0.95, 0.3, 0.7, 0.15};
  const int32_t rows = static_cast<int32_t>(xs.size());
  for (int64_t seconds : {int64_t{1700000000}, int64_t{424242}}) {
    SCOPED_TRACE(seconds);
    clock_seconds() = seconds;
    fix_schedule(0.5, 1.0);
    Network* net = make_net("1,K3");
    Layer* layer = layer_at(net, 1);
    double w[3] = {0.2, 0.5, 0.8};
    for (int32_t j = 0; j < 3; ++j) weight(net, layer, j, 0) = w[j];
    Matrix* pats = patterns(1, xs);
    TestGrid g(layer);

    const double result = train_kohonen(net, pats, layer, 10, 2, &g.grid);

    Rand15 gen{static_cast<uint32_t>(seconds)};
    const std::vector<int32_t> order = visit_order(gen, rows);
    // Drawn on without a new seed, the second epoch would go another way.
    ASSERT_NE(visit_order(gen, rows), order);
    double change = 0.0;
    for (int32_t epoch = 0; epoch < 2; ++epoch) {
      for (const int32_t r : order) {
        int32_t winner = 0;
        for (int32_t j = 1; j < 3; ++j) {
          if ((xs[r] - w[j]) * (xs[r] - w[j]) < (xs[r] - w[winner]) * (xs[r] - w[winner])) winner = j;
        }
        for (int32_t j = 0; j < 3; ++j) {
          const double d = winner - j;
          const double delta = 0.5 * std::exp(-(d * d) / 2.0) * (xs[r] - w[j]);
          w[j] += delta;
          change += std::fabs(delta);
        }
      }
    }
    for (int32_t j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(weight(net, layer, j, 0), w[j]) << j;
    EXPECT_DOUBLE_EQ(result, change / (2 * rows * (1 * 3)));
    kill_matrix(pats);
    kill_net(net);
  }
}

TEST_F(MapTest, EndOfRunState) {
  for (const char* command : {"ktrn(-1,6,3,1,1,1)", "sttrn(-1,6,3,1,1,1,1)"}) {
    SCOPED_TRACE(command);
    make_current("2,K2:2", 2, eight_rows);
    Network* net = engine_state.current_net;
    Layer* layer = layer_at(net, 1);
    // A batch run uses the slices; stale values there must go too.
    HrsStopLimit = 1e3;
    fill_vector(net->gradient->data, static_cast<int32_t>(net->nweights), 9.0);
    fill_vector(net->deltas->data, static_cast<int32_t>(net->nneurons), 9.0);
    Kohonen2RBFtransform = 0;
    engine_state.epoch_counter = 7;
    run(command);
    EXPECT_EQ(engine_state.epoch_counter, 0);
    EXPECT_EQ(Kohonen2RBFtransform, 1);
    for (uint32_t i = 0; i < layer_weight_count(layer); ++i) {
      EXPECT_EQ(net->gradient->data[layer->first_weight + i], 0.0);
    }
    for (uint32_t i = 0; i < layer->count; ++i) {
      EXPECT_EQ(net->deltas->data[layer->first_neuron + i], 0.0);
    }
    // On a 2:2 grid (plain or ring) neuron i's neighbours at distance 1 are
    // i ^ 1 and i ^ 2.
    for (int32_t i = 0; i < 4; ++i) {
      double s = 0.0;
      for (int32_t j : {i ^ 1, i ^ 2}) {
        for (int32_t k = 0; k < 2; ++k) {
          const double d = weight(net, layer, i, k) - weight(net, layer, j, k);
          s += d * d;
        }
      }
      EXPECT_DOUBLE_EQ(weight(net, layer, i, 2), (s / 2 / 4) / width_divisor);
    }
    // The layer now answers exp(-d / width).
    const double x[2] = {0.3, 0.6};
    propagate_net(net, x, nullptr);
    for (int32_t i = 0; i < 4; ++i) {
      const double d0 = x[0] - weight(net, layer, i, 0);
      const double d1 = x[1] - weight(net, layer, i, 1);
      EXPECT_DOUBLE_EQ(net->activations->data[layer->first_neuron + i],
                       std::exp(-(d0 * d0 + d1 * d1) / weight(net, layer, i, 2)));
    }
  }
}

// The dimension block follows the layer's own dimension count, also when a
// later layer's coordinates take as many bytes as the last one's (16 x 2 =
// 32 x 1 integers).
TEST_F(MapTest, GridBlocksFollowEachLayersShape) {
  for (const char* first : {"2,K4:4", "2,K32"}) {
    const std::string second = std::string(first) == "2,K4:4" ? "2,K32" : "2,K4:4";
    SCOPED_TRACE(second);
    make_current(first, 2, eight_rows);
    run("ktrn(-1,2,1,1,1,1)");
    make_current(second, 2, eight_rows);
    run("ktrn(-1,2,1,1,1,1)");
    Network* net = engine_state.current_net;
    Layer* layer = layer_at(net, 1);
    TestGrid g(layer);
    for (int32_t i = 0; i < static_cast<int32_t>(layer->count); ++i) {
      double s = 0.0;
      int32_t n = 0;
      for (int32_t j = 0; j < static_cast<int32_t>(layer->count); ++j) {
        // Neighbours from the coordinates decoded here.
        const int32_t ci0 = i % static_cast<int32_t>(layer->dims[0]);
        const int32_t cj0 = j % static_cast<int32_t>(layer->dims[0]);
        const int32_t ci1 = i / static_cast<int32_t>(layer->dims[0]);
        const int32_t cj1 = j / static_cast<int32_t>(layer->dims[0]);
        if ((ci0 - cj0) * (ci0 - cj0) + (ci1 - cj1) * (ci1 - cj1) != 1) continue;
        for (int32_t k = 0; k < 2; ++k) {
          const double d = weight(net, layer, i, k) - weight(net, layer, j, k);
          s += d * d;
        }
        ++n;
      }
      EXPECT_DOUBLE_EQ(weight(net, layer, i, 2), (s / n / 4) / width_divisor) << i;
    }
  }
}

// Small random starting weights of a layer, the same on every run.
void seed_weights(Network* net, const Layer* layer, uint64_t seed) {
  Uniform u{seed};
  const int32_t f = static_cast<int32_t>(layer_fan_in(layer));
  for (int32_t j = 0; j < static_cast<int32_t>(layer->count); ++j) {
    for (int32_t k = 0; k < f; ++k) weight(net, layer, j, k) = 0.45 + 0.1 * u.next();
  }
}

TEST_F(MapTest, OneDimensionalMapEndsMonotone) {
  std::vector<double> xs;
  Uniform u{7};
  for (int32_t i = 0; i < 200; ++i) xs.push_back(u.next());
  make_current("1,K10", 1, xs);
  seed_weights(engine_state.current_net, layer_at(engine_state.current_net, 1), 11);
  SigmaStart = 3.0;
  run("ktrn(-1,60,10,1,1,1)");
  Network* net = engine_state.current_net;
  Layer* layer = layer_at(net, 1);
  std::vector<double> w;
  for (int32_t j = 0; j < 10; ++j) w.push_back(weight(net, layer, j, 0));
  const bool rising = std::is_sorted(w.begin(), w.end());
  const bool falling = std::is_sorted(w.rbegin(), w.rend());
  EXPECT_TRUE(rising || falling) << ::testing::PrintToString(w);
  EXPECT_LT(*std::min_element(w.begin(), w.end()), 0.2);
  EXPECT_GT(*std::max_element(w.begin(), w.end()), 0.8);
}

TEST_F(MapTest, TwoDimensionalMapKeepsTheTopology) {
  std::vector<double> xs;
  Uniform u{3};
  for (int32_t i = 0; i < 500; ++i) xs.push_back(u.next());
  make_current("2,K6:6", 2, xs);
  Network* net = engine_state.current_net;
  Layer* layer = layer_at(net, 1);
  seed_weights(net, layer, 5);
  // The neighbourhood shrinks to half a grid step, not to nothing: the last
  // epochs still pull grid neighbours together, as a map is meant to end.
  SigmaStart = 3.0;
  SigmaStop = 0.5;
  run("ktrn(-1,60,10,1,1,1)");
  // Topographic error: the share of rows whose nearest and second nearest
  // neurons are not grid neighbours (grid distance 1; a diagonal counts as
  // an error).
  int32_t errors = 0;
  for (int32_t r = 0; r < 250; ++r) {
    const double* x = &xs[2 * r];
    int32_t best = -1, second = -1;
    double d_best = 1e300, d_second = 1e300;
    for (int32_t j = 0; j < 36; ++j) {
      const double a = x[0] - weight(net, layer, j, 0);
      const double b = x[1] - weight(net, layer, j, 1);
      const double d = a * a + b * b;
      if (d < d_best) {
        second = best;
        d_second = d_best;
        best = j;
        d_best = d;
      } else if (d < d_second) {
        second = j;
        d_second = d;
      }
    }
    const int32_t dx = best % 6 - second % 6;
    const int32_t dy = best / 6 - second / 6;
    if (dx * dx + dy * dy != 1) ++errors;
  }
  EXPECT_LT(errors, 250 * 5 / 100) << errors;
}

}  // namespace

namespace {

// Hostile argument texts and option values end quickly, without a
// sanitizer report, and leave the map trained or untouched.
TEST_F(MapTest, HostileArgumentsEndQuickly) {
  struct Case {
    const char* options;  // an option line run first ("" for none)
    const char* command;
  };
  const Case cases[] = {
      {"", "ktrn(nan,4,1,1,1,1)"},
      {"", "ktrn(0,-2147483648,-1,1,1,1)"},
      {"", "sttrn(0,-2147483648,-1,1,1,1,1)"},
      {"", "ktrn(0,-10,-2,1,1,1)"},
      {"", "ktrn(0,8,3,-2147483648,1,1)"},
      {"", "ktrn(0,8,3,2147483647,1,1)"},
      {"", "ktrn(1e308,4,2,1,1e308,1e-308)"},
      {"", "sttrn(-1e308,4,2,1,1e308,1e-308,1e308)"},
      {"", "ktrn(-inf,4,2,1,-0.999999999,-0.999999999)"},
      {"slo=0 hrs=-1", "ktrn(-1,4,2,1,1,1)"},
      {"slo=0 hrs=-1", "sttrn(-1,4,2,1,1,1,1)"},
      {"shi=0 slo=0 ehi=1e308 elo=-1e308", "ktrn(-1,4,2,1,1,1)"},
      {"adp=1e308 wfp=-1e308 stpb=1e308", "sttrn(-1,4,2,1,1,1,1)"},
      {"circ=-7", "ktrn(-1,4,2,1,1,1)"},
      {"", "ktrn(0,4,2,1,1,1,garbage(((,"},
      {"", "sttrn(,,,,,,)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.command);
    default_options.put();
    make_current("2,3,K2:3", 2, eight_rows);
    set_error(nullptr);
    if (c.options[0] != '\0') run(c.options);
    run(c.command);
    EXPECT_EQ(engine_state.epoch_counter, 0);
  }
  // A counter that a long earlier run left near its largest value.
  default_options.put();
  make_current("2,K3", 2, eight_rows);
  engine_state.epoch_counter = INT32_MAX - 1;
  run("ktrn(-1,4,2,1,1,1)");
  EXPECT_EQ(engine_state.epoch_counter, 0);
  set_error("stderr");
}

}  // namespace
