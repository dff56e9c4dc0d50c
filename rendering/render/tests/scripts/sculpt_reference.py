#!/usr/bin/python3
"""Carving of a raw int16 volume, written from its definition, for a sequence of operations.

The volume is nz planes of ny rows of nx samples (first axis fastest). Each operation
CX:CY:CZ:R:TYPE (TYPE 0 cube, else sphere) on the centre truncated toward zero:
1. for dz, dy, dx in -R..R (dz outermost; a sphere skips dx^2 + dy^2 + dz^2 > R^2) the position
   centre + offset, clamped to 0..n-1 per axis, is recorded with its value when not 0 and set to 0;
2. when every extent is at least 5, for offsets in -(R+1)..R+1 in the same order and the same
   sphere rule, the position clamped to 2..n-3 gets trunc(s), s = sum of w * sample over its
   5 x 5 x 5 neighbourhood (c outermost, then b, a innermost, in double precision, reading the
   samples as they are, earlier writes included), w = exp(-(a^2 + b^2 + c^2) / 2) divided by the
   sum of all 125 (added in the same order); a changed voxel is recorded with its value before.

Writes the final volume to OUT and, to RECORDS, a line "step" per operation followed by its
records "x y z value" in order.

Usage: sculpt_reference.py IN NX NY NZ OUT RECORDS OP...
"""
import math
import sys

import numpy as np

in_path, nx, ny, nz, out_path, records_path = sys.argv[1], *map(int, sys.argv[2:5]), sys.argv[5], sys.argv[6]
ops = sys.argv[7:]
v = np.fromfile(in_path, dtype=np.int16).reshape(nz, ny, nx)
vol = [[[int(v[z, y, x]) for x in range(nx)] for y in range(ny)] for z in range(nz)]

w = {}
total = 0.0
for c in range(-2, 3):
    for b in range(-2, 3):
        for a in range(-2, 3):
            e = math.exp(-float(a * a + b * b + c * c) / 2.0)
            w[(c, b, a)] = e
            total += e
for key in w:
    w[key] /= total


def clamp(value, lo, hi):
    return max(lo, min(hi, value))


def offsets(r, sphere):
    for dz in range(-r, r + 1):
        for dy in range(-r, r + 1):
            for dx in range(-r, r + 1):
                if sphere and dx * dx + dy * dy + dz * dz > r * r:
                    continue
                yield dx, dy, dz


lines = []
for op in ops:
    cx, cy, cz, r, kind = op.split(":")
    cx, cy, cz = (math.trunc(float(t)) for t in (cx, cy, cz))
    r = int(r)
    sphere = int(kind) != 0
    lines.append("step")
    for dx, dy, dz in offsets(r, sphere):
        x, y, z = clamp(cx + dx, 0, nx - 1), clamp(cy + dy, 0, ny - 1), clamp(cz + dz, 0, nz - 1)
        if vol[z][y][x] != 0:
            lines.append(f"{x} {y} {z} {vol[z][y][x]}")
        vol[z][y][x] = 0
    if min(nx, ny, nz) < 5:
        continue
    for dx, dy, dz in offsets(r + 1, sphere):
        x, y, z = clamp(cx + dx, 2, nx - 3), clamp(cy + dy, 2, ny - 3), clamp(cz + dz, 2, nz - 3)
        s = 0.0
        for c in range(-2, 3):
            for b in range(-2, 3):
                for a in range(-2, 3):
                    s += w[(c, b, a)] * float(vol[z + c][y + b][x + a])
        new = int(s)  # toward zero
        if new != vol[z][y][x]:
            lines.append(f"{x} {y} {z} {vol[z][y][x]}")
        vol[z][y][x] = new

np.array(vol, dtype=np.int16).tofile(out_path)
with open(records_path, "w") as f:
    f.write("\n".join(lines) + "\n")
