#!/usr/bin/python3
"""A host that answers the viewer's reconstruction, reslice and calibration requests.

  request_host.py COUNT
      Listens on 127.0.0.1, prints "PORT <event port>", takes the viewer's event connection and answers
      COUNT calls of OnKwelEvent by the event's root: the parameter requests with parameter documents,
      SaveV2HuCoefficients with a new volume identifier, the orders with 0. Each event is decoded with
      struct and ElementTree and checked; prints "OK" and ends 0 when every check held.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kwel_host as kw  # noqa: E402

HEAD = "<?xml version='1.0' encoding='Shift_JIS' ?>\n<CCommonXmlMethodReturnValue>\n" \
       "<ulReturnValue value=\"0\"/>\n<strErrorString value=\"\"/>\n"

RECONSTRUCTION = HEAD + """<GetParameters_ZoomReconstructVolume>
<CMiscConstants><strCtFolderPath value="/py/ct"/><dmmFovDiameterRootVolume value="60"/></CMiscConstants>
<CCtReconstructionParameterSets type="Digest_Sets"><Filters><Keyword id="K1" value="Bone"/></Filters>
<Voxel><VOXEL_PARAMETERS><iXPixelCountForVolume value="500"/></VOXEL_PARAMETERS></Voxel></CCtReconstructionParameterSets>
<CCtReconstructionParameterSets type="Digest_Set"><Filters><Keyword value="Bone"/></Filters>
<Slice><SLICE_PARAMETERS><iSliceInterval value="250"/><iSliceThickness value="0"/></SLICE_PARAMETERS></Slice>
</CCtReconstructionParameterSets>
</GetParameters_ZoomReconstructVolume>
</CCommonXmlMethodReturnValue>
"""

RESLICE = HEAD + """<GetParameters_SliceVolume><SliceParametersCandidate>
<Thickness><dmmDefault value="0.5"/><dmmPitch value="0.25"/><iIndexMin value="1"/><iIndexMax value="4"/></Thickness>
<Mean><dmmMeanPitch value="0.3"/></Mean>
</SliceParametersCandidate></GetParameters_SliceVolume>
</CCommonXmlMethodReturnValue>
"""


def value(root, path):
    element = root.find(path)
    return None if element is None else element.get("value")


def answer(root):
    """The reply text to an event, after its checks."""
    name = root.tag
    if name == "GetReconstructionParameters":
        kw.check(root.get("value") in ("ZoomReconstructionParameterSettings", "ReconstructionParameterSettings"),
                 "parameter request names its settings")
        kw.check(len(root) == 0, "parameter request without children")
        return RECONSTRUCTION
    if name == "GetResliceParameters":
        return RESLICE
    if name == "SaveV2HuCoefficients":
        kw.check([c.tag for c in root] == ["strCTTaskID", "strVolumeID", "dUserV2HuSlope", "dUserV2HuIntercept",
                                           "bReset", "SliceParameters", "bZFlip", "bXFlip"], "calibration order")
        kw.check(value(root, "dUserV2HuSlope") == "0.500000000000000", "calibration slope")
        kw.check(value(root, "dUserV2HuIntercept") == "-900.000000000000000", "calibration intercept")
        kw.check(value(root, "SliceParameters/dWindowWidth") == "-1", "calibration window width")
        return HEAD + "<strNewVolumeId value=\"PY7\"/>\n</CCommonXmlMethodReturnValue>\n"
    if name == "ZoomReconstructVolume":
        kw.check(value(root, "CCtReconstructionParameterSet/Filters/Keyword") == "Bone", "zoom order filter")
        kw.check(value(root, "ZOOM_RECONSTRUCTION_PARAMETERS/iSliceInterval") == "99", "zoom order interval")
        kw.check(value(root, "CZoomParameters/dmmFovRadius") == "30", "zoom order radius")
    elif name == "ResliceVolume":
        kw.check(value(root, "SeriesList/Series/strSliceType") == "X[-1,+0,+1]Z", "reslice series text")
        kw.check(len(root.findall("SeriesList/Series")) == 1, "one series element")
    else:
        kw.check(False, "unexpected event " + name)
    return HEAD + "</CCommonXmlMethodReturnValue>\n"


def main():
    count = int(sys.argv[1])
    listener, event_port, _ = kw.listen()
    listener.settimeout(30)
    print("PORT %d" % event_port, flush=True)
    conn, peer = listener.accept()
    conn.settimeout(30)
    kw.check(peer[0] == "127.0.0.1", "the viewer connects from loopback")
    stream = kw.Stream(conn)
    for _ in range(count):
        name = stream.token()
        payload = stream.take(kw.length_of(stream.token()))
        kw.check(name == "OnKwelEvent", "events arrive as OnKwelEvent, not " + name)
        strings = kw.parse_record(payload)
        kw.check(strings is not None, "event record of three strings")
        reply = kw.record(answer(kw.parse_xml(strings[0])) if strings else "")
        conn.sendall(b"%d:" % len(reply) + reply)
    print("OK" if not kw.FAILURES else "%d checks failed" % len(kw.FAILURES), flush=True)
    return 0 if not kw.FAILURES else 1


if __name__ == "__main__":
    sys.exit(main())
