#!/usr/bin/python3
"""Slab resampling of a raw volume (y, x, z order) with scipy.ndimage.map_coordinates.

Each pixel's world position is origin + row * row_step + column * column_step; its samples lie at
-n..n slab steps from it, at voxel coordinates (y / y_divisor * y_scale, x * x_scale, z * z_scale).
Nearest: a sample counts when its rounded coordinates lie inside the volume; trilinear: when each
floor lies in -1..count-1 (map_coordinates with mode 'nearest' repeats the edge voxel there).
Pixel: the mean of the counted samples (8-bit: clamped to 0..255), or ((sum * a) / count + b) * c
clamped to 0..65535 (16-bit), truncated; -1 where the pixel keeps its value (outside the field of
view, or no sample counted).

Usage: slab_reference.py PARAMS.json VOLUME OUT  -- OUT holds int64 pixels, row after row; prints
the number of pixels outside the field of view and of pixels without samples.
"""
import json
import sys

import numpy as np
from scipy import ndimage

p = json.load(open(sys.argv[1]))
dtype = np.uint8 if p['bits'] == 8 else np.int16
vol = np.fromfile(sys.argv[2], dtype=dtype).reshape(p['ycount'], p['xcount'], p['zcount']).astype(np.float64)
rows, cols, n = p['rows'], p['columns'], p['n']
r = np.arange(rows, dtype=np.float64)[:, None]
c = np.arange(cols, dtype=np.float64)[None, :]
o, rs, cs, ss = p['origin'], p['row_step'], p['column_step'], p['slab_step']
X = o[0] + r * rs[0] + c * cs[0]
Y = o[1] + r * rs[1] + c * cs[1]
Z = o[2] + r * rs[2] + c * cs[2]
inside = np.ones((rows, cols), dtype=bool)
if not p['draw_outside']:
    inside = (X - p['fov'][0]) ** 2 + (Y - p['fov'][1]) ** 2 < p['fov'][2]
counts = (p['ycount'], p['xcount'], p['zcount'])
total = np.zeros((rows, cols))
number = np.zeros((rows, cols), dtype=np.int64)
for k in range(-n, n + 1):
    fx = (X + k * ss[0]) * p['xscale']
    fy = (Y + k * ss[1]) / p['ydivisor'] * p['yscale']
    fz = (Z + k * ss[2]) * p['zscale']
    coords = np.array([fy, fx, fz])
    if p['mode'] == 'nearest':
        idx = np.rint(coords)
        valid = np.all([(idx[a] >= 0) & (idx[a] < counts[a]) for a in range(3)], axis=0)
        values = ndimage.map_coordinates(vol, coords, order=0, mode='nearest')
    else:
        f = np.floor(coords)
        valid = np.all([(f[a] + 1 >= 0) & (f[a] < counts[a]) for a in range(3)], axis=0)
        values = ndimage.map_coordinates(vol, coords, order=1, mode='nearest')
    total += np.where(valid, values, 0.0)
    number += valid
drawn = inside & (number > 0)
safe = np.maximum(number, 1)
if p['bits'] == 8:
    v, top = total / safe, 255.0
else:
    v, top = ((total * p['a']) / safe + p['b']) * p['c'], 65535.0
pixel = np.where(v > 0, np.trunc(np.minimum(v, top)), 0).astype(np.int64)
np.where(drawn, pixel, -1).astype(np.int64).tofile(sys.argv[3])
print(int((~inside).sum()), int((inside & (number == 0)).sum()))
