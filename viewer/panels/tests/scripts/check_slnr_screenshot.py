# Checks screenshots of the SLNR tab: in the last, the axial image, the panorama pane and the
# cross-section pane (screen rectangles from the frame's log) each show a picture, not a flat
# fill: a grey standard deviation above 10 and more than 32 grey levels. In the first (the axial
# image before any curve is drawn on it), the axial image's grey pixels (coloured rulers and
# marks left out) are compared with a slice of the task's volume file cut with numpy at the plane
# the log gives (the volume millimetres of the image's corners) and put through the logged grey
# window: Pearson r >= 0.9.
#   Usage: check_slnr_screenshot.py <log> <axial screenshot.png> <screenshot.png> <task folder>
# Exit status 1 when a check fails.
import re
import struct
import subprocess
import sys

import numpy as np


def load_png(path):
    """The screenshot's grey values and a mask of its grey pixels (red, green and blue equal)."""
    w, h = map(int, subprocess.check_output(["identify", "-format", "%w %h", path]).split())
    raw = subprocess.check_output(["convert", path, "-depth", "8", "rgb:-"])
    rgb = np.frombuffer(raw, np.uint8).reshape(h, w, 3).astype(int)
    grey = (rgb.max(axis=2) - rgb.min(axis=2)) <= 2
    return rgb.mean(axis=2), grey


def last_lines(log_path):
    """The last value of every "SLNR ..." key of the log (the words before the numbers)."""
    out = {}
    for line in open(log_path, errors="replace"):
        if not line.startswith("SLNR "):
            continue
        words = line.split()
        if words[1] == "pane":
            out["pane " + words[2]] = words[3:]
        elif words[1] == "axial":
            out["axial " + words[2]] = words[3:]
        else:
            out[words[1]] = words[2:]
    return out


def read_volume(path):
    """The volume file's samples as an array indexed [x, y, z], the voxel size (mm), the array's
    lowest x and y indices and the anti-aliasing angle (radians): tfAntiAliasAngleInDegree, else
    tfAntiAliasAngleInRadian."""
    data = open(path, "rb").read()
    at = data.find(b"CArray3D")
    if at < 0:
        raise SystemExit("no CArray3D block in " + path)
    x0, x1, y0, y1, z0, z1 = struct.unpack_from("<6i", data, at + 8)
    nx, ny, nz = x1 - x0 + 1, y1 - y0 + 1, z1 - z0 + 1
    samples = np.frombuffer(data, "<i2", count=nx * ny * nz, offset=at + 32).reshape(ny, nx, nz)
    text = data[:at].decode("latin-1")
    found = re.search(r'<tfXGridSize value="([^"]*)"', text)
    if not found:
        raise SystemExit("no tfXGridSize in " + path)
    degrees = re.search(r'<tfAntiAliasAngleInDegree value="([^"]*)"', text)
    radians = re.search(r'<tfAntiAliasAngleInRadian value="([^"]*)"', text)
    angle = np.radians(float(degrees.group(1))) if degrees else float(radians.group(1)) if radians else 0.0
    return np.transpose(samples, (1, 0, 2)).astype(np.float32), float(found.group(1)), x0, y0, angle


def trilinear(volume, px, py, pz):
    """Samples at fractional voxel indices; outside the array the value of the nearest edge."""
    n = volume.shape
    coords = []
    for p, size in zip((px, py, pz), n):
        p = np.clip(p, 0, size - 1)
        i0 = np.clip(np.floor(p).astype(int), 0, size - 2)
        coords.append((i0, p - i0))
    (ix, fx), (iy, fy), (iz, fz) = coords
    out = 0
    for dx in (0, 1):
        for dy in (0, 1):
            for dz in (0, 1):
                w = (fx if dx else 1 - fx) * (fy if dy else 1 - fy) * (fz if dz else 1 - fz)
                out = out + w * volume[ix + dx, iy + dy, iz + dz]
    return out


def picture_stats(region):
    return region.std(), len(np.unique(region.astype(np.uint8)))


def main():
    log_path, axial_path, png_path, task = sys.argv[1:5]
    shot, _ = load_png(png_path)
    axial_shot, axial_grey = load_png(axial_path)
    values = last_lines(log_path)
    ok = True
    regions = {}
    for name in ("axial image", "pane panorama", "pane cross"):
        if name not in values:
            print("the log has no %s" % name)
            return 1
        x, y, w, h = (int(v) for v in values[name][:4])
        regions[name] = (x, y, w, h)
        region = shot[y:y + h, x:x + w]
        sd, levels = picture_stats(region) if region.size else (0.0, 0)
        good = sd > 10 and levels > 32
        print("%-13s at (%d, %d) %dx%d: grey standard deviation %.1f, %d grey levels%s"
              % (name, x, y, w, h, sd, levels, "" if good else "  FAILED"))
        ok &= good

    # The axial image against the volume cut at the logged plane and window.
    volume, grid, x0, y0, angle = read_volume(task + "/CT_0.vol")
    corners = np.array([float(v) for v in values["axial corners"]]).reshape(3, 3)
    lo_hu, hi_hu = (float(v) for v in values["window"][:2])
    x, y, w, h = regions["axial image"]
    u = (np.arange(w) + 0.5) / w
    v = (np.arange(h) + 0.5) / h
    top_left, top_right, bottom_left = corners
    points = (top_left[None, None, :] + u[None, :, None] * (top_right - top_left)[None, None, :]
              + v[:, None, None] * (bottom_left - top_left)[None, None, :])  # mm, rows top to bottom
    # The viewer's frame is the file's turned by the angle about the array's index origin (signed
    # indices from x0, y0): back to file indices.
    index = points / grid
    sx, sy = index[..., 0] + x0, index[..., 1] + y0
    c, s = np.cos(angle), np.sin(angle)
    fx, fy = c * sx + s * sy - x0, -s * sx + c * sy - y0
    hu = trilinear(volume, fx, fy, index[..., 2]) / 2.0  # file samples are 2 HU
    reference = np.clip((hu - lo_hu) / (hi_hu - lo_hu), 0, 1) * 255
    shown = axial_shot[y:y + h, x:x + w]
    keep = axial_grey[y:y + h, x:x + w]
    r = np.corrcoef(reference[keep], shown[keep])[0, 1]
    print("axial image against the numpy slice (window %.0f .. %.0f HU, %d grey pixels): Pearson r %.3f"
          % (lo_hu, hi_hu, keep.sum(), r))
    ok &= r >= 0.9
    print("OK" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
