#!/usr/bin/python3
"""Checks a screenshot of the exported-data viewer's main window on an export whose stacks are
NX x NY x NZ voxels, shown without inversion (Z top left, position overview top right, Y and X
below).

  pellar_screen_check.py SHOT.png ZREF.png NX NY NZ

The position overview is found by the dark background of its picture (RGB 8, 12, 20); the other
cells follow from the grid: 18-pixel gaps, the Z cell as high as the overview and as wide as its
aspect gives, Y below Z as wide, X below the overview as wide as Z is high. Each slice cell must
show many grey levels, the overview green text, and the Z cell must correlate (Pearson r >= 0.9)
with ZREF (the middle Z slice after the grey mapping) scaled to the cell; the Information and
Histogram panes at the right of the grid must not be flat. Prints the figures;
exit status 1 with the reason when a check fails.
"""
import sys

import numpy as np
from PIL import Image


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    shot = np.asarray(Image.open(sys.argv[1]).convert("RGB")).astype(np.int32)
    zref = Image.open(sys.argv[2]).convert("L")
    nx, ny, nz = (int(v) for v in sys.argv[3:6])
    r, g, b = shot[..., 0], shot[..., 1], shot[..., 2]
    dark = (r == 8) & (g == 12) & (b == 20)
    ys, xs = np.nonzero(dark)
    if len(xs) < 1000:
        fail("no position overview found")
    # The largest block of the dark colour: rows and columns where it dominates.
    rows = np.nonzero(dark.sum(axis=1) > 0.3 * (xs.max() - xs.min()))[0]
    cols = np.nonzero(dark.sum(axis=0) > 0.3 * (ys.max() - ys.min()))[0]
    top, bottom, left, right = rows.min(), rows.max() + 1, cols.min(), cols.max() + 1
    side = bottom - top
    print("overview", left, top, right - left, side)
    if abs((right - left) - side) > 2:
        fail("the overview is no square")
    z_w = int(round(side * nx / ny))
    y_h = int(z_w * nz / nx)
    cells = {
        "Z": (left - 18 - z_w, top, z_w, side),
        "Y": (left - 18 - z_w, bottom + 18, z_w, y_h),
        "X": (left, bottom + 18, side, y_h),
        "P": (left, top, side, side),
    }
    inset = 3
    crops = {}
    for name, (x, y, w, h) in cells.items():
        if x < 0 or y < 0 or x + w > shot.shape[1] or y + h > shot.shape[0] or w < 20 or h < 20:
            fail("cell %s outside the screenshot: %r" % (name, (x, y, w, h)))
        crops[name] = shot[y + inset:y + h - inset, x + inset:x + w - inset]
    for name in ("Z", "Y", "X"):
        grey = crops[name].mean(axis=2)
        levels = len(np.unique(np.round(grey)))
        print(name, "grey levels", levels, "std", round(float(grey.std()), 1))
        if levels < 40:
            fail("cell %s shows %d grey levels" % (name, levels))
    p = crops["P"]
    green = ((p[..., 1] > 120) & (p[..., 0] < 60) & (p[..., 2] < 60)).sum()
    print("overview green pixels", int(green))
    if green < 200:
        fail("no green text in the overview")
    x, y, w, h = cells["Z"]
    ref = np.asarray(zref.resize((w, h), Image.BILINEAR)).astype(np.float64)[inset:h - inset, inset:w - inset]
    cell = crops["Z"].mean(axis=2)
    rcoef = float(np.corrcoef(ref.ravel(), cell.ravel())[0, 1])
    print("Z correlation", round(rcoef, 4))
    if rcoef < 0.9:
        fail("the Z cell does not show the middle Z slice (r = %.3f)" % rcoef)
    # The Information and Histogram panes at the right of the grid: neither flat.
    right = left + side + 40
    panes = {"information": shot[top:top + side, right:right + 200],
             "histogram": shot[bottom + 18:bottom + 18 + y_h, right:right + 200]}
    for name, crop in panes.items():
        if crop.size == 0:
            fail("no room for the %s pane" % name)
        spread = float(crop.mean(axis=2).std())
        print(name, "pane std", round(spread, 1))
        if spread < 10:
            fail("the %s pane is flat" % name)
    print("OK")


main()
