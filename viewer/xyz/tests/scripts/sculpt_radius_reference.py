# The sculpt radius of the 3D window with numpy: each line holds the projection method, the field
# angle (degrees), the diameter (mm), the eye distance, the voxel size, the point of interest, the
# fore vector and the picked point (mm), then our radius; prints the largest relative difference.
import sys
import numpy as np

worst = 0.0
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    if not v:
        continue
    method, fov, diameter, dist, mm = v[0:5]
    poi, fore, picked = np.array(v[5:8]), np.array(v[8:11]), np.array(v[11:14])
    ours = v[14]
    phi = np.deg2rad(fov)
    r = diameter / 2
    if method == 1:
        exp = r / (dist * np.tan(phi / 2) * mm)
    else:
        eye = (poi - dist * fore) * mm
        exp = r / (np.tan(phi / 2) * np.dot(picked - eye, fore))
    worst = max(worst, abs(exp - ours) / abs(exp))
print("%.3e" % worst)
