#!/usr/bin/python3
"""Two-class threshold of raw float32 samples, re-implemented from its definition, beside
skimage.filters.threshold_otsu with the same number of bins.

Usage: otsu_reference.py N FILE [N FILE]...  -- one line per file (N bins): threshold, lower and upper mode, the two
class means, the two class variances, between and within spread, their ratio, and skimage's
threshold (nan when all samples are equal).
"""
import sys

import numpy as np
from skimage.filters import threshold_otsu

args = sys.argv[1:]
for n, path in zip(map(int, args[0::2]), args[1::2]):
    v = np.fromfile(path, dtype=np.float32)
    lo32, hi32 = v.min(), v.max()
    lo, hi = float(lo32), float(hi32)
    # Histogram of lo <= v < hi in n bins, bin = trunc((v - lo) / width).
    h = np.zeros(n, dtype=np.int64)
    if hi > lo:
        width = (hi - lo) / n
        inside = v[(v >= lo32) & (v < hi32)].astype(np.float64)
        k = np.minimum(((inside - lo) / width).astype(np.int64), n - 1)
        h = np.bincount(k, minlength=n).astype(np.int64)
    c = np.cumsum(h)
    best, kbest = -10.0, 0
    for i in range(1, n):
        w0 = int(c[i - 1] - c[0])
        w1 = int(c[n - 1] - c[i - 1])
        if w0 <= 0 or w1 <= 0:
            continue
        s0 = float(sum(j * int(h[j]) for j in range(1, i)))
        s1 = float(sum(j * int(h[j]) for j in range(i, n)))
        m0, m1 = s0 / w0, s1 / w1
        total = float(w0 + w1)
        crit = float(w0) * float(w1) * (m0 - m1) * (m0 - m1) / (total * total)
        if crit > best:
            best, kbest = crit, i

    def value(j):
        return lo if (j == 0 or not hi > lo) else j / (n / (hi - lo)) + lo

    lower = 1
    if kbest > 1:
        lower = max(range(1, kbest), key=lambda j: (h[j], j))
    upper = max(range(kbest, n), key=lambda j: (h[j], j)) if kbest < n else kbest
    t = np.float32(value(kbest))
    sel = v[(v >= lo32) & (v <= hi32)]
    stats = []
    for cls in (sel[sel < t], sel[sel >= t]):
        d = cls.astype(np.float64)
        mean = d.sum() / len(d) if len(d) else 0.0
        var = (d * d).sum() / len(d) - mean * mean if len(d) else 0.0
        stats.append((len(d), mean, var))
    (n0, m0, v0), (n1, m1, v1) = stats
    between = n0 * n1 * (m0 - m1) ** 2 / float(n0 + n1) ** 2
    within = (n0 * v0 + n1 * v1) / float(n0 + n1)
    sk = threshold_otsu(v, nbins=n) if hi > lo else float('nan')
    ratio = between / within if within != 0 else float('nan')
    print(repr(float(t)), repr(float(np.float32(value(lower)))), repr(float(np.float32(value(upper)))),
          repr(m0), repr(m1), repr(v0), repr(v1), repr(between), repr(within), repr(ratio), repr(float(sk)))
