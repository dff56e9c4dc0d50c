#!/usr/bin/python3
"""Spatial filters by scipy.ndimage on the interior; the border keeps the input.

Usage: spatial_reference.py IN DTYPE HEIGHT WIDTH OP PARAM OUT
  OP emboss | shadow (PARAM ignored): correlate with +1 upper right, -1 lower left, border 1
  OP sharp  (PARAM level):  2 x pixel - box sum // g^2, integer box sums, border (g - 1) / 2
  OP median (PARAM radius): scipy.ndimage.median_filter of size 2r + 1, border r
"""
import sys

import numpy as np
from scipy import ndimage

in_path, dtype, h, w, op, param, out_path = sys.argv[1:8]
dtype = np.dtype(dtype)
h, w, param = int(h), int(w), int(param)
img = np.fromfile(in_path, dtype=dtype).reshape(h, w)
top = 255 if dtype == np.uint8 else 65535
src = img.astype(np.int64)
out = img.copy()

if op in ("emboss", "shadow"):
    kernel = np.zeros((3, 3), dtype=np.int64)
    kernel[0, 2] = 1
    kernel[2, 0] = -1
    relief = ndimage.correlate(src, kernel, mode="constant")
    value = top // 2 + relief if op == "emboss" else src + 2 * relief
    border = 1
elif op == "sharp":
    g = 2 * ((param - 1) // 2) + 1
    box = ndimage.correlate(src, np.ones((g, g), dtype=np.int64), mode="constant")
    value = 2 * src - box // (g * g)
    border = (g - 1) // 2
elif op == "median":
    value = ndimage.median_filter(img, size=2 * param + 1, mode="constant").astype(np.int64)
    border = param
else:
    sys.exit("unknown op " + op)

if h > 2 * border and w > 2 * border:
    inner = (slice(border, h - border), slice(border, w - border))
    out[inner] = np.clip(value[inner], 0, top).astype(dtype)
out.tofile(out_path)
