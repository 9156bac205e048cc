#!/usr/bin/env python3
"""Makes the 256-entry constant tables of the patch calibration module and checks their rules.

  gen_calib_tables.py            rewrite colourdata/ipt_calib_tables.inc
  gen_calib_tables.py --check    fail unless the file in the tree equals what this makes

Only a few leading values and the end values of these tables are fixed; the rest is ours. Each
row is a straight-line fit through its fixed points (knots), rounded half up, so a row rises
wherever its knots rise and never falls.
"""
import os

import table_files

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "colourdata", "ipt_calib_tables.inc")


def prefix(values):
    return [(i, v) for i, v in enumerate(values)]


def row(knots):
    out = []
    for t in range(256):
        for (t0, v0), (t1, v1) in zip(knots, knots[1:]):
            if t0 <= t <= t1:
                out.append(int((v0 * (t1 - t) + v1 * (t - t0)) / (t1 - t0) + 0.5))
                break
        else:
            out.append(knots[-1][1])
    return out


# Reading of a Dhalf patch -> density; both sets hold the same rows.
DHALF_DENS = [
    row(prefix([0, 0, 1, 2]) + [(255, 227)]),
    row([(0, 0), (255, 211)]),
    row([(0, 0), (255, 237)]),
    row([(0, 0), (255, 253)]),
]
# Density -> 12-bit level of the target response; it reaches 4080 at the colour's standard
# maximum density (Y 163, M 169, C 172, K 170).
DENS_TO_LEVEL = [
    row(prefix([0, 36, 72, 112]) + [(163, 4080)]),
    row([(0, 0), (169, 4080)]),
    row([(0, 0), (172, 4080)]),
    row([(0, 0), (170, 4080)]),
]
VELTRA_DENS = [row([(0, 0), (255, 255)]) for _ in range(4)]
DMAX_PREDICTION = [
    row(prefix([0, 3, 6, 9]) + [(255, 238)]),
    row([(0, 0), (255, 244)]),
    row([(0, 0), (255, 250)]),
    row([(0, 0), (255, 248)]),
]
DHALF_DENS_T586 = [
    [row(prefix([0, 1, 2, 3, 4, 5, 6, 6]) + [(255, 255)])] + [row([(0, 0), (255, 255)])] * 3,
    [row(prefix([0, 1, 2, 2, 3, 4, 5, 6]) + [(255, 255)])] +
    [row([(0, 0), (128, 126), (255, 255)])] * 3,
]
DENS_TO_LEVEL_T586 = [row(prefix([0, 24, 72, 104, 140]) + [(255, 4080)])] + \
    [row([(0, 0), (255, 4080)])] * 3


def check():
    errors = []

    def need(cond, what):
        if not cond:
            errors.append(what)

    def rising(name, rows, top):
        for i, r in enumerate(rows):
            need(len(r) == 256, f"{name}[{i}] has 256 entries")
            need(all(a <= b for a, b in zip(r, r[1:])), f"{name}[{i}] never falls")
            need(0 <= min(r) and max(r) <= top, f"{name}[{i}] inside 0..{top}")

    rising("Dhalf_dens", DHALF_DENS, 255)
    need(DHALF_DENS[0][:4] == [0, 0, 1, 2], "Dhalf_dens Y begins 0, 0, 1, 2")
    need([r[255] for r in DHALF_DENS] == [227, 211, 237, 253], "Dhalf_dens end values")
    rising("DensityToLevel", DENS_TO_LEVEL, 4080)
    need(DENS_TO_LEVEL[0][:4] == [0, 36, 72, 112], "DensityToLevel Y begins 0, 36, 72, 112")
    need(all(r[254] == 4080 for r in DENS_TO_LEVEL), "DensityToLevel reaches 4080 before 255")
    rising("VELTRAliteDens", VELTRA_DENS, 255)
    rising("DmaxPrediction", DMAX_PREDICTION, 255)
    need(DMAX_PREDICTION[0][:4] == [0, 3, 6, 9] and DMAX_PREDICTION[0][255] == 238,
         "DmaxPrediction Y runs 0, 3, 6, 9 ... 238")
    for s in range(2):
        rising(f"Dhalf_dens_T586[{s}]", DHALF_DENS_T586[s], 255)
        need(all(r[0] == 0 and r[255] == 255 for r in DHALF_DENS_T586[s]),
             f"Dhalf_dens_T586[{s}] runs 0 .. 255")
    need(DHALF_DENS_T586[0][0][:8] == [0, 1, 2, 3, 4, 5, 6, 6], "T586 set 0 Y start")
    need(DHALF_DENS_T586[1][0][:8] == [0, 1, 2, 2, 3, 4, 5, 6], "T586 set 1 Y start")
    rising("DensityToLevel_T586", DENS_TO_LEVEL_T586, 4080)
    need(DENS_TO_LEVEL_T586[0][:5] == [0, 24, 72, 104, 140], "T586 level Y start")
    need(all(r[0] == 0 and r[255] == 4080 for r in DENS_TO_LEVEL_T586), "T586 levels 0 .. 4080")
    return errors


def rows_text(rows, indent):
    pad = " " * indent
    out = []
    for r in rows:
        lines = []
        for i in range(0, 256, 16):
            lines.append(pad + "    " + ", ".join(str(v) for v in r[i:i + 16]) + ",")
        out.append(pad + "{\n" + "\n".join(lines) + "\n" + pad + "},")
    return "\n".join(out)


def table(name, shape, rows_of_sets):
    body = "\n".join(rows_of_sets)
    return f"ZV_EXPORT_C const IptWord {name}{shape} = {{\n{body}\n}};\n"


def make():
    def sets(*rowsets):
        return ["    {\n" + rows_text(r, 8) + "\n    }," for r in rowsets]

    parts = [
        "// Made by scripts/gen_calib_tables.py; edit the generator, not this file.\n",
        table("IPTCalibDhalf_densTable", "[2][4][256]", sets(DHALF_DENS, DHALF_DENS)),
        table("IPTCalibDensityToDesityLevelTable", "[4][256]", [rows_text(DENS_TO_LEVEL, 4)]),
        table("IPTCalibVELTRAliteDensTable", "[4][256]", [rows_text(VELTRA_DENS, 4)]),
        table("IPTCalibDmaxDensityPredictionTable", "[4][256]",
              [rows_text(DMAX_PREDICTION, 4)]),
        table("IPTCalibDhalf_densTable_T586", "[2][4][256]", sets(*DHALF_DENS_T586)),
        table("IPTCalibDensityToDensityLevelTable_T586", "[4][256]",
              [rows_text(DENS_TO_LEVEL_T586, 4)]),
    ]
    return "\n".join(parts)


if __name__ == "__main__":
    raise SystemExit(table_files.run(OUT, check(), make()))
