"""Automatic grey window of 16-bit samples: the 798-bin histogram over 5..7994, its mode, and the
single-peak window of method 4 (spike removal, mode, lower boundary).

usage: auto_grey.py <samples.i16> <pivot> <lower-boundary threshold>
prints: method3_mode method4_mode method4_lower method4_center method4_width
"""
import sys

import numpy as np

samples = np.fromfile(sys.argv[1], dtype="<i2").astype(np.int64)
pivot = np.float32(sys.argv[2])
threshold = np.float32(sys.argv[3])
lo, hi, n = 5, 7994, 798
width = (hi - lo) / n
inside = samples[(samples >= lo) & (samples < hi)]
bins = np.minimum(((inside - lo) / width).astype(np.int64), n - 1)
counts = np.bincount(bins, minlength=n).astype(np.int64)

mode3 = int(lo + int(np.argmax(counts)) * ((hi - lo) / n))

c = counts.copy()
c[0] = 0
for i in range(1, n - 1):
    a = int((c[i - 1] + c[i + 1]) / 2)  # truncation toward zero
    if int(c[i] / 10) > a:
        c[i] = a
c[n - 1] = 0
m = int(np.argmax(c))
M = int(c[m])
mode4 = int(lo + m * 10.011278195488721)
limit = int(np.float32(M) * threshold)
k, smallest = m, M
for j in range(m, -1, -1):
    if c[j] < smallest:
        smallest, k = int(c[j]), j
    if c[j] <= limit:
        break
lower = int(lo + k * 10.011278195488721)
w = np.float32(np.int16(mode4 - lower)) / pivot
center = w * np.float32(0.5) + np.float32(lower)
print(mode3, mode4, lower, repr(float(center)), repr(float(w)))
