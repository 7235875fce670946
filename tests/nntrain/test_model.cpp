// Genetic pattern-subset modelling: the fitness formula, the files and the
// log of a search, its refusals, the mutation bursts and the state kept
// across searches. Most searches here train with small learning functions
// of the test's own, which count their calls and can fail on purpose: a
// search ends when even its best fitness falls below the error argument,
// and fitnesses of failed trainings (-1.0) do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "nnengine/engine_options.h"
#include "nnengine/net_file.h"
#include "nnengine/nn_test_util.h"
#include "nnengine/pattern_error.h"
#include "nntrain/commands.h"
#include "nntrain/learning.h"
#include "nntrain/model.h"
#include "nntrain/nntrain_state.h"
#include "nntrain/option_table.h"
#include "support/clock.h"
#include "support/fileio.h"
#include "support/memory.h"

using namespace nntest;

namespace {

int64_t fixed_clock() { return 1767225600; }

// A target fraction no subset comes near: its size factor, at most
// exp(-((5 - 1) / 0.6)^2) < 1e-19, puts every fitness below the error
// argument 0.5, so that a search ends after its first ranking.
constexpr double UNREACHABLE = 5.0;

// Learning functions of the test. keep_weights trains nothing; descend
// makes plain gradient steps on the selected rows. Both fail (-2.0) once
// they have been called fail_after times.
int32_t learner_calls = 0;
int32_t fail_after = INT32_MAX;
std::vector<std::vector<int32_t>> rows_seen;

bool failing() { return ++learner_calls > fail_after; }

double keep_weights(Network*, Matrix* patterns, double, int) {
  if (failing()) return -2.0;
  std::vector<int32_t> rows;
  for (int32_t r = 0; r < patterns->rows; ++r) {
    if (matrix_row_selected(patterns, r)) rows.push_back(r);
  }
  rows_seen.push_back(rows);
  return 0.0;
}

double descend(Network* net, Matrix* patterns, double, int) {
  if (failing()) return -2.0;
  double err = 0.0;
  for (int it = 0; it < 30; ++it) {
    err = epoch_error_gradient(net, patterns);
    if (err < 0.0) return err;  // no row selected
    for (uint32_t w = 0; w < net->nweights; ++w) {
      net->weights->data[w] += 0.8 * net->gradient->data[w];
    }
  }
  return err;
}

// rows patterns of two inputs and one target.
Matrix* make_patterns(int32_t rows) {
  Matrix* m = alloc_matrix(rows, 3);
  for (int32_t r = 0; r < rows; ++r) {
    const double x = 0.1 + 0.8 * r / rows;
    const double y = 0.9 - 0.05 * (r % 7);
    m->data[3 * r] = x;
    m->data[3 * r + 1] = y;
    m->data[3 * r + 2] = 0.2 + 0.5 * x * y + 0.1 * (r % 3);
  }
  return m;
}

std::string genome_text(const unsigned char* genome, int32_t bits) {
  std::string s;
  for (int32_t i = 0; i < bits; ++i) s += ((genome[i / 8] >> (i % 8)) & 1) ? '1' : '0';
  return s;
}

std::string fixed6(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", v);
  return buf;
}

// Mean over the outputs of the mean absolute residual on all rows.
double mean_error(Network* net, Matrix* patterns) {
  std::vector<ErrorStats> stats(net->nout);
  output_error_stats(net, patterns, stats.data());
  double sum = 0.0;
  for (const ErrorStats& s : stats) sum += s.mean_abs;
  return sum / net->nout;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return lines;
}

struct Model : ::testing::Test {
  TempDir dir;
  Network* net = nullptr;
  Matrix* patterns = nullptr;

