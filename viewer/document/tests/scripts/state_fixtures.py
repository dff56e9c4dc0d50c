#!/usr/bin/env python3
"""Writes viewing-state entries of older data versions, and what reading them must give.

    state_fixtures.py OUTDIR ANGLE_DEG CX CY CZ VOXEL_Z

The entries are built here by hand from the element tables of the viewing-state format, never by
the viewer's writer. ANGLE_DEG is the volume's initial plus anti-aliasing angle, (CX, CY, CZ) the
slice attitude's volume centre in voxels and VOXEL_Z the voxel size along z (mm).

Files: <case>.xml holds one DV_STATUS each; states.xml holds two version-4 entries in a state
file; v3_turn.expect holds the turned point of interest (voxels), fore and up, one per line.
"""
import math
import os
import sys

from scipy.spatial.transform import Rotation

MAIN = 'SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2'


def vec(v):
    return ','.join('%.15f' % x for x in v)


def entry(version, body, name='case_2021/03/04(Thu)09:05:07'):
    return '<DV_STATUS name="%s" version="%d" uid="u-%d">%s</DV_STATUS>' % (name, version, version, body)


def spline(points=(), up=None, fore=None):
    inner = '<fAccuracy>1.0</fAccuracy>'
    if points:
        inner += '<SPLINE_POINTS>' + ''.join('<Vector>%s</Vector>' % vec(p) for p in points) + '</SPLINE_POINTS>'
    if up is not None:
        inner += '<SPLINE_ORIENTATION><UP>%s</UP><FORE>%s</FORE></SPLINE_ORIENTATION>' % (vec(up), vec(fore))
    return '<CARDINAL_SPLINE>%s</CARDINAL_SPLINE>' % inner


def attitude(uid, poi, fore, up):
    return ('<CAttitude uid="%s"><v3dpoi>%s</v3dpoi><v3dfore>%s</v3dfore><v3dup>%s</v3dup></CAttitude>'
            % (uid, vec(poi), vec(fore), vec(up)))


def airvolume(names, method=1, ids=range(6), offset=0):
    points = ''.join('<v3ddmmBoundingPoints id="%d">%d,%d,%d</v3ddmmBoundingPoints>'
                     % (i, i + offset, 2 * i + offset, 3 * i + offset) for i in ids)
    return ('<MARKING_SERIES><iMarkingSeriesVersion value="1"/><iMarkingCount value="%%d"/>'
            '<AIRVOLUME version="1">%s<Algorithm method="%d"/><BoundingBox>%s</BoundingBox></AIRVOLUME>'
            '</MARKING_SERIES>' % (''.join(attitude(n, (2, 4, 6), (0, 1, 0), (0, 0, 1)) for n in names), method,
                                   points))


def main():
    out = sys.argv[1]
    angle = float(sys.argv[2])
    centre = [float(x) for x in sys.argv[3:6]]
    voxel = float(sys.argv[6])
    cases = {}

    # Version 3: the older attitude element, turned about z by the legacy angle.
    poi_mm, fore, up = (30.0, 10.0, 20.0), (0.0, 1.0, 0.0), (0.0, 0.6, 0.8)
    cases['v3_turn'] = entry(3, '<ATTITUDE><POI>%s</POI><FORE>%s</FORE><UP>%s</UP></ATTITUDE>'
                                '<bCTZInverted>true</bCTZInverted><bCTXInverted>FALSE</bCTXInverted>%s'
                             % (vec(poi_mm), vec(fore), vec(up), spline()))
    turn = Rotation.from_euler('z', angle, degrees=True)
    poi = [p / voxel - c for p, c in zip(poi_mm, centre)]
    poi = [p + c for p, c in zip(turn.apply(poi), centre)]
    turned = [poi]
    for v in (fore, up):
        t = turn.apply(v)
        n = math.sqrt(sum(x * x for x in t))
        turned.append([x / n for x in t])
    with open(os.path.join(out, 'v3_turn.expect'), 'w') as f:
        for v in turned:
            f.write('%s\n' % ' '.join(repr(float(x)) for x in v))

    # Version 5: an annotation saved at binning 2 while the volume filter now bins 1.
    annotation = ('<ANNOTATION value="CAnnotationLine" uid="line-1" version="2"><POINTS><Vector>1,2,3</Vector>'
                  '<Vector>4,5,6</Vector></POINTS><LOGFONT/><v3DdPlaneNormal>0,0,1</v3DdPlaneNormal>'
                  '<v3DdPlanePoint>10,20,30</v3DdPlanePoint></ANNOTATION>')
    cases['v5_binning'] = entry(5, spline() + '<ANNOTATION_SERIES>%s</ANNOTATION_SERIES>' % annotation +
                                '<CVolumeFilterSettings><iBinning>2</iBinning></CVolumeFilterSettings>')

    # The coincidence threshold modifier by data version.
    cases['v9_no_modifier'] = entry(9, spline())
    cases['v9_modifier'] = entry(9, spline() + '<dCoincidenceThresholdModifier>0.7</dCoincidenceThresholdModifier>')
    cases['v5_modifier'] = entry(5, spline() + '<dCoincidenceThresholdModifier>0.7</dCoincidenceThresholdModifier>')

    # Airway marking: a supported one, two unsupported ones and one missing an attitude.
    full = airvolume(['AIRVOL_XYZ_ORG', 'AIRVOL_XYZ', 'AIRVOL_RAVO'])
    rest = spline() + '<enumHistogramAxisType>3</enumHistogramAxisType>'
    cases['marking_one'] = entry(9, full % 1 + rest)
    cases['marking_two'] = entry(9, full % 2 + rest)
    cases['marking_method'] = entry(9, airvolume(['AIRVOL_XYZ_ORG', 'AIRVOL_XYZ', 'AIRVOL_RAVO'], 2) % 1 + rest)
    cases['marking_missing'] = entry(9, airvolume(['AIRVOL_XYZ_ORG', 'AIRVOL_XYZ', 'MAIN']) % 1 + rest)
    # A box of three corner points only (ids 0 to 2, each coordinate 10 more than its index gives).
    cases['marking_short'] = entry(9, airvolume(['AIRVOL_XYZ_ORG', 'AIRVOL_XYZ', 'AIRVOL_RAVO'], ids=range(3),
                                                offset=10) % 1 + rest)

    # No arch curve: the attitudes are read, the rest is not.
    cases['no_spline'] = entry(9, attitude('x', (5, 5, 5), (1, 0, 0), (0, 0, 1)) +
                               '<enumHistogramAxisType>4</enumHistogramAxisType>')

    for name, text in cases.items():
        with open(os.path.join(out, name + '.xml'), 'w') as f:
            f.write(text)

    # Version 4: the curve's orientation is corrected from 2010-11-12 14:11:55 on.
    slnr = '<SLNR_Attitude>%s</SLNR_Attitude>' % attitude('s', (0, 0, 0), (0, 1, 0), (0, 0, -1))
    curve = spline([(10, 10, 10), (20, 30, 10), (30, 10, 10)], (0, 0, -1), (0, 1, 0))
    entries = ''.join(entry(4, slnr + curve, 'v4_2010/11/12(Fri)14:11:%s' % s) for s in ('54', '55'))
    with open(os.path.join(out, 'states.xml'), 'w') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<DENTAL_VIEWER><DV_STATUS_HISTORY>%s'
                '</DV_STATUS_HISTORY></DENTAL_VIEWER>\n' % entries)


if __name__ == '__main__':
    main()
