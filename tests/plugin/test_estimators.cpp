// The estimator state and the four single-line network estimators: the line
// conversion, the network file names, the input vector of every form (read
// back through probe networks whose outputs repeat chosen inputs), the order
// of the gas columns, the fallback level, the size limits of a load, the one
// current network shared by all instances, and damaged network files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/estimators.h"
#include "plugin/host_api.h"
#include "plugin/nets/net_fixture.h"

namespace {

using namespace net_fixture;

// Appears in the file names as "12A3F7", so the probe networks have to be written under that name.
constexpr uint32_t DEVICE = 0x12A3F7;
// One hour after the base instant, so the expected time stamps are a whole day plus 3600 / 86400.
constexpr uint32_t T0 = BASE_UNIX + 3600;

using Estimator = int32_t (*)(NetState*, const char*);

// Closed form of the absolute humidity (g/m^3).
double absolute_humidity(double rh, double t) {
  // The Magnus formula: 6.11 x p is the saturation pressure in hPa. Humidity in percent and
  // pressure in hPa cancel each other's factor of 100, 461.5 is the gas constant of water vapour,
  // and 1000 turns kilograms into grams. RH 50 at 22 degrees gives about 9.686.
  const double p = std::pow(10.0, (t * 7.5) / (t + 237.7));
  return (1000.0 * rh * 6.11 * p) / ((273.15 + t) * 461.5);
}

NetState fresh_state() {
  NetState s;
  // Filled with garbage first, so that a field net_state_init leaves out does not pass as zero.
  std::memset(&s, 0xA5, sizeof s);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
  // that returns one.
  EXPECT_EQ(net_state_init(&s), 1);
  return s;
}

// Samples of the hand-built line: 20 distinct counts; sample 4 (group 1 of
// S1, the divisor of S1's ratios) is 0, and sample 9 reads raw 2500.
std::vector<uint32_t> line_samples() {
  std::vector<uint32_t> v;
  // Runs from 128 to 831, which fits three hex digits. Distinct values make a swapped input
  // visible.
  for (uint32_t i = 0; i < 20; ++i) v.push_back(0x80 + 37 * i);
  v[4] = 0;
  // Sample 9 supplies the fallback level of a 20-sample line: 4 x 625 = 2500, and a hundredth of
  // that is the 25.0 expected further down.
  v[9] = 625;  // raw 2500
  return v;
}

// The network output n that gas column k shows, read back from the outputs.
std::vector<double> network_outputs(const NetState& s) {
  // Entry k is the network output shown in gas column k: column 0 shows output 1, and column 7
  // shows output 0.
  const int32_t order[8] = {1, 3, 2, 4, 7, 5, 6, 0};
  std::vector<double> res(8);
  // Undoes the reordering, so that entry n is network output n again.
  for (int k = 0; k < 8; ++k) res[order[k]] = s.outputs[k];
  return res;
}

// The input vectors, computed here from the decoded record.
std::vector<double> expected_inputs(const MeasurementRecord& r, bool sqrt_values, bool relative) {
  const double ah = absolute_humidity(r.humidity, r.temperature);
  // The absolute humidity is input 0 in both forms.
  std::vector<double> inp{ah};
  if (!relative) {
    // Only the first 18 of the 20 samples are network inputs.
    for (int i = 0; i < 18; ++i) inp.push_back(sqrt_values ? std::sqrt(r.value[i]) : r.value[i]);
    return inp;
  }
  for (int s = 0; s < 3; ++s) {
    // The divisor is the sensor's group 1 value, raised to at least 1.0. In the hand-built line
    // value[4] is 0, so the ratios of S1 are divided by 1.0 and not by zero.
    const double d = r.value[3 + s] < 1.0 ? 1.0 : r.value[3 + s];
    // Each sensor's block opens with its group 5 value undivided. In the sqrt form this is the
    // only entry of the block that takes a root.
    inp.push_back(sqrt_values ? std::sqrt(r.value[15 + s]) : r.value[15 + s]);
    // Group 1 is left out because it is the divisor. Each sensor gives 1 + 5 inputs, so 1 + 3 x 6
    // = 19; for S1 the ratios use values 1, 7, 10, 13 and 16.
    for (int g : {0, 2, 3, 4, 5}) inp.push_back(r.value[3 * g + s] / d);
  }
  return inp;
}

// Reads the inputs `select` of the estimator's vector for `line` through a
// probe network "<nin>,L8" in a directory of its own.
std::vector<double> probe_inputs(Estimator estimate, const char* stem, int32_t nin,
                                 const std::vector<int32_t>& select, const std::string& line,
                                 const std::string& tag) {
  // A directory for each tag keeps one probe network from being read in place of another.
  fresh_data_directory(tag);
  std::vector<int32_t> sel = select;
  // -1 selects no input, so an unused output shows the bias alone.
  sel.resize(8, -1);
  write_network(net_path(std::string(stem) + "12A3F7.net"), std::to_string(nin) + ",L8",
                probe_weights(nin, sel));
  // A state loads a network once, so each probe needs a new one.
  NetState s = fresh_state();
  EXPECT_EQ(estimate(&s, line.c_str()), 1);
  EXPECT_EQ(s.load_state, NET_LOADED);
  std::vector<double> res = network_outputs(s);
  std::vector<double> seen;
  // The bias lifts every output clear of the 1.0 floor and is taken off again here. Without it, an
  // input of 0, such as value[4], would read back as 1.0.
  for (size_t n = 0; n < select.size(); ++n) seen.push_back(res[n] - PROBE_BIAS);
  return seen;
}

void expect_close(double got, double want, const std::string& what) {
  // Relative for large values and absolute near zero: at 1000 the margin is about 1e-6, at 0 it is
  // 1e-9.
  EXPECT_NEAR(got, want, 1e-9 * (1.0 + std::fabs(want))) << what;
}

TEST(NetState, InitAndClear) {
  NetState s;
  // Garbage in every byte shows which fields net_state_clear writes and which it leaves.
  std::memset(&s, 0xA5, sizeof s);
  ASSERT_EQ(net_state_clear(&s), 1);
  EXPECT_EQ(s.enabled, 0.0);
  EXPECT_EQ(s.time_stamp, 0.0);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(s.raw[i] + s.value[i], 0.0);
  // Clearing keeps the outputs and the load state.
  NetState untouched;
  std::memset(&untouched, 0xA5, sizeof untouched);
  // The kept outputs are compared as bytes with the same filler, since the pattern has no meaning
  // as a number.
  EXPECT_EQ(std::memcmp(&s.outputs, &untouched.outputs, sizeof s.outputs), 0);
  EXPECT_EQ(s.load_state, untouched.load_state);

  // Initialising goes further than clearing: the outputs and the load state are reset as well.
  ASSERT_EQ(net_state_init(&s), 1);
  for (double o : s.outputs) EXPECT_EQ(o, 0.0);
  EXPECT_EQ(s.fallback, 0.0);
  EXPECT_EQ(s.load_state, NET_NOT_LOADED);
  EXPECT_EQ(s.ni, 0);
  EXPECT_EQ(s.no, 0);
  EXPECT_EQ(net_state_clear(nullptr), 0);
  EXPECT_EQ(net_state_init(nullptr), 0);
}

TEST(NetState, RecordToNetState) {
  const std::string line = step_line(4, 0x9ABCDEF0u, T0, 80, -10, line_samples());
  const MeasurementRecord r = decoded(line);
  NetState s = fresh_state();
  // A marker behind the 20 samples, to show that a line overwrites only as many entries as it
  // carries.
  s.raw[30] = 123.0;  // past the line's 20 samples: kept
  ASSERT_EQ(record_to_net_state(&s, line.c_str()), 1);
  EXPECT_EQ(s.enabled, 1.0);
  // 2596069104 - 4294967296 = -1698898192. The sign has to be kept, because the file name is later
  // built from this number.
  EXPECT_EQ(s.device_id, -1698898192.0);  // 0x9ABCDEF0 as a signed 32-bit value
  EXPECT_EQ(s.humidity, 80.0);
  EXPECT_EQ(s.temperature, -10.0);
  // A fixed figure beside the closed form, so an error in the formula above cannot confirm itself.
  EXPECT_NEAR(s.abs_humidity, 1.885, 5e-4);
  EXPECT_DOUBLE_EQ(s.abs_humidity, absolute_humidity(80, -10));
  EXPECT_DOUBLE_EQ(s.time_stamp, 36526.0 + 3600.0 / 86400.0);
  EXPECT_EQ(s.sample_count, 20);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(s.raw[i], r.raw[i]);
    ASSERT_EQ(s.value[i], r.value[i]);
  }
  EXPECT_EQ(s.raw[9], 2500.0);
  EXPECT_EQ(s.raw[30], 123.0);

