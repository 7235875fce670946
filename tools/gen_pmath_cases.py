#!/usr/bin/env python3
"""Reference values for the portable math library (support/pmath.*).

    python3 tools/gen_pmath_cases.py [OUT]   writes the oracle table of the
        tests (default tests/support/pmath_cases.inc): one line per case,
        {function, x, y, want, frac}, where want is the exact value rounded
        to the nearest double and frac = (exact - want) / ulp(want), so the
        test can measure the error of a result in ulps of the exact value.
    python3 tools/gen_pmath_cases.py --tables
        prints the constants and tables of support/pmath.cpp and those of the
        exponential in support/pmath_kernels.h.

Everything is computed with Python's decimal module at 50 significant
digits (70 inside the function evaluations), from the arguments' exact
binary values; integer powers and atan2 of tiny ratios, where a result can
be exactly halfway between two doubles, exactly with fractions. The case list is drawn with a fixed seed, so the output
is the same on every run.
"""

import argparse
import math
import random
from decimal import Decimal, localcontext
from fractions import Fraction

PREC = 50      # digits of the reference values
WORK = 70      # digits inside the evaluations

# ---------------------------------------------------------------- decimal


def d_pi():
    """pi by Machin's formula at the working precision."""
    with localcontext() as ctx:
        ctx.prec = WORK + 10
        return 16 * _atan_series(Decimal(1) / 5) - 4 * _atan_series(Decimal(1) / 239)


def _atan_series(x):
    """atan(x) for small |x| by its odd power series."""
    eps = Decimal(10) ** (-(WORK + 15))
    x2 = x * x
    term = x
    total = x
    n = 1
    while abs(term) > eps * abs(total):
        term = -term * x2
        n += 2
        total += term / n
    return total


def d_atan(x):
    x = Decimal(x)
    with localcontext() as ctx:
        ctx.prec = WORK + 10
        if x == 0:
            return x
        if x < 0:
            return -d_atan(-x)
        if x > 1:
            return d_pi() / 2 - d_atan(1 / x)
        # atan(x) = 2 atan(x / (1 + sqrt(1 + x^2))): halve until small.
        doublings = 0
        while x > Decimal("0.01"):
            x = x / (1 + (1 + x * x).sqrt())
            doublings += 1
        return _atan_series(x) * (2 ** doublings)


def d_expm1(w):
    """e^w - 1 without cancellation for small |w|."""
    w = Decimal(w)
    with localcontext() as ctx:
        ctx.prec = WORK + 10
        if abs(w) > Decimal("0.5"):
            return w.exp() - 1
        eps = Decimal(10) ** (-(WORK + 15))
        term = w
        total = w
        n = 1
        while abs(term) > eps * abs(total):
            n += 1
            term = term * w / n
            total += term
        return total


def d_tanh(x):
    x = Decimal(x)
    with localcontext() as ctx:
        ctx.prec = WORK + 10
        if x < 0:
            return -d_tanh(-x)
        if x > 60:
            return 1 - 2 * (-2 * x).exp()
        e = d_expm1(2 * x)
        return e / (e + 2)


def d_atan2(y, x):
    """atan2 of two finite doubles, not both zero."""
    with localcontext() as ctx:
        ctx.prec = WORK + 10
        dy, dx = Decimal(y), Decimal(x)
        if x == 0:
            return d_pi() / 2 if y > 0 else -d_pi() / 2
        t = d_atan(abs(dy) / abs(dx))
        if x < 0:
            t = d_pi() - t
        return -t if math.copysign(1.0, y) < 0 else t


def d_pow(x, y):
    """x^y for x > 0 or x < 0 with integer y (the sign is handled by the caller)."""
    with localcontext() as ctx:
        ctx.prec = WORK + 10
        ax = Decimal(abs(x))
        v = (Decimal(y) * ax.ln()).exp()
        if x < 0 and int(y) % 2 == 1:
            v = -v
        return v


def exact_value(fn, x, y):
    """The exact value as a Fraction where decimal rounding could land on a
    tie of two doubles, else None: integer powers (x^n can be exactly halfway
    between two doubles) and atan2 of tiny ratios (atan q = q - q^3/3 + ...
    with q^2 far below the 70 digits: q itself may be such a tie)."""
    if fn == "F_POW" and y == int(y) and abs(y) <= 64:
        return Fraction(x) ** int(y)
    if fn == "F_ATAN2" and x > 0 and y != 0 and abs(y) < abs(x) * 1e-30:
        q = Fraction(abs(y)) / Fraction(x)
        t = q - q ** 3 / 3 + q ** 5 / 5  # next term below 10^-210 q
        return t if y > 0 else -t
    return None


