#!/usr/bin/python3
"""Writes exported-data viewer fixtures from the file layouts, independently of the viewer's code.

  make_export.py export DIR JSON
      Writes an export folder described by JSON (every key optional):
        "ver_ctrl": {"name": "ver_ctrl.txt", "lines": [...], "encoding": "cp932", "bom": ""}
            the lines joined by CR LF (a hex "bom" goes first)
        "comment": {"name": "comment.dat", "acquisition": TEXT, "long": false, "comment": TEXT,
                    "rotation": TEXT, "flags": N, "interval": TEXT, "size": N}
            blocks of 256 (1024 when long) / 512 / 256 / 256 / 256 bytes of zero-padded CP932
            text, the flags (int32) and 4 bytes of interval text; "size" cuts or pads the file
        "series_folder": NAME (default "CT_Series")
        "pak": {"name": "slices.pak", "magic": TEXT, "count": N, "entries": [ENTRY...],
                "cut": N}
            ENTRY: {"name": TEXT, "image": {"mode": "L"|"1"|"P4"|"RGB"|"RGBA", "w": W, "h": H,
                    "seed": S}} written by PIL as BMP (an "L" image with "peak": P and
                    "spread": S draws its grey values around P, normally, not evenly), or {"name": TEXT, "hex": BYTES}, optional
                    "offset" and "size" overriding the entry's fields; "cut" keeps only N bytes
        "series": {"format": 1, "slope": S, "L": L, "U": U, "size": N}
      Prints a JSON line: {"histogram": [256 counts of every pixel byte without row padding],
      "pixels": {NAME: [rows bottom-up, each row's bytes without padding, as hex]}}
"""
import io
import json
import os
import random
import struct
import sys

from PIL import Image

ENTRY = struct.Struct("<i256siiqii")


def block(text, size):
    data = text.encode("cp932")
    return (data + bytes(size))[:size]


def bitmap(desc):
    rnd = random.Random(desc.get("seed", 1))
    w, h, mode = desc["w"], desc["h"], desc["mode"]
    if mode == "P4":
        # PIL writes no 4-bit files: this one follows the layout (palette count 0 = all 16).
        stride = (4 * w + 31) // 32 * 4
        rows = b""
        for _ in range(h):
            nibbles = [rnd.randrange(16) for _ in range(w)] + [0]
            row = bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, w, 2))
            rows += row + bytes(stride - len(row))
        palette = b"".join(bytes((i * 17, i * 17, i * 17, 0)) for i in range(16))
        off = 14 + 40 + len(palette)
        return (struct.pack("<2sIHHI", b"BM", off + len(rows), 0, 0, off) +
                struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(rows), 0, 0, 0, 0) + palette + rows)
    img = Image.new(mode, (w, h))
    if mode == "1":
        img.putdata([rnd.choice((0, 255)) for _ in range(w * h)])
    elif mode == "L" and "peak" in desc:
        img.putdata([min(255, max(0, round(rnd.gauss(desc["peak"], desc["spread"])))) for _ in range(w * h)])
    elif mode == "L":
        img.putdata([rnd.randrange(256) for _ in range(w * h)])
    else:
        n = len(mode)
        img.putdata([tuple(rnd.randrange(256) for _ in range(n)) for _ in range(w * h)])
    buf = io.BytesIO()
    img.save(buf, "BMP")
    return buf.getvalue()


def rows_of(data):
    """Each stored row's bytes without padding, bottom row first (as stored for positive heights)."""
    off = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    stride = (bits * w + 31) // 32 * 4
    used = (bits * w + 7) // 8
    rows = [data[off + y * stride: off + y * stride + used] for y in range(abs(h))]
    return rows if h > 0 else rows[::-1]


def write_pak(path, desc, out):
    entries = []
    body = b""
    histogram = [0] * 256
    for e in desc.get("entries", []):
        data = bytes.fromhex(e["hex"]) if "hex" in e else bitmap(e["image"])
        if "image" in e:
            rows = rows_of(data)
            out["pixels"][e["name"]] = [r.hex() for r in rows]
            if not e.get("skip_histogram"):
                for r in rows:
                    for b in r:
                        histogram[b] += 1
        offset = e.get("offset", len(body))
        size = e.get("size", len(data))
        entries.append(ENTRY.pack(0, e["name"].encode("cp932"), 0, 0, 1700000000, offset, size))
        body += data
    count = desc.get("count", len(entries))
    magic = desc.get("magic", "QVZRKPData010200").encode("ascii")
    data = magic + struct.pack("<i6i", count, *range(1, 7)) + b"".join(entries) + body
    if "cut" in desc:
        data = data[: desc["cut"]]
    with open(path, "wb") as f:
        f.write(data)
    out["histogram"] = histogram


def main():
    if len(sys.argv) != 4 or sys.argv[1] != "export":
        sys.stderr.write(__doc__)
        return 2
    folder, desc = sys.argv[2], json.loads(sys.argv[3])
    os.makedirs(folder, exist_ok=True)
    out = {"histogram": [0] * 256, "pixels": {}}
    if "ver_ctrl" in desc:
        v = desc["ver_ctrl"]
        data = bytes.fromhex(v.get("bom", "")) + "\r\n".join(v["lines"]).encode(v.get("encoding", "cp932"))
        with open(os.path.join(folder, v.get("name", "ver_ctrl.txt")), "wb") as f:
            f.write(data)
    if "comment" in desc:
        c = desc["comment"]
        data = (block(c.get("acquisition", ""), 1024 if c.get("long") else 256) + block(c.get("comment", ""), 512) +
                block(c.get("rotation", ""), 256) + bytes(512) + struct.pack("<I", c.get("flags", 0)) +
                block(c.get("interval", ""), 4))
        if "size" in c:
            data = (data + bytes(c["size"]))[: c["size"]]
        with open(os.path.join(folder, c.get("name", "comment.dat")), "wb") as f:
            f.write(data)
    series_folder = os.path.join(folder, desc.get("series_folder", "CT_Series"))
    if "pak" in desc:
        os.makedirs(series_folder, exist_ok=True)
        write_pak(os.path.join(series_folder, desc["pak"].get("name", "slices.pak")), desc["pak"], out)
    if "series" in desc:
        s = desc["series"]
        fmt = s.get("format", 1)
        if fmt == 1:
            record = struct.pack("<i5hdd2h5d3h", 0, 0, 0, 0, 0, 0, s["slope"], 0.0, s["L"], s["U"], 0, 0, 0, 0, 0, 0, 0, 0)
        else:
            record = struct.pack("<i4hdd2h5d2h", 0, 0, 0, 0, 0, s["slope"], 0.0, s["L"], s["U"], 0, 0, 0, 0, 0, 0, 0)
        data = bytes(14) + record
        if "size" in s:
            data = data[: s["size"]]
        with open(os.path.join(folder, "series.dat"), "wb") as f:
            f.write(data)
    print(json.dumps(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
