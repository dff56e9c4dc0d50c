#!/usr/bin/env python3
"""Compares two DV_STATUS entries element by element, leaving out the entry's uid and name.

    state_compare.py FIRST SECOND

Prints the first difference and exits 1 when there is one.
"""
import sys
import xml.etree.ElementTree as ET


def flatten(element, path, out):
    attributes = dict(element.attrib)
    if element.tag == 'DV_STATUS':
        attributes.pop('uid', None)
        attributes.pop('name', None)
    here = path + '/' + element.tag
    out.append((here, sorted(attributes.items()), (element.text or '').strip()))
    for child in element:
        flatten(child, here, out)


def main():
    first, second = [], []
    flatten(ET.parse(sys.argv[1]).getroot(), '', first)
    flatten(ET.parse(sys.argv[2]).getroot(), '', second)
    for a, b in zip(first, second):
        if a != b:
            print('differs: %r != %r' % (a, b))
            return 1
    if len(first) != len(second):
        print('element counts differ: %d != %d' % (len(first), len(second)))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