def oracle(fn, x, y):
    exact = exact_value(fn, x, y)
    if exact is not None:
        return exact
    with localcontext() as ctx:
        ctx.prec = WORK
        if fn == "F_EXP":
            v = Decimal(x).exp()
        elif fn == "F_LOG":
            v = Decimal(x).ln()
        elif fn == "F_LOG10":
            v = Decimal(x).log10()
        elif fn == "F_POW":
            v = d_pow(x, y)
        elif fn == "F_ATAN":
            v = d_atan(x)
        elif fn == "F_TANH":
            v = d_tanh(x)
        elif fn == "F_ATAN2":
            v = d_atan2(y, x)
        else:
            raise ValueError(fn)
        ctx.prec = PREC
        return +v


# ---------------------------------------------------------------- doubles


def ulp(d):
    """Spacing of the doubles at |d| (in d's binade; 2^-1074 below 2^-1021)."""
    if d == 0:
        return math.ldexp(1.0, -1074)
    m, e = math.frexp(abs(d))
    return math.ldexp(1.0, max(e - 1, -1022) - 52)


def nearest(v):
    """The double nearest to v (a Decimal or a Fraction) and (v - it) in its ulps."""
    d = float(v)  # both round correctly, denormals included
    if isinstance(v, Fraction):
        return d, float((v - Fraction(d)) / Fraction(ulp(d)))
    with localcontext() as ctx:
        ctx.prec = PREC
        frac = (v - Decimal(d)) / Decimal(ulp(d))
    return d, float(frac)


def hexd(d):
    if d == 0:
        return "-0x0p+0" if math.copysign(1.0, d) < 0 else "0x0p+0"
    return float.hex(d)


def from_bits(b):
    import struct
    return struct.unpack("<d", struct.pack("<Q", b))[0]


# ---------------------------------------------------------------- tables


def hi_lo(v):
    """v as a double and the double nearest to the rest."""
    with localcontext() as ctx:
        ctx.prec = WORK
        hi = float(v)
        lo = float(v - Decimal(hi))
        return hi, lo


def round_bits(v, bits):
    """v rounded to a double with at most `bits` significant bits."""
    v = Decimal(v)
    m, e = math.frexp(float(v))
    scale = Decimal(2) ** (bits - e)
    with localcontext() as ctx:
        ctx.prec = WORK
        n = (v * scale).to_integral_value()
        return float(n / scale)


