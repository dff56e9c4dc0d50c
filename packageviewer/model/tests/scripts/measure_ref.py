"""Reference values of the measurement objects.

near N SEED: N random (mouse, segment) pairs in pixels and whether the mouse lies within 6 pixels
of the segment's line with its foot strictly before the segment's end and not behind its start,
as lines "ax ay bx by near".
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


def main():
    if sys.argv[1] == "near":
        rng = random.Random(int(sys.argv[3]))
        for _ in range(int(sys.argv[2])):
            bx, by = rng.randint(-60, 60), rng.randint(-60, 60)
            t = rng.uniform(-0.3, 1.3)
            ax = round(bx * t + rng.uniform(-9, 9))
            ay = round(by * t + rng.uniform(-9, 9))
            print(ax, ay, bx, by, near(ax, ay, bx, by))


main()
