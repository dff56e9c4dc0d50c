#!/usr/bin/python3
"""Writes a small CT phantom in both volume file forms and the stored samples a load must give.

usage: volume_reference.py <folder> [seed]

<folder>/CT_1.2.vol          current form: version text, node-XML header, CArray3D of int16
<folder>/legacy/Volume.0     CSV header of the legacy pair
<folder>/legacy/Volume.1     CArray3D of float32
<folder>/cases.txt           one line per load: form filter binning radius expected-file
<folder>/expect_*.bin        six int32 bounds, then the stored int16 samples (z fastest, then x, y)

The expected samples follow the load rules: output index i samples source index i*B in x and z
and source plane B*yo - YMin in y; filter 0 the sample (binning ignored), 1 the median of the
(2r+1)^3 block, 2 with even B the trapezoid-weighted mean over radius B/2, with odd B the plain
mean of the B^3 block; samples outside the file are 0. Sums run in float32 in the order plane,
x, z. The legacy form maps each result f to f*slope + intercept (float32, limited to the 16-bit
range); then every 16-bit value s becomes trunc(s*t + u0) limited to 0..7000 with
t = 7000/65535 and u0 = 7000 - t*32767.
"""
import os
import struct
import sys

import numpy as np

F32 = np.float32
S_MIN, S_MAX = 0, 7000
X0, X1, Y0, Y1, Z0, Z1 = -40, 39, -5, 6, 3, 82  # bounds of the file's array


def phantom(rng):
    """A head-like cylinder: air outside, soft tissue, a bone ring, a dense core, noise and a few extremes."""
    nx, ny, nz = X1 - X0 + 1, Y1 - Y0 + 1, Z1 - Z0 + 1
    y, x, z = np.meshgrid(np.arange(Y0, Y1 + 1), np.arange(X0, X1 + 1), np.arange(Z0, Z1 + 1), indexing="ij")
    r = np.sqrt(x * x + (4 * y) ** 2)
    hu = np.full((ny, nx, nz), -1000.0)
    hu[r < 36] = 40.0
    hu[(r >= 25) & (r < 31)] = 1200.0
    hu[r < 8] = 2500.0
    hu += rng.normal(0.0, 80.0, hu.shape)
    a = 0.1  # material value a*s + b of a file sample s, with HU = material value here
    b = 100.0
    s = np.clip(np.round((hu - b) / a), -32768, 32767).astype(np.int16)
    s.flat[rng.choice(s.size, 6, replace=False)] = [32767, -32768, 32767, -32768, 0, 1]
    return s, a, b


def header_text(a, b):
    values = [
        ("tfStatRadius", "3"), ("tfStatZMax", "4.5"), ("tfStatZMin", "1"), ("tfStatSkipLength", "0.25"),
        ("tfStatSideLength", "0.5"), ("tfStatIntervalLength", "1"), ("tfXGridSize", "0.25"),
        ("tfYGridSize", "0.25"), ("tfZGridSize", "0.3"), ("tfXLen", "3.5"), ("tfYLen", "3"), ("tfZLen", "5.1"),
        ("tfAntiAliasAngleInRadian", "0.1"), ("strVolumeId", "1.2"), ("tfA", repr(a)), ("tfB", repr(b)),
        ("tfSystemV2HuSlope", "1"), ("tfSystemV2HuIntercept", "0"), ("bIsHuAvailable", "1"),
    ]
    lines = ["<?xml version='1.0' encoding='Shift_JIS' ?>", "<Volume>", "    <Attribute>"]
    lines += ['        <%s value="%s"/>' % kv for kv in values]
    lines += ["        <CAdditionalVolumeInfo>", '            <bIsValid value="1"/>',
              '            <strReconstructionFilterId value="R7"/>', '            <strAcquisitionModeId value="M2"/>',
              '            <tfmaTubeCurrent value="5"/>', '            <tfkvTubeVoltage value="90"/>',
              "        </CAdditionalVolumeInfo>", "    </Attribute>", "</Volume>", ""]
    return "\n".join(lines).encode("ascii")


def length_text(data):
    return struct.pack("<i", len(data)) + data


def array_block(samples):
    return length_text(b"CArray3D") + struct.pack("<6i", X0, X1, Y0, Y1, Z0, Z1) + samples.astype(samples.dtype.newbyteorder("<")).tobytes()


def out_range(lo, hi, m, b):
    # Quotients in float32, truncated toward zero.
    return int(F32(lo + m) / F32(b)), int(F32(hi - m) / F32(b))


