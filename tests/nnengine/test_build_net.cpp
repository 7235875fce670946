// Build strings: counts, offsets, names and the grammar's reports.
#include <gtest/gtest.h>

#include <random>

#include "nnengine/engine_options.h"
#include "nn_test_util.h"

using namespace nntest;

namespace {

// Expected state of one layer. The test compares type with the layer's whole flags word, so a row
// must or in modifiers such as SKIP_CONNECT as well as the neuron type.
struct LayerShape {
  uint32_t type;
  uint32_t count;
  uint32_t first_neuron;
  // Offset into the weights of the whole network: the sum of the weights of the layers before it.
  // In "8,R4:4,2" the second layer holds 16 * (8 + 1) = 144, so the third starts at 144.
  uint32_t first_weight;
  // First neuron the layer reads from, in the same network-wide numbering as first_neuron. A plain
  // layer starts at the layer before it; D and F can move the start further back.
  uint32_t input_start;
  const char* name;
};

struct BuildCase {
  const char* text;
  // Each neuron past the input layer has one weight per input plus one more, so "8,2" gives 2 * (8
  // + 1) = 18. A net ending in a K layer is expected to have nout 0.
  uint32_t nin, nout, nneurons, nweights;
  std::vector<LayerShape> layers;
};

// googletest finds this overload by argument-dependent lookup and shows the build string in
// messages instead of the raw bytes of the struct.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class BuildNetCases : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildNetCases, CountsOffsetsAndNames) {
  const BuildCase& c = GetParam();
  set_error(nullptr);
  Network* net = build(c.text);
  ASSERT_NE(net, nullptr) << c.text;
  EXPECT_EQ(net->nin, c.nin);
  EXPECT_EQ(net->nout, c.nout);
  EXPECT_EQ(net->nneurons, c.nneurons);
  EXPECT_EQ(net->nweights, c.nweights);
  // Building only lays out counts and offsets; activation is a separate step that must not have
  // happened yet.
  EXPECT_EQ(net->flags & NET_ACTIVATED, 0u);
  EXPECT_STREQ(net->name, "Network");
  size_t i = 0;
  for (Layer* l = net->first_layer; l != nullptr; l = l->next, ++i) {
    // Stops the test before a surplus layer would index past the expected list. The count check
    // after the loop catches the opposite case, too few layers.
    ASSERT_LT(i, c.layers.size());
    const LayerShape& s = c.layers[i];
    EXPECT_EQ(l->flags, s.type) << c.text << " layer " << i;
    EXPECT_EQ(l->count, s.count) << c.text << " layer " << i;
    EXPECT_EQ(l->first_neuron, s.first_neuron) << c.text << " layer " << i;
    EXPECT_EQ(l->first_weight, s.first_weight) << c.text << " layer " << i;
    EXPECT_EQ(l->input_start, s.input_start) << c.text << " layer " << i;
    EXPECT_STREQ(l->name, s.name) << c.text << " layer " << i;
    if (l->next != nullptr) {
      EXPECT_EQ(l->next->prev, l);
    }
  }
  EXPECT_EQ(i, c.layers.size());
  kill_net(net);
}

constexpr uint32_t S = SIGMOID_NEURON, I = INPUT_NEURON, R = RBF_NEURON, L = LINEAR_NEURON,
                   K = KOHONEN_NEURON, N = NORM_NEURON;

