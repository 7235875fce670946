// Pairing of S0 and S2 sinoid lines in the three pair routines, the
// 67-value row of the extracter, the input vector of the N4_ network, the
// radial-basis inputs over a centre file, and the load rules of the N4_ and
// N5_ networks with missing and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "plugin/estimators.h"
#include "plugin/sinoid_pair.h"
#include "plugin/nets/net_fixture.h"
#include "support/numtext.h"

namespace {

using namespace net_fixture;

constexpr uint32_t DEVICE = 0x12A3F7;
constexpr uint32_t OTHER_DEVICE = 0x12A3F8;
constexpr uint32_t HIGH_DEVICE = 0x9ABCDEF0;
constexpr uint32_t T0 = BASE_UNIX + 7200;

using Routine = int32_t (*)(NetState*, const char*);

NetState fresh_state() {
  NetState s;
  std::memset(&s, 0x5A, sizeof s);
  EXPECT_EQ(net_state_init(&s), 1);
  return s;
}

// The S0 half rises, the S2 half falls; raw[4] of the S0 line is 0x220.
std::string s0(uint32_t time, uint32_t device = DEVICE) {
  return sinoid_line(0x80, device, time, 50, 22, ramp(0x200, 8));
}
std::string s2(uint32_t time, uint32_t device = DEVICE, int32_t count = 32) {
  std::vector<uint32_t> raws;
  for (int32_t i = 0; i < count; ++i) raws.push_back(0x500 - 6 * static_cast<uint32_t>(i));
  return sinoid_line(0x82, device, time, 50, 22, raws);
}
std::string standby(uint32_t f, uint32_t time, uint32_t device = DEVICE) {
  return standby_line(f, device, time, 40, 18, ramp(f == 0xE ? 0x400 : 0x180, 5));
}

double mean32(const double* v) {
  double sum = 0.0;
  for (int i = 0; i < 32; ++i) sum += v[i];
  return sum / 32;
}

double absolute_humidity(double rh, double t) {
  const double p = std::pow(10.0, (t * 7.5) / (t + 237.7));
  return (1000.0 * rh * 6.11 * p) / ((273.15 + t) * 461.5);
}

// The 67 values of a pair, computed from the two decoded records.
std::vector<double> pair_row(const std::string& s0_text, const std::string& s2_text) {
  const MeasurementRecord a = decoded(s0_text);
  const MeasurementRecord b = decoded(s2_text);
  const double a0 = mean32(a.value);
  const double a2 = mean32(b.value);
  std::vector<double> row = {absolute_humidity(a.humidity, a.temperature), a0, a2};
  for (int i = 0; i < 32; ++i) row.push_back(a.value[i] / a0);
  for (int i = 0; i < 32; ++i) row.push_back(b.value[i] / a2);
  return row;
}

// ---------------------------------------------------------------------------
// Pairing, one process per routine and sequence (the store is process-wide).

struct Step {
  std::string line;
  int32_t sinoids;  // result of estimate_sinoids (no network: fallback rows)
  int32_t rbfsig;   // estimate_sinoids_rbfsig
  int32_t extract;  // extract_rbfsig_data
};

struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

std::vector<Sequence> sequences() {
  const std::string prefixed = "[15.03.21 >08:07:00] " + s2(T0 + 10);
  return {
      {"InOrder", {{s0(T0), 0, 0, 0}, {s2(T0 + 10), 1, 1, 67}}},
      {"S2AtTheWindow", {{s0(T0), 0, 0, 0}, {s2(T0 + 20), 0, 0, 0}}},
      {"S2Earlier", {{s0(T0), 0, 0, 0}, {s2(T0 - 5), 1, 1, 67}}},
      // Without a pending S0 an S2 line evaluates the stored S0 line with the
      // flags as they stand: a fallback row, but no extracted row.
      {"WindowDropsThePendingS0",
       {{s0(T0), 0, 0, 0}, {s2(T0 + 25), 0, 0, 0}, {s2(T0 + 26), 1, 1, 0}}},
      {"DifferentDevices", {{s0(T0), 0, 0, 0}, {s2(T0 + 10, OTHER_DEVICE), 0, 0, 0}}},
      {"HighIds", {{s0(T0, HIGH_DEVICE), 0, 0, 0}, {s2(T0 + 10, HIGH_DEVICE), 1, 1, 67}}},
      {"ShortS2Half", {{s0(T0), 0, 0, 0}, {s2(T0 + 10, DEVICE, 31), 0, 0, 0}}},
      {"OutOfOrder", {{s2(T0), 0, 0, 0}, {s0(T0 + 10), 0, 0, 0}}},
      {"S1AndPrefixedLinesChangeNothing",
       {{s0(T0), 0, 0, 0},
        {sinoid_line(0x81, DEVICE, T0 + 5, 50, 22, ramp(0x300, 2)), 0, 0, 0},
        {prefixed, 0, 0, 0},
        {s2(T0 + 10), 1, 1, 67}}},
      // An S2 line that the decoder rejects drops all three flags.
      {"RejectedS2", {{s0(T0), 0, 0, 0}, {"82000012A3F7000", 0, 0, 0}, {s2(T0 + 10), 1, 1, 0}}},
      {"StandbyS2ThenS0",
       {{standby(0xE, T0), 0, 0, 0}, {standby(0xC, T0 + 30), 0, 1, 67}}},
      {"StandbyS0ThenS2",
       {{standby(0xC, T0), 0, 0, 0}, {standby(0xE, T0 + 30), 1, 1, 67}}},
      {"StandbyTooFarApart",
       {{standby(0xC, T0), 0, 0, 0}, {standby(0xE, T0 + 40), 0, 0, 0}}},
      {"StandbySensor1", {{standby(0xD, T0), 0, 0, 0}}},
      {"NotStandby", {{standby(0x0, T0), 1, 1, 0}}},
      {"StandbyWithoutEstimate", {{standby(0x8, T0), 1, 1, 0}, {standby(0xA, T0), 0, 0, 0}}},
  };
}

struct RoutineCase {
  const char* name;
  Routine routine;
  int32_t Step::*expected;
};
const RoutineCase routines[] = {
    {"sinoids", estimate_sinoids, &Step::sinoids},
    {"rbfsig", estimate_sinoids_rbfsig, &Step::rbfsig},
    {"extract", extract_rbfsig_data, &Step::extract},
};

class Pairing : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(Pairing, Results) {
  fresh_data_directory();  // no networks: the routines hand fallback rows
  const Sequence seq = sequences()[std::get<0>(GetParam())];
  const RoutineCase& rc = routines[std::get<1>(GetParam())];
  NetState s = fresh_state();
  for (size_t i = 0; i < seq.steps.size(); ++i) {
    const Step& step = seq.steps[i];
    EXPECT_EQ(rc.routine(&s, step.line.c_str()), step.*rc.expected) << "step " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Pairing,
    testing::Combine(testing::Range(0, static_cast<int>(sequences().size())), testing::Range(0, 3)),
    [](const testing::TestParamInfo<std::tuple<int, int>>& i) {
      return std::string(sequences()[std::get<0>(i.param)].name) + "_" +
             routines[std::get<1>(i.param)].name;
    });

TEST(Pairing, RowOfAPairInOrder) {
  NetState s = fresh_state();
  const std::string a = s0(T0);
  const std::string b = s2(T0 + 10);
  ASSERT_EQ(extract_rbfsig_data(&s, a.c_str()), 0);
  ASSERT_EQ(extract_rbfsig_data(&s, b.c_str()), 67);
  EXPECT_EQ(s.time_stamp, decoded(a).time_stamp);
  EXPECT_EQ(s.sample_count, 64);
  const std::vector<double> want = pair_row(a, b);
  for (int i = 0; i < 67; ++i) EXPECT_DOUBLE_EQ(s.rbfsig_row[i], want[i]) << "value " << i;
  EXPECT_EQ(extract_pair_flags.s0_pending, 0);
  EXPECT_EQ(extract_pair_flags.s2_ready, 0);
  EXPECT_EQ(extract_pair_flags.pair_enable, 1);

  // An S2 line with no pending S0 while the pair still asks for an estimate:
  // no S2 half is added, its ratios are 0.0, and its mean is that of what
  // samples 32 to 63 still hold.
  const std::string c = s2(T0 + 12);
  ASSERT_EQ(extract_rbfsig_data(&s, c.c_str()), 67);
  EXPECT_EQ(s.sample_count, 32);
  EXPECT_DOUBLE_EQ(s.rbfsig_row[2], want[2]);
  for (int i = 35; i < 67; ++i) EXPECT_EQ(s.rbfsig_row[i], 0.0) << "value " << i;
}

TEST(Pairing, StandbyPairInReverseOrderUsesTheStoredS2Line) {
  NetState s = fresh_state();
  const std::string b = standby(0xE, T0);
  const std::string a = standby(0xC, T0 + 30);
  ASSERT_EQ(extract_rbfsig_data(&s, b.c_str()), 0);
  ASSERT_EQ(extract_rbfsig_data(&s, a.c_str()), 67);
  EXPECT_EQ(s.time_stamp, decoded(a).time_stamp);
  const std::vector<double> want = pair_row(a, b);
  for (int i = 0; i < 67; ++i) EXPECT_DOUBLE_EQ(s.rbfsig_row[i], want[i]) << "value " << i;
  EXPECT_EQ(extract_pair_flags.paired, 0);
  EXPECT_EQ(extract_pair_flags.s2_ready, 0);
}

TEST(Pairing, EstimateSinoidsPairsAgainWithinTheWindow) {
  fresh_data_directory();
  NetState s = fresh_state();
  ASSERT_EQ(estimate_sinoids(&s, s0(T0).c_str()), 0);
  ASSERT_EQ(estimate_sinoids(&s, s2(T0 + 10).c_str()), 1);
  EXPECT_EQ(s.load_state, NET_LOAD_FAILED);
  for (double o : s.outputs) EXPECT_EQ(o, 0x220 / 100.0);  // raw[4] of the S0 line
  EXPECT_EQ(sinoid_pair_flags.s0_pending, 1);
  EXPECT_EQ(sinoid_pair_flags.s2_ready, 1);
  EXPECT_EQ(sinoid_pair_flags.pair_enable, 1);
  EXPECT_EQ(estimate_sinoids(&s, s2(T0 + 19).c_str()), 1);
  EXPECT_EQ(estimate_sinoids(&s, s2(T0 + 20).c_str()), 0);
}

TEST(Pairing, DifferentDevicesLeaveTheFlags) {
  NetState s = fresh_state();
  ASSERT_EQ(estimate_sinoids_rbfsig(&s, s0(T0).c_str()), 0);
  ASSERT_EQ(estimate_sinoids_rbfsig(&s, s2(T0 + 10, OTHER_DEVICE).c_str()), 0);
  EXPECT_EQ(rbfsig_pair_flags.s0_pending, 1);
  EXPECT_EQ(rbfsig_pair_flags.s2_ready, 1);
  EXPECT_EQ(rbfsig_pair_flags.pair_enable, 1);
}

TEST(Pairing, TheRoutinesKeepFlagsOfTheirOwn) {
  fresh_data_directory();
  NetState a = fresh_state();
  NetState b = fresh_state();
  ASSERT_EQ(extract_rbfsig_data(&a, s0(T0).c_str()), 0);
  // The sinoid routine never saw an S0 line: its flags stand at zero, so the
  // S2 line evaluates the stored S0 line without a pair.
  ASSERT_EQ(estimate_sinoids(&b, s2(T0 + 10).c_str()), 1);
  EXPECT_EQ(b.sample_count, 32);
  EXPECT_EQ(b.enabled, 0.0);
  EXPECT_EQ(extract_pair_flags.s0_pending, 1);
  EXPECT_EQ(sinoid_pair_flags.s2_ready, 0);
}

TEST(Pairing, LongLinesAreCutInTheStore) {
  NetState s = fresh_state();
  const std::string a = s0(T0) + std::string(400, '0');
  ASSERT_EQ(extract_rbfsig_data(&s, a.c_str()), 0);
  EXPECT_EQ(std::strlen(s0_line), 299u);
  EXPECT_EQ(std::string(s0_line), a.substr(0, 299));
}

// ---------------------------------------------------------------------------
// Networks of the pair estimators.

std::vector<double> squared_outputs_as_network_outputs(const NetState& s) {
  const int32_t order[8] = {1, 3, 2, 4, 7, 5, 6, 0};
  std::vector<double> res(8);
  for (int k = 0; k < 8; ++k) res[order[k]] = std::sqrt(s.outputs[k]);
  return res;
}

TEST(SinoidNetwork, SixtySevenInputsOfAPair) {
  const std::string a = s0(T0);
  const std::string b = s2(T0 + 10);
  const std::vector<double> want = pair_row(a, b);
  for (int32_t first = 0; first < 67; first += 8) {
    fresh_data_directory(std::to_string(first));
    std::vector<int32_t> select;
    for (int32_t i = first; i < first + 8; ++i) select.push_back(i < 67 ? i : -1);
    write_network(net_path("N4_12A3F7.net"), "67,L8", probe_weights(67, select));
    NetState s = fresh_state();
    ASSERT_EQ(estimate_sinoids(&s, a.c_str()), 0);
    ASSERT_EQ(estimate_sinoids(&s, b.c_str()), 1);
    ASSERT_EQ(s.load_state, NET_LOADED);
    const std::vector<double> res = squared_outputs_as_network_outputs(s);
    for (size_t n = 0; n < 8 && select[n] >= 0; ++n) {
      EXPECT_NEAR(res[n] - PROBE_BIAS, want[select[n]], 1e-9) << "input " << select[n];
    }
  }
}

TEST(SinoidNetwork, NeedsSixtySevenInputsAndEightOutputs) {
  struct Case {
    const char* build;
    int32_t load_state;
  };
  for (const Case& c : {Case{"67,L8", NET_LOADED}, Case{"66,L8", NET_LOAD_FAILED},
                        Case{"67,L9", NET_LOAD_FAILED}}) {
    fresh_data_directory(c.build);
    write_network(net_path("N4_12A3F7.net"), c.build,
                  constant_weights(67, std::vector<double>(9, 3.0)));
    NetState s = fresh_state();
    ASSERT_EQ(estimate_sinoids(&s, s0(T0).c_str()), 0);
    ASSERT_EQ(estimate_sinoids(&s, s2(T0 + 10).c_str()), 1) << c.build;
    EXPECT_EQ(s.load_state, c.load_state) << c.build;
    const double want = c.load_state == NET_LOADED ? 9.0 : 0x220 / 100.0;
    for (double o : s.outputs) EXPECT_EQ(o, want) << c.build;
  }
}

// A centre file of `rows` centres of `cols` columns: coordinates near the
// pair ratios, widths 10, 20, 30, ...
std::string centre_text(int32_t rows, int32_t cols) {
  std::string text = "# centres\n";
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t k = 0; k < cols; ++k) {
      const double v = k < 64 ? 0.8 + 0.01 * r + 0.005 * k : (k == 64 ? 10.0 * (r + 1) : 99.0);
      char buf[32];
      text_snprintf(buf, sizeof buf, "%.6f ", v);
      text += buf;
    }
    text += "\n";
  }
  return text;
}

