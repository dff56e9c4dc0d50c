#!/usr/bin/python3
"""Minimum-error threshold (Kittler and Illingworth, splits of class separation >= 1.2 only) of raw
float32 samples, re-implemented in single precision from its definition.

Usage: airway_threshold_reference.py N FILE  -- prints "ok threshold" (ok 0 and threshold -10 when no
split qualifies).
"""
import math
import sys

import numpy as np

f32 = np.float32
n = int(sys.argv[1])
v = np.fromfile(sys.argv[2], dtype=np.float32)
m, M = v.min(), v.max()
w = f32(f32(M - m) / f32(n))
h = [0] * n
if w > 0:
    inside = v[(v >= m) & (v < M)]
    k = np.minimum(((inside - m) / w).astype(np.int64), n - 1)
    h = [int(c) for c in np.bincount(k, minlength=n)]
g = [m]
for k in range(1, n):
    g.append(f32(g[-1] + w))
g2 = [f32(x * x) for x in g]

found, best_j, best_split = False, f32(100000.0), 0
with np.errstate(all='ignore'):
    for j in range(1, n):
        N = [0, 0]
        S = [f32(0), f32(0)]
        Q = [f32(0), f32(0)]
        for k in range(n):
            c = 0 if k < j else 1
            N[c] += h[k]
            S[c] = f32(S[c] + f32(f32(h[k]) * g[k]))
            Q[c] = f32(Q[c] + f32(f32(h[k]) * g2[k]))
        if N[0] == 0 or N[1] == 0:
            continue
        total = f32(N[0] + N[1])
        nc = [f32(N[0]), f32(N[1])]
        mu = [f32(S[c] / nc[c]) for c in (0, 1)]
        var = [f32(f32(Q[c] / nc[c]) - f32(mu[c] * mu[c])) for c in (0, 1)]
        P = [f32(nc[c] / total) for c in (0, 1)]
        if var[0] == 0 or var[1] == 0:
            continue
        diff = f32(mu[0] - mu[1])
        between = f32(f32(f32(f32(nc[0] * nc[1]) * diff) * diff) / f32(total * total))
        within = f32(f32(f32(nc[0] * var[0]) + f32(nc[1] * var[1])) / total)
        sep = np.float64(between) / np.float64(within)
        if sep < 1.2:
            continue
        found = True
        J = f32(f32(P[1] * np.log(f32(np.sqrt(var[1]) / P[1]))) + f32(P[0] * np.log(f32(np.sqrt(var[0]) / P[0]))))
        if J < best_j:
            best_j, best_split = J, j
print(1 if found else 0, repr(float(f32(m + f32(f32(best_split) * w)))) if found else -10.0)
