#!/usr/bin/env python3
"""Makes the built-in tone-adjustment tables of colour/TNL/data and checks their rules.

  gen_tnl_tables.py            rewrite the data file
  gen_tnl_tables.py --check    fail unless the file in the tree equals what this makes

The tables are our own. The balance grid takes its target colour from the border of the square:
a point is carried out along its direction from the centre to the border, whose colours run
green, yellow, red, magenta, blue, cyan around it. The strength grows with the square distance
from the centre. The lightness strength and the curves are monotone cubics through fixed knots.
"""
import os
import sys

import table_files

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "colour", "TNL", "data", "tnl_tables.inc")

W = 21
R = 10

LA_KNOTS = [(0, 0), (16, 71), (32, 103), (48, 127), (64, 147), (80, 165), (96, 181), (112, 195),
            (128, 209), (144, 222), (160, 234), (176, 245), (191, 256), (192, 255), (208, 244),
            (224, 232), (240, 220), (256, 207), (272, 194), (288, 179), (304, 163), (320, 145),
            (336, 125), (352, 101), (368, 69), (379, 32), (380, 26), (381, 18), (382, 0)]
CURVE_LEVELS = [0, 32, 64, 96, 128, 160, 192, 224, 255]
CURVES = {
    "hil": [0, 111, 146, 172, 193, 211, 227, 242, 255],
    "dal": [0, 1, 9, 24, 48, 83, 129, 186, 255],
    "hic": [0, 2, 16, 54, 128, 202, 240, 254, 255],
    "loc": [0, 73, 96, 113, 128, 142, 160, 183, 255],
}


def border_colour(x, y):
    """(red, green) share on the border point (x, y), max(|x|, |y|) == R."""
    if y >= R - 1e-9:
        r = (x + R) / (4 * R)
        return r, 1 - r
    if y <= -R + 1e-9:
        return (x + R) / (4 * R), 0.0
    if x <= -R + 1e-9:
        return 0.0, (y + R) / (2 * R)
    if y >= 0:
        return 1 - y / (2 * R), y / (2 * R)
    return 1 + y / (2 * R), 0.0


def lerp_knots(knots, t):
    for (t0, v0), (t1, v1) in zip(knots, knots[1:]):
        if t0 <= t <= t1:
            return v0 + (v1 - v0) * (t - t0) / (t1 - t0)
    raise ValueError(t)


def display_border_strength(x, y):
    if y >= R - 1e-9:
        return lerp_knots([(-R, 0.4), (R, 0.7)], x)
    if y <= -R + 1e-9:
        return lerp_knots([(-R, 0.6), (R, 0.5)], x)
    if x <= -R + 1e-9:
        return lerp_knots([(-R, 0.6), (0, 0.6), (R, 0.4)], y)
    return lerp_knots([(-R, 0.5), (0, 0.3), (R, 0.7)], y)


def grids(display):
    rmap, gmap, vmap = [], [], []
    for row in range(W):
        for col in range(W):
            x, y = col - R, R - row
            d = max(abs(x), abs(y))
            if d == 0:
                r = g = v = 0.0
            else:
                bx, by = x * R / d, y * R / d
                r, g = border_colour(bx, by)
                top = display_border_strength(bx, by) if display else 0.7
                v = top * (d / R) ** 1.5
            rmap.append(round(r, 3))
            gmap.append(round(g, 3))
            vmap.append(round(v, 3))
    return rmap, gmap, vmap


def monotone_cubic(knots, n):
    """Fritsch-Carlson interpolation through knots, sampled at 0..n-1 and rounded."""
    xs = [k[0] for k in knots]
    ys = [k[1] for k in knots]
    h = [xs[i + 1] - xs[i] for i in range(len(xs) - 1)]
    s = [(ys[i + 1] - ys[i]) / h[i] for i in range(len(h))]
    m = [s[0]] + [0.0] * (len(xs) - 2) + [s[-1]]
    for i in range(1, len(xs) - 1):
        if s[i - 1] * s[i] > 0:
            w1, w2 = 2 * h[i] + h[i - 1], h[i] + 2 * h[i - 1]
            m[i] = (w1 + w2) / (w1 / s[i - 1] + w2 / s[i])
    out = []
    for t in range(n):
        i = max(j for j in range(len(h)) if xs[j] <= t) if t < xs[-1] else len(h) - 1
        u = (t - xs[i]) / h[i]
        h00, h10 = 2 * u**3 - 3 * u**2 + 1, u**3 - 2 * u**2 + u
        h01, h11 = -2 * u**3 + 3 * u**2, u**3 - u**2
        v = h00 * ys[i] + h10 * h[i] * m[i] + h01 * ys[i + 1] + h11 * h[i] * m[i + 1]
        out.append(int(round(v)))
    return out


