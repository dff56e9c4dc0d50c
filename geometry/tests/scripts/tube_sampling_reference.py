#!/usr/bin/python3
"""Independent check of a tube's samples: scipy's cubic Hermite spline over (x, y, z, r) with
cardinal tangents tension * (K[j+1] - K[j-1]) (end values repeated).

Input (text): "tension accuracy count", count lines "x y z r" (control vectors), "scount",
scount lines "x y z r" (samples, radii taken as max(0, r) of the curve).
Output lines:
  D d   largest distance of a sample from the curve (its radius against the clamped radius)
  C c   largest deviation of a chord's parameter midpoint from the chord, over x, y, z, r
  M m   1 when the samples' parameters increase, else 0
"""
import sys

import numpy as np
from scipy.interpolate import CubicHermiteSpline
from scipy.optimize import minimize_scalar


def main(path_in, path_out):
    tokens = open(path_in).read().split()
    pos = 0

    def take():
        nonlocal pos
        pos += 1
        return tokens[pos - 1]

    tension, accuracy = float(take()), float(take())
    count = int(take())
    control = np.array([[float(take()) for _ in range(4)] for _ in range(count)])
    samples = np.array([[float(take()) for _ in range(4)] for _ in range(int(take()))])
    padded = np.concatenate([control[:1], control, control[-1:]])
    spline = CubicHermiteSpline(np.arange(count, dtype=float), control,
                                tension * (padded[2:] - padded[:-2]), axis=0)
    last = count - 1

    def clamped(t):
        v = spline(t).copy()
        v[3] = max(v[3], 0.0)
        return v

    grid = np.linspace(0.0, last, 20 * 1000 * last + 1)
    values = spline(grid)
    values[:, 3] = np.maximum(values[:, 3], 0.0)
    params = []
    worst = 0.0
    previous = 0.0
    for s in samples:
        # The nearest grid parameter at or after the previous sample's, then a local minimum.
        d = np.linalg.norm(values - s, axis=1)
        d[grid < previous - 1e-9] = np.inf
        k = int(np.argmin(d))
        lo, hi = grid[max(k - 1, 0)], grid[min(k + 1, len(grid) - 1)]
        res = minimize_scalar(lambda t: np.linalg.norm(clamped(t) - s), bounds=(lo, hi),
                              method="bounded", options={"xatol": 1e-13})
        t = res.x if res.fun < d[k] else grid[k]
        worst = max(worst, float(np.linalg.norm(clamped(t) - s)))
        params.append(t)
        previous = t
    chord = 0.0
    for a, b in zip(params[:-1], params[1:]):
        pa, pb, pm = spline(a), spline(b), spline((a + b) / 2.0)
        dd = pb - pa
        f = np.dot(pm - pa, dd) / np.dot(dd, dd) if np.dot(dd, dd) > 0 else 0.0
        chord = max(chord, float(np.linalg.norm(pm - (pa + f * dd))))
    increasing = all(b > a for a, b in zip(params[:-1], params[1:]))
    with open(path_out, "w") as out:
        out.write("D %.17g\nC %.17g\nM %d\n" % (worst, chord, 1 if increasing else 0))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
