#!/usr/bin/env python3
"""Reference slice images of the slice commands, written from the command's geometry and the
plane resampling as described, with scipy.ndimage.map_coordinates doing the sampling.

usage: slice_reference.py DIR
DIR holds volume.i16 (signed 16-bit samples, z fastest, then x, then y), volume.txt (one line:
xn yn zn xmin ymin zmin aa_degree view_radian xgrid ygrid zgrid xlen_mm) and cases.txt (one case a
line: name nx ny nz vx vy vz cx cy cz width height binning thickness area_w area_h interp outside).
Writes DIR/<name>.ref, the 16-bit image rows bottom row first. When DIR also holds labels.u8 (a
byte volume of the same extents and layout), each case also gets DIR/<name>.mark: the labels of the
voxels nearest to the plane itself (no slab, no value mapping), one byte per pixel.
"""
import math
import os
import sys

import numpy as np
from scipy import ndimage


def rotate_z(v, angle):
    """Right-handed turn of v about (0, 0, 1) by angle."""
    c, s = math.cos(angle), math.sin(angle)
    return np.array([c * v[0] - s * v[1], s * v[0] + c * v[1], v[2]])


def render(vol, meta, case, labels=False):
    xn, yn, zn = (int(meta[i]) for i in range(3))
    minimum = np.array([float(meta[3]), float(meta[4]), float(meta[5])])
    aa_degree = float(np.float32(meta[6]))
    view = float(np.float32(meta[7]))
    gx, gy, gz = (np.float32(meta[i]) for i in (8, 9, 10))
    xlen = float(np.float32(meta[11]))

    n = np.array([float(v) for v in case[1:4]])
    v = np.array([float(v) for v in case[4:7]])
    c = np.array([float(v) for v in case[7:10]])
    width, height, binning = int(case[10]), int(case[11]), int(case[12])
    thickness, area_w, area_h = float(case[13]), float(case[14]), float(case[15])
    interp, outside = int(case[16]), int(case[17]) != 0
    if labels:
        thickness, interp = 0.0, 0

    theta = aa_degree * math.pi / 180.0 + view
    normal = rotate_z(n, -theta)
    vertical = rotate_z(v, -theta)
    centre = rotate_z(c + minimum, -theta) - minimum
    horizontal = np.cross(vertical, normal)

    divisor = 2.0 ** (binning % 32)
    w = int(max(1.0, width / divisor))
    h = int(max(1.0, height / divisor))
    ph = horizontal / np.linalg.norm(horizontal)
    pv = vertical / np.linalg.norm(vertical)
    aspect = float(np.float32(gz / gx))
    period = float(np.float32(np.sqrt(np.float32((gx * gx + gy * gy + gz * gz) / np.float32(3)))))
    k_half = int(thickness * 0.5 / period)

    corner = centre - ph * (area_w / 2) - pv * (area_h / 2)
    rows, cols = np.meshgrid(np.arange(h, dtype=np.float64), np.arange(w, dtype=np.float64), indexing="ij")
    p = corner[None, None, :] + rows[..., None] * (pv * (area_h / h))[None, None, :] + \
        cols[..., None] * (ph * (area_w / w))[None, None, :]

    total = np.zeros((h, w))
    count = np.zeros((h, w))
    for k in range(-k_half, k_half + 1):
        q = p + k * normal[None, None, :]
        fx, fy, fz = q[..., 0], q[..., 1] / aspect, q[..., 2]
        if interp == 0:
            ix, iy, iz = np.rint(fx), np.rint(fy), np.rint(fz)  # ties to even
            ok = (ix >= 0) & (ix < xn) & (iy >= 0) & (iy < yn) & (iz >= 0) & (iz < zn)
            coords = np.array([np.where(ok, iy, 0), np.where(ok, ix, 0), np.where(ok, iz, 0)])
            values = ndimage.map_coordinates(vol, coords, order=0)
        else:
            ok = np.ones((h, w), dtype=bool)
            for f, size in ((fx, xn), (fy, yn), (fz, zn)):
                f0 = np.floor(f)
                ok &= (f0 >= -1) & (f0 <= size - 1)
            coords = np.array([np.where(ok, fy, 0), np.where(ok, fx, 0), np.where(ok, fz, 0)])
            values = ndimage.map_coordinates(vol.astype(np.float64), coords, order=1, mode="nearest")
        total += np.where(ok, values, 0.0)
        count += ok

    if not outside:
        cx, cy = xn // 2, yn // 2
        radius2 = (xlen / float(gx) * 0.5) ** 2
        inside = radius2 > (p[..., 0] - cx) ** 2 + (p[..., 1] - cy) ** 2
        count = np.where(inside, count, 0)

    if labels:
        return np.where(count > 0, np.minimum(total, 255), 0).astype(np.uint8)

    slope = 7999.0 / (8000 - 0 + 1)
    scale = 65535.0 / 7999.0
    mean = np.divide(total, count, out=np.zeros_like(total), where=count > 0)
    value = (mean * slope + 0.0) * scale
    out = np.where(value >= 65535, 65535, np.where(value <= 0, 0, np.trunc(value)))
    out = np.where(count > 0, out, 0)
    return out.astype("<u2")


def main():
    folder = sys.argv[1]
    with open(folder + "/volume.txt") as f:
        meta = f.read().split()
    xn, yn, zn = int(meta[0]), int(meta[1]), int(meta[2])
    vol = np.fromfile(folder + "/volume.i16", dtype="<i2").reshape(yn, xn, zn)
    label_file = os.path.join(folder, "labels.u8")
    label_vol = np.fromfile(label_file, dtype=np.uint8).reshape(yn, xn, zn) if os.path.exists(label_file) else None
    with open(folder + "/cases.txt") as f:
        for line in f:
            case = line.split()
            if case:
                render(vol, meta, case).tofile(folder + "/" + case[0] + ".ref")
                if label_vol is not None:
                    render(label_vol, meta, case, labels=True).tofile(folder + "/" + case[0] + ".mark")


if __name__ == "__main__":
    main()