def make():
    la = monotone_cubic(LA_KNOTS, 383)
    curves = {k: monotone_cubic(list(zip(CURVE_LEVELS, v)), 256) for k, v in CURVES.items()}
    return grids(False), grids(True), la, curves


def check(printer, display, la, curves):
    errors = []
    def need(cond, what):
        if not cond:
            errors.append(what)
    (pr, pg, pv), (dr, dg, dv) = printer, display
    need(pr == dr and pg == dg, "sets differ outside the strength grid")
    centre = R * W + R
    need(pr[centre] == pg[centre] == pv[centre] == dv[centre] == 0, "centre not neutral")
    for i in range(W * W):
        need(0 <= pr[i] and 0 <= pg[i] and pr[i] + pg[i] <= 1 + 1e-9, f"shares at {i}")
        need(0 <= pv[i] <= 0.7 and 0 <= dv[i] <= 0.7, f"strength at {i}")
    for c in range(W):
        need(abs(pr[c] - c * 0.025) < 1e-9 and abs(pg[c] - (1 - c * 0.025)) < 1e-9, "row 0")
        need(pv[c] == 0.7, "row 0 strength")
        need(pg[20 * W + c] == 0 and abs(pr[20 * W + c] - c * 0.025) < 1e-9, "row 20")
        if c != R:
            need((pr[R * W + c], pg[R * W + c]) == ((0, 0.5) if c < R else (1, 0)), "row 10")
    need([pv[R * W + c] for c in range(0, 11, 2)] == [0.7, 0.501, 0.325, 0.177, 0.063, 0], "row 10 strength")
    need(dv[0] == 0.4 and dv[20] == 0.7 and dv[R * W] == 0.6 and dv[R * W + 20] == 0.3, "display strength")
    need(len(la) == 383 and la[0] == 0 and la[-1] == 0 and max(la) == 256 and min(la) >= 0, "la range")
    need(la[-4:] == [32, 26, 18, 0], "la end")
    for x, v in LA_KNOTS:
        need(la[x] == v, f"la at {x}")
    peak = la.index(256)
    need(all(a <= b for a, b in zip(la[:peak], la[1:peak + 1])), "la rises to the peak")
    need(all(a >= b for a, b in zip(la[peak:], la[peak + 1:])), "la falls after the peak")
    for name, curve in curves.items():
        need(curve[0] == 0 and curve[255] == 255, f"{name} ends")
        need(all(a <= b for a, b in zip(curve, curve[1:])), f"{name} monotone")
        need([curve[x] for x in CURVE_LEVELS] == CURVES[name], f"{name} samples")
    return errors


def floats(name, values):
    body = ",\n".join("    " + ", ".join(f"{v:.3f}f" for v in values[i:i + W])
                      for i in range(0, len(values), W))
    return f"{body}"


def ints(values, per_line=16):
    return ",\n".join("    " + ", ".join(str(v) for v in values[i:i + per_line])
                      for i in range(0, len(values), per_line))


def render(printer, display, la, curves):
    parts = ["// Made by scripts/gen_tnl_tables.py; do not edit.\n"]
    for idx, name in enumerate(["kRmap", "kGmap", "kVmap"]):
        parts.append(f"static const float {name}[2][441] = {{\n  {{\n{floats(name, printer[idx])}\n  }},\n"
                     f"  {{\n{floats(name, display[idx])}\n  }}}};\n")
    parts.append(f"static const uint32_t kLaTbl[2][383] = {{\n  {{\n{ints(la)}\n  }},\n  {{\n{ints(la)}\n  }}}};\n")
    for name in ["hil", "dal", "hic", "loc"]:
        c = ints(curves[name])
        parts.append(f"static const uint8_t k{name.capitalize()}Tbl[2][256] = {{\n  {{\n{c}\n  }},\n  {{\n{c}\n  }}}};\n")
    return "".join(parts)


def main():
    made = make()
    return table_files.run(OUT, check(*made), render(*made))


if __name__ == "__main__":
    sys.exit(main())
