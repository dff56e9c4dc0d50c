"""The airway mask brought to the rendering volume's binning, written out with numpy.

usage: airway_transfer_reference.py <folder>
  reads  <folder>/params.txt  B N  mask bounds (xmin xmax ymin ymax zmin zmax)
                              target bounds (xmin xmax ymin ymax zmin zmax)  kernel half-width h
         <folder>/mask.u8     mask bytes, z slowest, then y, then x
         <folder>/kernel.f32  (even N only) weights over -h..h, z slowest, then y, then x
  writes <folder>/expected.u8 target bytes in the same order
Equal binnings: a byte-for-byte copy. N not a multiple of B: nearest voxel at index * (N / B)
(32-bit ratio and product, rounded half to even), non-zero and inside only. Otherwise r = N / B:
the weighted mean (integer part) of the non-zero mask voxels within h of index * r, with a box
of ones for odd N; a voxel without any stays 0.
"""
import sys

import numpy as np


def main(folder):
    with open(folder + "/params.txt") as f:
        v = [int(t) for t in f.read().split()]
    b, n = v[0], v[1]
    mb, tb, h = v[2:8], v[8:14], v[14]
    shape = lambda bb: (bb[5] - bb[4] + 1, bb[3] - bb[2] + 1, bb[1] - bb[0] + 1)
    mask = np.fromfile(folder + "/mask.u8", dtype=np.uint8).reshape(shape(mb))
    out = np.zeros(shape(tb), dtype=np.uint8)

    def at(x, y, z):
        if mb[0] <= x <= mb[1] and mb[2] <= y <= mb[3] and mb[4] <= z <= mb[5]:
            return int(mask[z - mb[4], y - mb[2], x - mb[0]])
        return 0

    if b == n:
        out = mask.copy()
    elif n % b != 0:
        f = np.float32(n) / np.float32(b)
        near = lambda i: int(np.rint(np.float32(i) * f))
        for z in range(tb[4], tb[5] + 1):
            for y in range(tb[2], tb[3] + 1):
                for x in range(tb[0], tb[1] + 1):
                    out[z - tb[4], y - tb[2], x - tb[0]] = at(near(x), near(y), near(z))
    else:
        r = n // b
        side = 2 * h + 1
        if n % 2 == 0:
            kernel = np.fromfile(folder + "/kernel.f32", dtype="<f4").astype(np.float64).reshape(side, side, side)
        else:
            kernel = np.ones((side, side, side))
        for z in range(tb[4], tb[5] + 1):
            for y in range(tb[2], tb[3] + 1):
                for x in range(tb[0], tb[1] + 1):
                    num = den = 0.0
                    for dz in range(-h, h + 1):
                        for dy in range(-h, h + 1):
                            for dx in range(-h, h + 1):
                                m = at(x * r + dx, y * r + dy, z * r + dz)
                                if m:
                                    w = kernel[dz + h, dy + h, dx + h]
                                    num += w * m
                                    den += w
                    if den > 0:
                        out[z - tb[4], y - tb[2], x - tb[0]] = int(num / den)
    out.astype(np.uint8).tofile(folder + "/expected.u8")


if __name__ == "__main__":
    main(sys.argv[1])
