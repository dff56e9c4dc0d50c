#!/usr/bin/python3
"""Reference for the slice window's coordinates.

Rows (integers only):
  P W H wvx hvx pitch_um flipped mirror axis pixel inside thousandths   pixel -> mm
  M W H wvx hvx pitch_um flipped mirror axis micro_mm pixel            mm -> pixel
  S W H count axis index pixel                                         slice -> pixel
"""
import random

random.seed(94)
configs = [(200, 150, 100, 75, 250), (257, 311, 90, 120, 300), (64, 64, 64, 64, 1000), (511, 97, 400, 76, 125)]


def pixel_to_mm(W, H, wvx, hvx, pitch, flipped, mirror, axis, p):
    if axis == 1:
        inside = 0 <= p < W
        c = W - 1
        d = p - int(c * 0.5 + 0.5)
        scale = c / wvx
        if flipped and mirror:
            scale = -scale
    else:
        inside = 0 <= p < H
        d = int(H / 2) - p
        scale = (H - 1) / hvx
        if flipped and not mirror:
            scale = -scale
    v = pitch * 1000.0 * d / scale
    n = int(v - 0.5) if v < 0 else int(v + 0.5)
    return int(inside), n


def mm_to_pixel(W, H, wvx, hvx, pitch, flipped, mirror, axis, mm):
    extent, voxels = (W, wvx) if axis == 1 else (H, hvx)
    half = int(extent / 2)
    t = int(mm * (extent / voxels) / pitch)
    reversed_axis = flipped and (mirror if axis == 1 else not mirror)
    if axis == 1:
        p = half - t if reversed_axis else half + t
    else:
        p = half + t if reversed_axis else half - t
    return min(max(p, 0), extent)


for W, H, wvx, hvx, pitch_um in configs:
    pitch = pitch_um / 1000.0
    for flipped in (0, 1):
        for mirror in (0, 1):
            for axis in (1, 2):
                extent = W if axis == 1 else H
                pixels = [-1, 0, 1, int((extent - 1) * 0.5 + 0.5), int(extent / 2), extent - 1, extent]
                pixels += [random.randrange(extent) for _ in range(6)]
                for p in pixels:
                    inside, n = pixel_to_mm(W, H, wvx, hvx, pitch, flipped, mirror, axis, p)
                    print("P", W, H, wvx, hvx, pitch_um, flipped, mirror, axis, p, inside, n)
                span = (wvx if axis == 1 else hvx) * pitch
                for _ in range(8):
                    micro = random.randrange(int(-span * 800000), int(span * 800000))
                    print("M", W, H, wvx, hvx, pitch_um, flipped, mirror, axis, micro,
                          mm_to_pixel(W, H, wvx, hvx, pitch, flipped, mirror, axis, micro / 1e6))
                for micro in (int(-span * 2e6), int(span * 2e6)):  # far outside: clamped to the edges
                    print("M", W, H, wvx, hvx, pitch_um, flipped, mirror, axis, micro,
                          mm_to_pixel(W, H, wvx, hvx, pitch, flipped, mirror, axis, micro / 1e6))
    for count in (1, 7, 40):
        for axis in (1, 2):
            for index in sorted({0, count // 2, count - 1}):
                pps = (W if axis == 1 else H) / count
                print("S", W, H, count, axis, index, int((index + 0.5) * pps))
