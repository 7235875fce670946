// The genetic-algorithm library: populations of bit strings ranked by a
// fitness function, three rank-based selections, two-point crossover, bit
// mutation, and two ways of making the next generation (fixed settings, or
// settings carried by control fields in each genome). It has its own
// uniform generator and random-bit source, seeded from the clock on first
// use, and depends on nothing but the support library. Its memory comes
// from the C library's allocator.
//
// Bit strings are byte arrays: bit i is bit (i mod 8) of byte i / 8, with
// weight 1 << (i mod 8). A field read from a string takes bit `start` as its
// least significant bit.
#pragma once

#include <cstdint>

// A population of count genomes of bits bits each (bytes = ceil(bits / 8)
// bytes apiece). Both genome buffers hold count + 1 genomes, genome k at
// byte k * bytes; they exchange roles after every generation. order and
// fitness hold count + 1 entries; after ranking, order[0 .. count - 1] lists
// the individuals from the fittest down and the spare order[count] is 0.
struct Population {
  unsigned char* genomes;  // the current generation
  unsigned char* next;     // where the next generation is built
  int32_t count;           // individuals, at least 2
  int32_t bits;            // bits per genome, at least 2
  int32_t bytes;           // ceil(bits / 8)
  int32_t* order;          // individual numbers by rank
  double* fitness;         // by individual number
};

// Larger is fitter.
using FitnessFunction = double (*)(const unsigned char* genome);
// Answers the number of the selected individual.
using SelectionFunction = int32_t (*)(Population* pop);

// 0 select_quadratic, 1 select_exponential, 2 select_roulette.
constexpr int32_t SELECTION_COUNT = 3;
extern const SelectionFunction selection_table[SELECTION_COUNT];

// Random numbers. uniform_random is the shuffled congruential generator
// (modulus 714025, 97 entries) seeded from clock_seed at its first draw;
// random_bit the 18-bit shift register of x^18 + x^5 + x^2 + x + 1, seeded
// from clock_seed at its first use (a seed whose low 18 bits are 0 starts
// from 1). clock_seed seeds the 15-bit generator (srand15) with the
// calendar clock and answers its first draw.
double uniform_random();
int32_t clock_seed();
int32_t random_bit();
// Bits 0 to n - 1 from successive random_bit draws.
void random_bits(unsigned char* bits, int32_t n);

// Bit helpers. bits_to_string gives the '1'/'0' text of bits 0 to n - 1 in a
// buffer that the next call overwrites ("XXX" when it cannot be had).
const char* bits_to_string(const unsigned char* bits, int32_t n);
int32_t count_bits(const unsigned char* bits, int32_t n);
int32_t get_bit(const unsigned char* bits, int32_t i);
// Bits start to start + len - 1 as a number; 0 when start < 0 or len < 1; a
// len above 32 reads 32 bits. Only the bytes that hold the field are read.
uint32_t get_bit_field(const unsigned char* bits, int32_t start, int32_t len);
// v / 2^(nbits + 1).
double field_fraction(uint32_t v, int32_t nbits);
// On the low n bits (n from 0 to 32; 0 gives 0): x XOR (x >> 1), and back.
uint32_t binary_to_gray(uint32_t x, int32_t n);
uint32_t gray_to_binary(uint32_t g, int32_t n);

// times two-point crossovers of a and b: cut points p < q drawn from 0 to
// nbits, bits p to q - 1 exchanged. Nothing happens for nbits below 2; no
// bit at or past nbits is touched.
void crossover(unsigned char* a, unsigned char* b, int32_t nbits, int32_t times);
// Flips each of bits 0 to n - 1 with probability t / 32767, t = (int)(rate *
// 32767) (rates at or above 1 flip every bit).
void mutate_bits(unsigned char* bits, int32_t n, double rate);
// (int)(rate * count * bits) flips (at most count * bits) at positions drawn
// over the first count * bits bit positions of the genome buffer, taken as
// one bit string (so flips may land in a genome's padding bits).
void mutate_population(Population* pop, double rate);

// A zeroed population; none when count < 2, bits < 2, the buffers would pass
// 2^31 - 1 bytes, or memory runs out (nothing is kept then).
Population* alloc_population(int32_t count, int32_t bits);
// alloc_population, then mutate_population(rate): about rate * bits ones in
// each genome.
Population* create_population(int32_t count, int32_t bits, double rate);
// alloc_population, then random_bits on every genome.
Population* create_random_population(int32_t count, int32_t bits);
// Releases the record and its arrays; none is ignored.
void free_population(Population* pop);

// fitness[k] = f(genome k) for every individual in numeric order, then the
// ranking: the fittest first, ties in individual order, NaN last. Answers
// the best fitness.
double rank_population(Population* pop, FitnessFunction f);
// -1 when individual a ranks before b (larger fitness, or b's is NaN), 1
// when after, 0 on equal fitness (two NaN are equal).
int32_t compare_fitness(const double* fitness, int32_t a, int32_t b);
// Genome and fitness of the individual of a rank; none (0.0) for no
// population or a rank outside 0 to count (rank count is the spare entry,
// individual 0).
unsigned char* ranked_genome(Population* pop, int32_t rank);
double ranked_fitness(Population* pop, int32_t rank);

// Selections (u from uniform_random): order[(int)(0.4 + u^2 count)],
// order[(int)(count (exp(1.2 u) - 1) / (exp(1.2) - 1))], and the roulette
// over the table that prepare_roulette made after the last ranking (-2 when
// there is no table of count entries).
int32_t select_quadratic(Population* pop);
int32_t select_exponential(Population* pop);
int32_t select_roulette(Population* pop);
// The cumulative roulette table of the ranked fitnesses, normalised to 0 for
// the least fit and 1 for the fittest when normalise is non-zero. Equal
// fitnesses, and weights that sum to nothing positive, give every rank the
// same share; a negative or NaN weight counts as 0. 1, or 0 when the table
// cannot be allocated.
int32_t prepare_roulette(Population* pop, int32_t normalise);

// Fixed settings: pairs of selected genomes are copied into the next buffer
// and crossed (times crossovers) when they differ; an odd count's last slot
// is a selected copy crossed with the slot before it. The buffers then
// exchange roles and mutate_population(rate) follows. A selection answer
// that is no individual (the roulette's -2) takes the fittest.
void next_generation(Population* pop, SelectionFunction select, int32_t times, double rate);
// Settings in each genome: a crossover field of cbits bits at bit 0 and a
// mutation field of mbits bits after it (cut to 32 bits each and to the
// genome). Crossed pairs get (int)(1 + 0.5 fc bits) crossovers, fc the first
// child's crossover field fraction; every pair then mutate_bits over the 2 *
// bits bits from the first child's start at 0.01 + 0.2 fm, fm its mutation
// field fraction after the crossover. An odd count's last slot is a selected
// copy mutated over its bits at its own fm. No mutate_population.
void next_generation_adaptive(Population* pop, SelectionFunction select, int32_t cbits,
                              int32_t mbits);

// Back to how the library loads: generators unseeded, text buffer and
// roulette table released.
void reset_genetic_state();
