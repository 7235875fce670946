// The option language: a test table with a row of every type and recording
// command handlers, driven by lines and command files.
#include "support/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/error.h"
#include "support/random.h"

namespace {

// Drives the option scanner through one table whose variable rows write to the variables below and
// whose function rows record their calls. A test resets the variables, scans a writable copy of a
// line, and compares the variables, the recorded calls and the captured error text with what the
// line should do. The copy matters because scanning writes zeros into the text, so a second scan
// of the same bytes sees something else. Later tests put lines into temporary command files, which
// the fixture deletes afterwards, and the last ones feed shuffled input to look for a lost
// terminator or an overrun.
int32_t v_num;
int16_t v_short;
int32_t v_max;
float v_float;
double v_lrn;
double v_mom;
int32_t v_switch;
// Holds seven characters and the terminator, so "toolongvalue" is stored as "toolong".
char v_str[8];
int32_t v_circ;
// Belongs to the row with the key "numeric", which stands after "num" in the table. A scanned
// "numeric" is taken by "num" first; this variable is reached through the long name NumericLate.
int32_t v_late;

// Handler calls in the order they ran, each as "row:args".
std::vector<std::string> calls;
// Paths for TearDown to delete. The same path may be listed more than once.
std::vector<std::string> created_files;

// The argument text lies in a buffer that the scanner edits and the test soon discards, so the
// handlers copy it into a string at once.
void record_trn(char* args) { calls.push_back(std::string("trn:") + args); }
void record_fbs(char* args) { calls.push_back(std::string("fbs:") + args); }
void record_bss(char* args) { calls.push_back(std::string("bss:") + args); }
void record_res(char* args) { calls.push_back(std::string("res:") + args); }
void record_loo(char* args) { calls.push_back(std::string("loo:") + args); }

// Variable rows carry a pointer and no handler, function rows the reverse, and the string row adds
// its buffer size. In a function row the text behind the inner zero of the name is the argument
// list shown by listings: "ResultFile\0filename" prints as "ResultFile(filename)". Row order
// counts, because "num" must stand before "numeric" for the cases that test which one wins. The
// empty entry ends the table.
const OptionEntry test_table[] = {
    {OPT_INT, &v_num, nullptr, "num", "Number"},
    {OPT_SHORT, &v_short, nullptr, "sh", "ShortValue"},
    {OPT_LONG, &v_max, nullptr, "max", "MAXITS"},
    {OPT_FLOAT, &v_float, nullptr, "flt", "FloatValue"},
    {OPT_DOUBLE, &v_lrn, nullptr, "lrn", "LearningRate"},
    {OPT_DOUBLE, &v_mom, nullptr, "mom", "Moment"},
    {OPT_SWITCH, &v_switch, nullptr, "sw", "Switch"},
    {OPT_STRING, v_str, nullptr, "str", "Name", sizeof v_str},
    {OPT_INT, &v_circ, nullptr, "circ", "Circular Kohonen maps"},
    {OPT_FUNCTION, nullptr, record_trn, "trn", "TrainNetwork\0error,maxits,interval,method"},
    {OPT_FUNCTION, nullptr, record_fbs, "fbs", "Flagged PatternStatistics\0filename"},
    {OPT_FUNCTION, nullptr, record_bss, "bss", "PatternStatistics\0filename"},
    {OPT_FUNCTION, nullptr, record_res, "res", "ResultFile\0filename"},
    {OPT_FUNCTION, nullptr, record_loo, "loo", "LeaveOneOut\0offset,number,function(args)"},
    {OPT_INT, &v_late, nullptr, "numeric", "NumericLate"},
    {},
};

// Leaves created_files alone, since tests call this in mid-run while their files still have to be
// deleted at the end.
void reset_state() {
  v_num = 3;
  v_short = 7;
  v_max = 10000;
  v_float = 1.5f;
  v_lrn = 1.0;
  v_mom = 0.0;
  v_switch = 0;
  std::strcpy(v_str, "abc");
  v_circ = 0;
  v_late = 0;
  calls.clear();
}

// A stream prints six significant digits by default, so two states compare equal when their
// numbers agree that far: -123.456789 becomes "-123.457".
std::string fmt(double d) {
  std::ostringstream s;
  s << d;
  return s.str();
}

// Every variable as "key=value", for comparing a whole state at once.
std::map<std::string, std::string> state() {
  // The entry for v_late is called "late" here, not "numeric" as in the table, and the cases must
  // use that name.
  return {{"num", std::to_string(v_num)},   {"sh", std::to_string(v_short)},
          {"max", std::to_string(v_max)},   {"flt", fmt(v_float)},
          {"lrn", fmt(v_lrn)},              {"mom", fmt(v_mom)},
          {"sw", std::to_string(v_switch)}, {"str", v_str},
          {"circ", std::to_string(v_circ)}, {"late", std::to_string(v_late)}};
}

// The default state with the "key=value" changes applied (values without
// blanks; a value "x_y" stands for "x y").
std::map<std::string, std::string> expected_state(const std::string& changes) {
  // Overwrites the live variables and clears the recorded calls, so a caller has to take the
  // expectation before the scan under test, or reset again afterwards.
  reset_state();
  auto s = state();
  std::istringstream in(changes);
  std::string item;
  while (in >> item) {
    // Each change needs its "=", because the text before it is the key and the text behind it the
    // value.
    const size_t eq = item.find('=');
    std::string value = item.substr(eq + 1);
    // The stream splits items at blanks, so a value with a blank is written with "_" and turned
    // back here: "str=x_y" expects "x y".
    for (char& c : value) {
      if (c == '_') c = ' ';
    }
    // A key that state() does not use would add an entry, and the comparison would then fail
    // instead of passing unnoticed.
    s[item.substr(0, eq)] = value;
  }
  return s;
}

// Entries begin with their row name, so a call with empty arguments still shows, as "res:", and
// differs from no call at all.
std::string joined_calls() {
  std::string out;
  for (const auto& c : calls) out += (out.empty() ? "" : "|") + c;
  return out;
}

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_state(); }
  void TearDown() override {
    // Removing a path that is already gone just fails, and the result is ignored, so repeated
    // entries do no harm.
    for (const auto& path : created_files) std::remove(path.c_str());
    created_files.clear();
  }
};

