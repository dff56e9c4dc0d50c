#!/usr/bin/python3
"""Reference ciphers from pycryptodome (Debian's python3-pycryptodome, module Cryptodome).

  cipher_ref.py blowfish                 stdin lines "MODE KEYHEX IVHEX DATAHEX" (MODE ECB, CBC
                                         or CFB; whole 8-byte blocks): prints the cipher hex
  cipher_ref.py rc2-decrypt PHRASEHEX F  deciphers file F as the data cipher does and prints the
                                         plain hex; exit 1 when the padding is wrong
  cipher_ref.py rc2-encrypt PHRASEHEX PLAINHEX F   enciphers the plain bytes into file F

The data cipher's key: MD5 of the pass phrase, its first 5 bytes and 11 zero bytes, RC2 with an
effective key length of 40 bits, CBC with a zero IV, PKCS#5 padding.
"""
import hashlib
import sys

from Cryptodome.Cipher import ARC2, Blowfish


def blowfish():
    modes = {"ECB": Blowfish.MODE_ECB, "CBC": Blowfish.MODE_CBC, "CFB": Blowfish.MODE_CFB}
    for line in sys.stdin:
        mode, key, iv, data = line.split()
        args = {}
        if mode != "ECB":
            args["iv"] = bytes.fromhex(iv)
        if mode == "CFB":
            args["segment_size"] = 64
        c = Blowfish.new(bytes.fromhex(key), modes[mode], **args)
        print(c.encrypt(bytes.fromhex(data)).hex().upper())


def rc2(phrase_hex):
    key = hashlib.md5(bytes.fromhex(phrase_hex)).digest()[:5] + bytes(11)
    return ARC2.new(key, ARC2.MODE_CBC, iv=bytes(8), effective_keylen=40)


def main(argv):
    if argv[1] == "blowfish":
        blowfish()
        return 0
    if argv[1] == "rc2-decrypt":
        data = open(argv[3], "rb").read()
        plain = rc2(argv[2]).decrypt(data)
        pad = plain[-1]
        if not 1 <= pad <= 8 or plain[-pad:] != bytes([pad]) * pad:
            print("bad padding", file=sys.stderr)
            return 1
        print(plain[:-pad].hex().upper())
        return 0
    if argv[1] == "rc2-encrypt":
        plain = bytes.fromhex(argv[3])
        pad = 8 - len(plain) % 8
        open(argv[4], "wb").write(rc2(argv[2]).encrypt(plain + bytes([pad]) * pad))
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
