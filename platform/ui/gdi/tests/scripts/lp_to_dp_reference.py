#!/usr/bin/python3
"""Windows logical-to-device mapping computed with exact fractions.

Input lines: mode wox woy wex wey vox voy vex vey x y
  (mode 7 isotropic, 8 anisotropic; the extents are the ones set, before any isotropic adjustment).
Output lines: vex vey dx dy lx ly - the viewport extents in effect, LPtoDP of (x, y), and DPtoLP of
(x, y) read as a device point.
"""
import sys
from fractions import Fraction

INT_MIN, INT_MAX = -2**31, 2**31 - 1


def round_away(q):
    # nearest integer, halves away from zero
    n = abs(q)
    r = int(n) + (1 if n - int(n) >= Fraction(1, 2) else 0)
    return r if q >= 0 else -r


def clamp(v):
    return max(INT_MIN, min(INT_MAX, v))


def isotropic(wex, wey, vex, vey):
    sx = Fraction(abs(vex), abs(wex))
    sy = Fraction(abs(vey), abs(wey))
    if sx > sy:
        size = max(1, round_away(abs(wex) * sy))
        vex = size if vex > 0 else -size
    elif sy > sx:
        size = max(1, round_away(abs(wey) * sx))
        vey = size if vey > 0 else -size
    return vex, vey


def main():
    for line in sys.stdin:
        if not line.strip():
            continue
        mode, wox, woy, wex, wey, vox, voy, vex, vey, x, y = map(int, line.split())
        if mode == 7:
            vex, vey = isotropic(wex, wey, vex, vey)
        dx = clamp(round_away(Fraction((x - wox) * vex, wex)) + vox)
        dy = clamp(round_away(Fraction((y - woy) * vey, wey)) + voy)
        lx = clamp(round_away(Fraction((x - vox) * wex, vex)) + wox)
        ly = clamp(round_away(Fraction((y - voy) * wey, vey)) + woy)
        print(vex, vey, dx, dy, lx, ly)


main()
