"""Writes a comment file of a data set, independently of the reader under test.

    comment_file.py OUT LENGTH OFFSET:KIND:TEXT ...

The file is LENGTH zero bytes; each piece is written at its byte offset. KIND u: TEXT as UTF-16LE,
a: TEXT as ASCII, i: TEXT as an unsigned 32-bit little-endian integer (struct "<I").
"""
import struct
import sys

out, length = sys.argv[1], int(sys.argv[2])
data = bytearray(length + 4096)
for piece in sys.argv[3:]:
    offset, kind, text = piece.split(":", 2)
    offset = int(offset)
    if kind == "u":
        raw = text.encode("utf-16-le")
    elif kind == "a":
        raw = text.encode("ascii")
    else:
        raw = struct.pack("<I", int(text))
    data[offset:offset + len(raw)] = raw
with open(out, "wb") as f:
    f.write(bytes(data[:length]))
