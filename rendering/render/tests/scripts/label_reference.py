#!/usr/bin/python3
"""Face-connected labelling of a raw uint16 mask (y, x, z order) with scipy.ndimage.label.

Usage: label_reference.py MASK Y X Z OUT  -- writes the labels as uint16, prints their count.
"""
import sys

import numpy as np
from scipy import ndimage

mask_path, ny, nx, nz, out_path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
mask = np.fromfile(mask_path, dtype=np.uint16).reshape(ny, nx, nz)
labels, count = ndimage.label(mask != 0, structure=ndimage.generate_binary_structure(3, 1))
labels.astype(np.uint16).tofile(out_path)
print(count)
