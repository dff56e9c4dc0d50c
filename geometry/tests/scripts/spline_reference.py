#!/usr/bin/python3
"""Independent reference for the cardinal splines: scipy's cubic Hermite spline through the
control points with cardinal tangents tension * (p[i+1] - p[i-1]) (ends repeated).

Input (text): "tension count", count lines "x y z r", "qcount", qcount parameters,
"lcount", lcount arc lengths.
Output lines:
  P t x y z        3D point (a negative t mirrors x)
  T t dx dy dz     3D tangent (zero at and beyond the last control point; negative t mirrors y)
  N t x y z r      4-component point (values within 1e-6 of a control value snap to it)
  A i s            cumulative arc length at control point i (1001-sample rectangle rule)
  Q L t            parameter at arc length L (bisection on the length spline to 0.001), -1 outside
"""
import sys

import numpy as np
from scipy.interpolate import CubicHermiteSpline


def cardinal(values, tension):
    values = np.asarray(values, dtype=float)
    padded = np.concatenate([values[:1], values, values[-1:]])
    slopes = tension * (padded[2:] - padded[:-2])
    return CubicHermiteSpline(np.arange(len(values), dtype=float), values, slopes, axis=0)


def main(path_in, path_out):
    tokens = open(path_in).read().split()
    pos = 0

    def take():
        nonlocal pos
        pos += 1
        return tokens[pos - 1]

    tension = float(take())
    count = int(take())
    control = np.array([[float(take()) for _ in range(4)] for _ in range(count)])
    params = [float(take()) for _ in range(int(take()))]
    lengths = [float(take()) for _ in range(int(take()))]

    spline = cardinal(control, tension)
    slope = spline.derivative()
    last = count - 1

    def point(t):
        # At or beyond the last control point: the end of the last segment.
        tau = min(abs(t), last)
        return spline(tau)

    def tangent3(t):
        tau = abs(t)
        if np.trunc(tau) >= last:
            return np.zeros(3)
        d = slope(tau)[:3].copy()
        if t < 0:
            d[1] = -d[1]
        return d

    # Arc length of each segment: 1001 samples of |tangent| at steps of 0.001, both ends included.
    arc = [0.0]
    for i in range(last):
        total = 0.0
        for j in range(1001):
            total += np.linalg.norm(tangent3(i + j * 0.001)) * 0.001
        arc.append(arc[-1] + total)
    length_spline = cardinal(arc, tension)

    out = []
    for t in params:
        p = point(t).copy()
        if t < 0:
            p[0] = -p[0]
        out.append("P %r %r %r %r" % (t, p[0], p[1], p[2]))
        d = tangent3(t)
        out.append("T %r %r %r %r" % (t, d[0], d[1], d[2]))
        n = p.copy()
        for c in control:
            for k in range(4):
                if n[k] != c[k] and abs(n[k] - c[k]) < 1e-6:
                    n[k] = c[k]
        out.append("N %r %r %r %r %r" % (t, n[0], n[1], n[2], n[3]))
    for i, s in enumerate(arc):
        out.append("A %d %r" % (i, s))
    for target in lengths:
        if target < 0 or target > arc[-1]:
            out.append("Q %r -1" % target)
            continue
        hit = [i for i, s in enumerate(arc) if s == target]
        if hit:
            out.append("Q %r %r" % (target, float(hit[-1])))
            continue
        lo = float(max(i for i, s in enumerate(arc) if s < target))
        hi = lo + 1.0
        while True:
            mid = (lo + hi) / 2.0
            value = float(length_spline(mid))
            if abs(value - target) < 0.001:
                break
            if value <= target:
                lo = mid
            else:
                hi = mid
        out.append("Q %r %r" % (target, mid))
    open(path_out, "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
