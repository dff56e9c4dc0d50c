#!/usr/bin/python3
"""A plane through a raw volume (y, x, z order) resampled with scipy.ndimage.map_coordinates.

The plane is given as a section holds it: centre, horizontal and vertical directions (normalised
here), step between the slab planes, imaged width and height in world units (one world unit is
one X voxel step), pixel size and binning divisor, slab thickness in millimetres. Positions are
taken to millimetres (world * gx) and then to voxel indices (millimetres / grid size of the
axis); the reconstruction cylinder is checked in millimetres around the volume centre
((Xn // 2) * gx, (Yn // 2) * gy) with radius XLen / 2, a point on the circle lying outside.

Pixel (c, r) lies at corner + r * V * pitchV + c * H * pitchH; its planes at -K..K steps, K the
truncation of thickness / 2 / sqrt((gx^2 + gy^2 + gz^2) / 3) in single precision. Nearest: the
rounded indices (ties to even) must lie inside the volume; trilinear: each floor in -1..count-1,
the edge voxel repeated (map_coordinates mode 'nearest'). 16 bits: the mean mapped through the
window, (mean - min) * 65535 / (max - min + 1) in the slope and intercept form; 8 bits: the mean.
Clamped and truncated; 0 where no plane counts or outside the cylinder.

Usage: cross_section_reference.py PARAMS.json VOLUME OUT [PARAMS.json VOLUME OUT ...]  -- each
OUT holds int64 pixels row after row. Prints one line per image: K, pixels outside the cylinder,
pixels on the circle, pixels with no plane, pixels with some planes missing, pixels clamped low,
pixels clamped high.
"""
import json
import math
import sys

import numpy as np
from scipy import ndimage


def unit(v):
    return np.array(v) / math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])


def resample(params, volume, out):
    p = json.load(open(params))
    xn, yn, zn = p['dims']
    gx, gy, gz = (float(np.float32(g)) for g in p['grid'])
    dtype = np.uint8 if p['bits'] == 8 else np.int16
    vol = np.fromfile(volume, dtype=dtype).reshape(yn, xn, zn).astype(np.float64)

    width = int(max(1.0, p['pixels'][0] / p['binning']))
    height = int(max(1.0, p['pixels'][1] / p['binning']))
    hlen, vlen = p['world_size']
    pitch_h, pitch_v = hlen / width, vlen / height

    h, v = unit(p['horizontal']), unit(p['vertical'])
    corner = np.array(p['centre']) - h * (hlen / 2) - v * (vlen / 2)
    dh, dv = h * pitch_h, v * pitch_v
    r = np.arange(height, dtype=np.float64)[:, None]
    c = np.arange(width, dtype=np.float64)[None, :]
    pos = [corner[a] + r * dv[a] + c * dh[a] for a in range(3)]

    g32 = np.float32
    period = float(np.sqrt((g32(gx) * g32(gx) + g32(gy) * g32(gy) + g32(gz) * g32(gz)) / g32(3)))
    half = int(p['thickness'] * 0.5 / period)

    xmm, ymm = pos[0] * gx, pos[1] * gx
    cx, cy = (xn // 2) * gx, (yn // 2) * gy
    radius = float(np.float32(p['xlen_mm'])) / 2
    d2 = (xmm - cx) ** 2 + (ymm - cy) ** 2
    inside = np.ones((height, width), dtype=bool) if p['draw_outside'] else d2 < radius * radius
    on_circle = int((d2 == radius * radius).sum())

    step = p['plane_step']
    grids = (gy, gx, gz)
    counts = (yn, xn, zn)
    total = np.zeros((height, width))
    number = np.zeros((height, width), dtype=np.int64)
    for k in range(-half, half + 1):
        world = [pos[a] + k * step[a] for a in range(3)]
        coords = np.array([world[1] * gx / gy, world[0] * gx / gx, world[2] * gx / gz])
        if p['mode'] == 'nearest':
            coords = np.rint(coords)
            valid = np.all([(coords[a] >= 0) & (coords[a] < counts[a]) for a in range(3)], axis=0)
            values = ndimage.map_coordinates(vol, coords, order=0, mode='nearest')
        else:
            f = np.floor(coords)
            valid = np.all([(f[a] >= -1) & (f[a] <= counts[a] - 1) for a in range(3)], axis=0)
            values = ndimage.map_coordinates(vol, coords, order=1, mode='nearest')
        total += np.where(valid, values, 0.0)
        number += valid

    drawn = inside & (number > 0)
    mean = total / np.maximum(number, 1)
    if p['bits'] == 8:
        value, top = mean, 255.0
    else:
        lo, hi = p['window']
        table_max = p['table'] - 1.0
        slope = table_max / (hi - lo + 1.0)
        value, top = (mean * slope - lo * slope) * (65535.0 / table_max), 65535.0
    pixel = np.where(value > 0, np.trunc(np.minimum(value, top)), 0)
    pixel = np.where(drawn, pixel, 0).astype(np.int64)
    pixel.tofile(out)
    planes = 2 * half + 1 if half >= 0 else 0
    print(half, int((~inside).sum()), on_circle, int((inside & (number == 0)).sum()),
          int((drawn & (number < planes)).sum()), int((drawn & (value <= 0)).sum()),
          int((drawn & (value >= top)).sum()))


for i in range(1, len(sys.argv), 3):
    resample(*sys.argv[i:i + 3])
