#!/usr/bin/env python3
"""Prints, as hex, the shell's CF_HDROP block for the paths given: a DROPFILES header
(pFiles, pt.x, pt.y, fNC, fWide) packed with struct, the UTF-16LE paths each ended by a zero
character, a final zero, zero-filled to a whole number of 32-byte units."""
import struct
import sys

paths = sys.argv[1:]
header = struct.pack('<IiiII', 20, 0, 0, 0, 1)
text = b''.join(p.encode('utf-16-le') + b'\0\0' for p in paths) + b'\0\0'
total = sum(len(p) + 1 for p in paths)
size = ((2 * total + 22) // 32 + 1) * 32
block = (header + text).ljust(size, b'\0')
assert len(block) == size
print(block.hex())
