#!/usr/bin/python3
"""References of the slice-plane and attitude tests.

children FILE  -- prints the root tag and its attributes, then one line "name<TAB>text" per child
                  (ElementTree), in document order.
mappings       -- reads lines "n(3) v(3) c(3) s flipH flipV p(3)" from stdin and prints, per line,
                  the plane point p mapped into the volume (3 numbers) and the volume point p
                  mapped onto the plane (3 numbers), computed with numpy from the plane's axes:
                  right = unit(v x n), centre = s * c (mm), flips negate the plane coordinates.
rotations      -- reads lines "v(3) angle axis(3)" from stdin and prints, per line, v turned by
                  scipy's Rotation.from_rotvec(angle * axis) (unit axes).
"""
import sys
import xml.etree.ElementTree as ET


def children(path):
    root = ET.parse(path).getroot()
    print(root.tag, " ".join(f"{k}={v}" for k, v in sorted(root.attrib.items())))
    for child in root:
        print(f"{child.tag}\t{child.text or ''}")


def rows():
    for line in sys.stdin:
        f = [float(t) for t in line.split()]
        if f:
            yield f


def mappings():
    import numpy as np
    for f in rows():
        n, v, c = np.array(f[0:3]), np.array(f[3:6]), np.array(f[6:9])
        s, flip_h, flip_v, p = f[9], f[10] != 0, f[11] != 0, np.array(f[12:15])
        right = np.cross(v, n)
        right /= np.linalg.norm(right)
        centre = s * c
        x = -p[0] if flip_h else p[0]
        y = -p[1] if flip_v else p[1]
        to_volume = centre + x * right + y * v
        d = p - centre
        px, py = right @ d, v @ d
        to_plane = np.array([-px if flip_h else px, -py if flip_v else py, 0.0])
        print(" ".join(repr(float(t)) for t in np.concatenate([to_volume, to_plane])))


def rotations():
    import numpy as np
    from scipy.spatial.transform import Rotation
    for f in rows():
        v, angle, axis = np.array(f[0:3]), f[3], np.array(f[4:7])
        turned = Rotation.from_rotvec(angle * axis).apply(v)
        print(" ".join(repr(float(t)) for t in turned))


if __name__ == "__main__":
    if sys.argv[1] == "children":
        children(sys.argv[2])
    elif sys.argv[1] == "mappings":
        mappings()
    else:
        rotations()
