#!/usr/bin/env python3
"""Checks exported movie frames against the frames ffmpeg decodes from the same movie.

    movie_frames.py MODE REFERENCE_PREFIX OURS_PREFIX COUNT

REFERENCE_PREFIX_<n>.png are ffmpeg's frames (numbered from 1), OURS_PREFIX_<n>.<ext> ours
(numbered from 0). MODE "png": our PNG frames hold the same RGB pixels. MODE "grey": our raw
frames hold, row by row from the top without padding, (306 R + 601 G + 117 B) >> 10 of each pixel.
MODE "rgb": our raw frames hold R, G, B of each pixel in that order. Prints one line per mismatch
and exits 1 when there is any.
"""
import sys

import numpy as np
from PIL import Image


def main():
    mode, reference, ours, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    failures = 0
    for n in range(count):
        expected = np.asarray(Image.open(f"{reference}_{n + 1}.png").convert("RGB"), dtype=np.uint32)
        height, width, _ = expected.shape
        if mode == "png":
            got = np.asarray(Image.open(f"{ours}_{n}.png").convert("RGB"), dtype=np.uint32)
        else:
            with open(f"{ours}_{n}.raw", "rb") as f:
                data = np.frombuffer(f.read(), dtype=np.uint8).astype(np.uint32)
            if mode == "grey":
                expected = (306 * expected[:, :, 0] + 601 * expected[:, :, 1] + 117 * expected[:, :, 2]) >> 10
            if data.size != expected.size:
                print(f"frame {n}: {data.size} bytes, expected {expected.size}")
                failures += 1
                continue
            got = data.reshape(expected.shape)
        if got.shape != expected.shape or not np.array_equal(got, expected):
            print(f"frame {n}: {mode} pixels differ")
            failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
