"""The airway of a drawn box on the demo phantom, segmented with numpy and scipy as the airway
analysis defines its mask: smoothing, the mean of a minimum-error and an Otsu threshold of a 25 mm
slab across the box, 6-connected components of at least 1 cm3 that cross the middle of the box and
keep 10 mm away from its left and right faces.

usage: airway_mask_reference.py <folder>
  reads  <folder>/params.txt  nx ny nz, voxel size s (mm), the angle the phantom is shown turned by
                              (radians), the box frame's right, fore and up (3 numbers each), its
                              centre (mm from the first voxel), the box along right, fore and up
                              (mm about that centre: r0 r1 f0 f1 u0 u1), the smoothing radius and
                              sigma (voxels), the height of a cut across up (mm about the centre),
                              the air and the tissue sample values
         <folder>/samples.i16 the phantom's 16-bit samples, y slowest, then x, z fastest
  prints, one a line: the raw samples in the box below the midpoint of air and tissue, the
         minimum-error threshold, the Otsu threshold, the raw samples in the box below their mean,
         the smoothed samples in the box below the midpoint, the voxels of the mask, and the area
         (mm2) of the mask's voxel layer at the cut's height
"""
import sys

import numpy as np
from scipy import ndimage


def minimum_error(values, bins):
    m, big = float(values.min()), float(values.max())
    w = (big - m) / bins
    h = np.histogram(values[values < big], bins=bins, range=(m, big))[0].astype(np.float64)
    g = m + w * np.arange(bins)
    best, found, threshold = 100000.0, False, None
    for j in range(1, bins):
        n0, n1 = h[:j].sum(), h[j:].sum()
        if n0 == 0 or n1 == 0:
            continue
        mu0, mu1 = (h[:j] * g[:j]).sum() / n0, (h[j:] * g[j:]).sum() / n1
        v0 = (h[:j] * g[:j] ** 2).sum() / n0 - mu0 ** 2
        v1 = (h[j:] * g[j:] ** 2).sum() / n1 - mu1 ** 2
        if v0 <= 0 or v1 <= 0:
            continue
        n = n0 + n1
        separation = (n0 * n1 * (mu0 - mu1) ** 2 / n ** 2) / ((n0 * v0 + n1 * v1) / n)
        if separation < 1.2:
            continue
        found = True
        p0, p1 = n0 / n, n1 / n
        j_value = p1 * np.log(np.sqrt(v1) / p1) + p0 * np.log(np.sqrt(v0) / p0)
        if j_value < best:
            best, threshold = j_value, m + j * w
    return threshold if found else None


def otsu(values, bins):
    m, big = float(values.min()), float(values.max())
    w = (big - m) / bins
    h = np.histogram(values[values < big], bins=bins, range=(m, big))[0].astype(np.float64)
    g = m + w * np.arange(bins)
    best, threshold = -1.0, m
    for i in range(1, bins):
        n0, n1 = h[:i].sum(), h[i:].sum()
        if n0 == 0 or n1 == 0:
            continue
        mu0, mu1 = (h[:i] * g[:i]).sum() / n0, (h[i:] * g[i:]).sum() / n1
        between = n0 * n1 * (mu0 - mu1) ** 2
        if between > best:
            best, threshold = between, m + i * w
    return threshold


def main(folder):
    with open(folder + "/params.txt") as f:
        v = [float(t) for t in f.read().split()]
    nx, ny, nz = int(v[0]), int(v[1]), int(v[2])
    s, turn = v[3], v[4]
    right, fore, up = np.array(v[5:8]), np.array(v[8:11]), np.array(v[11:14])
    centre = np.array(v[14:17])
    r0, r1, f0, f1, u0, u1 = v[17:23]
    radius, sigma, cut, air, tissue = int(v[23]), v[24], v[25], v[26], v[27]
    samples = np.fromfile(folder + "/samples.i16", dtype="<i2").reshape(ny, nx, nz).astype(np.float64)

    # Voxel (i, j, k) of the phantom (i, j from -n/2) lies at (i, j, k) s; the program shows it
    # turned about the field's centre, the first voxel at 0.
    j = (np.arange(ny) - ny // 2)[:, None, None] * s
    i = (np.arange(nx) - nx // 2)[None, :, None] * s
    k = np.arange(nz)[None, None, :] * s
    c, sn = np.cos(turn), np.sin(turn)
    x = i * c - j * sn + nx * s / 2 - centre[0]
    y = i * sn + j * c + ny * s / 2 - centre[1]
    z = k - centre[2]
    a = x * right[0] + y * right[1] + z * right[2]
    b = x * fore[0] + y * fore[1] + z * fore[2]
    h = x * up[0] + y * up[1] + z * up[2]
    inside = (a >= r0) & (a <= r1) & (b >= f0) & (b <= f1) & (h >= u0) & (h <= u1)

    print(int(np.count_nonzero(inside & (samples < (air + tissue) / 2))))

    smooth = ndimage.gaussian_filter(samples, sigma=sigma, truncate=radius / sigma, mode="nearest")
    middle = (r0 + r1) / 2
    slab = smooth[inside & (np.abs(a - middle) <= 12.5)]
    t_min_error, t_otsu = minimum_error(slab, 128), otsu(slab, 128)
    print(t_min_error)
    print(t_otsu)
    if t_min_error is None:
        print("0\n0\n0\n0")
        return 0
    threshold = (t_min_error + t_otsu) / 2
    print(int(np.count_nonzero(inside & (samples < threshold))))
    print(int(np.count_nonzero(inside & (smooth < (air + tissue) / 2))))

    labels, count = ndimage.label(inside & (smooth < threshold))
    sizes = np.bincount(labels.ravel(), minlength=count + 1)
    small = sizes < int(np.ceil((10.0 / s) ** 3))
    small[0] = True
    side = set(np.unique(labels[(a <= r0 + 10) | (a >= r1 - 10)]))
    central = set(np.unique(labels[np.abs(a - middle) <= 10]))
    keep = [n for n in central - side if not small[n]]
    mask = np.isin(labels, keep)
    print(int(np.count_nonzero(mask)))
    print(np.count_nonzero(mask & (np.abs(h - cut) < s / 2)) * s * s)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
