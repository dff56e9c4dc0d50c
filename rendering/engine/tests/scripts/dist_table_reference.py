#!/usr/bin/python3
"""Empty-space distance tables of 16-bit volumes, from scipy's chessboard distance transform.

Usage: dist_table_reference.py VOXELS LABELS OPACITY MARKING NX NY NZ OUT [VOXELS LABELS ...]
with one group of eight arguments per volume. VOXELS int16 and LABELS uint8 (or "-" for none),
x fastest; OPACITY float32 indexed by sample; MARKING int32 indexed by 30000 + label. Writes the
(NZ+3)//4 x (NY+3)//4 x (NX+3)//4 grid to OUT as uint8, x fastest.

A voxel is visible when 0 <= s <= 31999 and OPACITY[s] > 0, otherwise when its label L is not 0 and
MARKING[30000 + L] > 0; voxels on the volume's outer layer never count. A 4 x 4 x 4 block with a
visible voxel holds 0; any other block its chessboard distance to the nearest such block (255 when
there is none, at most 255), blocks on the grid's faces 0, and then every value d >= 2 becomes
d - 1 and smaller ones 0.
"""
import sys

import numpy as np
from scipy import ndimage


def table(voxels_path, labels_path, opacity_path, marking_path, nx, ny, nz, out_path):
    samples = np.fromfile(voxels_path, dtype=np.int16).reshape(nz, ny, nx).view(np.uint16).astype(np.int64)
    if labels_path == "-":
        labels = np.zeros((nz, ny, nx), dtype=np.int64)
    else:
        labels = np.fromfile(labels_path, dtype=np.uint8).reshape(nz, ny, nx).astype(np.int64)
    opacity = np.fromfile(opacity_path, dtype=np.float32)
    marking = np.fromfile(marking_path, dtype=np.int32)

    in_table = samples <= 31999
    by_opacity = opacity[np.minimum(samples, 31999)] > 0
    by_marking = (labels != 0) & (marking[30000 + labels] > 0)
    visible = np.where(in_table, by_opacity, by_marking)
    inner = np.zeros_like(visible)
    inner[1:-1, 1:-1, 1:-1] = visible[1:-1, 1:-1, 1:-1]

    gz, gy, gx = (nz + 3) // 4, (ny + 3) // 4, (nx + 3) // 4
    padded = np.zeros((4 * gz, 4 * gy, 4 * gx), dtype=bool)
    padded[:nz, :ny, :nx] = inner
    occupied = padded.reshape(gz, 4, gy, 4, gx, 4).any(axis=(1, 3, 5))

    distance = ndimage.distance_transform_cdt(~occupied, metric="chessboard").astype(np.int64)
    distance = np.where(distance < 0, 255, np.minimum(distance, 255))  # -1: no occupied block at all
    distance[0, :, :] = distance[-1, :, :] = 0
    distance[:, 0, :] = distance[:, -1, :] = 0
    distance[:, :, 0] = distance[:, :, -1] = 0
    distance = np.where(distance < 2, 0, distance - 1)
    distance.astype(np.uint8).tofile(out_path)


args = sys.argv[1:]
for i in range(0, len(args), 8):
    a = args[i:i + 8]
    table(a[0], a[1], a[2], a[3], int(a[4]), int(a[5]), int(a[6]), a[7])
