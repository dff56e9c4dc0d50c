"""Region statistics of an area shape over a 16-bit image, computed with numpy.

Usage: region_statistics_reference.py RAW WIDTH HEIGHT ROWLENGTH SHAPE LEFT TOP RIGHT BOTTOM

RAW holds ROWLENGTH x HEIGHT little-endian unsigned 16-bit pixels; the image is its first WIDTH
columns. SHAPE is "rect" or "ellipse"; (LEFT, TOP, RIGHT, BOTTOM) is the shape's bounding rectangle
in image pixels. Pixels of the rectangle inside the image count, right and bottom edges excluded;
an ellipse keeps those whose distances to its two foci sum to at most its major axis.

Prints the 7999 histogram counts (value v in bin floor(v * 7999 / 65535), the last bin taking the
bin count, bin 0 cleared) on one line, then the mean and the population standard deviation of the
counted pixels in data units (raw x 7999 / 65535) with 17 significant digits.
"""
import sys

import numpy as np

BINS = 7999


def main():
    raw, width, height, row_length, shape = sys.argv[1], *map(int, sys.argv[2:5]), sys.argv[5]
    left, top, right, bottom = map(int, sys.argv[6:10])
    image = np.fromfile(raw, dtype="<u2").reshape(height, row_length)[:, :width]
    ys, xs = np.mgrid[0:height, 0:width]
    mask = (xs >= left) & (xs < right) & (ys >= top) & (ys < bottom)
    if shape == "ellipse":
        a, b = (right - left) / 2.0, (bottom - top) / 2.0
        major, minor = max(a, b), min(a, b)
        c = np.sqrt(major * major - minor * minor)
        # The centre in whole pixels, as integer division gives it.
        cx, cy = int((left + right) / 2), int((top + bottom) / 2)
        fx, fy = (c, 0.0) if a >= b else (0.0, c)
        d = np.hypot(xs - cx - fx, ys - cy - fy) + np.hypot(xs - cx + fx, ys - cy + fy)
        mask &= 2 * major >= d
    values = image[mask].astype(np.float64)
    bins = np.minimum(np.floor(values * BINS / 65535).astype(np.int64), BINS - 1)
    counts = np.bincount(bins, minlength=BINS)
    counts[0] = 0
    scale = BINS / 65535
    mean = values.mean() * scale if values.size else 0.0
    deviation = values.std() * scale if values.size else 0.0
    print(" ".join(str(int(n)) for n in counts))
    print("%.17g %.17g" % (mean, deviation))


if __name__ == "__main__":
    main()
