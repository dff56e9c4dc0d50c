"""The initial look-up table of a load, written out step by step with numpy.

usage: initial_lut_reference.py <folder>
  reads  <folder>/samples.i16  (int16 little-endian, y slowest, then x, then z)
         <folder>/params.txt   xmin xmax ymin ymax zmin zmax
                               voxel-size (X, mm)
                               level and width ratios of the huge, large and small field of view
                               curve-type opacity sharpness colour0 colour1
         (opacity and sharpness as the VOI keeps them, already limited to 0..1; colours 0x00BBGGRR)
  writes <folder>/result.txt   "level width", then 8000 lines "red green blue opacity" with the
                               table's single-precision values of CT values 0..7999
The dual-peak limit is the default (no registry value).
"""
import math
import os
import sys
from fractions import Fraction

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dual_peak_reference as dual  # noqa: E402

ENTRIES = 8000
f32 = np.float32


def window(v, level_ratio, width_ratio):
    vol, dist2 = v.vol, v.dist2
    r = (v.xmax - v.xmin) * 0.5
    inside = vol[dist2 < r * r].ravel()
    smin, smax = int(inside.min()), int(inside.max())
    lo = math.trunc(max(0.0, smin + 0.02 * (smax - smin)))
    hi = math.trunc(min(7999.0, smin + 0.9 * (smax - smin)))
    is_dual, th, _, stats = dual.is_dual_peak(v, lo, hi)
    if is_dual:
        return th, math.trunc(math.sqrt(stats[1][2]) * width_ratio)
    band = inside[(inside >= lo) & (inside <= hi)]
    sigma = 0.0
    if len(band):
        n = len(band)
        mean = int(band.sum()) / n
        sigma = math.sqrt(max(0.0, int((band * band).sum()) / n - mean * mean))
    # Modal bin of 160 <= s < 7200 in 100 bins over every voxel; its lower edge, exactly.
    width = (7200.0 - 160.0) / 100
    s = vol.ravel()
    s = s[(s >= 160) & (s < 7200)]
    bins = np.minimum(np.floor((s - 160.0) / width).astype(np.int64), 99)
    k = int(np.argmax(np.bincount(bins, minlength=100)))
    mode = math.floor(160 + Fraction(7040 * k, 100))
    return math.trunc(sigma * level_ratio + mode), math.trunc(sigma * width_ratio)


def edges(voi):
    L, W, S, ctype = voi["level"], voi["width"], voi["sharpness"], voi["type"]
    half = int(W / 2)  # toward zero
    if ctype in (0, 3):
        return max(L, 0), min(L + W, 7999), None
    if ctype in (1, 4):
        return max(L - W, 0), min(L, 7999), None
    if ctype == 2:
        a, b = max(L - half, 0), min(L + half, 7999)
        flat = int(int(f32(W) * f32(S)) / 2)
        return a, b, (max(L - flat, a), min(L + flat, b))
    return 0, 0, None


def opacity(voi, v):
    a, b, flat = edges(voi)
    O, W, ctype = f32(voi["opacity"]), f32(voi["width"]), voi["type"]
    if ctype == 0 and a <= v <= b:
        return f32(v - a) / W * O
    if ctype == 1 and a <= v < b:
        return f32(b - v) / W * O
    if ctype == 2 and a <= v <= b:
        c, d = flat
        if v < c:
            return f32(v - a) / f32(c - a) * O
        if v <= d:
            return O
        return f32(v - b) / f32(d - b) * O
    if ctype == 3:
        if a <= v <= b:
            return f32(v - a) / W * O
        return O if b < v <= 7999 else f32(0)
    if ctype == 4:
        if 0 <= v < a:
            return O
        if a <= v < b:
            return f32(b - v) / W * O
    return f32(0)


def colour(voi, v):
    a, b, _ = edges(voi)
    t = (v - a) / voi["width"]
    ctype = voi["type"]
    if ctype in (0, 1, 2):
        if not a <= v <= b:
            return None
    elif ctype == 3:
        if v < a:
            return None
        t = min(1.0, t)
    elif ctype == 4:
        if v > b:
            return None
        t = max(0.0, t)
    else:
        t = 0.0
    c0, c1 = voi["colour0"], voi["colour1"]
    return [math.trunc(((c0 >> s) & 255) * (1 - t) + ((c1 >> s) & 255) * t) & 255 for s in (0, 8, 16)]


def main(folder):
    with open(folder + "/params.txt") as f:
        p = f.read().split()
    v = dual.Volume(folder + "/samples.i16", [int(x) for x in p[:6]])
    ratios = [float(x) for x in p[7:13]]
    diameter = (v.xmax - v.xmin) * float(p[6])
    fov = 0 if diameter > 175 else 1 if diameter > 130 else 2
    level, width = window(v, ratios[2 * fov], ratios[2 * fov + 1])
    voi = {"level": level, "width": width, "type": int(p[13]), "opacity": float(p[14]),
           "sharpness": float(p[15]), "colour0": int(p[16], 0), "colour1": int(p[17], 0)}
    with open(folder + "/result.txt", "w") as out:
        out.write("%d %d\n" % (level, width))
        for k in range(ENTRIES):
            rgb = colour(voi, k) or [0, 0, 0]
            o = opacity(voi, k)
            o = f32(o) if o > 0 else f32(0)
            values = [f32(c / 255.0) for c in rgb] + [o]
            out.write(" ".join(repr(float(x)) for x in values) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
