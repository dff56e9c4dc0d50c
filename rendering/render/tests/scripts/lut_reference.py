#!/usr/bin/python3
"""Value entries 0..29999 of a look-up table rebuilt from volumes of interest and colour points,
re-implemented from their definition with numpy.

Usage: lut_reference.py {OUT N [LEVEL WIDTH CURVE OPACITY ENABLED RED GREEN BLUE]*N M [VALUE RED GREEN BLUE]*M}...
For each case writes OUT as float32: red, green, blue and opacity of the 30000 entries, one block
each. M = 0 means no colour points are applied.
"""
import sys

import numpy as np


def build(args):
    out = args.pop(0)
    n = int(args.pop(0))
    vois = []
    for _ in range(n):
        level, width, curve = int(args[0]), int(args[1]), int(args[2])
        opacity, enabled = float(args[3]), int(args[4])
        colour = np.array([float(a) for a in args[5:8]])
        del args[:8]
        vois.append((level, width, curve, opacity, enabled, colour))
    m = int(args.pop(0))
    points = [(int(args[4 * k]), np.array([float(a) for a in args[4 * k + 1:4 * k + 4]])) for k in range(m)]
    del args[:4 * m]

    i = np.arange(30000, dtype=np.int64)
    total = np.zeros(30000)
    weighted = np.zeros((3, 30000))
    with np.errstate(all='ignore'):
        for level, width, curve, e, enabled, colour in vois:
            if not enabled:
                continue
            if curve == 2:
                half = abs(width) // 2 * (1 if width >= 0 else -1)  # C division truncates toward zero
                w = np.where((level - half <= i) & (i <= level + half), e, 0.0)
                w = np.where(w < 0.01, 0.0, w)
            elif curve == 3:
                d = (i - level).astype(np.float64)
                w = np.exp(-(d * d) / (float(width) * float(width))) * e
                w = np.where(w < 0.01, 0.0, w)
            else:
                h = (level - i) / width + 0.5 if curve == 0 else (i - level) / width + 0.5
                h = np.where(h < 0.01, 0.0, h)
                h = np.where(h > 1.0, 1.0, h)
                w = h * e
            total = total + w
            for c in range(3):
                weighted[c] = weighted[c] + w * colour[c]
        shown = total > 0
        rgb = np.where(shown, np.minimum(weighted / total, 1.0), 0.0)
        alpha = np.where(shown, np.minimum(total, 1.0), 0.0)

    for (p, pc), (q, qc) in zip(points, points[1:]):
        if p >= q:
            continue
        v = np.arange(max(p, 0), min(q, 30000))
        t = (v - p) / (q - p)
        for c in range(3):
            rgb[c, v] = (1.0 - t) * pc[c] + t * qc[c]

    np.concatenate([rgb, alpha[None, :]]).astype(np.float32).tofile(out)


args = sys.argv[1:]
while args:
    build(args)
