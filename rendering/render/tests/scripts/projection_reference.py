#!/usr/bin/python3
"""Maximum and mean intensity projections of a raw int16 volume along one axis, windowed to grey bytes.

Usage: projection_reference.py VOLUME NX NY NZ AXIS MAXLO MAXHI MEANLO MEANHI LEVEL WIDTH MEANLEVEL MEANWIDTH OUT
VOLUME holds NX*NY*NZ little-endian int16 values, x fastest. The maximum is taken over the indices
MAXLO..MAXHI of AXIS (0 x, 1 y, 2 z), the mean over MEANLO..MEANHI. Grey byte = floor(255 *
clip((v - LEVEL) / WIDTH + 0.5, 0, 1)), with MEANLEVEL and MEANWIDTH for the mean. OUT receives the maximum image and then the mean image, each
uint8 indexed by the two other axes in ascending order (the first of them slowest).
"""
import sys

import numpy as np

path, nx, ny, nz, axis, maxlo, maxhi, meanlo, meanhi, level, width, meanlevel, meanwidth, out = sys.argv[1:]
nx, ny, nz, axis = int(nx), int(ny), int(nz), int(axis)
vol = np.fromfile(path, dtype='<i2').reshape(nz, ny, nx).transpose(2, 1, 0).astype(np.float64)
vol = np.clip(vol, 0, 29999)


def slab(lo, hi):
    index = [slice(None)] * 3
    index[axis] = slice(int(lo), int(hi) + 1)
    return vol[tuple(index)]


def grey(v, level, width):
    return np.floor(255.0 * np.clip((v - float(level)) / float(width) + 0.5, 0.0, 1.0)).astype(np.uint8)


images = [grey(slab(maxlo, maxhi).max(axis=axis), level, width),
          grey(slab(meanlo, meanhi).mean(axis=axis), meanlevel, meanwidth)]
with open(out, 'wb') as f:
    for image in images:
        f.write(np.ascontiguousarray(image).tobytes())
