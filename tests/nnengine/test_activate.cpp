// Activation, initial weights and layer growth.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "nnengine/engine_options.h"
#include "nnengine/net_file.h"
#include "nnengine/propagate.h"
#include "nn_test_util.h"
#include "support/clock.h"

using namespace nntest;

namespace {

// Activation is what gives a built network its vectors. R4:4 is 16 neurons with 8 inputs and one
// extra weight each, 16 * 9 = 144, and the outputs add 2 * 17 = 34, together 178 weights. The
// neurons number 8 + 16 + 2 = 26.
TEST(Activate, AllocatesVectorsAndClearsState) {
  set_error(nullptr);
  Network* net = make_net("8,R4:4,2");
  ASSERT_NE(net, nullptr);
  EXPECT_TRUE(net->flags & NET_ACTIVATED);
  EXPECT_EQ(net->weights->rows, 178);
  EXPECT_EQ(net->gradient->rows, 178);
  EXPECT_EQ(net->activations->rows, 26);
  EXPECT_EQ(net->deltas->rows, 26);
  ASSERT_NE(net->weight_flags, nullptr);
  for (uint32_t i = 0; i < net->nweights; ++i) {
    EXPECT_EQ(net->weight_flags[i], 0);
    EXPECT_EQ(net->gradient->data[i], 0.0);
  }
  // The check starts behind the 8 inputs, so it says nothing about the input entries.
  for (uint32_t i = 8; i < net->nneurons; ++i) {
    EXPECT_EQ(net->activations->data[i], 0.0);
    EXPECT_EQ(net->deltas->data[i], 0.0);
  }
  kill_net(net);
}

TEST(Activate, NormWeightsAreNeverDrawnAndStayZero) {
  set_error(nullptr);
  Network* net = make_net("8,N1,2");
  // The N neuron owns weights 0 to 8, one for each of its 8 inputs and one more. Weight 9 is the
  // first of the next layer, which is drawn at random and so is nonzero but for a vanishing
  // chance.
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(net->weights->data[i], 0.0);
  EXPECT_NE(net->weights->data[9], 0.0);
  kill_net(net);
}

TEST(Activate, SecondActivationIsRefused) {
  TempDir dir;
  engine_state.verbose = 0;
  Network* net = make_net("3,2");
  ASSERT_NE(net, nullptr);
  const std::vector<double> before(net->weights->data, net->weights->data + net->nweights);
  // Created after the first activation, so that the file holds just the report of the refused call
  // and can be compared whole.
  Reports reports(dir);
  EXPECT_EQ(activate_net(net), 0);
  EXPECT_EQ(reports.text(), " -> activate_net(): Network already activated\n");
  // A refused call must leave the weights as they were; drawing them again would wipe out a
  // trained network.
  EXPECT_EQ(std::vector<double>(net->weights->data, net->weights->data + net->nweights), before);
  kill_net(net);
}

// A network that is built but not activated must be turned away with a report, since activation
// comes before its weights can be initialised.
TEST(Activate, InitLayersNeedsAnActivatedNetwork) {
  TempDir dir;
  engine_state.verbose = 0;
  Network* net = build("3,2");
  Reports reports(dir);
  EXPECT_EQ(init_layers(net, "x()"), 0);
  EXPECT_EQ(reports.text(), " -> init_layers(): Network not activated\n");
  kill_net(net);
}

TEST(Activate, RbfInitialWidthByFanIn) {
  const std::pair<double, double> cases[] = {
      {1, 0.322216}, {2, 0.455682}, {4, 0.644431}, {8, 0.911364}, {16, 1.288863}};
  // The expected widths grow with the square root of the fan-in: four times the inputs, from 1 to
  // 4 or from 4 to 16, doubles the width.
  for (auto [n, width] : cases) EXPECT_NEAR(rbf_init_width(0.3, n), width, 5e-7) << n;
}

// One network holds many layer kinds, so a single pass checks the range of each. The input layer
// is skipped because it has no weights.
TEST(Activate, InitialWeightRangesPerNeuronType) {
  set_error(nullptr);
  Network* net = make_net("6,5,L4,K3,E2,R2,4,DR3");
  ASSERT_NE(net, nullptr);
  struct Range {
    double lo, hi;
  };
  for (Layer* l = net->first_layer->next; l != nullptr; l = l->next) {
    const double* w = net->weights->data + l->first_weight;
    const uint32_t f = layer_fan_in(l);
    const uint32_t nw = layer_weight_count(l);
    // Each neuron's block is its fan-in weights plus one last slot, a bias or, for radial neurons,
    // the width. The indexing below relies on this layout.
    ASSERT_EQ(nw, l->count * (f + 1));
    if (neuron_type(l) == RBF_NEURON) {
      const double width = rbf_init_width(0.3, f);
      for (uint32_t k = 0; k < l->count; ++k) {
        for (uint32_t i = 0; i < f; ++i) {
          EXPECT_GE(w[k * (f + 1) + i], 0.45);
          EXPECT_LT(w[k * (f + 1) + i], 0.55);
        }
        // The width is computed, not drawn, so it must match exactly. The R2 layer behind E2 has a
        // fan-in of 2 and gets about 0.4557.
        EXPECT_EQ(w[k * (f + 1) + f], width) << l->name;
      }
      // Radial blocks must not reach the common check below, as both centres and widths lie
      // outside its ranges.
      continue;
    }
    // The default range, replaced for linear and Kohonen neurons. It covers the bias slot as well,
    // as the loop runs over all nw weights.
    Range r{-0.1, 0.1};
    if (neuron_type(l) == LINEAR_NEURON) r = {-0.01, 0.01};
    if (neuron_type(l) == KOHONEN_NEURON) r = {0.0, 0.05};
    for (uint32_t i = 0; i < nw; ++i) {
      EXPECT_GE(w[i], r.lo) << l->name;
      EXPECT_LT(w[i], r.hi) << l->name;
    }
  }
  // The D layer's centres cover its whole fan-in of 6 (two layers).
  EXPECT_EQ(layer_fan_in(last_layer(net)), 6u);
  kill_net(net);
}

int64_t fixed_clock() { return 1000000; }
int64_t other_clock() { return 2000000; }

// Initial weights of "4,3,R2,2" drawn in a fresh process whose generator
// seeds itself from the given clock.
std::string weights_in_child(CalendarTimeSource clock, const std::string& path) {
  // The child takes its own clock and draws its own weights without disturbing the generator of
  // the test process.
  const pid_t pid = fork();
  if (pid == 0) {
    set_error(nullptr);
    set_calendar_time_source(clock);
    Network* net = make_net("4,3,R2,2");
    FILE* fp = std::fopen(path.c_str(), "wb");
    // Failures travel back as exit status, since a test assertion in the child would not be
    // counted by the parent. _exit also skips the exit handlers and stream flushing inherited from
    // the parent.
    if (net == nullptr || fp == nullptr) _exit(1);
    std::fwrite(net->weights->data, sizeof(double), net->nweights, fp);
    std::fclose(fp);
    _exit(0);
  }
  int status = 0;
  // The parent waits for the child to end before reading, otherwise it could see an empty or
  // partial file.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return read_file(path);
}

TEST(Activate, OneSeedGivesOneSetOfWeights) {
  TempDir dir;
  const std::string a = weights_in_child(fixed_clock, dir.file("a"));
  const std::string b = weights_in_child(fixed_clock, dir.file("b"));
  const std::string c = weights_in_child(other_clock, dir.file("c"));
  // 15 + 8 + 6 = 29 weights. This check comes first because read_file returns an empty string for
  // a missing file, and two empty strings would pass as equal.
  ASSERT_EQ(a.size(), (3 * 5 + 2 * 4 + 2 * 3) * sizeof(double));
  // The files hold raw doubles, so equality here means equal to the last bit.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(ExpandLayer, KeepsOldWeightsAndGrowsTheLayer) {
  set_error(nullptr);
  Network* net = make_net("8,4,2");
  ASSERT_NE(net, nullptr);
  // Distinct values, 0.01 up to 0.46, make any weight copied to the wrong place visible.
  for (uint32_t i = 0; i < net->nweights; ++i) net->weights->data[i] = 0.01 * (i + 1);
  const std::vector<double> old(net->weights->data, net->weights->data + net->nweights);
  Layer* hidden = layer_at(net, 1);
  // The fifth hidden neuron adds its own 9 weights and one more to each of the 2 outputs: 36 + 10
  // = 46 becomes 45 + 12 = 57.
  ASSERT_EQ(expand_layer(net, hidden, 1), 1);
  EXPECT_EQ(net->nneurons, 15u);
  EXPECT_EQ(net->nweights, 57u);
  EXPECT_EQ(net->activations->rows, 15);
  EXPECT_STREQ(hidden->name, "5");
  EXPECT_EQ(hidden->dims[0], 5u);
  const Layer* out = last_layer(net);
  EXPECT_EQ(out->first_neuron, 13u);
  EXPECT_EQ(out->first_weight, 45u);
  EXPECT_EQ(out->input_start, 8u);
  // Fetched after the growth, so that no pointer into the old weight storage is used.
  const double* w = net->weights->data;
  // Old hidden blocks 0..35; the new neuron's block of 9 follows.
  for (int i = 0; i < 36; ++i) EXPECT_EQ(w[i], old[i]);
  for (int i = 36; i < 45; ++i) {
    EXPECT_GE(w[i], -0.05);
    EXPECT_LT(w[i], 0.05);
  }
  // Output neuron j: old inputs 0..3, one new weight, old bias.
  for (int j = 0; j < 2; ++j) {
    // Each output block grows from 5 to 6 weights, so the blocks move apart and the bias shifts by
    // one slot. For j = 1 the old weights 41 to 44 land at 51 to 54, the new one is 55, and the
    // old bias 45 ends at 56.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w[45 + j * 6 + i], old[36 + j * 5 + i]);
    EXPECT_GE(w[45 + j * 6 + 4], -0.05);
    EXPECT_LT(w[45 + j * 6 + 4], 0.05);
    EXPECT_EQ(w[45 + j * 6 + 5], old[36 + j * 5 + 4]);
  }
  // With the new neuron's outgoing weights at 0, the outputs are unchanged.
  Network* ref = make_net("8,4,2");
  set_weights(ref, old);
  w = net->weights->data;
  // Weights 49 and 55 connect the new neuron to the two outputs. With both at 0 it adds nothing,
  // so the outputs must equal those of the ungrown network exactly.
  net->weights->data[45 + 4] = 0.0;
  net->weights->data[45 + 6 + 4] = 0.0;
  const double input[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
  propagate_net(net, input, nullptr);
  propagate_net(ref, input, nullptr);
  EXPECT_EQ(outputs(net)[0], outputs(ref)[0]);
  EXPECT_EQ(outputs(net)[1], outputs(ref)[1]);
  // Rebuilding from the names gives the grown shape.
  Network* grown = make_net("8,5,2");
  EXPECT_EQ(grown->nweights, net->nweights);
  kill_net(grown);
  kill_net(net);
  kill_net(ref);
}

TEST(ExpandLayer, RefusesWhatItCannotGrow) {
  set_error(nullptr);
  struct Case {
    const char* text;
    int layer;
    uint32_t n;
  } cases[] = {
      {"4,2:2,1", 1, 1},  // two dimensions
      {"4,3,F2", 1, 1},   // a later F layer takes the grown layer's neurons
      {"4,3,2,D2", 1, 1}, // a later D layer
      {"4,D3,2", 1, 1},   // the grown layer itself connects wider
      {"4,3,2", 0, 1},    // the input layer
      {"4,3,2", 1, 0},    // nothing to add
  };
  for (const Case& c : cases) {
    Network* net = make_net(c.text);
    ASSERT_NE(net, nullptr);
    const uint32_t weights = net->nweights;
    EXPECT_EQ(expand_layer(net, layer_at(net, c.layer), c.n), 0) << c.text;
    // A refusal must come before any change, so the weight count is compared with the one noted
    // beforehand.
    EXPECT_EQ(net->nweights, weights);
    kill_net(net);
  }
  // The layer is growable in itself here; the refusal comes from the network not being activated.
  Network* built = build("4,3,2");
  EXPECT_EQ(expand_layer(built, layer_at(built, 1), 1), 0);
  kill_net(built);
  EXPECT_EQ(expand_layer(nullptr, nullptr, 1), 0);
}

// layer_can_expand answers for every layer of a network exactly as a
// growth by one neuron ends on a fresh copy of it.
TEST(ExpandLayer, CanExpandAnswersAsTheGrowthEnds) {
  set_error(nullptr);
  struct Case {
    const char* text;
    // A layer's answer depends on its neighbours too: in "4,3,2,D2" the layer of 3 is blocked
    // because the D layer two places on takes its neurons as well, while in "4,D3,2" the last
    // layer may still grow.
    std::vector<bool> can;  // per layer, input layer first
  } cases[] = {
      {"4,3,2", {false, true, true}},
      {"4,2:2,1", {false, false, true}},
      {"4,3,F2", {false, false, false}},
      {"4,3,2,D2", {false, false, false, false}},
      {"4,D3,2", {false, false, true}},
      {"4,K3:3,5,1", {false, false, true, true}},
      {"4,R3,QK2", {false, true, true}},
      {"1,K7", {false, true}},
  };
  for (const Case& c : cases) {
    for (int layer = 0; layer < static_cast<int>(c.can.size()); ++layer) {
      SCOPED_TRACE(std::string(c.text) + " layer " + std::to_string(layer));
      // Every layer gets a network of its own, because a successful growth would change the shape
      // that the next answer depends on.
      Network* net = make_net(c.text);
      ASSERT_NE(net, nullptr);
      Layer* l = layer_at(net, layer);
      ASSERT_NE(l, nullptr);
      // Asked before the growth, as expand_layer alters the layer.
      EXPECT_EQ(layer_can_expand(l), c.can[static_cast<size_t>(layer)]);
      EXPECT_EQ(expand_layer(net, l, 1), c.can[static_cast<size_t>(layer)] ? 1 : 0);
      kill_net(net);
    }
  }
  EXPECT_FALSE(layer_can_expand(nullptr));
}

// With no layer behind it, growth only appends blocks: two neurons of 3 + 1 weights take 8 weights
// to 16. The output count has to follow to 4, since it sets how many targets a pattern row needs.
TEST(ExpandLayer, GrowsTheLastLayer) {
  set_error(nullptr);
  Network* net = make_net("3,2");
  ASSERT_EQ(expand_layer(net, last_layer(net), 2), 1);
  EXPECT_EQ(net->nweights, 16u);
  EXPECT_EQ(net->nneurons, 7u);
  EXPECT_STREQ(last_layer(net)->name, "4");
  EXPECT_EQ(net->nout, 4u);
  kill_net(net);
}

// A grown layer keeps its letters: saved and read back, the network has the
// same layers, and saving the read-back network writes the same file.
TEST(ExpandLayer, SavedAndReadBackIsTheSameNetwork) {
  TempDir dir;
  set_error(nullptr);
  struct Case {
    const char* text;
    int layer;
    uint32_t n;
    const char* name;  // of the grown layer
  } cases[] = {
      {"3,R4,E2", 1, 1, "R5"},
      {"3,R4,E2", 2, 3, "E5"},
      {"3,L4,K3", 2, 2, "K5"},  // a last Kohonen layer still has no outputs
      {"3,L4,2", 1, 7, "L11"},
      {"3,QR4,2", 1, 1, "QR5"},
      {"3,rw4,2", 1, 1, "rw5"},
      {"3,e4,l2", 2, 1, "l3"},
      {"3,4,2", 1, 1, "5"},
      // Letters and count pass 19 characters: the flags' letters stand in.
      {"3,QQQQQQQQQQQQQQQR9,2", 1, 91, "QQQQQQQQQQQQQQQR100"},
      {"3,QQQQQQQQQQQQQQQR9,2", 1, 991, "RQ1000"},
  };
  for (const Case& c : cases) {
    Network* net = make_net(c.text);
    ASSERT_NE(net, nullptr) << c.text;
    Layer* grown = layer_at(net, c.layer);
    // Noted before the growth, which rewrites the name; the neuron kind must survive even when the
    // name is rebuilt from the flags.
    const uint32_t flags = grown->flags;
    ASSERT_EQ(expand_layer(net, grown, c.n), 1) << c.text;
    // The number in the new name is the old count plus n. 9 + 91 = 100 still fits behind the long
    // prefix, while 9 + 991 = 1000 is one digit too long and falls back to "RQ1000".
    EXPECT_STREQ(grown->name, c.name) << c.text;
    EXPECT_EQ(grown->flags, flags) << c.text;
    const std::string first = dir.file("first.net");
    const std::string again = dir.file("again.net");
    ASSERT_EQ(save_net(net, first.c_str()), 1);
    Network* back = load_net(first.c_str());
    ASSERT_NE(back, nullptr) << c.text;
    EXPECT_EQ(back->nin, net->nin) << c.text;
    EXPECT_EQ(back->nout, net->nout) << c.text;
    EXPECT_EQ(back->nneurons, net->nneurons) << c.text;
    EXPECT_EQ(back->nweights, net->nweights) << c.text;
    // The two lists are walked in step until both have ended. Stopping at the shorter one would
    // let a lost or extra last layer pass unnoticed; the assertion inside catches it.
    for (Layer *a = net->first_layer, *b = back->first_layer; a != nullptr || b != nullptr;
         a = a->next, b = b->next) {
      ASSERT_TRUE(a != nullptr && b != nullptr) << c.text;
      EXPECT_EQ(b->flags, a->flags) << c.text;
      EXPECT_EQ(b->count, a->count) << c.text;
      EXPECT_STREQ(b->name, a->name) << c.text;
    }
    ASSERT_EQ(save_net(back, again.c_str()), 1);
    // The date line may differ; the rest may not.
    auto body = [](const std::string& text) { return text.substr(text.find("$ Network(")); };
    // Saving a second time shows that reading loses nothing that the file format records. If the
    // "$ Network(" mark were absent, substr would throw and the test would fail rather than
    // compare nothing.
    EXPECT_EQ(body(read_file(again)), body(read_file(first))) << c.text;
    kill_net(back);
    kill_net(net);
  }
}

}  // namespace
