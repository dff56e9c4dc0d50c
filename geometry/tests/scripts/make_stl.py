#!/usr/bin/python3
"""Writes a binary STL of a tapered implant body with numpy, and the numpy reference of what a
reader must make of it.

Usage: make_stl.py <stl path> <reference path> <main x y z> <sub x y z> [<main> <sub> ...]
The reference holds "count n", then per facet "facet nx ny nz v0x ... v2z" (normals unit
length in double precision, from the stored normal), "farthest R" and per axis pair
"cylinder max min radius".
"""
import sys

import numpy as np


def implant_mesh(segments=24, length=12.0, top_radius=2.0, apex_radius=1.2):
    angles = np.linspace(0.0, 2.0 * np.pi, segments, endpoint=False)
    ring = lambda r, z: np.stack([r * np.cos(angles), r * np.sin(angles), np.full(segments, z)], 1)
    top, bottom = ring(top_radius, length), ring(apex_radius, 0.0)
    tris = []
    for i in range(segments):
        j = (i + 1) % segments
        tris.append((bottom[i], bottom[j], top[j]))
        tris.append((bottom[i], top[j], top[i]))
        tris.append(((0.0, 0.0, length), top[i], top[j]))
        tris.append(((0.0, 0.0, -0.5), bottom[j], bottom[i]))  # a short apex cone
    return np.array(tris, dtype=np.float64)


def main():
    stl_path, ref_path = sys.argv[1], sys.argv[2]
    numbers = [float(v) for v in sys.argv[3:]]
    axes = [(np.array(numbers[k:k + 3]), np.array(numbers[k + 3:k + 6]))
            for k in range(0, len(numbers), 6)]

    tris = implant_mesh().astype(np.float32)
    normals = np.cross(tris[:, 1] - tris[:, 0], tris[:, 2] - tris[:, 0]).astype(np.float32)
    normals *= np.float32(3.5)  # stored normals need not be unit length
    normals[5] = 0.0            # a record without a normal: the reader keeps it zero

    record = np.dtype([("normal", "<f4", 3), ("vertices", "<f4", (3, 3)), ("attribute", "<u2")])
    data = np.zeros(len(tris), dtype=record)
    data["normal"] = normals
    data["vertices"] = tris
    data["attribute"] = 0xBEEF
    header = b"numpy implant".ljust(80, b" ")
    with open(stl_path, "wb") as f:
        f.write(header)
        f.write(np.uint32(len(tris)).tobytes())
        f.write(data.tobytes())

    vertices = tris.astype(np.float64)
    stored = normals.astype(np.float64)
    with np.errstate(invalid="ignore"):
        unit = stored / np.linalg.norm(stored, axis=1)[:, None]
    unit[5] = 0.0

    out = ["count %d" % len(tris)]
    for n, v in zip(unit, vertices):
        out.append("facet " + " ".join(repr(float(x)) for x in np.concatenate([n, v.ravel()])))
    flat = vertices.reshape(-1, 3)
    out.append("farthest %r" % float(np.max(np.linalg.norm(flat, axis=1))))
    for main_axis, sub_axis in axes:
        m = main_axis / np.linalg.norm(main_axis)
        s = sub_axis / np.linalg.norm(sub_axis)
        t = np.cross(main_axis, sub_axis)
        t /= np.linalg.norm(t)
        along = flat @ m
        radius = np.sqrt(np.max((flat @ t) ** 2 + (flat @ s) ** 2))
        out.append("cylinder %r %r %r" % (float(along.max()), float(along.min()), float(radius)))
    open(ref_path, "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
