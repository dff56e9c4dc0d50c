#!/usr/bin/env python3
"""Makes the human-head model of the orientation indicator: a closed triangle mesh written as a
binary STL file (80-byte header starting "BINARYSTL", 32-bit triangle count, 50 bytes per
triangle: unit normal, three vertices, 2-byte attribute 0).

The head is a solid built in centimetres from smoothly joined ellipsoids (cranium, face, jaw,
chin, nose, lips, brows, ears) and an elliptic neck, with shallow eye sockets. Its surface is
sampled along rays from one inner point on a latitude-longitude grid whose rows and columns
crowd toward the face, the ears and mid height; each vertex is the outermost crossing of its
ray. A surface over the sphere of directions is closed and keeps the grid's orientation, so
every edge joins two triangles in opposite directions and the facets face outward.

Frame of the volume: z up (top of the head at +z), the face toward -y, x to the patient's
left. The model is scaled uniformly so that its height spans LOW..HIGH (less a small margin) and
shifted so that x and y are centred in that range; every coordinate lies between -0.57 and 0.53.

Standard library only; the output is the same on every run.
    python3 tools/headmodel/make_head_stl.py [output.stl]
"""
import math
import os
import struct
import sys

SLICES = 60      # grid columns around z (longitude)
STACKS = 26      # grid rows from the bottom pole to the top pole
LOW, HIGH = -0.57, 0.53
MARGIN = 1e-4    # keeps float32 coordinates inside the range
HEADER = b"BINARYSTL human head, z up, face toward -y, x to the left"

CENTRE = (0.0, 0.0, -1.0)  # ray origin, inside the head at ear level


def length(x, y, z):
    return math.sqrt(x * x + y * y + z * z)


def smooth_union(a, b, k):
    """Union of two distances with a blend of width k."""
    h = max(k - abs(a - b), 0.0) / k
    return min(a, b) - h * h * k * 0.25


def smooth_subtract(a, b, k):
    """a without b, with a blend of width k."""
    return -smooth_union(-a, b, k)


def ellipsoid(p, c, r):
    """Approximate signed distance to an axis-aligned ellipsoid (centre c, radii r)."""
    qx, qy, qz = (p[0] - c[0]) / r[0], (p[1] - c[1]) / r[1], (p[2] - c[2]) / r[2]
    k0 = length(qx, qy, qz)
    if k0 == 0.0:
        return -min(r)
    k1 = length(qx / r[0], qy / r[1], qz / r[2])
    return k0 * (k0 - 1.0) / k1


def rotate_x(p, c, angle):
    """p turned by angle about the x axis through c (the inverse turn of a shape turned by angle)."""
    s, co = math.sin(-angle), math.cos(-angle)
    y, z = p[1] - c[1], p[2] - c[2]
    return (p[0], c[1] + co * y - s * z, c[2] + s * y + co * z)


def neck(p):
    """Elliptic cylinder leaning slightly forward as it rises, its bottom edge rounded."""
    bottom, top, round_ = -18.0, -3.0, 1.5
    lean = 0.12 * (p[2] - bottom)  # the axis moves toward the face going up
    cx, cy = 0.0, 2.4 - lean
    rx, ry = 5.5 - round_, 5.8 - round_
    qx, qy = (p[0] - cx) / rx, (p[1] - cy) / ry
    k0 = math.hypot(qx, qy)
    side = 0.0 if k0 == 0.0 else k0 * (k0 - 1.0) / math.hypot(qx / rx, qy / ry)
    ends = max(bottom + round_ - p[2], p[2] - top)
    outside = math.hypot(max(side, 0.0), max(ends, 0.0))
    return outside + min(max(side, ends), 0.0) - round_


def ear(p, side):
    """Flat oval tilted back, standing off the side x = side * 7.8."""
    c = (side * 7.8, 1.3, 0.2)
    q = rotate_x(p, c, math.radians(-15.0))
    outer = ellipsoid(q, c, (0.9, 2.0, 3.2))
    # The bowl of the ear: a shallow hollow on its outer face.
    bowl = ellipsoid(q, (c[0] + side * 1.05, c[1] - 0.1, c[2] - 0.3), (0.45, 1.1, 1.7))
    return smooth_subtract(outer, bowl, 0.4)


