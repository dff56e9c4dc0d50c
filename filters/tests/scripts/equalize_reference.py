#!/usr/bin/python3
"""Histogram-equalisation table: C the cumulative histogram, T = C[M], C0 = C[0];
x = (C[v] - C0) * L / (T - C0 + 1) in float64, clipped to 0..M, entry = floor(x + 0.5).

Usage: equalize_reference.py PIXELS BITS OUT  -- PIXELS raw uint16 (BITS 16) or uint8 (BITS 8).
"""
import sys

import numpy as np

pixels_path, bits, out_path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
dtype = np.uint16 if bits == 16 else np.uint8
length = 2 ** bits
pixels = np.fromfile(pixels_path, dtype=dtype)
c = np.cumsum(np.bincount(pixels, minlength=length)).astype(np.int64)
total, zeros = c[-1], c[0]
x = (c - zeros).astype(np.float64) * length / float(total - zeros + 1)
x = np.clip(x, 0, length - 1)
np.floor(x + 0.5).astype(dtype).tofile(out_path)
