#!/usr/bin/python3
"""Expected pictures of the line-family rendering test, drawn from the shapes' own description.

argv: output folder. Writes length.png, angle.png and arrow.png (64 x 64, RGB).
The test's window maps plane millimetres to device pixels as (32 + x, 32 + y) at scale 1.
- Lines of width 1 cover their pixels from the start up to, not including, the end point (only
  straight and diagonal segments are used, whose pixels are unambiguous); a dotted line covers every
  other one of them, starting with the first.
- A vertex handle of half-size h covers [x - h, x + h) x [y - h, y + h) in the point colour; the
  chain is drawn segment by segment and the handle of a segment's start follows that segment, the
  last vertex's handle comes last.
- The arrow is w = 4 wide: a head 2w long and 2w across with its tip on vertex 0, and a shaft w wide
  from the head's base to the last vertex; a pixel is covered when its centre is inside or on the
  outline.
"""
import struct
import sys
import zlib

import numpy as np

W = H = 64
BACKGROUND = (32, 32, 32)
LINE = (255, 255, 0)
POINTS = (249, 47, 0)


def dev(p):
    return 32 + p[0], 32 + p[1]


def blank():
    img = np.zeros((H, W, 3), np.uint8)
    img[:, :] = BACKGROUND
    return img


def segment(img, a, b, color, dotted=False):
    (x0, y0), (x1, y1) = a, b
    n = max(abs(x1 - x0), abs(y1 - y0))
    assert x0 == x1 or y0 == y1 or abs(x1 - x0) == abs(y1 - y0)
    sx = (x1 > x0) - (x1 < x0)
    sy = (y1 > y0) - (y1 < y0)
    for i in range(n):
        if dotted and i % 2:
            continue
        img[y0 + i * sy, x0 + i * sx] = color


def handle(img, p, h):
    x, y = p
    img[y - h:y + h, x - h:x + h] = POINTS


def inside_convex(poly, px, py):
    sign = 0
    for (ax, ay), (bx, by) in zip(poly, poly[1:] + poly[:1]):
        c = (bx - ax) * (py - ay) - (by - ay) * (px - ax)
        if c == 0:
            continue
        s = 1 if c > 0 else -1
        if sign and s != sign:
            return False
        sign = s
    return True


def fill_convex(img, poly, color):
    for y in range(H):
        for x in range(W):
            if inside_convex(poly, x + 0.5, y + 0.5):
                img[y, x] = color


def write_png(path, img):
    raw = b''.join(b'\x00' + img[y].tobytes() for y in range(H))

    def chunk(tag, data):
        return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xFFFFFFFF)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw)))
        f.write(chunk(b'IEND', b''))


def main():
    out = sys.argv[1]

    # Selected length line of thickness 1: handles of half-size 2.
    img = blank()
    pts = [dev(p) for p in [(-20, -10), (10, -10), (10, 20)]]
    for i in range(1, len(pts)):
        segment(img, pts[i - 1], pts[i], LINE)
        handle(img, pts[i - 1], 2)
    handle(img, pts[-1], 2)
    write_png(out + '/length.png', img)

    # Angle of thickness 1, not selected: solid, dotted connector, solid.
    img = blank()
    pts = [dev(p) for p in [(-20, -20), (0, 0), (10, 0), (20, -10)]]
    segment(img, pts[0], pts[1], LINE)
    segment(img, pts[1], pts[2], LINE, dotted=True)
    segment(img, pts[2], pts[3], LINE)
    write_png(out + '/angle.png', img)

    # Arrow from its head at (-20, 0) to (20, 0), w = 4.
    img = blank()
    w = 4.0
    tip, tail = dev((-20, 0)), dev((20, 0))
    base = (tip[0] + 2 * w, tip[1])
    fill_convex(img, [tip, (base[0], base[1] + w), (base[0], base[1] - w)], LINE)
    h = w / 2
    fill_convex(img, [(base[0], base[1] - h), (base[0], base[1] + h), (tail[0], tail[1] + h), (tail[0], tail[1] - h)],
                LINE)
    write_png(out + '/arrow.png', img)


main()