  // The toolkit's state as at load (which puts the real clock back), then
  // the fixed clock and the search folder in the test's directory.
  int32_t reset_search_state() {
    reset_nntrain_state();
    set_calendar_time_source(fixed_clock);
    return set_ga_directory((dir.path + "/").c_str());
  }
  void SetUp() override {
    ASSERT_EQ(reset_search_state(), 1);
    set_error(dir.file("reports.txt").c_str());
    engine_state.verbose = 0;
    learner_calls = 0;
    fail_after = INT32_MAX;
    rows_seen.clear();
    net = make_net("2,3,1");
    patterns = make_patterns(20);
  }
  void TearDown() override {
    MyCloseFile(engine_state.logging_stream);
    engine_state.logging_stream = nullptr;
    if (engine_state.current_net == net) engine_state.current_net = nullptr;
    if (engine_state.pattern_set == patterns) engine_state.pattern_set = nullptr;
    kill_net(net);
    kill_matrix(patterns);
    set_error("stderr");
    set_calendar_time_source(nullptr);
    reset_nntrain_state();
  }
  std::string f(const std::string& name) const { return dir.file(name); }
  std::string reports() const { return read_file(f("reports.txt")); }
  void open_log() { engine_state.logging_stream = std::fopen(f("search.log").c_str(), "wb"); }
  std::string log() {
    std::fflush(engine_state.logging_stream);
    return read_file(f("search.log"));
  }
  // The search state of a model call, without the search: the start file
  // and the targets for direct ga_fitness calls.
  void prepare_fitness(LearningFunction learn, double error, double fraction) {
    ASSERT_EQ(save_net(net, f("ga_start.net").c_str()), 1);
    ga_search.patterns = patterns;
    ga_search.learn = learn;
    ga_search.target_error = error;
    ga_search.target_fraction = fraction;
    ga_search.stats =
        static_cast<ErrorStats*>(getmem_array(nullptr, net->nout, sizeof(ErrorStats)));
  }
  // A genome selecting the given rows (control fields 0).
  std::vector<unsigned char> genome_of(const std::vector<int32_t>& rows) const {
    std::vector<unsigned char> g(1 + (patterns->rows + 7) / 8, 0);
    for (int32_t r : rows) g[1 + r / 8] |= static_cast<unsigned char>(1u << (r % 8));
    return g;
  }
};

TEST_F(Model, FitnessFormula) {
  prepare_fitness(keep_weights, 0.05, 0.25);
  // The start network untrained: P and E of its fit to all 20 rows.
  Network* start = load_net(f("ga_start.net").c_str());
  std::vector<ErrorStats> stats(1);
  const double product = output_error_stats(start, patterns, stats.data());
  const double e = stats[0].mean_abs;
  kill_net(start);
  struct Case {
    int32_t selected;
    double factor;
  };
  const Case cases[] = {
      {5, 1.0}, {11, std::exp(-0.25)}, {17, std::exp(-1.0)}, {0, std::exp(-0.25 * 0.25 / 0.36)}};
  for (const Case& c : cases) {
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < c.selected; ++r) rows.push_back((r * 7) % 20);
    const std::vector<unsigned char> g = genome_of(rows);
    const double fitness = ga_fitness(g.data());
    EXPECT_NEAR(fitness, product * 0.05 / e * c.factor, 1e-14 * fitness) << c.selected;
    // The learner saw exactly the genome's rows, and the set keeps no mask.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows_seen.back(), rows);
    EXPECT_EQ(patterns->selection, nullptr);
  }
  // The control fields do not select rows.
  std::vector<unsigned char> g = genome_of({1, 2});
  g[0] = 0xFF;
  ga_fitness(g.data());
  EXPECT_EQ(rows_seen.back(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ga_search.highest_fitness, product * 0.05 / e);
  // A failed training ranks -1.0.
  fail_after = 0;
  EXPECT_EQ(ga_fitness(g.data()), -1.0);
}

TEST_F(Model, PerfectFitIsTheBestFitnessNotNaN) {
  // Targets equal to the network's own outputs: every residual 0 (weights
  // that the save file's six decimals keep exactly).
  for (uint32_t w = 0; w < net->nweights; ++w) net->weights->data[w] = 0.25 * (w % 5) - 0.5;
  for (int32_t r = 0; r < patterns->rows; ++r) {
    pattern_error(net, patterns->data + 3 * r, nullptr);
    patterns->data[3 * r + 2] = outputs(net)[0];
  }
  for (double error : {0.05, 0.0}) {
    prepare_fitness(keep_weights, error, 0.25);
    const std::vector<unsigned char> g = genome_of({0, 1, 2, 3, 4});
    EXPECT_EQ(ga_fitness(g.data()), DBL_MAX);
    freemem(ga_search.stats);
    ga_search.stats = nullptr;
  }
  EXPECT_EQ(ga_search.lowest_error, 0.0);
}

TEST_F(Model, GenomeRowsTrainLikeACopyOfThoseRows) {
  // The test's plain descent and the real scg.
  for (LearningFunction learn : {descend, scg}) {
    reset_search_state();
    prepare_fitness(learn, 0.01, 0.1);
    const std::vector<unsigned char> g = genome_of({0, 2});
    ga_fitness(g.data());
    ASSERT_NE(ga_search.net, nullptr);
    // The same start, trained on a set of rows 0 and 2 alone.
    reset_scg_state();
    Network* copy = load_net(f("ga_start.net").c_str());
    Matrix* two = alloc_matrix(2, 3);
    for (int32_t c = 0; c < 3; ++c) {
      two->data[c] = patterns->data[c];
      two->data[3 + c] = patterns->data[6 + c];
    }
    learn(copy, two, 0.01, MAXITS);
    for (uint32_t w = 0; w < copy->nweights; ++w) {
      ASSERT_EQ(ga_search.net->weights->data[w], copy->weights->data[w]) << w;
    }
    EXPECT_EQ(ga_search.stats[0].mean_abs, mean_error(copy, patterns));
    EXPECT_EQ(ga_search.lowest_error, mean_error(copy, patterns));
    kill_net(copy);
    kill_matrix(two);
  }
}

TEST_F(Model, SearchEndingAfterOneRanking) {
  open_log();
  engine_state.verbose = 1;
  ASSERT_EQ(model(net, patterns, keep_weights, 0.5, UNREACHABLE, 6, 1), 1);
  EXPECT_EQ(engine_state.verbose, 0);
  EXPECT_EQ(patterns->selection, nullptr);
  EXPECT_EQ(learner_calls, 6);
  EXPECT_EQ(log(), "\nGeneration #0: ......");
  // Untrained, every genome has the same mean error: only the first
  // evaluation, individual 0, is a new lowest one.
  Population* pop = ga_search.population;
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(pop->count, 6);
  EXPECT_EQ(pop->bits, 28);
  EXPECT_EQ(pop->bytes, 4);
  // The start file is the network as the search began (with the weights
  // its text keeps).
  Network* start = load_net(f("ga_start.net").c_str());
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->nweights, net->nweights);
  const double e = mean_error(start, patterns);
  kill_net(start);
  const std::vector<std::string> best = lines_of(read_file(f("ga_best.net")));
  ASSERT_GE(best.size(), 4u);
  EXPECT_EQ(best[0], "# gen 0, genome: " + genome_text(pop->genomes, 28));
  EXPECT_EQ(best[1], "# mean err = " + fixed6(e) + ", res = " + fixed6(pop->fitness[0]));
  EXPECT_EQ(best[2], "$ Network(2,3,1)");
  EXPECT_EQ(best[3], "$ Weights[" + std::to_string(net->nweights) + "]");
  EXPECT_EQ(ga_search.lowest_error, e);
}

