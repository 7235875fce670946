// The genetic-algorithm library: generators, bit helpers, crossover and
// mutation, populations, ranking, selections and generations.
#include "nntrain/genetic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/pmath.h"
#include "support/random.h"

namespace {

// The uniform generator and its first-use flag.
ShuffleGenerator uniform_generator = {};
int32_t uniform_seed = 0;
bool uniform_started = false;

// The shift register; only its low 18 bits matter.
uint32_t bit_register = 0;
bool register_started = false;

// The text of bits_to_string; capacity counts the characters it holds.
char* text_buffer = nullptr;
int32_t text_capacity = 0;

// The cumulative roulette table of the last prepare_roulette.
double* roulette_table = nullptr;
int32_t roulette_capacity = 0;

constexpr int64_t BUFFER_LIMIT = INT32_MAX;

unsigned char* genome_at(unsigned char* buffer, const Population* pop, int64_t k) {
  return buffer + k * pop->bytes;
}

void flip_bit(unsigned char* bits, int64_t i) {
  bits[i / 8] = static_cast<unsigned char>(bits[i / 8] ^ (1u << (i % 8)));
}

// The low n bits (n cut to 0 .. 32).
uint32_t low_bits(uint32_t x, int32_t n) {
  if (n <= 0) return 0;
  if (n >= 32) return x;
  return x & ((uint32_t{1} << n) - 1);
}

// A selection's answer as an individual number: anything else (the
// roulette's -2 before preparation) takes the fittest.
int32_t selected(Population* pop, SelectionFunction select) {
  const int32_t s = select(pop);
  if (s < 0 || s >= pop->count) return pop->order[0];
  return s;
}

// Copies a selected individual into slot of the next buffer; the copy.
unsigned char* copy_selected(Population* pop, SelectionFunction select, int64_t slot) {
  unsigned char* child = genome_at(pop->next, pop, slot);
  std::memcpy(child, genome_at(pop->genomes, pop, selected(pop, select)),
              static_cast<size_t>(pop->bytes));
  return child;
}

// Pair i of the next generation: two selected copies in slots 2i and
// 2i + 1. True when the two differ in their individual (they cross then).
bool copy_selected_pair(Population* pop, SelectionFunction select, int32_t i, unsigned char** a,
                        unsigned char** b) {
  const int32_t s1 = selected(pop, select);
  const int32_t s2 = selected(pop, select);
  *a = genome_at(pop->next, pop, 2 * static_cast<int64_t>(i));
  *b = genome_at(pop->next, pop, 2 * static_cast<int64_t>(i) + 1);
  std::memcpy(*a, genome_at(pop->genomes, pop, s1), static_cast<size_t>(pop->bytes));
  std::memcpy(*b, genome_at(pop->genomes, pop, s2), static_cast<size_t>(pop->bytes));
  return s1 != s2;
}

void exchange_buffers(Population* pop) {
  unsigned char* t = pop->genomes;
  pop->genomes = pop->next;
  pop->next = t;
}

}  // namespace

const SelectionFunction selection_table[SELECTION_COUNT] = {select_quadratic, select_exponential,
                                                            select_roulette};

int32_t clock_seed() {
  srand15(static_cast<uint32_t>(calendar_seed()));
  return rand15();
}

double uniform_random() {
  if (!uniform_started) {
    uniform_started = true;
    uniform_seed = clock_seed();
    shuffle_generator_start(&uniform_generator, &uniform_seed);
  }
  // The seed comes from rand15 (0 to 32767) and then only from the
  // generator itself, so the slot always lies in 0 to 96.
  return shuffle_generator_draw(&uniform_generator, shuffle_generator_slot(&uniform_generator),
                                &uniform_seed);
}

int32_t random_bit() {
  if (!register_started) {
    register_started = true;
    bit_register = static_cast<uint32_t>(clock_seed());
    // A register of 0 would stay 0 for ever.
    if ((bit_register & 0x3FFFFu) == 0) bit_register = 1;
  }
  if ((bit_register & 0x20000u) != 0) {
    bit_register = ((bit_register ^ 0x13u) << 1) | 1u;
    return 1;
  }
  bit_register <<= 1;
  return 0;
}

void random_bits(unsigned char* bits, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const unsigned char mask = static_cast<unsigned char>(1u << (i % 8));
    if (random_bit() != 0) {
      bits[i / 8] = static_cast<unsigned char>(bits[i / 8] | mask);
    } else {
      bits[i / 8] = static_cast<unsigned char>(bits[i / 8] & ~mask);
    }
  }
}

