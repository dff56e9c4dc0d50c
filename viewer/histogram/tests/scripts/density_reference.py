#!/usr/bin/env python3
"""Grey levels and window of a density conversion, written from the conversion's description.

    density_reference.py CASES FIRST LAST

CASES holds one conversion a line: minGray maxGray lowerLimit upperLimit minData maxData
grayLevel dataLevel slope mode. For each line the output has one line: the window level, the
unlimited window level, the window width, the limited window width, then the grey level of every
data level FIRST .. LAST.
"""
import math
import sys

import numpy as np

FLAT = float(np.float32(1e-6))


def trunc(x):
    return int(math.trunc(x))


def half(a):
    """a / 2 rounded toward zero."""
    return -((-a) // 2) if a < 0 else a // 2


def window(c):
    min_g, max_g, lower, upper, min_d, max_d, gray, data, slope, mode = c
    if abs(slope) < FLAT:
        level = min_d + half(max_d - min_d)
        width = max_d - min_d
        return level, level, width, width
    base = gray - data * slope
    x_low = (min_g - base) / slope
    x_high = (max_g - base) / slope
    lo, hi = trunc(max(min_d, x_low)), trunc(min(max_d, x_high))
    level = lo + half(hi - lo)
    width = abs(hi - lo)
    ulo, uhi = trunc(x_low), trunc(x_high)
    level_u = ulo + half(uhi - ulo)
    width_l = min(abs(uhi - ulo), upper)
    return level, level_u, width, width_l


def grays(c, v):
    min_g, max_g, lower, upper, min_d, max_d, gray, data, slope, mode = c
    if mode == 0:
        line = np.trunc((v - data).astype(np.float64) * slope + gray + 0.5)
        g = np.where(v < min_d, 0, np.where(v > max_d, 65535, line))
    elif mode == 1:
        factor = max_g / math.log(max(1.0, min_d) / max_d)
        m = max(1.0, float(min_d))
        g = np.array([trunc(math.log(m / x if x > 0 else m) * factor) for x in v.tolist()])
    elif mode == 2:
        g = v.copy()
    else:
        g = np.zeros_like(v)
    return np.clip(g, min_g, max_g).astype(np.int64)


def main():
    first, last = int(sys.argv[2]), int(sys.argv[3])
    v = np.arange(first, last + 1, dtype=np.int64)
    out = []
    with open(sys.argv[1]) as f:
        for line in f:
            p = line.split()
            if not p:
                continue
            c = [int(x) for x in p[:8]] + [float(p[8]), int(p[9])]
            values = list(window(c)) + grays(c, v).tolist()
            out.append(" ".join(str(x) for x in values))
    sys.stdout.write("\n".join(out) + "\n")


main()