def nose(p):
    """Ridge from the root between the eyes down to the tip, with a rounded tip and two wings."""
    root, tip = (-9.0, 2.0), (-11.0, -2.1)
    c = (0.0, 0.5 * (root[0] + tip[0]), 0.5 * (root[1] + tip[1]))
    tilt = math.atan2(tip[0] - root[0], root[1] - tip[1])  # from vertical, toward -y
    q = rotate_x(p, c, tilt)
    ridge = ellipsoid(q, c, (1.15, 1.5, 2.6))
    d = smooth_union(ridge, ellipsoid(p, (0.0, -10.3, -2.2), (1.2, 1.1, 0.95)), 0.6)
    for s in (-1.0, 1.0):  # the wings of the nostrils
        d = smooth_union(d, ellipsoid(p, (s * 1.35, -9.3, -2.5), (0.85, 0.9, 0.75)), 0.5)
    return d


def head(p):
    """Signed distance (approximate, cm): negative inside the head."""
    d = ellipsoid(p, (0.0, 0.4, 3.0), (7.6, 9.6, 10.0))                          # cranium
    d = smooth_union(d, ellipsoid(p, (0.0, -3.2, -2.0), (6.6, 6.0, 7.0)), 2.0)   # face
    d = smooth_union(d, ellipsoid(p, (0.0, -3.4, -6.4), (5.4, 5.2, 3.9)), 2.0)   # jaw
    d = smooth_union(d, ellipsoid(p, (0.0, -7.2, -8.7), (2.4, 1.6, 1.8)), 1.2)   # chin
    d = smooth_union(d, ellipsoid(p, (0.0, -7.7, 2.9), (5.2, 1.6, 1.1)), 1.2)    # brows
    for s in (-1.0, 1.0):                                                        # cheek bones
        d = smooth_union(d, ellipsoid(p, (s * 4.6, -5.6, -0.6), (2.2, 2.4, 1.6)), 1.5)
    d = smooth_union(d, ellipsoid(p, (0.0, -7.9, -4.9), (2.5, 1.2, 1.2)), 0.8)   # lips
    for s in (-1.0, 1.0):                                                        # eye sockets
        d = smooth_subtract(d, ellipsoid(p, (s * 3.1, -9.4, 1.0), (1.7, 1.3, 1.2)), 0.8)
    d = smooth_union(d, nose(p), 0.7)
    for s in (-1.0, 1.0):
        d = smooth_union(d, ear(p, s), 0.8)
    return smooth_union(d, neck(p), 2.5)


def surface_distance(direction):
    """Distance from CENTRE to the outermost surface crossing along the direction."""
    def at(r):
        return head(tuple(CENTRE[i] + r * direction[i] for i in range(3)))
    r = 40.0  # outside every part
    step_min, step_max = 0.02, 0.3
    while r > 0.0:
        d = at(r)
        if d < 0.0:
            break
        r -= min(max(0.5 * d, step_min), step_max)
    else:
        raise RuntimeError("ray found no surface")
    lo, hi = r, r + step_max  # inside at lo; hi moves out until it is outside
    while at(hi) < 0.0:
        hi += step_max
    for _ in range(40):
        mid = 0.5 * (lo + hi)
        if at(mid) < 0.0:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


def longitude(u):
    """Column u (0..1) to the angle from the face (-y) toward +x; denser at the face, the ears
    and the back of the head."""
    return 2.0 * math.pi * u - 0.25 * math.sin(4.0 * math.pi * u)


def latitude(v):
    """Row v (0..1) to the angle above the horizontal; denser at mid height."""
    t = v - 0.5
    return math.pi * t - 0.2 * math.sin(2.0 * math.pi * t)


def direction(lat, lon):
    c = math.cos(lat)
    return (c * math.sin(lon), -c * math.cos(lon), math.sin(lat))


