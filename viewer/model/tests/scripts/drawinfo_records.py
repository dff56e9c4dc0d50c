#!/usr/bin/env python3
"""Encodes lists of drawing records (class "CDrawInfo") as the archive's object protocol stores
them, written from the record's layout table: prints the bytes as hex. Usage: drawinfo_records.py CASE
with CASE one of defaults, mixed, schema5, unknownclass."""
import struct
import sys


def count(n):
    if n < 0xFFFF:
        return struct.pack('<H', n)
    return struct.pack('<HI', 0xFFFF, n)


def wide_string(text):
    units = text.encode('utf-16-le')
    n = len(units) // 2
    out = b'\xff\xfe\xff'
    if n < 0xFF:
        out += struct.pack('<B', n)
    elif n < 0xFFFE:
        out += b'\xff' + struct.pack('<H', n)
    else:
        out += b'\xff\xff\xff' + struct.pack('<I', n)
    return out + units


def logfont(height=-12, width=0, escapement=0, orientation=0, weight=400, italic=0, underline=0,
            strike=0, charset=1, outprec=0, clipprec=0, quality=2, pitch=0, face='Century'):
    name = face.encode('utf-16-le')[:62].ljust(64, b'\0')
    return struct.pack('<5i8B', height, width, escapement, orientation, weight, italic, underline,
                       strike, charset, outprec, clipprec, quality, pitch) + name


def record(kind=0, colour=0xFFFFFF, style=9, params=(0, 0, 0, 0, 0, 0), flag=1, font=None, text='',
           points=()):
    out = struct.pack('<H', kind & 0xFFFF) + struct.pack('<I', colour) + struct.pack('<H', style & 0xFFFF)
    out += struct.pack('<6H', *[p & 0xFFFF for p in params]) + struct.pack('<H', flag & 0xFFFF)
    out += font if font is not None else logfont()
    out += wide_string(text)
    out += count(len(points))
    for x, y in points:
        out += struct.pack('<ii', x, y)
    return out


def object_list(records, schema=2, name=b'CDrawInfo'):
    out = count(len(records))
    for i, rec in enumerate(records):
        if i == 0:
            out += struct.pack('<HHH', 0xFFFF, schema, len(name)) + name
        else:
            out += struct.pack('<H', 0x8000 | 1)
        out += rec
    return out


def main():
    case = sys.argv[1]
    if case == 'defaults':
        data = object_list([record()])
    elif case == 'mixed':
        first = record(kind=70000, colour=0x00123456, style=3, params=(1, 2, 65535, 65543, 0, 9), flag=0,
                       font=logfont(-20, 5, 900, 900, 700, 1, 1, 0, 128, 3, 2, 5, 0x22, 'Arial'),
                       text='Zahn \u00fc \u6b6f', points=((1, -2), (100000, -100000)))
        second = record(text='x' * 300, points=((7, 8),))
        data = object_list([first, second, record()])
    elif case == 'schema5':
        data = object_list([record(kind=4)], schema=5)
    elif case == 'unknownclass':
        data = object_list([record()], name=b'CDrawInfoX')
    else:
        raise SystemExit('unknown case ' + case)
    print(data.hex())


main()
