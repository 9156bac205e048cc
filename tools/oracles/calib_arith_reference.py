#!/usr/bin/env python3
"""An independent reference for the colour-data module's 16.16 division and multiplication, in
exact rational arithmetic, checked against the module through a probe program.

  calib_arith_reference.py PROBE [COUNT]

PROBE reads lines "a b" and answers "div mul" per line (decimal, signed 32-bit). Quotients and
products are exact rationals truncated toward zero; a quotient of 32768 or more, a divisor of 0 and
a product above 32767.99... give 0x7FFFFFFF, a quotient below -32768 and a product below -32768
give -0x80000000.
"""
import random
import subprocess
import sys
from fractions import Fraction

MAX = 0x7FFFFFFF
MIN = -0x80000000


def truncate(x):
    return int(x)  # int() of a Fraction truncates toward zero


def div16(a, b):
    if b == 0:
        return MAX
    q = Fraction(a, b)
    if q >= 32768:
        return MAX
    if q < -32768:
        return MIN
    return truncate(q * 65536)


def mul16(a, b):
    p = Fraction(a, 65536) * Fraction(b, 65536)
    if p >= 32768:
        return MAX
    if p < -32768:
        return MIN
    # A product of -32768 + a fraction truncates toward zero, inside the range.
    return truncate(p * 65536)


def operand(rng):
    kind = rng.randrange(6)
    if kind == 0:
        return rng.randint(MIN, MAX)
    if kind == 1:
        return rng.randint(-300, 300)
    if kind == 2:
        return rng.randint(-(1 << 20), 1 << 20)
    if kind == 3:
        return rng.choice([1, -1]) * (rng.randint(0, 1 << 16) << rng.randrange(16))
    if kind == 4:
        return rng.choice([0, 1, -1, MAX, MIN, 0x8000, -0x8000, 0x10000, -0x10000, 0x7FFF0000])
    return rng.randint(-(1 << 27), 1 << 27)


def main():
    probe = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    rng = random.Random(9131)
    pairs = [(operand(rng), operand(rng)) for _ in range(count)]
    text = "".join(f"{a} {b}\n" for a, b in pairs)
    out = subprocess.run([probe], input=text, capture_output=True, text=True, check=True).stdout
    answers = out.split("\n")
    failures = 0
    saturated = 0
    for (a, b), line in zip(pairs, answers):
        got = tuple(int(v) for v in line.split())
        want = (div16(a, b), mul16(a, b))
        saturated += want[1] in (MAX, MIN)
        if got != want:
            failures += 1
            if failures <= 10:
                print(f"{a} {b}: module {got}, reference {want}", file=sys.stderr)
    if len(answers) < len(pairs):
        print("the probe answered too few lines", file=sys.stderr)
        return 1
    print(f"{count} pairs, {saturated} saturated products, {failures} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
