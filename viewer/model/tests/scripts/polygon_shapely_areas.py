"""Outer areas of rings with shapely: node the ring, polygonize it, fill every face's holes, union.

Input file: one ring per line, "x0 y0 x1 y1 ...". Output: one area per line (repr)."""
import sys

from shapely.geometry import LineString, Polygon
from shapely.ops import polygonize, unary_union


def outer_area(coords):
    ring = LineString(coords + [coords[0]])
    faces = [Polygon(face.exterior) for face in polygonize(unary_union(ring))]
    return unary_union(faces).area if faces else 0.0


with open(sys.argv[1]) as rings:
    for line in rings:
        values = [float(v) for v in line.split()]
        print(repr(outer_area(list(zip(values[0::2], values[1::2])))))
