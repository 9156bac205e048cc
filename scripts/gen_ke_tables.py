#!/usr/bin/env python3
"""Makes the built-in image-enhancement curves of colour/ZvXPKE/data and checks their rules.

  gen_ke_tables.py            rewrite the data file
  gen_ke_tables.py --check    fail unless the file in the tree equals what this makes

The curves are our own: straight pieces between fixed knots.
"""
import os
import sys

import table_files

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "colour", "ZvXPKE", "data", "ke_default_curves.inc")

EVERY16 = list(range(0, 129, 16))
LUT_HI = [[18, 31, 43, 43, 43, 43, 41, 25, 7], [32, 48, 64, 64, 64, 64, 64, 41, 18],
          [51, 74, 96, 96, 96, 96, 92, 64, 30]]
LUT_LOW = [[100, 128, 128, 128, 128, 128, 76, 26, 4], [108, 128, 128, 128, 128, 128, 128, 76, 23],
           [128, 128, 128, 128, 128, 128, 128, 86, 30]]


def pieces(knots, n):
    out = []
    for t in range(n):
        for (t0, v0), (t1, v1) in zip(knots, knots[1:]):
            if t0 <= t <= t1:
                out.append(int(round(v0 + (v1 - v0) * (t - t0) / (t1 - t0))))
                break
    return out


def white_row(row):
    common = lambda i: min(64, 32 + 2 * (112 - i))
    out = []
    for i in range(128):
        if i <= 95:
            out.append(96 if row == 2 else 64)
        elif i <= 114 or row == 2:
            out.append(common(i))
        else:
            end = [-4, 0][row]
            step = [-10, -8][row]
            tail = {121 + k: end + step * k for k in range(7)}
            out.append(tail[i] if i in tail else
                       int(round(common(114) + (end - common(114)) * (i - 114) / 7)))
    return out


def make():
    hi = [pieces(list(zip(EVERY16, r)), 129) for r in LUT_HI]
    low = [pieces(list(zip(EVERY16, r)), 129) for r in LUT_LOW]
    white = [white_row(r) for r in range(3)]
    nr0 = pieces([(0, 16), (48, 16), (60, 5), (61, 2), (62, 1), (63, 0), (65, 0), (66, 1), (67, 2),
                  (80, 16), (127, 16)], 128)
    nr1 = [min(16, 2 * abs(i - 64)) for i in range(128)]
    nr2 = [16] * 128
    return hi, low, white, [nr0, nr1, nr2]


def check(hi, low, white, nr):
    errors = []
    def need(cond, what):
        if not cond:
            errors.append(what)
    for rows, samples, name in ((hi, LUT_HI, "lut_hi"), (low, LUT_LOW, "lut_low")):
        for r in range(3):
            need(len(rows[r]) == 129, f"{name} length")
            need([rows[r][i] for i in EVERY16] == samples[r], f"{name} row {r} samples")
            need(all(0 <= v <= 128 for v in rows[r]), f"{name} row {r} range")
    need(all(len(r) == 128 for r in white), "white length")
    need(all(white[r][i] == 64 for r in (0, 1) for i in range(96)), "white plateau")
    need(all(white[2][i] == 96 for i in range(96)), "white row 2 plateau")
    need(all(white[r][112] == 32 for r in range(3)), "white at 112")
    need(all(white[0][i] == white[1][i] == white[2][i] for i in range(96, 115)), "white shared")
    need(white[0][121:] == [-4, -14, -24, -34, -44, -54, -64], "white row 0 end")
    need(white[1][121:] == [0, -8, -16, -24, -32, -40, -48], "white row 1 end")
    need(white[2][127] == 2 and all(white[2][i] - white[2][i + 1] == 2 for i in range(96, 127)),
         "white row 2 end")
    need(all(w[i] >= w[i + 1] for w in white for i in range(127)), "white falls")
    need(nr[0][60:68] == [5, 2, 1, 0, 0, 0, 1, 2], "rate row 0")
    need(nr[1][60:68] == [8, 6, 4, 2, 0, 2, 4, 6], "rate row 1")
    need(all(r[0] == 16 and r[-1] == 16 and all(0 <= v <= 16 for v in r) for r in nr), "rate ends")
    need(nr[2] == [16] * 128, "rate row 2")
    return errors


def table(ctype, name, rows):
    body = ",\n".join("    " + ", ".join(str(v) for v in row) for row in rows)
    return f"static const {ctype} {name}[{len(rows) * len(rows[0])}] = {{\n{body}}};\n"


def render(hi, low, white, nr):
    return ("// Made by scripts/gen_ke_tables.py; do not edit.\n" +
            table("uint16_t", "kLutHi", hi) + table("uint16_t", "kLutLow", low) +
            table("int16_t", "kLutWhite", white) + table("int16_t", "kNoiseReductionRate1", nr))


def main():
    made = make()
    return table_files.run(OUT, check(*made), render(*made))


if __name__ == "__main__":
    sys.exit(main())
