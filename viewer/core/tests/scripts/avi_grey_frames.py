#!/usr/bin/env python3
"""Checks grey frames read from an AVI file against the frames ffmpeg decodes from it.

    avi_grey_frames.py MOVIE PIX_FMT WIDTH HEIGHT COUNT BOTTOM_UP OURS_PREFIX

ffmpeg decodes MOVIE to raw PIX_FMT (bgr24, rgb555le or gray) frames. OURS_PREFIX_<mode>_<n>.raw
hold our frame n in conversion mode 0, 1 and 2: WIDTH bytes per row, the rows in the order the
file stores them (BOTTOM_UP 1: the bottom row first). The grey value of a pixel with components
R, G, B (8 bits, or 5 bits for rgb555le) is in mode 0 G, in mode 1 (30 R + 59 G + 11 B) // 100,
in mode 2 (R + G + B) // 3; 5-bit values are scaled by 8 and capped at 255; a gray frame is its
own value in every mode. Prints one line per mismatch and exits 1 when there is any.
"""
import subprocess
import sys

import numpy as np


def expected_grey(frame, pix_fmt, mode):
    if pix_fmt == "gray":
        return frame.astype(np.int64)
    if pix_fmt == "bgr24":
        b, g, r = (frame[:, :, i].astype(np.int64) for i in range(3))
        scale = 1
    else:
        v = frame.astype(np.int64)
        r, g, b = (v >> 10) & 31, (v >> 5) & 31, v & 31
        scale = 8
    if mode == 0:
        return g * scale
    if mode == 1:
        value = (scale * (30 * r + 59 * g + 11 * b)) // 100
    else:
        value = (scale * (r + g + b)) // 3
    return np.minimum(value, 255)


def main():
    movie, pix_fmt, width, height, count, bottom_up, ours = sys.argv[1:8]
    width, height, count, bottom_up = int(width), int(height), int(count), bottom_up == "1"
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-f", "rawvideo", "-pix_fmt", pix_fmt, "-"],
                         check=True, capture_output=True).stdout
    if pix_fmt == "bgr24":
        frames = np.frombuffer(raw, dtype=np.uint8).reshape(-1, height, width, 3)
    elif pix_fmt == "rgb555le":
        frames = np.frombuffer(raw, dtype="<u2").reshape(-1, height, width)
    else:
        frames = np.frombuffer(raw, dtype=np.uint8).reshape(-1, height, width)
    failures = 0
    if len(frames) != count:
        print(f"ffmpeg decoded {len(frames)} frames, expected {count}")
        failures += 1
    for n in range(min(count, len(frames))):
        for mode in range(3):
            with open(f"{ours}_{mode}_{n}.raw", "rb") as f:
                got = np.frombuffer(f.read(), dtype=np.uint8).reshape(height, width)
            if bottom_up:
                got = got[::-1]
            want = expected_grey(frames[n], pix_fmt, mode)
            bad = np.argwhere(got != want)
            for y, x in bad[:5]:
                print(f"frame {n} mode {mode} pixel ({x}, {y}): {got[y, x]} != {want[y, x]}")
            failures += len(bad)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
