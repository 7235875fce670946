// Parsing of build strings into network records.
#include "nnengine/build_net.h"

#include <cstring>

#include "nnengine/engine_options.h"
#include "support/error.h"
#include "support/memory.h"
#include "support/numtext.h"

namespace {

constexpr uint32_t MAX_DIMS = 8;

// Releases a network whose build failed: only records exist yet.
void discard_built(Network* net) {
  Layer* layer = net->first_layer;
  while (layer != nullptr) {
    Layer* next = layer->next;
    freemem(layer->dims);
    freemem(layer);
    layer = next;
  }
  freemem(net);
}

Network* build_failed(Network* net, const char* message) {
  if (message != nullptr) report_error(message, "build_net()", ERR_TEXT);
  discard_built(net);
  return nullptr;
}

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// Applies one letter of a layer text to its flags; false for a letter that
// means nothing.
bool apply_letter(char c, uint32_t* flags) {
  uint32_t type = 0;
  switch (c) {
    case 'D': case 'd': *flags |= SKIP_CONNECT; return true;
    case 'F': case 'f': *flags |= FULL_CONNECT; return true;
    case 'Q': case 'q': *flags |= SQUARE_INPUTS; return true;
    case 'W': case 'w': *flags |= WEIGHTED_DISTANCE; return true;
    case 'E': case 'e': type = EXP_NEURON; break;
    case 'K': case 'k': type = KOHONEN_NEURON; break;
    case 'L': case 'l': type = LINEAR_NEURON; break;
    case 'N': case 'n': type = NORM_NEURON; break;
    case 'R': case 'r': type = RBF_NEURON; break;
    default: return false;
  }
  *flags = (*flags & ~NEURON_TYPE_MASK) | type;
  return true;
}

}  // namespace

Network* build_net(char* text) {
  static char empty_text[1] = {'\0'};
  if (text == nullptr) text = empty_text;
  if (engine_state.verbose) report_error(text, "Building network", ERR_TEXT | ERR_INFO);

  Network* net = static_cast<Network*>(getmem(nullptr, sizeof(Network)));
  if (net == nullptr) return nullptr;
  std::memset(net, 0, sizeof(Network));
  std::strcpy(net->name, "Network");

  uint32_t dims[MAX_DIMS];
  uint64_t neurons = 0;
  uint64_t weights = 0;
  Layer* last = nullptr;
  int32_t texts = 0;
  char* p = text;

  while (*p != '\0') {
    while (text_is_space(*p)) ++p;
    const char* name = p;

    // Letters up to the first digit (or the end of the text).
    uint32_t flags = SIGMOID_NEURON;
    while (*p != '\0' && !text_is_digit(*p)) {
      if (!apply_letter(*p, &flags)) {
        char message[8];
        text_snprintf(message, sizeof(message), " '%c'", *p);
        report_error(message, "build() - skipped strange char", ERR_TEXT);
      }
      ++p;
      const uint32_t type = flags & NEURON_TYPE_MASK;
      if ((flags & WEIGHTED_DISTANCE) && type != RBF_NEURON && type != KOHONEN_NEURON) {
        report_error("'W' modifier only for 'R' and 'K' neurons", "build_net()", ERR_TEXT);
      }
    }

    // Dimensions. Values saturate just past the limit, so a long run of
    // digits can neither overflow nor pass the size check below.
    uint32_t ndims = 0;
    uint64_t count = 1;
    for (;;) {
      uint64_t value = 0;
      while (text_is_digit(*p)) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > NET_MAX_UNITS) value = uint64_t{NET_MAX_UNITS} + 1;
        ++p;
      }
      if (value < 1) return build_failed(net, "Cannot create dimensions of zero");
      if (value == 1 && (ndims > 0 || *p == ':')) {
        return build_failed(net, "Unneccesary unity dimension");
      }
      if (value > NET_MAX_UNITS) return build_failed(net, "Network too large");
      dims[ndims++] = static_cast<uint32_t>(value);
      count *= value;
      if (count > NET_MAX_UNITS) return build_failed(net, "Network too large");
      while (is_blank_or_tab(*p)) ++p;
      if (*p != ':' || ndims == MAX_DIMS) break;
      ++p;
    }

    if (*p == ',') {
      *p = '\0';
      ++p;
    }

    if (texts == 0) {
      if (ndims > 1) return build_failed(net, "Cannot create multi-dim. input layers");
      Layer* layer = create_layer(static_cast<uint32_t>(count), INPUT_NEURON, name, ndims, dims);
      if (layer == nullptr) return build_failed(net, nullptr);
      net->nin = static_cast<uint32_t>(count);
      neurons += count;
      net->first_layer = layer;
      last = layer;
    } else if ((flags & NEURON_TYPE_MASK) == NORM_NEURON && count >= 2) {
      report_warning("Warning: Superfluous NORM units!", "build_net()", ERR_TEXT);
    } else {
      Layer* layer = create_layer(static_cast<uint32_t>(count), flags, name, ndims, dims);
      if (layer == nullptr) return build_failed(net, nullptr);
      layer->prev = last;
      last->next = layer;
      last = layer;
      layer->first_weight = static_cast<uint32_t>(weights);
      layer->first_neuron = static_cast<uint32_t>(neurons);
      layer->input_start = layer_input_start(layer);
      neurons += count;
      weights += layer_weight_count64(layer);
      if (neurons > NET_MAX_UNITS || weights > NET_MAX_UNITS) {
        return build_failed(net, "Network too large");
      }
    }
    ++texts;
  }

  // Norm texts that build no layer count as texts but not as layers: a
  // network of its input layer alone could be neither evaluated nor read
  // back from its file.
  if (texts < 2 || last == net->first_layer) {
    return build_failed(net, "Need at least two layers");
  }
  net->nout = neuron_type(last) == KOHONEN_NEURON ? 0 : last->count;
  net->nneurons = static_cast<uint32_t>(neurons);
  net->nweights = static_cast<uint32_t>(weights);
  return net;
}