  // No estimate flag.
  ASSERT_EQ(record_to_net_state(&s, step_line(8, DEVICE, T0, 50, 22, {}).c_str()), 1);
  EXPECT_EQ(s.enabled, 0.0);
  EXPECT_NEAR(s.abs_humidity, 9.686, 5e-4);

  // A rejected line leaves the state as it was.
  const NetState before = s;
  EXPECT_EQ(record_to_net_state(&s, "BB0040010000000"), 0);
  EXPECT_EQ(record_to_net_state(&s, "ZZ not a line at all"), 0);
  EXPECT_EQ(record_to_net_state(&s, nullptr), 0);
  // The whole state is compared, so a line that is refused halfway through decoding must not leave
  // some fields written.
  EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
}

TEST(NetFilePath, NamesFollowTheFormats) {
  struct Case {
    const char* directory;
    const char* stem;
    double id;
    const char* extension;
    const char* path;
  };
  // The id is held as a double and printed as 32-bit hex without leading zeros: 255 gives FF and
  // -1 gives FFFFFFFF. A separator is added even after a directory that ends in one, hence the
  // double backslash in the first path.
  const Case cases[] = {
      {".\\", "N_", 255.0, ".net", ".\\\\nets\\N_FF.net"},
      {"/data", "N_", 0.0, ".net", "/data\\nets\\N_0.net"},
      {"/data", "N1_", -1.0, ".net", "/data\\nets\\N1_FFFFFFFF.net"},
      {"d", "N4_", 1221623.0, ".net", "d\\nets\\N4_12A3F7.net"},
      {"d", "N5_", -1698898192.0, ".NET", "d\\nets\\N5_9ABCDEF0.NET"},
      {"d", "N5_", -1698898192.0, ".VEC", "d\\nets\\N5_9ABCDEF0.VEC"},
  };
  for (const Case& c : cases) {
    // Written straight into the buffer, past the checks of InitializeDll.
    std::snprintf(data_directory, DATA_DIRECTORY_SIZE, "%s", c.directory);
    char out[NET_PATH_SIZE];
    ASSERT_EQ(net_file_path(out, sizeof out, c.stem, c.id, c.extension), 1);
    EXPECT_STREQ(out, c.path);
  }
  // The longest data directory still fits; a short buffer does not.
  std::memset(data_directory, 'x', DATA_DIRECTORY_SIZE - 1);
  data_directory[DATA_DIRECTORY_SIZE - 1] = '\0';
  char out[NET_PATH_SIZE];
  EXPECT_EQ(net_file_path(out, sizeof out, "N5_", -1.0, ".VEC"), 1);
  // 999 for the directory, 6 for "\nets\", 3 for the stem, 8 hex digits and 4 for the extension:
  // 1020 characters.
  EXPECT_EQ(std::strlen(out), 999u + 6 + 3 + 8 + 4);
  char small[8];
  // A path that does not fit is refused and the buffer left as an empty string, so no shortened
  // path can open another file.
  EXPECT_EQ(net_file_path(small, sizeof small, "N_", 1.0, ".net"), 0);
  EXPECT_STREQ(small, "");
}

