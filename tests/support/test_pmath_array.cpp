// pm_exp_array against one pm_exp per element, bit for bit, on each of its
// paths: the two-lane loop (wide lanes off) and the four-lane loop where the
// processor has it. Arguments cover the loops' fast range, its edges and what
// lies beyond (denormal and infinite results, NaN, infinities), groups where
// a single lane leaves the fast range, and every short length at every
// start offset, with the elements around the span checked untouched.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "support/numtext.h"
#include "support/pmath.h"
#include "support/wide_lanes.h"
#include "tests/support/pmath_draws.h"

namespace {

using pmath_draws::Draws;

constexpr double kInf = std::numeric_limits<double>::infinity();

uint64_t bits_of(double x) { return std::bit_cast<uint64_t>(x); }

std::string hex(double v) {
  char buf[64];
  text_snprintf(buf, sizeof buf, "%a", v);
  return buf;
}

// The edges of the loops' fast range (|x| <= 707) and of pm_exp's own cases,
// and values far outside.
std::vector<double> edge_values() {
  std::vector<double> out;
  const double bases[] = {707.0, 708.0, 709.78, 709.782712893384, 709.7827128933841, 709.8,
                          745.1332191019411, 745.2, 1e300, 0x1p-1074, 0x1p-1022, 1e-300};
  for (double b : bases) {
    for (double s : {1.0, -1.0}) {
      const double x = s * b;
      out.push_back(x);
      out.push_back(std::nextafter(x, kInf));
      out.push_back(std::nextafter(x, -kInf));
    }
  }
  for (double x : {0.0, -0.0, kInf, -kInf, std::numeric_limits<double>::quiet_NaN(),
                   -std::numeric_limits<double>::quiet_NaN(),
                   std::bit_cast<double>(uint64_t{0x7FF0000000000001}),  // signalling NaN
                   std::bit_cast<double>(uint64_t{0x7FF8DEADBEEF0000}),  // NaN with a payload
                   std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()}) {
    out.push_back(x);
  }
  return out;
}

// A random argument: mostly inside the fast range, some just outside it,
// some over the denormal results below -708.4, some anywhere.
double draw(Draws& r) {
  switch (r.next() % 8) {
    case 0: return r.uniform(-745.2, -707.0);
    case 1: return r.uniform(707.0, 710.0);
    case 2: return r.any_bits(r.coin());
    case 3: return (r.coin() ? -1.0 : 1.0) * r.log_uniform(-60, 0);
    default: return r.uniform(-707.0, 707.0);
  }
}

// Runs pm_exp_array on args placed at offset `at` of a larger buffer, and
// checks every result against pm_exp and every element around them
// unchanged. Returns the number of failures (reporting the first few).
int check_span(const std::vector<double>& args, size_t at, const char* path) {
  constexpr double kGuard = 12345.678;
  std::vector<double> buf(at + args.size() + 4, kGuard);
  for (size_t i = 0; i < args.size(); ++i) buf[at + i] = args[i];
  pm_exp_array(buf.data() + at, static_cast<int32_t>(args.size()));
  int failures = 0;
  for (size_t i = 0; i < buf.size(); ++i) {
    const bool inside = i >= at && i < at + args.size();
    const double want = inside ? pm_exp(args[i - at]) : kGuard;
    if (bits_of(buf[i]) != bits_of(want) && ++failures <= 5) {
      ADD_FAILURE() << path << ": length " << args.size() << ", offset " << at << ", element "
                    << static_cast<int64_t>(i) - static_cast<int64_t>(at)
                    << (inside ? ": exp(" + hex(args[i - at]) + ")" : std::string(" (outside the span)"))
                    << " = " << hex(buf[i]) << ", want " << hex(want);
    }
  }
  return failures;
}

// Every check of the tests below, for the path chosen.
void check_all(const char* path) {
  Draws r{0xE4A77A7u};
  int failures = 0;
  // Many random arguments, in spans of every length up to 37.
  for (int round = 0; round < 20000; ++round) {
    std::vector<double> args(r.next() % 38);
    for (double& x : args) x = draw(r);
    failures += check_span(args, r.next() % 4, path);
  }
  // Every edge value in every lane of groups of four, eight and five, the
  // other lanes inside the fast range; with the edges alone in long spans.
  const std::vector<double> edges = edge_values();
  for (double e : edges) {
    for (size_t len : {1, 2, 3, 4, 5, 8, 10, 13}) {
      for (size_t lane = 0; lane < len; ++lane) {
        std::vector<double> args(len);
        for (double& x : args) x = r.uniform(-707.0, 707.0);
        args[lane] = e;
        failures += check_span(args, lane % 4, path);
      }
    }
  }
  failures += check_span(edges, 0, path);
  failures += check_span(edges, 1, path);
  // Every length 0..13 at every start offset, arguments inside and outside.
  for (size_t len = 0; len <= 13; ++len) {
    for (size_t at = 0; at < 8; ++at) {
      std::vector<double> inside(len);
      std::vector<double> mixed(len);
      for (size_t i = 0; i < len; ++i) {
        inside[i] = r.uniform(-707.0, 707.0);
        mixed[i] = i % 3 == 1 ? edges[r.next() % edges.size()] : inside[i];
      }
      failures += check_span(inside, at, path);
      failures += check_span(mixed, at, path);
    }
  }
  // Negative counts do nothing.
  double one = 1.0;
  pm_exp_array(&one, -3);
  EXPECT_EQ(one, 1.0);
  EXPECT_EQ(failures, 0);
}

// Each test sets the path it checks and leaves the processor's choice behind.
class PmathArray : public testing::Test {
 protected:
  void TearDown() override { use_wide_lanes(true); }
};

TEST_F(PmathArray, TwoLaneLoopGivesTheBitsOfPmExp) {
  use_wide_lanes(false);
  ASSERT_FALSE(wide_lanes_enabled());
  check_all("two lanes");
}

TEST_F(PmathArray, FourLaneLoopGivesTheBitsOfPmExp) {
  use_wide_lanes(true);
  if (!wide_lanes_enabled()) GTEST_SKIP() << "this build or processor has no four-lane loops";
  check_all("four lanes");
}

}  // namespace
