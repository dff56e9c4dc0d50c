#!/usr/bin/python3
"""The four parameter records of the render commands, written with struct as the caller writes
them (binary compact form, little-endian, no names).

  render_records.py DIR   writes DIR/<name>.bin for every record below

Field k of a record holds a value made from k alone, so the reader's test can check each field:
  flag "?"       k % 2 == 1          32-bit flag "I"  k % 2
  int "i"        -(1000 + k)         unsigned "u"     0x80000000 + k
  byte "B"       100 + k             double "d"       k + 0.125
  vector "v"     (k + 0.5, -(k + 0.25), 1e10 + k)
Texts, list counts and list elements are given explicitly.
"""
import os
import struct
import sys


def value(kind, k):
    if kind == "?":
        return struct.pack("<?", k % 2 == 1)
    if kind == "I":
        return struct.pack("<i", k % 2)
    if kind == "i":
        return struct.pack("<i", -(1000 + k))
    if kind == "u":
        return struct.pack("<I", 0x80000000 + k)
    if kind == "B":
        return struct.pack("<B", 100 + k)
    if kind == "d":
        return struct.pack("<d", k + 0.125)
    if kind == "v":
        return vec(k + 0.5, -(k + 0.25), 1e10 + k)
    raise ValueError(kind)


def vec(x, y, z):
    return struct.pack("<3d", x, y, z)


def text(data):
    return struct.pack("<I", len(data)) + data


def fields(kinds, first=1):
    return b"".join(value(kind, first + i) for i, kind in enumerate(kinds))


# CRenderRavoParams fields 1 to 34, then the lists and the two texts.
RAVO_FIELDS = "?iivvvuiddui" + "ddIdId" + "ii?i" + "BBB" + "idvvv" + "iuiu"
assert len(RAVO_FIELDS) == 34


def overlay(colour, show):
    return struct.pack("<I?", colour, show)


def implant(ident, k):
    # main axis, sub axis, iHandleMode, position, main and sub direction, switch, then the handle
    # cylinder: dMaxMainAxis, dMinMainAxis, dRadius, placement, switch.
    body = vec(0, 0, 1) + vec(1, 0, 0) + struct.pack("<i", 2)
    body += vec(k, k + 1, k + 2) + vec(0, 0, 2) + vec(3, 0, 0) + overlay(0x11223344, True)
    body += struct.pack("<3d", 4.5, -4.5, 0.25) + vec(9, 9, 9) + vec(1, 0, 0) + vec(0, 1, 0)
    body += overlay(0x55667788, False)
    assert len(body) == 230
    return text(ident) + body


def cuboid(k):
    body = vec(k + 1, k + 1, k + 1) + vec(-k, -k, -k) + vec(k, 0, 0) + vec(0, 1, 0) + vec(0, 0, 1)
    body += overlay(0xA0B0C0D0 + k, k % 2 == 0)
    assert len(body) == 125
    return body


def tube(points):
    body = struct.pack("<i", len(points)) + b"".join(vec(*p) for p in points)
    body += struct.pack("<i", len(points)) + b"".join(struct.pack("<d", 0.5 + i) for i in range(len(points)))
    body += struct.pack("<II", 0xFF0000FF, 0xFF00FF00) + struct.pack("<dd", 0.2, 0.7)
    return body


def ravo(planes=(), cylinders=(), implants=(), cuboids=(), tubes=(), instance=b"", meta=b""):
    out = fields(RAVO_FIELDS)
    out += struct.pack("<Q", len(planes)) + b"".join(vec(*n) + vec(*p) for n, p in planes)
    out += struct.pack("<Q", len(cylinders)) + b"".join(
        struct.pack("<d", r) + vec(*d) + vec(*p) for r, d, p in cylinders)
    out += struct.pack("<Q", len(implants)) + b"".join(implant(i, k) for k, i in enumerate(implants))
    out += struct.pack("<Q", len(cuboids)) + b"".join(cuboid(k) for k in cuboids)
    out += struct.pack("<Q", len(tubes)) + b"".join(tube(t) for t in tubes)
    return out + text(instance) + text(meta)


PICK_FIELDS = "ddvvvuiddiddIdId"


def pick(instance=b"", meta=b""):
    return fields(PICK_FIELDS) + text(instance) + text(meta)


SLICE_FIELDS = "?vvviiudddiu"


def slice_record(uid=b"", instance=b"", meta=b""):
    return fields(SLICE_FIELDS) + text(uid) + text(instance) + text(meta)


def panorama(points=(), instance=b"", meta=b""):
    out = vec(1.5, -2.5, 3.5) + struct.pack("<ddi", 60.25, 12.5, -640)
    out += struct.pack("<I", len(points)) + b"".join(vec(*p) for p in points)
    return out + text(instance) + text(meta)


INSTANCE = b"CRavoEngine_{0A1B2C3D-4E5F-6a7b-8C9D-0E1F2A3B4C5D}"
META = b"meta,data\x00with\\zero,"
ARCH = [(-30.0, 10.0, 5.0), (0.0, 40.0, 5.5), (30.0, 10.0, 6.0)]

RECORDS = {
    "ravo_empty": ravo(),
    "ravo_full": ravo(planes=[((0, 0, 1), (1, 2, 3)), ((1, 0, 0), (-4, -5, -6))],
                      cylinders=[(7.5, (0, 1, 0), (10, 20, 30))],
                      implants=[b"Implant-1"],
                      cuboids=[1, 2],
                      tubes=[[(0, 0, 0), (0, 0, 2)]],
                      instance=INSTANCE, meta=META),
    "pick_empty": pick(),
    "pick_full": pick(INSTANCE, META),
    "slice_empty": slice_record(),
    "slice_uid": slice_record(uid=b"A1"),
    "slice_full": slice_record(b"A1", INSTANCE, META),
    "panorama_empty": panorama(),
    "panorama_arch": panorama(ARCH),
    "panorama_full": panorama(ARCH, INSTANCE, META),
}

if __name__ == "__main__":
    folder = sys.argv[1]
    for name, data in RECORDS.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(data)
