#!/usr/bin/python3
"""Grey-value statistics of a volume's statistics region, block by block, with numpy.

usage: grey_range_reference.py CASES OUT

CASES holds one case a line:
  name xmin xmax ymin ymax zmin zmax default gx gy gz skip side interval radius zlo zhi samples-file
samples-file: int16 little-endian samples, z fastest, then x, then y.
OUT receives one line a case: name blocks outside min max mean sd (or "name none" without a block).

The region: per axis a, k = round(skip / g) (ties to even; 1 when below 2), s = k g, n = round(side / s),
p = round(interval / g), d = p g, all float32. h_xy = sqrt(2) / 2 max(n_x s_x, n_y s_y),
h_z = n_z s_z / 2, R = radius - h_xy, z0 = zlo + h_z, z1 = zhi - h_z. Grid indices i in
-round(R / d_x) .. round(R / d_x), j likewise with d_y, k in round(z0 / d_z) .. round(z1 / d_z); a column
counts when (i d_x)^2 + (j d_y)^2 <= R^2 and a layer when z0 <= k d_z <= z1 (float32). The block of
(i, j, k) holds the voxels i p_x + o, o = -floor(n / 2) .. n - floor(n / 2) - 1 on each axis; a voxel
outside the volume takes the default value. Its value is the sorted samples' element count // 2.
The statistics of the block values are taken in float64: minimum, maximum, mean, population sd.
"""
import sys

import numpy as np

F = np.float32


def nearest(q):
    return int(np.rint(np.float64(q)))


def statistics(bounds, default, g, skip, side, interval, radius, zlo, zhi, volume):
    x0, x1, y0, y1, z0v, z1v = bounds
    n, p, d, s = [], [], [], []
    for a in range(3):
        k = nearest(F(skip) / F(g[a]))
        if k < 2:
            k = 1
        sa = F(k) * F(g[a])
        na = nearest(F(side) / sa)
        pa = nearest(F(interval) / F(g[a]))
        s.append(sa), n.append(na), p.append(pa), d.append(F(pa) * F(g[a]))
    b = [F(n[a]) * s[a] for a in range(3)]
    hxy = F(np.sqrt(2.0) * 0.5 * float(max(b[0], b[1])))
    hz = F(0.5) * b[2]
    R = F(radius) - hxy
    z0 = F(zlo) + hz
    z1 = F(zhi) - hz
    i1, j1 = nearest(R / d[0]), nearest(R / d[1])
    k0, k1 = nearest(z0 / d[2]), nearest(z1 / d[2])
    values, outside = [], 0
    for j in range(-j1, j1 + 1):
        for i in range(-i1, i1 + 1):
            cx, cy = F(i) * d[0], F(j) * d[1]
            if cx * cx + cy * cy > R * R:
                continue
            for k in range(k0, k1 + 1):
                cz = F(k) * d[2]
                if not (z0 <= cz <= z1):
                    continue
                centre = (i * p[0], j * p[1], k * p[2])
                axes = []
                for a, (lo, hi) in enumerate(((x0, x1), (y0, y1), (z0v, z1v))):
                    start = centre[a] - n[a] // 2
                    axes.append((np.arange(start, start + n[a]), lo, hi))
                (xs, xl, xh), (ys, yl, yh), (zs, zl, zh) = axes
                inside_x = (xs >= xl) & (xs <= xh)
                inside_y = (ys >= yl) & (ys <= yh)
                inside_z = (zs >= zl) & (zs <= zh)
                if not (inside_x.any() and inside_y.any() and inside_z.any()):
                    outside += 1
                block = np.full((n[1], n[0], n[2]), float(default))
                sub = volume[np.ix_(ys[inside_y] - y0, xs[inside_x] - x0, zs[inside_z] - z0v)]
                block[np.ix_(inside_y, inside_x, inside_z)] = sub
                flat = np.sort(block.ravel())
                values.append(flat[flat.size // 2])
    if not values:
        return None
    v = np.array(values, dtype=np.float64)
    return len(values), outside, v.min(), v.max(), v.mean(), v.std()


def main():
    cases, out = sys.argv[1], sys.argv[2]
    lines = []
    with open(cases) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            name = w[0]
            bounds = [int(t) for t in w[1:7]]
            default = int(w[7])
            g = [float(t) for t in w[8:11]]
            skip, side, interval, radius, zlo, zhi = (float(t) for t in w[11:17])
            shape = (bounds[3] - bounds[2] + 1, bounds[1] - bounds[0] + 1, bounds[5] - bounds[4] + 1)
            volume = np.fromfile(w[17], dtype="<i2").reshape(shape).astype(np.float64)
            r = statistics(bounds, default, g, skip, side, interval, radius, zlo, zhi, volume)
            if r is None:
                lines.append(f"{name} none")
            else:
                lines.append(f"{name} {r[0]} {r[1]} " + " ".join(repr(float(x)) for x in r[2:]))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


main()
