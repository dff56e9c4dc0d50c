"""Prints a BMP file as read by PIL: '<mode> <width> <height>' and then the pixels row after row
from the top, one line (grey values, or r,g,b triples)."""
import sys

from PIL import Image

with Image.open(sys.argv[1]) as im:
    im.load()
    print(im.format, im.mode, im.width, im.height)
    px = []
    for v in im.getdata():
        px.append(",".join(str(c) for c in v) if isinstance(v, tuple) else str(v))
    print(" ".join(px))
