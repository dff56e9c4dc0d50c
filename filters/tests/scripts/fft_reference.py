#!/usr/bin/python3
"""Centred 2D transform of a complex64 block by numpy.fft.

Usage: fft_reference.py IN HEIGHT WIDTH SCALE DIRECTION OUT
  The block holds rows y = -H/2 .. H/2 - 1 of x = -W/2 .. W/2 - 1 (index (0, 0) at [H/2, W/2]).
  forward: fftshift(fft2(ifftshift(block))) * SCALE; inverse: the same with the unnormalised
  inverse (ifft2 times W H). OUT gets the block in the same layout, complex64.
"""
import sys

import numpy as np

in_path, h, w, scale, direction, out_path = sys.argv[1:7]
h, w, scale = int(h), int(w), float(scale)
block = np.fromfile(in_path, dtype=np.complex64).reshape(h, w).astype(np.complex128)
shifted = np.fft.ifftshift(block)
if direction == "forward":
    result = np.fft.fft2(shifted)
else:
    result = np.fft.ifft2(shifted) * (w * h)
np.fft.fftshift(result * scale).astype(np.complex64).tofile(out_path)
