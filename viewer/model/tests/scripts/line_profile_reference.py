"""Samples of a polyline over a raw little-endian 16-bit image, with numpy.

Arguments: image.raw width height step points.txt (one "x y" image point per line). Positions run
one step apart along the polyline, the spacing carried across vertices, and stop more than one step
before each segment's end; each samples trunc(pixel * 7999 / 65535) at the pixel under it (truncated
toward zero), 0 outside the image. Prints the samples on one line."""
import math
import sys

import numpy as np

raw, width, height, step, points_file = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
image = np.fromfile(raw, dtype="<u2").reshape(height, width)
points = np.loadtxt(points_file, ndmin=2)
scale = 7999 / 65535.0
xs, ys = [], []
leftover = step
for (x0, y0), (x1, y1) in zip(points[:-1], points[1:]):
    length = math.hypot(x1 - x0, y1 - y0)
    if length == 0:
        continue
    dx, dy = (x1 - x0) / length, (y1 - y0) / length
    x, y = x0 + (step - leftover) * dx, y0 + (step - leftover) * dy
    r = math.hypot(x1 - x, y1 - y)
    while r > step:
        xs.append(math.trunc(x))
        ys.append(math.trunc(y))
        x, y = x + step * dx, y + step * dy
        r = math.hypot(x1 - x, y1 - y)
    leftover = r
xs, ys = np.array(xs, dtype=np.int64), np.array(ys, dtype=np.int64)
inside = (xs >= 0) & (ys >= 0) & (xs < width) & (ys < height)
samples = np.zeros(xs.size, dtype=np.int64)
samples[inside] = np.clip(np.trunc(image[ys[inside], xs[inside]] * scale), 0, 7999)
print(" ".join(str(s) for s in samples))
