#!/usr/bin/env python3
"""Makes the gamma curves of the software toner-ratio limit and checks their rules.

  gen_soft_tor_tables.py            rewrite colourdata/soft_tor_tables.inc
  gen_soft_tor_tables.py --check    fail unless the file in the tree equals what this makes

Each curve is a monotone cubic through its sample values at inputs 0, 32, 64, 128, 192 and 255
(the shared helper of gen_tnl_tables.py). Rules: every curve rises from 0 to 255 without falling,
passes through its samples, and each upper curve lies within 3 levels of the inverse of its under
curve.
"""
import os

import table_files
from gen_tnl_tables import monotone_cubic

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "colourdata", "soft_tor_tables.inc")

INPUTS = [0, 32, 64, 128, 192, 255]
# Colours C, M, Y, K.
SAMPLES = {
    "default_under": [[0, 18, 38, 85, 152, 255], [0, 18, 39, 88, 154, 255],
                      [0, 21, 43, 94, 162, 255], [0, 21, 44, 98, 166, 255]],
    "default_upper": [[0, 55, 102, 171, 219, 255], [0, 53, 98, 169, 218, 255],
                      [0, 49, 91, 163, 215, 255], [0, 48, 90, 159, 212, 255]],
    "model_under": [[0, 20, 43, 95, 163, 255], [0, 17, 38, 85, 151, 255],
                    [0, 17, 37, 86, 151, 255], [0, 17, 35, 82, 147, 255]],
    "model_upper": [[0, 48, 90, 160, 213, 255], [0, 54, 100, 171, 220, 255],
                    [0, 54, 100, 170, 221, 255], [0, 57, 104, 175, 221, 255]],
}


def curves(name):
    return [monotone_cubic(list(zip(INPUTS, s)), 256) for s in SAMPLES[name]]


def check(made):
    errors = []
    for name, rows in made.items():
        for c, row in enumerate(rows):
            if row[0] != 0 or row[255] != 255 or any(a > b for a, b in zip(row, row[1:])):
                errors.append(f"{name}[{c}] rises from 0 to 255")
            if [row[x] for x in INPUTS] != SAMPLES[name][c]:
                errors.append(f"{name}[{c}] passes through its samples")
    for pair in ("default", "model"):
        for c in range(4):
            under, upper = made[pair + "_under"][c], made[pair + "_upper"][c]
            inverse = [min(x for x in range(256) if under[x] >= v) for v in range(256)]
            if max(abs(upper[v] - inverse[v]) for v in range(256)) > 3:
                errors.append(f"{pair} upper[{c}] within 3 levels of the inverse of under")
    return errors


def flat(rows):
    values = [v for row in rows for v in row]
    lines = ["    " + ", ".join(str(v) for v in values[i:i + 16]) + "," for i in range(0, 1024, 16)]
    return "\n".join(lines)


def make(made):
    out = ["// Made by scripts/gen_soft_tor_tables.py; edit the generator, not this file.", ""]
    for name, key, kind in [
        ("SoftTOR_UnderGamma", "default_under", "uint8_t"),
        ("SoftTOR_UpperGamma", "default_upper", "uint8_t"),
        ("SoftTOR_UnderGamma_PELMORAST", "model_under", "uint8_t"),
        ("SoftTOR_UpperGamma_PELMORAST", "model_upper", "uint8_t"),
        ("SoftTOR_UnderGamma_BROSKEL", "model_under", "uint8_t"),
        ("SoftTOR_UpperGamma_BROSKEL", "model_upper", "uint8_t"),
        ("preLut_Default", "default_under", "uint32_t"),
        ("postLut_Default", "default_upper", "uint32_t"),
    ]:
        out.append(f"ZV_EXPORT_C const {kind} {name}[4 * 256] = {{")
        out.append(flat(made[key]))
        out.append("};")
        out.append("")
    return "\n".join(out)


if __name__ == "__main__":
    made = {name: curves(name) for name in SAMPLES}
    raise SystemExit(table_files.run(OUT, check(made), make(made)))
