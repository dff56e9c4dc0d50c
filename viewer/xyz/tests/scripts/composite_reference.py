# The XYZ layout picture against numpy. Input lines:
#   C <raw BGRA file> <zflip> <xflip> <vert pos> <horz pos>
#   W <name> <width> <height> <live 0/1> <blue> <green> <red>   (Z, Y, X and 3D, in that order)
# The picture is (3D width + Z width) x (Y height + Z height); with no live 3D window its quadrant
# takes the Z size and stays black. Each window sits in its quadrant (no flips: Z top left, 3D top
# right, Y bottom left, X bottom right; a Z flip swaps the rows, an X flip the columns), fitted to
# its aspect ratio and centred. Prints one line per mismatch, then "checked N".
import sys
import numpy as np

def bar_edge(lo, hi, pos):
    return max(min((lo + hi) // 2 - int((hi - lo) * pos * -0.5), hi), lo)

count = 0
lines = [l.split() for l in sys.stdin if l.strip()]
i = 0
while i < len(lines):
    c = lines[i]
    path, zf, xf, vpos, hpos = c[1], int(c[2]), int(c[3]), float(c[4]), float(c[5])
    wins = {w[1]: (int(w[2]), int(w[3]), int(w[4]), (int(w[5]), int(w[6]), int(w[7]))) for w in lines[i + 1:i + 5]}
    i += 5
    z, y, r = wins["Z"], wins["Y"], wins["3D"]
    rw, rh = (r[0], r[1]) if r[2] else (z[0], z[1])
    W, H = rw + z[0], y[1] + z[1]
    pic = np.fromfile(path, dtype=np.uint8)
    if pic.size != W * H * 4:
        print("size", pic.size, "expected", W, H)
        continue
    pic = pic.reshape(H, W, 4)[:, :, :3]
    vx, hy = bar_edge(0, W, vpos), bar_edge(0, H, hpos)
    place = {"Z": (zf, xf), "Y": (1 - zf, xf), "X": (1 - zf, 1 - xf), "3D": (zf, 1 - xf)}
    covered = np.zeros((H, W), bool)
    for name, (w, h, live, colour) in wins.items():
        if name == "3D" and not live:
            continue
        row, col = place[name]
        top, bottom = (hy, H) if row else (0, hy)
        left, right = (vx, W) if col else (0, vx)
        pw, ph = right - left, bottom - top
        aspect = h / w
        fw, fh = pw, int(pw * aspect)
        if fh > ph:
            fw, fh = int(ph / aspect), ph
        fx = (left + right) // 2 - fw // 2
        fy = (top + bottom) // 2 - fh // 2
        covered[fy:fy + fh, fx:fx + fw] = True
        inner = pic[fy + 2:fy + fh - 2, fx + 2:fx + fw - 2].reshape(-1, 3)
        median = tuple(int(v) for v in np.median(inner, axis=0))
        if median != colour:
            print(name, "at", fx, fy, fw, fh, "has", median, "expected", colour)
    if pic[~covered].any():
        print("not black outside the windows:", int(np.count_nonzero(pic[~covered].any(axis=1))))
    count += 1
print("checked", count)
