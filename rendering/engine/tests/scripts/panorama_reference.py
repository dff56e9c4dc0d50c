#!/usr/bin/env python3
"""Reference panorama: the arch as a cardinal spline with its arc-length table, equal arc-length
columns, and each column a trilinear slab mean across the arch, written from the written
description of the renderer (not from its code).

usage: panorama_reference.py <folder>
  <folder>/params.txt   lines "name value..." (see read_params)
  <folder>/volume.i16   int16 samples, index z + Zn * (x + Xn * y)
writes <folder>/panorama.u16: W x H uint16, row 0 first, pixel (c, r) at c + W * r.
"""
import math
import os
import sys

import numpy as np


def read_params(path):
    p = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts:
                p[parts[0]] = [float(v) for v in parts[1:]]
    return p


class Arch:
    """Cardinal spline through points, tension T; arc-length table and length cubic."""

    def __init__(self, points, tension):
        self.p = [np.array(q, dtype=float) for q in points]
        self.n = len(self.p)
        self.segs = self.n - 1
        self.coef = []  # per segment: (a0, a1, a2, a3) as 3-vectors
        for i in range(self.segs):
            prev = self.p[max(i - 1, 0)]
            p0, p1 = self.p[i], self.p[i + 1]
            nxt = self.p[min(i + 2, self.n - 1)]
            m0 = (p1 - prev) * tension
            m1 = (nxt - p0) * tension
            self.coef.append((p0, m0, -2.0 * m0 - m1 - 3.0 * p0 + 3.0 * p1, m0 + m1 + 2.0 * p0 - 2.0 * p1))
        self.arc = [0.0]
        for i in range(self.segs):
            total = 0.0
            for j in range(1001):
                d = self.tangent(i + j * 0.001)
                total += math.sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * 0.001
            self.arc.append(self.arc[-1] + total)
        s = self.arc
        self.lcoef = []
        for i in range(self.segs):
            sp, s0, s1, sn = s[max(i - 1, 0)], s[i], s[i + 1], s[min(i + 2, self.n - 1)]
            m0 = (s1 - sp) * tension
            m1 = (sn - s0) * tension
            self.lcoef.append((s0, m0, -2.0 * m0 - m1 - 3.0 * s0 + 3.0 * s1, m0 + m1 + 2.0 * s0 - 2.0 * s1))

    def point(self, t):
        tau = abs(t)
        i = int(tau)
        u = tau - i
        if i >= self.segs:
            i, u = self.segs - 1, 1.0
        a0, a1, a2, a3 = self.coef[i]
        q = a0 + a1 * u + a2 * u * u + a3 * u * u * u
        if t < 0:
            q[0] = -q[0]
        return q

    def tangent(self, t):
        tau = abs(t)
        i = int(tau)
        if i < 0 or i > self.segs - 1:
            return np.zeros(3)
        u = tau - i
        _, a1, a2, a3 = self.coef[i]
        d = a1 + 2.0 * a2 * u + 3.0 * a3 * u * u
        if t < 0:
            d[1] = -d[1]
        return d

    def length_at(self, t):
        tau = abs(t)
        if tau == self.segs:
            i, u = self.segs - 1, 1.0
        elif int(tau) < self.segs:
            i = int(tau)
            u = tau - i
        else:
            return -1.0
        c0, c1, c2, c3 = self.lcoef[i]
        v = c0 + c1 * u + c2 * u * u + c3 * u * u * u
        return -v if t < 0 else v

    def parameter_at_length(self, length):
        if length < 0 or length > self.arc[-1]:
            return -1.0
        c = len(self.arc) - 1
        while c >= 0:
            if self.arc[c] == length:
                return float(c)
            if self.arc[c] < length:
                break
            c -= 1
        lo, hi = float(c), float(c) + 1.0
        mid = lo
        for _ in range(200):
            mid = (lo + hi) / 2.0
            v = self.length_at(mid)
            if abs(v - length) < 0.001:
                return mid
            if v <= length:
                lo = mid
            else:
                hi = mid
        return mid


def rotate_z(v, angle):
    c, s = math.cos(angle), math.sin(angle)
    return np.array([v[0] * c - v[1] * s, v[0] * s + v[1] * c, v[2]])


