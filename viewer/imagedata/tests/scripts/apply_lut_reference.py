#!/usr/bin/env python3
"""Display image of a 16-bit image through a filter chain without filter library, written from the
chain's description: the identity curve, the data level v * 7999 // 65535, the density line, the
low 8 bits of the grey level as blue, green, red and 0xFF, then the clipping colours.

    apply_lut_reference.py RAW CHAIN_XML OVERFLOW UNDERFLOW OUT

RAW holds little-endian unsigned 16-bit values; CHAIN_XML a FILTER element whose
DensityConversion gives the line; OVERFLOW and UNDERFLOW are COLORREF numbers (0x00BBGGRR). OUT
receives four bytes a pixel.
"""
import sys
import xml.etree.ElementTree as ET

import numpy as np


def line(conv, d):
    """Grey levels of the data levels d (the linear mode)."""
    min_d, max_d = int(conv["iMinDataLevel"]), int(conv["iMaxDataLevel"])
    data, gray = int(conv["iDataLevel"]), int(conv["iGrayLevel"])
    slope = float(conv["fSlope"])
    g = np.trunc((d.astype(np.float64) - data) * slope + gray + 0.5)
    g = np.where(d < min_d, 0.0, np.where(d > max_d, 65535.0, g))
    g = np.clip(g, int(conv["iMinGrayLevel"]), int(conv["iMaxGrayLevel"]))
    return g.astype(np.int64)


def colour(cr):
    """Blue, green, red, fourth byte of a COLORREF."""
    return np.array([(cr >> 16) & 0xFF, (cr >> 8) & 0xFF, cr & 0xFF, 0xFF], dtype=np.uint8)


def main():
    raw_path, xml_path, overflow, underflow, out_path = sys.argv[1:6]
    values = np.fromfile(raw_path, dtype="<u2").astype(np.int64)
    root = ET.parse(xml_path).getroot()
    element = root.find("DensityConversion")
    conv = {child.tag: child.text for child in element}
    d = values * 7999 // 65535
    g = (line(conv, d) & 0xFF).astype(np.uint8)
    pixels = np.empty((values.size, 4), dtype=np.uint8)
    pixels[:, 0] = pixels[:, 1] = pixels[:, 2] = g
    pixels[:, 3] = 0xFF
    if int(conv.get("bShowOverflow", "0")) != 0:
        white = np.all(pixels == 0xFF, axis=1)
        pixels[white] = colour(int(overflow))
    if int(conv.get("bShowUnderflow", "0")) != 0:
        black = np.all(pixels == np.array([0, 0, 0, 0xFF], dtype=np.uint8), axis=1)
        pixels[black] = colour(int(underflow))
    pixels.tofile(out_path)


if __name__ == "__main__":
    main()
