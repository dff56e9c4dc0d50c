#!/usr/bin/python3
"""Checks the viewer's arch sampler against independent references on random control points.

Runs the probe program (build/bin/spline_probe, or the path given as the first argument) on sets
of random control points and compares:
  - points and tangents with scipy's CubicHermiteSpline through the control points, its slopes
    tension * (p[k+1] - p[k-1]) inside and tension * (neighbour - end) at both ends
    (the tangent at the last control point is the zero vector), to 1e-12;
  - each segment length, and the cumulative lengths, with numpy's sum over k = 0..1000 of the
    tangent length at i + k/1000, divided by 1000, to 1e-12 relative.
Prints one line per failure and exits 1 when any check failed.
"""
import os
import subprocess
import sys

try:
    import numpy as np
    from scipy.interpolate import CubicHermiteSpline
except ImportError:
    # The references are Debian's modules: run again under Debian's Python when another one
    # without them started the script.
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

TOLERANCE = 1e-12


def reference(points, tension):
    n = len(points)
    slopes = np.empty_like(points)
    slopes[1:-1] = tension * (points[2:] - points[:-2])
    slopes[0] = tension * (points[1] - points[0])
    slopes[-1] = tension * (points[-1] - points[-2])
    return CubicHermiteSpline(np.arange(n, dtype=float), points, slopes, axis=0)


def tangent(slope, last, t):
    return np.zeros(3) if t >= last else slope(t)


def segment_lengths(slope, last):
    lengths = []
    for i in range(last):
        total = 0.0
        for k in range(1001):
            total += np.linalg.norm(tangent(slope, last, i + k / 1000)) / 1000
        lengths.append(total)
    return lengths


def run_probe(probe, points, tension, params):
    lines = ["%r %d" % (tension, len(points))]
    lines += ["%r %r %r" % tuple(p) for p in points.tolist()]
    lines.append("%d" % len(params))
    lines += ["%r" % t for t in params]
    out = subprocess.run([probe], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         check=True, env=dict(os.environ, LC_ALL="C")).stdout
    result = {"P": {}, "T": {}, "L": {}, "C": {}}
    for line in out.splitlines():
        kind, key, *values = line.split()
        key = float(key) if kind in "PT" else int(key)
        result[kind][key] = np.array([float(v) for v in values])
    return result


def check(probe, rng, count, tension):
    points = rng.uniform(-50.0, 50.0, size=(count, 3))
    last = count - 1
    params = sorted(set(rng.uniform(0.0, last, size=40).tolist() + list(range(count))))
    got = run_probe(probe, points, tension, params)
    spline = reference(points, tension)
    slope = spline.derivative()
    failures = []
    for t in params:
        want_p, want_t = spline(t), tangent(slope, last, t)
        if np.max(np.abs(got["P"][t] - want_p)) > TOLERANCE:
            failures.append("point at %r: %s != %s" % (t, got["P"][t], want_p))
        if np.max(np.abs(got["T"][t] - want_t)) > TOLERANCE:
            failures.append("tangent at %r: %s != %s" % (t, got["T"][t], want_t))
    lengths = segment_lengths(slope, last)
    cumulative = np.concatenate([[0.0], np.cumsum(lengths)])
    for i, want in enumerate(lengths):
        if abs(got["L"][i][0] - want) > TOLERANCE * want:
            failures.append("segment %d length: %r != %r" % (i, got["L"][i][0], want))
    for i, want in enumerate(cumulative):
        if abs(got["C"][i][0] - want) > TOLERANCE * max(want, 1.0):
            failures.append("cumulative length %d: %r != %r" % (i, got["C"][i][0], want))
    return ["%d points, tension %g: %s" % (count, tension, f) for f in failures]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    probe = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "bin", "spline_probe")
    rng = np.random.default_rng(20240407)
    failures = []
    for count, tension in [(2, 0.5), (3, 0.5), (4, 0.3), (7, 0.5), (12, 0.5), (25, 0.8)]:
        failures += check(probe, rng, count, tension)
    for failure in failures:
        print(failure)
    print("check_spline: %s" % ("FAILED" if failures else "OK"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
