// The portable elementary functions as one table, and the fixed sequence of
// random arguments that both their test (tests/support/test_pmath.cpp) and
// pmath-check (tools/pmath_check.cpp, compared across the platforms) feed
// them. The draws use integer steps, exact scalings and pm_log alone, so they
// are the same on every platform.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "support/pmath.h"

namespace pmath_draws {

enum Fn { F_EXP, F_LOG, F_LOG10, F_POW, F_ATAN, F_TANH, F_ATAN2, kFnCount };
constexpr const char* kFnNames[kFnCount] = {"exp", "log", "log10", "pow", "atan", "tanh", "atan2"};

// The function fn of pmath.h; atan2 is called as atan2(y, x), pow as x^y.
inline double call_pmath(Fn fn, double x, double y) {
  switch (fn) {
    case F_EXP: return pm_exp(x);
    case F_LOG: return pm_log(x);
    case F_LOG10: return pm_log10(x);
    case F_POW: return pm_pow(x, y);
    case F_ATAN: return pm_atan(x);
    case F_TANH: return pm_tanh(x);
    case F_ATAN2: return pm_atan2(y, x);
    case kFnCount: break;
  }
  return __builtin_nan("");
}

// The C runtime's function of the same name, for comparison only.
inline double call_crt(Fn fn, double x, double y) {
  switch (fn) {
    case F_EXP: return std::exp(x);
    case F_LOG: return std::log(x);
    case F_LOG10: return std::log10(x);
    case F_POW: return std::pow(x, y);
    case F_ATAN: return std::atan(x);
    case F_TANH: return std::tanh(x);
    case F_ATAN2: return std::atan2(y, x);
    case kFnCount: break;
  }
  return __builtin_nan("");
}

// splitmix64: a fixed sequence of arguments on every run and platform.
struct Draws {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
  double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
  // Any finite double with the sign given, uniform in its bits.
  double any_bits(bool negative) {
    for (;;) {
      const double d = std::bit_cast<double>((next() >> 1) | (negative ? uint64_t{1} << 63 : 0));
      if (std::isfinite(d)) return d;
    }
  }
  // 2^e (1 + f) with e uniform in [lo, hi].
  double log_uniform(int32_t lo, int32_t hi) {
    return std::ldexp(1.0 + unit(), lo + static_cast<int32_t>(next() % static_cast<uint64_t>(hi - lo + 1)));
  }
  bool coin() { return (next() & 1) != 0; }
};

// One random argument pair for fn, spread over the ranges where the results
// are finite and interesting, the hard regions included.
inline void draw_args(Fn fn, Draws& r, double* x, double* y) {
  const bool a = r.coin();
  *x = 0.0;
  *y = 0.0;
  switch (fn) {
    case F_EXP:
      *x = a ? r.uniform(-745.2, 709.8) : (r.coin() ? -1.0 : 1.0) * r.log_uniform(-60, 0);
      break;
    case F_LOG:
    case F_LOG10:
      *x = a ? r.any_bits(false) : r.uniform(0.5, 2.0);
      break;
    case F_POW: {
      // y ln x, the argument of the exponential, spread over its range; with
      // x off 1 by 0.4% to 30% and |y ln x| large the tail of ln x matters.
      double z = r.uniform(-745.0, 709.0);
      if (a) {
        *x = r.log_uniform(-100, 100);
      } else if (r.coin()) {
        *x = 1.0 + r.uniform(-0.01, 0.01);
      } else {
        *x = 1.0 + (r.coin() ? -1.0 : 1.0) * r.uniform(1.0 / 256, 0.3);
        z = r.coin() ? r.uniform(600.0, 709.0) : r.uniform(-745.0, -600.0);
      }
      *y = z / pm_log(*x);
      if (r.next() % 8 == 0) {  // negative x, integer y
        *x = -*x;
        *y = std::round(*y);
      }
      break;
    }
    case F_ATAN:
      *x = a ? r.any_bits(r.coin()) : r.uniform(-4.0, 4.0);
      break;
    case F_TANH:
      *x = a ? r.uniform(-20.0, 20.0) : (r.coin() ? -1.0 : 1.0) * r.log_uniform(-40, 0);
      break;
    case F_ATAN2:
      if (a) {
        *x = r.any_bits(r.coin());
        *y = r.any_bits(r.coin());
      } else {
        *x = r.uniform(-1.0, 1.0);
        *y = r.uniform(-1.0, 1.0);
      }
      break;
    case kFnCount:
      break;
  }
}

}  // namespace pmath_draws
