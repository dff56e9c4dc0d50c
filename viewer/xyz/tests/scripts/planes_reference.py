# Request planes of the 3D window (R lines) and of the slice windows (S lines), recomputed with
# numpy from the attitude each line carries and compared with the values after "|".
# Prints one line per mismatch, then "checked N".
import sys
import numpy as np

def unit(v):
    n = np.linalg.norm(v)
    return v / n if n > 0 else v

def close(a, b):
    return np.allclose(np.asarray(a, float), np.asarray(b, float), rtol=1e-12, atol=1e-9)

count = 0
for line in sys.stdin:
    if not line.strip():
        continue
    left, right = line.split("|")
    f = left.split()
    kind = f[0]
    vals = [float(x) for x in f[1:]]
    out = [float(x) for x in right.split()]
    count += 1
    if kind == "R":
        up, fore, poi, cub = (np.array(vals[i:i + 3]) for i in (0, 3, 6, 9))
        dist, ratio, scale = vals[12:15]
        exp = list(unit(-fore)) + [abs(dist)] + list(unit(up)) + list(poi)
        exp += [int(cub[0] * scale / ratio), int(cub[1] * scale / ratio), cub[0], cub[1]]
    else:
        win, zf, xf = int(vals[0]), vals[1] != 0, vals[2] != 0
        up, fore, rgt, poi, ctr, cub = (np.array(vals[i:i + 3]) for i in (3, 6, 9, 12, 15, 18))
        dist, ratio, scale = vals[21:24]
        if win == 129:
            axis, n, v, w, h = up, (-up if zf else up), (-fore if zf else fore), cub[0], cub[1]
        elif win == 130:
            axis, n, v, w, h = fore, -fore, up, cub[0], cub[2]
        else:
            axis, n, v, w, h = rgt, (-rgt if xf else rgt), up, cub[1], cub[2]
        t = np.dot(ctr - poi, axis)
        exp = list(unit(n)) + [abs(dist)] + list(unit(v)) + list(ctr - t * axis)
        exp += [int(w * scale / ratio), int(h * scale / ratio), w, h]
        exp += [1 if (win == 129 and zf) else 0, 1 if (win == 131 and xf) else 0]
    if len(exp) != len(out) or not close(exp, out):
        print("mismatch", line.strip(), "expected", exp)
print("checked", count)