def build_mesh():
    """Vertices (relative to CENTRE, cm) and triangles (index triples, counter-clockwise seen from
    outside)."""
    vertices = []

    def add(d):
        r = surface_distance(d)
        vertices.append(tuple(r * d[i] for i in range(3)))
        return len(vertices) - 1

    bottom = add((0.0, 0.0, -1.0))
    rings = []
    for j in range(1, STACKS):
        lat = latitude(j / STACKS)
        rings.append([add(direction(lat, longitude(i / SLICES))) for i in range(SLICES)])
    top = add((0.0, 0.0, 1.0))

    def dist2(a, b):
        pa, pb = vertices[a], vertices[b]
        return sum((pa[k] - pb[k]) ** 2 for k in range(3))

    triangles = []
    for i in range(SLICES):
        n = (i + 1) % SLICES
        triangles.append((bottom, rings[0][n], rings[0][i]))
        triangles.append((top, rings[-1][i], rings[-1][n]))
    for j in range(len(rings) - 1):
        low, high = rings[j], rings[j + 1]
        for i in range(SLICES):
            n = (i + 1) % SLICES
            a, b, c, d = low[i], low[n], high[n], high[i]  # counter-clockwise from outside
            if dist2(a, c) <= dist2(b, d):
                triangles += [(a, b, c), (a, c, d)]
            else:
                triangles += [(a, b, d), (b, c, d)]
    for a, b, c in triangles:  # every facet faces away from the ray origin
        pa, pb, pc = vertices[a], vertices[b], vertices[c]
        det = (pa[0] * (pb[1] * pc[2] - pb[2] * pc[1]) - pa[1] * (pb[0] * pc[2] - pb[2] * pc[0]) +
               pa[2] * (pb[0] * pc[1] - pb[1] * pc[0]))
        if det <= 0.0:
            raise RuntimeError("facet turned toward the inside")
    return vertices, triangles


def normalise(vertices):
    """Uniform scale so the height spans the range; x and y centred in it."""
    lo = [min(v[k] for v in vertices) for k in range(3)]
    hi = [max(v[k] for v in vertices) for k in range(3)]
    span = (HIGH - MARGIN) - (LOW + MARGIN)
    scale = span / (hi[2] - lo[2])
    middle = 0.5 * (LOW + HIGH)
    shift = [middle - 0.5 * (lo[k] + hi[k]) * scale for k in range(3)]
    shift[2] = (LOW + MARGIN) - lo[2] * scale
    if max(hi[k] - lo[k] for k in range(2)) * scale > span:
        raise RuntimeError("the head is wider than it is tall")
    # Six decimals keep the file identical where the last bit of a sine might differ.
    return [tuple(round(v[k] * scale + shift[k], 6) for k in range(3)) for v in vertices]


def facet_normal(a, b, c):
    u = [b[k] - a[k] for k in range(3)]
    w = [c[k] - a[k] for k in range(3)]
    n = (u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0])
    size = length(*n)
    if size <= 1e-12:
        raise RuntimeError("degenerate triangle")
    return tuple(x / size for x in n)


def check(vertices, triangles):
    """Closed and consistently oriented, outward (positive volume), within the range."""
    edges = {}
    for t in triangles:
        for k in range(3):
            e = (t[k], t[(k + 1) % 3])
            if e in edges:
                raise RuntimeError("edge used twice in one direction")
            edges[e] = True
    if any((b, a) not in edges for (a, b) in edges):
        raise RuntimeError("open edge")
    volume = 0.0
    for a, b, c in triangles:
        pa, pb, pc = vertices[a], vertices[b], vertices[c]
        volume += (pa[0] * (pb[1] * pc[2] - pb[2] * pc[1]) - pa[1] * (pb[0] * pc[2] - pb[2] * pc[0]) +
                   pa[2] * (pb[0] * pc[1] - pb[1] * pc[0])) / 6.0
    if volume <= 0.0:
        raise RuntimeError("inward orientation")
    for v in vertices:
        for x in v:
            f = struct.unpack("<f", struct.pack("<f", x))[0]
            if not LOW <= f <= HIGH:
                raise RuntimeError("coordinate out of range")


def write_stl(path, vertices, triangles):
    out = bytearray(HEADER.ljust(80, b" "))
    out += struct.pack("<i", len(triangles))
    for a, b, c in triangles:
        pa, pb, pc = vertices[a], vertices[b], vertices[c]
        out += struct.pack("<12fH", *facet_normal(pa, pb, pc), *pa, *pb, *pc, 0)
    with open(path, "wb") as f:
        f.write(out)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    path = argv[1] if len(argv) > 1 else os.path.join(here, "..", "..", "rendering", "frame",
                                                       "resources", "HumanHead.stl")
    vertices, triangles = build_mesh()
    vertices = normalise(vertices)
    check(vertices, triangles)
    write_stl(path, vertices, triangles)
    print("%d triangles, %d vertices -> %s" % (len(triangles), len(vertices), os.path.normpath(path)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
