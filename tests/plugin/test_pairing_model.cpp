// The pairing of the three sinoid-pair routines against a model written
// straight from their line tables: random sequences of S0, S1 and S2 sinoid
// lines, standby lines of every flag digit, lines of two devices, short
// halves and rejected lines, with times stepping across the 20- and
// 40-second windows. Each step's result and the routine's flags are
// compared with the model's.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plugin/estimators.h"
#include "plugin/sinoid_pair.h"
#include "plugin/nets/net_fixture.h"
#include "records/measurement.h"

namespace {

using namespace net_fixture;

constexpr uint32_t DEVICE = 0x12A3F7;
constexpr uint32_t OTHER_DEVICE = 0x9ABCDEF0;

enum Routine { SINOIDS, RBFSIG, EXTRACT };

struct Flags {
  int32_t s0_pending = 0, s2_ready = 0, paired = 0, pair_enable = 0;
};

// The pairing store as the tables describe it.
struct Model {
  std::string s0_line, s2_line;
  int64_t s0_time = 0, s2_time = 0;
  Flags f[3];
};

// The decoder's own field reader: a field at or past the end reads as all ones.
uint32_t field(const std::string& line, size_t pos, int32_t n) {
  return hex_field_at(line.c_str(), line.size(), pos, n);
}

int64_t hex_time(const std::string& line, size_t pos) {
  return static_cast<int32_t>(field(line, pos, 8));
}

// The model's step: the result of the routine for the line.
int32_t model_step(Model& m, Routine r, const std::string& line) {
  Flags& f = m.f[r];
  auto store_s0 = [&](int64_t t) {
    m.s0_line = line.substr(0, 299);
    m.s0_time = t;
    f.s0_pending = 1;
  };
  auto store_s2 = [&](int64_t t) {
    m.s2_line = line.substr(0, 299);
    m.s2_time = t;
    f.s2_ready = 1;
  };
  const uint32_t t = field(line, 0, 2) & 0xFF;
  bool evaluate = false;
  bool stored_s2 = false;
  if ((t & 0xF3) == 0x80) {
    store_s0(hex_time(line, 12));
    f.pair_enable = 0;
    return 0;
  } else if ((t & 0xF3) == 0x82) {
    const int64_t time = hex_time(line, 12);
    if (f.s0_pending == 1) {
      if (time - m.s0_time < 20) {
        store_s2(time);
        f.pair_enable = 1;
        evaluate = true;
      } else {
        f.s0_pending = 0;
        return 0;
      }
    } else {
      evaluate = true;
    }
  } else if (t == 0xEC) {
    const uint32_t fd = field(line, 4, 1);
    const int64_t time = hex_time(line, 16);
    const uint32_t sensor = fd & 3;
    if ((fd & 8) == 0) {
      store_s0(time);
      f.pair_enable = 0;
      evaluate = true;
    } else if ((fd & 12) == 12) {
      f.pair_enable = 1;
      if (r == SINOIDS) {
        if (sensor == 0) {
          store_s0(time);
          return 0;
        }
        if (sensor != 2) return 0;
        if (f.s0_pending == 1) {
          if (time - m.s0_time < 40) {
            store_s2(time);
          } else {
            f.s0_pending = 0;
            return 0;
          }
        }
        evaluate = true;
      } else {
        f.paired = 0;
        if (sensor == 0) {
          store_s0(time);
          if (f.s2_ready == 1 && time - m.s2_time < 40) f.paired = 1;
          stored_s2 = true;
        } else if (sensor == 2) {
          store_s2(time);
          if (f.s0_pending == 1 && time - m.s0_time < 40) f.paired = 1;
        } else {
          return 0;
        }
        if (f.paired == 0) return 0;
        evaluate = true;
      }
    } else {
      f.pair_enable = 0;
      if (r != SINOIDS) {
        f.s2_ready = 0;
        f.paired = 0;
      }
      if (sensor != 0) return 0;
      store_s0(time);
      evaluate = true;
    }
  }
  if (!evaluate) return 0;

  // The first part of the evaluation.
  MeasurementRecord a{};
  if (!decode_data_line(m.s0_line.c_str(), &a)) return 0;
  if (f.pair_enable == 1 && f.s2_ready == 1) {
    MeasurementRecord b{};
    const std::string& s2 = stored_s2 ? m.s2_line : line;
    if (!decode_data_line(s2.c_str(), &b)) {
      f.pair_enable = f.s2_ready = f.s0_pending = 0;
      return 0;
    }
    if (b.device_id != a.device_id || a.sample_count != 32 || b.sample_count != 32) return 0;
    if (r != SINOIDS) f.paired = f.s2_ready = 0;
  }
  if (r != SINOIDS) f.s0_pending = 0;
  if (r == EXTRACT) return f.pair_enable == 1 ? 67 : 0;
  return 1;  // no network: the fallback row
}

std::string random_line(std::mt19937& rng, uint32_t time) {
  const uint32_t device = rng() % 4 == 0 ? OTHER_DEVICE : DEVICE;
  const int32_t count = rng() % 6 == 0 ? 31 : 32;
  switch (rng() % 9) {
    case 0:
    case 1: return sinoid_line(0x80, device, time, 50, 22, ramp(0x200, 8, count));
    case 2:
    case 3: return sinoid_line(0x82, device, time, 50, 22, ramp(0x480, 3, count));
    case 4: return sinoid_line(0x81, device, time, 50, 22, ramp(0x300, 2, count));
    case 5:
    case 6:
    case 7: {
      // Half of the standby lines are the S0 and S2 lines that ask for an estimate.
      const uint32_t f = rng() % 2 == 0 ? (rng() % 2 == 0 ? 0xCu : 0xEu) : rng() % 16;
      return standby_line(f, device, time, 40, 18, ramp(0x180, 5, count));
    }
    default: {
      const char* junk[] = {"82000012A3F7000", "80", "EC00", "[15.03.21 >08:07:00] 8200", ""};
      return junk[rng() % 5];
    }
  }
}

TEST(PairingModel, RandomSequencesFollowTheTables) {
  fresh_data_directory();  // no networks: the estimators hand fallback rows
  std::mt19937 rng(20240611);
  Model m;
  NetState states[3];
  for (NetState& s : states) net_state_init(&s);
  PairFlags* flags[3] = {&sinoid_pair_flags, &rbfsig_pair_flags, &extract_pair_flags};
  int32_t (*routines[3])(NetState*, const char*) = {estimate_sinoids, estimate_sinoids_rbfsig,
                                                    extract_rbfsig_data};
  const int32_t steps[] = {-5, 0, 5, 10, 19, 20, 21, 30, 39, 40, 41, 100};
  uint32_t time = BASE_UNIX + 3600;
  int32_t rows = 0;
  Routine r = SINOIDS;
  for (int32_t i = 0; i < 20000; ++i) {
    time += static_cast<uint32_t>(steps[rng() % 12]);
    const std::string line = random_line(rng, time);
    // Runs of one routine, so that its flags see whole sequences.
    if (rng() % 8 == 0) r = static_cast<Routine>(rng() % 3);
    const int32_t want = model_step(m, r, line);
    const int32_t got = routines[r](&states[r], line.c_str());
    ASSERT_EQ(got, want) << "step " << i << " routine " << r << " line " << line;
    rows += got != 0;
    const PairFlags& p = *flags[r];
    ASSERT_EQ(p.s0_pending, m.f[r].s0_pending) << "step " << i;
    ASSERT_EQ(p.s2_ready, m.f[r].s2_ready) << "step " << i;
    ASSERT_EQ(p.pair_enable, m.f[r].pair_enable) << "step " << i;
    if (r != SINOIDS) {
      ASSERT_EQ(p.paired, m.f[r].paired) << "step " << i;
    }
    ASSERT_EQ(std::string(s0_line), m.s0_line) << "step " << i;
    ASSERT_EQ(std::string(s2_line), m.s2_line) << "step " << i;
  }
  EXPECT_GT(rows, 300);  // the sequences reach the evaluations often
}

}  // namespace
