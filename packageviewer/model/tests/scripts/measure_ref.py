"""Reference values of the measurement objects.

near N SEED: N random (mouse, segment) pairs in pixels and whether the mouse lies within 6 pixels
of the segment's line with its foot strictly before the segment's end and not behind its start,
as lines "ax ay bx by near".
marker EX EY EZ W H D RX RZ X0 Y0 Z0 X1 Y1 Z1 SX SY SZ: the crossing of a 3D line with the slice
each window shows (window 0: plane z = SZ, 1: y = SY, 2: x = SX), from the two other windows'
screen positions, as lines "X Y front" (the marker's centre before the half-size shift) or "none".
"""
import math
import random
import sys


def near(ax, ay, bx, by):
    length = math.hypot(bx, by)
    if length == 0:
        return 0
    ux, uy = bx / length, by / length
    along = ax * ux + ay * uy  # signed distance of the foot from the start
    across = abs(ax * uy - ay * ux)
    return int(across <= 6.0 and 0 <= along < length)


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def marker(args):
    ex, ey, ez, w, h, d = (float(v) for v in args[:6])
    rx, rz = int(args[6]), int(args[7])
    p0 = [float(v) for v in args[8:11]]
    p1 = [float(v) for v in args[11:14]]
    sx, sy, sz = (float(v) for v in args[14:17])
    px, py, pz = w / ex, h / ey, d / ez

    def screen_x(window, c):
        if window in (0, 1):
            return int((ex / 2 + c) * px)
        return int(((ey / 2 - c) if rx else (ey / 2 + c)) * py)

    def screen_y(window, c):
        if window == 0:
            return int(((ey / 2 + c) if rz else (ey / 2 - c)) * py)
        return int((ez / 2 - c) * pz)

    def screens(p):
        return [(screen_x(0, p[0]), screen_y(0, p[1])), (screen_x(1, p[0]), screen_y(1, p[2])),
                (screen_x(2, p[1]), screen_y(2, p[2]))]

    s0, s1 = screens(p0), screens(p1)
    same = (rx != 0) == (rz != 0)
    span = int(py * ey)
    out = []
    # Window 0: where the line meets z = sz, read off the Y and X windows.
    dz = s1[1][1] - s0[1][1]
    if dz == 0:
        out.append("none")
    else:
        x = s0[1][0] + tdiv((screen_y(1, sz) - s0[1][1]) * (s1[1][0] - s0[1][0]), dz)
        yy = s0[2][0] + tdiv((screen_y(2, sz) - s0[2][1]) * (s1[2][0] - s0[2][0]), dz)
        front = (p1[2] > p0[2]) != bool(rz)
        out.append(f"{x} {span - yy if same else yy} {int(front)}")
    # Window 1: y = sy, from the X and Z windows.
    dy = s1[2][0] - s0[2][0]
    if dy == 0:
        out.append("none")
    else:
        y = s0[2][1] + tdiv((screen_x(2, sy) - s0[2][0]) * (s1[2][1] - s0[2][1]), dy)
        q = tdiv((s1[0][0] - s0[0][0]) * (screen_y(0, sy) - s0[0][1]), dy)
        out.append(f"{s0[0][0] - q if same else s0[0][0] + q} {y} {int(p0[1] > p1[1])}")
    # Window 2: x = sx, from the Y and Z windows.
    dx = s1[1][0] - s0[1][0]
    if dx == 0:
        out.append("none")
    else:
        t = screen_x(1, sx) - s0[1][0]
        y = s0[1][1] + tdiv((s1[1][1] - s0[1][1]) * t, dx)
        xx = s0[0][1] + tdiv((s1[0][1] - s0[0][1]) * t, dx)
        front = (p1[0] > p0[0]) != bool(rx)
        out.append(f"{span - xx if same else xx} {y} {int(front)}")
    print("\n".join(out))


def main():
    if sys.argv[1] == "marker":
        marker(sys.argv[2:])
        return
    if sys.argv[1] == "near":
        rng = random.Random(int(sys.argv[3]))
        for _ in range(int(sys.argv[2])):
            bx, by = rng.randint(-60, 60), rng.randint(-60, 60)
            t = rng.uniform(-0.3, 1.3)
            ax = round(bx * t + rng.uniform(-9, 9))
            ay = round(by * t + rng.uniform(-9, 9))
            print(ax, ay, bx, by, near(ax, ay, bx, by))


main()
