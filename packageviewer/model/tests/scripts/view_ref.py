#!/usr/bin/python3
"""Reference evaluation of how the exported-data viewer's main view keeps its three slice windows in
step, written from the description of the view, independently of its code.

  view_ref.py JSON
      JSON: {"xinv": 0|1, "zinv": 0|1,
             "size": {"0": [w, h], "1": [w, h], "2": [w, h]}     client sizes of the Z, Y, X windows
             "count": [nZ, nY, nX], "pitch": mm per voxel,
             "current": [cZ, cY, cX]                               current slices
             "lines": {"0": [v, h], ...}                           cursor lines (vertical x, horizontal y)
             "op": {"kind": "move", "source": s, "bits": b, "x": x, "y": y}
                 | {"kind": "mmpos", "source": s, "vertical": 0|1, "value": v10000}
                 | {"kind": "positions", "mm": [x, y, z]}
                 | {"kind": "sync"}
                 | {"kind": "jump", "active": i, "slice": k}}
      Prints {"lines": {...}, "current": [...], "target": t, "kind": k, "entry": e, "mm": [x, y, z]}
      with what applies to the operation.
"""
import json
import math
import sys

Z, Y, X = 0, 1, 2


def trunc(v):
    return int(math.trunc(v))


class Window:
    def __init__(self, index, size, vx, count, pitch, flipped, current, lines):
        self.index = index
        self.w, self.h = size
        self.vx = vx  # voxels across, down
        self.count = count
        self.pitch = pitch
        self.mirror_lr = index != Z
        self.flipped = flipped
        self.current = current
        self.lines = list(lines)

    def set_line(self, which, pixel):
        # which 0 vertical, 1 horizontal; a negative pixel or one outside the client is ignored
        if pixel < 0:
            return
        if which == 0 and pixel < self.w:
            self.lines[0] = pixel
        if which == 1 and pixel < self.h:
            self.lines[1] = pixel

    def slice_to_pixel(self, index, axis):
        pps = (self.w if axis == 1 else self.h) / self.count
        return trunc((index + 0.5) * pps)

    def mm_to_pixel(self, mm, axis):
        horizontal = axis == 1
        extent = self.w if horizontal else self.h
        voxels = self.vx[0] if horizontal else self.vx[1]
        half = extent // 2
        scale = extent / voxels
        t = trunc(mm * scale / self.pitch)
        reversed_ = self.flipped and (self.mirror_lr if horizontal else not self.mirror_lr)
        p = half + t if horizontal != reversed_ else half - t
        return min(max(p, 0), extent)

    def pixel_to_mm(self, pixel, axis):
        if axis == 1:
            c = self.w - 1
            d = pixel - trunc(c * 0.5 + 0.5)
            scale = c / self.vx[0]
            if self.flipped and self.mirror_lr:
                scale = -scale
        else:
            d = self.h // 2 - pixel
            scale = (self.h - 1) / self.vx[1]
            if self.flipped and not self.mirror_lr:
                scale = -scale
        v = self.pitch * 1000.0 * d / scale
        n = trunc(v - 0.5 if v < 0 else v + 0.5)
        return n / 1000.0

    def position_to_slice(self, mm):
        i = trunc(mm / self.pitch + self.count * 0.5)
        if 0 <= i < self.count:
            self.current = i


def main():
    a = json.loads(sys.argv[1])
    xinv, zinv = bool(a["xinv"]), bool(a["zinv"])
    nZ, nY, nX = a["count"]
    vx = {Z: (nX, nY), Y: (nX, nZ), X: (nY, nZ)}
    flipped = {Z: zinv, Y: False, X: xinv}
    win = {i: Window(i, a["size"][str(i)], vx[i], a["count"][i], a["pitch"], flipped[i], a["current"][i],
                     a["lines"][str(i)]) for i in (Z, Y, X)}
    hZ = win[Z].h
    same = xinv == zinv
    op = a["op"]
    out = {}

    def move(source, bits, x, y):
        if source == Z:
            if bits & 1:
                win[Y].set_line(0, x)
            if bits & 2:
                win[X].set_line(0, hZ - y if same else y)
        elif source == Y:
            if bits & 1:
                win[Z].set_line(0, x)
            if bits & 2:
                win[X].set_line(1, y)
        elif source == X:
            if bits & 1:
                win[Z].set_line(1, hZ - x if same else x)
            if bits & 2:
                win[Y].set_line(1, y)

    def own(window, bits, x, y):
        if bits & 1:
            win[window].set_line(0, x)
        if bits & 2:
            win[window].set_line(1, y)

    def sync():
        wX, wY, hY = win[X].w, win[Y].w, win[Y].h
        b = win[Y].slice_to_pixel(win[Y].current, 1) * wX // wY
        c = wX - b if xinv else b
        d = win[Z].slice_to_pixel(win[Z].current, 2) * hY // hZ
        e = hY - d
        g = win[X].slice_to_pixel(win[X].current, 1) * wY // wX
        move(X, 3, c, e)
        own(X, 3, c, e)
        move(Y, 3, g, e)
        own(Y, 3, g, e)
        return c, e, g

    kind = op["kind"]
    if kind == "move":
        move(op["source"], op["bits"], op["x"], op["y"])
    elif kind == "mmpos":
        targets = {Z: (Y, X), Y: (Z, X), X: (Z, Y)}
        t = targets[op["source"]][1 if op["vertical"] else 0]
        mm = trunc(op["value"]) / 10000.0
        win[t].position_to_slice(mm)
        out.update(target=t, kind={Z: 2, Y: 3, X: 4}[t], entry={Z: 2, Y: 1, X: 0}[t], value=mm)
    elif kind == "positions":
        mx, my, mz = op["mm"]
        win[X].position_to_slice(mx)
        win[Y].position_to_slice(my)
        win[Z].position_to_slice(mz)
        p = win[Y].mm_to_pixel(mx, 1)
        q = win[Y].mm_to_pixel(mz, 2)
        r = win[X].mm_to_pixel(my, 1)
        s = win[Z].mm_to_pixel(my, 2)
        win[Y].set_line(0, p)
        win[Z].set_line(0, p)
        win[Y].set_line(1, q)
        win[X].set_line(1, q)
        win[X].set_line(0, r)
        win[Z].set_line(1, s)
    elif kind == "sync":
        sync()
    elif kind == "jump":
        win[op["active"]].current = op["slice"]
        c, e, g = sync()
        out["mm"] = [win[Y].pixel_to_mm(g, 1), win[Y].pixel_to_mm(c, 1), win[Y].pixel_to_mm(e, 2)]
    out["lines"] = {str(i): win[i].lines for i in (Z, Y, X)}
    out["current"] = [win[i].current for i in (Z, Y, X)]
    print(json.dumps(out))


main()
