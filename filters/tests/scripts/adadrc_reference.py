#!/usr/bin/python3
"""Adaptive dynamic-range compression of a grey image, in float64, cell by cell.

Usage: adadrc_reference.py IN HEIGHT WIDTH BITS WEIGHT OUT
  IN: uint16 pixels, rows packed (8-bit values held in uint16). OUT: uint16, the 16-bit result or
  the 8-bit one (x 1/257), truncated. Arrays are indexed [y, x] from 0.
"""
import math
import sys

import numpy as np

a = sys.argv[1:]
h, w, bits, weight = int(a[1]), int(a[2]), int(a[3]), float(a[4])
img = np.fromfile(a[0], dtype=np.uint16).astype(np.float64).reshape(h, w)


def lower_median(values):
    if len(values) == 0:
        return 0.0
    s = np.sort(np.asarray(values, dtype=np.float64))
    return float(s[(len(s) - 1) // 2])


def round_half_even(x):
    return int(np.rint(x))


G = max(1, round_half_even(min(w, h) / 75.0))
half = G // 2
gw, gh = w // G + 1, h // G + 1
ys = np.minimum(half + G * np.arange(gh), h - 1)
xs = np.minimum(half + G * np.arange(gw), w - 1)
S = img[np.ix_(ys, xs)].copy()

# Field rectangle and padding.
P = S.copy()
X, Y = gw - 1, gh - 1
rsum = [float(sum(P[y, :].tolist())) for y in range(gh)]
csum = [float(sum(P[:, x].tolist())) for x in range(gw)]


def scan(values, start, stop, step, move, prominence):
    prev, best, acc, side = values[start], 0.0, 0.0, None
    for i in range(start + step, stop + step, step):
        d = abs(prev - values[i])
        acc += d / 8
        if d > best:
            best, side = d, i + move
        prev = values[i]
    if prominence and best < 3 * acc:
        side = None
    return side


T = scan(rsum, 2, 10, 1, 1, True)
T = 2 if T is None else T
Bt = scan(rsum, Y - 2, Y - 10, -1, -1, True)
Bt = Y - 2 if Bt is None else Bt
L = scan(csum, 0, 10, 1, 1, False)
L = 0 if L is None else L
R = scan(csum, X, X - 10, -1, -1, False)
R = X if R is None else R
Wt = np.zeros_like(P)
Pin = P.copy()
for y in range(gh):
    for x in range(gw):
        cx, cy = max(min(x, R), L), max(min(y, Bt), T)
        P[y, x] = Pin[cy, cx]
        d = max(abs(x - cx), abs(y - cy))
        Wt[y, x] = 1 - min(d, 3) / 3


def radius(r, x, y):
    return min(r, x, gw - 1 - x, y, gh - 1 - y)


def shrinking_median(A, r, K=None):
    out = np.zeros_like(A)
    for y in range(gh):
        for x in range(gw):
            if K is not None and K[y, x] == 0:
                continue
            o = radius(r, x, y)
            win = A[y - o:y + o + 1, x - o:x + o + 1]
            if K is not None:
                win = win[K[y - o:y + o + 1, x - o:x + o + 1] != 0]
            out[y, x] = lower_median(win.ravel())
    return out


M = shrinking_median(P, 10)

# Field mask.
step = gh / 10.0
rows = [int(math.floor(n * step)) for n in range(1, 10)]
vmax = M.max()
mean = np.array([sum(M[y, x] for y in rows) / 10 for x in range(gw)])
dev = np.array([sum(abs(M[y, x] - vmax) for y in rows) / 10 for x in range(gw)])
if np.any(mean == 0):
    cols = (mean != 0).astype(np.float64)
else:
    f = np.array([lower_median(dev[max(0, i - 12):i + 13]) for i in range(gw)])
    cols = (f > 0.1 * dev.max()).astype(np.float64)
step = gw / 80.0
xsamp = [int(math.floor(n * step)) for n in range(1, 80)]
rmean = np.array([sum(cols[x] * M[y, x] for x in xsamp) / 80 for y in range(gh)])
rowmask = (rmean != 0).astype(np.float64) if np.any(rmean == 0) else np.ones(gh)
K = np.outer(rowmask, cols)

Mm = shrinking_median(P, 10, K)
D = P - Mm
sD = lower_median(D[K != 0])
sM = lower_median(Mm[K != 0])
tol = lower_median(np.abs(D - sD)[K != 0]) * 5.0
theta = sM - lower_median(np.abs(Mm - sM)[K != 0]) * 2.0
Mr = np.where(Mm < theta, (Mm - theta) / 5.0 + theta, Mm)

A = np.zeros_like(P)
for y in range(gh):
    for x in range(gw):
        if K[y, x] == 0:
            continue
        samples = []
        for rho in range(1, 11):
            o = radius(rho, x, y)
            win = P[y - o:y + o + 1, x - o:x + o + 1][K[y - o:y + o + 1, x - o:x + o + 1] != 0]
            samples.extend(win.ravel().tolist())
            m = lower_median(samples)
            if abs(m - Mr[y, x] - sD) < tol:
                break
        A[y, x] = m
B = 0.5 * A + 0.5 * Mr
V = 1 - Wt
e = float(np.sum(B * V)) / float(np.sum(V))
B2 = B * Wt + V * e

C = P - weight * B2
mx, my = int(gw * (1 - 0.9)), int(gh * (1 - 0.9))
Cw = C[my:gh - my, mx:gw - mx]
Kw = K[my:gh - my, mx:gw - mx]
mC = lower_median(Cw[Kw != 0])
sC = math.sqrt(lower_median(((Cw - mC) ** 2)[Kw != 0]))

# Bilinear background at full size; cell n stands at pixel half + n G.
Bf = np.zeros_like(img)
for y in range(h):
    j = max(0, math.floor((y - half) / G))
    j1 = min(j + 1, gh - 1)
    v = (y - j * G - half) / G
    for x in range(w):
        i = max(0, math.floor((x - half) / G))
        i1 = min(i + 1, gw - 1)
        u = (x - i * G - half) / G
        Bf[y, x] = (1 - v) * u * B2[j, i1] + (1 - u) * (1 - v) * B2[j, i] + (1 - u) * v * B2[j1, i] + v * u * B2[j1, i1]

k = 0.5 + weight
lo = mC - 7 * k * sC
with np.errstate(divide="ignore", invalid="ignore"):
    out = (img - weight * Bf - lo) * (np.float64(65535.0) / np.float64((k * 10.0 - k * -7.0) * sC))
out = np.nan_to_num(out, nan=0.0, posinf=65535.0, neginf=0.0)
out = np.clip(out, 0, 65535)
if bits == 8:
    out = out / 257.0
np.floor(out).astype(np.uint16).tofile(a[5])
