// Helpers of the training tests: a reset of everything the learning
// functions and the driver read or keep, pattern sets from rows, owned
// networks, and the summed error and its gradient by finite differences.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "nnengine/engine_options.h"
#include "nnengine/nn_test_util.h"
#include "nnengine/pattern_error.h"
#include "nntrain/nntrain_state.h"
#include "support/error.h"
#include "support/matrix.h"

namespace traintest {

// Everything the methods and the driver read or keep as at load (options,
// counters, streams, work vectors), with build and load reports off and
// reports on the standard error stream.
inline void reset_training() {
  reset_nntrain_state();
  engine_state.verbose = 0;
  set_error("stderr");
}

struct NetDeleter {
  void operator()(Network* net) const { kill_net(net); }
};
using NetPtr = std::unique_ptr<Network, NetDeleter>;
struct MatrixDeleter {
  void operator()(Matrix* m) const { kill_matrix(m); }
};
using MatrixPtr = std::unique_ptr<Matrix, MatrixDeleter>;

inline NetPtr net_of(const std::string& text, const std::vector<double>& weights) {
  NetPtr net(nntest::make_net(text));
  if (net) nntest::set_weights(net.get(), weights);
  return net;
}

inline MatrixPtr set_of(const std::vector<std::vector<double>>& rows) {
  const int32_t cols = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
  MatrixPtr m(alloc_matrix(static_cast<int32_t>(rows.size()), cols));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (int32_t c = 0; c < cols; ++c) m->data[r * cols + c] = rows[r][c];
  }
  return m;
}

inline std::vector<double> weights_of(const Network* net) {
  return std::vector<double>(net->weights->data, net->weights->data + net->nweights);
}
inline std::vector<double> gradient_of(const Network* net) {
  return std::vector<double>(net->gradient->data, net->gradient->data + net->nweights);
}

// The summed error 1/2 sum over rows and outputs of e^2 (ErrorFunction 0,
// every row selected).
inline double summed_error(Network* net, const Matrix* set) {
  return mean_pattern_error(net, set) * set->rows * net->nout / 2.0;
}

// The descent direction -dF/dw by central differences.
inline std::vector<double> descent_by_differences(Network* net, const Matrix* set) {
  std::vector<double> d =
      nntest::derivatives_by_differences(net, [set](Network* n) { return summed_error(n, set); });
  for (double& v : d) v = -v;
  return d;
}

}  // namespace traintest
