# The marking blend recomputed with numpy: the first line holds w, h and the voxel size, then one
# line each of the display pixels before (b g r per pixel), the marks, the table (b g r per level)
# and the pixels after. Prints "ok <area>" or the first difference.
import sys
import numpy as np

lines = [l.split() for l in sys.stdin if l.strip()]
w, h = int(lines[0][0]), int(lines[0][1])
voxel = float(lines[0][2])
before = np.array(lines[1], dtype=np.float64).reshape(h * w, 3)
marks = np.array(lines[2], dtype=np.int64)
table = np.array(lines[3], dtype=np.float64).reshape(-1, 3)
after = np.array(lines[4], dtype=np.int64).reshape(h * w, 3)
expected = before.astype(np.int64).copy()
m = marks != 0
expected[m] = np.trunc(0.7 * before[m] + 0.3 * table[marks[m]]).astype(np.int64)
bad = np.argwhere(expected != after)
if len(bad):
    i = bad[0][0]
    print("pixel", i, "expected", expected[i], "got", after[i])
else:
    print("ok %.6f" % (m.sum() * voxel * voxel))
