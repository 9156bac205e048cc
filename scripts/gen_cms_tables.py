#!/usr/bin/env python3
"""Makes the matching engine's fixed tables in colour/QEMVX/data and checks their rules.

  gen_cms_tables.py            rewrite the data file
  gen_cms_tables.py --check    fail unless the file in the tree equals what this makes

Every WORD table is a power curve scaled so that the three tables summed for one output add up
to at most 4095: any sum of three entries then indexes the 4096-entry 0.6 power table, black
gives 0 and white 255. The sRGB grey shares hand out one unit per input step to the channel
furthest behind its share, so the three shares always add up to the input value.
"""
import os
import sys

import table_files

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "colour", "QEMVX", "data", "cms_tables.inc")


def rnd(x):
    """Rounds halves up, as the tables do."""
    return int(x + 0.5)


def power_curve(weight, exponent):
    return [rnd(weight * (v / 255) ** exponent) for v in range(256)]


BY_GAMMA06 = [rnd(255 * (i / 4095) ** 0.6) for i in range(4096)]
KWT_GREY = {c: power_curve(4095 * w / 16, 5 / 3) for c, w in (("R", 5), ("G", 9), ("B", 2))}
SRGB_GREY = {c: power_curve(w, 2.2) for c, w in (("R", 895.33), ("G", 2634.65), ("B", 565.0))}
MATRIX_WEIGHTS = [[2750.299, 1208.569, 136.1], [47.353, 3945.196, 102.414],
                  [73.711, 302.443, 3718.789]]
MATRIX = {f"{i}{j}": power_curve(MATRIX_WEIGHTS[i][j], 2.2) for i in range(3) for j in range(3)}
GAMMA_EXPONENTS = [1.0, 1.4, 1.8, 2.2]
GAMM = [[rnd(255 * (v / 255) ** g) for v in range(256)] for g in GAMMA_EXPONENTS]
GREY_SHARE_ENDS = (53, 184, 18)


def grey_shares():
    shares = [[0] * 256 for _ in range(3)]
    for v in range(1, 256):
        behind = [GREY_SHARE_ENDS[c] * v / 255 - shares[c][v - 1] for c in range(3)]
        pick = max(range(3), key=lambda c: behind[c])
        for c in range(3):
            shares[c][v] = shares[c][v - 1] + (1 if c == pick else 0)
    return shares


SHARES = grey_shares()


def check():
    errors = []

    def rule(ok, text):
        if not ok:
            errors.append(text)

    def non_decreasing(name, table):
        rule(table[0] == 0, f"{name} starts at {table[0]}")
        rule(all(a <= b for a, b in zip(table, table[1:])), f"{name} falls")

    rule(BY_GAMMA06[0] == 0 and BY_GAMMA06[1] == 2 and BY_GAMMA06[2048] == 168
         and BY_GAMMA06[4095] == 255, "byGamma06 samples")
    non_decreasing("byGamma06", BY_GAMMA06)
    for name, tables, ends in (("KWT grey", KWT_GREY, (1280, 2303, 512)),
                               ("sRGB KWT grey", SRGB_GREY, (895, 2635, 565))):
        for c, end in zip("RGB", ends):
            non_decreasing(f"{name} {c}", tables[c])
            rule(tables[c][255] == end, f"{name} {c} ends at {tables[c][255]}")
        rule(sum(tables[c][255] for c in "RGB") == 4095, f"{name} ends do not add up to 4095")
    ends = [[2750, 1209, 136], [47, 3945, 102], [74, 302, 3719]]
    for i, row_sum in zip(range(3), (4095, 4094, 4095)):
        for j in range(3):
            non_decreasing(f"matrix {i}{j}", MATRIX[f"{i}{j}"])
            rule(MATRIX[f"{i}{j}"][255] == ends[i][j], f"matrix {i}{j} end")
        rule(sum(MATRIX[f"{i}{j}"][255] for j in range(3)) == row_sum, f"matrix row {i} sum")
    for c, end in zip(range(3), GREY_SHARE_ENDS):
        non_decreasing(f"grey share {c}", SHARES[c])
        rule(all(b - a <= 1 for a, b in zip(SHARES[c], SHARES[c][1:])), f"grey share {c} jumps")
        rule(SHARES[c][255] == end, f"grey share {c} ends at {SHARES[c][255]}")
    rule(all(SHARES[0][v] + SHARES[1][v] + SHARES[2][v] == v for v in range(256)),
         "grey shares do not add up to the value")
    samples = {64: (13, 46, 5), 128: (27, 92, 9), 192: (40, 138, 14)}
    for v, want in samples.items():
        got = tuple(SHARES[c][v] for c in range(3))
        rule(got == want, f"grey shares at {v} are {got}")
    rule(GAMM[3][128] == 56 and GAMM[1][128] == 97, "gamma curve samples")
    rule(GAMM[0] == list(range(256)), "gamma curve 0 is not the identity")
    return errors


def array(ctype, name, values, per_line=16):
    lines = [f"static const {ctype} {name}[{len(values)}] = {{"]
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def render():
    parts = ["// Made by scripts/gen_cms_tables.py; do not edit."]
    parts.append(array("uint8_t", "byGamma06", BY_GAMMA06))
    for c in "RGB":
        parts.append(array("uint16_t", f"wKWTRGBtoKWTGray_Gamma{c}", KWT_GREY[c]))
    for c in "RGB":
        parts.append(array("uint16_t", f"wsRGBtoKWTGray_Gamma{c}", SRGB_GREY[c]))
    for key, table in MATRIX.items():
        parts.append(array("uint16_t", f"wsRGBtoKWTRGB_Mtx{key}", table))
    parts.append(array("uint8_t", "sRGB2sGray", SHARES[0] + SHARES[1] + SHARES[2]))
    rows = [array("uint8_t", "", curve)[len("static const uint8_t [256] = "):-1] for curve in GAMM]
    parts.append('extern "C" const uint8_t Gamm[4][256] = {\n' + ",\n".join(rows) + "};")
    return "\n".join(parts) + "\n"


def main():
    return table_files.run(OUT, check(), render())


if __name__ == "__main__":
    sys.exit(main())