TEST(RbfsigNetwork, RadialBasisInputsOverTheCentreFile) {
  const std::string a = s0(T0);
  const std::string b = s2(T0 + 10);
  const std::vector<double> row = pair_row(a, b);
  // Three centres (a fourth column past the width is not read): six inputs.
  fresh_data_directory();
  write_text(net_path("N5_12A3F7.VEC"), centre_text(3, 66));
  write_network(net_path("N5_12A3F7.NET"), "6,L8", probe_weights(6, {0, 1, 2, 3, 4, 5, -1, -1}));
  NetState s = fresh_state();
  ASSERT_EQ(estimate_sinoids_rbfsig(&s, a.c_str()), 0);
  ASSERT_EQ(estimate_sinoids_rbfsig(&s, b.c_str()), 1);
  ASSERT_EQ(s.load_state, NET_LOADED);
  ASSERT_NE(rbf_centres, nullptr);
  EXPECT_EQ(rbf_centres->rows, 3);

  std::vector<double> want = {row[0], row[1], row[2]};
  for (int r = 0; r < 3; ++r) {
    double d = 0.0;
    for (int k = 0; k < 64; ++k) {
      const double c = 0.8 + 0.01 * r + 0.005 * k;
      d += (row[3 + k] - c) * (row[3 + k] - c);
    }
    want.push_back(std::exp(-d / (10.0 * (r + 1))));
  }
  const std::vector<double> res = squared_outputs_as_network_outputs(s);
  for (int n = 0; n < 6; ++n) EXPECT_NEAR(res[n] - PROBE_BIAS, want[n], 1e-9) << "input " << n;
  for (int n = 3; n < 6; ++n) EXPECT_GT(want[n], 1e-6);  // the centres are not out of reach
}

