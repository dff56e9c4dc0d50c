"""The mean along the lines of sight of a 3D window's parallel projection of the demo phantom,
from the task's volume file with numpy and scipy: each line starts at the picture's point, runs
along the view's fore axis, samples the volume trilinearly every `step` voxels and averages the
samples that lie inside the rendered box (two voxels in from every face of the volume). The values
are the 16-bit samples mapped onto the data levels 0 .. 7000 the volume's full range spans.

usage: ray_means_reference.py <volume file> nx ny nz voxel turn  poi(3) fore(3) up(3)  d fov
                              left top right bottom  step  x y [x y ...]
  nx ny nz    the volume's samples per axis (y planes slowest, then x, z fastest in the file)
  voxel       mm per voxel; turn: the angle (radians) the viewer shows the phantom turned by
  poi, fore, up  the view's point of interest (voxels) and its axes; right = fore x up
  d, fov      the eye distance (voxels) and the field-of-view angle (degrees): the picture spans
              tan(fov / 2) x d voxels from its centre to its left and right edges
  left top right bottom  the picture's rectangle in the window (pixels)
  x y         window pixels whose line of sight is averaged
prints, one a line: the mean of each pixel's line (nan when the line misses the box)
"""
import sys

import numpy as np
from scipy import ndimage


def main(argv):
    path = argv[1]
    nx, ny, nz = (int(v) for v in argv[2:5])
    voxel, turn = float(argv[5]), float(argv[6])
    numbers = [float(v) for v in argv[7:]]
    poi, fore, up = np.array(numbers[0:3]), np.array(numbers[3:6]), np.array(numbers[6:9])
    d, fov = numbers[9], numbers[10]
    left, top, right_edge, bottom = numbers[11:15]
    step = numbers[15]
    pixels = np.array(numbers[16:]).reshape(-1, 2)

    data = open(path, 'rb').read()
    s = np.frombuffer(data, '<i2', count=nx * ny * nz, offset=len(data) - 2 * nx * ny * nz)
    slope = 7000.0 / 65535.0
    levels = (s.astype(np.float64) * slope + (7000.0 - slope * 32767.0)).reshape(ny, nx, nz)

    right = np.cross(fore, up)
    width = right_edge - left
    per_pixel = 2 * np.tan(np.radians(fov / 2)) * d / width
    cx, cy = (left + right_edge) / 2.0, (top + bottom) / 2.0
    reach = np.linalg.norm([nx, ny, nz]) + np.linalg.norm(poi) + d
    t = np.arange(-reach, reach, step)
    for x, y in pixels:
        sx, sy = (x + 0.5 - cx) * per_pixel, (cy - (y + 0.5)) * per_pixel
        p = poi + right * sx + up * sy + np.outer(t, fore)  # voxels of the viewer's frame
        dx, dy = p[:, 0] * voxel - nx * voxel / 2, p[:, 1] * voxel - ny * voxel / 2
        px = dx * np.cos(turn) + dy * np.sin(turn)  # the phantom's frame, mm about the centre
        py = -dx * np.sin(turn) + dy * np.cos(turn)
        i, j, k = px / voxel + nx // 2, py / voxel + ny // 2, p[:, 2]
        inside = (i >= 2) & (i <= nx - 3) & (j >= 2) & (j <= ny - 3) & (k >= 2) & (k <= nz - 3)
        if not inside.any():
            print('nan')
            continue
        v = ndimage.map_coordinates(levels, [j[inside], i[inside], k[inside]], order=1)
        print(repr(float(v.mean())))


if __name__ == '__main__':
    main(sys.argv)