// Rows worth tracing by hand: in "3,4,F2,DL5" F2 reads all 7 earlier neurons (2 * 8 weights from
// neuron 0), while DL5 reads the two layers before it, 4 + 2 neurons (5 * 7 weights from neuron
// 3). In "8,D4,2" only the input layer lies before D4, so it starts at 0 like a plain layer. "LR4"
// ends up as R: the later type letter wins. N4 adds no layer, but N1 does. The long run of R's
// loses its digit from the stored name, which holds 19 characters, yet still builds 3 neurons.
INSTANTIATE_TEST_SUITE_P(
    Grammar, BuildNetCases,
    ::testing::Values(
        BuildCase{"8,R4:4,2", 8, 2, 26, 178,
                  {{I, 8, 0, 0, 0, "8"}, {R, 16, 8, 0, 0, "R4:4"}, {S, 2, 24, 144, 8, "2"}}},
        BuildCase{"8,2", 8, 2, 10, 18, {{I, 8, 0, 0, 0, "8"}, {S, 2, 8, 0, 0, "2"}}},
        BuildCase{"1,2", 1, 2, 3, 4, {{I, 1, 0, 0, 0, "1"}, {S, 2, 1, 0, 0, "2"}}},
        BuildCase{"8,r4,l2", 8, 2, 14, 46,
                  {{I, 8, 0, 0, 0, "8"}, {R, 4, 8, 0, 0, "r4"}, {L, 2, 12, 36, 8, "l2"}}},
        BuildCase{"8,LR4,2", 8, 2, 14, 46,
                  {{I, 8, 0, 0, 0, "8"}, {R, 4, 8, 0, 0, "LR4"}, {S, 2, 12, 36, 8, "2"}}},
        BuildCase{"8,RW4,2", 8, 2, 14, 46,
                  {{I, 8, 0, 0, 0, "8"},
                   {R | WEIGHTED_DISTANCE, 4, 8, 0, 0, "RW4"},
                   {S, 2, 12, 36, 8, "2"}}},
        BuildCase{"4,K5:5", 4, 0, 29, 125, {{I, 4, 0, 0, 0, "4"}, {K, 25, 4, 0, 0, "K5:5"}}},
        BuildCase{"8,4,D2", 8, 2, 14, 62,
                  {{I, 8, 0, 0, 0, "8"}, {S, 4, 8, 0, 0, "4"}, {S | SKIP_CONNECT, 2, 12, 36, 0, "D2"}}},
        BuildCase{"8,4,F2", 8, 2, 14, 62,
                  {{I, 8, 0, 0, 0, "8"}, {S, 4, 8, 0, 0, "4"}, {S | FULL_CONNECT, 2, 12, 36, 0, "F2"}}},
        // F on the third of four layers takes every earlier neuron; D takes two layers.
        BuildCase{"3,4,F2,DL5", 3, 5, 14, 16 + 2 * 8 + 5 * 7,
                  {{I, 3, 0, 0, 0, "3"},
                   {S, 4, 3, 0, 0, "4"},
                   {S | FULL_CONNECT, 2, 7, 16, 0, "F2"},
                   {L | SKIP_CONNECT, 5, 9, 32, 3, "DL5"}}},
        BuildCase{"8,D4,2", 8, 2, 14, 46,
                  {{I, 8, 0, 0, 0, "8"}, {S | SKIP_CONNECT, 4, 8, 0, 0, "D4"}, {S, 2, 12, 36, 8, "2"}}},
        BuildCase{"8,N4,2", 8, 2, 10, 18, {{I, 8, 0, 0, 0, "8"}, {S, 2, 8, 0, 0, "2"}}},
        BuildCase{"8,N1,2", 8, 2, 11, 13,
                  {{I, 8, 0, 0, 0, "8"}, {N, 1, 8, 0, 0, "N1"}, {S, 2, 9, 9, 8, "2"}}},
        BuildCase{"8,QE3,2", 8, 2, 13, 27 + 8,
                  {{I, 8, 0, 0, 0, "8"}, {8 | SQUARE_INPUTS, 3, 8, 0, 0, "QE3"}, {S, 2, 11, 27, 8, "2"}}},
        // The input layer ignores its letters; blanks after a dimension stay in the name.
        BuildCase{" R3, 2 \t", 3, 2, 5, 8, {{I, 3, 0, 0, 0, "R3"}, {S, 2, 3, 0, 0, "2 \t"}}},
        BuildCase{"2,3:4:2", 2, 24, 26, 72, {{I, 2, 0, 0, 0, "2"}, {S, 24, 2, 0, 0, "3:4:2"}}},
        BuildCase{"2,RRRRRRRRRRRRRRRRRRRRR3,1", 2, 1, 6, 9 + 4,
                  {{I, 2, 0, 0, 0, "2"}, {R, 3, 2, 0, 0, "RRRRRRRRRRRRRRRRRRR"}, {S, 1, 5, 9, 2, "1"}}}));

// The count of 16 alone could not tell 4:4 from 2:8, so the separate dimensions are checked too.
TEST(BuildNet, DimsAreKeptPerLayer) {
  Network* net = build("8,R4:4,2");
  ASSERT_NE(net, nullptr);
  Layer* rbf = layer_at(net, 1);
  ASSERT_EQ(rbf->ndims, 2u);
  EXPECT_EQ(rbf->dims[0], 4u);
  EXPECT_EQ(rbf->dims[1], 4u);
  EXPECT_EQ(last_layer(net), layer_at(net, 2));
  kill_net(net);
}