struct CentreCase {
  const char* name;
  std::string vec;     // centre file text; "-" for none
  const char* build;   // N5_ network
  int32_t load_state;
};

TEST(RbfsigNetwork, LoadRulesAndDamagedCentreFiles) {
  std::string binary;
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 91 + 7) & 0xFF);
  std::string ragged = centre_text(10, 65);
  ragged.replace(ragged.find('\n', 20) + 1, 0, "1 2 3\n");  // a short row
  const CentreCase cases[] = {
      {"fits", centre_text(10, 65), "13,L8", NET_LOADED},
      {"one input short", centre_text(10, 65), "12,L8", NET_LOAD_FAILED},
      {"nine outputs", centre_text(10, 65), "13,L9", NET_LOAD_FAILED},
      {"64 columns", centre_text(10, 64), "13,L8", NET_LOAD_FAILED},
      {"no centre file", "-", "13,L8", NET_LOAD_FAILED},
      {"empty", "", "13,L8", NET_LOAD_FAILED},
      {"comments only", "# nothing\n\n! here\n", "13,L8", NET_LOAD_FAILED},
      {"binary", binary, "13,L8", NET_LOAD_FAILED},
      {"ragged", ragged, "14,L8", NET_LOADED},  // short rows read as zeros
      {"too many centres", centre_text(100, 65), "79,L8", NET_LOAD_FAILED},
  };
  const std::string a = s0(T0);
  const std::string b = s2(T0 + 10);
  for (const CentreCase& c : cases) {
    fresh_data_directory(c.name);
    if (c.vec != "-") write_text(net_path("N5_12A3F7.VEC"), c.vec);
    write_network(net_path("N5_12A3F7.NET"), c.build, {});
    NetState s = fresh_state();
    testing::internal::CaptureStderr();
    ASSERT_EQ(estimate_sinoids_rbfsig(&s, a.c_str()), 0);
    const int32_t result = estimate_sinoids_rbfsig(&s, b.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(result, 1) << c.name;
    EXPECT_EQ(s.load_state, c.load_state) << c.name;
    if (c.load_state == NET_LOAD_FAILED) {
      for (double o : s.outputs) EXPECT_EQ(o, 0x220 / 100.0) << c.name;
    }
  }
}

