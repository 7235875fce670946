// Fixtures of the network estimator tests: data directories of their own in
// the build tree, network files written by the engine itself (resume files
// whose head switches ScalePatterns off, so the estimators see the raw
// activations), centre files, and data lines built field by field.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "nnengine/activate.h"
#include "nnengine/build_net.h"
#include "nnengine/engine_options.h"
#include "nnengine/net_file.h"
#include "nnengine/network.h"
#include "nntrain/option_table.h"
#include "plugin/host_api.h"
#include "records/measurement.h"
#include "tests/test_lines.h"

namespace net_fixture {

// A fresh data directory <build>/estimators_tests/<test name> with its
// "nets" folder; it becomes data_directory.
inline std::string fresh_data_directory(const std::string& tag = "") {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + tag;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::filesystem::path dir =
      std::filesystem::path(KELVOR_BINARY_DIR) / "estimators_tests" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "nets");
  const std::string text = dir.string();
  EXPECT_LT(text.size(), DATA_DIRECTORY_SIZE);
  std::snprintf(data_directory, DATA_DIRECTORY_SIZE, "%s", text.c_str());
  return text;
}

// The file <data directory>/nets/<name>.
inline std::string net_path(const std::string& name) {
  return std::string(data_directory) + "/nets/" + name;
}

inline void write_text(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

inline std::string read_text(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

// Writes the resume file of the network of `build` with the given weights
// (missing ones 0). ScalePatterns is off in its head.
inline void write_network(const std::string& path, const std::string& build,
                          const std::vector<double>& weights) {
  std::vector<char> text(build.begin(), build.end());
  text.push_back('\0');
  Network* net = build_net(text.data());
  ASSERT_NE(net, nullptr) << build;
  ASSERT_EQ(activate_net(net), 1);
  for (uint32_t i = 0; i < net->nweights; ++i) {
    net->weights->data[i] = i < weights.size() ? weights[i] : 0.0;
  }
  const int32_t saved_scaling = ScalePatterns;
  ScalePatterns = 0;
  EXPECT_EQ(SaveResumeFile(net, path.c_str(), option_table), 1) << path;
  ScalePatterns = saved_scaling;
  kill_net(net);
}

// Bias of the probe networks: every output is an input plus this, so the
// floor at 1.0 never hides an input.
constexpr double PROBE_BIAS = 1000.0;

// Weights of "<nin>,L<nout>" whose output n is input select[n] + PROBE_BIAS
// (select[n] < 0: the bias alone).
inline std::vector<double> probe_weights(int32_t nin, const std::vector<int32_t>& select) {
  std::vector<double> w(select.size() * (nin + 1), 0.0);
  for (size_t n = 0; n < select.size(); ++n) {
    if (select[n] >= 0) w[n * (nin + 1) + select[n]] = 1.0;
    w[n * (nin + 1) + nin] = PROBE_BIAS;
  }
  return w;
}

// Weights of "<nin>,L<nout>" whose output n is the constant bias[n].
inline std::vector<double> constant_weights(int32_t nin, const std::vector<double>& bias) {
  std::vector<double> w(bias.size() * (nin + 1), 0.0);
  for (size_t n = 0; n < bias.size(); ++n) w[n * (nin + 1) + nin] = bias[n];
  return w;
}

using testlines::hex;

// 1 January 2000 as a Unix time (OLE date 36526).
constexpr uint32_t BASE_UNIX = 946684800;

// A 0xBB (or 0xBC) line: status 00, flag digit, number 001, device, Unix
// time, RH, T (two's complement byte), then 4-digit samples (v < 0x400 gives
// raw 4 v and no heater temperature).
inline std::string step_line(uint32_t flag, uint32_t device, uint32_t unix_time, uint32_t rh,
                             int32_t t, const std::vector<uint32_t>& samples,
                             uint32_t type = 0xBB) {
  std::string s = hex(type, 2) + "00" + hex(flag, 1) + "001" + hex(device, 8) +
                  hex(unix_time, 8) + hex(rh, 2) + hex(static_cast<uint32_t>(t) & 0xFF, 2);
  for (uint32_t v : samples) s += hex(v, 4);
  return s;
}

// A sine-heater line of type 0x80 (S0) or 0x82 (S2): status 00, device, Unix
// time, RH, T, Tc C8, Td 64, Fr 00, then 3-digit raw counts.
inline std::string sinoid_line(uint32_t type, uint32_t device, uint32_t unix_time, uint32_t rh,
                               int32_t t, const std::vector<uint32_t>& raws) {
  std::string s = hex(type, 2) + "00" + hex(device, 8) + hex(unix_time, 8) + hex(rh, 2) +
                  hex(static_cast<uint32_t>(t) & 0xFF, 2) + "C8" + "64" + "00";
  for (uint32_t v : raws) s += hex(v, 3);
  return s;
}

// A long 0xEC line (120 characters or more): status 00, flag digit f (8
// standby, 4 estimate, 0-3 sensor), number 001, device, Unix time, RH, T,
// Tc, Td, Fr, then 3-digit raw counts.
inline std::string standby_line(uint32_t f, uint32_t device, uint32_t unix_time, uint32_t rh,
                                int32_t t, const std::vector<uint32_t>& raws) {
  std::string s = std::string("EC") + "00" + hex(f, 1) + "001" + hex(device, 8) +
                  hex(unix_time, 8) + hex(rh, 2) + hex(static_cast<uint32_t>(t) & 0xFF, 2) +
                  "C8" + "64" + "00";
  for (uint32_t v : raws) s += hex(v, 3);
  while (s.size() < 120) s += "0";  // never reached with 32 samples
  return s;
}

// 32 raw counts of a heater cycle: base + step * i.
inline std::vector<uint32_t> ramp(uint32_t base, uint32_t step, int32_t count = 32) {
  std::vector<uint32_t> v;
  for (int32_t i = 0; i < count; ++i) v.push_back(base + step * static_cast<uint32_t>(i));
  return v;
}

// The record of a line, decoded independently of the estimators.
inline MeasurementRecord decoded(const std::string& line) {
  MeasurementRecord r{};
  EXPECT_EQ(decode_data_line(line.c_str(), &r), 1) << line;
  return r;
}

}  // namespace net_fixture