// Ties each estimator to the stem of its network files and to the two switches of expected_inputs.
struct FormCase {
  const char* name;
  Estimator estimate;
  const char* stem;
  bool sqrt_values;
  bool relative;
};

const FormCase form_cases[] = {
    {"plain", estimate_plain, "N_", false, false},
    {"plain_sqrt", estimate_plain_sqrt, "N1_", true, false},
    {"relative", estimate_relative, "N2_", false, true},
    {"relative_sqrt", estimate_relative_sqrt, "N3_", true, true},
};

class InputVector : public testing::TestWithParam<FormCase> {};

TEST_P(InputVector, NineteenInputsOfAHandBuiltLine) {
  const FormCase& c = GetParam();
  const std::string line = step_line(4, DEVICE, T0, 50, 22, line_samples());
  const MeasurementRecord r = decoded(line);
  // Checked first, because the raised divisor is exercised only if this sample really decodes to
  // 0.
  ASSERT_EQ(r.value[4], 0.0);  // S1's divisor is raised to 1.0
  const std::vector<double> want = expected_inputs(r, c.sqrt_values, c.relative);
  ASSERT_EQ(want.size(), 19u);
  // A probe has 8 outputs, so the 19 inputs are read in three runs: 0 to 7, 8 to 15 and 16 to 18.
  for (int32_t first = 0; first < 19; first += 8) {
    std::vector<int32_t> select;
    for (int32_t i = first; i < first + 8 && i < 19; ++i) select.push_back(i);
    const std::vector<double> seen =
        probe_inputs(c.estimate, c.stem, 19, select, line, std::to_string(first));
    for (size_t n = 0; n < select.size(); ++n) {
      expect_close(seen[n], want[select[n]], std::string(c.name) + " input " +
                                                 std::to_string(select[n]));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, InputVector, testing::ValuesIn(form_cases),
                         [](const testing::TestParamInfo<FormCase>& i) { return i.param.name; });

TEST(InputVector, RelativeSqrtOfATenSampleLineWithANineteenInputNetwork) {
  // The first line fills samples 10 to 19; a 10-sample line then reads them
  // as they stand.
  const std::string first = step_line(0, DEVICE, T0, 50, 22, line_samples());
  std::vector<uint32_t> short_samples = line_samples();
  short_samples.resize(10);
  // Shifts every sample, so that a value left from the first line cannot be taken for one of the
  // second.
  for (uint32_t& v : short_samples) v += 11;
  const std::string line = step_line(4, DEVICE, T0 + 60, 50, 22, short_samples);
  MeasurementRecord mixed = decoded(first);
  const MeasurementRecord r = decoded(line);
  // The vector expected is a mixture: values 0 to 9 from the short line, 10 to 19 still from the
  // first.
  for (int i = 0; i < 10; ++i) mixed.value[i] = r.value[i];
  const std::vector<double> want = expected_inputs(mixed, true, true);

  fresh_data_directory();
  // Inputs 1, 7 and 13 are the roots of values 15, 16 and 17, all from the first line. Input 4 is
  // value 9 over value 3, both new, while 5, 10 and 11 divide an old value by a new one.
  const std::vector<int32_t> select = {1, 7, 13, 4, 5, 10, 11, 0};
  write_network(net_path("N3_12A3F7.net"), "19,L8", probe_weights(19, select));
  NetState s = fresh_state();
  ASSERT_EQ(estimate_relative_sqrt(&s, first.c_str()), 1);  // loads, hands the fallback
  EXPECT_EQ(s.ni, 19);
  ASSERT_EQ(estimate_relative_sqrt(&s, line.c_str()), 1);
  const std::vector<double> res = network_outputs(s);
  for (size_t n = 0; n < select.size(); ++n) {
    expect_close(res[n] - PROBE_BIAS, want[select[n]], "input " + std::to_string(select[n]));
  }
}

TEST(InputVector, RelativeSqrtSixInputForm) {
  // 0xBC: every channel has a 4990 ohm load, so sample 9 can pass 200.
  struct Case {
    uint32_t sample9;  // 4-digit sample, raw = 4 x
    bool ammonia;
  };
  // The samples read raw 1024 and 2496, one on each side of the limit of 200 on the converted
  // value.
  for (const Case& c : {Case{0x100, false}, Case{0x270, true}}) {
    std::vector<uint32_t> samples = line_samples();
    samples.resize(10);
    samples[9] = c.sample9;
    const std::string line = step_line(4, DEVICE, T0, 50, 22, samples, 0xBC);
    const MeasurementRecord r = decoded(line);
    // Makes sure that the case lies on the intended side of the limit before the result is judged.
    ASSERT_EQ(r.value[9] > 200.0, c.ammonia) << r.value[9];

    fresh_data_directory(c.ammonia ? "ammonia" : "plain");
    write_network(net_path("N3_12A3F7.net"), "6,L8", probe_weights(6, {0, 1, 2, 3, 4, 5, -1, -1}));
    NetState s = fresh_state();
    ASSERT_EQ(estimate_relative_sqrt(&s, line.c_str()), 1);
    ASSERT_EQ(s.ni, 6);
    // Past the limit, the network's columns are scaled to a hundredth.
    const double factor = c.ammonia ? 0.01 : 1.0;
    std::vector<double> want = {absolute_humidity(50, 22)};
    // Humidity and the roots of values 1 to 5 fill the six inputs; value 0 is not among them.
    for (int i = 1; i <= 5; ++i) want.push_back(std::sqrt(r.value[i]));
    const int32_t order[8] = {1, 3, 2, 4, 7, 5, 6, 0};
    for (int k = 0; k < 8; ++k) {
      // Column 5 does not come from the network in this form and is checked on its own below.
      if (k == 5) continue;
      const int32_t n = order[k];
      const double expected = n < 6 ? (want[n] + PROBE_BIAS) * factor : PROBE_BIAS * factor;
      expect_close(s.outputs[k], expected, "column " + std::to_string(k));
    }
    // Past the limit, NH3 follows an exponential of the root of value 9; a value just over 200
    // gives about 27.7. Below the limit the column stays at 1.0.
    const double nh3 = c.ammonia ? 13.7943 * std::exp(0.0494 * std::sqrt(r.value[9])) : 1.0;
    expect_close(s.outputs[5], nh3, "NH3");
  }
}

TEST(Outputs, ReorderedIntoTheGasColumnsAndFloored) {
  fresh_data_directory();
  // Network output n is the constant bias[n].
  write_network(net_path("N_12A3F7.net"), "19,L8",
                constant_weights(19, {0.5, 20, 30, 40, 50, 60, 70, -80}));
  NetState s = fresh_state();
  ASSERT_EQ(estimate_plain(&s, step_line(4, DEVICE, T0, 50, 22, line_samples()).c_str()), 1);
  // "ether", "MeOH", "EtOH", "CHCl3", "IPA", "NH3", "Form", "Aceton"
  const double want[8] = {20, 40, 30, 50, 1.0, 60, 70, 1.0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(s.outputs[k], want[k]) << "column " << k;
}

TEST(Outputs, FewerThanEightNetworkOutputsReadAsTheFloor) {
  fresh_data_directory();
  write_network(net_path("N_12A3F7.net"), "19,L3", constant_weights(19, {10, 20, 30}));
  NetState s = fresh_state();
  ASSERT_EQ(estimate_plain(&s, step_line(4, DEVICE, T0, 50, 22, line_samples()).c_str()), 1);
  // Outputs 0, 1 and 2 land in columns 7, 0 and 2. The other columns have no output behind them
  // and must read 1.0, not leftover memory.
  const double want[8] = {20, 1, 30, 1, 1, 1, 1, 10};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(s.outputs[k], want[k]) << "column " << k;
}

TEST(Outputs, NaNPassesTheFloor) {
  // 0xCD asks for an estimate; sample 0 reads FFF, a voltage past the limit,
  // so its value is -1 and its square root a NaN input.
  std::string line = "CD000001" + hex(DEVICE, 8) + "120000010100" + "3216";
  for (int i = 0; i < 21; ++i) line += i == 0 ? "FFF" : hex(0x300 + 5 * i, 3);
  // Makes sure that sample 0 does decode to -1, without which no NaN would arise.
  ASSERT_EQ(decoded(line).value[0], -1.0);
  fresh_data_directory();
  write_network(net_path("N1_12A3F7.net"), "19,L8",
                constant_weights(19, {10, 20, 30, 40, 50, 60, 70, 80}));
  NetState s = fresh_state();
  ASSERT_EQ(estimate_plain_sqrt(&s, line.c_str()), 1);
  // The outputs are constants, yet each still sums over the inputs, and NaN times a zero weight is
  // NaN. The floor must not turn that into 1.0.
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(std::isnan(s.outputs[k])) << "column " << k;
}

TEST(Fallback, MissingNetworkNeverRetried) {
  fresh_data_directory();
  NetState s = fresh_state();
  const std::string line = step_line(4, DEVICE, T0, 50, 22, line_samples());
  // A failed load still counts as an answered line: the call returns 1 and hands on the fallback.
  ASSERT_EQ(estimate_plain(&s, line.c_str()), 1);
  EXPECT_EQ(s.load_state, NET_LOAD_FAILED);
  for (double o : s.outputs) EXPECT_EQ(o, 25.0);  // raw[9] = 2500
  // The file that appears later is never read by this instance.
  write_network(net_path("N_12A3F7.net"), "19,L8", constant_weights(19, {5, 5, 5, 5, 5, 5, 5, 5}));
  std::vector<uint32_t> samples = line_samples();
  samples[9] = 12;  // raw 48: the fallback 0.48 is not raised to 1.0
  ASSERT_EQ(estimate_plain(&s, step_line(4, DEVICE, T0 + 60, 50, 22, samples).c_str()), 1);
  EXPECT_EQ(s.load_state, NET_LOAD_FAILED);
  // 48 / 100. The floor belongs to network outputs and does not touch the fallback.
  for (double o : s.outputs) EXPECT_EQ(o, 0.48);
}

TEST(Fallback, LineWithoutEstimateFlagLoadsAndHandsTheFallback) {
  fresh_data_directory();
  write_network(net_path("N2_12A3F7.net"), "19,L8", constant_weights(19, {5, 5, 5, 5, 5, 5, 5, 5}));
  NetState s = fresh_state();
  std::vector<uint32_t> samples = line_samples();
  samples[9] = 12;  // raw 48
  ASSERT_EQ(estimate_relative(&s, step_line(0, DEVICE, T0, 50, 22, samples).c_str()), 1);
  EXPECT_EQ(s.load_state, NET_LOADED);
  EXPECT_EQ(s.ni, 19);
  EXPECT_EQ(s.no, 8);
  for (double o : s.outputs) EXPECT_EQ(o, 0.48);
  // The same instance with the flag set now answers from the network, with no second load needed.
  ASSERT_EQ(estimate_relative(&s, step_line(4, DEVICE, T0, 50, 22, samples).c_str()), 1);
  for (double o : s.outputs) EXPECT_EQ(o, 5.0);
}

TEST(Fallback, RelativeSqrtTakesRawTwoOfATenSampleLine) {
  fresh_data_directory();
  std::vector<uint32_t> samples = line_samples();
  samples.resize(10);
  // Sample 2 gives 4 x 250 / 100 = 10.0 while sample 9 would give 25.0, so the result tells which
  // one was used.
  samples[2] = 250;  // raw 1000
  NetState s = fresh_state();
  ASSERT_EQ(estimate_relative_sqrt(&s, step_line(4, DEVICE, T0, 50, 22, samples).c_str()), 1);
  for (double o : s.outputs) EXPECT_EQ(o, 10.0);
  // The other forms keep raw[9].
  NetState p = fresh_state();
  ASSERT_EQ(estimate_plain(&p, step_line(4, DEVICE, T0, 50, 22, samples).c_str()), 1);
  for (double o : p.outputs) EXPECT_EQ(o, 25.0);
}

TEST(Fallback, RefusedLinesAndMissingArguments) {
  fresh_data_directory();
  NetState s = fresh_state();
  // A value that neither the fallback nor the floor gives, so a write to the outputs shows.
  for (double& o : s.outputs) o = 7.0;
  const std::string line = step_line(4, DEVICE, T0, 50, 22, line_samples());
  for (Estimator e : {estimate_plain, estimate_plain_sqrt, estimate_relative,
                      estimate_relative_sqrt}) {
    EXPECT_EQ(e(&s, "BB00"), 0);
    EXPECT_EQ(e(&s, nullptr), 0);
    EXPECT_EQ(e(nullptr, line.c_str()), 0);
  }
  EXPECT_EQ(s.load_state, NET_NOT_LOADED);  // a refused line loads nothing
  for (double o : s.outputs) EXPECT_EQ(o, 7.0);
}

TEST(LoadLimits, InputAndOutputCountsBelowEighty) {
  struct Case {
    const char* build;
    int32_t load_state;
    int32_t result_of_an_estimate;
  };
  // 79 is the largest count accepted on either side; 80 is refused for inputs and outputs alike,
  // even though such a file is well formed.
  const Case cases[] = {
      {"79,L79", NET_LOADED, 1},
      {"80,L8", NET_LOAD_FAILED, 1},
      {"19,L80", NET_LOAD_FAILED, 1},
      {"19,K2:2", NET_LOADED, 0},  // a Kohonen last layer has no outputs
  };
  const std::string line = step_line(4, DEVICE, T0, 50, 22, line_samples());
  for (const Case& c : cases) {
    fresh_data_directory(c.build);
    write_network(net_path("N_12A3F7.net"), c.build, {});
    NetState s = fresh_state();
    for (double& o : s.outputs) o = 7.0;
    EXPECT_EQ(estimate_plain(&s, line.c_str()), c.result_of_an_estimate) << c.build;
    EXPECT_EQ(s.load_state, c.load_state) << c.build;
    if (c.load_state == NET_LOAD_FAILED) {
      for (double o : s.outputs) EXPECT_EQ(o, 25.0) << c.build;
    }
    if (c.result_of_an_estimate == 0) {
      // Without outputs there is nothing to hand on: the estimate returns 0 and the earlier values
      // stay, although the load itself succeeded.
      for (double o : s.outputs) EXPECT_EQ(o, 7.0) << c.build;
    }
  }
}

TEST(CurrentNetwork, EveryInstanceEvaluatesWithTheNetworkLoadedLast) {
  fresh_data_directory();
  // The files are named after the devices 0xA and 0xB, and their constants differ by a factor of
  // ten, so an output tells which network ran.
  write_network(net_path("N_A.net"), "19,L8", constant_weights(19, {1, 2, 3, 4, 5, 6, 7, 8}));
  write_network(net_path("N_B.net"), "19,L8",
                constant_weights(19, {10, 20, 30, 40, 50, 60, 70, 80}));
  auto line = [](uint32_t device, uint32_t minute) {
    return step_line(4, device, T0 + 60 * minute, 50, 22, line_samples());
  };
  NetState a = fresh_state();
  NetState b = fresh_state();
  NetState c = fresh_state();
  ASSERT_EQ(estimate_plain(&a, line(0xA, 0).c_str()), 1);
  EXPECT_EQ(a.outputs[0], 2.0);  // "ether" is network output 1
  ASSERT_EQ(estimate_plain(&b, line(0xB, 1).c_str()), 1);
  EXPECT_EQ(b.outputs[0], 20.0);
  ASSERT_EQ(estimate_plain(&a, line(0xA, 2).c_str()), 1);
  // Loading happens once per instance but the network is shared, so results depend on the order in
  // which instances load.
  EXPECT_EQ(a.outputs[0], 20.0);  // A's instance now runs B's network

  // A failed load leaves no current network: the loaded instances hand
  // nothing, the failed one its fallback.
  ASSERT_EQ(estimate_plain(&c, line(0xC, 3).c_str()), 1);
  EXPECT_EQ(c.load_state, NET_LOAD_FAILED);
  EXPECT_EQ(c.outputs[0], 25.0);
  // The state still says loaded, but there is no network to run. The call returns 0 and the
  // outputs keep the 20.0 from before.
  EXPECT_EQ(estimate_plain(&a, line(0xA, 4).c_str()), 0);
  EXPECT_EQ(estimate_plain(&b, line(0xB, 4).c_str()), 0);
  EXPECT_EQ(a.outputs[0], 20.0);
  EXPECT_EQ(a.load_state, NET_LOADED);

  // A later successful load serves everyone again.
  NetState d = fresh_state();
  ASSERT_EQ(estimate_plain(&d, line(0xA, 5).c_str()), 1);
  ASSERT_EQ(estimate_plain(&b, line(0xB, 6).c_str()), 1);
  // d loaded the file of device 0xA, so b now answers with that network although its lines come
  // from 0xB.
  EXPECT_EQ(b.outputs[0], 2.0);
}

TEST(DamagedFiles, GiveTheFallbackAndNeverEndTheProcess) {
  fresh_data_directory("good");
  const std::string good_path = net_path("N_12A3F7.net");
  // A real file is written and read back first, so the damaged versions differ from a loadable one
  // only in the damage.
  write_network(good_path, "19,2,8", {});
  const std::string good = read_text(good_path);
  ASSERT_FALSE(good.empty());
  std::string binary;
  // 37 is odd, so the low byte runs through all 256 values 16 times, zero bytes and line ends
  // included.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) & 0xFF);
  std::string edited = good;
  const size_t w = edited.find("$ Weights[");
  ASSERT_NE(w, std::string::npos);
  // The same header with the last weight line cut off.
  edited = edited.substr(0, edited.rfind('\n', edited.size() - 2) + 1);

  struct Case {
    const char* name;
    std::string text;
  };
  // The header of "too large" asks for a layer of about 10^16 nodes, which has to be refused and
  // not allocated. "save file" swaps the usual head for another and keeps the rest of the good
  // text.
  const Case cases[] = {
      {"empty", ""},
      {"half", good.substr(0, good.size() / 2)},
      {"one weight short", edited},
      {"head only", good.substr(0, good.find("$ Network("))},
      {"binary", binary},
      {"too large", "\n# <End>\n$ Network(19,99999999:99999999,8)\n$ Weights[1]\n 0.1\n"},
      {"no bracket", "\n# <End>\n$ Network(19,2,8\n$ Weights[2]\n 0.1\n 0.2\n"},
      {"bad build", "\n# <End>\n$ Network(19,0,8)\n$ Weights[1]\n 0.1\n"},
      {"long line", "\n# <End>\n$ Network(" + std::string(100000, '9') + ")\n"},
      {"save file",
       "\n# Network save file version 3.1\n#\n" + good.substr(good.find("$ Network("))},
  };
  const std::string line = step_line(4, DEVICE, T0, 50, 22, line_samples());
  for (const Case& c : cases) {
    fresh_data_directory(c.name);
    write_text(net_path("N_12A3F7.net"), c.text);
    // A new state for each case, because a failed load is not tried again.
    NetState s = fresh_state();
    EXPECT_EQ(estimate_plain(&s, line.c_str()), 1) << c.name;
    EXPECT_EQ(s.load_state, NET_LOAD_FAILED) << c.name;
    for (double o : s.outputs) EXPECT_EQ(o, 25.0) << c.name;
  }
  // A directory in the place of the file.
  fresh_data_directory("directory");
  // The path exists but holds no readable text, so a check for existence alone would not be
  // enough.
  std::filesystem::create_directories(net_path("N_12A3F7.net"));
  NetState s = fresh_state();
  EXPECT_EQ(estimate_plain(&s, line.c_str()), 1);
  EXPECT_EQ(s.load_state, NET_LOAD_FAILED);
}

}  // namespace
