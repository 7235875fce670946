// Activation, initial weights and layer growth.
#include "nnengine/activate.h"

#include <cmath>
#include <cstring>

#include "nnengine/engine_options.h"
#include "support/error.h"
#include "support/memory.h"
#include "support/numtext.h"
#include "support/random.h"
#include "support/pmath.h"

namespace {

void fill_random(double* w, uint64_t n, double lo, double hi) {
  for (uint64_t i = 0; i < n; ++i) w[i] = frandom_range(lo, hi);
}

// True when the layer or one after it connects past its previous layer:
// growing such a network would need a different weight layout.
bool has_wide_connections_from(const Layer* layer) {
  for (const Layer* l = layer; l != nullptr; l = l->next) {
    if (l->flags & (SKIP_CONNECT | FULL_CONNECT)) return true;
  }
  return false;
}

// Writes the letters that a layer's flags stand for (type first, so a W
// after R or K builds without a warning) and returns their number, at most 5.
size_t flag_letters(uint32_t flags, char* out) {
  size_t n = 0;
  switch (flags & NEURON_TYPE_MASK) {
    case RBF_NEURON: out[n++] = 'R'; break;
    case EXP_NEURON: out[n++] = 'E'; break;
    case LINEAR_NEURON: out[n++] = 'L'; break;
    case KOHONEN_NEURON: out[n++] = 'K'; break;
    case NORM_NEURON: out[n++] = 'N'; break;
    default: break;
  }
  if (flags & SQUARE_INPUTS) out[n++] = 'Q';
  if (flags & WEIGHTED_DISTANCE) out[n++] = 'W';
  if (flags & SKIP_CONNECT) out[n++] = 'D';
  if (flags & FULL_CONNECT) out[n++] = 'F';
  return n;
}

// Renames a one-dimensional layer by its count, keeping the letters of its
// name (the text before the first digit), so that the names still rebuild
// the network. When those letters and the count pass the 19 characters of
// a name, the letters that the flags stand for take their place.
void name_by_count(Layer* layer) {
  char digits[12];
  const size_t nd = static_cast<size_t>(
      text_snprintf(digits, sizeof(digits), "%u", static_cast<unsigned>(layer->count)));
  size_t letters = 0;
  while (letters < sizeof(layer->name) && layer->name[letters] != '\0' &&
         !text_is_digit(layer->name[letters])) {
    ++letters;
  }
  if (letters + nd >= sizeof(layer->name)) letters = flag_letters(layer->flags, layer->name);
  std::memcpy(layer->name + letters, digits, nd + 1);
}

}  // namespace

int32_t activate_net(Network* net) {
  if (net == nullptr) return 0;
  if (engine_state.verbose) report_error(net->name, "Activating network", ERR_TEXT | ERR_INFO);
  if (net->flags & NET_ACTIVATED) {
    report_error("Network already activated", "activate_net()", ERR_TEXT);
    return 0;
  }
  const int32_t nweights = static_cast<int32_t>(net->nweights);
  const int32_t nneurons = static_cast<int32_t>(net->nneurons);
  net->weight_flags = static_cast<uint8_t*>(getmem(nullptr, net->nweights));
  if (net->weight_flags == nullptr) return 0;
  std::memset(net->weight_flags, 0, net->nweights);
  if ((net->weights = alloc_matrix(nweights, 1)) == nullptr) return 0;
  if ((net->gradient = alloc_matrix(nweights, 1)) == nullptr) return 0;
  if ((net->activations = alloc_matrix(nneurons, 1)) == nullptr) return 0;
  if ((net->deltas = alloc_matrix(nneurons, 1)) == nullptr) return 0;
  // Every vector starts at 0: the weights of input and norm layers are never
  // drawn (yet saved), and the trainers accumulate into the gradient.
  if (nweights > 0) {
    std::memset(net->weights->data, 0, net->nweights * sizeof(double));
    std::memset(net->gradient->data, 0, net->nweights * sizeof(double));
  }
  if (nneurons > 0) {
    std::memset(net->activations->data, 0, net->nneurons * sizeof(double));
    std::memset(net->deltas->data, 0, net->nneurons * sizeof(double));
  }
  net->flags |= NET_ACTIVATED;
  init_layers(net, "activate_net()");
  return 1;
}

double rbf_init_width(double p, double n) {
  return std::sqrt(-0.125 / pm_log(pm_pow(p, 1.0 / n)));
}

