#!/usr/bin/env python3
"""The state elements of the image-data records, built with ElementTree from the records' child
lists, compared with a written element.

    image_data_elements.py CLASS NAME WRITTEN VALUE...

CLASS is one of CImageData, CAxialImageData, CXYZImageData, CRavoImageData; NAME the element's
name; WRITTEN a file with the element as written (UTF-8); the values follow the child list in
order (numbers in full precision, booleans 0 or 1). Doubles are "%g", integers decimal, booleans
"TRUE" or "FALSE". Prints "same" or the two elements.
"""
import sys
import xml.etree.ElementTree as ET

BASE = [("fThickness", "d"), ("fImageScale", "d"), ("enumRulerPosition", "i")]
CHILDREN = {
    "CImageData": BASE,
    "CAxialImageData": BASE + [("bAttitudeLocked", "b")],
    "CXYZImageData": [("fThickness", "d"), ("fThicknessY", "d"), ("fThicknessX", "d"), ("fImageScale", "d"),
                      ("enumRulerPosition", "i"), ("dmmArtifactCorrectionTop", "d"),
                      ("dmmArtifactCorrectionBottom", "d"), ("dmmArtifactCorrectionSide", "d")],
    "CRavoImageData": [("iBinningHigh", "i"), ("iBinningLow", "i"), ("dCastingStep", "d"),
                       ("dCastingTermination", "d"), ("iProjectionMethod", "i"), ("dFOVAngleDegrees", "d"),
                       ("bSpecularReflection", "b"), ("bGrayOnCuttingPlane", "b"), ("bLightAttenuation", "b"),
                       ("dLightAttenuation", "d"), ("dBlendingWeight", "d"), ("iSurfaceThicknessTop", "i"),
                       ("iSurfaceThicknessBottom", "i"), ("iSurfaceThicknessSide", "i"),
                       ("bRemoveArtifactsTop", "b"), ("bRemoveArtifactsBottom", "b"),
                       ("bRemoveArtifactsSide", "b"), ("eCutMode", "i"), ("bShowOverlay", "b"),
                       ("dOverlayOpacity", "d"), ("enumRenderingMethod", "i"), ("iImageQuality", "i"),
                       ("crBackground", "i"), ("enumOrientationIndicatorPosition", "i"),
                       ("crOrientationIndicator", "i")],
}


def text(kind, value):
    if kind == "d":
        return "%g" % float(value)
    if kind == "b":
        return "TRUE" if int(value) else "FALSE"
    return "%d" % int(value)


def canonical(element):
    return (element.tag, sorted(element.attrib.items()), (element.text or "").strip(),
            [canonical(child) for child in element])


def main():
    cls, name, written = sys.argv[1:4]
    values = sys.argv[4:]
    children = CHILDREN[cls]
    if len(values) != len(children):
        sys.exit("%d values for %d children" % (len(values), len(children)))
    expected = ET.Element(name)
    for (child, kind), value in zip(children, values):
        ET.SubElement(expected, child).text = text(kind, value)
    with open(written, encoding="utf-8") as f:
        ours = ET.fromstring(f.read())
    if canonical(ours) == canonical(expected):
        print("same")
    else:
        print(ET.tostring(expected, encoding="unicode"))
        print(ET.tostring(ours, encoding="unicode"))


if __name__ == "__main__":
    main()
