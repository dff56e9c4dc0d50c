"""Prints every page of a TIFF file as read by tifffile: 'page <width> <height> <dtype>' and
then the samples row after row from the top, one line; 'warnings <n>' last."""
import logging
import sys

import tifffile

warnings = []


class Collect(logging.Handler):
    def emit(self, record):
        warnings.append(record.getMessage())


logging.getLogger("tifffile").addHandler(Collect())
with tifffile.TiffFile(sys.argv[1]) as tif:
    for page in tif.pages:
        a = page.asarray()
        print("page", a.shape[1], a.shape[0], a.dtype)
        print(" ".join(str(int(v)) for v in a.reshape(-1)))
for w in warnings:
    print("warning:", w, file=sys.stderr)
print("warnings", len(warnings))