struct LineCase {
  // Kept as a constant; tests copy it into a buffer before scanning, as the scanner writes into
  // its line.
  const char* line;
  // In the form expected_state reads. Empty means that every variable keeps its default, which is
  // also how a refused value such as "max=abc" shows.
  const char* changes;  // variables that differ from the defaults afterwards
  const char* calls;    // handler calls, "row:args" joined by "|"
  // -1 for the query that printed an option, 0 for the other lines, including those whose value or
  // query was refused.
  int32_t result;
  const char* report;   // text that the standard error stream must hold, or ""
};

// A key only has to begin the token: "maxits" reaches max, while "lr" is shorter than "lrn" and
// reaches nothing. Case counts, so "LRN" fails too. A "#" starts a comment at the beginning of a
// token, not inside "a#b" or as a value. A switch toggles whatever value follows, so "Switch = 0"
// turns it from 0 to 1. A quoted value ends the line, which leaves lrn alone in the "x y" case,
// whereas quoted arguments in parentheses do not.
const LineCase line_cases[] = {
    {"lrn = 0.5 mom = 0.9", "lrn=0.5 mom=0.9", "", 0, ""},
    {"lrn=0.5 mom=0.9\n", "lrn=0.5 mom=0.9", "", 0, ""},
    {"lrn = 0.5\r\n", "lrn=0.5", "", 0, ""},
    {"lrn = 0.5 # note mom = 0.9", "lrn=0.5", "", 0, ""},
    {"# lrn = 0.5", "", "", 0, ""},
    {"a#b lrn=2", "lrn=2", "", 0, ""},
    {"str = #x", "str=#x", "", 0, ""},
    {"max=12abc", "max=12", "", 0, ""},
    {"max=abc", "", "", 0, " -> Unknown option: abc\n"},
    {"lrn =", "", "", 0, " -> Unknown option: \n"},
    {"numeric = 5", "num=5", "", 0, ""},
    {"NumericLate = 5", "late=5", "", 0, ""},
    {"maxits = 5", "max=5", "", 0, ""},
    {"lr = 1", "", "", 0, ""},
    {"LRN = 1", "", "", 0, ""},
    {"Circular Kohonen maps = 1", "circ=1", "", 0, ""},
    {"Circular maps = 1", "", "", 0, ""},
    {"Flagged PatternStatistics(out.txt)", "", "fbs:out.txt|bss:out.txt", 0, ""},
    {"loo(0,1,trn(0.1,100,10,scg))", "", "loo:0,1,trn(0.1,100,10,scg)", 0, ""},
    {"trn(0.1,100,10,scg) res(r.txt)", "", "trn:0.1,100,10,scg|res:r.txt", 0, ""},
    {"trn(\"a b c\") lrn=3", "lrn=3", "trn:a b c", 0, ""},
    {"trn( \"a b\" ) lrn=3", "lrn=3", "trn:a b", 0, ""},
    {"str = \"x y\" lrn=3", "str=x_y", "", 0, ""},
    {"str = \"x y", "str=x_y", "", 0, ""},
    {"sw", "sw=1", "", 0, ""},
    {"sw sw", "", "", 0, ""},
    {"sw sw sw", "sw=1", "", 0, ""},
    {"Switch = 0", "sw=1", "", 0, ""},
    {"?lrn", "", "", -1, " LearningRate = 1.000000\n"},
    {"?nothing here", "", "", 0, " -> Unknown option: nothing here\n"},
    {"(x) lrn=4", "lrn=4", "", 0, ""},
    {"res(out.txt", "", "res:out.txt", 0, ""},
    {"res()", "", "res:", 0, ""},
    {"res", "", "", 0, ""},
    {"lrn", "", "", 0, ""},
    // The value of a row is the one after the first "=" of the rest of the
    // line: a bare name takes the next setting's value.
    {"lrn mom = 0.5", "lrn=0.5 mom=0.5", "", 0, ""},
    {"num = 2147483647", "num=2147483647", "", 0, ""},
    {"num = 2147483648", "", "", 0, " -> Unknown option: 2147483648\n"},
    {"max = -2147483648", "max=-2147483648", "", 0, ""},
    {"max = 99999999999", "", "", 0, " -> Unknown option: 99999999999\n"},
    {"sh = -32768", "sh=-32768", "", 0, ""},
    {"sh = 32768", "", "", 0, " -> Unknown option: 32768\n"},
    {"flt = 2.25", "flt=2.25", "", 0, ""},
    {"flt = 1e300", "flt=inf", "", 0, ""},
    {"flt = -1e300", "flt=-inf", "", 0, ""},
    {"lrn = 1e-3", "lrn=0.001", "", 0, ""},
    {"lrn = abc", "", "", 0, " -> Unknown option: abc\n"},
    {"str = toolongvalue", "str=toolong", "", 0, ""},
    {"Name = xyz", "str=xyz", "", 0, ""},
    {"", "", "", 0, ""},
    {"   \t ", "", "", 0, ""},
    {"= = (", "", "", 0, ""},
};