def print_tables():
    with localcontext() as ctx:
        ctx.prec = WORK
        ln2 = Decimal(2).ln()
        pi = d_pi()
        out = []  # for support/pmath.cpp
        kernels = []  # for support/pmath_kernels.h, the exponential's

        def const(name, v, comment, to=out):
            to.append(f"constexpr double {name} = {hexd(v)};  // {comment}")

        # log: e * kLn2Hi is exact for |e| <= 2^11.
        ln2_hi = round_bits(ln2, 42)
        const("kLn2Hi", ln2_hi, "ln 2 to 42 bits")
        const("kLn2Lo", float(ln2 - Decimal(ln2_hi)), "ln 2 - kLn2Hi")
        il10_hi, il10_lo = hi_lo(1 / Decimal(10).ln())
        const("kInvLn10Hi", il10_hi, "1 / ln 10")
        const("kInvLn10Lo", il10_lo, "1 / ln 10 - kInvLn10Hi")
        # exp: n * kExpStepHi is exact for |n| <= 2^18.
        step = ln2 / 128
        step_hi = round_bits(step, 35)
        const("kExpInvStep", float(128 / ln2), "128 / ln 2", kernels)
        const("kExpStepHi", step_hi, "ln 2 / 128 to 35 bits", kernels)
        const("kExpStepLo", float(step - Decimal(step_hi)), "ln 2 / 128 - kExpStepHi", kernels)
        kernels.append("")
        for name, v, text in (("kPi", pi, "pi"), ("kHalfPi", pi / 2, "pi / 2")):
            h, l = hi_lo(v)
            const(name + "Hi", h, text + " rounded")
            const(name + "Lo", l, text + " - " + name + "Hi")
        const("kQuarterPi", float(pi / 4), "pi / 4 rounded")
        const("kThreeQuarterPi", float(3 * pi / 4), "3 pi / 4 rounded")
        out.append("")

        # Power series coefficients.
        def coef_list(name, fracs, comment, to=out):
            to.append(f"// {comment}")
            to.append(f"constexpr double {name}[{len(fracs)}] = {{")
            for f in fracs:
                to.append(f"    {hexd(float(f))},  // {f}")
            to.append("};")

        coef_list("kExpCoef", [Fraction(1, math.factorial(n)) for n in range(2, 7)],
                  "1/n! for n = 2..6", kernels)
        coef_list("kLogCoef", [Fraction((-1) ** (n + 1), n) for n in range(3, 11)],
                  "(-1)^(n+1)/n for n = 3..10")
        coef_list("kAtanCoef", [Fraction((-1) ** n, 2 * n + 1) for n in range(1, 5)],
                  "(-1)^n/(2n+1) for n = 1..4")
        coef_list("kTanhCoef", tanh_taylor(6), "tanh series: coefficients of x^3, x^5, ..., x^13")
        out.append("")

        out.append("// 2^(j/128) as hi + lo, j = 0..127.")
        out.append("const HiLoOf<double> kExp2Table[128] = {")
        for j in range(128):
            h, l = hi_lo(Decimal(2) ** (Decimal(j) / 128))
            out.append(f"    {{{hexd(h)}, {hexd(l)}}},")
        out.append("};")
        out.append("")

        out.append("// For m near j/128, j = 91..181: r ~ 128/j to 12 bits, and -ln r as hi + lo.")
        out.append("constexpr LogPoint kLogTable[91] = {")
        worst = 0.0
        for j in range(91, 182):
            r = round_bits(Decimal(128) / j, 12)
            h, l = hi_lo(-Decimal(r).ln())
            lo_m, hi_m = Fraction(2 * j - 1, 256), Fraction(2 * j + 1, 256)
            worst = max(worst, abs(float(lo_m * Fraction(r) - 1)), abs(float(hi_m * Fraction(r) - 1)))
            out.append(f"    {{{hexd(r)}, {hexd(h)}, {hexd(l)}}},  // j = {j}")
        out.append("};")
        out.append(f"// largest |m r - 1|: {worst!r} (2^{math.log2(worst):.2f})")
        out.append("")

        out.append("// atan(k/64) as hi + lo, k = 0..64.")
        out.append("constexpr HiLo kAtanTable[65] = {")
        for k in range(65):
            h, l = hi_lo(d_atan(Decimal(k) / 64))
            out.append(f"    {{{hexd(h)}, {hexd(l)}}},")
        out.append("};")
        print("// ---- support/pmath_kernels.h")
        print("\n".join(kernels))
        print("// ---- support/pmath.cpp")
        print("\n".join(out))


def tanh_taylor(count):
    """Coefficients of x^3, x^5, ... of tanh x, from the Bernoulli numbers."""
    bern = bernoulli(2 * count + 2)
    coefs = []
    for n in range(2, count + 2):
        k = 2 * n
        c = Fraction(2 ** k * (2 ** k - 1)) * bern[k] / math.factorial(k)
        coefs.append(c)
    return coefs


def bernoulli(n):
    """B_0..B_n (with B_1 = -1/2), from sum_{k<=m} C(m+1, k) B_k = 0."""
    b = [Fraction(1)]
    for m in range(1, n + 1):
        b.append(-sum(math.comb(m + 1, k) * b[k] for k in range(m)) / (m + 1))
    return b


# ---------------------------------------------------------------- cases


def log_uniform(rng, lo_exp, hi_exp):
    """A positive double with a uniformly drawn exponent and mantissa."""
    return math.ldexp(1.0 + rng.random(), rng.randint(lo_exp, hi_exp))


def random_bits_positive(rng):
    """Any positive finite double, denormals included, uniform in bits."""
    while True:
        d = from_bits(rng.getrandbits(63))
        if math.isfinite(d) and d > 0:
            return d


def cases_exp(rng):
    xs = []
    xs += [rng.uniform(-745.13, 709.78) for _ in range(300)]
    xs += [rng.uniform(-1.0, 1.0) for _ in range(80)]
    xs += [s * log_uniform(rng, -80, -1) for s in (1, -1) for _ in range(40)]
    xs += [s * math.ldexp(1.0, -k) for s in (1, -1) for k in (1, 10, 27, 52, 53, 54, 55, 60, 200, 1074)]
    xs += [rng.uniform(-745.13, -708.4) for _ in range(60)]        # denormal results
    xs += [rng.uniform(705.0, 709.78) for _ in range(30)]          # near overflow
    xs += [709.782712893383, 709.7827128933839, -745.1332191019411, -745.13321910194,
           -708.3964185322641, -708.39641853226, 0.5 * math.log(2), 1.0, -1.0, 2.0, 10.0]
    step = math.log(2) / 128                                        # table points and halfway
    xs += [k * step * 0.5 + rng.uniform(-1e-9, 1e-9) for k in range(-40, 41)]
    return [("F_EXP", x, 0.0) for x in xs]


