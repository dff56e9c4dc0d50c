#!/usr/bin/python3
"""Reads a binary STL file with struct and writes its facets for comparison.

  read_stl.py IN.stl OUT.bin

IN: an 80-byte header, the little-endian 32-bit triangle count, then per triangle twelve
little-endian 32-bit floats (normal, three vertices) and a 2-byte attribute. OUT: the count as a
little-endian 32-bit integer, then per triangle twelve little-endian doubles: the normal divided
by its length, and the nine vertex coordinates as stored. Exits with 1 when the file is shorter
than its count says.
"""
import math
import struct
import sys

data = open(sys.argv[1], "rb").read()
(count,) = struct.unpack_from("<I", data, 80)
if len(data) < 84 + 50 * count:
    sys.exit(1)
out = [struct.pack("<i", count)]
for i in range(count):
    values = struct.unpack_from("<12fH", data, 84 + 50 * i)
    n = values[0:3]
    length = math.sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])
    out.append(struct.pack("<12d", *(x / length for x in n), *values[3:12]))
open(sys.argv[2], "wb").write(b"".join(out))
