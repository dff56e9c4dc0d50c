#!/usr/bin/python3
"""Packs a viewer program file the way the export packager does, written from the record layout.

  packer.py pack SRC DST KEYHEX [--before TEXT] [--last TEXT] [--before-raw HEX] [--last-raw HEX]
                                [--l1 N] [--l2 N] [--zeros N]
      DST = SRC, then the record before the last, its length L2 (int32 little-endian), the last
      record and its length L1 (--l1, --l2 write N instead of a length). A TEXT record is Blowfish
      ECB (key bytes KEYHEX) of the text padded with p bytes of value p (1..8), as upper-case
      hexadecimal; a raw record is the bytes given. Without records DST is SRC followed by N zero bytes.
  packer.py message DST PHRASE TEXTHEX
      writes the notice file: an archived byte array (16-bit count, bytes) enciphered with RC2
      (key: MD5 of the phrase, its first 5 bytes and 11 zero bytes, 40 effective bits), CBC with a
      zero IV and PKCS#5 padding.
"""
import argparse
import hashlib
import struct
import sys

from Cryptodome.Cipher import ARC2, Blowfish


def pad8(data):
    p = 8 - len(data) % 8
    return data + bytes([p]) * p


def record(key, text, raw):
    if raw is not None:
        return bytes.fromhex(raw)
    if text is None:
        return b""
    cipher = Blowfish.new(key, Blowfish.MODE_ECB)
    return cipher.encrypt(pad8(text.encode("latin-1"))).hex().upper().encode("ascii")


def pack(args):
    data = open(args.src, "rb").read()
    key = bytes.fromhex(args.key)
    before = record(key, args.before, args.before_raw)
    last = record(key, args.last, args.last_raw)
    if before or last or args.l1 is not None or args.l2 is not None:
        l1 = len(last) if args.l1 is None else args.l1
        l2 = len(before) if args.l2 is None else args.l2
        data += before + struct.pack("<i", l2) + last + struct.pack("<i", l1)
    else:
        data += bytes(args.zeros)
    open(args.dst, "wb").write(data)


def message(args):
    body = bytes.fromhex(args.text_hex)
    archived = struct.pack("<H", len(body)) + body
    key = hashlib.md5(args.phrase.encode("latin-1")).digest()[:5] + bytes(11)
    cipher = ARC2.new(key, ARC2.MODE_CBC, iv=bytes(8), effective_keylen=40)
    open(args.dst, "wb").write(cipher.encrypt(pad8(archived)))


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("pack")
    p.add_argument("src")
    p.add_argument("dst")
    p.add_argument("key")
    p.add_argument("--before")
    p.add_argument("--last")
    p.add_argument("--before-raw")
    p.add_argument("--last-raw")
    p.add_argument("--l1", type=int)
    p.add_argument("--l2", type=int)
    p.add_argument("--zeros", type=int, default=0)
    m = sub.add_parser("message")
    m.add_argument("dst")
    m.add_argument("phrase")
    m.add_argument("text_hex")
    args = parser.parse_args()
    if args.command == "pack":
        pack(args)
    else:
        message(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
