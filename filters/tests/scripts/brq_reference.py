#!/usr/bin/python3
"""The frequency-domain enhancement of a 16-bit or 8-bit image, in float64.

Usage: brq_reference.py IN HEIGHT WIDTH BITS DX DY ZMV RX RY HMIN HMAX BOOST BMIN BMAX LEVEL THREESIGMA OUT
  IN: uint16 pixels, rows packed. The image (centre (0, 0) at [h // 2, w // 2]) is padded
  symmetrically to the next powers of two, W x H; the spectrum is scaled by dx dy with the zero
  frequency at index (0, 0). Weights in this order:
    zero mask  L = sqrt((fy / gy)^2 + (fx / gx)^2), g = 1 / radius, L <= 1 and not (0, 0):
               (1 - L) ZMV + L (skipped when a radius is 0);
    boost      when BMIN and BMAX are set: 1 up to BMIN, a ramp to BOOST at BMAX, BOOST beyond;
    cut-off    when HMIN and HMAX are set: 1 up to HMIN, a ramp to 0 at HMAX, 0 beyond;
    boost plus when LEVEL > 0: 2 - sinc(pi L dx fx) sinc(pi L dy fy), then a clamp to 0 .. max.
  The inverse transform is cropped to the image, stretched from the smallest to the largest
  mean of the 10 x 10 blocks inside 5 % margins onto 0 .. max, clamped; with THREESIGMA 1 it is
  truncated and then stretched from mean - 3 sigma .. mean + 3 sigma onto 0 .. max, clamped.
  OUT: uint16, truncated toward zero.
"""
import sys

import numpy as np

a = sys.argv[1:]
in_path = a[0]
h, w, bits = int(a[1]), int(a[2]), int(a[3])
dx, dy, zmv, rx, ry, hmin, hmax, boost, bmin, bmax = (float(v) for v in a[4:14])
level, three_sigma, out_path = int(a[14]), int(a[15]), a[16]
top = float(2 ** bits - 1)


def next_pow2(n):
    p = 1
    while p < n:
        p *= 2
    return p


img = np.fromfile(in_path, dtype=np.uint16).reshape(h, w).astype(np.float64)
W, H = next_pow2(w), next_pow2(h)
left, top_pad = W // 2 - w // 2, H // 2 - h // 2
padded = np.pad(img, ((top_pad, H - h - top_pad), (left, W - w - left)), mode="symmetric")
spec = np.fft.fftshift(np.fft.fft2(np.fft.ifftshift(padded))) * dx * dy
dfx, dfy = 1.0 / dx / W, 1.0 / dy / H
FX = ((np.arange(W) - W // 2) * dfx)[None, :]
FY = ((np.arange(H) - H // 2) * dfy)[:, None]
J = np.sqrt(FX ** 2 + FY ** 2)

if rx != 0 and ry != 0:
    gx, gy = 1.0 / rx, 1.0 / ry
    L = np.sqrt((FY / gy) ** 2 + (FX / gx) ** 2)
    mask = L <= 1
    mask[H // 2, W // 2] = False
    spec = np.where(mask, spec * ((1 - L) * zmv + L), spec)
if bmin != 0 and bmax != 0:
    gain = np.where(J >= bmax, boost, np.where(J <= bmin, 1.0, 1 + (boost - 1) * (J - bmin) / (bmax - bmin)))
    spec = spec * gain
if hmin != 0 and hmax != 0:
    gain = np.where(J >= hmax, 0.0, np.where(J <= hmin, 1.0, (hmax - J) / (hmax - hmin)))
    spec = spec * gain
if level > 0:
    sx = np.sinc(level * dx * FX)  # numpy's sinc is sin(pi t) / (pi t)
    sy = np.sinc(level * dy * FY)
    spec = spec * (2 - sx * sy)

out = np.fft.fftshift(np.fft.ifft2(np.fft.ifftshift(spec))).real * (dfx * dfy * W * H)
out = out[top_pad:top_pad + h, left:left + w]
if level > 0:
    out = np.clip(out, 0, top)

mx, my = int(w * 0.05), int(h * 0.05)
means = [out[y:y + 10, x:x + 10].mean()
         for y in range(my, h - 1 - my - 10, 10) for x in range(mx, w - 1 - mx - 10, 10)]
lo, hi = min(means), max(means)
out = np.clip((out - lo) * top / (hi - lo), 0, top)

if three_sigma:
    out = np.trunc(out)
    mean, sigma = out.mean(), out.std()
    lo, hi = mean - 3 * sigma, mean + 3 * sigma
    out = np.clip((out - lo) * top / (hi - lo), 0, top)
np.trunc(out).astype(np.uint16).tofile(out_path)