def trilinear(vol, fx, fy, fz):
    """Per-sample value and whether it counts; vol indexed [y, x, z]."""
    yn, xn, zn = vol.shape
    x0, y0, z0 = np.floor(fx).astype(np.int64), np.floor(fy).astype(np.int64), np.floor(fz).astype(np.int64)
    counts = (x0 >= -1) & (x0 <= xn - 1) & (y0 >= -1) & (y0 <= yn - 1) & (z0 >= -1) & (z0 <= zn - 1)

    def axis(i0, f, n):
        w = f - i0
        lo = i0.copy()
        hi = i0 + 1
        below = i0 < 0
        lo[below] = 0
        w = np.where(below, 1.0, w)
        above = hi >= n
        hi[above] = n - 1
        w = np.where(above, 0.0, w)
        lo = np.clip(lo, 0, n - 1)
        hi = np.clip(hi, 0, n - 1)
        return lo, hi, w

    xl, xh, wx = axis(x0, fx, xn)
    yl, yh, wy = axis(y0, fy, yn)
    zl, zh, wz = axis(z0, fz, zn)
    v = np.zeros(fx.shape)
    for xi, ax in ((xl, 1 - wx), (xh, wx)):
        for yi, ay in ((yl, 1 - wy), (yh, wy)):
            for zi, az in ((zl, 1 - wz), (zh, wz)):
                v += vol[yi, xi, zi].astype(float) * ax * ay * az
    return v, counts


def main():
    folder = sys.argv[1]
    p = read_params(os.path.join(folder, "params.txt"))
    xn, yn, zn = (int(v) for v in p["size"])
    gx, gy, gz = (float(np.float32(v)) for v in p["grid"])
    theta = float(np.float32(p["antialias_deg"][0])) * math.pi / 180.0 + float(np.float32(p["view_rad"][0]))
    minimum = np.array(p["min"])
    up = np.array(p["up"])
    height, thickness = p["height"][0], p["thickness"][0]
    width = max(1, int(p["width"][0]))
    flat = p["arch"]
    points = [np.array(flat[k:k + 3]) for k in range(0, len(flat), 3)]
    vol = np.fromfile(os.path.join(folder, "volume.i16"), dtype="<i2").reshape(yn, xn, zn)

    # Arch and up direction in the volume's index frame.
    arch = Arch([rotate_z(q / gx + minimum, -theta) - minimum for q in points], 0.5)
    up = up / np.linalg.norm(up)
    up = rotate_z(up, -theta)
    vdir = up / np.linalg.norm(up)
    total = arch.arc[-1]
    pitch = total / width
    rows = max(1, int(height / pitch / gx))
    vlen = height / gx
    ratio_v = vlen / rows
    period = math.sqrt((gx * gx + gy * gy + gz * gz) / 3.0)
    k_half = int(thickness * 0.5 / period)
    slope = 7999.0 / 8000.0
    scale = 65535.0 / 7999.0

    image = np.zeros((rows, width), dtype=np.uint16)
    r = np.arange(rows, dtype=float)[:, None]
    ks = np.arange(-k_half, k_half + 1, dtype=float)[None, :]
    for c in range(width):
        t = arch.parameter_at_length(c * pitch)
        if t < 0:
            t = float(arch.segs)
        point = arch.point(t)
        tangent = arch.tangent(t)
        tl = np.linalg.norm(tangent)
        if not tl > 0:
            continue
        tangent = tangent / tl
        normal = np.cross(tangent, up)
        nl = np.linalg.norm(normal)
        if not nl > 0:
            continue
        normal = normal / nl
        corner = point - tangent * (pitch / 2.0) - vdir * (vlen / 2.0)
        base = corner[None, None, :] + (r * ratio_v)[:, :, None] * vdir[None, None, :]
        q = base + ks[:, :, None] * normal[None, None, :]
        # World units are X voxel steps: index = world * gx / g(axis).
        values, counts = trilinear(vol, q[..., 0], q[..., 1] * (gx / gy), q[..., 2] * (gx / gz))
        n = counts.sum(axis=1)
        s = np.where(counts, values, 0.0).sum(axis=1)
        mean = np.divide(s, n, out=np.zeros_like(s), where=n > 0)
        out = (mean * slope) * scale
        pix = np.where(out >= 65535, 65535, np.where(out <= 0, 0, np.trunc(out)))
        pix[n == 0] = 0
        image[:, c] = pix.astype(np.uint16)
    image.astype("<u2").tofile(os.path.join(folder, "panorama.u16"))
    with open(os.path.join(folder, "size.txt"), "w") as f:
        f.write("%d %d\n" % (width, rows))


if __name__ == "__main__":
    main()
