"""Outside checks of the bitmap routines.

bmp FILE: prints width, height, mode and the pixels (row by row, top first) as PIL reads them.
box SW SH DW DH FILE: reduces the SW x SH picture (rows top first, B G R bytes, no padding) to
DW x DH by a fractional-coverage box filter and prints the bytes.
"""
import sys

import numpy as np


def coverage(source, destination):
    """Share of each source pixel in each destination pixel (destination x source)."""
    w = np.zeros((destination, source))
    scale = source / destination
    for d in range(destination):
        lo, hi = d * scale, (d + 1) * scale
        for s in range(int(np.floor(lo)), min(source, int(np.ceil(hi)))):
            w[d, s] = max(0.0, min(hi, s + 1) - max(lo, s))
    return w / scale


def main():
    if sys.argv[1] == "bmp":
        from PIL import Image
        with Image.open(sys.argv[2]) as im:
            im.load()
            print(im.width, im.height, im.mode)
            rgb = np.asarray(im.convert("RGB"))
            print(" ".join(str(v) for v in rgb.reshape(-1)))
        return
    sw, sh, dw, dh = (int(v) for v in sys.argv[2:6])
    data = np.fromfile(sys.argv[6], dtype=np.uint8).reshape(sh, sw, 3).astype(np.float64)
    wy, wx = coverage(sh, dh), coverage(sw, dw)
    out = np.einsum("ys,sxc->yxc", wy, data)
    out = np.einsum("xs,ysc->yxc", wx, out)
    print(" ".join(str(int(v)) for v in np.floor(out + 0.5).reshape(-1)))


main()