def block_values(src, filt, b, r):
    """Per-voxel float32 results for the output grid, plus the output bounds."""
    m = 0 if filt == 0 else (r if filt == 1 else b // 2)
    ox, oy, oz = out_range(X0, X1, m, b), out_range(Y0, Y1, m, b), out_range(Z0, Z1, m, b)
    pad = 2 * (m + b) + 2
    padded = np.zeros(tuple(n + 2 * pad for n in src.shape), dtype=src.dtype)
    padded[pad:-pad, pad:-pad, pad:-pad] = src
    planes = b * np.arange(oy[0], oy[1] + 1) - Y0  # source plane index
    xs = b * np.arange(ox[0], ox[1] + 1) - X0
    zs = b * np.arange(oz[0], oz[1] + 1) - Z0
    shape = (len(planes), len(xs), len(zs))

    def gather(dy, dx, dz):
        return padded[np.ix_(planes + dy + pad, xs + dx + pad, zs + dz + pad)]

    offsets = [(dy, dx, dz) for dy in range(-m, m + 1) for dx in range(-m, m + 1) for dz in range(-m, m + 1)]
    if filt == 0:
        v = gather(0, 0, 0).astype(F32)
    elif filt == 1:
        stack = np.stack([gather(*o) for o in offsets])
        v = np.sort(stack, axis=0)[len(offsets) // 2].astype(F32)
    elif b % 2 == 0:
        t = lambda c: 2.0 if abs(c) < m else 1.0  # noqa: E731
        weights = [F32(t(dx) * t(dy) * t(dz)) for dy, dx, dz in offsets]
        total = F32(0)
        for w in weights:
            total = F32(total + w)
        acc = np.zeros(shape, dtype=F32)
        for o, w in zip(offsets, weights):
            acc = (acc + gather(*o).astype(F32) * w).astype(F32)
        v = (acc / total).astype(F32)
    else:
        acc = np.zeros(shape, dtype=F32)
        for o in offsets:
            acc = (acc + gather(*o).astype(F32)).astype(F32)
        v = (acc / F32(len(offsets))).astype(F32)
    return v, (ox, oy, oz)


def trunc16(v):
    return np.trunc(v).astype(np.int64).astype(np.int32).astype(np.int16)


def to_stored(s16):
    t = F32((S_MAX - S_MIN) / 65535.0)
    u0 = F32(F32(S_MAX) - t * F32(32767))
    v = (s16.astype(F32) * t).astype(F32)
    v = (v + u0).astype(F32)
    return np.clip(np.trunc(v), S_MIN, S_MAX).astype(np.int16)


def main():
    folder = sys.argv[1]
    rng = np.random.default_rng(int(sys.argv[2]) if len(sys.argv) > 2 else 7)
    os.makedirs(os.path.join(folder, "legacy"), exist_ok=True)
    s, a, b = phantom(rng)
    with open(os.path.join(folder, "CT_1.2.vol"), "wb") as f:
        f.write(length_text(b"QvVolumeVersion=1") + length_text(header_text(a, b)) + array_block(s))

    # Legacy pair: material values as floats.
    fl = (s.astype(np.float64) * a + b).astype(F32)
    fl.flat[5] = F32(-1234.5)
    header = ["Legacy volume header", "3,tfStatRadius", "4.5", "1", "0.25", "0.5", "1", "0.25", "0.25", "0.3",
              "3.5", "3", "5.1", "ignored"]
    with open(os.path.join(folder, "legacy", "Volume.0"), "wb") as f:
        f.write(("\r\n".join(header) + "\r\n").encode("ascii"))
    with open(os.path.join(folder, "legacy", "Volume.1"), "wb") as f:
        f.write(array_block(fl))
    fmin, fmax = float(fl.min()), float(fl.max())
    slope_d = 65535.0 / (fmax - fmin)
    slope, intercept = F32(slope_d), F32(-32768.0 - slope_d * fmin)

    cases = [(0, bb, 0) for bb in (1, 2, 3, 4)] + [(1, bb, 1) for bb in (1, 2, 3, 4)] + [(1, 2, 0), (1, 2, 2)]
    cases += [(2, bb, 0) for bb in (1, 2, 3, 4)]
    lines = []
    for form, src in (("vol", s), ("legacy", fl)):
        for filt, bb, r in cases:
            eff = 1 if filt == 0 else bb
            v, (ox, oy, oz) = block_values(src, filt, eff, r)
            if form == "legacy":
                v = (v * slope).astype(F32)
                v = (v + intercept).astype(F32)
                v = np.clip(v, F32(-32768), F32(32767))
            stored = to_stored(trunc16(v))
            name = "expect_%s_%d_%d_%d.bin" % (form, filt, bb, r)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(struct.pack("<6i", ox[0], ox[1], oy[0], oy[1], oz[0], oz[1]))
                f.write(stored.astype("<i2").tobytes())
            lines.append("%s %d %d %d %s" % (form, filt, bb, r, name))
    with open(os.path.join(folder, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
