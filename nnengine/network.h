// The network and layer records of the engine, the neuron types and
// modifier bits of a layer, and the small layer routines that every other
// part relies on: the connection rules (fan-in, first input neuron, weight
// count), the renumbering of offsets, and the creation and release of
// networks and layers. Networks are made from build strings (build_net.h),
// activated (activate.h), evaluated (propagate.h) and stored (net_file.h).
//
// Neurons of a network are numbered from 0 in layer order; neuron i's output
// is activation i and its error term delta i. The weights form one vector,
// layer after layer; inside a layer, neuron k owns fan-in + 1 consecutive
// weights from first_weight + k * (fan-in + 1): one per input neuron in input
// order, then the bias (sigmoid, linear) or width (radial basis, Kohonen).
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/matrix.h"

struct Environment;

// Network.flags: set by activate_net once the vectors exist.
constexpr uint32_t NET_ACTIVATED = 0x4000;

// Neuron types, the low 10 bits of Layer.flags.
enum : uint32_t {
  INPUT_NEURON = 1,
  SIGMOID_NEURON = 2,
  RBF_NEURON = 4,
  EXP_NEURON = 8,
  LINEAR_NEURON = 16,
  KOHONEN_NEURON = 32,
  NORM_NEURON = 64,
};
constexpr uint32_t NEURON_TYPE_MASK = 0x3FF;

// Modifier bits of Layer.flags.
enum : uint32_t {
  SQUARE_INPUTS = 0x400,      // Q: inputs squared before use
  WEIGHTED_DISTANCE = 0x800,  // W: weighted distance (R and K layers)
  SKIP_CONNECT = 0x1000,      // D: inputs are the previous two layers
  FULL_CONNECT = 0x2000,      // F: inputs are all earlier neurons
};

// The largest neuron or weight count a network may have: every vector of
// doubles must fit the allocator's 32-bit byte count (and a Matrix's signed
// row count). Build strings and expansions beyond it are refused.
constexpr uint32_t NET_MAX_UNITS = UINT32_MAX / sizeof(double);

struct Layer {
  uint32_t flags;         // NeuronType in the low 10 bits, plus modifiers
  uint32_t count;         // neurons: the product of the dims
  uint32_t first_weight;  // index of the layer's first weight
  uint32_t first_neuron;  // index of the layer's first neuron
  uint32_t input_start;   // first input neuron; fan-in = first_neuron - input_start
  uint32_t ndims;         // 1 to 8
  uint32_t* dims;         // own block of ndims values (grid shape of maps)
  Layer* prev;            // none for the input layer
  Layer* next;            // none for the last layer
  char name[20];          // the layer's build text, at most 19 characters
};
static_assert(offsetof(Layer, dims) == 6 * sizeof(uint32_t), "six 32-bit fields lead the layer");
static_assert(sizeof(Layer) == (sizeof(void*) == 8 ? 72 : 56), "Layer layout");

struct Network {
  uint32_t flags;         // NET_ACTIVATED
  uint32_t nin;           // neurons of the input layer
  uint32_t nout;          // neurons of the last layer; 0 when it is Kohonen
  uint32_t nneurons;      // all layers' counts, input layer included
  uint32_t nweights;      // sum of layer_weight_count over all layers
  Layer* first_layer;     // the input layer, head of the list
  Matrix* weights;        // nweights x 1
  Matrix* gradient;       // nweights x 1: gradient accumulator, trainer scratch
  Matrix* activations;    // nneurons x 1: outputs; the first nin are the inputs
  Matrix* deltas;         // nneurons x 1: error terms, derivative store
  uint8_t* weight_flags;  // nweights bytes, cleared at activation
  Environment* environment;  // input and target scaling, owned, or none
  char name[16];          // "Network"
};
static_assert(sizeof(Network) == (sizeof(void*) == 8 ? 96 : 64), "Network layout");

// A new layer with those values, its own copy of the dims and the first 19
// characters of name_text as its name; offsets and links are 0. None when an
// allocation fails or ndims is not 1 to 8.
Layer* create_layer(uint32_t count, uint32_t flags, const char* name_text, uint32_t ndims,
                    const uint32_t* dims);

// Frees the layers (last to first), the vectors, the weight flags, the
// Environment and the record. None is ignored; the caller's pointer is not
// cleared. Reports "Killing network" while the engine is verbose.
void kill_net(Network* net);

// The layer without a next one; none for a none network or one without layers.
Layer* last_layer(const Network* net);

// Connection rules. The fan-in is all earlier neurons for F, the previous two
// layers for D (the previous one only right after the input layer), the
// previous layer otherwise; F wins over D.
// Weights of the layer: 0 for none or the input layer, else
// count * (fan-in + 1).
uint32_t layer_weight_count(const Layer* layer);
// Index of the layer's first input neuron.
uint32_t layer_input_start(const Layer* layer);
// The same weight count in 64 bits, for callers that check sizes before
// committing them to the 32-bit fields.
uint64_t layer_weight_count64(const Layer* layer);

// Recomputes first_neuron, first_weight and input_start of every layer after
// from, in order (after a layer changed size).
void renumber_layers(Layer* from);

// The neuron type of a layer.
inline uint32_t neuron_type(const Layer* layer) { return layer->flags & NEURON_TYPE_MASK; }
// The number of input neurons of a layer.
inline uint32_t layer_fan_in(const Layer* layer) {
  return layer->first_neuron - layer->input_start;
}
