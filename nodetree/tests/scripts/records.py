#!/usr/bin/python3
"""Reference forms of the string triple and of a binary compact record, built with struct.

  records.py write DIR        writes DIR/triple.bin and DIR/record.bin from the values below
  records.py check-triple F   decodes F as a triple; exit 0 when it holds TRIPLE
  records.py check-record F   decodes F as the record; exit 0 when it holds RECORD
"""
import struct
import sys

TRIPLE = [
    b"<?xml version='1.0' encoding='Shift_JIS' ?>\n<a k=\"\x83\x5c\"/>\n",
    b"one\x00two",
    b"\x83\x5c" + bytes(range(256)),
]

# (struct format, value) in record order: bool, byte, int, double, string, point of three
# doubles (raw), unsigned, 64-bit unsigned, bool.
RECORD = [
    ("<?", True),
    ("<B", 200),
    ("<i", -123456),
    ("<d", 0.1),
    ("str", b"a,b\\c\x83\x5c\x00z"),
    ("<3d", (1.5, -2.25, 1e300)),
    ("<I", 4000000000),
    ("<Q", 2**63 + 5),
    ("<?", False),
]


def pack_string(data):
    return struct.pack("<i", len(data)) + data


def build_record():
    out = b""
    for fmt, value in RECORD:
        if fmt == "str":
            out += pack_string(value)
        elif isinstance(value, tuple):
            out += struct.pack(fmt, *value)
        else:
            out += struct.pack(fmt, value)
    return out


def read_string(data, pos):
    (length,) = struct.unpack_from("<i", data, pos)
    pos += 4
    if length < 0 or pos + length > len(data):
        raise ValueError("bad length %d at %d" % (length, pos - 4))
    return data[pos:pos + length], pos + length


def check_triple(data):
    pos = 0
    got = []
    for _ in range(3):
        s, pos = read_string(data, pos)
        got.append(s)
    if pos != len(data):
        raise ValueError("%d bytes after the third string" % (len(data) - pos))
    if got != TRIPLE:
        raise ValueError("triple differs: %r" % (got,))


def check_record(data):
    pos = 0
    for fmt, value in RECORD:
        if fmt == "str":
            got, pos = read_string(data, pos)
        else:
            got = struct.unpack_from(fmt, data, pos)
            pos += struct.calcsize(fmt)
            if not isinstance(value, tuple):
                got = got[0]
        if got != value:
            raise ValueError("%s: %r != %r" % (fmt, got, value))
    if pos != len(data):
        raise ValueError("%d bytes after the record" % (len(data) - pos))


def main(argv):
    if argv[1] == "write":
        with open(argv[2] + "/triple.bin", "wb") as f:
            f.write(b"".join(pack_string(s) for s in TRIPLE))
        with open(argv[2] + "/record.bin", "wb") as f:
            f.write(build_record())
        return 0
    with open(argv[2], "rb") as f:
        data = f.read()
    {"check-triple": check_triple, "check-record": check_record}[argv[1]](data)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except Exception as e:  # reported to the test through the exit code and stderr
        print(e, file=sys.stderr)
        sys.exit(1)