const char* bits_to_string(const unsigned char* bits, int32_t n) {
  if (n < 0) n = 0;
  if (text_buffer == nullptr || text_capacity < n) {
    char* grown = static_cast<char*>(std::realloc(text_buffer, static_cast<size_t>(n) + 1));
    if (grown == nullptr) return "XXX";
    text_buffer = grown;
    text_capacity = n;
  }
  for (int32_t i = 0; i < n; ++i) text_buffer[i] = get_bit(bits, i) != 0 ? '1' : '0';
  text_buffer[n] = '\0';
  return text_buffer;
}

int32_t count_bits(const unsigned char* bits, int32_t n) {
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) count += get_bit(bits, i);
  return count;
}

int32_t get_bit(const unsigned char* bits, int32_t i) {
  if (i < 0) return 0;
  return (bits[i / 8] >> (i % 8)) & 1;
}

uint32_t get_bit_field(const unsigned char* bits, int32_t start, int32_t len) {
  if (start < 0 || len < 1) return 0;
  if (len > 32) len = 32;
  // At most five bytes hold a field of 32 bits.
  const int64_t first = start / 8;
  const int64_t last = (static_cast<int64_t>(start) + len - 1) / 8;
  uint64_t v = 0;
  for (int64_t b = last; b >= first; --b) v = (v << 8) | bits[b];
  v >>= start % 8;
  return static_cast<uint32_t>(v & ((uint64_t{1} << len) - 1));
}

double field_fraction(uint32_t v, int32_t nbits) {
  return std::ldexp(static_cast<double>(v), -(nbits + 1));
}

uint32_t binary_to_gray(uint32_t x, int32_t n) {
  const uint32_t b = low_bits(x, n);
  return b ^ (b >> 1);
}

uint32_t gray_to_binary(uint32_t g, int32_t n) {
  // Bit i becomes the XOR of the Gray bits i and above; the masked value
  // has none above bit n - 1.
  uint32_t b = low_bits(g, n);
  for (int32_t shift = 1; shift < 32; shift <<= 1) b ^= b >> shift;
  return b;
}

void crossover(unsigned char* a, unsigned char* b, int32_t nbits, int32_t times) {
  if (nbits < 2) return;
  const double cuts = static_cast<double>(nbits) + 1.0;
  for (int32_t t = 0; t < times; ++t) {
    int32_t p = 0;
    int32_t q = 0;
    while (p == q) {
      p = std::min(static_cast<int32_t>(uniform_random() * cuts), nbits);
      q = std::min(static_cast<int32_t>(uniform_random() * cuts), nbits);
    }
    if (p > q) std::swap(p, q);
    for (int32_t i = p; i < q; ++i) {
      const unsigned char mask = static_cast<unsigned char>(1u << (i % 8));
      if (((a[i / 8] ^ b[i / 8]) & mask) != 0) {
        a[i / 8] = static_cast<unsigned char>(a[i / 8] ^ mask);
        b[i / 8] = static_cast<unsigned char>(b[i / 8] ^ mask);
      }
    }
  }
}

void mutate_bits(unsigned char* bits, int32_t n, double rate) {
  // rate * 32767 truncated; the cut keeps the conversion defined and flips
  // every bit from rate 1 on, as any larger t would.
  int32_t t = 0;
  if (rate >= 1.0) {
    t = 32767;
  } else if (rate > 0.0) {
    t = static_cast<int32_t>(rate * 32767);
  }
  for (int32_t i = 0; i < n; ++i) {
    if (uniform_random() * 32767 < t) flip_bit(bits, i);
  }
}

void mutate_population(Population* pop, double rate) {
  if (pop == nullptr) return;
  const int64_t total = static_cast<int64_t>(pop->count) * pop->bits;
  const double wanted = rate * static_cast<double>(total);
  int64_t k = 0;
  if (wanted >= static_cast<double>(total)) {
    k = total;
  } else if (wanted > 0.0) {
    k = static_cast<int64_t>(wanted);
  }
  for (int64_t i = 0; i < k; ++i) {
    const int64_t pos =
        std::min(static_cast<int64_t>(uniform_random() * static_cast<double>(total)), total - 1);
    flip_bit(pop->genomes, pos);
  }
}

