// Prints the bits of the portable math functions (support/pmath.h) for a
// fixed set of a few thousand arguments, one call per line:
//   <function> <x bits> <y bits> <result bits>
// Built natively and with both mingw-w64 compilers, the outputs must be
// identical: the Windows builds run under wine. With --crt the C runtime's
// functions are printed instead, which shows that the comparison does see
// the runtimes' last-bit differences.
//
// Built as pmath-check by every build of the tree; tools/pmath-compare.sh runs
// the three builds and compares them.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "support/pmath.h"
#include "tools/tool_args.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// splitmix64: integer steps only, the same sequence everywhere.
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
  // A finite double of the given sign with its exponent uniform in
  // [lo, hi] (-1023 gives denormals) and a random mantissa.
  double exponent_range(int32_t lo, int32_t hi, bool negative) {
    const int32_t e = lo + static_cast<int32_t>(next() % static_cast<uint64_t>(hi - lo + 1));
    const uint64_t b = (static_cast<uint64_t>(e + 1023) << 52) | (next() >> 12);
    return std::bit_cast<double>(b | (negative ? uint64_t{1} << 63 : 0));
  }
  bool coin() { return (next() & 1) != 0; }
};

enum Fn { F_EXP, F_LOG, F_LOG10, F_POW, F_ATAN, F_TANH, F_ATAN2, kFnCount };
constexpr const char* kNames[kFnCount] = {"exp", "log", "log10", "pow", "atan", "tanh", "atan2"};

bool use_crt = false;

double call(Fn fn, double x, double y) {
  if (use_crt) {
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
  }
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
  return 0.0;
}

void put_bits(double v, char* out) {
  const uint64_t b = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 16; ++i) out[i] = "0123456789ABCDEF"[(b >> (60 - 4 * i)) & 0xF];
}

void emit(Fn fn, double x, double y) {
  char line[80];
  const size_t n = std::strlen(kNames[fn]);
  std::memcpy(line, kNames[fn], n);
  char* p = line + n;
  *p++ = ' ';
  put_bits(x, p);
  p += 16;
  *p++ = ' ';
  put_bits(y, p);
  p += 16;
  *p++ = ' ';
  put_bits(call(fn, x, y), p);
  p += 16;
  *p++ = '\n';
  std::fwrite(line, 1, static_cast<size_t>(p - line), stdout);
}

// Arguments spread over each function's range, its hard regions included.
void draw(Fn fn, Draws& r, double* x, double* y) {
  *y = 0.0;
  const bool a = r.coin();
  switch (fn) {
    case F_EXP:
      *x = a ? r.uniform(-745.2, 709.8) : r.exponent_range(-60, 0, r.coin());
      break;
    case F_LOG:
    case F_LOG10:
      *x = a ? r.exponent_range(-1023, 1023, false) : r.uniform(0.5, 2.0);
      break;
    case F_POW:
      *x = a ? r.exponent_range(-100, 100, false) : 1.0 + r.uniform(-0.01, 0.01);
      *y = r.uniform(-745.0, 709.0) / pm_log(*x);
      if (r.next() % 8 == 0) {  // negative x, integer y
        *x = -*x;
        if (*y > -0x1p31 && *y < 0x1p31) *y = static_cast<double>(static_cast<int32_t>(*y));
      }
      break;
    case F_ATAN:
      *x = a ? r.exponent_range(-1023, 1023, r.coin()) : r.uniform(-4.0, 4.0);
      break;
    case F_TANH:
      *x = a ? r.uniform(-20.0, 20.0) : r.exponent_range(-40, 0, r.coin());
      break;
    case F_ATAN2:
      if (a) {
        *x = r.exponent_range(-1023, 1023, r.coin());
        *y = r.exponent_range(-1023, 1023, r.coin());
      } else {
        *x = r.uniform(-1.0, 1.0);
        *y = r.uniform(-1.0, 1.0);
      }
      break;
    case kFnCount:
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // LF line ends, as natively
#endif
  const char usage[] =
      "usage: pmath-check [--crt]\n"
      "Prints <function> <x bits> <y bits> <result bits> for a fixed set of arguments of\n"
      "the portable elementary functions; --crt: of the C runtime's functions instead.\n";
  if (int rc = tool_check_args(argc, argv, usage, {"--crt"}); rc >= 0) return rc;
  if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "--crt") != 0)) {
    std::fputs(usage, stderr);
    return 2;
  }
  use_crt = argc == 2;
  constexpr double kInf = __builtin_inf();
  const double specials[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 0x1p-1074, -0x1p-1074, 0x1p-1022,
                             0x1.fffffffffffffp+1023, kInf, -kInf, 709.78, -745.13, 1e-300, 3.0};
  for (int f = 0; f < kFnCount; ++f) {
    const Fn fn = static_cast<Fn>(f);
    for (double x : specials) {
      if (fn == F_POW || fn == F_ATAN2) {
        for (double y : specials) emit(fn, x, y);
      } else {
        emit(fn, x, 0.0);
      }
    }
    Draws r{0xC0FFEE00u + static_cast<uint64_t>(f)};
    for (int i = 0; i < 600; ++i) {
      double x, y;
      draw(fn, r, &x, &y);
      emit(fn, x, y);
    }
  }
  return 0;
}
