"""A box of the given half sizes about the origin, written as a binary STL by numpy-stl.

usage: write_box_stl.py <out.stl> <hx> <hy> <hz>
prints: facet_count farthest_vertex_distance
"""
import sys
import warnings

import numpy as np

warnings.simplefilter("ignore")
from stl import mesh, Mode  # noqa: E402

out, hx, hy, hz = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
corners = np.array([[x, y, z] for x in (-hx, hx) for y in (-hy, hy) for z in (-hz, hz)])
# Two triangles per face, counter-clockwise seen from outside (corner index bits: x 4, y 2, z 1).
faces = [(0, 1, 3), (0, 3, 2), (4, 6, 7), (4, 7, 5), (0, 4, 5), (0, 5, 1),
         (2, 3, 7), (2, 7, 6), (0, 2, 6), (0, 6, 4), (1, 5, 7), (1, 7, 3)]
box = mesh.Mesh(np.zeros(len(faces), dtype=mesh.Mesh.dtype))
for i, f in enumerate(faces):
    box.vectors[i] = corners[list(f)]
box.update_normals()
box.save(out, mode=Mode.BINARY)
vertices = box.vectors.reshape(-1, 3).astype(np.float64)
print(len(faces), repr(float(np.max(np.linalg.norm(vertices, axis=1)))))
