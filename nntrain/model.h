// Genetic pattern-subset modelling, the body of the Model command: a
// genetic search, with the library of nntrain/genetic.h, for the subset of
// the training patterns on which the current network, always trained from
// the same starting point, best models the whole pattern set.
//
// Genome: rows + 8 bits. Bits 0 to 3 are the crossover control field, bits
// 4 to 7 the mutation control field, and bit 8 + r selects pattern row r;
// the genome's bytes from byte 1 on serve directly as the pattern set's
// selection mask while a genome is trained, and the mask is cleared again
// before anything else happens to the set.
//
// Files: "ga_start.net", a save file of the network as the search starts,
// read back for every fitness evaluation, and "ga_best.net", rewritten on
// every new lowest mean error (a "# gen" line with the genome, a "# mean
// err" line with the error and fitness, then the network body), both in the
// search directory, "/ram/" unless set_ga_directory says otherwise.
#pragma once

#include <cstdint>

#include "nnengine/network.h"
#include "nnengine/pattern_error.h"
#include "nntrain/genetic.h"
#include "nntrain/learning.h"
#include "support/matrix.h"

// Room for the search directory's text, terminator included.
constexpr int32_t GA_DIRECTORY_SIZE = 240;

// The process-wide search state.
struct GaSearch {
  Matrix* patterns;                   // the pattern set of the current search
  LearningFunction learn;             // its learning function
  double target_error;                // error argument of the last call (0.01 at load)
  double target_fraction;             // fraction argument of the last call (0.1 at load)
  ErrorStats* stats;                  // Network.nout records, regrown by every call
  Network* net;                       // network of the last evaluation, freed by the next
  Population* population;             // the population of the last call
  int32_t generation;                 // generation counter of the current search
  double lowest_error;                // lowest mean error of the process (9e99 at load)
  double highest_fitness;             // highest fitness of the process (0.0 at load)
  char directory[GA_DIRECTORY_SIZE];  // put before "ga_start.net" and "ga_best.net"
};

extern GaSearch ga_search;

// Where the search's files go: directory is put before the file names as it
// stands ("" is the working directory, "/ram/" the default and on Windows
// \ram on the current drive); nullptr restores the default. 0 (nothing
// changed) when the text does not fit GA_DIRECTORY_SIZE, else 1.
int32_t set_ga_directory(const char* directory);

// The search. Refused with 0 after a report (location "model()") without an
// activated network ("Network not activated"), with fewer than 10 patterns
// ("Can't handle less than 10 patterns"), without a learning function
// ("Learning function is NULL"), with rows shorter than the network's
// inputs and targets or a non-finite value among them (the reports of
// pattern_set_fits and pattern_values_finite), without memory for the statistics
// ("Memory allocation error") or the population ("Can't create
// population"), and with 0 when the start file cannot be saved. A selection
// number outside 0 to 2 is 0. Switches the engine's verbose flag off for
// good. Otherwise 1 when the best fitness of a ranking falls below error or
// the roulette table cannot be made; there is no other end: a search whose
// best fitness stays at or above error runs until the process is stopped.
int32_t model(Network* net, Matrix* patterns, LearningFunction learn, double error, double fraction,
              int32_t popsize, int32_t sel);

// The fitness of a genome: the start network trained on the genome's rows,
// then measured on all rows: product of the bias scores x target error /
// mean error, times exp(-((target fraction - selected / rows) / 0.6)^2).
// A mean error of 0 is the best fitness (the largest finite double before
// the size factor). 0.0 when the start file does not load, -1.0 when the
// training fails. Writes the outputs' mean errors to the standard error
// stream, a "." to the logging stream, and "ga_best.net" on a new lowest
// mean error (skipped, and the lowest error kept, when the file does not
// open).
double ga_fitness(const unsigned char* genome);

// Back to how the library loads: the network, population and statistics of
// earlier searches released, the targets, counters, lowest error and
// highest fitness at their initial values, the directory "/ram/".
void reset_model_state();