TEST(RbfsigNetwork, FileNamesAreUpperCase) {
  fresh_data_directory();
  write_text(net_path("N5_12A3F7.vec"), centre_text(3, 65));
  write_network(net_path("N5_12A3F7.net"), "6,L8", {});
  NetState s = fresh_state();
  ASSERT_EQ(estimate_sinoids_rbfsig(&s, s0(T0).c_str()), 0);
  ASSERT_EQ(estimate_sinoids_rbfsig(&s, s2(T0 + 10).c_str()), 1);
  EXPECT_EQ(s.load_state, NET_LOAD_FAILED);
  EXPECT_EQ(rbf_centres, nullptr);
}

TEST(RbfsigNetwork, CentresReplacedUnderALoadedInstance) {
  fresh_data_directory();
  write_text(net_path("N5_A.VEC"), centre_text(3, 65));
  write_network(net_path("N5_A.NET"), "6,L8", constant_weights(6, std::vector<double>(8, 4.0)));
  NetState a = fresh_state();
  ASSERT_EQ(estimate_sinoids_rbfsig(&a, s0(T0, 0xA).c_str()), 0);
  ASSERT_EQ(estimate_sinoids_rbfsig(&a, s2(T0 + 10, 0xA).c_str()), 1);
  ASSERT_EQ(a.load_state, NET_LOADED);
  EXPECT_EQ(a.outputs[0], 16.0);

  // Device B's centre file has 64 columns: B's load fails, and the centres
  // that replace A's no longer fit, so A hands nothing.
  write_text(net_path("N5_B.VEC"), centre_text(3, 64));
  write_network(net_path("N5_B.NET"), "6,L8", constant_weights(6, std::vector<double>(8, 5.0)));
  NetState b = fresh_state();
  ASSERT_EQ(estimate_sinoids_rbfsig(&b, s0(T0 + 60, 0xB).c_str()), 0);
  ASSERT_EQ(estimate_sinoids_rbfsig(&b, s2(T0 + 70, 0xB).c_str()), 1);
  EXPECT_EQ(b.load_state, NET_LOAD_FAILED);
  ASSERT_EQ(estimate_sinoids_rbfsig(&a, s0(T0 + 120, 0xA).c_str()), 0);
  EXPECT_EQ(estimate_sinoids_rbfsig(&a, s2(T0 + 130, 0xA).c_str()), 0);
  EXPECT_EQ(a.outputs[0], 16.0);

  // Device C has no centre file: the centres become none, the network stays.
  NetState c = fresh_state();
  ASSERT_EQ(estimate_sinoids_rbfsig(&c, s0(T0 + 180, 0xC).c_str()), 0);
  ASSERT_EQ(estimate_sinoids_rbfsig(&c, s2(T0 + 190, 0xC).c_str()), 1);
  EXPECT_EQ(rbf_centres, nullptr);
  ASSERT_EQ(estimate_sinoids_rbfsig(&a, s0(T0 + 240, 0xA).c_str()), 0);
  EXPECT_EQ(estimate_sinoids_rbfsig(&a, s2(T0 + 250, 0xA).c_str()), 0);
}

TEST(RbfsigNetwork, MissingCentreFileBeforeAnyLoadLeavesTheProcessRunning) {
  // The first load of the process: reports are still on and an open failure
  // would end the process under the initial abort mask.
  EXPECT_EXIT(
      {
        fresh_data_directory();
        NetState s = fresh_state();
        estimate_sinoids_rbfsig(&s, s0(T0).c_str());
        const int32_t r = estimate_sinoids_rbfsig(&s, s2(T0 + 10).c_str());
        std::exit(r == 1 && s.load_state == NET_LOAD_FAILED ? 3 : 4);
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace
