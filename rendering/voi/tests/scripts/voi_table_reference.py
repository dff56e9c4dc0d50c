#!/usr/bin/python3
"""Colour and opacity tables of CT values 0..7999 from a list of volumes of interest, re-implemented
from their definition with numpy.

Usage: voi_table_reference.py OUT FACTOR N [LEVEL WIDTH SHARPNESS CMIN CMAX TYPE OPACITY ENABLED
                                           LR LG LB RR RG RB]*N
Writes OUT: 8000 uint32 colours (red in the low byte), then 8000 float64 opacities. Entry 0 of the
list wins: the list is painted from its last entry to its first.
"""
import sys

import numpy as np

COUNT = 8000
LO, HI = 0, COUNT - 1


def edges(level, width, ctmin, ctmax, kind):
    if kind in (0, 3):
        return max(level, ctmin), min(level + width, ctmax)
    if kind in (1, 4):
        return max(level - width, ctmin), min(level, ctmax)
    if kind == 2:
        half = int(width / 2)  # C integer division (widths here are positive)
        return max(level - half, ctmin), min(level + half, ctmax)
    return HI, HI


def paint_colours(table, voi):
    level, width, _, ctmin, ctmax, kind, _, _, left, right = voi
    start, end = max(LO, ctmin), min(HI, ctmax)
    step = (end - start + 1) / COUNT
    v = np.trunc(start + np.arange(COUNT, dtype=np.float64) * step).astype(np.int64)
    a, b = edges(level, width, ctmin, ctmax, kind)
    t = (v - a).astype(np.float64) / width
    if kind in (0, 1, 2):
        paint = (a <= v) & (v <= b)
    elif kind == 3:
        paint = v >= a
        t = np.minimum(1.0, t)
    elif kind == 4:
        paint = v <= b
        t = np.maximum(0.0, t)
    else:
        paint = np.ones(COUNT, dtype=bool)
        t = np.zeros(COUNT)
    colour = np.zeros(COUNT, dtype=np.uint32)
    for k in range(3):
        channel = np.trunc(left[k] * (1.0 - t) + right[k] * t).astype(np.int64) & 0xFF
        colour |= (channel.astype(np.uint32) << np.uint32(8 * k))
    table[paint] = colour[paint]


def paint_opacities(table, voi, factor):
    level, width, sharpness, ctmin, ctmax, kind, opacity, _, _, _ = voi
    v = np.arange(COUNT, dtype=np.int64)  # lo + i * 1.0
    f32 = np.float32
    O = f32(opacity)
    o = np.zeros(COUNT, dtype=np.float32)
    a, b = edges(level, width, ctmin, ctmax, kind)
    ramp_up = (v - a).astype(f32) / f32(width) * O
    ramp_down = (b - v).astype(f32) / f32(width) * O
    if kind == 0:
        sel = (a <= v) & (v <= b)
        o[sel] = ramp_up[sel]
    elif kind == 1:
        sel = (a <= v) & (v < b)
        o[sel] = ramp_down[sel]
    elif kind == 2:
        lo2, hi2 = a, b
        r = int(np.trunc(f32(width) * f32(sharpness))) // 2
        in1, in2 = max(lo2, level - r), min(hi2, level + r)
        rise = (lo2 <= v) & (v < in1)
        o[rise] = (v[rise] - lo2).astype(f32) / f32(in1 - lo2) * O
        o[(in1 <= v) & (v <= in2)] = O
        fall = (in2 < v) & (v <= hi2) & (v >= lo2)  # the cases apply in order: below lo2 nothing
        o[fall] = (v[fall] - hi2).astype(f32) / f32(in2 - hi2) * O
    elif kind == 3:
        sel = (a <= v) & (v <= b)
        o[sel] = ramp_up[sel]
        o[(v > b) & (v <= ctmax) & (v >= a)] = O
    elif kind == 4:
        o[(ctmin <= v) & (v < a)] = O
        sel = (a <= v) & (v < b)
        o[sel] = ramp_down[sel]
    above = o > 0
    table[above] = o[above].astype(np.float64) * factor


def main(args):
    out, factor, n = args[0], float(args[1]), int(args[2])
    rest = args[3:]
    vois = []
    for k in range(n):
        f = rest[14 * k:14 * k + 14]
        vois.append((int(f[0]), int(f[1]), float(f[2]), int(f[3]), int(f[4]), int(f[5]), float(f[6]),
                     int(f[7]), [int(x) for x in f[8:11]], [int(x) for x in f[11:14]]))
    colours = np.zeros(COUNT, dtype=np.uint32)
    opacities = np.zeros(COUNT, dtype=np.float64)
    for voi in reversed(vois):
        if voi[7]:
            paint_colours(colours, voi)
    for voi in reversed(vois):
        if voi[7]:
            paint_opacities(opacities, voi, np.float64(np.float32(factor)))
    with open(out, "wb") as f:
        f.write(colours.astype("<u4").tobytes())
        f.write(opacities.astype("<f8").tobytes())


if __name__ == "__main__":
    main(sys.argv[1:])
