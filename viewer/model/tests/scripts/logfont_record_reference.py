#!/usr/bin/env python3
"""LOGFONTW record from its table: five 32-bit signed integers (height, width, escapement,
orientation, weight), eight unsigned bytes (italic, underline, strike-out, character set, output
precision, clip precision, quality, pitch and family) and the face name as 32 UTF-16LE code units,
little-endian, no padding. Arguments: the thirteen numbers, then the face name with Python escapes
(\u00e9). Prints hex."""
import struct
import sys

numbers = [int(a) for a in sys.argv[1:14]]
face = sys.argv[14].encode("ascii").decode("unicode_escape") if len(sys.argv) > 14 else ""
face_units = face.encode("utf-16-le")[: 31 * 2]
record = struct.pack("<5i8B64s", *numbers, face_units)
assert len(record) == 92
print(record.hex())
