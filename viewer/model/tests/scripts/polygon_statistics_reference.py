"""Region statistics of a closed outline over a raw little-endian 16-bit image, with numpy.

Arguments: image.raw width height outline.txt (one "x y" pair of integer image pixels per line).
A pixel of the outline's bounding box (bounds included, clipped to the image) is inside when the
angles under which it sees the consecutive outline points, differenced into (-pi, pi] and summed in
order, reach pi in magnitude. Prints the 7999 counts of trunc(v * 7999 / 65535) (7999 counted in
7998, bin 0 cleared) on one line, then the mean and the deviation over the inside pixels, scaled to
data values."""
import sys

import numpy as np

raw, width, height, outline_file = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
image = np.fromfile(raw, dtype="<u2").reshape(height, width)
outline = np.loadtxt(outline_file, dtype=np.int64, ndmin=2)
outline = np.vstack([outline, outline[:1]])
left, top = max(outline[:, 0].min(), 0), max(outline[:, 1].min(), 0)
right, bottom = min(outline[:, 0].max(), width - 1), min(outline[:, 1].max(), height - 1)
ys, xs = np.mgrid[top:bottom + 1, left:right + 1]
angles = [np.arctan2((py - ys).astype(float), (px - xs).astype(float)) for px, py in outline]
winding = np.zeros(xs.shape)
for before, after in zip(angles[:-1], angles[1:]):
    step = after - before
    step = np.where(step > np.pi, step - 2 * np.pi, step)
    step = np.where(step <= -np.pi, step + 2 * np.pi, step)
    winding = winding + step
values = image[top:bottom + 1, left:right + 1][np.abs(winding) >= np.pi].astype(float)
scale = 7999 / 65535.0
bins = np.clip(np.trunc(values * scale), 0, 7999).astype(np.int64)
bins[bins == 7999] = 7998
counts = np.bincount(bins, minlength=7999)
counts[0] = 0
print(" ".join(str(c) for c in counts))
if values.size:
    mean = values.sum() / values.size
    deviation = np.sqrt(((values - mean) ** 2).sum() / values.size)
    print(repr(mean * scale), repr(deviation * scale))
else:
    print("0.0 0.0")
