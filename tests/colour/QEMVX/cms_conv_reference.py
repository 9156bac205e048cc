#!/usr/bin/env python3
"""An independent reference of the matching engine's finishing converters: the grey formulas,
the KWT conversions and the device-RGB look-up (16-node grid, tetrahedral interpolation, colour
cache) written from their rules, compared with the converters on random colours in every order.

  cms_conv_reference.py PROBE [COUNT]
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "scripts"))
import gen_cms_tables as t  # noqa: E402  (the tables are data; the rules below are ours)


def kwt_grey_of_srgb(r, g, b):
    return t.BY_GAMMA06[t.SRGB_GREY["R"][r] + t.SRGB_GREY["G"][g] + t.SRGB_GREY["B"][b]]


def kwt_grey_of_kwt(r, g, b):
    return t.BY_GAMMA06[t.KWT_GREY["R"][r] + t.KWT_GREY["G"][g] + t.KWT_GREY["B"][b]]


def srgb_share_grey(r, g, b):
    return t.SHARES[0][r] + t.SHARES[1][g] + t.SHARES[2][b]


def kwt_rgb(r, g, b):
    m = t.MATRIX
    return tuple(t.BY_GAMMA06[m[f"{i}0"][r] + m[f"{i}1"][g] + m[f"{i}2"][b]] for i in range(3))


def lut_lookup(lut, rgb):
    """Tetrahedral interpolation: corners stepped in the order of falling weights."""
    node = [v // 17 for v in rgb]
    nxt = [min(n + 1, 15) for n in node]
    w = [v % 17 for v in rgb]
    order = sorted(range(3), key=lambda c: -w[c])
    corner = list(node)
    corners, weights = [tuple(corner)], [17 - w[order[0]]]
    for step, c in enumerate(order):
        corner[c] = nxt[c]
        corners.append(tuple(corner))
        weights.append(w[c] - (w[order[step + 1]] if step < 2 else 0))
    out = []
    for ch in range(3):
        s = sum(wt * lut[cr + 16 * cg + 256 * cb][ch] for wt, (cr, cg, cb) in zip(weights, corners))
        out.append(s // 17)
    return tuple(out)


GREYS = {
    "sRGBtoKWTGray": lambda lut, r, g, b: kwt_grey_of_srgb(r, g, b),
    "KWTRGBtoKWTGray": lambda lut, r, g, b: kwt_grey_of_kwt(r, g, b),
    "dRGBtodGray": lambda lut, r, g, b: srgb_share_grey(r, g, b),
    "sRGBtodGray": lambda lut, r, g, b: lut_bytes(lut)[srgb_share_grey(r, g, b)],
    "sRGBtoGray": lambda lut, r, g, b: (21 * r + 72 * g + 7 * b) // 100,
    "NTSCTEMStoGray": lambda lut, r, g, b: (30 * r + 59 * g + 11 * b) // 100,
    "NTSCPCLtoGray": lambda lut, r, g, b: (5 * r + 9 * g + 2 * b) >> 4,
    "NewNTSCPCLtoGray": lambda lut, r, g, b: t.GAMM[1][(5 * r + 9 * g + 2 * b) >> 4],
    "AverageGray": lambda lut, r, g, b: (r + g + b) // 3,
}
GREYS["sRGBtodGray_2"] = GREYS["sRGBtodGray"]
COPY_FOURTH = {"sRGBtoGray", "NTSCTEMStoGray", "NTSCPCLtoGray", "AverageGray"}
CONVERTERS = ([("3", n) for n in ["sRGBtodRGB", "sRGBtodRGB_2", "sRGBtoKWTRGB", "sRGBtoKWTGray",
                                  "KWTRGBtoKWTGray", "dRGBtodGray", "sRGBtodGray", "sRGBtodGray_2",
                                  "sRGBtoGray", "NTSCTEMStoGray", "NTSCPCLtoGray", "AverageGray"]]
              + [("1", n) for n in ["sRGBtoKWTGray", "KWTRGBtoKWTGray", "sRGBtoGray",
                                    "NTSCTEMStoGray", "NTSCPCLtoGray", "NewNTSCPCLtoGray",
                                    "dRGBtodGray", "sRGBtodGray", "sRGBtodGray_2", "AverageGray"]])

# The unused fourth byte of every node in the probe's table.
FOURTH_NODE_BYTE = 0x77
_LUT_BYTES = {}


def lut_bytes(lut):
    key = id(lut)
    if key not in _LUT_BYTES:
        _LUT_BYTES[key] = [byte for node in lut for byte in (*node, FOURTH_NODE_BYTE)]
    return _LUT_BYTES[key]


def rgb_of_word(word, r_low):
    low, mid, high = word & 0xFF, word >> 8 & 0xFF, word >> 16 & 0xFF
    return (low, mid, high) if r_low else (high, mid, low)


def word_of_rgb(rgb, r_low, keep):
    r, g, b = rgb
    low, high = (r, b) if r_low else (b, r)
    return (keep & 0xFF000000) | low | g << 8 | high << 16


class Device:
    """Device RGB with the converters' colour cache."""

    def __init__(self, lut):
        self.lut, self.cache = lut, {}

    def __call__(self, key, rgb):
        index = rgb[0] + (rgb[1] >> 1) + 2 * rgb[2]
        held = self.cache.get(index, (0, (0, 0, 0)))
        if held[0] == key:
            return held[1]
        out = lut_lookup(self.lut, rgb)
        self.cache[index] = (key, out)
        return out