TEST_F(OptionsTest, LinesApplyToTheTable) {
  for (const LineCase& c : line_cases) {
    SCOPED_TRACE(c.line);
    const auto expected = expected_state(c.changes);
    reset_state();
    std::string text = c.line;
    // A separate array with its own terminator, because the scanner replaces characters in place.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    ::testing::internal::CaptureStderr();
    const int32_t result = scan_line(buffer.data(), test_table);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    // Comparing the whole state also catches a line that changes a variable it does not name.
    EXPECT_EQ(state(), expected);
    EXPECT_EQ(joined_calls(), c.calls);
    // Either way the error text must match completely; a line without a report has to leave the
    // stream empty.
    if (c.report[0] != '\0') {
      EXPECT_EQ(err, c.report);
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

// The reports that scan_line_reporting adds to those of scan_line, for the
// lines of line_cases that hold a token that nothing takes; every other line
// of the table must give exactly scan_line's reports.
const std::map<std::string, std::string> unmatched_reports = {
    {"a#b lrn=2", " -> Unknown option: a#b\n"},
    {"lr = 1", " -> Unknown option: lr\n"},
    {"LRN = 1", " -> Unknown option: LRN\n"},
    {"Circular maps = 1", " -> Unknown option: Circular\n -> Unknown option: maps\n"},
    {"(x) lrn=4", " -> Unknown option: (x)\n"},
    {"= = (", " -> Unknown option: =\n -> Unknown option: =\n -> Unknown option: (\n"},
};

// The reporting scan applies every line exactly as scan_line does (same
// result, variables, calls and bytes written into the line) and reports
// only the tokens that nothing takes.
TEST_F(OptionsTest, ReportingScanAppliesLinesAlikeAndReportsUnmatchedTokens) {
  for (const LineCase& c : line_cases) {
    SCOPED_TRACE(c.line);
    // The + 1 copies the terminator along with the text.
    std::vector<char> plain(c.line, c.line + std::strlen(c.line) + 1);
    reset_state();
    ::testing::internal::CaptureStderr();
    // This first scan is run for the bytes it leaves in plain, which the buffer of the reporting
    // scan must equal further down. Its error output is dropped, as the test of scan_line checks
    // that already.
    scan_line(plain.data(), test_table);
    ::testing::internal::GetCapturedStderr();

    // Building the expectation resets the variables, so it has to come after the first scan and
    // before the second.
    const auto expected = expected_state(c.changes);
    reset_state();
    std::vector<char> buffer(c.line, c.line + std::strlen(c.line) + 1);
    // The count runs on through the process, so only the difference across the scan tells what
    // this line added.
    const int32_t errors = error_count();
    ::testing::internal::CaptureStderr();
    const int32_t result = scan_line_reporting(buffer.data(), test_table);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(state(), expected);
    EXPECT_EQ(joined_calls(), c.calls);
    EXPECT_EQ(buffer, plain);
    const auto extra = unmatched_reports.find(c.line);
    // Reports of refused values come first, then those of unmatched tokens. No line in the table
    // has both kinds.
    const std::string expected_err =
        std::string(c.report) + (extra != unmatched_reports.end() ? extra->second : "");
    EXPECT_EQ(err, expected_err);
    // Every report of these lines is an error; a printed query is not.
    size_t reports = 0;
    // Counts reports by their arrow. "= = (" has three, one per token, while "?lrn" prints "
    // LearningRate = 1.000000" without an arrow and so must add no error.
    for (size_t at = err.find(" -> "); at != std::string::npos; at = err.find(" -> ", at + 1)) {
      ++reports;
    }
    EXPECT_EQ(error_count() - errors, static_cast<int32_t>(reports));
  }
}

// Tokens that no row takes and those that are legal without a row.
TEST_F(OptionsTest, ReportingScanTellsUnmatchedFromLegalTokens) {
  // Longer than a report shows: of the 100 characters the message keeps the first 64.
  const std::string long_word(100, 'z');
  struct Case {
    std::string line;
    const char* calls;
    std::string report;
  };
  // An unknown name takes its value or its parentheses with it, so "zzzz = 3 lrn = 2" gives one
  // report and none for "3". A name of several words must start with its first word: "Kohonen
  // maps" gives a report for each word. Text after a query that printed, behind "#" or inside
  // quotes is not reported. "cmd", "-h" and "-v" are legal although the table has no row for them,
  // and letters directly behind them change nothing.
  const Case cases[] = {
      {"zzzz(0.01,10,5,scg)", "", " -> Unknown option: zzzz\n"},
      {"TrainNetwrok(0.01,10,5,scg)", "", " -> Unknown option: TrainNetwrok\n"},
      {"TrainNetwork(0.01,10,5,scg)", "trn:0.01,10,5,scg", ""},
      {"zzzz = 3 lrn = 2", "", " -> Unknown option: zzzz\n"},
      {"res(a) zzzz res(b)", "res:a|res:b", " -> Unknown option: zzzz\n"},
      {long_word + "=1", "", " -> Unknown option: " + long_word.substr(0, 64) + "\n"},
      {"Kohonen maps = 1", "", " -> Unknown option: Kohonen\n -> Unknown option: maps\n"},
      {"Circular Kohonen maps zzzz", "", " -> Unknown option: zzzz\n"},
      // The value's zero ends the line before the last word.
      {"Circular Kohonen maps = 1 zzzz", "", ""},
      {"Flagged PatternStatistics(x)", "fbs:x|bss:x", ""},
      {"fbs(x) Statistics", "fbs:x", " -> Unknown option: Statistics\n"},
      {"?lrn zzzz", "", " LearningRate = 1.000000\n"},
      {"# zzzz", "", ""},
      {"lrn = 0.5 # zzzz", "", ""},
      {"trn(\"zzzz yyyy\")", "trn:zzzz yyyy", ""},
      {"res(\"q\") \"zzzz yyyy\"", "res:q", ""},
      {"str = \"zzzz yyyy\"", "", ""},
      {"cmd", "", ""},
      {"cmdzzzz", "", ""},
      {"-hzzzz", "", ""},
      {"-vzzzz", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    reset_state();
    std::vector<char> buffer(c.line.begin(), c.line.end());
    buffer.push_back('\0');
    ::testing::internal::CaptureStderr();
    scan_line_reporting(buffer.data(), test_table);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(joined_calls(), c.calls);
    // These lines print a listing whose text depends on whether one was printed before, so the
    // test asks only that no token is reported.
    if (c.line[0] == '-') {
      EXPECT_EQ(err.find("Unknown option"), std::string::npos) << err;  // a listing
    } else {
      EXPECT_EQ(err, c.report);
    }
    // scan_line stays silent about every one of them.
    reset_state();
    // The first scan may have written zeros into buffer, so scan_line gets a fresh copy of the
    // line.
    std::vector<char> again(c.line.begin(), c.line.end());
    again.push_back('\0');
    ::testing::internal::CaptureStderr();
    scan_line(again.data(), test_table);
    const std::string silent = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(silent.find("Unknown option"), std::string::npos) << silent;
  }
}

// A float option is the float nearest to its text, found directly: a
// detour through a double rounds twice. The expected floats are built from
// their binary forms.
TEST_F(OptionsTest, FloatOptionsAreTheNearestFloat) {
  // The first long text near 1 lies just below the midpoint of 1 + 2^-23 and 1 + 2^-22. Rounded to
  // a double it would become that midpoint, and the tie would then go to the even neighbour, 1 +
  // 2^-22, instead of the nearer 1 + 2^-23. At the small end the midpoint is half of the smallest
  // denormal, about 7.0065e-46: the text just above it gives the denormal, and 7.0e-46 gives zero.
  const float max = std::numeric_limits<float>::max();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* text;
    float expected;
  } cases[] = {
      {"3.4028235e38", max},  // the usual text of the largest float
      {"-3.4028235e38", -max},
      {"3.40282357e38", inf},  // past the midpoint above the largest float
      {"1.0000001788139343261718749", 1.0f + std::ldexp(1.0f, -23)},
      {"1.0000001788139343261718751", 1.0f + std::ldexp(1.0f, -22)},
      {"7.0064923216240853546186479164496e-46", std::numeric_limits<float>::denorm_min()},
      {"1.4e-45", std::numeric_limits<float>::denorm_min()},
      {"7.0e-46", 0.0f},
      {"0.1", 0.1f},
      {"-2.5", -2.5f},
      {"1e39", inf},
      {"-1e39", -inf},
      {"inf", inf},
  };
  for (const Case& c : cases) {
    std::string line = std::string("flt = ") + c.text;
    // The variable is not reset between rows, so a text that was refused would show the value of
    // the row before.
    scan_line(line.data(), test_table);
    EXPECT_EQ(v_float, c.expected) << c.text;
    // Equality treats 0.0 and -0.0 as the same, so the sign is checked separately.
    EXPECT_EQ(std::signbit(v_float), std::signbit(c.expected)) << c.text;
  }
}

TEST_F(OptionsTest, ScannerWritesZerosBehindItsPosition) {
  char line[] = "lrn = 0.5 mom = 0.9";
  EXPECT_EQ(scan_line(line, test_table), 0);
  // The blank behind the first value becomes the terminator of that value, and the scan goes on
  // after it. The second value already ends at the end of the line.
  const char expected[] = "lrn = 0.5\0mom = 0.9";
  // memcmp over the full size is needed because a string comparison would stop at the inner zero.
  EXPECT_EQ(std::memcmp(line, expected, sizeof expected), 0);

  char command[] = "trn(0.1,2) x";
  scan_line(command, test_table);
  // Here the closing parenthesis is overwritten, which ends the argument text for the handler.
  const char expected_command[] = "trn(0.1,2\0 x";
  EXPECT_EQ(std::memcmp(command, expected_command, sizeof expected_command), 0);

  char quoted[] = "str = \"a b\" lrn=2";
  scan_line(quoted, test_table);
  // The closing quote is overwritten and the rest stays as it was, with lrn=2 still in the buffer
  // but not applied.
  const char expected_quoted[] = "str = \"a b\0 lrn=2";
  EXPECT_EQ(std::memcmp(quoted, expected_quoted, sizeof expected_quoted), 0);
}

TEST_F(OptionsTest, SecondPassStopsAtTheFirstWrittenZero) {
  char line[] = "lrn = 0.5 mom = 0.9";
  scan_line(line, test_table);
  // Setting both to zero shows which of them the second pass writes: the text now ends after "lrn
  // = 0.5".
  v_lrn = 0.0;
  v_mom = 0.0;
  scan_line(line, test_table);
  EXPECT_EQ(v_lrn, 0.5);
  EXPECT_EQ(v_mom, 0.0);

  // The first scan replaces the ")" by a zero. Later scans find no closing parenthesis and take
  // the arguments up to the end of the text, which gives the same string again.
  char command[] = "trn(0.1,100,10,scg)";
  scan_line(command, test_table);
  scan_line(command, test_table);
  scan_line(command, test_table);
  EXPECT_EQ(joined_calls(), "trn:0.1,100,10,scg|trn:0.1,100,10,scg|trn:0.1,100,10,scg");
}

TEST_F(OptionsTest, TextPrimitives) {
  char parens[] = "(a(b)c)d";
  EXPECT_EQ(find_close_paren(parens) - parens, 6);
  char open[] = "(a(b";
  // Without a balancing parenthesis the result points at the terminator, not to null, so a caller
  // tests the character it points at.
  EXPECT_EQ(*find_close_paren(open), '\0');
  char no_open[] = "a)b";  // starts inside a group: the first ")" closes it
  EXPECT_EQ(find_close_paren(no_open) - no_open, 1);
  char quotes[] = "(\")\")";  // quotes are not special
  EXPECT_EQ(find_close_paren(quotes) - quotes, 2);

  char tok[] = "  abc=1";
  char* p = tok;
  // Returns the start of the token behind the blanks and moves p to its end, so the length is 5 -
  // 2 = 3.
  char* start = next_token(&p);
  EXPECT_EQ(start - tok, 2);
  EXPECT_EQ(p - tok, 5);
  EXPECT_EQ(tok[5], '=');  // the token is not terminated

  char empty[] = " (x";
  p = empty;
  start = next_token(&p);
  // A parenthesis gives an empty token and p stays on it. A loop over tokens has to step past it
  // by itself or it would stay there.
  EXPECT_EQ(start, p);
  EXPECT_EQ(*start, '(');

  char value[] = "x = \"a b\" c";
  // The quotes are dropped and the blank inside them is kept, while an unquoted value ends at the
  // first blank.
  EXPECT_STREQ(option_value(value), "a b");
  char bare[] = "x =  12 c";
  EXPECT_STREQ(option_value(bare), "12");
  char none[] = "x 12";
  // Null means that there is no "=", which a caller must tell apart from a value.
  EXPECT_EQ(option_value(none), nullptr);

  char args[] = "f( \"q r\" ) z";
  // Blanks between the parentheses and the quotes are dropped together with the quotes.
  EXPECT_STREQ(option_args(args), "q r");
  char nested[] = "f(a,(b),c) z";
  EXPECT_STREQ(option_args(nested), "a,(b),c");
  // An argument text that begins with "(" ends at the ")" balancing that one.
  char inner[] = "f((a)b)";
  EXPECT_STREQ(option_args(inner), "(a");
  char no_args[] = "f x";
  EXPECT_EQ(option_args(no_args), nullptr);

  char blanks[] = " \t\n\v\f\rx";
  EXPECT_EQ(*skip_space(blanks), 'x');
  // Where char is signed this byte is negative, so it must not reach a character class test
  // unconverted.
  char high[] = "\xA0x";  // a byte above 127 is not blank
  EXPECT_EQ(skip_space(high), high);
  char find[] = "abc";
  // As with find_close_paren, a failed search ends on the terminator.
  EXPECT_EQ(*find_char(find, 'z'), '\0');
  EXPECT_EQ(find_char(find, 'b') - find, 1);
}

std::string print_to_string(const char* name) {
  FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  print_option(f, name, test_table);
  // Switching a stream from writing to reading needs a reposition in between, which also puts the
  // reading at the first character.
  std::rewind(f);
  std::string out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out += static_cast<char>(c);
  std::fclose(f);
  return out;
}

TEST_F(OptionsTest, PrintOptionLinesOfEveryType) {
  const struct {
    const char* name;
    const char* line;
  } cases[] = {
      {"Number", " Number = 3\n"},
      {"sh", " ShortValue = 7\n"},
      {"max", " MAXITS = 10000\n"},
      {"flt", " FloatValue = 1.500000\n"},
      {"LearningRate", " LearningRate = 1.000000\n"},
      {"trn", " TrainNetwork(error,maxits,interval,method)\n"},
      {"sw", " Switch = 0\n"},
      {"str", " Name = \"abc\"\n"},
      {"Circular Kohonen maps", " Circular Kohonen maps = 0\n"},
      // Every row that the name selects, not only the first.
      {"numeric", " Number = 3\n NumericLate = 0\n"},
      {"Flagged PatternStatistics", " Flagged PatternStatistics(filename)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(print_to_string(c.name), c.line);
  }
  // Any value other than zero counts as on, so 5 is printed as 1.
  v_switch = 5;
  EXPECT_EQ(print_to_string("sw"), " Switch = 1\n");

  ::testing::internal::CaptureStderr();
  // The return value tells whether a row was found; the report goes to the error stream and not to
  // the file passed in.
  EXPECT_EQ(print_option(stdout, "zzz", test_table), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), " -> Unknown option: zzz\n");
  EXPECT_EQ(print_option(stdout, "lrn", test_table), 1);
}

// The lines print_option writes scan back to the same values.
TEST_F(OptionsTest, PrintedLinesScanBack) {
  v_num = -17;
  v_short = -300;
  v_max = 2147483647;
  v_float = 0.125f;
  // The value has exactly six decimals, as many as print_option writes, so nothing is lost on the
  // way.
  v_lrn = -123.456789;
  v_switch = 1;
  // A blank in the value survives because the string line is printed with quotes.
  std::strcpy(v_str, "a b");
  const auto before = state();
  std::string text;
  // Switch is left out because scanning its line would toggle it. The variables not named here
  // keep their defaults, so reset_state restores them.
  for (const char* name : {"Number", "ShortValue", "MAXITS", "FloatValue", "LearningRate", "Name"}) {
    text += print_to_string(name);
  }
  reset_state();
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    EXPECT_EQ(scan_line(buffer.data(), test_table), 0);
  }
  v_switch = 1;  // a switch line toggles rather than sets
  EXPECT_EQ(state(), before);
}

// The header belongs to the first listing in the process and this test expects to see it, so no
// listing may have run before it in the same process.
TEST_F(OptionsTest, CommandListingFirstWithHeaderThenWithout) {
  const std::string rows =
      "  trn\tTrainNetwork(error,maxits,interval,method)\n"
      "  fbs\tFlagged PatternStatistics(filename)\n"
      "  bss\tPatternStatistics(filename)\n"
      "  res\tResultFile(filename)\n"
      "  loo\tLeaveOneOut(offset,number,function(args))\n";
  char line[] = "-h";
  ::testing::internal::CaptureStderr();
  // Through scan_line a listing ends the line with -1, whereas scan_option below returns 1 for the
  // same text.
  EXPECT_EQ(scan_line(line, test_table), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "\nAvailable options are:\n"
            "  -h\tthis help\n  -v\tvariables and flags\n  cmd\tCommandFile(filename)\n" +
                rows);
  char again[] = "-h";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(scan_option(again, test_table), 1);
  // Without the header the lines for -h, -v and cmd are gone too; an empty line and the function
  // rows remain.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\n" + rows);
}

TEST_F(OptionsTest, VariableListingFirstClearsTheHeader) {
  const std::string rows =
      "  num\tNumber = (int) 3\n"
      "  sh\tShortValue = (short) 7\n"
      "  max\tMAXITS = (long) 10000\n"
      "  flt\tFloatValue = (float)  1.500\n"
      "  lrn\tLearningRate = (double)  1.000\n"
      "  mom\tMoment = (double)  0.000\n"
      "  sw\tSwitch = (switch) false/off\n"
      "  str\tName = 'abc'\n"
      "  circ\tCircular Kohonen maps = (int) 0\n"
      "  numeric\tNumericLate = (int) 0\n";
  ::testing::internal::CaptureStderr();
  // With 1 as second argument the variable rows are listed instead of the commands. Numbers with a
  // fraction have three decimals here, against six from print_option.
  EXPECT_EQ(print_options_help(test_table, 1), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "\nModifiable variables and flags are:\n" + rows);
  v_switch = 1;
  char line[] = "-v";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(scan_line(line, test_table), -1);
  std::string on = rows;
  // Nine is the length of "false/off"; the switch row is the only one that differs from the first
  // listing.
  on.replace(on.find("false/off"), 9, "true/on");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\n" + on);

  // After the first listing of either kind, -h has no header either.
  char help[] = "-h";
  ::testing::internal::CaptureStderr();
  scan_line(help, test_table);
  // Eight characters are enough to tell the cases apart: with a header the text would go on with
  // "Available" after the line feed.
  EXPECT_EQ(::testing::internal::GetCapturedStderr().substr(0, 8), "\n  trn\tT");
}

TEST(OptionsOddTable, UnknownTypeListsAsUnknown) {
  int32_t x = 1;
  // Type 9 has no listing form of its own. The row still appears by name, and scanning a value for
  // it returns normally and leaves x at 1.
  const OptionEntry table[] = {{9, &x, nullptr, "odd", "OddRow"}, {}};
  ::testing::internal::CaptureStderr();
  print_options_help(table, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "\nModifiable variables and flags are:\n  odd\tOddRow = (unknown type)\n");
  char line[] = "odd = 5";
  EXPECT_EQ(scan_line(line, table), 0);
  EXPECT_EQ(x, 1);
}

TEST_F(OptionsTest, ReportsFollowTheErrorStream) {
  // An empty name turns reports off. The refused value and the failed query behave as before, only
  // without text.
  set_error("");
  char line[] = "max=abc ?zzz";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(scan_line(line, test_table), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(v_max, 10000);
}

// ---- command files ----

std::string temp_path(const std::string& name) {
  // The process id in the name keeps test programs that run at the same time from using each
  // other's files.
  return ::testing::TempDir() + "kelvor_opt_" + std::to_string(getpid()) + "_" + name;
}

std::string write_file(const std::string& name, const std::string& content) {
  const std::string path = temp_path(name);
  // Binary mode writes "\r\n" and zero bytes exactly as given. The stream closes when the function
  // returns, so the content is on file before a scanner opens it.
  std::ofstream out(path, std::ios::binary);
  out << content;
  created_files.push_back(path);
  return path;
}

TEST_F(OptionsTest, CommandFileAppliesEveryLine) {
  // The last line has no line feed and must apply all the same; the first ends in "\r\n".
  const std::string path = write_file("basic.cmd", "lrn = 0.5\r\n# comment\nres(out.txt)\n\nmom = 0.25");
  EXPECT_EQ(Scanopts(path.c_str(), test_table), 0);
  EXPECT_EQ(v_lrn, 0.5);
  EXPECT_EQ(v_mom, 0.25);
  EXPECT_EQ(joined_calls(), "res:out.txt");

  const std::string query = write_file("query.cmd", "?lrn\n");
  ::testing::internal::CaptureStderr();
  // The -1 of a printed query comes through as the result for the file. The value shown is 0.5,
  // left by the file scanned before.
  EXPECT_EQ(Scanopts(query.c_str(), test_table), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), " LearningRate = 0.500000\n");
}

TEST_F(OptionsTest, NestedCommandFiles) {
  const std::string inner = write_file("inner.cmd", "lrn = 0.75\ntrn(inner)\n");
  const std::string outer =
      write_file("outer.cmd", "trn(before)\ncmd(" + inner + ") mom = 0.5\ntrn(after)\n");
  char line[256];
  std::snprintf(line, sizeof line, "cmd(%s) num = 9", outer.c_str());
  // The settings behind each cmd(...) apply after the nested file has run, and the order of the
  // recorded calls shows that the file runs at the place where it is named.
  EXPECT_EQ(scan_line(line, test_table), 0);
  EXPECT_EQ(v_lrn, 0.75);
  EXPECT_EQ(v_mom, 0.5);
  EXPECT_EQ(v_num, 9);
  EXPECT_EQ(joined_calls(), "trn:before|trn:inner|trn:after");
}

TEST_F(OptionsTest, MissingCommandFileIsReportedAndTheLineGoesOn) {
  const std::string missing = temp_path("missing.cmd");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Scanopts(missing.c_str(), test_table), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Scanopts():Could not open " + missing + " for scanning\n");

  // Printed even while reports are off.
  set_error("");
  char line[256];
  std::snprintf(line, sizeof line, "cmd(%s) lrn = 2", missing.c_str());
  ::testing::internal::CaptureStderr();
  // A file that does not open does not end the line: the result stays 0 and the setting after it
  // applies.
  EXPECT_EQ(scan_line(line, test_table), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Could not open"), std::string::npos);
  EXPECT_EQ(v_lrn, 2.0);
}

// A command file's lines are scanned reporting: a misspelt command is
// reported and counts, and the lines around it run.
TEST_F(OptionsTest, CommandFileLinesReportUnmatchedTokens) {
  const std::string path =
      write_file("typo.cmd", "lrn = 0.5\nTrainNetwrok(0.01,10,5,scg)\ntrn(0.01,10,5,scg)\n");
  const int32_t errors = error_count();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Scanopts(path.c_str(), test_table), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), " -> Unknown option: TrainNetwrok\n");
  // One misspelt command adds one error, although the scan as a whole returns 0.
  EXPECT_EQ(error_count() - errors, 1);
  EXPECT_EQ(v_lrn, 0.5);
  EXPECT_EQ(joined_calls(), "trn:0.01,10,5,scg");
}

// Each message that Scanopts writes itself counts as a failure: a missing
// file, a directory (which does not open on any platform), and nesting past
// the limit.
TEST_F(OptionsTest, CommandFilesThatDoNotRunCountAsFailures) {
  const std::string missing = temp_path("missing.cmd");
  const std::string dir = temp_path("dir.cmd");
  std::filesystem::create_directory(dir);
  for (const std::string& name : {missing, dir}) {
    const int32_t errors = error_count();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Scanopts(name.c_str(), test_table), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Scanopts():Could not open " + name + " for scanning\n");
    EXPECT_EQ(error_count() - errors, 1) << name;
  }
  // TearDown knows only the files in created_files, so the directory is removed here.
  std::filesystem::remove(dir);

  // The path is worked out first because the content of the file has to name the file itself.
  const std::string self = temp_path("self.cmd");
  write_file("self.cmd", "cmd(" + self + ")\n");
  const int32_t errors = error_count();
  ::testing::internal::CaptureStderr();
  Scanopts(self.c_str(), test_table);
  ::testing::internal::GetCapturedStderr();
  // Sixteen levels open without a message; the attempt to go one deeper is refused and counted
  // once.
  EXPECT_EQ(error_count() - errors, 1);
}

TEST_F(OptionsTest, SelfIncludingCommandFileStopsAtDepthSixteen) {
  const std::string path = temp_path("self.cmd");
  write_file("self.cmd", "trn(x)\ncmd(" + path + ")\nsw\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Scanopts(path.c_str(), test_table), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls.size(), 16u);
  // The sw line stands behind the nested cmd, so it runs as each level returns. An even number of
  // toggles ends at 0, which means every level finished its remaining lines.
  EXPECT_EQ(v_switch, 0);  // toggled 16 times
  EXPECT_EQ(err, "Scanopts():Command files nested deeper than 16 levels, " + path +
                     " not scanned\n");

  // Depth is released again: the same file runs as deep a second time.
  calls.clear();
  ::testing::internal::CaptureStderr();
  Scanopts(path.c_str(), test_table);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls.size(), 16u);
}

// A file whose lines name it three times would be scanned 3^16 times: after
// 4096 files read inside the outermost one, no more are scanned.
TEST_F(OptionsTest, CommandFilesNamedFromCommandFilesAreBounded) {
  const std::string path = temp_path("fan.cmd");
  write_file("fan.cmd", "trn(x) cmd(" + path + ") cmd(" + path + ") cmd(" + path + ")\n");
  // The second pass must reach the same count, so the limit has to start anew with each outermost
  // file.
  for (int pass = 0; pass < 2; ++pass) {
    calls.clear();
    // If the scan does not end within 60 seconds, the signal stops the process instead of letting
    // the test hang.
    alarm(60);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Scanopts(path.c_str(), test_table), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    alarm(0);
    EXPECT_EQ(calls.size(), 4097u);  // the outermost file and 4096 more
    EXPECT_EQ(MAX_NESTED_FILE_READINGS, 4096);
    EXPECT_NE(err.find("Scanopts():More than 4096 files read inside one file, " + path +
                       " not scanned\n"),
              std::string::npos);
  }
}

// Reports into the command file being scanned: each query below reports
// the rest of its line, which holds further queries; the scan stops at the
// end the file had when it began instead of scanning its own reports.
TEST_F(OptionsTest, ReportsIntoTheCommandFileBeingScannedAreNotScanned) {
  const std::string path = temp_path("log.cmd");
  // Listed by hand because this file is not made by write_file.
  created_files.push_back(path);
  // Reports go to the same file that is scanned below, so the file grows while it is being read.
  set_error(path.c_str());
  {
    // Append mode keeps anything already in the file, and the block closes the stream before the
    // scan starts.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << "?a ?a ?a ?a ?a ?a ?a ?a ?a ?a ?a ?a ?a ?a ?a ?a ?a ?a ?a ?a ?a ?a ?a ?a\n";
  }
  alarm(20);
  EXPECT_EQ(Scanopts(path.c_str(), test_table), 0);
  alarm(0);
  // Sends reports back to the standard error stream before the file is read and counted.
  set_error("stderr");
  std::ifstream in(path, std::ios::binary);
  std::string line;
  int32_t lines = 0;
  while (std::getline(in, line)) {
    if (!line.empty()) ++lines;
  }
  EXPECT_EQ(lines, 1 + 24);  // the queries and one report for each
}

TEST_F(OptionsTest, LongLinesReachTheScannerIn399CharacterPieces) {
  // 399 + 399 + 201 characters and the line feed: three commands, one per piece.
  const std::string line = "res(" + std::string(394, 'a') + ")" + "res(" + std::string(394, 'b') +
                           ")" + "res(" + std::string(196, 'c') + ")\n";
  ASSERT_EQ(line.size(), 1000u);
  const std::string path = write_file("long.cmd", line + "res(next)\n");
  EXPECT_EQ(Scanopts(path.c_str(), test_table), 0);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "res:" + std::string(394, 'a'));
  EXPECT_EQ(calls[1], "res:" + std::string(394, 'b'));
  EXPECT_EQ(calls[2], "res:" + std::string(196, 'c'));
  EXPECT_EQ(calls[3], "res:next");

  // A setting cut by the piece border is two tokens, neither of which applies.
  const std::string cut = write_file("cut.cmd", std::string(396, ' ') + "lrn=0.5\nmom=0.5\n");
  EXPECT_EQ(Scanopts(cut.c_str(), test_table), 0);
  EXPECT_EQ(v_lrn, 1.0);
  EXPECT_EQ(v_mom, 0.5);
}

