// Network and layer records: creation, release and the connection rules.
#include "nnengine/network.h"

#include <cstring>

#include "nnengine/engine_options.h"
#include "nnengine/environment.h"
#include "support/error.h"
#include "support/memory.h"

Layer* create_layer(uint32_t count, uint32_t flags, const char* name_text, uint32_t ndims,
                    const uint32_t* dims) {
  // Both pointers and ndims are checked before anything is allocated, so a refused call leaves
  // nothing to release.
  if (ndims < 1 || ndims > 8 || dims == nullptr) return nullptr;
  Layer* layer = static_cast<Layer*>(getmem(nullptr, sizeof(Layer)));
  if (layer == nullptr) return nullptr;
  std::memset(layer, 0, sizeof(Layer));
  std::strcpy(layer->name, "Layer");
  // The layer owns this copy, which kill_net frees with the record, so the caller may reuse its
  // own array. When the copy fails, the record is given back first.
  layer->dims = static_cast<uint32_t*>(getmem(nullptr, ndims * sizeof(uint32_t)));
  if (layer->dims == nullptr) {
    freemem(layer);
    return nullptr;
  }
  std::memcpy(layer->dims, dims, ndims * sizeof(uint32_t));
  // The count is stored as passed, so the caller supplies the product of the dims, for example 12
  // for a 3 by 4 grid.
  layer->count = count;
  layer->flags = flags;
  layer->ndims = ndims;
  if (name_text != nullptr) {
    size_t n = 0;
    while (n < sizeof(layer->name) - 1 && name_text[n] != '\0') {
      layer->name[n] = name_text[n];
      ++n;
    }
    layer->name[n] = '\0';
  }
  return layer;
}

void kill_net(Network* net) {
  if (net == nullptr) return;
  if (engine_state.verbose) report_error("Killing network", "kill_net()", ERR_TEXT | ERR_INFO);
  Layer* layer = last_layer(net);
  while (layer != nullptr) {
    // The link is read before its record is freed, since the record cannot be read afterwards.
    Layer* prev = layer->prev;
    freemem(layer->dims);
    freemem(layer);
    layer = prev;
  }
  kill_matrix(net->activations);
  kill_matrix(net->deltas);
  kill_matrix(net->weights);
  kill_matrix(net->gradient);
  freemem(net->weight_flags);
  free_environment(net->environment);
  freemem(net);
}

Layer* last_layer(const Network* net) {
  if (net == nullptr || net->first_layer == nullptr) return nullptr;
  Layer* layer = net->first_layer;
  while (layer->next != nullptr) layer = layer->next;
  return layer;
}

uint32_t layer_input_start(const Layer* layer) {
  if (layer == nullptr || layer->prev == nullptr) return 0;
  if (layer->flags & FULL_CONNECT) return 0;
  const Layer* prev = layer->prev;
  // Inputs form one run ending just before this layer, so D only moves the start back a layer.
  // With counts 4, 3 and 2, the last layer starts at neuron 0 under D and at 4 without it.
  if ((layer->flags & SKIP_CONNECT) && prev->prev != nullptr) return prev->prev->first_neuron;
  return prev->first_neuron;
}

uint64_t layer_weight_count64(const Layer* layer) {
  if (layer == nullptr || layer->prev == nullptr) return 0;
  const uint64_t count = layer->count;
  // Under F the layer's own first_neuron is the fan-in, so that offset must be current. Widening
  // before the sum and product keeps them from wrapping at 32 bits.
  if (layer->flags & FULL_CONNECT) return count * (uint64_t{layer->first_neuron} + 1);
  const Layer* prev = layer->prev;
  if (layer->flags & SKIP_CONNECT) {
    const uint64_t before = prev->prev != nullptr ? prev->prev->count : 0;
    return count * (uint64_t{prev->count} + before + 1);
  }
  return count * (uint64_t{prev->count} + 1);
}

uint32_t layer_weight_count(const Layer* layer) {
  // Networks are refused at build time when a count passes NET_MAX_UNITS, so
  // the 64-bit count of a built network always fits.
  return static_cast<uint32_t>(layer_weight_count64(layer));
}

void renumber_layers(Layer* from) {
  if (from == nullptr) return;
  for (Layer* m = from->next; m != nullptr; m = m->next) {
    const Layer* prev = m->prev;
    // The walk must go forward, because each offset builds on the previous layer's new ones.
    // Counts 2, 3 and 1 give first neurons 0, 2 and 5; the last layer's first weight is 0 + 3 * (2
    // + 1) = 9.
    m->first_neuron = prev->first_neuron + prev->count;
    if (prev->prev == nullptr) {
      m->first_weight = 0;
      m->input_start = 0;
    } else {
      m->first_weight = prev->first_weight + layer_weight_count(prev);
      m->input_start = layer_input_start(m);
    }
  }
}