def expected(channels, name, order, lut, colours):
    r_low = order == (0 if channels == "3" else 3)
    size = 4 if order in (2, 5) else 3
    singles, line = [], []
    device = Device(lut)
    for word in colours:
        rgb = rgb_of_word(word, r_low)
        if name.startswith("sRGBtodRGB"):
            singles.append(word_of_rgb(device(word, rgb), r_low, word))
        elif name == "sRGBtoKWTRGB":
            singles.append(word_of_rgb(kwt_rgb(*rgb), r_low, word))
        else:
            grey = GREYS[name](lut, *rgb)
            singles.append(grey | grey << 8 | grey << 16 if channels == "3" else grey)
    device = Device(lut)
    for word in colours:
        pixel = list(struct.pack("<I", word)[:size])
        rgb = (pixel[0], pixel[1], pixel[2]) if r_low else (pixel[2], pixel[1], pixel[0])
        if channels == "1":
            line.append(GREYS[name](lut, *rgb))
            continue
        if name.startswith("sRGBtodRGB"):
            out = device(rgb[0] | rgb[1] << 8 | rgb[2] << 16, rgb)
            fourth = 0xEE
        elif name == "sRGBtoKWTRGB":
            out, fourth = kwt_rgb(*rgb), pixel[3] if size == 4 else None
        else:
            grey = GREYS[name](lut, *rgb)
            out = (grey, grey, grey)
            fourth = pixel[3] if size == 4 and name in COPY_FOURTH else 0xEE
        bytes_ = [out[0], out[1], out[2]] if r_low else [out[2], out[1], out[0]]
        if size == 4:
            bytes_.append(fourth)
        line.extend(bytes_)
    return singles, bytes(line)


def main():
    probe = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    rnd = random.Random(11)
    lut = [tuple(rnd.randrange(256) for _ in range(3)) for _ in range(4096)]
    colours = [rnd.randrange(1 << 32) for _ in range(count)]
    colours[:4] = [0, 0xFF000000, 0x00FFFFFF, 0x12000000]
    with tempfile.TemporaryDirectory() as tmp:
        lut_path, colour_path, out_path = (os.path.join(tmp, n) for n in ("lut", "in", "out"))
        with open(lut_path, "wb") as f:
            f.write(b"".join(struct.pack("<I", r | g << 8 | b << 16 | FOURTH_NODE_BYTE << 24)
                             for r, g, b in lut))
        with open(colour_path, "wb") as f:
            f.write(struct.pack(f"<{count}I", *colours))
        subprocess.run([probe, lut_path, colour_path, out_path], check=True)
        with open(out_path, "rb") as f:
            got = f.read()
    at, failures = 0, 0
    for channels, name in CONVERTERS:
        for order in ((0, 1, 2) if channels == "3" else (3, 4, 5)):
            singles, line = expected(channels, name, order, lut, colours)
            got_singles = struct.unpack_from(f"<{count}I", got, at)
            at += 4 * count
            got_line = got[at:at + len(line)]
            at += len(line)
            if list(got_singles) != singles:
                i = next(i for i in range(count) if got_singles[i] != singles[i])
                print(f"{channels}ch {name} order {order} colour {colours[i]:#010x}: "
                      f"{got_singles[i]:#x} != {singles[i]:#x}")
                failures += 1
            if got_line != line:
                i = next(i for i in range(len(line)) if got_line[i] != line[i])
                print(f"{channels}ch {name} order {order} line byte {i}: "
                      f"{got_line[i]} != {line[i]}")
                failures += 1
    if at != len(got):
        print(f"probe wrote {len(got)} bytes, expected {at}")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