TEST(BuildNet, CommasThatEndLayerTextsBecomeZeros) {
  // A writable array, not a literal, because build_net() changes the text it is given.
  char text[] = "8,R4:4,2";
  Network* net = build_net(text);
  ASSERT_NE(net, nullptr);
  // Nine bytes cover the eight characters and the final zero. The literal is split before "2"
  // because "\02" would be read as one octal escape.
  EXPECT_EQ(std::memcmp(text, "8\0R4:4\0" "2", 9), 0);
  kill_net(net);
}

struct FailCase {
  const char* text;
  const char* report;
};

// Each row pairs a build string with the exact report text, or with nullptr where the build must
// succeed silently.
TEST(BuildNet, FailuresReportAndGiveNone) {
  // With verbose on, the build string itself would be reported and the exact comparisons below
  // would fail.
  engine_state.verbose = 0;
  // The large rows overflow at different points. 4294967296 is 2^32 and would wrap to 0 in 32
  // bits; 99999:99999 overflows as a product of dimensions. In "100000,100000,2" each layer fits,
  // but the weights between them, 100000 * 100001, do not. 9999:9999:9 gives 899820009 neurons,
  // which still fit, but at 9 weights each they pass 2^32.
  const FailCase cases[] = {
      {"", " -> build_net(): Need at least two layers\n"},
      {"8", " -> build_net(): Need at least two layers\n"},
      {"8,", " -> build_net(): Need at least two layers\n"},
      // Norm texts of two or more build no layer: only the input layer is left.
      {"8,N4", " -> build_net(): Warning: Superfluous NORM units!\n"
               " -> build_net(): Need at least two layers\n"},
      {"8,N4,N2:2", " -> build_net(): Warning: Superfluous NORM units!\n"
                    " -> build_net(): Warning: Superfluous NORM units!\n"
                    " -> build_net(): Need at least two layers\n"},
      {"8,1:4,2", " -> build_net(): Unneccesary unity dimension\n"},
      {"8,4:1,2", " -> build_net(): Unneccesary unity dimension\n"},
      {"8,0,2", " -> build_net(): Cannot create dimensions of zero\n"},
      {"8,R", " -> build_net(): Cannot create dimensions of zero\n"},
      {"8,2,", nullptr},  // a trailing comma ends the string: this one builds
      {"8:2,4", " -> build_net(): Cannot create multi-dim. input layers\n"},
      {"8,99999:99999,2", " -> build_net(): Network too large\n"},
      {"8,4294967296,2", " -> build_net(): Network too large\n"},
      {"8,99999999999999999999999999,2", " -> build_net(): Network too large\n"},
      {"100000,100000,2", " -> build_net(): Network too large\n"},
      {"8,9999:9999:9,2", " -> build_net(): Network too large\n"},
  };
  for (const FailCase& c : cases) {
    TempDir dir;
    // A new directory and a new Reports for each case, so the text compared holds nothing from
    // earlier rows.
    Reports reports(dir);
    Network* net = build(c.text);
    if (c.report == nullptr) {
      EXPECT_NE(net, nullptr) << c.text;
      EXPECT_EQ(reports.text(), "");
    } else {
      EXPECT_EQ(net, nullptr) << c.text;
      EXPECT_EQ(reports.text(), c.report) << c.text;
    }
    // In the refused cases net is null here, so kill_net() has to accept null.
    kill_net(net);
  }
}

TEST(BuildNet, WarningsDoNotStopTheBuild) {
  engine_state.verbose = 0;
  TempDir dir;
  {
    Reports reports(dir);
    Network* net = build("8,WR4,2");
    ASSERT_NE(net, nullptr);
    // The W comes before the R, so it draws the warning, but its flag is kept: "WR4" and "RW4"
    // give the same layer and differ only in the report.
    EXPECT_EQ(layer_at(net, 1)->flags, uint32_t{RBF_NEURON} | WEIGHTED_DISTANCE);
    EXPECT_EQ(reports.text(), " -> build_net(): 'W' modifier only for 'R' and 'K' neurons\n");
    kill_net(net);
  }
  {
    Reports reports(dir);
    Network* net = build("8,RW4,2");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(reports.text(), "");
    kill_net(net);
  }
  {
    Reports reports(dir);
    Network* net = build("8,x4,2");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(reports.text(), " -> build() - skipped strange char:  'x'\n");
    // A skipped letter leaves the default type in place, and the digits after it still count. The
    // name keeps the letter because it is taken from the layer's text as written.
    EXPECT_EQ(layer_at(net, 1)->flags, SIGMOID_NEURON);
    EXPECT_EQ(layer_at(net, 1)->count, 4u);
    EXPECT_STREQ(layer_at(net, 1)->name, "x4");
    kill_net(net);
  }
  {
    Reports reports(dir);
    Network* net = build("8,N4,2");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(reports.text(), " -> build_net(): Warning: Superfluous NORM units!\n");
    kill_net(net);
  }
}

