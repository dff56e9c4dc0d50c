#!/usr/bin/python3
"""Tone-curve table of the curve formulas: the curve in float64, stored as float32, then entry =
0 below 0 or NaN, M above M, else floor(float64(c) + 0.5).

Usage: tone_reference.py BITS OUT gamma P | sigmoid S | linear A B | log N
Writes the table as uint16 (BITS 16) or uint8 (BITS 8).
"""
import math
import sys

import numpy as np

bits, out_path, kind = int(sys.argv[1]), sys.argv[2], sys.argv[3]
args = sys.argv[4:]
m = float(2 ** bits - 1)
i = np.arange(2 ** bits, dtype=np.float64)
# libm's exp and log element by element, as the C++ code calls them.
exp = np.frompyfunc(math.exp, 1, 1)
log = np.frompyfunc(math.log, 1, 1)

with np.errstate(all="ignore"):
    if kind == "gamma":
        curve = np.power(i / m, float(args[0])) * m
    elif kind == "sigmoid":
        s = float(args[0])
        k = 0.001 if s < 0.001 else s
        top = (math.exp(k) - 1) / (math.exp(k) + 1)
        bottom = (math.exp(-k) - 1) / (math.exp(-k) + 1)
        h = m * 0.5
        x = ((i - h) / h) * k
        e = exp(x).astype(np.float64) if not math.isnan(k) else np.full_like(i, np.nan)
        t = (e - 1) / (e + 1)
        curve = (t - bottom) / (top - bottom) * m
    elif kind == "linear":
        a, b = int(args[0]), int(args[1])
        mi = 2 ** bits - 1
        a = a if a >= 0 else 0
        b = b if b <= mi else mi
        lo, hi = (a, b) if a < b else (0, mi)
        curve = np.where(i >= hi, m, np.where(i > lo, (i - lo) * m / float(hi - lo), 0.0))
    elif kind == "log":
        q = 1.4 if int(args[0]) == 1 else 5.0
        curve = log((i / m) * q + 1).astype(np.float64) * m / math.log(q + 1)
    else:
        sys.exit("unknown curve " + kind)

    c = curve.astype(np.float32).astype(np.float64)
    table = np.where(np.isnan(c) | (c < 0), 0.0, np.where(c > m, m, np.floor(c + 0.5)))
table.astype(np.uint16 if bits == 16 else np.uint8).tofile(out_path)
