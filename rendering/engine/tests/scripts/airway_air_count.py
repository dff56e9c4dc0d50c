"""The air voxels of a box, counted with numpy.

usage: airway_air_count.py <folder>
  reads  <folder>/params.txt  bounds (xmin xmax ymin ymax zmin zmax), voxel size s, threshold,
                              box in millimetres (x0 x1 y0 y1 z0 z1)
         <folder>/volume.i16  16-bit samples, y slowest, then x, z fastest
  prints the number of samples below the threshold whose index times s lies in the box
"""
import sys

import numpy as np


def main(folder):
    with open(folder + "/params.txt") as f:
        v = f.read().split()
    b = [int(t) for t in v[:6]]
    s, threshold = float(v[6]), int(v[7])
    box = [float(t) for t in v[8:14]]
    shape = (b[3] - b[2] + 1, b[1] - b[0] + 1, b[5] - b[4] + 1)
    samples = np.fromfile(folder + "/volume.i16", dtype="<i2").reshape(shape)
    y = np.arange(b[2], b[3] + 1)[:, None, None] * s
    x = np.arange(b[0], b[1] + 1)[None, :, None] * s
    z = np.arange(b[4], b[5] + 1)[None, None, :] * s
    inside = ((x >= box[0]) & (x <= box[1]) & (y >= box[2]) & (y <= box[3]) & (z >= box[4]) & (z <= box[5]))
    print(int(np.count_nonzero(inside & (samples < threshold))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
