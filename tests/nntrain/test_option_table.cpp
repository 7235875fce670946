// The option table: its rows in order, its variables and the resume head.
#include <gtest/gtest.h>

#include <cstring>

#include "nnengine/engine_options.h"
#include "nnengine/net_file.h"
#include "nnengine/nn_test_util.h"
#include "nntrain/option_table.h"
#include "support/clock.h"
#include "support/numtext.h"

using namespace nntest;

namespace {

// One expected table row. The text in description is compared for function rows only; variable
// rows leave it empty and the loop in RowsInOrder passes over it.
struct Row {
  int32_t type;
  const char* short_name;
  const char* long_name;
  const char* description;
};

// Compared with option_table index by index, so a row added, moved or removed there needs the same
// change at the same place here. The closing OPT_END row is not listed.
const Row expected_rows[] = {
    {OPT_DOUBLE, "ilo", "InputLo", ""},
    {OPT_DOUBLE, "ihi", "InputHi", ""},
    {OPT_DOUBLE, "tlo", "TargetLo", ""},
    {OPT_DOUBLE, "thi", "TargetHi", ""},
    {OPT_DOUBLE, "hlo", "HysteresisLo", ""},
    {OPT_DOUBLE, "hhi", "HysteresisHi", ""},
    {OPT_INT, "scp", "ScalePatterns", ""},
    {OPT_DOUBLE, "lrn", "LearningRate", ""},
    {OPT_DOUBLE, "mom", "Moment", ""},
    {OPT_DOUBLE, "sig", "SigmaRBFrate", ""},
    {OPT_DOUBLE, "mf", "MonitorFactor", ""},
    {OPT_LONG, "max", "MAXITS", ""},
    {OPT_INT, "ef", "ErrorFunction", ""},
    {OPT_DOUBLE, "rf", "RelFactor", ""},
    {OPT_DOUBLE, "ehi", "EpsilonStart", ""},
    {OPT_DOUBLE, "elo", "EpsilonStop", ""},
    {OPT_DOUBLE, "shi", "SigmaStart", ""},
    {OPT_DOUBLE, "slo", "SigmaStop", ""},
    {OPT_DOUBLE, "hrs", "HrsStopLimit", ""},
    {OPT_DOUBLE, "stpb", "STSOM_stparam_begin", ""},
    {OPT_DOUBLE, "stpe", "STSOM_stparam_end", ""},
    {OPT_DOUBLE, "wfp", "STSOM_wfparam", ""},
    {OPT_DOUBLE, "adp", "STSOM_activitydecay", ""},
    {OPT_INT, "krt", "Kohonen2RBFtransform", ""},
    {OPT_INT, "circ", "Circular Kohonen maps", ""},
    {OPT_FUNCTION, "res", "ResultFile", "filename"},
    {OPT_FUNCTION, "log", "LoggingFile", "filename"},
    {OPT_FUNCTION, "plt", "PlotFile", "filename"},
    {OPT_FUNCTION, "net", "BuildNet", "input,[hidden..],target"},
    {OPT_FUNCTION, "sn", "SaveNet", "filename"},
    {OPT_FUNCTION, "ln", "LoadNet", "filename"},
    {OPT_FUNCTION, "ate", "AttachEnviroment", "filename"},
    {OPT_FUNCTION, "lpf", "LoadPatternFile", "filename"},
    {OPT_FUNCTION, "lmf", "LoadMonitorFile", "filename"},
    {OPT_FUNCTION, "ltf", "LoadTestFile", "filename"},
    {OPT_FUNCTION, "trn", "TrainNetwork", "error,maxits,interval,method"},
    {OPT_FUNCTION, "apr", "Approximate", "error,explim,method"},
    {OPT_FUNCTION, "mdl", "Model", "error,fraction,popsize,sel,method"},
    {OPT_FUNCTION, "loo", "LeaveOneOut", "offset,number,function(args)"},
    {OPT_FUNCTION, "ktrn", "TrainKohonenNetwork", "limit,max,intv,layer,eps,sig"},
    {OPT_FUNCTION, "sttrn", "TrainSpatioTemporalNetwork", "limit,max,intv,layer,eps,sig,stp"},
    {OPT_FUNCTION, "bss", "PatternStatistics", "filename"},
    {OPT_FUNCTION, "fbs", "Flagged PatternStatistics", "filename"},
    {OPT_FUNCTION, "grad", "Gradients", "filename"},
    {OPT_FUNCTION, "lrv", "LayerResponseValue", "layer"},
    {OPT_FUNCTION, "pwv", "PlotWeightVector", "layer,neuron"},
    {OPT_FUNCTION, "pawv", "PlotAllWeightVectors", "layer"},
};

TEST(OptionTable, RowsInOrder) {
  // The table is one row longer than this list because of its end marker. Checking the sizes at
  // compile time also keeps expected_rows[i] in bounds in the loop below.
  static_assert(std::size(expected_rows) == OPTION_TABLE_ROWS - 1);
  for (int i = 0; i < OPTION_TABLE_ROWS - 1; ++i) {
    const OptionEntry& row = option_table[i];
    const Row& want = expected_rows[i];
    EXPECT_EQ(row.type, want.type) << i;
    EXPECT_STREQ(row.short_name, want.short_name) << i;
    EXPECT_STREQ(row.long_name, want.long_name) << i;
    // A row is either a command or a variable: exactly one of handler and variable is set, and the
    // type tells which.
    if (want.type == OPT_FUNCTION) {
      // A function row keeps two strings in long_name, the name and, behind its terminating zero,
      // the argument description. For "ResultFile" strlen gives 10, so "filename" starts at offset
      // 11. A function row without that second string would make this read past the end of its
      // text.
      EXPECT_STREQ(row.long_name + std::strlen(row.long_name) + 1, want.description) << i;
      EXPECT_NE(row.handler, nullptr) << i;
      EXPECT_EQ(row.variable, nullptr) << i;
    } else {
      EXPECT_NE(row.variable, nullptr) << i;
      EXPECT_EQ(row.handler, nullptr) << i;
    }
  }
  EXPECT_EQ(option_table[OPTION_TABLE_ROWS - 1].type, OPT_END);
}

// Each variable row sets its own variable, by long name and by short name.
TEST(OptionTable, VariableRowsSetTheirVariables) {
  set_error(nullptr);
  char line[128];
  const std::pair<const char*, double*> doubles[] = {
      {"InputLo", &InputLo},         {"InputHi", &InputHi},
      {"TargetLo", &TargetLo},       {"TargetHi", &TargetHi},
      {"HysteresisLo", &HysteresisLo}, {"HysteresisHi", &HysteresisHi},
      {"LearningRate", &LearningRate}, {"Moment", &Moment},
      {"SigmaRBFrate", &SigmaRBFrate}, {"MonitorFactor", &MonitorFactor},
      {"RelFactor", &RelFactor},     {"EpsilonStart", &EpsilonStart},
      {"EpsilonStop", &EpsilonStop}, {"SigmaStart", &SigmaStart},
      {"SigmaStop", &SigmaStop},     {"HrsStopLimit", &HrsStopLimit},
      {"STSOM_stparam_begin", &STSOM_stparam_begin}, {"STSOM_stparam_end", &STSOM_stparam_end},
      {"STSOM_wfparam", &STSOM_wfparam}, {"STSOM_activitydecay", &STSOM_activitydecay},
  };
  // The values run from 0.125 to 4.875 in steps of 0.25. Each is exact in binary and fits the six
  // digits of %g, so the text reads back to the same double and EXPECT_EQ needs no tolerance.
  double value = 0.125;
  for (auto [name, var] : doubles) {
    text_snprintf(line, sizeof(line), "%s = %g", name, value);
    EXPECT_EQ(scan_line(line, option_table), 0);
    EXPECT_EQ(*var, value) << name;
    value += 0.25;
  }
  // Four of these variables come twice, first by long name and then by short name. Since n keeps
  // rising, the second pass expects a new value: ScalePatterns gets 3 as "ScalePatterns" and 8 as
  // "scp", so a short name that did nothing would be noticed. One long name contains blanks.
  const std::pair<const char*, int32_t*> ints[] = {
      {"ScalePatterns", &ScalePatterns}, {"MAXITS", &MAXITS}, {"ErrorFunction", &ErrorFunction},
      {"Kohonen2RBFtransform", &Kohonen2RBFtransform}, {"Circular Kohonen maps", &circ},
      {"scp", &ScalePatterns}, {"ef", &ErrorFunction}, {"krt", &Kohonen2RBFtransform},
      {"circ", &circ}};
  int32_t n = 3;
  for (auto [name, var] : ints) {
    // No blanks around the equals sign here, while the doubles above have them; both forms must be
    // read.
    text_snprintf(line, sizeof(line), "%s=%d", name, static_cast<int>(n));
    scan_line(line, option_table);
    EXPECT_EQ(*var, n) << name;
    ++n;
  }
}

// The first checks need the variables at their start values. The test above changes MAXITS,
// ScalePatterns and others, so its settings must not carry over into this one.
TEST(OptionTable, DefaultsAndPrefixMatching) {
  EXPECT_EQ(MAXITS, 10000);
  EXPECT_EQ(ScalePatterns, 1);
  EXPECT_EQ(Kohonen2RBFtransform, 1);
  EXPECT_EQ(circ, 0);
  EXPECT_EQ(HrsStopLimit, 0.00001);
  EXPECT_STREQ(engine_state.result_file_name, "stdout");
  EXPECT_EQ(engine_state.verbose, 1);
  char a[] = "max=500";
  scan_line(a, option_table);
  EXPECT_EQ(MAXITS, 500);
  // Lower-case "maxits" is not the long name MAXITS. It is accepted because it begins with the
  // short name "max", and the value goes from 500 to 700.
  char b[] = "maxits=700";
  scan_line(b, option_table);
  EXPECT_EQ(MAXITS, 700);
  // Names are case-sensitive: "SigmaStart" does not begin with "sig", so it
  // reaches its own row, not SigmaRBFrate's.
  char c[] = "SigmaStart = 4";
  scan_line(c, option_table);
  EXPECT_EQ(SigmaStart, 4.0);
  EXPECT_EQ(SigmaRBFrate, 1.0);
}

// A fixed clock at second 0, which the resume file shows as Thu Jan 1 00:00:00 1970. With the real
// time the head could not be compared as a whole text.
int64_t epoch_clock() { return 0; }

// The head holds the first seven rows of the table, in table order, up to ScalePatterns;
// LearningRate and the rows after it are not written. Doubles have six decimals and the integer
// none, so a changed default or format shows up here.
TEST(OptionTable, ResumeFileCarriesTheSevenDefaults) {
  TempDir dir;
  set_error(nullptr);
  // Must come before SaveResumeFile, which writes the date line.
  set_calendar_time_source(epoch_clock);
  Network* net = make_net("2,1");
  ASSERT_EQ(SaveResumeFile(net, dir.file("d.res").c_str(), option_table), 1);
  const std::string text = read_file(dir.file("d.res"));
  // Only the text ahead of the network's build string is compared, so the weights do not matter.
  // If "$ Network(" were absent, find would give npos and substr the whole text, which would then
  // be compared in full.
  EXPECT_EQ(text.substr(0, text.find("$ Network(")),
            "\n# Lumanet resume file version 3.1\n"
            "# Date: Thu Jan  1 00:00:00 1970\n"
            "$  InputLo = 0.100000\n"
            "$  InputHi = 1.000000\n"
            "$  TargetLo = 0.100000\n"
            "$  TargetHi = 0.900000\n"
            "$  HysteresisLo = -100000000.000000\n"
            "$  HysteresisHi = 100000000.000000\n"
            "$  ScalePatterns = 1\n"
            "# <End>\n");
  kill_net(net);
}

}  // namespace