Population* alloc_population(int32_t count, int32_t bits) {
  if (count < 2 || bits < 2) return nullptr;
  const int64_t bytes = (static_cast<int64_t>(bits) + 7) / 8;
  const int64_t slots = static_cast<int64_t>(count) + 1;
  if (slots * bytes > BUFFER_LIMIT || slots * static_cast<int64_t>(sizeof(double)) > BUFFER_LIMIT) {
    return nullptr;
  }
  auto* pop = static_cast<Population*>(std::calloc(1, sizeof(Population)));
  if (pop == nullptr) return nullptr;
  pop->count = count;
  pop->bits = bits;
  pop->bytes = static_cast<int32_t>(bytes);
  pop->genomes = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(slots * bytes), 1));
  pop->next = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(slots * bytes), 1));
  pop->order = static_cast<int32_t*>(std::calloc(static_cast<size_t>(slots), sizeof(int32_t)));
  pop->fitness = static_cast<double*>(std::calloc(static_cast<size_t>(slots), sizeof(double)));
  if (pop->genomes == nullptr || pop->next == nullptr || pop->order == nullptr ||
      pop->fitness == nullptr) {
    free_population(pop);
    return nullptr;
  }
  return pop;
}

Population* create_population(int32_t count, int32_t bits, double rate) {
  Population* pop = alloc_population(count, bits);
  mutate_population(pop, rate);
  return pop;
}

Population* create_random_population(int32_t count, int32_t bits) {
  Population* pop = alloc_population(count, bits);
  if (pop == nullptr) return nullptr;
  for (int32_t k = 0; k < count; ++k) random_bits(genome_at(pop->genomes, pop, k), bits);
  return pop;
}

void free_population(Population* pop) {
  if (pop == nullptr) return;
  std::free(pop->genomes);
  std::free(pop->next);
  std::free(pop->order);
  std::free(pop->fitness);
  std::free(pop);
}

int32_t compare_fitness(const double* fitness, int32_t a, int32_t b) {
  const double fa = fitness[a];
  const double fb = fitness[b];
  const bool nan_a = std::isnan(fa);
  const bool nan_b = std::isnan(fb);
  if (nan_a || nan_b) return nan_a == nan_b ? 0 : (nan_a ? 1 : -1);
  if (fa > fb) return -1;
  if (fb > fa) return 1;
  return 0;
}

double rank_population(Population* pop, FitnessFunction f) {
  if (pop == nullptr || f == nullptr) return 0.0;
  for (int32_t k = 0; k < pop->count; ++k) {
    pop->fitness[k] = f(genome_at(pop->genomes, pop, k));
    pop->order[k] = k;
  }
  // Equal fitness keeps the lower individual first, which makes the order
  // the same whatever the sort does with ties.
  const double* fitness = pop->fitness;
  std::sort(pop->order, pop->order + pop->count, [fitness](int32_t a, int32_t b) {
    const int32_t c = compare_fitness(fitness, a, b);
    return c != 0 ? c < 0 : a < b;
  });
  return pop->fitness[pop->order[0]];
}

unsigned char* ranked_genome(Population* pop, int32_t rank) {
  if (pop == nullptr || rank < 0 || rank > pop->count) return nullptr;
  return genome_at(pop->genomes, pop, pop->order[rank]);
}

double ranked_fitness(Population* pop, int32_t rank) {
  if (pop == nullptr || rank < 0 || rank > pop->count) return 0.0;
  return pop->fitness[pop->order[rank]];
}

int32_t select_quadratic(Population* pop) {
  const double u = uniform_random();
  // u < 1, so the index is at most count: the spare entry.
  const int32_t index = static_cast<int32_t>(0.4 + u * u * pop->count);
  return pop->order[std::min(index, pop->count)];
}

int32_t select_exponential(Population* pop) {
  const double u = uniform_random();
  const double share = (pm_exp(1.2 * u) - 1.0) / (pm_exp(1.2) - 1.0);
  const int32_t index = static_cast<int32_t>(pop->count * share);
  return pop->order[std::min(index, pop->count)];
}

