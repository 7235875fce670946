#!/usr/bin/env python3
"""Writes examples/data.txt: a small instrument data file for trying the
converter filters with the stand-in host.

Every line is built here field by field from the record layouts that the
data-line decoder reads (records/decode.cpp): a record type in two hex
digits, then hex fields at fixed character positions. The sample values come
from a simple sensor model (a conductance that drifts slowly and follows the
heater temperature), turned back into the raw ADC counts that the instrument
would send, so the converted rows show plausible numbers.

The file holds, in time order, 10 seconds apart from 15 March 2021 08:00 UTC:
  - pulse records 0xAB, 0xCC, 0xCD, long 0xCE/0xCF (read as 0xCC/0xCD) and
    short 0xCE/0xCF (no device id, time text at 8);
  - stepped records 0xBB/0xBC and short 0xEB/0xEC (4 digits a sample with
    the heater code in the top six bits);
  - long 0xEB/0xEC records (sine heater, 64 samples of 3 digits);
  - sine-heater records 0xF0 to 0xF2 and 0x80 to 0x8F (one sensor a line,
    the sensor index in the low two bits of the type);
  - ratio records 0x4x and raw records 0x6x (sine heater, range factor by
    the low nibble);
  - step records 0x16 with two and three channels;
  - one line behind the bracketed 20-character prefix and the >D: and >S:
    markers, one behind >D: alone, one behind >S: alone;
  - comment lines, and the two concentration marks "# set_conc(1;2)" and
    "# set_conc(2;4)".

Run from anywhere:  python3 tools/make_example_data.py  [output path]
Standard library only; the output is the same on every run.
"""

import argparse
import math
import os

START = 1615795200  # 15 March 2021 08:00:00 UTC
STEP = 10           # seconds between lines
DEVICE = 0x0012A3F7
SUPPLY_MV = 3350.0


class Clock:
    def __init__(self):
        self.t = START
        self.number = 0

    def tick(self):
        self.t += STEP
        self.number += 1
        return self.t


def h(value, digits):
    """value as exactly `digits` upper-case hex digits (two's complement)."""
    value &= (1 << (4 * digits)) - 1
    return "%0*X" % (digits, value)


def time_text(t):
    """hhmmssddMMyy of a Unix time (UTC)."""
    days, rest = divmod(t, 86400)
    hh, rest = divmod(rest, 3600)
    mm, ss = divmod(rest, 60)
    # Civil date from a day count (proleptic Gregorian).
    z = days + 719468
    era = z // 146097
    doe = z - era * 146097
    yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
    doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
    mp = (5 * doy + 2) // 153
    d = doy - (153 * mp + 2) // 5 + 1
    m = mp + 3 if mp < 10 else mp - 9
    y = yoe + era * 400 + (1 if m <= 2 else 0)
    return "%02d%02d%02d%02d%02d%02d" % (hh, mm, ss, d, m, y % 100)


def status(battery, wa=False):
    return h((0x80 if wa else 0) | (battery & 0x7F), 2)


def climate(n):
    """Relative humidity (percent) and temperature (degrees C) of line n."""
    rh = 45 + int(round(6 * math.sin(n / 7.0)))
    t = 22 + int(round(1.5 * math.sin(n / 11.0)))
    return h(rh, 2), h(t, 2)


def raw_for_conductance(g_us, load_ohm, full_scale_mv):
    """ADC count that reads back as conductance g_us across load_ohm."""
    gr = g_us * load_ohm / 1e6
    v = SUPPLY_MV * gr / (1.0 + gr)
    return max(1, min(4095, int(round(v * 4096.0 / full_scale_mv))))


def raw_for_ratio(ratio, full_scale_mv, factor):
    """ADC count that reads back as the ratio factor / v (v in volts)."""
    v = factor / ratio
    return max(1, min(4094, int(round(v * 4095.0 / (full_scale_mv / 1000.0)))))


def sensor_conductance(sensor, heater_c, n):
    """A metal-oxide sensor: conductance rises with the heater temperature."""
    base = (12.0, 35.0, 80.0)[sensor % 3] * (1.0 + 0.02 * math.sin(n / 5.0))
    return base * math.exp((heater_c - 250.0) / 90.0)


SINE = [round(math.sin(2 * math.pi * k / 32), 3) for k in range(32)]


def sine_heater(tc, td, i):
    t = int(tc + SINE[i % 32] * td)
    return 0 if t < 104 else min(t, 355)


def tc_field(tc):
    """The heater centre field: 256 to 355 are sent as 0x00 to 0x63."""
    return h(tc - 256 if tc >= 256 else tc, 2)


