#!/usr/bin/env python3
"""Makes the built-in halftone tables of colour/CMLIB32/data and checks their rules.

  gen_halftone_tables.py            rewrite the data files
  gen_halftone_tables.py --check    fail unless the files in the tree equal what this makes

The tables are our own: clustered-dot orders from a spot function, thresholds spread evenly over
the range so that the share of set output levels follows the input level.
"""
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "colour", "CMLIB32", "data")

MONO_1BIT_ROW0 = [81, 155, 243, 249, 253, 238, 182, 101, 86, 158, 243, 249, 254, 239, 184, 106]
RND_ROW0 = [15, -15, 0, 0, -9, 9, -3, 3, -6, 6, -14, 14, -16, 16, 1, -1,
            5, -5, -7, 7, 2, -2, -13, 13, 16, -16, -14, 14, 1, -1, 8, -8]
MAX8 = 254


def cell_order(side, plane):
    """Cells of one side x side plane, lightest first: a clustered dot of period 8 whose centre
    moves per plane, the four 8 x 8 tiles of a 16 x 16 plane taking turns."""
    shift = [0, 2, 4, 6][plane]
    tile_turn = [[0, 2], [3, 1]]
    def key(cell):
        y, x = divmod(cell, side)
        u = 2 * math.pi * ((x + shift) % 8 + 0.5) / 8
        v = 2 * math.pi * ((y + shift // 2) % 8 + 0.5) / 8
        spot = -(math.cos(u) + math.cos(v))
        turn = tile_turn[(y // 8) % 2][(x // 8) % 2] if side == 16 else 0
        return (round(spot, 9), turn, cell)
    return sorted(range(side * side), key=key)


def plane_thresholds(side, levels, plane):
    """levels ascending thresholds per cell, all of them spread evenly over 0..254."""
    cells = side * side
    total = cells * levels
    out = [[0] * levels for _ in range(cells)]
    for rank, cell in enumerate(cell_order(side, plane)):
        for j in range(levels):
            out[cell][j] = (j * cells + rank) * (MAX8 + 1) // total
    return out


def mono_1bit():
    """The mono 1-bit plane with its fixed first row; the other cells take what is left of an
    even spread, in cell order."""
    pool = sorted(g * (MAX8 + 1) // 256 for g in range(256))
    for v in MONO_1BIT_ROW0:
        nearest = min(pool, key=lambda p: (abs(p - v), p))
        pool.remove(nearest)
    cells = [[0] for _ in range(256)]
    for x, v in enumerate(MONO_1BIT_ROW0):
        cells[x][0] = v
    rest = [c for c in cell_order(16, 0) if c >= 16]
    for cell, v in zip(rest, sorted(pool)):
        cells[cell][0] = v
    return cells


def with_exceptions(cells):
    """Four cells whose later thresholds dip one below an earlier one, as the printers expect."""
    picks = [(5, [7]), (18, [3, 4]), (40, [11]), (61, [5, 6])]
    for cell, slots in picks:
        for s in slots:
            cells[cell][s] = cells[cell][slots[0] - 1] - 1
    return cells


def screen(cell, level):
    """Output value of one cell: the 4-bit search, or the count of thresholds below."""
    t = cell
    if len(t) != 15:
        return sum(1 for v in t if level > v)
    s = level
    if not s > t[0]:
        return 0
    if s > t[7]:
        if s > t[11]:
            if s > t[13]:
                return 15 if s > t[14] else 14
            return 13 if s > t[12] else 12
        if s > t[9]:
            return 11 if s > t[10] else 10
        return 9 if s > t[8] else 8
    if s > t[3]:
        if s > t[5]:
            return 7 if s > t[6] else 6
        return 5 if s > t[4] else 4
    if not s > t[1]:
        return 1
    return 3 if s > t[2] else 2


def check_plane(name, cells, levels, allowed_dips):
    dips = 0
    for cell in cells:
        assert len(cell) == levels, name
        assert all(0 <= v <= MAX8 for v in cell), f"{name}: value out of range"
        bad = [k for k in range(1, levels) if cell[k] < max(cell[:k])]
        if bad:
            dips += 1
            assert all(max(cell[:k]) - cell[k] == 1 for k in bad), f"{name}: dip above 1"
            assert len(bad) <= 2, f"{name}: more than two dips in a cell"
    assert dips == allowed_dips, f"{name}: {dips} cells out of order"
    last = -1.0
    for level in range(256):
        tone = sum(screen(c, level) for c in cells) / (len(cells) * levels)
        assert tone >= last, f"{name}: tone falls at {level}"
        assert abs(tone - level / 255) <= 0.05, f"{name}: tone {tone:.3f} at {level}"
        last = tone


def tables():
    out = {}
    out["Dither_Mono_1bit"] = ([mono_1bit()], 16, 1, 0)
    out["Dither_Mono_2bit"] = ([plane_thresholds(16, 3, 0)], 16, 3, 0)
    out["Dither_Mono_4bit"] = ([with_exceptions(plane_thresholds(8, 15, 0))], 8, 15, 4)
    out["Dither_Color_1bit"] = ([plane_thresholds(16, 1, p) for p in range(4)], 16, 1, 0)
    out["Dither_Color_2bit"] = ([plane_thresholds(16, 3, p) for p in range(4)], 16, 3, 0)
    out["Dither_Color_4bit"] = ([plane_thresholds(8, 15, p) for p in range(4)], 8, 15, 0)
    return out


def random_pattern():
    rng = random.Random(0x5EED)
    rows = [RND_ROW0]
    for _ in range(31):
        pairs = [rng.randint(0, 16) for _ in range(16)]
        row = []
        for v in pairs:
            row += [v, -v] if rng.random() < 0.5 else [-v, v]
        rows.append(row)
    # Make sure every value occurs in the generated rows: plant the missing ones pairwise.
    seen = {v for r in rows[1:] for v in r}
    missing = sorted({abs(v) for v in range(-16, 17) if v not in seen})
    for k, v in enumerate(missing):
        rows[1 + k][0:2] = [v, -v]
    return rows


def check_pattern(rows):
    assert rows[0] == RND_ROW0
    assert len(rows) == 32 and all(len(r) == 32 for r in rows)
    assert all(sum(r) == 0 for r in rows), "a row does not sum to 0"
    assert all(-16 <= v <= 16 for r in rows for v in r)
    assert {v for r in rows[1:] for v in r} == set(range(-16, 17)), "a value is missing"


def render():
    files = {}
    lines = ["// Made by scripts/gen_halftone_tables.py; do not edit."]
    for name, (planes, side, levels, dips) in tables().items():
        for p, plane in enumerate(planes):
            check_plane(f"{name}[{p}]", plane, levels, dips)
        flat = [v for plane in planes for cell in plane for v in cell]
        body = ",\n".join("    " + ", ".join(str(v) for v in flat[i:i + 24])
                          for i in range(0, len(flat), 24))
        lines.append(f"ZV_HT_TABLE({name}, {len(planes)}, {side}, {levels},\n{body})")
        # High quality: the same screen on the 10-bit scale.
        wide = [v * 4 for v in flat]
        body = ",\n".join("    " + ", ".join(str(v) for v in wide[i:i + 24])
                          for i in range(0, len(wide), 24))
        lines.append(f"ZV_HT_TABLE_HQ({name}HQ, {len(planes)}, {side}, {levels},\n{body})")
    files["ht_default_matrices.inc"] = "\n".join(lines) + "\n"
    rows = random_pattern()
    check_pattern(rows)
    body = "\n".join("    {" + ", ".join(str(v) for v in r) + "}," for r in rows)
    files["ed_random_pattern.inc"] = ("// Made by scripts/gen_halftone_tables.py; do not edit.\n"
                                       + body + "\n")
    return files


def main():
    check = "--check" in sys.argv[1:]
    status = 0
    for name, text in render().items():
        path = os.path.join(DATA, name)
        if check:
            with open(path) as f:
                if f.read() != text:
                    print(f"{path} differs from what the generator makes", file=sys.stderr)
                    status = 1
        else:
            os.makedirs(DATA, exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
    return status


if __name__ == "__main__":
    sys.exit(main())
