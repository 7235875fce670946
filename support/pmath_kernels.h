// The exponential's steps, written once for pm_exp and for the loops of
// pm_exp_array: support/pmath.cpp (scalar and two-lane) and
// support/pmath_wide.cpp (four lanes, AVX2). They are templates on V, which
// is double or several doubles side by side where every operation is one
// IEEE operation per lane, so each lane takes exactly the steps of pm_exp
// and gives its bits. Only those two files include this header.
//
// Every function here has internal linkage (the unnamed namespace), and the
// header includes nothing that defines a function: pmath_wide.cpp is
// compiled for AVX2, and an AVX2 copy of a function with external linkage
// could stand in for the plain one in the rest of the program (see
// support/wide_lanes.h). The table is data, defined once in pmath.cpp.
#pragma once

#include <cstdint>

// A value carried as the unevaluated sum hi + lo, |lo| <= ulp(hi) / 2 once
// normalised. V is double, or doubles worked on side by side, where each
// lane takes exactly the steps of a double.
template <class V>
struct HiLoOf {
  V hi;
  V lo;
};

// 2^(j/128) as hi + lo, j = 0..127 (defined in pmath.cpp).
extern const HiLoOf<double> kExp2Table[128];

// pm_exp of v[0], v[1], ... four at a time, in the groups of four that fit
// in n (processors with AVX2 only, see wide_lanes_enabled); returns how
// many elements it did, a multiple of four.
int32_t pm_exp_quads(double* v, int32_t n);

namespace {

constexpr double kExpInvStep = 0x1.71547652b82fep+7;  // 128 / ln 2
constexpr double kExpStepHi = 0x1.62e42fefc0000p-8;  // ln 2 / 128 to 35 bits
constexpr double kExpStepLo = -0x1.c610ca86c3899p-44;  // ln 2 / 128 - kExpStepHi

// 1/n! for n = 2..6
constexpr double kExpCoef[5] = {
    0x1.0000000000000p-1,  // 1/2
    0x1.5555555555555p-3,  // 1/6
    0x1.5555555555555p-5,  // 1/24
    0x1.1111111111111p-7,  // 1/120
    0x1.6c16c16c16c17p-10,  // 1/720
};

// s + e == a + b exactly, for |a| >= |b| or a == 0 (Dekker).
template <class V>
inline HiLoOf<V> fast_two_sum(V a, V b) {
  const V s = a + b;
  return {s, b - (s - a)};
}

// a == hi + lo with hi holding the upper 26 bits (Veltkamp), and p + e ==
// a * b exactly (Dekker), with the constant 2^27 + 1 passed in (see
// ExpConstants); |a|, |b| < 2^995, and neither the product nor its error
// term leaves the normal range.
template <class V>
inline HiLoOf<V> split(V a, V splitter) {
  const V t = a * splitter;
  const V hi = t - (t - a);
  return {hi, a - hi};
}
template <class V>
inline HiLoOf<V> two_prod(V a, V b, V splitter) {
  const V p = a * b;
  const HiLoOf<V> as = split(a, splitter);
  const HiLoOf<V> bs = split(b, splitter);
  const V e = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
  return {p, e};
}

// The constants of the exponential's steps. For double they are literals;
// the loops of pm_exp_array build theirs once before the loop, kept in
// registers, not afresh in each pass. Neither changes any arithmetic.
template <class V>
struct ExpConstants {
  V inv_step;  // 128 / ln 2
  V shift;     // 1.5 * 2^52
  V step_hi;   // ln 2 / 128 to 35 bits
  V step_lo;
  V coef[5];   // 1/n! for n = 2..6
  V splitter;  // 2^27 + 1
};
constexpr ExpConstants<double> kExpConstants = {
    kExpInvStep, 0x1.8p52, kExpStepHi, kExpStepLo,
    {kExpCoef[0], kExpCoef[1], kExpCoef[2], kExpCoef[3], kExpCoef[4]}, 134217729.0};

// The multiple of ln 2 / 128 nearest z: z * 128 / ln 2 rounded to an
// integer (adding and taking away 1.5 * 2^52 rounds it).
template <class V>
inline V exp_steps(V zh, const ExpConstants<V>& c) {
  return (zh * c.inv_step + c.shift) - c.shift;
}

// e^(zh + zl) / 2^k = hi + lo for nd = exp_steps(zh), with t = 2^(j/128)
// the table entry of j = nd mod 128 and k = (nd - j) / 128.
//
// z = nd ln2/128 + r with |r| <= ln2/256 + tiny: zh - nd * kExpStepHi is
// exact (nd has at most 18 bits, kExpStepHi 35). e^z = 2^(nd/128) e^r and
// e^r - 1 = r + r^2/2! + ... + r^6/6! (next term below 2^-70).
template <class V>
inline HiLoOf<V> exp_kernel(V zh, V zl, V nd, V thi, V tlo, const ExpConstants<V>& c) {
  const V rh = zh - nd * c.step_hi;
  const V rl = zl - nd * c.step_lo;
  const V r = rh + rl;
  const V q = r * r * (c.coef[0] + r * (c.coef[1] + r * (c.coef[2] + r * (c.coef[3] + r * c.coef[4]))));
  // (thi + tlo) * (1 + rh + rl + q), the large products exact.
  const HiLoOf<V> p = two_prod(thi, rh, c.splitter);
  const HiLoOf<V> s = fast_two_sum(thi, p.hi);
  const V lo = s.lo + p.lo + tlo + thi * (rl + q) + tlo * (r + q);
  return fast_two_sum(s.hi, lo);
}

}  // namespace