TEST(BuildNet, VerboseReportsTheBuildString) {
  TempDir dir;
  Reports reports(dir);
  engine_state.verbose = 1;
  Network* net = build("3,2");
  // Killed before the reports are read, since the expected text includes the line kill_net()
  // writes when verbose.
  kill_net(net);
  EXPECT_EQ(reports.text(), " Building network: 3,2\n kill_net(): Killing network\n");
}

// The names joined by ',' rebuild a network of the same shape.
TEST(BuildNet, NamesRebuildTheNetwork) {
  set_error(nullptr);
  for (const char* text : {"8,R4:4,2", "8,rw4,l2", "3,4,F2,DL5", "4,QK5:5", "8,N1,2"}) {
    Network* a = build(text);
    ASSERT_NE(a, nullptr);
    std::string names;
    // Puts a comma before every name but the first. This works only while each layer text fits the
    // name field; a cut name would lose its dimensions.
    for (Layer* l = a->first_layer; l; l = l->next) names += std::string(names.empty() ? "" : ",") + l->name;
    Network* b = build(names);
    ASSERT_NE(b, nullptr) << names;
    EXPECT_EQ(a->nneurons, b->nneurons);
    EXPECT_EQ(a->nweights, b->nweights);
    for (Layer *x = a->first_layer, *y = b->first_layer; x && y; x = x->next, y = y->next) {
      EXPECT_EQ(x->flags & ~NEURON_TYPE_MASK, y->flags & ~NEURON_TYPE_MASK);
      if (x != a->first_layer) {
        EXPECT_EQ(neuron_type(x), neuron_type(y));
      }
    }
    kill_net(a);
    kill_net(b);
  }
}

// Random build strings: every result is refused or internally consistent,
// and the parser never reads past the end of its text.
TEST(BuildNet, RandomStringsGiveConsistentNetworksOrNone) {
  set_error(nullptr);
  // A fixed seed gives the same 20000 strings on each run, so a failure can be repeated.
  std::mt19937 gen(12345);
  // Commas and colons are repeated to make them likelier, so more strings have several layers or
  // dimensions. The last two characters are a control byte and one that is negative where char is
  // signed.
  const std::string alphabet = "0123456789,,,::RKLENQWDFrkx \t\x01\xff";
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int length = static_cast<int>(gen() % 24);
    for (int i = 0; i < length; ++i) text += alphabet[gen() % alphabet.size()];
    Network* net = build(text);
    if (net == nullptr) continue;
    // Summed in 64 bits, so a 32-bit total that had wrapped inside the network would show up as a
    // mismatch.
    uint64_t neurons = 0, weights = 0;
    for (Layer* l = net->first_layer; l != nullptr; l = l->next) {
      EXPECT_EQ(l->first_neuron, neurons) << text;
      if (l->prev != nullptr) {
        EXPECT_EQ(l->first_weight, weights) << text;
      }
      // A layer may read only from neurons that come before its own.
      EXPECT_LE(l->input_start, l->first_neuron) << text;
      neurons += l->count;
      weights += layer_weight_count(l);
      // Shows that the terminating zero lies inside the name array, even for layer texts longer
      // than it.
      EXPECT_LT(std::strlen(l->name), sizeof(l->name));
    }
    EXPECT_EQ(neurons, net->nneurons) << text;
    EXPECT_EQ(weights, net->nweights) << text;
    // Short strings can ask for a lot: "9999,999" needs 999 * 10000 = 9990000 weights. Only
    // smaller networks are activated, which bounds the memory and time of the loop.
    if (net->nweights < 200000 && net->nneurons < 200000) {
      EXPECT_EQ(activate_net(net), 1) << text;
    }
    kill_net(net);
  }
}

}  // namespace
