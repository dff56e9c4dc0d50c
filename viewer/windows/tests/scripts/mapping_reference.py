# Reads lines "layout ...", "map ..." from stdin and prints the image window's mapping results,
# computed from the window's rules written out plainly.
import sys

def trunc(v):
    return int(v)

def half_away(v):
    import math
    return int(math.floor(v + 0.5)) if v >= 0 else int(math.ceil(v - 0.5))

def muldiv(a, b, c):
    q = a * b
    r = abs(q) * 2 + abs(c)
    v = r // (2 * abs(c))
    return v if (q >= 0) == (c > 0) else -v

for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    if f[0] == "layout":
        w, h, cx, cy, keep = map(int, f[1:6])
        aspect = h / w
        if cx == cy and cx < 0:
            lay = (0, 0, w, h); img = [0, 0, w, h]
        else:
            lay = (0, 0, cx, cy); img = [0, 0, cx, cy]
            if keep:
                img[3] = trunc(cx * aspect)
                if img[3] > cy:
                    img[2] = trunc(cy / aspect); img[3] = cy
        c = lambda a, b: int((a + b) / 2) if a + b >= 0 else -int(-(a + b) / 2)
        dx = c(lay[0], lay[2]) - c(img[0], img[2]); dy = c(lay[1], lay[3]) - c(img[1], img[3])
        print(img[0] + dx, img[1] + dy, abs(img[2] - img[0]), abs(img[3] - img[1]))
    elif f[0] == "map":
        # origin, display size, plane sizes (vx), mm/voxel, reversals, raw size, client point, client rect
        ox, oy, dw, dh = map(int, f[1:5]); wvx, hvx, mpv = map(float, f[5:8])
        rh, rv, rw, rhh, px, py, l, t, r, b = map(int, f[8:18])
        sx = dw / (wvx * mpv); sy = dh / (hvx * mpv)
        vx = (2 * ox + dw) // 2; vy = (2 * oy + dh) // 2
        ex = -1 if rh else 1; ey = 1 if rv else -1
        mmx = (px - vx) * ex / sx; mmy = (py - vy) * ey / sy
        back = (vx + half_away(mmx * sx) * ex, vy + half_away(mmy * sy) * ey)
        a = half_away(dw * 3.25 / wvx); bb = half_away(dh * 2.5 / hvx)
        pcx = ox + dw - a if ex < 0 else ox + a
        pcy = oy + dh - bb if ey <= 0 else oy + bb
        L, T, R, B = max(l, ox), max(t, oy), min(r, ox + dw), min(b, oy + dh)
        if R <= L or B <= T:
            raw = (0, 0, 0, 0)
        else:
            L -= ox; R -= ox; T -= oy; B -= oy
            raw = (muldiv(L, rw, dw), rhh - muldiv(B, rhh, dh), muldiv(R, rw, dw), rhh - muldiv(T, rhh, dh))
        print("%.9f %.9f %d %d %d %d %d %d %d %d" % (mmx, mmy, back[0], back[1], pcx, pcy, *raw))
