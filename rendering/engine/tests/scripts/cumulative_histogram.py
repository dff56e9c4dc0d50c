"""Cumulative counts of 16-bit samples clamped to the grey levels 0..7999.

usage: cumulative_histogram.py <folder>   reads <folder>/samples.i16, writes <folder>/cum.u64
"""
import sys

import numpy as np

folder = sys.argv[1]
samples = np.fromfile(folder + "/samples.i16", dtype="<i2").astype(np.int64)
counts = np.bincount(np.clip(samples, 0, 7999), minlength=8000)
np.cumsum(counts).astype("<u8").tofile(folder + "/cum.u64")
