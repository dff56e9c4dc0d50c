#!/usr/bin/python3
"""Expected pixels of the raster-operation drawing of DCTest, from the figure's own geometry.

argv: width height before.raw after.raw - images as little-endian 32-bit 0xAARRGGBB pixels.
The device coordinates follow the test's mapping: logical (x, y) -> device (x, height - 1 - y).
Prints the number of differing pixels and the first few.
"""
import sys

import numpy as np

w, h = int(sys.argv[1]), int(sys.argv[2])
img = np.fromfile(sys.argv[3], dtype='<u4').reshape(h, w).copy()
got = np.fromfile(sys.argv[4], dtype='<u4').reshape(h, w)
RGB = np.uint32(0xFFFFFF)
ALPHA = np.uint32(0xFF000000)


def dev(x, y):
    return x, h - 1 - y


def pen(colorref):
    r, g, b = colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF
    return np.uint32((r << 16) | (g << 8) | b)


def xor(mask, p):
    img[mask] = ALPHA | ((img[mask] ^ p) & RGB)


def notxor(mask, p):
    img[mask] = ALPHA | (~(img[mask] ^ p) & RGB)


def invert(mask):
    img[mask] = ALPHA | (~img[mask] & RGB)


def rect_mask(l, t, r, b):
    m = np.zeros((h, w), bool)
    m[max(t, 0):max(b, 0), max(l, 0):max(r, 0)] = True
    return m


def polyline_mask(points):
    # straight and diagonal segments only; each segment without its end point
    m = np.zeros((h, w), bool)
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        n = max(abs(x1 - x0), abs(y1 - y0))
        sx, sy = np.sign(x1 - x0), np.sign(y1 - y0)
        for i in range(n):
            x, y = x0 + sx * i, y0 + sy * i
            if 0 <= x < w and 0 <= y < h:
                m[y, x] = True
    return m


# 1. Rectangle, logical (5, 25)-(30, 8), pen 0x123456 and brush 0xA0B0C0 with R2_XORPEN.
l, t = dev(5, 25)
r, b = dev(30, 8)
t, b = min(t, b), max(t, b)
outer = rect_mask(l, t, r, b)
inner = rect_mask(l + 1, t + 1, r - 1, b - 1)
xor(outer & ~inner, pen(0x123456))
xor(inner, pen(0xA0B0C0))

# 2. Polyline with R2_NOTXORPEN, pen 0x00FF7F, through logical points (a bend, a diagonal, and a
#    segment leaving the image).
pts = [dev(*p) for p in [(2, 2), (2, 20), (14, 20), (24, 10), (24, 2), (45, 2)]]
notxor(polyline_mask(pts), pen(0x00FF7F))

# 3. InvertRect of logical (20, 28)-(38, 15), crossing the rectangle.
l, t = dev(20, 28)
r, b = dev(38, 15)
invert(rect_mask(l, min(t, b), r, max(t, b)))

# 4. R2_NOT line from logical (0, 29) to (39, 29): the top row but its last pixel.
invert(polyline_mask([dev(0, 29), dev(39, 29)]))

diff = np.argwhere(img != got)
print(len(diff))
for y, x in diff[:5]:
    print(f'({x},{y}) expected {img[y, x]:08x} got {got[y, x]:08x}')
