// Pattern error, gradient (against finite differences), input sensitivity
// and error statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "nnengine/engine_options.h"
#include "nnengine/pattern_error.h"
#include "nnengine/propagate.h"
#include "nn_test_util.h"

using namespace nntest;

namespace {

using Vec = std::vector<double>;

// Three steps recur in these tests: set_weights fixes the outputs by hand, pattern_error runs the
// forward pass and leaves target minus output in deltas, and backprop_pattern or input_sensitivity
// then works from that state. Here the input weights are 0, so the outputs are 0.5 and 0.2, the
// residuals 0.1 and -0.3, and the error (0.01 + 0.09) / 2 = 0.05.
TEST(PatternError, PlainErrorIsTheMeanSquaredResidual) {
  Network* net = make_net("1,L2");
  set_weights(net, {0.0, 0.5, 0.0, 0.2});  // outputs are the biases
  const double pattern[3] = {1.0, 0.6, -0.1};
  EXPECT_NEAR(pattern_error(net, pattern, nullptr), 0.05, 1e-15);
  // deltas is indexed by neuron over the whole network, so entry 0 belongs to the input and the
  // two outputs follow at 1 and 2.
  const double* d = net->deltas->data;
  EXPECT_NEAR(d[1], 0.1, 1e-15);
  EXPECT_NEAR(d[2], -0.3, 1e-15);
  EXPECT_EQ(d[0], 0.0);
  kill_net(net);
}

TEST(PatternError, HysteresisBandGivesNoError) {
  Network* net = make_net("1,L2");
  set_weights(net, {0.0, 0.5, 0.0, 2.0});
  HysteresisLo = 0.8;
  HysteresisHi = 1.5;
  // Output 0: 0.5 and target 0.1 both below 0.8. Output 1: 2.0 and 3.0 above 1.5.
  const double both[3] = {1.0, 0.1, 3.0};
  // The outputs miss their targets by 0.4 and 1.0, yet each lies on the same side of the band as
  // its target, so the error and both deltas must be exactly 0.
  EXPECT_EQ(pattern_error(net, both, nullptr), 0.0);
  EXPECT_EQ(net->deltas->data[1], 0.0);
  EXPECT_EQ(net->deltas->data[2], 0.0);
  // Only one of the pair inside the band: the error counts, halved by the divisor.
  const double one[3] = {1.0, 0.9, 3.0};
  // Target 0.9 is above the lower bound while output 0.5 is below it, so the residual 0.4 counts
  // in full. Output 1 still adds nothing but stays in the divisor: 0.16 / 2 = 0.08.
  EXPECT_NEAR(pattern_error(net, one, nullptr), 0.16 / 2, 1e-15);
  kill_net(net);
}

TEST(PatternError, ErrorFunctionBits) {
  Network* net = make_net("1,L1");
  set_weights(net, {0.0, 0.4});  // output 0.4
  const double pattern[2] = {0.0, 0.7};  // residual 0.3
  // Noise is laid out like the pattern, input column first, so the target's noise value sits at
  // index 1.
  const double noise[2] = {0.0, 0.3};
  RelFactor = 2.0;
  const double e = 0.3, y = 0.4;
  // Each case holds the residual expected after shaping; with a single output its square is the
  // whole error. From e = 0.3, bit 1 gives about 0.158, bit 2 about 0.135 and bit 4 about 0.0034.
  struct Case {
    int32_t bits;
    const double* noise;
    double shaped;
  } cases[] = {
      {1, nullptr, e},
      {1, noise, e * (1 - std::exp(-0.75))},
      {2, nullptr, e * std::exp(-y * 2.0)},
      {4, nullptr, e * (1 - std::exp(e * e / (-2 * 4.0)))},
      {7, noise, [&] {
         // With several bits set the factors apply in this order, and the last one takes its
         // exponent from the already shrunken s, not from e. Using e there would give a different
         // value.
         double s = e * (1 - std::exp(-0.75));
         s = s * std::exp(-y * 2.0);
         return s * (1 - std::exp(s * s / (-8.0)));
       }()},
  };
  for (const Case& c : cases) {
    ErrorFunction = c.bits;
    EXPECT_NEAR(pattern_error(net, pattern, c.noise), c.shaped * c.shaped, 1e-15) << c.bits;
    // The delta must hold the shaped residual too, so that backpropagation starts from the same
    // quantity the error was made of.
    EXPECT_NEAR(net->deltas->data[1], c.shaped, 1e-15) << c.bits;
  }
  // Pins the factor used in the table to its decimal value; no engine call is involved.
  EXPECT_NEAR(1 - std::exp(-0.75), 0.527633, 5e-7);
  // A zero noise value leaves the residual as it is (no 0/0).
  const double zero_noise[2] = {0.0, 0.0};
  ErrorFunction = 1;
  EXPECT_NEAR(pattern_error(net, pattern, zero_noise), e * e, 1e-15);
  // Residual and noise are both 0 here, the case where their ratio has no value. Comparing for
  // equality with 0 also rules out NaN, which equals nothing.
  const double exact[2] = {0.0, 0.4};
  EXPECT_EQ(pattern_error(net, exact, zero_noise), 0.0);
  kill_net(net);
}

// Separates the two special results: 0.0 is a valid answer for a network ending in a Kohonen
// layer, which has no targets (the pattern holds just the two inputs), while -1.0 refuses a
// network that is not activated, a null pattern or a null network.
TEST(PatternError, KohonenAndBadArguments) {
  Network* koh = make_net("2,K3");
  const double pattern[2] = {0.1, 0.2};
  EXPECT_EQ(pattern_error(koh, pattern, nullptr), 0.0);
  kill_net(koh);
  Network* built = build("2,1");
  EXPECT_EQ(pattern_error(built, pattern, nullptr), -1.0);
  kill_net(built);
  Network* net = make_net("2,1");
  EXPECT_EQ(pattern_error(net, nullptr, nullptr), -1.0);
  EXPECT_EQ(pattern_error(nullptr, pattern, nullptr), -1.0);
  kill_net(net);
}

// With both weights 0 the sigmoid gives 0.5, so the residual is 0.5 and the slope 0.5 * 0.5 =
// 0.25, together 0.125. The input weight's gradient is that times the input 2, the bias gradient
// that times 1. These values are exact in binary, hence the equality checks. They are positive
// because raising the weights lowers the error.
TEST(Backprop, SingleSigmoidNeuron) {
  Network* net = make_net("1,1");
  set_weights(net, {0.0, 0.0});  // output 0.5
  const double pattern[2] = {2.0, 1.0};
  pattern_error(net, pattern, nullptr);
  backprop_pattern(net);
  EXPECT_EQ(net->gradient->data[0], 0.25);
  EXPECT_EQ(net->gradient->data[1], 0.125);
  kill_net(net);
}

// E = 1/2 sum e^2 summed over the selected rows, by the plain forward pass.
double half_squared_error(Network* net, const Matrix* patterns) {
  double total = 0.0;
  for (int32_t r = 0; r < patterns->rows; ++r) {
    // Skipping unselected rows keeps this reference comparable with the epoch functions, which
    // honour the selection too.
    if (!matrix_row_selected(patterns, r)) continue;
    const double* row = patterns->data + r * patterns->cols;
    propagate_net(net, row, nullptr);
    const double* y = outputs(net);
    // The targets follow the inputs in each row, so output k is compared with column nin + k.
    for (uint32_t k = 0; k < net->nout; ++k) total += 0.5 * std::pow(row[net->nin + k] - y[k], 2);
  }
  return total;
}

// Values in [-1, 1) in steps of 0.001, the same sequence on every platform.
double draw(std::mt19937& gen) { return static_cast<double>(gen() % 2000) / 1000.0 - 1.0; }

// Fills inputs and targets alike, one column for each input and each output. The caller owns the
// matrix and must release it with kill_matrix.
Matrix* random_patterns(Network* net, int32_t rows, unsigned seed) {
  const int32_t cols = static_cast<int32_t>(net->nin + net->nout);
  Matrix* m = alloc_matrix(rows, cols);
  std::mt19937 gen(seed);
  for (int32_t i = 0; i < rows * cols; ++i) m->data[i] = draw(gen);
  return m;
}

// Replaces the weights drawn at activation, which depend on the clock, so that a failing case can
// be repeated from its seed.
void randomise_weights(Network* net, unsigned seed) {
  std::mt19937 gen(seed);
  for (uint32_t i = 0; i < net->nweights; ++i) net->weights->data[i] = draw(gen);
}

class GradientFiniteDifference : public ::testing::TestWithParam<const char*> {};

// Compares the analytic gradient with one obtained purely from forward passes. The gradient
// belongs to half the summed squared error over the rows and points downhill, hence the minus sign
// below.
TEST_P(GradientFiniteDifference, EpochGradientIsTheNegativeDerivative) {
  set_error(nullptr);
  Network* net = make_net(GetParam());
  ASSERT_NE(net, nullptr);
  randomise_weights(net, 7);
  Matrix* patterns = random_patterns(net, 5, 11);
  const double error = epoch_error_gradient(net, patterns);
  // The returned error is scaled differently from the gradient: it is the mean over rows and
  // outputs without the factor 1/2. The half sum is therefore doubled and divided by nout and by
  // the 5 rows.
  EXPECT_NEAR(error, half_squared_error(net, patterns) * 2.0 / net->nout / 5, 1e-12);
  // Taken as a copy before the weights are moved, so the comparison does not rest on what later
  // calls leave in the network.
  const Vec gradient(net->gradient->data, net->gradient->data + net->nweights);
  const std::vector<double> derivatives =
      derivatives_by_differences(net, [&](Network* n) { return half_squared_error(n, patterns); });
  for (uint32_t i = 0; i < net->nweights; ++i) {
    const double derivative = derivatives[i];
    // The tolerance is absolute for derivatives near 0 and grows with larger ones, since the
    // differences carry rounding error in proportion to the values subtracted.
    EXPECT_NEAR(gradient[i], -derivative, 1e-7 * (1 + std::fabs(derivative)))
        << GetParam() << " weight " << i;
  }
  kill_matrix(patterns);
  kill_net(net);
}

// Only layers whose gradient is a true derivative belong here; the radial-basis, exponential and N
// layers have tests of their own with terms worked out by hand. A D layer is fed by the two layers
// in front of it, so in "3,4,D2" each output has a fan-in of 3 + 4 = 7.
INSTANTIATE_TEST_SUITE_P(SigmoidAndLinear, GradientFiniteDifference,
                         ::testing::Values("3,4,2", "3,L4,L2", "3,4,D2", "3,4,F3,L2",
                                           "2,3,LF2,D2", "3,Q4,2", "2,3,3,F2", "4,L1"));

TEST(Backprop, SelectionMaskUsesOnlySelectedRows) {
  Network* net = make_net("2,3,1");
  randomise_weights(net, 3);
  Matrix* all = random_patterns(net, 4, 5);
  // The gradient of the selected rows 0 and 2, one pattern at a time.
  Vec expected(net->nweights, 0.0);
  double error = 0.0;
  for (int r : {0, 2}) {
    // A one-row matrix of the row's 3 columns, two inputs and one target, gives that row's
    // gradient and error without any mask.
    Matrix* one = matrix_of(1, 3, Vec(all->data + r * 3, all->data + r * 3 + 3));
    error += epoch_error_gradient(net, one);
    for (uint32_t i = 0; i < net->nweights; ++i) expected[i] += net->gradient->data[i];
    kill_matrix(one);
  }
  // Row r is bit r of the mask, lowest bit first: 0x05 is binary 101, rows 0 and 2.
  uint8_t mask[1] = {0x05};
  all->selection = mask;
  // The error is averaged over the two selected rows, but the gradient is their plain sum. Anyone
  // scaling a learning step by the row count relies on this difference.
  EXPECT_NEAR(epoch_error_gradient(net, all), error / 2, 1e-15);
  for (uint32_t i = 0; i < net->nweights; ++i) EXPECT_NEAR(net->gradient->data[i], expected[i], 1e-15);
  EXPECT_NEAR(mean_pattern_error(net, all), error / 2, 1e-15);
  EXPECT_EQ(pattern_rows_used(net, all), 2);
  // An empty selection leaves nothing to average over, so the error functions return -1.0, which
  // no mean of squares can equal, and the row count is 0.
  mask[0] = 0;
  EXPECT_EQ(epoch_error_gradient(net, all), -1.0);
  EXPECT_EQ(mean_pattern_error(net, all), -1.0);
  EXPECT_EQ(pattern_rows_used(net, all), 0);
  // The mask is a local array lent to the matrix, so the pointer is taken back before the matrix
  // is released.
  all->selection = nullptr;
  kill_matrix(all);
  kill_net(net);
}

// The network needs 2 + 1 = 3 columns, so a matrix of 2 is refused. The error functions signal
// refusal with -1.0 and pattern_rows_used with 0; the same matrix of 3 columns is accepted for the
// activated network and refused for the one merely built.
TEST(Backprop, EpochFunctionsRefuseBadArguments) {
  Network* net = make_net("2,1");
  Matrix* narrow = alloc_matrix(3, 2);  // no target column
  EXPECT_EQ(epoch_error_gradient(net, narrow), -1.0);
  EXPECT_EQ(mean_pattern_error(net, narrow), -1.0);
  ErrorStats stats[1];
  EXPECT_EQ(output_error_stats(net, narrow, stats), -1.0);
  EXPECT_EQ(epoch_error_gradient(net, nullptr), -1.0);
  EXPECT_EQ(output_error_stats(net, narrow, nullptr), -1.0);
  EXPECT_EQ(pattern_rows_used(net, narrow), 0);
  EXPECT_EQ(pattern_rows_used(net, nullptr), 0);
  kill_matrix(narrow);
  Network* built = build("2,1");
  Matrix* fine = alloc_matrix(1, 3);
  EXPECT_EQ(pattern_rows_used(net, fine), 1);
  EXPECT_EQ(epoch_error_gradient(built, fine), -1.0);
  EXPECT_EQ(pattern_rows_used(built, fine), 0);
  EXPECT_EQ(epoch_error_gradient(nullptr, fine), -1.0);
  EXPECT_EQ(pattern_rows_used(nullptr, fine), 0);
  kill_matrix(fine);
  kill_net(built);
  kill_net(net);
}

// The toolkit's radial-basis and exponential terms, computed by hand for
// one neuron with fan-in 2.
TEST(Backprop, RadialBasisAndExponentialTerms) {
  // The three weights of the neuron are its two centres and then its width, which takes the slot a
  // sigmoid neuron uses for its bias.
  const double x0 = 0.3, x1 = 0.8, c0 = 0.5, c1 = 0.2, width = 0.7;
  const double pattern[3] = {x0, x1, 1.0};
  SigmaRBFrate = 0.5;
  for (const char* text : {"2,R1", "2,E1", "2,RW1"}) {
    Network* net = make_net(text);
    set_weights(net, {c0, c1, width});
    pattern_error(net, pattern, nullptr);
    const double y = outputs(net)[0];
    backprop_pattern(net);
    const bool weighted = std::string(text) == "2,RW1";
    // The target is 1.0, so 1.0 - y is the residual and d is the residual times the output.
    const double d = (1.0 - y) * y;
    // In the weighted variant each input's term is scaled by that input squared, here 0.09 and
    // 0.64; the other two use 1.
    const double s0 = weighted ? x0 * x0 : 1.0, s1 = weighted ? x1 * x1 : 1.0;
    const double* g = net->gradient->data;
    EXPECT_NEAR(g[0], d * s0 * (x0 - c0), 1e-15) << text;
    EXPECT_NEAR(g[1], d * s1 * (x1 - c1), 1e-15) << text;
    // What reaches the input is the centre's gradient with its sign reversed, because only the
    // difference between input and centre matters.
    EXPECT_NEAR(net->deltas->data[0], d * s0 * (c0 - x0), 1e-15) << text;
    // The character after "2," tells the variants apart: the exponential neuron gets no width
    // term. For the others the leading 0.5 is the SigmaRBFrate set above, and log(y) is not
    // positive, so the term never widens the neuron while d is positive.
    const double width_term = text[2] == 'E' ? 0.0 : 0.5 * d * std::log(y) / width;
    EXPECT_NEAR(g[2], width_term, 1e-15) << text;
    kill_net(net);
  }
  // A zero width adds no width term.
  Network* net = make_net("2,R1");
  set_weights(net, {c0, c1, 0.0});
  pattern_error(net, pattern, nullptr);
  backprop_pattern(net);
  EXPECT_EQ(net->gradient->data[2], 0.0);
  kill_net(net);
}

// The linear output has a nonzero incoming weight of 0.5, along which an error could travel back.
// The zero input delta and zero gradient therefore show that the N layer stops it, while the
// nonzero gradient[3] shows that the layer behind it still learns.
TEST(Backprop, KohonenAndNormLayersPassNothingBack) {
  Network* net = make_net("2,N1,L1");
  set_weights(net, {0.0, 0.0, 0.0, 0.5, 0.1, 0.0});
  const double pattern[3] = {0.3, 0.4, 1.0};
  pattern_error(net, pattern, nullptr);
  backprop_pattern(net);
  EXPECT_EQ(net->deltas->data[0], 0.0);
  EXPECT_EQ(net->gradient->data[0], 0.0);
  EXPECT_NE(net->gradient->data[3], 0.0);
  kill_net(net);
}

class SensitivityFiniteDifference : public ::testing::TestWithParam<const char*> {};

TEST_P(SensitivityFiniteDifference, MatchesTheDerivativeOfEveryNeuron) {
  set_error(nullptr);
  Network* net = make_net(GetParam());
  ASSERT_NE(net, nullptr);
  randomise_weights(net, 19);
  Vec x = {0.4, -0.3, 0.8};
  x.resize(net->nin + net->nout, 0.0);
  // Counts every neuron behind the inputs, the output layer included, not just the hidden ones.
  const uint32_t hidden = net->nneurons - net->nin;
  for (int32_t j = 0; j < static_cast<int32_t>(net->nin); ++j) {
    // Must run again for each input: input_sensitivity reads the activations at x, and the shifted
    // passes of the previous round have overwritten them.
    pattern_error(net, x.data(), nullptr);
    Vec acc(hidden, 0.5);  // the function adds to what is there
    ASSERT_EQ(input_sensitivity(net, acc.data(), j), 1);
    const double h = 1e-6;
    Vec up = x, down = x;
    up[j] += h;
    down[j] -= h;
    propagate_net(net, up.data(), nullptr);
    const Vec a_up(net->activations->data + net->nin, net->activations->data + net->nneurons);
    propagate_net(net, down.data(), nullptr);
    const Vec a_down(net->activations->data + net->nin, net->activations->data + net->nneurons);
    for (uint32_t m = 0; m < hidden; ++m) {
      const double derivative = (a_up[m] - a_down[m]) / (2 * h);
      // Subtracting the 0.5 start value isolates what was added. Entry m belongs to neuron nin +
      // m, the same offset used for a_up and a_down.
      EXPECT_NEAR(acc[m] - 0.5, derivative, 1e-7 * (1 + std::fabs(derivative)))
          << GetParam() << " input " << j << " neuron " << m;
    }
  }
  kill_net(net);
}

INSTANTIATE_TEST_SUITE_P(SigmoidAndLinear, SensitivityFiniteDifference,
                         ::testing::Values("3,4,2", "3,L4,L2", "3,Q4,QL2", "3,4,D2", "3,4,F3,L2"));

TEST(Sensitivity, ToolkitRadialTermsAndRefusals) {
  Network* net = make_net("2,R1,E1");
  set_weights(net, {0.5, 0.2, 0.7, /**/ 0.1, 0.0});
  const double pattern[3] = {0.3, 0.8, 0.0};
  pattern_error(net, pattern, nullptr);
  const double y_r = net->activations->data[2], y_e = net->activations->data[3];
  double acc[2] = {0, 0};
  ASSERT_EQ(input_sensitivity(net, acc, 1), 1);
  // The derivative of the radial output by input 1, with centre 0.2 and width 0.7.
  const double d_r = (-y_r / (0.7 * 0.7)) * (0.8 - 0.2);
  EXPECT_NEAR(acc[0], d_r, 1e-15);
  // Chain rule through the second layer: the exponential neuron sees y_r against its centre 0.1.
  // No width enters, so its third-slot value of 0.0 does no harm.
  EXPECT_NEAR(acc[1], -y_e * (d_r * (y_r - 0.1)), 1e-15);
  // Valid input indices are 0 and 1; an index outside them or a null buffer returns 0 rather than
  // 1.
  EXPECT_EQ(input_sensitivity(net, acc, 2), 0);
  EXPECT_EQ(input_sensitivity(net, acc, -1), 0);
  EXPECT_EQ(input_sensitivity(net, nullptr, 0), 0);
  // A zero width leaves the neuron's entry 0 instead of dividing by zero.
  net->weights->data[2] = 0.0;
  pattern_error(net, pattern, nullptr);
  double zero[2] = {0, 0};
  ASSERT_EQ(input_sensitivity(net, zero, 0), 1);
  EXPECT_EQ(zero[0], 0.0);
  kill_net(net);
}

TEST(ErrorStatistics, SmallCases) {
  Network* net = make_net("1,L2");
  set_weights(net, {0.0, 1.0, 0.0, 0.0});  // outputs 1.0 and 0.0
  // Residuals of output 0: 0.5, -0.5, 1.0 (row 3 is not selected).
  // Output 1: a constant 0.1, whose deviation sum rounds below 0.
  Matrix* m = matrix_of(4, 3, {0, 1.5, 0.1, 0, 0.5, 0.1, 0, 2.0, 0.1, 0, 9.0, 0.1});
  uint8_t mask[1] = {0x07};
  m->selection = mask;
  ErrorStats s[2];
  const double product = output_error_stats(net, m, s);
  // Output 0: |r| = 0.5, 0.5, 1.0.
  const double mean0 = 2.0 / 3;
  // The sample deviation of the absolute residuals, divided by n - 1 = 2: the squares sum to 1/6,
  // giving about 0.289.
  const double sd0 = std::sqrt((std::pow(0.5 - mean0, 2) * 2 + std::pow(1.0 - mean0, 2)) / 2);
  EXPECT_NEAR(s[0].mean_abs, mean0, 1e-15);
  EXPECT_NEAR(s[0].sd_abs, sd0, 1e-14);
  EXPECT_EQ(s[0].max_abs, 1.0);
  EXPECT_EQ(s[0].max_row, 2);
  // This sum is signed: 0.5 - 0.5 + 1.0. The bias score compares it with the sum of absolute
  // values, 2.0, so the ratio is 0.5 and the score exp(-0.25), about 0.779. Residuals of one sign
  // give ratio 1 and exp(-1), the lowest score.
  EXPECT_NEAR(s[0].sum, 1.0, 1e-15);
  EXPECT_NEAR(s[0].bias_score, std::exp(-std::pow(1.0 / (3 * mean0), 2)), 1e-15);
  // Output 1: a constant residual has deviation 0 (not NaN) and full bias.
  EXPECT_EQ(s[1].sd_abs, 0.0);
  EXPECT_NEAR(s[1].bias_score, std::exp(-1.0), 1e-15);
  // All three residuals tie, and the first row of the tie is the one reported.
  EXPECT_EQ(s[1].max_row, 0);
  EXPECT_NEAR(product, s[0].bias_score * s[1].bias_score, 1e-15);
  // One selected row: sd 1e-10 and bias exp(-1).
  mask[0] = 0x08;
  output_error_stats(net, m, s);
  EXPECT_EQ(s[0].sd_abs, 1e-10);
  EXPECT_NEAR(s[0].bias_score, std::exp(-1.0), 1e-15);
  // max_row is the row's index in the matrix, not its position among the selected rows.
  EXPECT_EQ(s[0].max_row, 3);
  // No selected row.
  mask[0] = 0;
  EXPECT_EQ(output_error_stats(net, m, s), -1.0);
  m->selection = nullptr;
  kill_matrix(m);
  // Residuals all 0: bias score 1.
  Matrix* exact = matrix_of(2, 3, {0, 1.0, 0.0, 5, 1.0, 0.0});
  // Sum and mean are both 0 here, so the ratio behind the score would be 0/0; the result has to be
  // exactly 1.
  EXPECT_EQ(output_error_stats(net, exact, s), 1.0);
  EXPECT_EQ(s[0].sd_abs, 0.0);
  kill_matrix(exact);
  kill_net(net);
}

}  // namespace
