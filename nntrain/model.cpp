// Genetic pattern-subset modelling and the Model command.
#include "nntrain/model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "nnengine/engine_options.h"
#include "nnengine/net_file.h"
#include "nnengine/pattern_checks.h"
#include "nntrain/arg_scan.h"
#include "nntrain/commands.h"
#include "support/error.h"
#include "support/fileio.h"
#include "support/memory.h"
#include "support/numtext.h"
#include "support/pmath.h"

GaSearch ga_search = {nullptr, nullptr, 0.01, 0.1, nullptr, nullptr,
                      nullptr, 0,       9e99, 0.0, "/ram/"};

namespace {

constexpr const char* DEFAULT_DIRECTORY = "/ram/";
constexpr const char* START_FILE = "ga_start.net";
constexpr const char* BEST_FILE = "ga_best.net";
// The directory and the longer of the two names.
constexpr int32_t PATH_SIZE = GA_DIRECTORY_SIZE + 16;

// The population listing shows at most this many bits of each genome.
constexpr int32_t LISTING_BITS = 68;
// Every so many passes the search makes a mutation burst instead of a
// generation.
constexpr int32_t BURST_PASS = 11;

struct Path {
  char text[PATH_SIZE];
};

Path search_file(const char* name) {
  Path p{};
  text_snprintf(p.text, sizeof p.text, "%s%s", ga_search.directory, name);
  return p;
}

// Writes to the logging stream, when there is one, and flushes it: the
// reporter may append to the same file through a stream of its own.
void log_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_text(const char* format, ...) {
  FILE* log = engine_state.logging_stream;
  if (log == nullptr) return;
  va_list args;
  va_start(args, format);
  text_vfprintf(log, format, args);
  va_end(args);
  std::fflush(log);
}

// The pattern set takes a genome's mask only for the length of one
// training; a mask of its own (another command's) is released first, so the
// set carries no selection that a genome's memory could stand in for.
void drop_selection(Matrix* patterns) {
  if (patterns == nullptr) return;
  freemem(patterns->selection);
  patterns->selection = nullptr;
}

bool refuse(const char* message) {
  report_error(message, "model()", ERR_TEXT);
  return false;
}

// The checks of a search, in their order; the statistics are regrown.
bool search_can_run(Network* net, const Matrix* patterns, LearningFunction learn) {
  if (net == nullptr || (net->flags & NET_ACTIVATED) == 0) return refuse("Network not activated");
  if (patterns == nullptr || patterns->rows < 10) {
    return refuse("Can't handle less than 10 patterns");
  }
  if (learn == nullptr) return refuse("Learning function is NULL");
  // Every genome would fail on such a set, so the search would never end.
  if (!training_set_usable(net, patterns, "model()")) return false;
  auto* stats = static_cast<ErrorStats*>(
      getmem_array(ga_search.stats, static_cast<int64_t>(net->nout), sizeof(ErrorStats)));
  if (stats == nullptr) {
    // getmem keeps the old block on a failed growth, but a request for no
    // records has released it.
    if (net->nout == 0) ga_search.stats = nullptr;
    return refuse("Memory allocation error");
  }
  ga_search.stats = stats;
  return true;
}

// The size preference: 1 at the target fraction, exp(-1) 0.6 away from it.
double size_factor(const unsigned char* genome, int32_t rows) {
  const int32_t selected = count_bits(genome + 1, rows);
  const double off = (ga_search.target_fraction - static_cast<double>(selected) / rows) / 0.6;
  return pm_exp(-(off * off));
}

// Rewrites the best file for a new lowest mean error; false when it does
// not open (reports off, or an open failure that does not end the process).
bool write_best_file(const unsigned char* genome, int32_t bits, double error, double fitness) {
  const Path best = search_file(BEST_FILE);
  FILE* fp = MyOpenFile(best.text, "w");
  if (fp == nullptr) return false;
  text_fprintf(fp, "# gen %d, genome: %s\n", static_cast<int>(ga_search.generation),
               bits_to_string(genome, bits));
  text_fprintf(fp, "# mean err = %lf, res = %lf\n", error, fitness);
  write_net_body(ga_search.net, fp);
  MyCloseFileNamed(fp, best.text);
  return true;
}

// The ruler above the population listing and the listing itself, from the
// fittest down.
void log_population(Population* pop) {
  if (engine_state.logging_stream == nullptr) return;
  log_text("\t   |...|...|---------|---------|---------|---------|---------|\n");
  const int32_t shown = std::min(pop->bits, LISTING_BITS);
  for (int32_t k = 0; k < pop->count; ++k) {
    log_text("% lf  %s\n", ranked_fitness(pop, k), bits_to_string(ranked_genome(pop, k), shown));
  }
}

// The fields of a Model text, "error,fraction,popsize,sel,method".
struct ModelArgs {
  double error;
  double fraction;
  int32_t ints[2];  // the population size and the selection number
  char method[20];  // 19 characters; a longer name is left empty
};

// Reads the fields as "%lf,%lf,%d,%d,%s" would, with the 32-bit fields
// refused when they pass int32_t; the number of fields read (0 to 5). A
// method name too long for its field counts as read and stays empty: no
// method has such a name.
int32_t scan_model_args(const char* args, ModelArgs* out) {
  if (args == nullptr) return 0;
  const char* p = args;
  double* doubles[2] = {&out->error, &out->fraction};
  for (int32_t k = 0; k < 2; ++k) {
    const char* end = nullptr;
    *doubles[k] = text_strtod(p, &end);
    if (end == p) return k;
    p = end;
    if (*p++ != ',') return k + 1;
  }
  const char* end = nullptr;
  const int32_t ints = scan_int_fields(p, out->ints, 2, &end);
  if (ints < 2) return 2 + ints;
  p = end;
  if (*p++ != ',') return 4;
  const int64_t length = scan_word(p, out->method, sizeof out->method);
  return length == 0 ? 4 : 5;
}

}  // namespace

