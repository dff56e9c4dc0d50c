#!/usr/bin/python3
"""Contrast-limited adaptive equalisation, brute force: a fresh histogram for every window.

Usage: clahe_reference.py IN HEIGHT WIDTH BITS HX HY BINS CLIP OUT
  IN, OUT: uint16 pixels, rows packed. The whole image is the one target area. Every pixel gets
  the truncated float32 mean of its value mapped through the nine windows of (2 HX + 1) x (2 HY + 1)
  positions centred at (x + i HX, y + j HY), i, j in -1, 0, 1; positions outside the image count in
  the top bin. A histogram is clipped at E = trunc(N CLIP / BINS) (float32, at least 1; 65536 when
  CLIP <= 0), its excess spread evenly and then one count at a time (passes from bin 0, 1, 2, ... until the
  excess is placed or every bin is full), then summed into a mapping.
"""
import sys

import numpy as np

a = sys.argv[1:]
h, w, bits, hx, hy, B = (int(v) for v in a[1:7])
clip = np.float32(float(a[7]))
img = np.fromfile(a[0], dtype=np.uint16).astype(np.int64).reshape(h, w)
f32 = np.float32
tmin, tmax = int(img.min()), int(img.max())
N = (2 * hx + 1) * (2 * hy + 1)
binsize = (tmax - tmin) // B + 1
lut = (img - tmin) // binsize
E = 65536
if clip > 0:
    E = max(1, int(np.trunc(f32(N) * clip / f32(B))))
scale = f32(tmax - tmin) / f32(N)


def mapping(xc, yc):
    hist = np.zeros(B, dtype=np.int64)
    x0, x1, y0, y1 = xc - hx, xc + hx, yc - hy, yc + hy
    inside = lut[max(y0, 0):min(y1, h - 1) + 1, max(x0, 0):min(x1, w - 1) + 1]
    np.add.at(hist, inside.ravel(), 1)
    hist[B - 1] += N - inside.size
    excess = int(np.sum(np.maximum(hist - E, 0)))
    incr = excess // B
    upper = E - incr
    for k in range(B):
        if hist[k] > E:
            hist[k] = E
        elif hist[k] > upper:
            excess -= E - hist[k]
            hist[k] = E
        else:
            excess -= incr
            hist[k] += incr
    start = 0
    while excess > 0:
        step = max(1, B // excess)
        placed = False
        k = start
        while k < B and excess > 0:
            if hist[k] < E:
                hist[k] += 1
                excess -= 1
                placed = True
            k += step
        if not placed and not np.any(hist < E):
            break
        start = (start + 1) % B
    c = np.cumsum(hist).astype(np.float32)
    m = np.trunc(c * scale + f32(tmin))
    return np.minimum(m.astype(np.int64), tmax)


cache = {}
out = np.zeros((h, w), dtype=np.uint16)
for y in range(h):
    for x in range(w):
        total = 0
        for j in (-1, 0, 1):
            for i in (-1, 0, 1):
                key = (x + i * hx, y + j * hy)
                if key not in cache:
                    cache[key] = mapping(*key)
                total += int(cache[key][lut[y, x]])
        out[y, x] = int(np.trunc(f32(total) / f32(9.0)))
out.tofile(a[8])
