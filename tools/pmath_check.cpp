// Prints the bits of the portable math functions (support/pmath.h) for a
// fixed set of a few thousand arguments, one call per line, and of
// pm_exp_array's results on spans of them (function "exp_array", y 0):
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
#include "tests/support/pmath_draws.h"
#include "tools/tool_args.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using namespace pmath_draws;

bool use_crt = false;

double call(Fn fn, double x, double y) { return use_crt ? call_crt(fn, x, y) : call_pmath(fn, x, y); }

void put_bits(double v, char* out) {
  const uint64_t b = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 16; ++i) out[i] = "0123456789ABCDEF"[(b >> (60 - 4 * i)) & 0xF];
}

void emit_result(const char* name, double x, double y, double result) {
  char line[80];
  const size_t n = std::strlen(name);
  std::memcpy(line, name, n);
  char* p = line + n;
  *p++ = ' ';
  put_bits(x, p);
  p += 16;
  *p++ = ' ';
  put_bits(y, p);
  p += 16;
  *p++ = ' ';
  put_bits(result, p);
  p += 16;
  *p++ = '\n';
  std::fwrite(line, 1, static_cast<size_t>(p - line), stdout);
}

void emit(Fn fn, double x, double y) { emit_result(kFnNames[fn], x, y, call(fn, x, y)); }

// pm_exp_array (or the C runtime's exp, one call each) on spans of 1 to 13
// of the arguments, so that every path of its loops is compared too.
void emit_exp_array(const double* args, int count) {
  double span[13];
  int at = 0;
  for (int len = 1; at < count; len = len % 13 + 1) {
    const int n = len < count - at ? len : count - at;
    for (int i = 0; i < n; ++i) span[i] = args[at + i];
    if (use_crt) {
      for (int i = 0; i < n; ++i) span[i] = std::exp(span[i]);
    } else {
      pm_exp_array(span, n);
    }
    for (int i = 0; i < n; ++i) emit_result("exp_array", args[at + i], 0.0, span[i]);
    at += n;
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
      double x = 0.0, y = 0.0;
      draw_args(fn, r, &x, &y);
      emit(fn, x, y);
    }
  }
  constexpr int kArrayArgs = 1200;
  static double args[kArrayArgs];
  int count = 0;
  for (double x : specials) args[count++] = x;
  Draws r{0xC0FFEEA0u};
  while (count < kArrayArgs) {
    double y = 0.0;
    draw_args(F_EXP, r, &args[count++], &y);
  }
  emit_exp_array(args, count);
  return 0;
}