int32_t set_ga_directory(const char* directory) {
  if (directory == nullptr) directory = DEFAULT_DIRECTORY;
  const size_t length = std::strlen(directory);
  if (length >= sizeof ga_search.directory) return 0;
  std::memcpy(ga_search.directory, directory, length + 1);
  return 1;
}

double ga_fitness(const unsigned char* genome) {
  Matrix* patterns = ga_search.patterns;
  if (genome == nullptr || patterns == nullptr || ga_search.learn == nullptr ||
      ga_search.stats == nullptr) {
    return 0.0;
  }
  kill_net(ga_search.net);
  ga_search.net = nullptr;
  const Path start = search_file(START_FILE);
  ga_search.net = load_net(start.text);
  Network* net = ga_search.net;
  if (net == nullptr) return 0.0;

  patterns->selection = const_cast<uint8_t*>(genome + 1);
  const double err = ga_search.learn(net, patterns, ga_search.target_error, MAXITS);
  patterns->selection = nullptr;
  if (err == -2.0) return -1.0;

  const uint32_t nout = net->nout;
  std::memset(ga_search.stats, 0, sizeof(ErrorStats) * nout);
  const double product = output_error_stats(net, patterns, ga_search.stats);
  // A product of bias scores is never negative: -1.0 is the failure mark of
  // a set whose rows are too short for the network.
  if (product < 0.0) return -1.0;
  double sum = 0.0;
  for (uint32_t k = 0; k < nout; ++k) {
    text_fprintf(stderr, "%lf ", ga_search.stats[k].mean_abs);
    sum += ga_search.stats[k].mean_abs;
  }
  const double mean = nout > 0 ? sum / nout : 0.0;
  text_fprintf(stderr, " -> err=%lf\n", mean);

  // A perfect fit is the best fitness there is, and the quotient stays
  // finite, so that no ranking meets 0 / 0 or an infinity.
  double fitness = DBL_MAX;
  if (mean != 0.0) {
    fitness = std::clamp(product * ga_search.target_error / mean, -DBL_MAX, DBL_MAX);
  }
  const int32_t rows = patterns->rows;
  fitness *= size_factor(genome, rows);

  if (mean < ga_search.lowest_error && write_best_file(genome, rows + 8, mean, fitness)) {
    ga_search.lowest_error = mean;
  }
  log_text(".");
  if (fitness > ga_search.highest_fitness) ga_search.highest_fitness = fitness;
  return fitness;
}

int32_t model(Network* net, Matrix* patterns, LearningFunction learn, double error, double fraction,
              int32_t popsize, int32_t sel) {
  if (!search_can_run(net, patterns, learn)) return 0;
  const Path start = search_file(START_FILE);
  if (save_net(net, start.text) == 0) return 0;
  if (sel < 0 || sel >= SELECTION_COUNT) sel = 0;
  drop_selection(patterns);
  ga_search.patterns = patterns;
  ga_search.learn = learn;
  ga_search.target_error = error;
  ga_search.target_fraction = fraction;

  free_population(ga_search.population);
  ga_search.population = nullptr;
  const int32_t rows = patterns->rows;
  Population* pop = nullptr;
  if (rows <= INT32_MAX - 8) pop = create_population(popsize, rows + 8, fraction);
  if (pop == nullptr) {
    refuse("Can't create population");
    return 0;
  }
  ga_search.population = pop;
  for (int32_t k = 0; k < pop->count; ++k) {
    random_bits(pop->genomes + static_cast<int64_t>(k) * pop->bytes, 8);
  }

  engine_state.verbose = 0;
  ga_search.generation = 0;
  // The counter wraps rather than overflows in a search that is never
  // stopped.
  for (int32_t pass = 0;; ++pass) {
    log_text("\nGeneration #%d: ", static_cast<int>(ga_search.generation));
    const double best = rank_population(pop, ga_fitness);
    if (best < error) return 1;
    if (pass < BURST_PASS) {
      log_text("\n");
      if (sel == 2 && prepare_roulette(pop, 1) == 0) return 1;
      log_population(pop);
      next_generation_adaptive(pop, selection_table[sel], 4, 4);
    } else {
      mutate_population(pop, 0.1);
      report_warning("Mutation burst", "model()", ERR_TEXT);
      pass = 0;
    }
    ga_search.generation = static_cast<int32_t>(static_cast<uint32_t>(ga_search.generation) + 1u);
  }
}

void model_command(char* args) {
  ModelArgs a{};
  // An error target that is NaN or infinite can end no search sensibly.
  if (scan_model_args(args, &a) < 5 || !std::isfinite(a.error)) {
    report_error(args != nullptr ? args : "", "model() - Invalid parms", ERR_TEXT);
    return;
  }
  LearningFunction learn = find_method(a.method);
  if (learn == nullptr) {
    // A name too long for the field leaves it empty: the text is shown.
    report_error(a.method[0] != '\0' ? a.method : args, "model() - Unknown method ", ERR_TEXT);
    return;
  }
  if (model(engine_state.current_net, engine_state.pattern_set, learn, a.error, a.fraction,
            a.ints[0], a.ints[1]) == 0) {
    note_failure();
  }
}

void reset_model_state() {
  kill_net(ga_search.net);
  free_population(ga_search.population);
  freemem(ga_search.stats);
  ga_search = GaSearch{nullptr, nullptr, 0.01, 0.1, nullptr, nullptr, nullptr, 0, 9e99, 0.0, {}};
  set_ga_directory(nullptr);
}
