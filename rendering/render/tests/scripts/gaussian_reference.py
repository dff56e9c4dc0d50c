#!/usr/bin/python3
"""Separable Gaussian smoothing of a raw int16 volume (y, x, z order), written from its definition.

Kernel w(i) = exp(-i^2 / (2 sigma^2)), i = -r..r, sigma taken as a 32-bit float; S = the sum of
w(i) w(j) w(k) over the cube. Passes along y, then x, then z, each summing its products in
ascending offset order in double precision; voxels at least r from every face become
trunc(sum * (1 / S)), the others keep their values.

Usage: gaussian_reference.py IN Y X Z RADIUS SIGMA OUT
"""
import math
import sys

import numpy as np

in_path, ny, nx, nz, r, sigma, out_path = sys.argv[1], *map(int, sys.argv[2:5]), int(sys.argv[5]), sys.argv[6], sys.argv[7]
v = np.fromfile(in_path, dtype=np.int16).reshape(ny, nx, nz)
sigma = float(np.float32(sigma))
factor = 1.0 / sigma / sigma * 0.5
w = [math.exp(-(i * i) * factor) for i in range(-r, r + 1)]
s = 0.0
for wi in w:
    for wj in w:
        for wk in w:
            s += wi * wj * wk
inv = 1.0 / s
out = v.copy()
if 2 * r + 1 <= min(ny, nx, nz):
    vd = v.astype(np.float64)
    work = np.zeros((ny - 2 * r, nx, nz))
    for j in range(2 * r + 1):
        work = work + w[j] * vd[j:j + ny - 2 * r]
    line = np.zeros((ny - 2 * r, nx - 2 * r, nz))
    for i in range(2 * r + 1):
        line = line + w[i] * work[:, i:i + nx - 2 * r]
    total = np.zeros((ny - 2 * r, nx - 2 * r, nz - 2 * r))
    for k in range(2 * r + 1):
        total = total + w[k] * line[:, :, k:k + nz - 2 * r]
    out[r:ny - r, r:nx - r, r:nz - r] = np.trunc(total * inv).astype(np.int16)
out.tofile(out_path)
