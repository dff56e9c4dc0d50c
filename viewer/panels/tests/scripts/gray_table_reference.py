#!/usr/bin/python3
"""Grey-scale table of a density window written from its definition, with MulDiv rounding (to
nearest, halves away from zero).

usage: gray_table_reference.py out.bin N centre width under over inverted crUnder crOver
  out.bin: N little-endian uint32 COLORREF entries (red in the low byte).
"""
import sys

import numpy as np


def muldiv(a, b, c):
    p = a * b
    q = (abs(p) + abs(c) // 2) // abs(c)
    return -q if (p < 0) != (c < 0) else q


def main():
    a = sys.argv[1:]
    out = a[0]
    n, centre, width, under, over, inverted, cr_under, cr_over = (int(v) for v in a[1:9])
    low = cr_under if under else 0
    high = cr_over if over else 0xFFFFFF
    half = int(width / 2)
    f = max(0, min(n, centre - half))
    g = max(0, min(n, centre + half))
    table = np.zeros(n, dtype='<u4')
    table[:f] = high if inverted else low
    q = g - f if g - f >= 2 else 1
    for i in range(f, g):
        k = (muldiv(q + f - i, 255, q) if inverted else muldiv(i - f, 255, q)) & 0xFF
        table[i] = k | (k << 8) | (k << 16)
    table[max(f, g):] = low if inverted else high
    table.tofile(out)


if __name__ == '__main__':
    main()
