"""The two dual-peak tests of a volume, written out step by step with numpy.

usage: dual_peak_reference.py <folder>
  reads  <folder>/samples.i16  (int16 little-endian, y slowest, then x, then z)
         <folder>/params.txt   xmin xmax ymin ymax zmin zmax sMin sMax
  writes <folder>/result.txt   one line per test (IsDualPeak, IsDualPeak2):
         dual threshold mode0 mode1 mean0 mean1 variance0 variance1
The separation limits are the defaults (no registry value): 1.8 and 2.0.
"""
import math
import sys

import numpy as np

LEVELS = 8000


class Volume:
    """Samples [y, x, z] over the bounds, and x^2 + y^2 of every column."""

    def __init__(self, samples_path, bounds):
        self.xmin, self.xmax, self.ymin, self.ymax, self.zmin, self.zmax = bounds
        vol = np.fromfile(samples_path, dtype="<i2").astype(np.int64)
        self.vol = vol.reshape(self.ymax - self.ymin + 1, self.xmax - self.xmin + 1, self.zmax - self.zmin + 1)
        ys = np.arange(self.ymin, self.ymax + 1).reshape(-1, 1)
        xs = np.arange(self.xmin, self.xmax + 1).reshape(1, -1)
        self.dist2 = xs * xs + ys * ys  # [y, x]


def cumulative(samples):
    return np.cumsum(np.bincount(np.clip(samples, 0, LEVELS - 1), minlength=LEVELS)).astype(np.int64)


def freq(c):
    return np.diff(c, prepend=0)


def threshold(c, a, b):
    f = freq(c)
    best, th = -10.0, 0
    for t in range(a + 1, b + 1):
        n0 = int(c[t - 1] - c[a])
        n1 = int(c[b] - c[t - 1])
        if n0 <= 0 or n1 <= 0:
            continue
        i0 = np.arange(a + 1, t)
        i1 = np.arange(t, b + 1)
        m0 = float(int(np.sum(i0 * f[a + 1:t]))) / float(n0)
        m1 = float(int(np.sum(i1 * f[t:b + 1]))) / float(n1)
        score = float(n0) * float(n1) * ((m0 - m1) * (m0 - m1))
        if score > best:
            best, th = score, t
    return th


def separation(counts, means, variances):
    n0, n1 = float(counts[0]), float(counts[1])
    total = n0 + n1
    d = means[0] - means[1]
    with np.errstate(all="ignore"):
        b = np.float64(n0 * n1 * (d * d)) / np.float64(total * total)
        w = np.float64(n1 * variances[1] + n0 * variances[0]) / np.float64(total)
        return b / w


def moments(n, s, s2):
    if n == 0:
        return 0.0, 0.0
    mean = float(s) / float(n)
    return mean, float(s2) / float(n) - mean * mean


def is_dual_peak(v, smin, smax):
    vol, dist2 = v.vol, v.dist2
    c = cumulative(vol.ravel())
    th = threshold(c, smin, smax)
    f = freq(c)
    modes = []
    for lo, hi in ((smin + 1, th - 1), (th, smax)):
        mode = lo
        best = 0
        for i in range(lo, hi + 1):
            if f[i] >= best:
                best, mode = f[i], i
        modes.append(mode)
    r = (v.xmax - v.xmin) * 0.5
    inside = vol[dist2 < r * r].ravel()
    band = inside[(inside >= smin) & (inside <= smax)]
    stats = []
    for part in (band[band < th], band[band >= th]):
        stats.append((len(part),) + moments(len(part), int(part.sum()), int((part * part).sum())))
    metric = separation([s[0] for s in stats], [s[1] for s in stats], [s[2] for s in stats])
    return metric >= 1.8, th, modes, stats


def cleaned_table(v, smin, smax, radius, min_count):
    vol, dist2 = v.vol, v.dist2
    inside = vol[dist2 <= radius * radius].ravel()
    f = np.bincount(np.clip(inside, 0, LEVELS - 1), minlength=LEVELS).astype(np.int64)
    if min_count > 0:
        f[f < min_count] = 0
    if smin > 0:
        f[:smin] = 0
    if smax < LEVELS - 1:
        f[smax + 1:] = 0
    for i in range(1, LEVELS - 1):
        if f[i - 1] == 0 and f[i + 1] == 0:
            f[i] = 0
    return np.cumsum(f)


def is_dual_peak2(v, smin, smax):
    c = cleaned_table(v, smin, smax, (v.xmax - v.xmin + 1) // 2, math.trunc(v.vol.size / 8000.0))
    th = max(threshold(c, smin, smax), 1)
    f = freq(c)
    stats, modes = [], []
    for lo, hi in ((1, th - 1), (th, LEVELS - 1)):
        idx = np.arange(lo, hi + 1)
        part = f[lo:hi + 1]
        n = int(part.sum())
        stats.append((n,) + moments(n, int(np.sum(idx * part)), int(np.sum(idx * idx * part))))
        if n == 0:
            modes.append(0 if lo == 1 else modes[0])
        else:
            modes.append(lo + int(np.argmax(part)))
    metric = separation([s[0] for s in stats], [s[1] for s in stats], [s[2] for s in stats])
    return metric >= 2.0, th, modes, stats


def main(folder):
    with open(folder + "/params.txt") as f:
        numbers = [int(v) for v in f.read().split()]
    volume = Volume(folder + "/samples.i16", numbers[:6])
    smin, smax = numbers[6:8]
    with open(folder + "/result.txt", "w") as out:
        for dual, th, modes, stats in (is_dual_peak(volume, smin, smax), is_dual_peak2(volume, smin, smax)):
            values = [int(dual), th, modes[0], modes[1], stats[0][1], stats[1][1], stats[0][2], stats[1][2]]
            out.write(" ".join(repr(v) for v in values) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
