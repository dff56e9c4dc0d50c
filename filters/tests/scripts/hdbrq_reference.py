#!/usr/bin/python3
"""The high-definition enhancement core of a float32 image, in float64 with numpy.fft.

Usage: hdbrq_reference.py IN HEIGHT WIDTH DX DY ZMV RX RY S G K OUT
  IN, OUT: float32, rows packed. Index (0, 0) is the pixel [h // 2, w // 2]; the spectrum
  (scaled by dx dy) has the zero frequency there, steps du = 1 / (dx w), dv = 1 / (dy h).
  A: the spectrum times (1 - d) ZMV + d inside the ellipse d = |(u du rx, v dv ry)| <= 1 (not
  the zero frequency, nothing when a radius is 0). Y: A's spectrum times 1 + G (exp(-q / 2) -
  sinc(sqrt q)), q = (u s du)^2 + (v s dv)^2. e: the Sobel magnitude of the input (interior),
  dilated by 3 x 3 maxima n times and averaged over (2R + 1)^2 boxes (interior),
  n = trunc(X 4.5 s + 0.5), R = trunc(X 3.5 s + 0.5), X = 0.1 / min(dx, dy), each at most 20.
  out = A (1 - w) + Y w, w = 0.75 - K (e - mean e) / std e within 0 .. 1, clamped to 0 .. 65535.
"""
import sys

import numpy as np
from numpy.lib.stride_tricks import sliding_window_view

a = sys.argv[1:]
h, w = int(a[1]), int(a[2])
dx, dy, zmv, rx, ry, s, g, k = (float(v) for v in a[3:11])
dx32, dy32 = np.float32(dx), np.float32(dy)
dx, dy = float(dx32), float(dy32)
img = np.fromfile(a[0], dtype=np.float32).astype(np.float64).reshape(h, w)
cy, cx = h // 2, w // 2
du, dv = 1.0 / (dx * w), 1.0 / (dy * h)

spec = np.fft.fftshift(np.fft.fft2(np.fft.ifftshift(img * float(dx32 * dy32))))
u = np.arange(w) - cx
v = np.arange(h) - cy
U, V = np.meshgrid(u, v)
if rx != 0 and ry != 0:
    with np.errstate(divide="ignore", invalid="ignore"):
        d = np.sqrt((U * du * rx) ** 2 + (V * dv * ry) ** 2)
    inside = (d <= 1) & ~((U == 0) & (V == 0))
    spec = np.where(inside, spec * ((1 - d) * zmv + d), spec)
zero_mask = spec.copy()
q = (U * s * du) ** 2 + (V * s * dv) ** 2
hq = np.sqrt(q)
sinc = np.where(hq > 0, np.sin(np.pi * hq) / np.where(hq > 0, np.pi * hq, 1), 1.0)
spec = spec * ((np.exp(-0.5 * q) - sinc) * g + 1)
inv = float(np.float32(du * dv)) * w * h
A = np.real(np.fft.fftshift(np.fft.ifft2(np.fft.ifftshift(zero_mask)))) * inv
Y = np.real(np.fft.fftshift(np.fft.ifft2(np.fft.ifftshift(spec)))) * inv

e = img.copy()
if h > 2 and w > 2:
    p = img
    gx = p[:-2, 2:] + 2 * p[1:-1, 2:] + p[2:, 2:] - p[:-2, :-2] - 2 * p[1:-1, :-2] - p[2:, :-2]
    gy = p[:-2, :-2] + 2 * p[:-2, 1:-1] + p[:-2, 2:] - p[2:, :-2] - 2 * p[2:, 1:-1] - p[2:, 2:]
    e[1:-1, 1:-1] = np.sqrt(gx * gx + gy * gy)
X = 0.1 / min(dx, dy)
n = min(20, int(X * (s * 4.5) + 0.5))
R = min(20, int(X * (s * 3.5) + 0.5))
for _ in range(n):
    if h > 2 and w > 2:
        e2 = e.copy()
        e2[1:-1, 1:-1] = sliding_window_view(e, (3, 3)).max(axis=(2, 3))
        e = e2
if R > 0 and h > 2 * R and w > 2 * R:
    e2 = e.copy()
    e2[R:-R, R:-R] = sliding_window_view(e, (2 * R + 1, 2 * R + 1)).mean(axis=(2, 3))
    e = e2
m = e.mean()
sd = np.sqrt(np.mean((e - m) ** 2))
with np.errstate(divide="ignore", invalid="ignore"):
    wt = 0.75 - (e - m) / sd * k
wt = np.where(np.isnan(wt), 1.0, np.minimum(wt, 1.0))
wt = np.where(wt > 0, wt, 0.0)
out = np.clip(A * (1 - wt) + Y * wt, 0, 65535)
out.astype(np.float32).tofile(a[11])