TEST_F(Model, GenerationsBurstsAndListing) {
  open_log();
  fail_after = 4 * 34;  // 34 rankings of 4, then every fitness is -1.0
  ASSERT_EQ(model(net, patterns, keep_weights, 0.0, 0.3, 4, 0), 1);
  const std::string text = log();
  auto pass = [&](int32_t g) {
    const std::string head = "\nGeneration #" + std::to_string(g) + ": ";
    const size_t at = text.find(head);
    if (at == std::string::npos) return std::string("(none)");
    const size_t next = text.find("\nGeneration #" + std::to_string(g + 1) + ": ", at + 1);
    return text.substr(at + head.size(),
                       next == std::string::npos ? std::string::npos : next - at - head.size());
  };
  // The last ranking, whose trainings all fail, ends the search; a failed
  // evaluation writes no ".".
  EXPECT_EQ(pass(34), "");
  EXPECT_EQ(pass(35), "(none)");
  for (int32_t g = 0; g < 34; ++g) {
    const std::string body = pass(g);
    ASSERT_EQ(body.compare(0, 4, "...."), 0) << g;
    if (g == 11 || g == 22 || g == 33) {
      EXPECT_EQ(body, "....") << g;  // no listing on a burst
    } else {
      const std::vector<std::string> lines = lines_of(body.substr(4));
      ASSERT_EQ(lines.size(), 6u) << g;
      EXPECT_EQ(lines[0], "");
      EXPECT_EQ(lines[1], "\t   |...|...|---------|---------|---------|---------|---------|");
      for (int i = 2; i < 6; ++i) {
        ASSERT_EQ(lines[i].size(), 8u + 1 + 2 + 28) << lines[i];  // "% lf", two blanks, 28 bits
      }
    }
  }
  const std::string r = reports();
  size_t bursts = 0;
  for (size_t at = r.find(" -> model(): Mutation burst\n"); at != std::string::npos;
       at = r.find(" -> model(): Mutation burst\n", at + 1)) {
    ++bursts;
  }
  EXPECT_EQ(bursts, 3u);
  EXPECT_EQ(ga_search.generation, 34);
}

