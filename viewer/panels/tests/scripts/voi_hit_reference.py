#!/usr/bin/python3
"""Opacity-curve outline of a VOI and the point, segment and area tests over a grid of mouse
positions, in single precision, written from their definitions.

usage: voi_hit_reference.py out.bin L W S type Op lo hi tx ty
  out.bin: records of float32 x, float32 y, int32 point, int32 segment, int32 inside.
"""
import struct
import sys

import numpy as np

f32 = np.float32


def outline(L, W, S, t, op, lo, hi):
    if t == 0:
        return [(lo, 0), (max(lo, L), 0), (min(L + W, hi), op), (min(L + W, hi), 0), (hi, 0)]
    if t == 1:
        return [(lo, 0), (max(lo, L - W), 0), (max(lo, L - W), op), (min(L, hi), 0), (hi, 0)]
    if t == 2:
        k = int(f32(W) * f32(S)) // 2
        return [(lo, 0), (max(lo, L - W // 2), 0), (L - k, op), (L + k, op), (min(L + W // 2, hi), 0), (hi, 0)]
    if t == 3:
        return [(lo, 0), (max(lo, L), 0), (min(L + W, hi), op), (hi, op)]
    if t == 4:
        return [(lo, op), (max(lo, L - W), op), (min(L, hi), 0), (hi, 0)]
    return []


def on_point(pts, x, y, tx, ty):
    for i, (px, py) in enumerate(pts):
        dx = px - x
        dy = py - y
        if ty * ty * dx * dx + tx * tx * dy * dy < tx * tx * (ty * ty):
            return i + 1
    return 0


def on_line(pts, x, y, tx, ty):
    if not pts or tx == 0 or ty == 0:
        return 0
    for k in range(len(pts) - 1):
        dx = (pts[k + 1][0] - pts[k][0]) / tx
        dy = (pts[k + 1][1] - pts[k][1]) / ty
        if dx == 0 and dy == 0:
            continue
        qx = (x - pts[k][0]) / tx
        qy = (y - pts[k][1]) / ty
        len2 = dx * dx + dy * dy
        ln = np.sqrt(len2)
        t = (qx * dx + qy * dy) / ln
        cross = qx * dy - qy * dx
        if f32(0) <= t <= ln and cross * cross / len2 < f32(1):
            return k + 1
    return 0


def on_area(pts, x, y, tx, ty):
    if not pts or tx == 0 or ty == 0 or y < 0:
        return 0
    for k in range(len(pts) - 1):
        if pts[k][1] == 0 and pts[k + 1][1] == 0:
            continue
        dx = (pts[k + 1][0] - pts[k][0]) / tx
        dy = (pts[k + 1][1] - pts[k][1]) / ty
        if dx == 0 and dy == 0:
            continue
        if ((x - pts[k][0]) / tx) * dy - ((y - pts[k][1]) / ty) * dx < 0:
            return 0
    return 1


def main():
    a = sys.argv[1:]
    out = a[0]
    L, W = int(a[1]), int(a[2])
    S = f32(float(a[3]))
    t = int(a[4])
    op = f32(float(a[5]))
    lo, hi = int(a[6]), int(a[7])
    tx, ty = f32(float(a[8])), f32(float(a[9]))
    pts = [(f32(px), f32(py)) for px, py in outline(L, W, S, t, op, lo, hi)]
    with open(out, 'wb') as fh:
        for xi in range(lo - 60, hi + 61, 7):
            for yi in range(-12, 113, 3):
                x = f32(xi)
                y = f32(yi / 100.0)
                fh.write(struct.pack('<ffiii', x, y, on_point(pts, x, y, tx, ty), on_line(pts, x, y, tx, ty),
                                     on_area(pts, x, y, tx, ty)))


if __name__ == '__main__':
    main()
