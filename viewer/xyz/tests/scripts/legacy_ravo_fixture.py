# Saved states of the older rendering program, made with ElementTree, for the importer's tests.
#   legacy_ravo_fixture.py <kind> <Ravo.xml path>
# kinds: "v1" (version 1 entries "a_b_c" and "abc"), "v2" (a full version 2 entry with the id
# "S2"), "badup" (an attitude whose up vector is 1.02 long), "reversed" (cut planes in descending
# id order, the highest without the dynamic cut). Prints the angle-free reference points of the
# kept annotation's points and point of interest, one "x y z" line each.
import sys
import xml.etree.ElementTree as E

kind, path = sys.argv[1], sys.argv[2]
root = E.Element("RAVO_STATUS_SERIES")

def value(parent, tag, v):
    E.SubElement(parent, tag, value=str(v))

def entry(name, version):
    return E.SubElement(root, "RAVO_STATUS", name=name, version=str(version))

if kind == "v1":
    entry("a_b_c", 1)
    entry("abc", 1)
else:
    s = entry("Implant check{S2}", 2)
    value(s, "COMMENT", "Implant check")
    value(s, "DATETIME", "March 4, 2021 9:05:07")
    vs = E.SubElement(s, "VOI_SERIES")
    for prio, name, opacity, curve, colour in ((3, "bone", 1.5, "rightup", "1,0.5,0"),
                                                (1, "skin", 0.25, "Trapezoid", "0.2,0.4,0.6"),
                                                (2, "teeth", -1, "LEFT_UP_FAULT", "0,0,1")):
        v = E.SubElement(vs, "VOI")
        value(v, "vec3dfColor", colour)  # before the others: looked up from the start again
        value(v, "iPriority", prio)
        value(v, "strVoiName", name)
        value(v, "iWindowLevel", 1000 * prio)
        value(v, "iWindowWidth", 500)
        value(v, "fWindowSharpness", 0.5)
        value(v, "fOpacity", opacity)
        value(v, "strOpacityCurveType", curve)
        value(v, "iShow", 0 if name == "teeth" else 1)
    an = E.SubElement(s, "ANNOTATIONS")
    poi, eye, up = (30.0, 40.0, 20.0), (30.0, -60.0, 20.0), (0.0, 0.0, 1.0)
    def annotation(kind_, ident, points):
        a = E.SubElement(an, "ANNOTATION")
        value(a, "Type", kind_)
        value(a, "AnnotationId", ident)
        value(a, "Comment", "c " + ident)
        value(a, "Points", "|".join(",".join(str(c) for c in p) for p in points) + "|")
        E.SubElement(a, "OriginalAttitude", up=",".join(map(str, up)), poi=",".join(map(str, poi)),
                     eye=",".join(map(str, eye)))
    kept = [(10.0, 12.0, 20.0), (35.5, 18.0, 20.0), (36.0, 50.0, 20.0)]  # in the plane z = 20
    annotation("Length", "L1", kept)
    annotation("Angle", "A1", kept)
    annotation("Length", "L2", kept[:1])
    annotation("Length", "L3", [(10.0, 12.0, 21.0), (11.0, 12.0, 23.0)])  # in no plane through the poi
    at = E.SubElement(s, "ATTITUDE")
    value(at, "POI", "100,80,60")
    value(at, "EYE", "100,-900,60")
    value(at, "UP", "0,0,1.02" if kind == "badup" else "0,0.6,0.8")
    value(at, "ZOOM", 1.5)
    value(at, "VOXEL", "0.5,0.5,0.5")
    cut = E.SubElement(s, "CUT")
    value(cut, "iGrayOnCutPlane", 0)
    planes = [(5, 0), (3, 4)] if kind == "reversed" else [(2, 4), (1, 0)]
    for pid, dyn in planes:
        p = E.SubElement(cut, "PLANE", iPlaneId=str(pid), iDynamic=str(dyn))
        value(p, "vec3dfCutPos", "%d,2,3" % pid)
        value(p, "vec3dfNorm", "1,0,0")
    light = E.SubElement(s, "LIGHT")
    value(light, "BLENDINGWEIGHT", 0.6)
    value(light, "ATTENUATOR", 0)
    lut = E.SubElement(s, "GSLUT")
    value(lut, "WINDOWWIDTH", 2000)
    value(lut, "WINDOWCENTER", 3000)
    for p in kept + [poi]:
        print("%r %r %r" % p)
E.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)
