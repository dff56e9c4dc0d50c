#!/usr/bin/python3
"""Decodes event texts of the rendering library as a receiver reads them.

  decode_event.py FILE...

Each FILE holds one event text: three strings, each a little-endian uint32 byte count followed by
its bytes (XML node text, binary part, metadata). Prints, per file:

  file NAME
  declaration ok|bad
  <element path> [<attribute>=<value> ...]        every element in document order
  text <element path>=<UTF-8 text>                 for "strhexw" elements: value as UTF-16 hex
  data1 <byte count>
  u64 count=<n> first=<v> last=<v> nondecreasing=<0|1>   when the binary part holds uint64s
  data2 <hex of the metadata bytes>

Exits 1 when a text is not exactly three counted strings.
"""
import struct
import sys
import xml.etree.ElementTree as ET

DECLARATION = b"<?xml version='1.0' encoding='Shift_JIS' ?>\n"


def strings(data):
    parts, pos = [], 0
    for _ in range(3):
        if pos + 4 > len(data):
            raise ValueError("length past the end")
        (n,) = struct.unpack_from("<I", data, pos)
        pos += 4
        if pos + n > len(data):
            raise ValueError("string past the end")
        parts.append(data[pos:pos + n])
        pos += n
    if pos != len(data):
        raise ValueError("%d bytes after the third string" % (len(data) - pos))
    return parts


def walk(elem, path, out):
    attrs = " ".join("%s=%s" % (k, v) for k, v in elem.attrib.items())
    out.append(path + (" " + attrs if attrs else ""))
    if elem.tag.startswith("strhexw") and "value" in elem.attrib:
        hexText = elem.attrib["value"]
        units = bytes.fromhex(hexText)
        # Four hex digits per UTF-16 unit, most significant first.
        text = b"".join(units[i:i + 2][::-1] for i in range(0, len(units), 2)).decode("utf-16-le")
        out.append("text %s=%s" % (path, text))
    for child in elem:
        walk(child, path + "/" + child.tag, out)


def decode(name, data):
    xml, data1, data2 = strings(data)
    out = ["file " + name, "declaration " + ("ok" if xml.startswith(DECLARATION) else "bad")]
    # expat reads no Shift_JIS: decode here and parse the text without its declaration.
    body = xml[len(DECLARATION):] if xml.startswith(DECLARATION) else xml
    root = ET.fromstring(body.decode("cp932"))
    walk(root, root.tag, out)
    out.append("data1 %d" % len(data1))
    if data1 and len(data1) % 8 == 0:
        values = struct.unpack("<%dQ" % (len(data1) // 8), data1)
        ordered = all(a <= b for a, b in zip(values, values[1:]))
        out.append("u64 count=%d first=%d last=%d nondecreasing=%d" %
                   (len(values), values[0], values[-1], 1 if ordered else 0))
    out.append("data2 " + data2.hex())
    return out


def main():
    status = 0
    for name in sys.argv[1:]:
        with open(name, "rb") as f:
            data = f.read()
        try:
            print("\n".join(decode(name, data)))
        except ValueError as e:
            print("file %s\nerror %s" % (name, e))
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
