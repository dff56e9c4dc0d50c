"""Writes series.dat from its layout table, independently of the reader under test, and prints
the display window that the exported 8-bit window gives through it.

    series_file.py OUT LAYOUT SLOPE PIVOT_DATA PIVOT_GREY LENGTH CENTRE WIDTH

LAYOUT 0: u32, 4 u16, slope, 8 bytes, two i16 pivots, 5 doubles, 2 u16 (76 bytes); LAYOUT 1 has 5
and 3 u16 (80 bytes). A 14-byte header comes first and an object list that is only garbage here
follows; LENGTH cuts the file (-1: whole). Prints "dMin dIntercept centre width".
"""
import struct
import sys

out, layout = sys.argv[1], int(sys.argv[2])
slope, pivot, grey = float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
length = int(sys.argv[6])
centre, width = float(sys.argv[7]), float(sys.argv[8])

shorts_a, shorts_b = (4, 2) if layout == 0 else (5, 3)
fixed = struct.pack("<I%dHdqhh5d%dH" % (shorts_a, shorts_b), 7, *range(shorts_a), slope, 0x1122334455667788,
                    pivot, grey, 1.5, 2.5, 3.5, 4.5, 5.5, *range(shorts_b))
assert len(fixed) == (76 if layout == 0 else 80)
data = b"HEADER-14-BYTE" + fixed + b"\xff\xfe garbage object list \x00\x01"
with open(out, "wb") as f:
    f.write(data if length < 0 else data[:length])

if slope == 0 or slope != slope or abs(slope) == float("inf"):
    sys.exit(0)
d_min = pivot - (255.0 / slope) * 0.5
d_intercept = -d_min * slope
a = 255.0 / width
print("%r %r %r %r" % (d_min, d_intercept, (127.5 - d_intercept) / (a * slope) - (1 - 2 * centre / width) * 127.5 / a,
                       255.0 / (a * slope)))
