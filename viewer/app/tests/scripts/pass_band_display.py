#!/usr/bin/python3
"""The display image of a slice through a pass-band preset and a chain's window, with numpy.

usage: pass_band_display.py RAW WIDTH HEIGHT PRESET CHAIN_XML OUT

RAW: the slice, little-endian unsigned 16-bit values, rows packed. PRESET: Highpass, UltraHighpass,
Lowpass or UltraLowpass. The preset's frequency-domain filter and its three-sigma stretch onto
0 .. 65535 come from filters/tests/scripts/brq_reference.py; the result is mapped linearly back onto
the slice's own mean - 3 sd .. mean + 3 sd (population sd; rounded to the nearest value, kept in
0 .. 65535), then shown through the chain's window by
viewer/imagedata/tests/scripts/apply_lut_reference.py (CHAIN_XML: the chain's FILTER element). OUT
receives four bytes a pixel (blue, green, red, 0xFF).

Prints one line: "white <fraction> stretched_white <fraction>": the share of pixels at grey 255 in
OUT, and in the display of the stretched result taken as it stands (without the mapping back).
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
BRQ = os.path.join(ROOT, "..", "filters", "tests", "scripts", "brq_reference.py")
LUT = os.path.join(ROOT, "imagedata", "tests", "scripts", "apply_lut_reference.py")

# dx dy zero-mask value, radii x y, cut-off band, boost value and band, boost-plus level
PRESETS = {
    "Highpass": "0.15 0.15 0.5 5 5 0 0 0 0 0 0",
    "UltraHighpass": "0.15 0.15 0 5 5 0 0 0 0 0 0",
    "Lowpass": "0.15 0.15 0 0 0 2.5 5 0 0 0 0",
    "UltraLowpass": "0.15 0.15 0 0 0 1.25 2.5 0 0 0 0",
}


def display(values, chain, work, name):
    path, out = os.path.join(work, name + ".raw"), os.path.join(work, name + ".bgra")
    values.astype("<u2").tofile(path)
    subprocess.run([sys.executable, LUT, path, chain, "0", "0", out], check=True)
    return np.fromfile(out, dtype=np.uint8).reshape(-1, 4)


def main():
    raw, width, height, preset, chain, out = sys.argv[1:7]
    slice_ = np.fromfile(raw, dtype="<u2").astype(np.int64)
    assert slice_.size == int(width) * int(height)
    with tempfile.TemporaryDirectory() as work:
        stretched_path = os.path.join(work, "stretched.raw")
        subprocess.run([sys.executable, BRQ, raw, height, width, "16", *PRESETS[preset].split(), "1", stretched_path],
                       check=True)
        stretched = np.fromfile(stretched_path, dtype="<u2").astype(np.int64)
        mean, sd = slice_.astype(np.float64).mean(), slice_.astype(np.float64).std()
        kept = np.clip(np.floor(mean - 3 * sd + stretched * (6 * sd / 65535) + 0.5), 0, 65535).astype(np.int64)
        shown = display(kept, chain, work, "kept")
        as_stretched = display(stretched, chain, work, "stretched")
    shown.tofile(out)
    print(f"white {np.mean(shown[:, 0] == 255):.4f} stretched_white {np.mean(as_stretched[:, 0] == 255):.4f}")


main()