int32_t prepare_roulette(Population* pop, int32_t normalise) {
  if (pop == nullptr) return 0;
  const int32_t n = pop->count;
  if (roulette_table == nullptr || roulette_capacity < n) {
    auto* grown =
        static_cast<double*>(std::realloc(roulette_table, static_cast<size_t>(n) * sizeof(double)));
    if (grown == nullptr) return 0;
    roulette_table = grown;
    roulette_capacity = n;
  }
  double* t = roulette_table;
  double lo = 1e100;
  double hi = -1e100;
  for (int32_t k = 0; k < n; ++k) {
    t[k] = ranked_fitness(pop, k);
    if (t[k] < lo) lo = t[k];
    if (t[k] > hi) hi = t[k];
  }
  bool equal = false;
  if (normalise != 0) {
    // Halved, so that the span of two finite fitnesses cannot overflow.
    const double span = hi * 0.5 - lo * 0.5;
    if (span > 0.0) {
      for (int32_t k = 0; k < n; ++k) t[k] = (t[k] * 0.5 - lo * 0.5) / span;
    } else {
      equal = true;
    }
  }
  double total = 0.0;
  if (!equal) {
    for (int32_t k = 0; k < n; ++k) {
      if (!(t[k] >= 0.0)) t[k] = 0.0;
      total += t[k];
      t[k] = total;
    }
    equal = !(total > 0.0) || std::isinf(total);
  }
  if (equal) {
    for (int32_t k = 0; k < n; ++k) t[k] = static_cast<double>(k + 1);
    total = n;
  }
  for (int32_t k = 0; k < n; ++k) t[k] /= total;
  return 1;
}

int32_t select_roulette(Population* pop) {
  const int32_t n = pop->count;
  if (roulette_table == nullptr || roulette_capacity < n) return -2;
  const double u = uniform_random();
  // The first rank whose cumulative share reaches u; the table ends at 1,
  // above every u.
  const double* end = roulette_table + n;
  const double* at = std::lower_bound(static_cast<const double*>(roulette_table), end, u);
  const int32_t rank = at == end ? n - 1 : static_cast<int32_t>(at - roulette_table);
  return pop->order[rank];
}

void next_generation(Population* pop, SelectionFunction select, int32_t times, double rate) {
  const int32_t pairs = pop->count / 2;
  for (int32_t i = 0; i < pairs; ++i) {
    unsigned char* a = nullptr;
    unsigned char* b = nullptr;
    if (copy_selected_pair(pop, select, i, &a, &b)) crossover(a, b, pop->bits, times);
  }
  if (pop->count % 2 != 0) {
    const int32_t last = pop->count - 1;
    unsigned char* child = copy_selected(pop, select, last);
    crossover(child, genome_at(pop->next, pop, last - 1), pop->bits, times);
  }
  exchange_buffers(pop);
  mutate_population(pop, rate);
}

void next_generation_adaptive(Population* pop, SelectionFunction select, int32_t cbits,
                              int32_t mbits) {
  // The fields stay inside the genome, so no read passes its last byte.
  cbits = std::clamp(cbits, 0, std::min(32, pop->bits));
  mbits = std::clamp(mbits, 0, std::min(32, pop->bits - cbits));
  const int32_t bits = pop->bits;
  // One mutation string over both children of a pair: with bits not a
  // multiple of 8 it takes in the padding of the first child's last byte
  // and stops short of the second's last bits. The two genomes hold
  // 2 * bytes * 8 >= 2 * bits bits.
  const auto pair_bits =
      static_cast<int32_t>(std::min<int64_t>(2 * static_cast<int64_t>(bits), INT32_MAX));
  const int32_t pairs = pop->count / 2;
  for (int32_t i = 0; i < pairs; ++i) {
    unsigned char* a = nullptr;
    unsigned char* b = nullptr;
    if (copy_selected_pair(pop, select, i, &a, &b)) {
      const double fc = field_fraction(get_bit_field(a, 0, cbits), cbits);
      crossover(a, b, bits, static_cast<int32_t>(1.0 + 0.5 * fc * bits));
    }
    const double fm = field_fraction(get_bit_field(a, cbits, mbits), mbits);
    mutate_bits(a, pair_bits, 0.01 + 0.2 * fm);
  }
  if (pop->count % 2 != 0) {
    unsigned char* child = copy_selected(pop, select, pop->count - 1);
    const double fm = field_fraction(get_bit_field(child, cbits, mbits), mbits);
    mutate_bits(child, bits, fm);
  }
  exchange_buffers(pop);
}

void reset_genetic_state() {
  uniform_generator = {};
  uniform_seed = 0;
  uniform_started = false;
  bit_register = 0;
  register_started = false;
  std::free(text_buffer);
  text_buffer = nullptr;
  text_capacity = 0;
  std::free(roulette_table);
  roulette_table = nullptr;
  roulette_capacity = 0;
}
