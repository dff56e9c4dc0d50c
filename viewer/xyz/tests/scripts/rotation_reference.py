# One drag step of the 3D window turned with scipy's Rotation: each line holds up, fore and right
# before, the normalised movement (dx, dy) and up, fore after; prints the largest difference.
import sys
import numpy as np
from scipy.spatial.transform import Rotation

worst = 0.0
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    if not v:
        continue
    up, fore, right = np.array(v[0:3]), np.array(v[3:6]), np.array(v[6:9])
    dx, dy = v[9], v[10]
    up_after, fore_after = np.array(v[11:14]), np.array(v[14:17])
    l = np.hypot(dx, dy)
    axis = right * (dy / l) - up * (dx / l)
    r = Rotation.from_rotvec(2 * l * axis / np.linalg.norm(axis))
    worst = max(worst, np.abs(r.apply(up) - up_after).max(), np.abs(r.apply(fore) - fore_after).max())
print("%.3e" % worst)
