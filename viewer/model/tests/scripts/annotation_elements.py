#!/usr/bin/env python3
"""ANNOTATION elements of the line family, written from the element's tables (attributes value,
uid, version; children POINTS/Vector, TextBox, bVisible, bLocked, szComments, dtDate, crLine,
iLineThickness, crPoints, LOGFONT, v3DdPlaneNormal, v3DdPlanePoint, strVolumeState, strMetaData,
bShowTextOutline, bShowText).

  annotation_elements.py write KIND VERSION NPOINTS FILE    writes the element
  annotation_elements.py compare KIND VERSION NPOINTS FILE  checks that FILE holds the element an
      object read from that element writes back, element by element; exit 1 with the difference

KIND is CLine2D, CAngle, CAnnotationLine or CAnnotationArrow."""
import math
import sys
import xml.etree.ElementTree as ET

DPI = 96
POINTS = [(1.5, 0.0, -2.25), (10.125, 20.0, 3.0), (-4.0, 7.75, 0.5), (6.0, -8.5, 1.0), (9.0, 9.0, 9.0)]
FONT = {'lfEscapement': 0, 'lfCharSet': 1, 'lfFaceName': 'Arial', 'lfItalic': 1, 'lfOrientation': 0,
        'lfOutPrecision': 3, 'lfPitchAndFamily': 34, 'lfQuality': 5, 'lfStrikeOut': 0, 'lfUnderline': 1,
        'lfWeight': 700, 'lfWidth': 0, 'lfClipPrecision': 2}
FONT_ORDER = ['lfEscapement', 'lfCharSet', 'lfFaceName', 'lfHeight', 'lfItalic', 'lfOrientation',
              'lfOutPrecision', 'lfPitchAndFamily', 'lfQuality', 'lfStrikeOut', 'lfUnderline', 'lfWeight',
              'lfWidth', 'lfClipPrecision']
# The font height as stored: points in version 2 (-15 pt is -20 px at 96 dpi), pixels in version 1.
HEIGHT = {1: -11, 2: -15}


def vector(v):
    return ','.join('%.15f' % c for c in v)


def mul_div(a, b, c):
    q = abs(a * b) * 2 + abs(c)
    q //= 2 * abs(c)
    return q if (a * b) * c >= 0 else -q


def element(kind, version, points, height, show_text='TRUE'):
    root = ET.Element('ANNOTATION')
    root.set('value', kind)
    root.set('uid', '5b0c9d2e-1f3a-4c6b-8d7e-9f0a1b2c3d4e')
    root.set('version', str(version))
    pts = ET.SubElement(root, 'POINTS')
    for p in points:
        ET.SubElement(pts, 'Vector').text = vector(p)
    def add(name, text):
        ET.SubElement(root, name).text = text
    add('TextBox', vector((3.0, -4.5, 0.25)))
    add('bVisible', 'FALSE')
    add('bLocked', 'TRUE')
    add('szComments', 'Zahn 36 & <distal>')
    add('dtDate', '2019.03.14.09.26.53')
    add('crLine', str(0x00FF00))
    add('iLineThickness', '3')
    add('crPoints', str(0x0000FF))
    font = ET.SubElement(root, 'LOGFONT')
    for name in FONT_ORDER:
        ET.SubElement(font, name).text = str(height) if name == 'lfHeight' else str(FONT[name])
    add('v3DdPlaneNormal', vector((0.0, 0.0, 1.0)))
    add('v3DdPlanePoint', vector((12.5, 13.5, 14.5)))
    state = ET.SubElement(root, 'strVolumeState')
    vs = ET.SubElement(state, 'VolumeState', {'id': '7'})
    ET.SubElement(vs, 'Window', {'level': '40', 'width': '400'})
    add('strMetaData', 'meta:1')
    add('bShowTextOutline', 'FALSE')
    add('bShowText', show_text)
    return root


def expected_after_reading(kind, version, count):
    """The element an object read from the written one gives back."""
    keep = {'CAngle': 4, 'CAnnotationLine': 2, 'CAnnotationArrow': 2}.get(kind, count)
    points = POINTS[:min(count, keep)]
    height = HEIGHT[version]
    pixels = height if version == 1 else -abs(math.trunc(height * DPI / 72))
    out_version = version
    if kind == 'CAnnotationArrow':
        if version == 1:
            points = list(reversed(points))
        out_version = 2
    # bShowText is not read: the drawn line and the arrow never show text.
    show_text = 'FALSE' if kind in ('CAnnotationLine', 'CAnnotationArrow') else 'TRUE'
    return element(kind, out_version, points, -abs(mul_div(pixels, 72, DPI)), show_text)


def compare(a, b, path):
    if a.tag != b.tag:
        return '%s: tag %s != %s' % (path, a.tag, b.tag)
    if list(a.attrib.items()) != list(b.attrib.items()):
        return '%s: attributes %s != %s' % (path, a.attrib, b.attrib)
    ta = (a.text or '') if len(a) == 0 else (a.text or '').strip()
    tb = (b.text or '') if len(b) == 0 else (b.text or '').strip()
    if ta != tb:
        return '%s: text %r != %r' % (path, ta, tb)
    if len(a) != len(b):
        return '%s: %d children != %d' % (path, len(a), len(b))
    for i, (ca, cb) in enumerate(zip(a, b)):
        diff = compare(ca, cb, '%s/%s[%d]' % (path, ca.tag, i))
        if diff:
            return diff
    return None


def main():
    mode, kind, version, count, path = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    if mode == 'write':
        with open(path, 'wb') as f:
            f.write(ET.tostring(element(kind, version, POINTS[:count], HEIGHT[version]), encoding='utf-8'))
        return 0
    ours = ET.parse(path).getroot()
    diff = compare(ours, expected_after_reading(kind, version, count), 'ANNOTATION')
    if diff:
        print(diff)
        return 1
    return 0


sys.exit(main())
