#!/usr/bin/python3
"""Colours of mark labels 1..255, re-implemented from their definition: a hue shuffle drawn with
the Microsoft C runtime's generator (state = state * 214013 + 2531011 mod 2^32, draw = bits 16..30)
seeded with 1, then the fully saturated colour of the hue, in single precision.

Usage: label_colour_reference.py  -- 255 lines: red green blue
"""
import numpy as np

state = 1


def draw():
    global state
    state = (state * 214013 + 2531011) % 2 ** 32
    return (state >> 16) & 0x7FFF


table, drawn = [], set()
while len(table) < 255:
    a = min(1 + draw() * 256 // 32767, 255)
    if a in drawn and a > 31:
        continue
    table.append(a)
    drawn.add(a)

f32 = np.float32
for a in table:
    hue = f32(a) * f32(240) / f32(255)
    x = hue / f32(60)
    b = int(x)
    f = x - f32(b)
    q = f32(1) - f
    one, zero = f32(1), f32(0)
    rgb = [(one, f, zero), (q, one, zero), (zero, one, f), (zero, q, one), (f, zero, one), (one, zero, q)][b % 6]
    print(*(repr(float(c)) for c in rgb))
