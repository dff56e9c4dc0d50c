# Slice turns checked with scipy's Rotation: each line holds the axis, the angle (radians) and a
# vector before and after the turn; prints the largest difference.
import sys
import numpy as np
from scipy.spatial.transform import Rotation

worst = 0.0
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    if not v:
        continue
    axis, angle, before, after = np.array(v[0:3]), v[3], np.array(v[4:7]), np.array(v[7:10])
    turned = Rotation.from_rotvec(angle * axis / np.linalg.norm(axis)).apply(before)
    turned /= np.linalg.norm(turned)
    worst = max(worst, np.abs(turned - after).max())
print("%.3e" % worst)
