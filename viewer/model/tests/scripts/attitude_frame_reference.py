#!/usr/bin/python3
"""Volume points into an attitude's frame and back, with numpy.

Reads lines of 19 numbers from standard input: right, fore, up, volume centre, cuboid (three each),
voxel ratio, then the point. Writes per line the point in the attitude's frame (x along right, y
along fore, z along up, scaled by the ratio and moved by half the cuboid) and that point taken back
to volume voxels, six numbers "%.17g".
"""
import sys

import numpy as np

for line in sys.stdin:
    v = np.array([float(t) for t in line.split()])
    if v.size != 19:
        continue
    axes = v[0:9].reshape(3, 3)  # rows: right, fore, up
    centre, cuboid, ratio, p = v[9:12], v[12:15], v[15], v[16:19]
    frame = axes @ (p - centre) * ratio + cuboid / 2
    back = axes.T @ (frame - cuboid / 2) / ratio + centre
    print(" ".join("%.17g" % x for x in np.concatenate([frame, back])))