TEST_F(OptionsTest, CommandLineWithoutParenthesesRunsNoFile) {
  char line[] = "cmd lrn = 3";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(scan_line(line, test_table), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // Without parentheses cmd names no file, and the scan simply goes on with the next setting.
  EXPECT_EQ(v_lrn, 3.0);
}

// ---- outside input ----

// Lines of the language's own characters and names, shuffled, so that the
// scanner meets every unbalanced and truncated form.
std::string random_line(int32_t length) {
  // The entries listed twice, such as "=", the parentheses and the quote, are drawn twice as often
  // as the others.
  static const char* const pieces[] = {
      "lrn",  "mom", "sw", "str", "trn", "fbs", "Flagged ", "PatternStatistics", "num", "sh",
      "flt",  "max", "=",  "=",   "(",   "(",   ")",        ")",                 "\"",  "\"",
      "#",    "?",   " ",  " ",   "\t",  "\r",  "\n",       "0.5",               "-7",  "1e999",
      "abc",  "-h",  "-v", "cmd", "cmd(", "nonexistent_kelvor_file)", "loo(", ",", "\xFF", "x",
  };
  constexpr int32_t count = sizeof pieces / sizeof pieces[0];
  // Whole pieces are added until the length is reached, so the line may come out longer than
  // asked; a length of 0 gives an empty line.
  std::string out;
  while (static_cast<int32_t>(out.size()) < length) out += pieces[rand15() % count];
  return out;
}

TEST_F(OptionsTest, RandomLinesDoNoHarm) {
  // A fixed seed gives the same lines in every run, so a failure can be repeated.
  srand15(12345);
  set_error("");
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3000; ++i) {
    std::string text = random_line(1 + rand15() % 120);
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    const int32_t r = scan_line(buffer.data(), test_table);
    EXPECT_TRUE(r == 0 || r == -1);
    // Keeps the record from growing through 3000 lines, as its content is not checked here.
    if (calls.size() > 1000) calls.clear();
    // Rescan the edited text: it must still be terminated.
    scan_line(buffer.data(), test_table);
    // The scanner may write zeros inside the text, but the last byte must still be the terminator
    // or the next scan would run past the buffer.
    ASSERT_EQ(buffer.back(), '\0');
    // A string value that was cut to size must still end inside its eight bytes.
    EXPECT_LT(std::strlen(v_str), sizeof v_str);
  }
  ::testing::internal::GetCapturedStderr();
}

TEST_F(OptionsTest, RandomCommandFilesDoNoHarm) {
  srand15(999);
  set_error("");
  const std::string path = temp_path("random.cmd");
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 200; ++i) {
    std::string content;
    const int32_t lines = rand15() % 8;
    for (int32_t l = 0; l < lines; ++l) {
      // Up to 899 characters or a little more, so many lines are cut into pieces at the 399
      // character border.
      content += random_line(rand15() % 900);
      // A zero byte inside the file ends the text of a piece early, which a reader working with C
      // strings has to cope with.
      if (rand15() % 4 == 0) content += '\0';
      content += rand15() % 2 ? "\n" : "\r\n";
    }
    // A file that names itself ends through the limits on depth and on the number of files read.
    if (rand15() % 3 == 0) content += "cmd(" + path + ")\n";  // sometimes itself
    // Writes over the same path in each round; TearDown deletes it once and ignores the repeated
    // entries.
    write_file("random.cmd", content);
    const int32_t r = Scanopts(path.c_str(), test_table);
    EXPECT_TRUE(r == 0 || r == -1);
    calls.clear();
  }
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
