#!/usr/bin/python3
"""Histogram control drawing written from its definition: column values of a cumulative table,
bar heights scaled by the third largest column, the density image (grey 191 / 63 bars, the window's
background in royal blue) or the VOI image (bars in the colour table's colours, grey 63 where the
colour or the opacity is 0, the opacity table in grey 191), the grid in density units and the black
top row. Rows count from the bottom.

usage: histogram_reference.py table.bin out.bin w h page pos log mode L W slope intercept [voi.bin]
  table.bin: 8000 little-endian uint64 cumulative counts; voi.bin: 8000 uint32 colours, then 8000
  float64 opacities. out.bin: w float32 column values, then h*w*3 bytes (r, g, b), bottom row first.
"""
import math
import sys

import numpy as np


def rnd(x):
    return int(math.copysign(math.floor(abs(x) + 0.5), x))


def main():
    a = sys.argv[1:]
    table = np.fromfile(a[0], dtype='<u8')
    out = a[1]
    w, h, page, pos, log, mode, L, W = (int(v) for v in a[2:10])
    slope, intercept = float(a[10]), float(a[11])
    n_data = len(table)

    def count(i):
        # flat beyond the data
        return int(table[min(max(i, 0), n_data - 1)])

    r = page / w
    values = np.zeros(w, dtype=np.float32)
    for i in range(w):
        lo = int(math.floor(i * r) + pos)
        hi = int(max(float(lo + 1), math.floor((i + 1) * r) + pos))
        diff = (count(hi) - count(lo)) % (1 << 64)
        v = np.float32(diff // (hi - lo))
        if log:
            v = np.float32(math.log(float(v))) if v >= 1.0 else np.float32(0.0)
        values[i] = v
    normaliser = float(np.sort(values)[::-1][min(2, w - 1)])

    img = np.zeros((h, w, 3), dtype=np.uint8)

    def rows(v):
        top = h - 1
        if not normaliser > 0.0:
            return top if v > 0 else 0
        x = (float(v) / normaliser * (0.95 - 0.0) + 0.0) * h
        if not x < top:
            return top
        return int(x) if x > 0 else 0

    if mode == 1:
        start = L + int(W / -2) - pos
        end = L + int(W / 2) - pos
        for i in range(w):
            inside = start / r <= i <= end / r
            n = rows(values[i])
            img[:n, i] = (191, 191, 191) if inside else (63, 63, 63)
            if inside:
                img[n:h - 1, i] = (65, 105, 225)
    else:
        raw = open(a[12], 'rb').read()
        colours = np.frombuffer(raw[:32000], dtype='<u4')
        opacities = np.frombuffer(raw[32000:], dtype='<f8')
        for i in range(w):
            level = int(i * r + pos)
            c = int(colours[level])
            bar = (63, 63, 63)
            if c != 0 and opacities[level] > 0.0:
                bar = (c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)
            img[:rows(values[i]), i] = bar

    # grid
    f = abs(page * slope)
    if f < 100:
        g = 10
    elif f < 200:
        g = 20
    elif f < 500:
        g = 50
    elif f < 1000:
        g = 100
    elif f < 2000:
        g = 250
    elif f < 4000:
        g = 500
    else:
        g = f / 8
    fmin = pos * slope + intercept
    fmax = (pos + page) * slope + intercept
    z = rnd(w * (-fmin) / (fmax - fmin))
    t = int(0.95 * h)
    b = 0
    k = 0
    while True:
        d = rnd(w * g / f * k)
        if k > 0 and d == 0:
            break
        for x in ([z + d] if k == 0 else [z + d, z - d]):
            if 0 < x < w:
                img[b:min(t, h - 1) + 1, x] = (0, 0, 255)
        if not (z + d < w or z - d > 0):
            break
        k += 1
    for k in range(6):
        y = b + k * (t - b) // 5
        if 0 <= y < h:
            img[y, :] = (0, 0, 255)

    if mode == 0:
        for level in range(pos, pos + page - 1):
            x = (level - pos) * w // page
            y = int((0.95 * opacities[level] + 0.0) * h)
            if 0 <= x < w and 0 <= y < h:
                img[y, x] = (191, 191, 191)

    with open(out, 'wb') as fh:
        fh.write(values.astype('<f4').tobytes())
        fh.write(img.tobytes())


if __name__ == '__main__':
    main()