TEST_F(Model, ListingShowsAtMost68Bits) {
  Matrix* seventy = make_patterns(70);
  open_log();
  fail_after = 2;
  ASSERT_EQ(model(net, seventy, keep_weights, 0.0, 0.1, 2, 2), 1);
  const std::vector<std::string> lines = lines_of(log());
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[4].size(), 8u + 1 + 2 + 68);
  kill_matrix(seventy);
}

// The log of a search of three generations with a selection number.
std::string search_log(Model* t, int32_t sel) {
  t->reset_search_state();
  learner_calls = 0;
  fail_after = 5 * 3;
  MyCloseFile(engine_state.logging_stream);
  t->open_log();
  model(t->net, t->patterns, descend, 0.0, 0.3, 5, sel);
  return t->log();
}

TEST_F(Model, SelectionOutsideTheTableIsQuadratic) {
  const std::string quadratic = search_log(this, 0);
  EXPECT_EQ(search_log(this, 7), quadratic);
  EXPECT_EQ(search_log(this, -1), quadratic);
  EXPECT_NE(search_log(this, 1), quadratic);
}

TEST_F(Model, LowestErrorPersistsAcrossSearches) {
  ASSERT_EQ(model(net, patterns, keep_weights, 0.5, UNREACHABLE, 4, 0), 1);
  const double first = ga_search.lowest_error;
  const double highest = ga_search.highest_fitness;
  ASSERT_TRUE(std::filesystem::remove(f("ga_best.net")));
  // The same untrained fit is not below the lowest error: no best file.
  ASSERT_EQ(model(net, patterns, keep_weights, 0.5, UNREACHABLE + 1.0, 4, 0), 1);
  EXPECT_FALSE(std::filesystem::exists(f("ga_best.net")));
  EXPECT_EQ(ga_search.lowest_error, first);
  EXPECT_EQ(ga_search.highest_fitness, highest);  // a fraction further off fits worse
  // Training lowers it.
  ASSERT_EQ(model(net, patterns, descend, 0.5, UNREACHABLE, 4, 0), 1);
  EXPECT_TRUE(std::filesystem::exists(f("ga_best.net")));
  EXPECT_LT(ga_search.lowest_error, first);
}

TEST_F(Model, OwnSelectionOfThePatternSetIsDropped) {
  patterns->selection = static_cast<uint8_t*>(getmem(nullptr, 3));
  patterns->selection[0] = patterns->selection[1] = patterns->selection[2] = 0x0F;
  ASSERT_EQ(model(net, patterns, keep_weights, 0.5, UNREACHABLE, 3, 0), 1);
  EXPECT_EQ(patterns->selection, nullptr);
  EXPECT_EQ(rows_seen.size(), 3u);
}

TEST_F(Model, BestFileThatDoesNotOpenWhileReportsAreOff) {
  std::filesystem::create_directory(f("ga_best.net"));
  set_error(nullptr);
  ASSERT_EQ(model(net, patterns, keep_weights, 0.5, UNREACHABLE, 3, 0), 1);
  EXPECT_EQ(ga_search.lowest_error, 9e99);
}

