// Leave-one-out runs: the folds and their result files, the fold-file
// names, the pattern set given back unchanged, the in-place rescan of the
// command string, and the refusals of the command and of the run.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "engine_fixture.h"
#include "nnengine/net_file.h"
#include "nnengine/pattern_error.h"
#include "nntrain/commands.h"
#include "nntrain/leaveoneout.h"
#include "support/matrix_io.h"

using namespace nntest;

namespace {

// Weights with at most six decimals survive "loo.net" exactly.
constexpr double W0 = 0.5, W1 = -0.25, B = 0.125;

// The statistics row of fold i as leaveoneout writes it for the linear
// network y = W0 x0 + W1 x1 + B with ScalePatterns 0: the row number, the
// held row's id and time (0 without them), the four values.
std::string fold_row(int i, const std::vector<double>& row, uint32_t id, uint32_t time) {
  char head[64];
  std::snprintf(head, sizeof head, "%3d ?%08X @%08X ", i, id, time);
  const double y = W0 * row[0] + W1 * row[1] + B;
  const double t = row[2];
  return head + field(y) + field(t) + field(y - t) +
         (t == 0.0 ? std::string(" *********") : field(100.0 * (y - t) / t)) + "\n";
}

const std::string HEADER = "#     output    target    error     relative% \n";

const std::vector<std::vector<double>> ROWS = {
    {0.2, 0.4, 0.3}, {0.6, 0.1, 0.5}, {0.9, 0.7, 0.0}, {0.3, 0.3, 0.2}, {0.5, 0.8, 0.4}};

// A snapshot of everything of a set that a run must give back.
struct SetImage {
  std::vector<double> data;
  std::vector<uint32_t> id;
  std::vector<uint64_t> time;
  std::vector<uint8_t> selection;
  std::vector<double> noise;
  int32_t rows, cols;
  bool operator==(const SetImage&) const = default;
};

SetImage image(const Matrix* m, size_t mask_bytes) {
  SetImage s;
  s.rows = m->rows;
  s.cols = m->cols;
  s.data.assign(m->data, m->data + int64_t{m->rows} * m->cols);
  if (m->id != nullptr) s.id.assign(m->id, m->id + m->rows);
  if (m->time != nullptr) s.time.assign(m->time, m->time + m->rows);
  if (m->selection != nullptr) s.selection.assign(m->selection, m->selection + mask_bytes);
  if (m->noise != nullptr) s.noise.assign(m->noise, m->noise + m->cols);
  return s;
}

std::vector<double> weights_of(const Network* net) {
  return std::vector<double>(net->weights->data, net->weights->data + net->nweights);
}

struct Loo : EngineFixture {
  void SetUp() override {
    EngineFixture::SetUp();
    ScalePatterns = 0;
    run_line("net(2,L1)");
    set_weights(engine_state.current_net, {W0, W1, B});
  }
  void use_set(bool ids, bool times) {
    kill_matrix(engine_state.pattern_set);
    engine_state.pattern_set = make_set(ROWS, ids, times);
  }
  // One run straight through leaveoneout with a writable copy of command.
  int32_t loo(int32_t offset, int32_t number, int32_t repeats, const std::string& command) {
    std::vector<char> text(command.begin(), command.end());
    text.push_back('\0');
    return leaveoneout(&engine_state.current_net, engine_state.pattern_set, offset, number, repeats,
                       text.data(), option_table);
  }
};

// One row per fold in every repeat's file, the header only in the first.
TEST_F(Loo, FoldsAndRepeatFiles) {
  struct Case {
    int32_t offset, number, repeats;
    int first, last;  // folds expected
  };
  const int32_t R = static_cast<int32_t>(ROWS.size());
  const Case cases[] = {
      {0, -1, 1, 0, R - 1}, {R - 1, 5, 1, R - 1, R - 1}, {1, 0, 1, 1, 0},
      {1, 2, 3, 1, 2},      {0, -1, 3, 0, R - 1},         {2, 100, 2, 2, R - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "," << c.number << "," << c.repeats);
    for (const char* name : {"res.txt", "res.l01", "res.l02", "res.l03", "loo.net"}) std::remove(name);
    use_set(false, false);
    run_line("res(res.txt)");
    EXPECT_EQ(loo(c.offset, c.number, c.repeats, "sn(fold.res)"), 1);
    ASSERT_NE(engine_state.result_stream, nullptr);  // reopened on res.txt
    std::fflush(engine_state.result_stream);
    std::string rows;
    for (int i = c.first; i <= c.last; ++i) rows += fold_row(i, ROWS[i], 0, 0);
    EXPECT_EQ(read_file(f("res.txt")), HEADER + rows);
    for (int r = 1; r < c.repeats; ++r) {
      EXPECT_EQ(read_file(f(fold_file_name("res.txt", r))), rows) << "repeat " << r;
    }
    EXPECT_FALSE(std::filesystem::exists(f(fold_file_name("res.txt", c.repeats))));
    EXPECT_NE(read_file(f("loo.net")).find("$ Network(2,L1)\n"), std::string::npos);
  }
}

// Folds that really train (TrainNetwork with scaled conjugate gradient on a
// sigmoid network), run by the LeaveOneOut command in its four- and
// three-field forms and checked against the same folds trained by hand: for
// each held-out pattern a fresh network with the run's starting weights,
// the set without that pattern, the epoch counter at 0 and the same
// TrainNetwork text run once per repeat. The run must write the same rows
// (a later repeat trains on from the one before, it does not start over),
// the same learning curves, each fold's first curve starting at epoch 0,
// give the set back and leave the last fold's network current.
TEST_F(Loo, TrainingFoldsMatchFoldsTrainedByHand) {
  const std::vector<std::vector<double>> rows = {{0.1, 0.9, 0.2}, {0.4, 0.3, 0.6},
                                                 {0.8, 0.5, 0.7}, {0.3, 0.7, 0.35},
                                                 {0.9, 0.1, 0.8}, {0.6, 0.6, 0.5}};
  // Six decimals at most, so that "loo.net" gives them back exactly.
  const std::vector<double> start = {0.3,  -0.2, 0.1,   -0.4, 0.25, 0.05, 0.15,
                                     0.35, -0.1, 0.5,   -0.45, 0.3, 0.2};
  const std::string train = "trn(0.00001,30,10,scg)";
  const auto start_net = [&] {
    run_line("net(2,3,1)");
    ASSERT_EQ(engine_state.current_net->nweights, start.size());
    set_weights(engine_state.current_net, start);
  };
  // The held pattern's statistics row after a fold's repeat.
  const auto row_text = [&](int fold) {
    Network* net = engine_state.current_net;
    pattern_error(net, rows[fold].data(), nullptr);
    const double y = outputs(net)[0];
    const double t = rows[fold][2];
    char head[64];
    std::snprintf(head, sizeof head, "%3d ?%08X @%08X ", fold, 0xA0000000u + fold,
                  0x60000000u + 16u * fold);
    return head + field(y) + field(t) + field(y - t) + field(100.0 * (y - t) / t) + "\n";
  };
  struct Case {
    std::string line;
    int first, last, repeats;
  };
  const Case cases[] = {
      {"loo(0,-1,2," + train + ")", 0, 5, 2},
      {"LeaveOneOut(2,3," + train + ")", 2, 4, 1},
      {"loo(4,9,3," + train + ")", 4, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    for (const char* name : {"res.txt", "res.l01", "res.l02", "curve.plt", "byhand.plt"}) {
      std::remove(name);
    }
    engine_state.training_run_counter = 0;
    start_net();
    kill_matrix(engine_state.pattern_set);
    engine_state.pattern_set = make_set(rows, true, true);
    const SetImage before = image(engine_state.pattern_set, 0);
    run_line("res(res.txt)");
    run_line("plt(curve.plt)");
    run_line(c.line);
    std::fflush(engine_state.result_stream);
    std::fflush(engine_state.plot_stream);
    EXPECT_TRUE(image(engine_state.pattern_set, 0) == before);
    ASSERT_NE(engine_state.current_net, nullptr);
    const std::vector<double> left = weights_of(engine_state.current_net);

    // The same folds by hand, into another plot file.
    run_line("plt(byhand.plt)");
    engine_state.training_run_counter = 0;
    std::vector<std::string> expected(c.repeats);
    Matrix* whole = engine_state.pattern_set;
    for (int fold = c.first; fold <= c.last; ++fold) {
      start_net();
      std::vector<std::vector<double>> others = rows;
      others.erase(others.begin() + fold);
      engine_state.pattern_set = make_set(others, false, false);
      engine_state.epoch_counter = 0;
      for (int r = 0; r < c.repeats; ++r) {
        run_line(train);
        expected[r] += row_text(fold);
      }
      kill_matrix(engine_state.pattern_set);
    }
    engine_state.pattern_set = whole;
    std::fflush(engine_state.plot_stream);

    EXPECT_EQ(read_file(f("res.txt")), HEADER + expected[0]);
    for (int r = 1; r < c.repeats; ++r) {
      EXPECT_EQ(read_file(f(fold_file_name("res.txt", r))), expected[r]) << "repeat " << r;
    }
    EXPECT_FALSE(std::filesystem::exists(f(fold_file_name("res.txt", c.repeats))));
    const std::string curves = read_file(f("curve.plt"));
    EXPECT_EQ(curves, read_file(f("byhand.plt")));
    EXPECT_EQ(left, weights_of(engine_state.current_net));
    EXPECT_NE(left, start);
    // The first curve of every fold (its repeat 0) starts with an epoch-0
    // point; a later repeat's curve goes on from the epoch before it.
    size_t at = 0;
    int curve = 0;
    while ((at = curves.find("\" MSE_", at)) != std::string::npos) {
      const size_t point = curves.find('\n', at) + 1;
      const bool from_zero = curves.compare(point, 2, "0 ") == 0;
      EXPECT_EQ(from_zero, curve % c.repeats == 0) << "curve " << curve << ":\n"
                                                   << curves.substr(at, 80);
      at = point;
      ++curve;
    }
    EXPECT_EQ(curve, (c.last - c.first + 1) * c.repeats);
  }
}

// With the default name, repeat 0 goes to the standard output and repeat 1
// to "stdout.l01"; ids and times appear in every row.
TEST_F(Loo, DefaultResultNameAndLabels) {
  use_set(true, true);
  engine_state.result_stream = stdout;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(loo(3, 2, 2, "sn(fold.res)"), 1);
  std::fflush(stdout);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string rows = fold_row(3, ROWS[3], 0xA0000003u, 0x60000030u) +
                           fold_row(4, ROWS[4], 0xA0000004u, 0x60000040u);
  EXPECT_EQ(out, HEADER + rows);
  EXPECT_EQ(read_file(f("stdout.l01")), rows);
  EXPECT_EQ(engine_state.result_stream, stdout);
}

// Whatever the folds' commands do, the set comes back exactly: values, ids,
// times (all 64 bits of the slots), order, the selection mask (with its
// bits past the last row) and the noise.
TEST_F(Loo, PatternSetComesBackUnchanged) {
  struct Case {
    const char* name;
    bool ids, times, mask;
    const char* command;
  };
  write_file(f("other.pat"), "1 2 3\n4 5 6\n");
  const Case cases[] = {
      {"plain", false, false, false, "sn(a.res)"},
      {"ids and times", true, true, false, "sn(a.res)"},
      {"ids only, with a mask", true, false, true, "sn(a.res)"},
      {"times and mask, the command replaces the set", false, true, true, "lpf(other.pat)"},
      {"the command changes the network", true, true, true, "net(5,2)"},
  };
  run_line("res(res.txt)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_set(c.ids, c.times);
    Matrix* set = engine_state.pattern_set;
    if (c.times) set->time[2] |= uint64_t{0x7} << 40;  // high bits no file carries
    if (c.mask) {
      set->selection = static_cast<uint8_t*>(getmem(nullptr, 1));
      set->selection[0] = 0xE0 | 0x0B;  // rows 0, 1, 3 selected; bits past row 4 set
      set->noise = static_cast<double*>(getmem(nullptr, 3 * sizeof(double)));
      set->noise[0] = 0.5, set->noise[1] = 0.25, set->noise[2] = 0.125;
    }
    const SetImage before = image(set, 1);
    set_error(nullptr);  // the changed network cannot evaluate the held row
    const std::pair<int32_t, int32_t> runs[] = {{0, -1}, {2, 1}, {4, 3}, {1, 0}};
    for (const auto& [offset, number] : runs) {
      if (engine_state.current_net == nullptr || engine_state.current_net->nin != 2) {
        run_line("net(2,L1)");
      }
      EXPECT_EQ(loo(offset, number, 2, c.command), 1);
      ASSERT_EQ(engine_state.pattern_set, set);
      EXPECT_TRUE(image(set, 1) == before) << offset << "," << number;
    }
  }
}

// What a recording command saw of the set that was current while it ran:
// per row its id and whether the mask selects it, plus its column count.
struct SeenSet {
  std::vector<uint32_t> ids;
  std::vector<bool> selected;
  int32_t cols;
  bool operator==(const SeenSet&) const = default;
};
std::vector<SeenSet> seen_sets;

void record_set(char*) {
  const Matrix* m = engine_state.pattern_set;
  SeenSet s{{}, {}, m->cols};
  for (int32_t r = 0; r < m->rows; ++r) {
    s.ids.push_back(m->id[r]);
    s.selected.push_back(matrix_row_selected(m, r));
  }
  seen_sets.push_back(s);
}

const OptionEntry recording_table[] = {
    {OPT_FUNCTION, nullptr, record_set, "rec", "Record\0"},
    {},
};

// Every repeat's command sees the set without the held pattern, in the
// set's order, with the mask bits moved along with the rows.
TEST_F(Loo, CommandSeesTheReducedSet) {
  use_set(true, false);
  Matrix* set = engine_state.pattern_set;
  set->selection = static_cast<uint8_t*>(getmem(nullptr, 1));
  set->selection[0] = 0x16;  // rows 1, 2, 4
  const bool selected[5] = {false, true, true, false, true};
  seen_sets.clear();
  run_line("res(res.txt)");
  std::vector<char> command = {'r', 'e', 'c', '(', ')', '\0'};
  EXPECT_EQ(leaveoneout(&engine_state.current_net, set, 1, 3, 2, command.data(), recording_table), 1);
  std::vector<SeenSet> expected;
  for (int fold = 1; fold <= 3; ++fold) {
    SeenSet s{{}, {}, 3};
    for (int k = 0; k < 5; ++k) {
      if (k == fold) continue;
      s.ids.push_back(0xA0000000u + k);
      s.selected.push_back(selected[k]);
    }
    expected.push_back(s);
    expected.push_back(s);  // the second repeat sees the same set
  }
  EXPECT_EQ(seen_sets, expected);
  EXPECT_EQ(set->selection[0], 0x16);
}

// The statistics table a fold's command writes lists the reduced set; the
// fold's own row follows it in the file the command made the result file.
TEST_F(Loo, StatisticsCommandInAFold) {
  use_set(true, false);
  EXPECT_EQ(loo(0, -1, 1, "bss(seen.txt)"), 1);
  std::string expected;
  for (int fold = 0; fold < 5; ++fold) {
    expected += "#   ID_number   output    target    error     relative% \n";
    int r = 0;
    for (int k = 0; k < 5; ++k) {
      if (k == fold) continue;
      char head[64];
      std::snprintf(head, sizeof head, "%3d ?%08X ", r++, 0xA0000000u + k);
      const double y = W0 * ROWS[k][0] + W1 * ROWS[k][1] + B;
      const double t = ROWS[k][2];
      expected += head + field(y) + field(t) + field(y - t) +
                  (t == 0.0 ? std::string(" *********") : field(100.0 * (y - t) / t)) + "\n";
    }
    expected += fold_row(fold, ROWS[fold], 0xA0000000u + fold, 0);
  }
  EXPECT_EQ(read_file(f("seen.txt")), expected);
}

// The command string is scanned in place: from the second scan on only its
// first command runs, and a single command keeps its whole argument text.
TEST_F(Loo, InPlaceRescanRunsOnlyTheFirstCommandFromTheSecondScanOn) {
  use_set(false, false);
  write_file(f("a.mat"), "# no rows\n");
  write_file(f("b.mat"), "# no rows\n");
  run_line("res(res.txt)");
  Reports reports(dir);
  run_line("loo(0,3,ate(a.mat)ate(b.mat))");
  EXPECT_EQ(reports.count("Not a matrix file: a.mat"), 3u);
  EXPECT_EQ(reports.count("Not a matrix file: b.mat"), 1u);
  Moment = 0.0;
  EXPECT_EQ(loo(0, 1, 3, "mom=0.5 ate(b.mat)"), 1);
  EXPECT_EQ(Moment, 0.5);
  EXPECT_EQ(reports.count("Not a matrix file: b.mat"), 2u);
}

TEST_F(Loo, CommandTextScans) {
  use_set(false, false);
  run_line("res(res.txt)");
  // Four fields: three repeats.
  run_line("loo(1,1,3,sn(a.res))");
  EXPECT_TRUE(std::filesystem::exists(f("res.l02")));
  EXPECT_FALSE(std::filesystem::exists(f("res.l03")));
  // Three fields: one repeat; the command is cut at its first blank.
  run_line("LeaveOneOut(0,2,sn(b.res) sn(c.res))");
  EXPECT_TRUE(std::filesystem::exists(f("b.res")));
  EXPECT_FALSE(std::filesystem::exists(f("c.res")));
  std::fflush(engine_state.result_stream);
  EXPECT_EQ(read_file(f("res.txt")), HEADER + fold_row(1, ROWS[1], 0, 0) + HEADER +
                                         fold_row(0, ROWS[0], 0, 0) + fold_row(1, ROWS[1], 0, 0));

  Reports reports(dir);
  const std::string long_command = "sn(" + std::string(76, 'n') + ")";  // 80 characters
  const std::string fits = "sn(" + std::string(75, 'm') + ")";        // 79 characters
  const std::string bad[] = {"", "x", "0", "0,", "0,1", "0,1,", "0 ,1,sn(a)",
                             "99999999999,1,sn(a)", "0,1," + long_command, "0,1,2," + long_command};
  for (const std::string& text : bad) run_line("loo(" + text + ")");
  std::string expected;
  for (const std::string& text : bad) expected += " -> leaveoneout() - Invalid parms: " + text + "\n";
  EXPECT_EQ(reports.text(), expected);
  run_line("loo(0,1," + fits + ")");
  EXPECT_TRUE(std::filesystem::exists(f(std::string(75, 'm'))));
}

TEST_F(Loo, Refusals) {
  run_line("res(res.txt)");
  Reports reports(dir);
  // Too short a command once the fields are read.
  use_set(false, false);
  run_line("loo(0,1,2,)");  // the three-field scan takes "2," as the command
  EXPECT_EQ(loo(0, 1, 1, "ab"), 0);
  EXPECT_EQ(loo(-1, 1, 1, "sn(a)"), 0);
  EXPECT_EQ(loo(5, 1, 1, "sn(a)"), 0);
  kill_matrix(engine_state.pattern_set);
  engine_state.pattern_set = make_set({{0.1, 0.2, 0.3}}, false, false);
  EXPECT_EQ(loo(0, 1, 1, "sn(a)"), 0);
  kill_matrix(engine_state.pattern_set);
  engine_state.pattern_set = nullptr;
  EXPECT_EQ(loo(0, 1, 1, "sn(a)"), 0);
  use_set(false, false);
  engine_state.current_net->flags &= ~NET_ACTIVATED;
  EXPECT_EQ(loo(0, 1, 1, "sn(a)"), 0);
  engine_state.current_net->flags |= NET_ACTIVATED;
  // A run inside a fold's command.
  EXPECT_EQ(loo(0, 2, 1, "loo(0,1,sn(inner.res))"), 1);
  EXPECT_FALSE(std::filesystem::exists(f("inner.res")));
  EXPECT_EQ(reports.text(),
            " -> leaveoneout(): No training function\n"
            " -> leaveoneout(): No training function\n"
            " -> leaveoneout(): Offset -1 outside the set of 5 patterns\n"
            " -> leaveoneout(): Offset 5 outside the set of 5 patterns\n"
            " -> leaveoneout(): Can't handle less than 2 patterns\n"
            " -> leaveoneout(): Can't handle less than 2 patterns\n"
            " -> leaveoneout(): Network not activated\n"
            " -> leaveoneout(): Run already in progress\n"
            " -> leaveoneout(): Run already in progress\n");
  EXPECT_FALSE(std::filesystem::exists(f("a")));
}

// A fold whose "loo.net" does not read back writes nothing and the run goes
// on; verbose is off and the epoch counter 0 afterwards.
TEST_F(Loo, UnreadableNetworkFileSkipsTheFold) {
  use_set(true, true);
  const SetImage before = image(engine_state.pattern_set, 0);
  run_line("res(res.txt)");
  engine_state.verbose = 1;
  engine_state.epoch_counter = 7;
  // The first fold's command points the error stream at "loo.net", which
  // empties it; every later fold then finds no network there.
  EXPECT_EQ(loo(0, 3, 1, "log(loo.net)"), 1);
  set_error("stderr");
  std::fflush(engine_state.result_stream);
  EXPECT_EQ(read_file(f("res.txt")), HEADER + fold_row(0, ROWS[0], 0xA0000000u, 0x60000000u));
  EXPECT_NE(read_file(f("loo.net")).find("Incorrect network file"), std::string::npos);
  EXPECT_TRUE(image(engine_state.pattern_set, 0) == before);
  EXPECT_EQ(engine_state.current_net, nullptr);
  EXPECT_EQ(engine_state.verbose, 0);
  EXPECT_EQ(engine_state.epoch_counter, 0);
}

TEST(FoldFileName, Table) {
  struct Case {
    std::string name;
    int32_t repeat;
    std::string expected;
  };
  const std::string long_base(90, 'b');
  const std::string dotted = std::string(80, 'c') + ".txt";  // its dot lies past 75 characters
  const Case cases[] = {
      {"stats.txt", 1, "stats.l01"},
      {"stats", 12, "stats.l12"},
      {"../stats", 3, "../stats.l03"},
      {"stdout", 1, "stdout.l01"},
      {"stats.txt", 0, "stats.txt"},
      {"stats.txt", -4, "stats.txt"},
      {"dir.d/stats", 2, "dir.l02"},
      {"run.d\\stats", 2, "run.l02"},
      {"x./y", 5, "x./y.l05"},
      {"x.\\y", 5, "x.\\y.l05"},
      {"end.", 7, "end.l07"},
      {"", 1, ".l01"},
      {"stats.txt", 100, "stats.l100"},
      {long_base, 100, std::string(75, 'b') + ".l100"},
      {long_base, INT32_MAX, std::string(75, 'b') + ".l2147483647"},
      {dotted, 1, std::string(75, 'c') + ".l01"},
  };
  for (const Case& c : cases) {
    // An exactly sized copy, so a read past the name's end is caught.
    std::vector<char> name(c.name.begin(), c.name.end());
    name.push_back('\0');
    EXPECT_EQ(fold_file_name(name.data(), c.repeat), c.expected) << c.name << " " << c.repeat;
  }
}

}  // namespace