def cases_log(fn, rng):
    xs = []
    xs += [random_bits_positive(rng) for _ in range(250)]
    xs += [log_uniform(rng, -1074, 1023) for _ in range(60)]
    xs += [from_bits(rng.getrandbits(52)) for _ in range(30)]       # denormals
    xs += [1.0 + k * 2.0 ** -52 for k in range(1, 20)]
    xs += [1.0 - k * 2.0 ** -53 for k in range(1, 20)]
    xs += [1.0 + s * log_uniform(rng, -60, -3) for s in (1, -1) for _ in range(60)]
    xs += [rng.uniform(0.70, 1.42) for _ in range(80)]
    xs += [math.sqrt(0.5) * (1 + k * 2.0 ** -52) for k in range(-3, 4)]
    xs += [math.sqrt(2.0) * (1 + k * 2.0 ** -52) for k in range(-3, 4)]
    xs += [(j + 0.5) / 128 * (1 + rng.uniform(-1e-12, 1e-12)) for j in range(90, 182, 3)]
    xs += [2.0 ** k for k in (-1074, -1073, -1022, -1021, -1, 1, 2, 1023)]
    xs += [10.0 ** k for k in range(-22, 23)]
    xs += [5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 3.0, 0.1, 7.0]
    return [(fn, x, 0.0) for x in xs]


def cases_pow(rng):
    out = []

    def add(x, y):
        with localcontext() as ctx:
            ctx.prec = 30
            if x == 0:
                return
            z = Decimal(y) * Decimal(abs(x)).ln()
            if z > Decimal("709.78") or z < Decimal("-745.13"):
                return
        out.append(("F_POW", x, y))

    for _ in range(200):
        add(rng.uniform(0.0, 10.0), rng.uniform(-30.0, 30.0))
    for _ in range(80):
        x = log_uniform(rng, -1074, 1023)
        add(x, rng.uniform(-745.0, 709.0) / math.log(x) if x != 1 else 2.0)
    for _ in range(80):                      # x near 1, y large
        x = 1.0 + rng.choice((1, -1)) * log_uniform(rng, -52, -10)
        add(x, rng.uniform(-700.0, 700.0) / math.log(x))
    for _ in range(60):                      # x off 1 by 0.4% to 30%, |y ln x| large
        x = 1.0 + rng.choice((1, -1)) * rng.uniform(1.0 / 256, 0.3)
        add(x, rng.choice((rng.uniform(600.0, 709.7), rng.uniform(-745.1, -600.0))) / math.log(x))
    for _ in range(40):                      # denormal and near-overflow results
        x = rng.uniform(0.1, 10.0)
        if abs(math.log(x)) < 1e-3:
            continue
        target = rng.choice((rng.uniform(-745.1, -708.5), rng.uniform(705.0, 709.7)))
        add(x, target / math.log(x))
    for _ in range(60):                      # negative x, integer y
        x = -rng.uniform(0.01, 20.0)
        add(x, float(rng.randint(-200, 200)))
    for _ in range(30):                      # integer powers of integers
        b = rng.randint(2, 20)
        add(float(b), float(rng.randint(-60, 60)))
    for x, y in ((2.0, 10.0), (2.0, -1074.0), (2.0, 1023.0), (10.0, 22.0), (10.0, -5.0),
                 (3.0, 0.5), (2.0, 0.5), (0.5, 1074.0), (-2.0, 3.0), (-2.0, -1073.0),
                 (1.0 + 2.0 ** -52, 2.0 ** 60), (1.0 - 2.0 ** -53, 2.0 ** 62),
                 (1.0 - 2.0 ** -53, -2.0 ** 62), (7.0, 1.0 / 3.0), (1e-300, 1.02),
                 (1e300, 1.02), (0.9, 6000.0), (1.1, -7000.0), (5e-324, 0.5), (5e-324, 0.99),
                 (134217727.0, 2.0), (-134217727.0, 2.0), (3.0, 34.0), (-3.0, 35.0)):
        add(x, y)
    return out