TEST_F(Model, Refusals) {
  Network* inactive = build("2,3,1");
  Matrix* nine = make_patterns(9);
  struct Case {
    Network* net;
    Matrix* patterns;
    LearningFunction learn;
    int32_t popsize;
    const char* report;
  };
  const Case cases[] = {
      {nullptr, patterns, keep_weights, 4, "Network not activated"},
      {inactive, patterns, keep_weights, 4, "Network not activated"},
      {net, nine, keep_weights, 4, "Can't handle less than 10 patterns"},
      {net, nullptr, keep_weights, 4, "Can't handle less than 10 patterns"},
      {net, patterns, nullptr, 4, "Learning function is NULL"},
      {net, patterns, keep_weights, 1, "Can't create population"},
      {net, patterns, keep_weights, INT32_MAX, "Can't create population"},
  };
  for (const Case& c : cases) {
    set_error(f("reports.txt").c_str());
    EXPECT_EQ(model(c.net, c.patterns, c.learn, 0.1, 0.5, c.popsize, 1), 0);
    EXPECT_EQ(reports(), std::string(" -> model(): ") + c.report + "\n");
    EXPECT_EQ(learner_calls, 0);
  }
  // The population is refused after the start file is written.
  EXPECT_TRUE(std::filesystem::exists(f("ga_start.net")));
  // A start file that cannot be saved ends the search (its own report).
  set_error(nullptr);
  ASSERT_EQ(set_ga_directory((dir.path + "/no/such/dir/").c_str()), 1);
  EXPECT_EQ(model(net, patterns, keep_weights, 0.1, 0.5, 4, 1), 0);
  EXPECT_EQ(set_ga_directory(std::string(GA_DIRECTORY_SIZE, 'd').c_str()), 0);
  kill_net(inactive);
  kill_matrix(nine);
}

// The command: its scan, the method look-up, and hostile texts.
int32_t run(const std::string& line) {
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  return scan_line(text.data(), option_table);
}

TEST_F(Model, CommandTexts) {
  engine_state.current_net = net;
  engine_state.pattern_set = patterns;
  run("mdl(0.1,0.5,20) Model(0.1;0.5,20,1,scg) mdl()");
  EXPECT_EQ(reports(),
            " -> model() - Invalid parms: 0.1,0.5,20\n"
            " -> model() - Invalid parms: 0.1;0.5,20,1,scg\n"
            " -> model() - Invalid parms: \n");
  // Unknown method names, however long, end the command with a report (a
  // name too long for the field shows as the whole text).
  const std::string long_name(300, 's');
  run("mdl(0.1,0.5,20,1,SCG) mdl(0.1,0.5,20,1,scgx) mdl(0.1,0.5,20,1," + long_name + ")");
  const std::string before = " -> model() - Invalid parms: 0.1,0.5,20\n"
                             " -> model() - Invalid parms: 0.1;0.5,20,1,scg\n"
                             " -> model() - Invalid parms: \n"
                             " -> model() - Unknown method : SCG\n"
                             " -> model() - Unknown method : scgx\n"
                             " -> model() - Unknown method : 0.1,0.5,20,1," + long_name + "\n";
  EXPECT_EQ(reports(), before);
  EXPECT_FALSE(std::filesystem::exists(f("ga_start.net")));
  // Numbers out of range end the scan.
  run("mdl(0.1,0.5,99999999999,1,scg) mdl(0.1,0.5,20,-99999999999,scg)");
  EXPECT_EQ(reports(), before +
                           " -> model() - Invalid parms: 0.1,0.5,99999999999,1,scg\n"
                           " -> model() - Invalid parms: 0.1,0.5,20,-99999999999,scg\n");
  EXPECT_FALSE(std::filesystem::exists(f("ga_start.net")));
}

TEST_F(Model, HostileArgumentsAndPopulationSizes) {
  engine_state.current_net = net;
  engine_state.pattern_set = patterns;
  set_error(nullptr);
  // Each either is refused or ends at its first ranking (an infinite error
  // argument is above every fitness).
  for (const char* args :
       {"inf,0.5,2147483647,1,scg", "inf,0.5,-2147483648,1,scg", "inf,1e308,3,-2147483648,scg",
        "inf,-1e308,3,2147483647,scg", "inf,inf,2,2,scg", " 1e999 , 0.5 , 3 , 1 , scg ",
        "1e999,0.5,3,1,scg", "-inf,0.5,0,1,scg", "inf,0.5,3,1,scg(", ",,,,"}) {
    run(std::string("mdl(") + args + ")");
    EXPECT_EQ(patterns->selection, nullptr) << args;
  }
  EXPECT_EQ(model(net, patterns, keep_weights, 1e300, 1e300, 3, 2), 1);
  EXPECT_EQ(model(net, patterns, keep_weights, 1e300, -1e300, 3, 1), 1);
}

}  // namespace
