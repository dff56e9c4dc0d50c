#!/usr/bin/python3
"""Histogram statistics and the automatic window of the density conversion, written from its
description (grey range and data limits 0 to 255, numpy for the statistics).

  density_ref.py COUNTS...      256 bin counts
  prints: mean deviation second_max peak_level peak_width flattened_counts(256) and the window
          after the automatic window: min_data max_data slope pivot_data pivot_gray
"""
import sys

import numpy as np


def main():
    counts = [int(c) for c in sys.argv[1:]]
    assert len(counts) == 256
    s = np.sort(np.array(counts, dtype=np.int64))
    small = s[:255]
    mean = int(small.sum() // 255)
    deviation = float(np.sqrt(((small - mean) ** 2).sum() / 254.0))
    second = int(s[254])
    bins = list(counts)
    if bins[0] > second:
        bins[0] = 0
    peak = 0
    for i in range(1, 256):
        if bins[i] > second:
            peak = i
            a, b = (254, 253) if i == 255 else (i - 1, i + 1)
            bins[i] = int((bins[a] + bins[b]) / 2)
        elif bins[i] == second:
            peak = i
    width = 0
    for j in range(peak, 256):
        if bins[j] < int(deviation):
            width = 2 * (j - peak)
            break
    # The window, from the state after a reset: window 0..255, pivot (128, 128), slope 1.
    lo, hi, pd, pg, slope = 0, 255, 128, 128, 1.0
    if second > 0:
        v = min(255, peak + width)
        if lo < v <= 255:
            hi = v
            if pd > v:
                pd = v
        v = max(0, peak - width)
        if 0 <= v < hi:
            lo = v
            if pd < v:
                pd = v
        slope = 255.0 / (hi - lo)
        g = int((peak - lo) * slope)
        if lo <= peak <= hi:
            pd = peak
        if 0 <= g <= 255:
            pg = g
    print(mean, repr(deviation), second, peak, width, " ".join(str(b) for b in bins), lo, hi, repr(slope), pd, pg)
    return 0


if __name__ == "__main__":
    sys.exit(main())
