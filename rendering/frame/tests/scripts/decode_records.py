#!/usr/bin/python3
"""Decodes a parameter record of a render command, written in the binary compact form, field by
field with struct, from the record tables of the caller's side.

  decode_records.py KIND FILE     KIND: ravo, pick, slice or panorama

Prints one line "name=value" per field in record order. Values: integers in decimal, doubles as
"%.17g", a vector as three of them joined by ",", a flag as 0 or 1 (any other byte is an error),
a text as the hexadecimal of its bytes. Unnamed vectors and list elements take the names given
below. Exits with 1 when the record ends early or bytes follow its last field.
"""
import struct
import sys


class Record:
    def __init__(self, data):
        self.data = data
        self.at = 0
        self.lines = []

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise EOFError("record ends at %d, %d more bytes wanted" % (len(self.data), size))
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values

    def out(self, name, text):
        self.lines.append("%s=%s" % (name, text))

    def flag(self, name):
        (b,) = self.take("<B")
        if b > 1:
            raise ValueError("%s: flag byte %d" % (name, b))
        self.out(name, b)

    def int32(self, name):
        (v,) = self.take("<i")
        self.out(name, v)
        return v

    def uint32(self, name):
        (v,) = self.take("<I")
        self.out(name, v)
        return v

    def uint8(self, name):
        self.out(name, self.take("<B")[0])

    def double(self, name):
        self.out(name, "%.17g" % self.take("<d")[0])

    def uint64(self, name):
        (v,) = self.take("<Q")
        self.out(name, v)
        return v

    def vector(self, name):
        self.out(name, ",".join("%.17g" % v for v in self.take("<3d")))

    def text(self, name):
        (n,) = self.take("<I")
        self.out(name, self.take("<%ds" % n)[0].hex())


def switch(r, prefix):
    r.uint32(prefix + "m_uirgbaColor")
    r.flag(prefix + "m_bShow")


def placement(r, prefix):
    for part in ("v3dtfPosition", "v3dtfMainDirection", "v3dtfSubDirection"):
        r.vector(prefix + part)


def ravo(r):
    r.flag("m_bIsAsync")
    r.int32("m_iWidth")
    r.int32("m_iHeight")
    r.vector("m_v3ddPoi")
    r.vector("m_v3ddEye")
    r.vector("m_v3ddUp")
    r.uint32("m_uiImageResolution")
    r.int32("m_iBinning")
    r.double("m_dCastingStep")
    r.double("m_dCastingTerminationValue")
    r.uint32("m_uiRenderingMethod")
    r.int32("m_iProjectionMethod")
    r.double("m_dZoom")
    r.double("m_ddegFovAngle")
    r.int32("m_bLightAttn")
    r.double("m_dLightAttn")
    r.int32("m_bSpecular")
    r.double("m_dBlendingWeight")
    r.int32("m_iWindowWidth")
    r.int32("m_iWindowCenter")
    r.flag("m_bIsNegative")
    r.int32("m_iPlaneCount")
    r.uint8("m_ucBackgroundColorR")
    r.uint8("m_ucBackgroundColorG")
    r.uint8("m_ucBackgroundColorB")
    r.int32("m_iShowXYZPlanes")
    r.double("m_dAlpha")
    r.vector("m_v3ddXYZPlanesPoi")
    r.vector("m_v3ddXYZPlanesXAxis")
    r.vector("m_v3ddXYZPlanesYAxis")
    r.int32("m_iShowOrientationIndicator")
    r.uint32("m_crOrientationIndicatorColor")
    r.int32("m_iCuttingPlaneIsCt")
    r.uint32("m_uiMarkFlags")
    for i in range(r.uint64("uiCutPlaneCount")):
        r.vector("plane%d.normal" % i)
        r.vector("plane%d.position" % i)
    for i in range(r.uint64("uiCylinderCount")):
        r.double("cylinder%d.m_dRadius" % i)
        r.vector("cylinder%d.direction" % i)
        r.vector("cylinder%d.centre" % i)
    for i in range(r.uint64("uiImplantCount")):
        p = "implant%d." % i
        r.text(p + "strImplantId")
        r.vector(p + "mainAxis")
        r.vector(p + "subAxis")
        r.int32(p + "iHandleMode")
        placement(r, p)
        switch(r, p)
        r.double(p + "dMaxMainAxis")
        r.double(p + "dMinMainAxis")
        r.double(p + "dRadius")
        placement(r, p + "cylinder.")
        switch(r, p + "cylinder.")
    # Cuboid corners in the order the library reads them: maximum corner, then minimum corner.
    for i in range(r.uint64("uiCuboidCount")):
        p = "cuboid%d." % i
        r.vector(p + "v3dtfMaxCorner")
        r.vector(p + "v3dtfMinCorner")
        placement(r, p)
        switch(r, p)
    for i in range(r.uint64("uiTubeCount")):
        p = "tube%d." % i
        for k in range(r.int32(p + "iCount")):
            r.vector(p + "point%d" % k)
        for k in range(r.int32(p + "iControlPointCount")):
            r.double(p + "tfRadius%d" % k)
        r.uint32(p + "m_dwColorControlPoint")
        r.uint32(p + "m_dwColorOther")
        r.double(p + "m_tfAccuracy")
        r.double(p + "m_tfTension")
    r.text("m_strInstanceId")
    r.text("m_strMetaData")


def pick(r):
    r.double("m_dcanonX")
    r.double("m_dcanonY")
    r.vector("m_v3ddPoi")
    r.vector("m_v3ddEye")
    r.vector("m_v3ddUp")
    r.uint32("m_uiImageResolution")
    r.int32("m_iBinning")
    r.double("m_dCastingStep")
    r.double("m_dCastingTerminationValue")
    r.int32("m_iProjectionMethod")
    r.double("m_dZoom")
    r.double("m_ddegFovAngle")
    r.int32("m_bLightAttn")
    r.double("m_dLightAttn")
    r.int32("m_bSpecular")
    r.double("m_dBlendingWeight")
    r.text("m_strInstanceId")
    r.text("m_strMetaData")


def slice_record(r):
    r.flag("m_bIsAsync")
    r.vector("m_v3ddNormal")
    r.vector("m_v3ddVertical")
    r.vector("m_v3ddImageCenter")
    r.int32("m_iWidth")
    r.int32("m_iHeight")
    r.uint32("m_uiBinning")
    r.double("m_dmmThickness")
    r.double("m_dImagingAreaWidth")
    r.double("m_dImagingAreaHeight")
    r.int32("m_iInterpolationType")
    r.uint32("m_uiAddSliceMarking")
    r.text("m_strUID")
    r.text("m_strInstanceId")
    r.text("m_strMetaData")


def panorama(r):
    r.vector("m_v3ddUp")
    r.double("m_dmmImageHeight")
    r.double("m_dmmThickness")
    r.int32("m_ipixelImageWidth")
    for i in range(r.uint32("uiPointCount")):
        r.vector("point%d" % i)
    r.text("m_strInstanceId")
    r.text("m_strMetaData")


KINDS = {"ravo": ravo, "pick": pick, "slice": slice_record, "panorama": panorama}

if __name__ == "__main__":
    with open(sys.argv[2], "rb") as f:
        record = Record(f.read())
    try:
        KINDS[sys.argv[1]](record)
    except (EOFError, ValueError) as error:
        print(error, file=sys.stderr)
        sys.exit(1)
    if record.at != len(record.data):
        print("%d bytes after the last field" % (len(record.data) - record.at), file=sys.stderr)
        sys.exit(1)
    sys.stdout.write("".join(line + "\n" for line in record.lines))
