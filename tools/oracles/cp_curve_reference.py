#!/usr/bin/env python3
"""An independent reference for the level-10 control-point curve and its 257-wide smoothing,
checked entry for entry against the colour-data module through a probe program.

  cp_curve_reference.py PROBE [COUNT]

PROBE reads lines "n x0 y0 ... x9 y9" and answers the 4081 smoothed entries per line.

The curve: slopes s[i] = trunc((y[i] - y[i-1]) * 256 / (x[i] - x[i-1])), 0 for equal inputs;
at each level l in rising order, with k the next point: l = x[k] takes y[k]; below it (k > 0)
y[k-1] + floor((l - x[k-1]) * s[k] / 256), kept in 16 bits; levels before the first point are
0; values above 4080 are 4080. Smoothing: the ends are kept; entry m is the truncated mean of the
entries m - r .. m + r with r = min(m, 4080 - m, 128), summed directly here.
"""
import random
import subprocess
import sys

TOP = 4080


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def curve(points):
    n = len(points)
    s = [0] * n
    for i in range(1, n):
        dx = points[i][0] - points[i - 1][0]
        s[i] = 0 if dx == 0 else trunc_div((points[i][1] - points[i - 1][1]) * 256, dx)
    p = [0] * (TOP + 1)
    k = 0
    for level in range(TOP + 1):
        if k < n and level == points[k][0]:
            p[level] = points[k][1]
            k += 1
        elif 0 < k < n and level < points[k][0]:
            p[level] = (points[k - 1][1] + ((level - points[k - 1][0]) * s[k]) // 256) & 0xFFFF
        elif k == n:
            p[level] = points[-1][1]
        if p[level] > TOP:
            p[level] = TOP
    return p


def smooth(p):
    out = []
    for m in range(TOP + 1):
        r = min(m, TOP - m, 128)
        window = p[m - r:m + r + 1]
        out.append(sum(window) // len(window))
    return out


def point_sets(count):
    rng = random.Random(37)
    sets = [[(0, 0), (4080, 2048)], [(0, 0), (4080, 4080)], [(0, 4080), (4080, 0)]]
    while len(sets) < count:
        n = rng.randint(2, 10)
        inner = sorted(rng.sample(range(1, 255), n - 2))
        xs = [0] + inner + [255]
        ys = [rng.randint(0, 255) for _ in xs]
        sets.append([(16 * x, 16 * y) for x, y in zip(xs, ys)])
    return sets


def main():
    probe = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    sets = point_sets(count)
    lines = []
    for points in sets:
        padded = points + [(0, 0)] * (10 - len(points))
        lines.append(" ".join([str(len(points))] + [f"{x} {y}" for x, y in padded]))
    out = subprocess.run([probe], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         check=True).stdout.splitlines()
    if len(out) != len(sets):
        print(f"probe answered {len(out)} lines for {len(sets)} point sets")
        return 1
    for points, line in zip(sets, out):
        want = smooth(curve(points))
        got = [int(v) for v in line.split()]
        if got != want:
            m = next(i for i in range(TOP + 1) if i >= len(got) or got[i] != want[i])
            print(f"points {points}: entry {m} is {got[m] if m < len(got) else None}, "
                  f"expected {want[m]}")
            return 1
    print(f"{len(sets)} point sets agree entry for entry")
    return 0


if __name__ == "__main__":
    sys.exit(main())
