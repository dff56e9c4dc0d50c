#!/usr/bin/python3
"""Outline and dilation of byte masks with scipy.ndimage, as the stencil helpers must make them.

Usage: stencil_reference.py <width> <height> <radius> <mask.raw> <outline.raw> <dilated.raw>
The outline is the set pixels that a 4-neighbour erosion removes, pixels outside the image counting
as set; the dilation is a (2 radius + 1)-square maximum on the pixels at least radius away from every
border, the border band unchanged.
"""
import sys

import numpy as np
from scipy import ndimage


def main():
    width, height, radius = (int(v) for v in sys.argv[1:4])
    mask = np.fromfile(sys.argv[4], dtype=np.uint8).reshape(height, width)
    cross = ndimage.generate_binary_structure(2, 1)
    inside = ndimage.binary_erosion(mask != 0, structure=cross, border_value=1)
    ((mask != 0) & ~inside).astype(np.uint8).tofile(sys.argv[5])
    dilated = mask.copy()
    if radius > 0 and width > 2 * radius and height > 2 * radius:
        grown = ndimage.maximum_filter(mask, size=2 * radius + 1)
        dilated[radius:height - radius, radius:width - radius] = \
            grown[radius:height - radius, radius:width - radius]
    dilated.tofile(sys.argv[6])


if __name__ == "__main__":
    main()
