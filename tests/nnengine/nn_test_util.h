// Helpers shared by the engine and toolkit tests: temporary directories,
// whole-file reads and writes, capture of the error reports, matrices from
// value lists, and networks with chosen weights.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "nnengine/activate.h"
#include "nnengine/build_net.h"
#include "nnengine/network.h"
#include "support/error.h"
#include "support/matrix.h"

namespace nntest {

inline std::string read_file(const std::string& path) {
  std::string text;
  if (FILE* fp = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0) text.append(buf, n);
    std::fclose(fp);
  }
  return text;
}

inline void write_file(const std::string& path, const std::string& text) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) std::abort();
  std::fwrite(text.data(), 1, text.size(), fp);
  std::fclose(fp);
}

// One to four random edits of text: a byte replaced, up to 11 bytes erased,
// one of pieces inserted, the text cut, or a stretch of it repeated.
inline void mutate_text(std::string& text, std::span<const std::string> pieces, std::mt19937& gen) {
  const int edits = 1 + static_cast<int>(gen() % 4);
  for (int e = 0; e < edits; ++e) {
    const size_t at = text.empty() ? 0 : gen() % text.size();
    switch (gen() % 5) {
      case 0: if (!text.empty()) text[at] = static_cast<char>(gen() % 256); break;
      case 1: text.erase(at, gen() % 12); break;
      case 2: text.insert(at, pieces[gen() % pieces.size()]); break;
      case 3: text.resize(at); break;
      case 4: text.insert(at, text.substr(at, gen() % 40)); break;
    }
  }
}

// A fresh directory, removed with everything in it at the end of the test.
struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/kelvor_nn_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// Points the error reports at a file of the directory; text() reads them.
struct Reports {
  std::string path;
  explicit Reports(const TempDir& dir) : path(dir.file("reports.txt")) { set_error(path.c_str()); }
  std::string text() const { return read_file(path); }
  bool contains(const std::string& piece) const { return text().find(piece) != std::string::npos; }
  size_t count(const std::string& piece) const {
    const std::string t = text();
    size_t n = 0;
    for (size_t at = t.find(piece); at != std::string::npos; at = t.find(piece, at + 1)) ++n;
    return n;
  }
};

// build_net on a private, exactly sized copy of text (so a read past its
// end is caught by the address sanitizer).
inline Network* build(const std::string& text) {
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  return build_net(copy.data());
}

// A built and activated network, or none.
inline Network* make_net(const std::string& text) {
  Network* net = build(text);
  if (net != nullptr && !activate_net(net)) {
    kill_net(net);
    return nullptr;
  }
  return net;
}

// A rows x cols matrix holding values row by row (values has rows * cols
// entries).
inline Matrix* matrix_of(int32_t rows, int32_t cols, const std::vector<double>& values) {
  Matrix* m = alloc_matrix(rows, cols);
  for (int32_t i = 0; i < rows * cols; ++i) m->data[i] = values[static_cast<size_t>(i)];
  return m;
}

inline void set_weights(Network* net, const std::vector<double>& w) {
  for (size_t i = 0; i < w.size() && i < net->nweights; ++i) net->weights->data[i] = w[i];
}

inline Layer* layer_at(Network* net, int index) {
  Layer* l = net->first_layer;
  while (index-- > 0 && l != nullptr) l = l->next;
  return l;
}

// The derivative of error(net) with respect to every weight, by central
// differences of step 1e-6.
template <class ErrorOf>
std::vector<double> derivatives_by_differences(Network* net, ErrorOf error) {
  std::vector<double> d(net->nweights);
  const double h = 1e-6;
  for (uint32_t i = 0; i < net->nweights; ++i) {
    double& w = net->weights->data[i];
    const double keep = w;
    w = keep + h;
    const double up = error(net);
    w = keep - h;
    const double down = error(net);
    w = keep;
    d[i] = (up - down) / (2 * h);
  }
  return d;
}

inline double* outputs(Network* net) {
  return net->activations->data + last_layer(net)->first_neuron;
}

}  // namespace nntest