int32_t init_layers(Network* net, const char* where) {
  if (net == nullptr || !(net->flags & NET_ACTIVATED)) {
    report_error("Network not activated", "init_layers()", ERR_TEXT);
    return 0;
  }
  double* weights = net->weights->data;
  double* act = net->activations->data;
  double* delta = net->deltas->data;
  for (Layer* layer = net->first_layer->next; layer != nullptr; layer = layer->next) {
    double* w = weights + layer->first_weight;
    const uint64_t nw = layer_weight_count(layer);
    switch (neuron_type(layer)) {
      case SIGMOID_NEURON:
      case EXP_NEURON:
        fill_random(w, nw, -0.1, 0.1);
        break;
      case LINEAR_NEURON:
        fill_random(w, nw, -0.01, 0.01);
        break;
      case KOHONEN_NEURON:
        fill_random(w, nw, 0.0, 0.05);
        break;
      case RBF_NEURON: {
        const uint32_t fan_in = layer_fan_in(layer);
        const double width = rbf_init_width(0.3, static_cast<double>(fan_in));
        for (uint32_t k = 0; k < layer->count; ++k) {
          double* block = w + uint64_t{k} * (fan_in + 1);
          fill_random(block, fan_in, 0.45, 0.55);
          block[fan_in] = width;
        }
        break;
      }
      case INPUT_NEURON:
      case NORM_NEURON:
        break;
      default:
        report_error("Unknown neuron type", where, ERR_TEXT);
        break;
    }
    std::memset(act + layer->first_neuron, 0, layer->count * sizeof(double));
    std::memset(delta + layer->first_neuron, 0, layer->count * sizeof(double));
  }
  return 1;
}

bool layer_can_expand(const Layer* layer) {
  return layer != nullptr && layer->ndims <= 1 && layer->prev != nullptr &&
         !has_wide_connections_from(layer);
}

int32_t expand_layer(Network* net, Layer* layer, uint32_t n) {
  if (net == nullptr || !(net->flags & NET_ACTIVATED) || !layer_can_expand(layer) || n < 1) {
    return 0;
  }

  const uint32_t c = layer->count;
  const uint64_t b = uint64_t{layer->prev->count} + 1;
  const uint64_t m = layer->next != nullptr ? layer->next->count : 0;
  if (uint64_t{net->nneurons} + n > NET_MAX_UNITS ||
      uint64_t{net->nweights} + n * b + n * m > NET_MAX_UNITS) {
    return 0;
  }

  const int32_t at_neuron = static_cast<int32_t>(layer->first_neuron + c);
  if (!insert_rows_matrix(net->activations, at_neuron, static_cast<int32_t>(n))) return 0;
  if (!insert_rows_matrix(net->deltas, at_neuron, static_cast<int32_t>(n))) return 0;

  const uint64_t q = layer->first_weight + uint64_t{c} * b;
  const int32_t own = static_cast<int32_t>(n * b);
  if (!insert_rows_matrix(net->weights, static_cast<int32_t>(q), own)) return 0;
  if (!insert_rows_matrix(net->gradient, static_cast<int32_t>(q), own)) return 0;
  fill_random(net->weights->data + q, n * b, -0.05, 0.05);

  layer->count = c + n;
  renumber_layers(layer);

  if (Layer* next = layer->next) {
    const uint32_t at = next->first_weight;
    const int32_t added = static_cast<int32_t>(n * m);
    if (!insert_rows_matrix(net->weights, static_cast<int32_t>(at), added)) return 0;
    if (!insert_rows_matrix(net->gradient, static_cast<int32_t>(at), added)) return 0;
    // Old blocks of c + 1 weights now start n * m places on; new blocks of
    // c + n + 1 are laid from the front, where each new block ends before
    // the next old block begins.
    double* base = net->weights->data + at;
    for (uint64_t j = 0; j < m; ++j) {
      double* old_block = base + n * m + j * (uint64_t{c} + 1);
      double* new_block = base + j * (uint64_t{c} + n + 1);
      const double last = old_block[c];
      std::memmove(new_block, old_block, c * sizeof(double));
      fill_random(new_block + c, n, -0.05, 0.05);
      new_block[c + n] = last;
    }
    renumber_layers(layer);
  }

  net->nneurons += n;
  // A grown last layer has more outputs.
  if (layer->next == nullptr && neuron_type(layer) != KOHONEN_NEURON) net->nout = layer->count;
  const uint32_t old_weights = net->nweights;
  net->nweights = static_cast<uint32_t>(net->weights->rows);
  if (net->nweights > old_weights) {
    uint8_t* flags = static_cast<uint8_t*>(getmem(net->weight_flags, net->nweights));
    if (flags == nullptr) return 0;
    std::memset(flags + old_weights, 0, net->nweights - old_weights);
    net->weight_flags = flags;
  }
  name_by_count(layer);
  layer->dims[0] = layer->count;
  return net->nneurons == static_cast<uint32_t>(net->activations->rows) ? 1 : 0;
}
