# The legend's colour bars by numpy: reads the level count L, the height, the L + 1 table colours
# (0xRRGGBB) and the drawn column (height values 0xRRGGBB, top first); paints the bars from the top
# down to each bar's bottom in level order with every channel at 80 % truncated, and answers
# "equal" or the first differing row. White rows are tick lines (no dimmed colour is white).
import sys
import numpy as np

words = sys.stdin.read().split()
levels, height = int(words[0]), int(words[1])
table = np.array([int(w, 16) for w in words[2:3 + levels]], dtype=np.int64)
drawn = np.array([int(w, 16) for w in words[3 + levels:3 + levels + height]], dtype=np.int64)
channels = np.stack([(table >> 16) & 0xFF, (table >> 8) & 0xFF, table & 0xFF], axis=1)
dimmed = np.trunc(channels * 0.8).astype(np.int64)
colours = (dimmed[:, 0] << 16) | (dimmed[:, 1] << 8) | dimmed[:, 2]
column = np.zeros(height, dtype=np.int64)
i = np.arange(levels + 1, dtype=np.float64)
bottoms = np.trunc((1.0 - i / levels) * height + height / levels).astype(np.int64)
for level in range(levels + 1):
    column[:max(0, min(height, bottoms[level]))] = colours[level]
diff = np.nonzero((column != drawn) & (drawn != 0xFFFFFF))[0]
print("equal" if diff.size == 0 else "row %d: %06x != %06x" % (diff[0], drawn[diff[0]], column[diff[0]]))
