#!/usr/bin/env python3
"""Writes the pattern sets of the training examples (examples/train/).

Every set is made here from a stated formula, with inputs and noise drawn
from the project's 15-bit generator (state = state * 214013 + 2531011 mod
2^32, draw = (state >> 16) & 0x7FFF), so the files come out the same on
every run and nothing is copied from anywhere. The files are in the matrix
text format: comment lines beginning with '#', then one row per line, the
network's inputs first and its targets after them, each value written as
"% 9.6f " like the library's own matrix writer.

Modes (one function each; add a mode by writing a function that returns
its files and listing it in MODES):

  regress   y = sin(x1) + 0.5 * x2^2 + noise, for x1, x2 uniform in [-2, 2)
            and noise uniform in [-0.05, 0.05): 2 inputs, 1 target.
            regress.pat (training, 200 rows, seed 1), regress.tst (test,
            100 rows, seed 2), regress.mon (monitor, 100 rows, seed 3).
  small     the same formula, 12 rows (seed 4): small.pat, the set of the
            leave-one-out example, small enough to train one network per
            pattern in a moment.
  approx    a small set of the same formula for the Approximate example:
            approx.pat (40 rows, seed 4).

  subset    y = x^2 + noise, for x uniform in [-1, 1) and noise uniform in
            [-0.05, 0.05): 1 input, 1 target. subset.pat (24 rows, seed 4),
            the small set of the pattern-subset search (model.cmd).

Usage: tools/make_train_data.py [--out DIR] [MODE ...]
  writes the files of the given modes (all modes by default) into DIR
  (default: examples/train of this tree).
"""

import argparse
import math
import os
import sys


class Rand15:
    """The project's 15-bit generator (support/random.h: srand15, rand15)."""

    MAX = 0x7FFF

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def draw(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF

    def uniform(self, lo, hi):
        """lo + (hi - lo) * u with u = draw / 32768 in [0, 1)."""
        return lo + (hi - lo) * self.draw() / (Rand15.MAX + 1.0)


def matrix_text(title, lines, rows):
    """A matrix file: '#' comment lines, then one "% 9.6f " field per value."""
    out = ["# %s\n" % line for line in [title] + lines]
    for row in rows:
        out.append("".join("% 9.6f " % v for v in row) + "\n")
    return "".join(out)


def regress_rows(seed, count):
    rng = Rand15(seed)
    rows = []
    for _ in range(count):
        x1 = rng.uniform(-2.0, 2.0)
        x2 = rng.uniform(-2.0, 2.0)
        noise = rng.uniform(-0.05, 0.05)
        rows.append((x1, x2, math.sin(x1) + 0.5 * x2 * x2 + noise))
    return rows


def regress():
    """Smooth two-input regression: training, test and monitor sets."""
    formula = [
        "y = sin(x1) + 0.5 * x2^2 + noise; x1, x2 uniform in [-2, 2),",
        "noise uniform in [-0.05, 0.05), drawn in that order per row from the",
        "15-bit generator seeded with %d. Columns: x1 x2 y.",
        "Written by tools/make_train_data.py regress.",
    ]
    sets = [("regress.pat", "training", 1, 200),
            ("regress.tst", "test", 2, 100),
            ("regress.mon", "monitor", 3, 100)]
    files = {}
    for name, role, seed, count in sets:
        lines = [formula[0], formula[1], formula[2] % seed, formula[3]]
        files[name] = matrix_text("regress %s set, %d rows" % (role, count), lines,
                                  regress_rows(seed, count))
    return files


def seed4_lines(mode):
    return [
        "y = sin(x1) + 0.5 * x2^2 + noise; x1, x2 uniform in [-2, 2),",
        "noise uniform in [-0.05, 0.05), drawn in that order per row from the",
        "15-bit generator seeded with 4. Columns: x1 x2 y.",
        "Written by tools/make_train_data.py %s." % mode,
    ]


def small():
    """The regress formula on 12 rows: the leave-one-out example's set."""
    return {"small.pat": matrix_text("regress formula, leave-one-out set, 12 rows",
                                     seed4_lines("small"), regress_rows(4, 12))}


def approx():
    """A small set of the regress formula for incremental approximation."""
    return {"approx.pat": matrix_text("approx set, 40 rows", seed4_lines("approx"),
                                      regress_rows(4, 40))}


def subset():
    """Small one-input set for the pattern-subset search: 24 rows."""
    rng = Rand15(4)
    rows = []
    for _ in range(24):
        x = rng.uniform(-1.0, 1.0)
        noise = rng.uniform(-0.05, 0.05)
        rows.append((x, x * x + noise))
    lines = [
        "y = x^2 + noise; x uniform in [-1, 1), noise uniform in [-0.05, 0.05),",
        "drawn in that order per row from the 15-bit generator seeded with 4.",
        "Columns: x y. Written by tools/make_train_data.py subset.",
    ]
    return {"subset.pat": matrix_text("subset training set, 24 rows", lines, rows)}


MODES = {
    "regress": regress,
    "small": small,
    "approx": approx,
    "subset": subset,
}


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(
        prog="make_train_data.py",
        description="Writes the pattern sets of the training examples from stated formulas "
                    "with noise from the project's 15-bit generator.",
        epilog="modes: " + ", ".join(
            "%s (%s)" % (name, fn.__doc__.strip()) for name, fn in MODES.items()))
    parser.add_argument("--out", default=os.path.join(here, "..", "examples", "train"),
                        help="folder to write into (default: examples/train)")
    parser.add_argument("modes", nargs="*", metavar="MODE",
                        help="data sets to write (default: all)")
    args = parser.parse_args(argv)
    for mode in args.modes:
        if mode not in MODES:
            parser.error("unknown mode %r (modes: %s)" % (mode, ", ".join(MODES)))
    os.makedirs(args.out, exist_ok=True)
    for mode in args.modes or list(MODES):
        for name, text in MODES[mode]().items():
            path = os.path.join(args.out, name)
            with open(path, "w", newline="\n") as f:
                f.write(text)
            print("wrote %s" % os.path.normpath(path))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
