# The SLNR and dual layout thumbnails rebuilt with numpy from their description. Input, per case:
#   T <kind S|D> <raw BGRA file> <width> <height> <axial w h colour>
#   C <pan w h colour> <interval> <mm per voxel> <reversed> <ticks> <current> <current colour>
#     <section colour> <section w h> <n> <section number colour>...        (one line per curve)
# Colours are 0xRRGGBB. Prints one line per case whose picture differs, then "checked N".
import sys
import numpy as np

def f32(x):
    return np.float32(x)

def rgb(c):
    c = int(c, 16)
    return np.array([(c >> 16) & 255, (c >> 8) & 255, c & 255], np.uint8)

def fill(img, x, y, w, h, colour):
    H, W = img.shape[:2]
    x0, y0, x1, y1 = max(x, 0), max(y, 0), min(x + w, W), min(y + h, H)
    if x1 > x0 and y1 > y0:
        img[y0:y1, x0:x1] = colour

def lines(img, c, left, width, height, scale):
    for s, _ in c["sections"]:
        e = int(f32(f32((s + 1) * c["interval"] / c["mmpv"]) * f32(scale)))
        x = left + width - e if c["reversed"] else left + e
        colour = c["cur_col"] if s == c["current"] else c["sec_col"]
        if not c["ticks"]:
            fill(img, x, 0, 1, height, colour)
        else:
            tick = height // 10 if s == c["current"] else height // 12
            fill(img, x, 0, 1, tick, colour)
            fill(img, x, height - tick, 1, tick, colour)

def frame(img, c, k, x, y, w, h):
    s = c["sections"][k][0]
    colour = c["cur_col"] if s == c["current"] else c["sec_col"]
    fill(img, x + 1, y, max(0, w - 2), 2, colour)
    fill(img, x + 1, y + h, max(0, w - 2), 2, colour)

def curve(f):
    c = {"pw": int(f[1]), "ph": int(f[2]), "pan_col": rgb(f[3]), "interval": float(f[4]), "mmpv": float(f[5]),
         "reversed": f[6] == "1", "ticks": f[7] == "1", "current": int(f[8]), "cur_col": rgb(f[9]),
         "sec_col": rgb(f[10]), "sw": int(f[11]), "sh": int(f[12])}
    n = int(f[13])
    c["sections"] = [(int(f[14 + 2 * i]), rgb(f[15 + 2 * i])) for i in range(n)]
    return c

count = 0
lines_in = [l.split() for l in sys.stdin if l.strip()]
i = 0
while i < len(lines_in):
    t = lines_in[i]
    kind, path, W, H = t[1], t[2], int(t[3]), int(t[4])
    aw, ah, acol = int(t[5]), int(t[6]), rgb(t[7])
    curves = [curve(l) for l in lines_in[i + 1:i + (3 if kind == "D" else 2)]]
    i += 3 if kind == "D" else 2
    got = np.fromfile(path, np.uint8).reshape(H, W, 4)[:, :, 2::-1]
    want = np.zeros((H, W, 3), np.uint8)
    if kind == "S":
        c = curves[0]
        n = len(c["sections"])
        w = max(n * (c["sw"] + 2), aw + c["pw"])
        top = max(c["ph"], ah)
        assert (W, H) == (w, top + c["sh"] + 2), ("size", W, H, w, top + c["sh"] + 2)
        fill(want, 0, 0, aw, ah, acol)
        left = (w - aw - c["pw"]) // 2 + aw
        fill(want, left, 0, c["pw"], c["ph"], c["pan_col"])
        lines(want, c, left, c["pw"], c["ph"], 1.0)
        for k, (s, col) in enumerate(c["sections"]):
            x = k * w // n + (w - n * c["sw"]) // n
            fill(want, x, top, c["sw"], c["sh"], col)
            frame(want, c, k, x, top, c["sw"], c["sh"])
    else:
        c1, c2 = curves
        L = max(c1["pw"], c2["pw"])
        m = max(len(c1["sections"]) * (c1["sw"] + 2), len(c2["sections"]) * (c2["sw"] + 2))
        w = 2 * L + aw
        t_ = min(f32(1), f32(w) / f32(2 * m + 10))
        B = max(ah, c1["ph"], c2["ph"])
        h = int(f32(f32(max(c1["sh"], c2["sh"])) * t_ + f32(B)) + f32(2))
        assert (W, H) == (w, h), ("size", W, H, w, h)
        for idx, c in enumerate((c1, c2)):
            s = min(f32(L) / f32(c["pw"]), f32(B) / f32(c["ph"]))
            dw, dh = int(s * f32(c["pw"])), int(s * f32(c["ph"]))
            left = 0 if idx == 0 else w - dw
            fill(want, left, 0, dw, dh, c["pan_col"])
            lines(want, c, left, dw, dh, s)
        fill(want, L, 0, aw, ah, acol)
        for idx, c in enumerate((c1, c2)):
            N = len(c["sections"])
            step = f32(f32(c["sw"] + 2) * t_)
            sw, sh = int(f32(c["sw"]) * t_), int(f32(c["sh"]) * t_)
            for k, (s, col) in enumerate(c["sections"]):
                start = f32(0) if idx == 0 else f32(w) - f32(N * (c["sw"] + 2) - 5) * t_
                x = int(start + f32(k) * step)
                fill(want, x, B, sw, sh, col)
                right = x + int(f32(c["sw"] - 1) * t_)
                frame(want, c, k, x, B, right - x + 1, sh)
    diff = np.any(got != want, axis=2)
    if diff.any():
        ys, xs = np.nonzero(diff)
        print(kind, "differs at", int(np.count_nonzero(diff)), "pixels, first", int(xs[0]), int(ys[0]),
              "got", got[ys[0], xs[0]].tolist(), "want", want[ys[0], xs[0]].tolist())
    count += 1
print("checked", count)
