#!/usr/bin/python3
"""Reads an STL file with numpy-stl and prints what the STL tests compare.

Usage: stl_summary.py <stl path>
Prints "facets n", "x min max", "radius r" (largest vertex distance from the x axis), "nan k"
(NaN values among normals and vertices), "outward k" (facets whose non-zero normal points away
from the x axis or along it, away from the body's middle, for a solid of revolution about x) and one
"facet nx ny nz v0x ... v2z" line per facet with 9 significant digits.
"""
import sys
import warnings

import numpy as np

warnings.simplefilter("ignore")
from stl import mesh  # noqa: E402


def main():
    m = mesh.Mesh.from_file(sys.argv[1], calculate_normals=False)  # the stored normals
    v = m.vectors.astype(np.float64)
    n = m.normals.astype(np.float64)
    print("facets %d" % len(v))
    if len(v):
        print("x %.9g %.9g" % (v[:, :, 0].min(), v[:, :, 0].max()))
        print("radius %.9g" % np.sqrt(v[:, :, 1] ** 2 + v[:, :, 2] ** 2).max())
    print("nan %d" % (np.isnan(v).sum() + np.isnan(n).sum()))
    centre = v.mean(axis=1)
    middle = v[:, :, 0].mean() if len(v) else 0.0
    away = centre - np.array([middle, 0.0, 0.0])
    # Disc facets (normal along x) point away from the middle along x, side facets away from the axis.
    away[:, 0] = np.where(np.abs(n[:, 0]) > 0.999, away[:, 0], 0.0)
    dots = (n * away).sum(axis=1)
    nonzero = np.abs(n).sum(axis=1) > 0
    print("outward %d" % int(((dots > 0) & nonzero).sum()))
    for normal, tri in zip(n, v):
        print("facet " + " ".join("%.9g" % x for x in list(normal) + list(tri.reshape(-1))))


if __name__ == "__main__":
    main()