def cases_atan(rng):
    xs = []
    xs += [s * random_bits_positive(rng) for s in (1, -1) for _ in range(120)]
    xs += [rng.uniform(-1.0, 1.0) for _ in range(100)]
    xs += [rng.uniform(-40.0, 40.0) for _ in range(60)]
    xs += [s * log_uniform(rng, -40, -1) for s in (1, -1) for _ in range(30)]
    xs += [s * log_uniform(rng, 1, 70) for s in (1, -1) for _ in range(30)]
    xs += [(k + 0.5) / 64 * (1 + rng.uniform(-1e-12, 1e-12)) for k in range(0, 64, 2)]
    xs += [k / 64 + rng.uniform(-1e-14, 1e-14) for k in range(1, 65, 3)]
    xs += [1.0, -1.0, 1.0 + 2.0 ** -52, 1.0 - 2.0 ** -53, 2.0 ** 60, 2.0 ** 1023, 1e308,
           2.0 ** -27, 2.0 ** -1074, 2.0 ** -1022, 3.0, 0.5, 1.0 / 128]
    return [("F_ATAN", x, 0.0) for x in xs]


def cases_tanh(rng):
    xs = []
    xs += [rng.uniform(-20.0, 20.0) for _ in range(200)]
    xs += [rng.uniform(-1.0, 1.0) for _ in range(100)]
    xs += [s * log_uniform(rng, -60, -1) for s in (1, -1) for _ in range(60)]
    xs += [s * log_uniform(rng, -1074, -60) for s in (1, -1) for _ in range(15)]
    xs += [1.0 / 16 + k * 2.0 ** -56 for k in range(-4, 5)]
    xs += [rng.uniform(18.0, 19.2) for _ in range(20)]
    xs += [0.5, 1.0, 2.0, 19.0, 19.06, 19.1, 2.0 ** -28, 2.0 ** -1074, 0.55, 0.6]
    return [("F_TANH", x, 0.0) for x in xs]


def cases_atan2(rng):
    out = []

    def add(y, x):
        if x == 0 and y == 0:
            return
        out.append(("F_ATAN2", x, y))

    for _ in range(200):
        add(rng.uniform(-10.0, 10.0), rng.uniform(-10.0, 10.0))
    for _ in range(150):
        add(rng.choice((1, -1)) * random_bits_positive(rng), rng.choice((1, -1)) * random_bits_positive(rng))
    for _ in range(60):                      # |y| close to |x|
        x = rng.choice((1, -1)) * log_uniform(rng, -100, 100)
        add(x * (1 + rng.uniform(-1e-3, 1e-3)) * rng.choice((1, -1)), x)
    for _ in range(40):                      # tiny ratios, denormal results
        x = log_uniform(rng, 0, 100)
        add(rng.choice((1, -1)) * log_uniform(rng, -1074, -1022) * 2.0 ** (rng.randint(0, 40)), x)
    for _ in range(40):                      # huge ratios
        add(rng.choice((1, -1)) * log_uniform(rng, 500, 1023), rng.choice((1, -1)) * log_uniform(rng, -1074, 0))
    for y, x in ((1.0, 1.0), (-1.0, 1.0), (1.0, -1.0), (-1.0, -1.0), (3.0, 4.0), (1e-310, 1.0),
                 (1e-320, 3.0), (5e-324, 2.0), (3 * 2.0 ** -1074, 2.0), (7 * 2.0 ** -1074, 2.0),
                 (-11 * 2.0 ** -1074, 2.0), (2.0 ** -1022 + 2.0 ** -1074, 2.0), (1e308, 1e-308),
                 (1.0, 1e300), (-1.0, -1e300), (1e-300, -1.0), (2.0, 1.0), (1.0, 2.0)):
        add(y, x)
    return out


def write_cases(path):
    rng = random.Random(20240611)
    cases = []
    cases += cases_exp(rng)
    cases += cases_log("F_LOG", rng)
    cases += cases_log("F_LOG10", rng)
    cases += cases_pow(rng)
    cases += cases_atan(rng)
    cases += cases_tanh(rng)
    cases += cases_atan2(rng)
    lines = ["// Written by tools/gen_pmath_cases.py: {function, x, y, want, frac} with want the",
             "// exact value rounded to the nearest double and frac = (exact - want) / ulp(want).",
             "// For pow y is the exponent; for atan2 the call is atan2(y, x)."]
    for fn, x, y in cases:
        want, frac = nearest(oracle(fn, x, y))
        if not math.isfinite(want):
            continue
        lines.append(f"{{{fn}, {hexd(x)}, {hexd(y)}, {hexd(want)}, {hexd(frac)}}},")
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{len(lines) - 3} cases written to {path}")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(
        description="Writes the reference cases of the portable elementary functions.")
    parser.add_argument("output", nargs="?", default="tests/support/pmath_cases.inc",
                        help="the file to write (default: tests/support/pmath_cases.inc)")
    parser.add_argument("--tables", action="store_true",
                        help="print the constant tables instead of writing cases")
    args = parser.parse_args()
    if args.tables:
        print_tables()
    else:
        write_cases(args.output)