# ---- layouts --------------------------------------------------------------

def pulse_samples(count, n):
    # Channel 0 on 220 kOhm, channels 1 and 2 on 4990 ohms, full scale 4095.
    out = ""
    for i in range(count):
        load = 220000.0 if i % 3 == 0 else 4990.0
        g = sensor_conductance(i % 3, 250 + 10 * (i // 3), n)
        out += h(raw_for_conductance(g, load, 4095.0), 3)
    return out


def line_ab(c):
    n = c.number
    rh, t = climate(n)
    line = ("AB" + status(96) + "0" + h(n, 3) + h(DEVICE, 8) + time_text(c.t) + rh + t
            + pulse_samples(21, n))
    assert len(line) == 95
    return line


def line_cc(c, type_):
    n = c.number
    rh, t = climate(n)
    line = (h(type_, 2) + status(95) + h(n, 4) + h(DEVICE, 8) + time_text(c.t) + rh + t
            + pulse_samples(21, n))
    assert len(line) >= 77
    return line


def line_ce_short(c, type_):
    n = c.number
    rh, t = climate(n)
    line = h(type_, 2) + status(95) + h(n, 4) + time_text(c.t) + rh + t + pulse_samples(17, n)
    assert 69 <= len(line) <= 76
    return line


def stepped_samples(count, n, channel0_load, full_scale):
    # Heater codes step through the cycle; 4 digits: code in bits 10-15,
    # count / 4 in bits 0-9.
    out = ""
    for i in range(count):
        code = 25 + 5 * (i // 3)  # 200, 220, ... degrees C
        heater = 100 + 4 * code
        load = channel0_load if i % 3 == 0 else 4990.0
        g = sensor_conductance(i % 3, heater, n)
        raw = raw_for_conductance(g, load, full_scale)
        out += h((code << 10) | min(1023, raw // 4), 4)
    return out


def line_stepped(c, type_, count):
    n = c.number
    rh, t = climate(n)
    low = type_ in (0xBB, 0xEB)
    line = (h(type_, 2) + status(94) + "0" + h(n, 3) + h(DEVICE, 8) + h(c.t, 8) + rh + t
            + stepped_samples(count, n, 220000.0 if low else 4990.0, 3300.0))
    assert len(line) >= 16 and (type_ not in (0xEB, 0xEC) or len(line) < 120)
    return line


def sine_samples(count, tc, td, n, sensor, to_raw):
    out = ""
    for i in range(count):
        heater = sine_heater(tc, td, i) or 104
        out += h(to_raw(sensor_conductance(sensor, heater, n)), 3)
    return out


def line_eb_long(c, type_):
    n = c.number
    rh, t = climate(n)
    tc, td, fr = 250, 100, 32
    samples = sine_samples(64, tc, td, n, 0, lambda g: raw_for_conductance(g, 4990.0, 3000.0))
    line = (h(type_, 2) + status(93) + "0" + h(n, 3) + h(DEVICE, 8) + h(c.t, 8) + rh + t
            + tc_field(tc) + h(td, 2) + h(fr, 2) + samples)
    assert len(line) >= 120
    return line


def line_sine(c, type_, wa=False):
    """0xF0-0xF2 and 0x8x: conductance on the channel-0 load resistance."""
    n = c.number
    rh, t = climate(n)
    sensor = type_ & 3
    tc, td, fr = 230 + 20 * sensor, 80, 32
    if type_ & 0xF0 == 0x80:
        full_scale = 3000.0 if type_ & 8 else 4095.0
        load = 220000.0 if type_ & 4 else 4990.0
    else:
        full_scale, load = 3300.0, 4990.0
    samples = sine_samples(32, tc, td, n, sensor,
                           lambda g: raw_for_conductance(g, load, full_scale))
    return (h(type_, 2) + status(92, wa) + h(DEVICE, 8) + h(c.t, 8) + rh + t
            + tc_field(tc) + h(td, 2) + h(fr, 2) + samples)


RANGE_FACTORS = [1, 2, 4, 8, 16, 32, 64, 128, 256, 504]


def line_ratio(c, type_):
    """0x4x: resistance ratio, 0x6x: raw / 70; full scale 3300."""
    n = c.number
    rh, t = climate(n)
    tc, td, fr = 240, 110, 16
    factor = RANGE_FACTORS[type_ & 15]
    if type_ & 0xF0 == 0x40:
        to_raw = lambda g: raw_for_ratio(factor * 40.0 / g, 3300.0, factor)
    else:
        to_raw = lambda g: min(4095, int(round(70 * g / 2.0)))
    samples = sine_samples(32, tc, td, n, 1, to_raw)
    return (h(type_, 2) + status(91) + h(DEVICE, 8) + h(c.t, 8) + rh + t
            + tc_field(tc) + h(td, 2) + h(fr, 2) + samples)


def line_step_record(c, channels, aux):
    """0x16: three 4-digit samples a channel, value = count * 5.12 / 4095."""
    n = c.number
    samples = ""
    for ch in range(channels):
        for k in range(3):
            volts = 0.8 + 0.35 * ch + 0.1 * k + 0.05 * math.sin(n / 3.0)
            samples += h(int(round(volts * 4095 / 5.12)), 4)
    line = "16" + h(DEVICE, 8) + h(c.t, 8) + h(aux, 2) + h(channels, 2) + samples
    assert len(samples) <= 127
    return line


def prefix(c):
    """The bracketed 20-character prefix: '[' at 0, '>' at 10, ']' at 19."""
    text = time_text(c.t)
    p = ("[" + text[6:8] + "." + text[8:10] + "." + text[10:12] + " "
         + ">" + text[0:2] + ":" + text[2:4] + ":" + text[4:6] + "]")
    assert len(p) == 20 and p[0] == "[" and p[10] == ">" and p[19] == "]"
    return p


# ---- the file ---------------------------------------------------------------

HEADER = """\
# Example instrument data for the converter filters.
# Made by tools/make_example_data.py from the record layouts of the data-line
# decoder; sample counts come from a simple sensor model. Not measured data.
# Lines starting with '#' are comments; two of them mark changes of the
# two gas concentrations.
"""


def build():
    c = Clock()
    lines = []

    def add(make, *args, **kw):
        c.tick()
        lines.append(make(c, *args, **kw))

    lines.append("# pulse records")
    for _ in range(3):
        add(line_ab)
    add(line_cc, 0xCC)
    add(line_cc, 0xCD)
    add(line_cc, 0xCE)            # long: read as 0xCC
    add(line_cc, 0xCF)            # long: read as 0xCD
    add(line_ce_short, 0xCE)
    add(line_ce_short, 0xCF)

    lines.append("# stepped records")
    for _ in range(2):
        add(line_stepped, 0xBB, 24)
    add(line_stepped, 0xBC, 24)
    add(line_stepped, 0xEB, 20)   # short 0xEB: read like 0xBB
    add(line_stepped, 0xEC, 20)

    lines.append("# long 0xEB/0xEC records")
    add(line_eb_long, 0xEB)
    add(line_eb_long, 0xEB)
    add(line_eb_long, 0xEC)

    lines.append("# sine-heater records, one sensor a line")
    for _ in range(2):
        for ty in (0xF0, 0xF1, 0xF2):
            add(line_sine, ty)
    add(line_sine, 0xF0, wa=True)
    # S0 and S2 lines 10 s apart: the sinoid-pair estimators pair them.
    for ty in (0x80, 0x82, 0x81, 0x8C):
        add(line_sine, ty)

    lines.append("# ratio (0x4x) and raw (0x6x) records")
    for ty in (0x41, 0x43, 0x41):
        add(line_ratio, ty)
    lines.append("# set_conc(1;2)")
    for ty in (0x60, 0x62, 0x60):
        add(line_ratio, ty)
    for ty in (0xF0, 0xF1, 0xF2, 0x41):
        add(line_sine if ty != 0x41 else line_ratio, ty)
    lines.append("# set_conc(2;4)")

    lines.append("# step records")
    add(line_step_record, 2, 0x01)
    add(line_step_record, 3, 0x02)
    add(line_step_record, 2, 0x01)

    lines.append("# prefix and markers")
    c.tick()
    lines.append(prefix(c) + " \t>D:>S:" + line_stepped(c, 0xBB, 24))
    c.tick()
    lines.append(">D:" + line_sine(c, 0xF1))
    c.tick()
    lines.append(">S:" + line_ab(c))
    return HEADER + "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(
        description="Writes the example instrument data file (the same on every run).")
    parser.add_argument("output", nargs="?", default=os.path.join(here, "..", "examples", "data.txt"),
                        help="the file to write (default: examples/data.txt of the tree)")
    out = parser.parse_args().output
    text = build()
    with open(out, "w", newline="\n") as f:
        f.write(text)
    print("wrote %s (%d lines)" % (os.path.normpath(out), text.count("\n")))


if __name__ == "__main__":
    main()
