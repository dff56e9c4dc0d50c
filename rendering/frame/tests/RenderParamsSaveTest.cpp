/*
 * Tests how the render parameter records are written, against two independent readers. A fixture
 * function fills a record with telling values, and a matching line builder turns the same record
 * into the text expected from a Python decoder. The record's bytes go through a temporary file to
 * that decoder, and the two texts must be equal. A second test loads the bytes with the library's
 * own reader and saves them again, and a third checks the text form. Line builders must follow the
 * order in which Save writes its fields, so a change to a record has to be made in the decoder and
 * here as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "nodetree/Loader.h"
#include "nodetree/Saver.h"
#include "platform/text/NumberText.h"
#include "rendering/frame/RenderParams.h"
#include "rendering/frame/tests/FrameTestTools.h"

using namespace frametest;

namespace {

// Records written with Save and decoded by decode_records.py (struct, from the record tables):
// every field must come back with the value it was given, in the record's order.

std::string SvBinary(const auto& record) {
  // 1 selects the binary form; the text test at the end passes 0.
  CSaveToString saver(1);
  record.Save(saver);
  return saver.GetString();
}

// 17 significant digits tell any two different finite doubles apart, so comparing texts is as
// strict as comparing the values.
std::string SvNum(double v) { return plat::FormatText("%.17g", v); }
std::string SvVec(const CVector3Dd& v) { return SvNum(v.x) + "," + SvNum(v.y) + "," + SvNum(v.z); }
std::string SvHex(const std::string& bytes) {
  std::string out;
  // The loop variable must be unsigned: a negative char would be widened with its sign, and 0xE9
  // would print as ffffffe9. Hex also keeps zero bytes and line ends from disturbing the line
  // format.
  for (unsigned char c : bytes) out += plat::FormatText("%02x", c);
  return out;
}

// Expected decoder lines, built from the values the record was given.
class SvLines {
 public:
  // Returns the object so that calls can be chained. The order of the calls is the order of the
  // expected lines.
  SvLines& Add(const std::string& name, const std::string& value) {
    m_text += name + "=" + value + "\n";
    return *this;
  }
  // long long holds the full range of the 32-bit unsigned fields, so 0x80000007 prints as
  // 2147483655 and not as a negative number.
  SvLines& N(const std::string& name, long long v) { return Add(name, std::to_string(v)); }
  SvLines& D(const std::string& name, double v) { return Add(name, SvNum(v)); }
  SvLines& V(const std::string& name, const CVector3Dd& v) { return Add(name, SvVec(v)); }
  SvLines& T(const std::string& name, const std::string& v) { return Add(name, SvHex(v)); }
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
};

// Distinct values that show a swapped, narrowed or mis-signed field.
constexpr double kSvFrac = 0.1;  // not a binary fraction: every bit of the double must survive
// SvV(2) is {2.1, -2.25, 10000000002}: the components differ in sign and size, so exchanged
// components show, and so do vectors exchanged with a neighbour made from another k.
CVector3Dd SvV(int k) { return {k + kSvFrac, -(k + 0.25), 1e10 + k}; }

const std::string kSvInstance = "CRavoEngine_{0A1B2C3D-4E5F-6a7b-8C9D-0E1F2A3B4C5D}";
// Cross-section text as UTF-16LE bytes, with a zero unit, a comma and a non-ASCII character.
const std::string kSvMeta("<\0C\0,\0\0\0\xE9\0>\0", 12);
// The text expected in the record when the metadata is empty.
const std::string kSvDummy = "RavoEMethodParamDummy";

class RenderParamsSave : public ::testing::Test {
 protected:
  void SetUp() override { ORVTEST_REQUIRE_PROGRAM(orvtest::kPython); }

  // The decoder's lines for the record bytes; empty with a failure when it refuses them.
  static std::string Decode(const char* kind, const std::string& bytes) {
    const fs::path file = orvtest::MakeTempDir("saved") / "record.bin";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the decoder opens it.
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string out;
    const int rc = RunCommand(std::string(orvtest::kPython) + " " + Quote(Script("decode_records.py")) + " " + kind +
                                  " " + Quote(file),
                              &out);
    EXPECT_EQ(rc, 0) << kind << ": " << out;
    return out;
  }
};

// Many numbers here and in the other fixtures carry the field's place in the record, such as 1006
// for the sixth or 8.1 for the eighth, so a wrong value in a failure message points to the field
// it came from.
CRenderSliceParams SvSlice() {
  CRenderSliceParams p;
  p.m_bIsAsync = true;
  p.m_v3dNormal = SvV(2);
  p.m_v3dVertical = SvV(3);
  p.m_v3dCenter = SvV(4);
  p.m_iWidth = -1005;
  p.m_iHeight = 1006;
  // The top bit is set, so a field read as signed would show -2147483641 instead of 2147483655.
  p.m_uiBinning = 0x80000007u;
  p.m_dmmThickness = 8.1;
  p.m_dImagingAreaWidth = -9.1;
  // Far below the range of float: a detour through single precision would turn it into 0.
  p.m_dImagingAreaHeight = 1e-300;
  p.m_iInterpolationType = -11;
  p.m_uiAddSliceMarking = 0xFFFFFFFFu;
  p.m_strUID = "plane\x93\xFA";  // Shift_JIS bytes pass through as they are
  p.m_strInstanceId = kSvInstance;
  p.m_strMetaData = kSvMeta;
  return p;
}

// The names are those the decoder prints, which differ in places from the members (m_v3ddNormal
// for m_v3dNormal). The instance and metadata texts come as arguments because Save writes a
// fallback text for an empty member, so the record alone does not tell what to expect.
SvLines SvSliceLines(const CRenderSliceParams& p, const std::string& instance, const std::string& meta) {
  SvLines l;
  l.N("m_bIsAsync", p.m_bIsAsync).V("m_v3ddNormal", p.m_v3dNormal).V("m_v3ddVertical", p.m_v3dVertical);
  l.V("m_v3ddImageCenter", p.m_v3dCenter).N("m_iWidth", p.m_iWidth).N("m_iHeight", p.m_iHeight);
  l.N("m_uiBinning", p.m_uiBinning).D("m_dmmThickness", p.m_dmmThickness);
  l.D("m_dImagingAreaWidth", p.m_dImagingAreaWidth).D("m_dImagingAreaHeight", p.m_dImagingAreaHeight);
  l.N("m_iInterpolationType", p.m_iInterpolationType).N("m_uiAddSliceMarking", p.m_uiAddSliceMarking);
  l.T("m_strUID", p.m_strUID).T("m_strInstanceId", instance).T("m_strMetaData", meta);
  return l;
}

CRenderPanoramaParams SvPanorama(int points) {
  CRenderPanoramaParams p;
  p.m_v3dUp = SvV(1);
  // Differs from 80 only in its last digits, so a shortened number would be noticed.
  p.m_dmmImageHeight = 80.00000000000001;
  p.m_dmmThickness = 12.5;
  p.m_ipixelImageWidth = -1024;
  // The steps of 10 keep the points apart: the first is {0.1, -0.25, 1e10}, the second starts with
  // 10.1. With points at 0 the arch stays empty.
  for (int i = 0; i < points; ++i) p.m_arch.m_vecv3ddControlPoints.push_back(SvV(10 * i));
  p.m_strInstanceId = kSvInstance;
  p.m_strMetaData = kSvMeta;
  return p;
}

SvLines SvPanoramaLines(const CRenderPanoramaParams& p, const std::string& instance, const std::string& meta) {
  SvLines l;
  l.V("m_v3ddUp", p.m_v3dUp).D("m_dmmImageHeight", p.m_dmmImageHeight).D("m_dmmThickness", p.m_dmmThickness);
  l.N("m_ipixelImageWidth", p.m_ipixelImageWidth);
  const auto& points = p.m_arch.m_vecv3ddControlPoints;
  // The count comes before the points and is expected for an empty arch too.
  l.N("uiPointCount", static_cast<long long>(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i) l.V("point" + std::to_string(i), points[i]);
  l.T("m_strInstanceId", instance).T("m_strMetaData", meta);
  return l;
}

CPickPointParams SvPick() {
  CPickPointParams p;
  p.m_dcanonX = -0.75;
  p.m_dcanonY = 0.3;
  p.m_v3dPoi = SvV(3);
  p.m_v3dEye = SvV(4);
  p.m_v3dUp = SvV(5);
  p.m_uiImageResolution = 0x80000006u;
  p.m_iBinning = -7;
  p.m_dCastingStep = 8.1;
  p.m_dCastingTerminationValue = 9.1;
  p.m_iProjectionMethod = -10;
  p.m_dZoom = 11.1;
  p.m_ddegFovAngle = 12.1;
  // This flag is 1 and m_bSpecular is 0, so exchanging the two would be seen.
  p.m_bLightAttn = 1;
  p.m_dLightAttn = 14.1;
  p.m_bSpecular = 0;
  p.m_dBlendingWeight = 16.1;
  p.m_strInstanceId = kSvInstance;
  return p;  // no metadata: the pick sends no cross-section text
}

// Takes no metadata argument, unlike the other builders: a pick is expected to carry the fallback
// text.
SvLines SvPickLines(const CPickPointParams& p, const std::string& instance) {
  SvLines l;
  l.D("m_dcanonX", p.m_dcanonX).D("m_dcanonY", p.m_dcanonY);
  l.V("m_v3ddPoi", p.m_v3dPoi).V("m_v3ddEye", p.m_v3dEye).V("m_v3ddUp", p.m_v3dUp);
  l.N("m_uiImageResolution", p.m_uiImageResolution).N("m_iBinning", p.m_iBinning);
  l.D("m_dCastingStep", p.m_dCastingStep).D("m_dCastingTerminationValue", p.m_dCastingTerminationValue);
  l.N("m_iProjectionMethod", p.m_iProjectionMethod).D("m_dZoom", p.m_dZoom).D("m_ddegFovAngle", p.m_ddegFovAngle);
  l.N("m_bLightAttn", p.m_bLightAttn).D("m_dLightAttn", p.m_dLightAttn);
  l.N("m_bSpecular", p.m_bSpecular).D("m_dBlendingWeight", p.m_dBlendingWeight);
  l.T("m_strInstanceId", instance).T("m_strMetaData", kSvDummy);
  return l;
}

// A volume-render record with every list filled: two planes, one cylinder, one implant, two
// cuboids and a tube of three points.
CRenderRavoParams SvRavo() {
  // The scalar fields come first, followed by the five lists and the two texts.
  CRenderRavoParams p;
  p.m_bIsAsync = true;
  p.m_iWidth = 512;
  p.m_iHeight = -3;
  p.m_v3dPoi = SvV(4);
  p.m_v3dEye = SvV(5);
  p.m_v3dUp = SvV(6);
  p.m_uiImageResolution = 0x80000007u;
  p.m_iBinning = -8;
  p.m_dCastingStep = 9.1;
  p.m_dCastingTerminationValue = 10.1;
  p.m_uiRenderingMethod = 0x8000000Bu;
  p.m_iProjectionMethod = -12;
  p.m_dZoom = 13.1;
  p.m_ddegFovAngle = 14.1;
  p.m_bLightAttn = 1;
  p.m_dLightAttn = 16.1;
  p.m_bSpecular = 1;
  p.m_dBlendingWeight = 18.1;
  p.m_iWindowWidth = -19;
  p.m_iWindowCenter = 20;
  p.m_bIsNegative = true;
  p.m_iPlaneCount = -22;
  // 223 and 255 lie above 127; read as signed bytes they would come back as -33 and -1.
  p.m_ucBackgroundColorR = 223;
  p.m_ucBackgroundColorG = 24;
  p.m_ucBackgroundColorB = 255;
  p.m_iShowXYZPlanes = 1;
  p.m_dAlpha = 0.27;
  p.m_v3dXYZPlanesPoint = SvV(28);
  p.m_v3dXYZPlanesXAxis = SvV(29);
  p.m_v3dXYZPlanesYAxis = SvV(30);
  p.m_iShowOrientationIndicator = -31;
  p.m_crOrientationIndicatorColor = 0x807F7F7Fu;
  p.m_iCuttingPlaneIsCt = 1;
  p.m_uiMarkFlags = 0x80000022u;
  // Two entries, so that an error in the step from one list element to the next is seen as well.
  p.m_vecCuttingPlanes = {{SvV(40), SvV(41)}, {SvV(42), SvV(43)}};
  p.m_vecCylinders = {{7.1, SvV(44), SvV(45)}};

  ImplantPlacementRecord implant;
  // The comma is part of the id and must not be taken for a separator.
  implant.strImplantId = "Implant,1";
  implant.implant.v3dtfMainAxis = {0, 0, 1};
  implant.implant.v3dtfSubAxis = {1, 0, 0};
  implant.implant.iHandleMode = 2;
  implant.implant.v3dtfPosition = SvV(50);
  implant.implant.v3dtfMainDirection = {0, 1, 0};
  implant.implant.v3dtfSubDirection = {0, 0, 1};
  implant.implant.SetColor(0x11223344u);
  implant.implant.SetVisible(true);
  implant.implant.m_handle.SetShape(4.5, -4.1, 0.3);
  // Position and directions differ from the implant's own, so the decoded record shows that the
  // handle's values are written and not a copy of the implant's.
  implant.implant.m_handle.v3dtfPosition = SvV(51);
  implant.implant.m_handle.v3dtfMainDirection = {1, 0, 0};
  implant.implant.m_handle.v3dtfSubDirection = {0, 1, 0};
  implant.implant.m_handle.SetColor(0x55667788u);
  // The implant is visible and its handle is not, which tells the two flags apart.
  implant.implant.m_handle.SetVisible(false);
  p.m_vecImplants.push_back(implant);

  // The cuboids differ in every value that depends on k. For k = 1 the corners are {2.5, 3.5, 4.5}
  // and {-1.1, -1.2, -1.3}, the colour ends in D1 and the cuboid is hidden; for k = 2 the colour
  // ends in D2 and it is visible.
  for (int k = 1; k <= 2; ++k) {
    CCuboid<double> cuboid;
    cuboid.v3dtfMaxCorner = {k + 1.5, k + 2.5, k + 3.5};
    cuboid.v3dtfMinCorner = {-k - 0.1, -k - 0.2, -k - 0.3};
    cuboid.v3dtfPosition = SvV(60 + k);
    cuboid.v3dtfMainDirection = {1, 0, 0};
    cuboid.v3dtfSubDirection = {0, 0, 1};
    cuboid.SetColor(0xA0B0C0D0u + static_cast<std::uint32_t>(k));
    cuboid.SetVisible(k == 2);
    p.m_vecCuboids.push_back(cuboid);
  }
  // Each control point has its own radius, so a radius attached to the wrong point shows.
  CTube2 tube;
  tube.AddControlPoint({0, 0, 0}, 0.5);
  tube.AddControlPoint({0, 0, 2.1}, 1.5);
  tube.AddControlPoint({1, 3, 2.1}, 2.5);
  tube.m_dwColorControlPoint = 0xFF0000FFu;
  tube.m_dwColorOther = 0x8000FF00u;
  tube.m_tfAccuracy = 0.2;
  tube.m_tfTension = 0.7;
  p.m_vecTubes.push_back(tube);

  p.m_strInstanceId = kSvInstance;
  p.m_strMetaData = kSvMeta;
  return p;
}

SvLines SvRavoLines(const CRenderRavoParams& p, const std::string& instance, const std::string& meta) {
  SvLines l;
  l.N("m_bIsAsync", p.m_bIsAsync).N("m_iWidth", p.m_iWidth).N("m_iHeight", p.m_iHeight);
  l.V("m_v3ddPoi", p.m_v3dPoi).V("m_v3ddEye", p.m_v3dEye).V("m_v3ddUp", p.m_v3dUp);
  l.N("m_uiImageResolution", p.m_uiImageResolution).N("m_iBinning", p.m_iBinning);
  l.D("m_dCastingStep", p.m_dCastingStep).D("m_dCastingTerminationValue", p.m_dCastingTerminationValue);
  l.N("m_uiRenderingMethod", p.m_uiRenderingMethod).N("m_iProjectionMethod", p.m_iProjectionMethod);
  l.D("m_dZoom", p.m_dZoom).D("m_ddegFovAngle", p.m_ddegFovAngle);
  l.N("m_bLightAttn", p.m_bLightAttn).D("m_dLightAttn", p.m_dLightAttn);
  l.N("m_bSpecular", p.m_bSpecular).D("m_dBlendingWeight", p.m_dBlendingWeight);
  l.N("m_iWindowWidth", p.m_iWindowWidth).N("m_iWindowCenter", p.m_iWindowCenter);
  l.N("m_bIsNegative", p.m_bIsNegative).N("m_iPlaneCount", p.m_iPlaneCount);
  l.N("m_ucBackgroundColorR", p.m_ucBackgroundColorR).N("m_ucBackgroundColorG", p.m_ucBackgroundColorG);
  l.N("m_ucBackgroundColorB", p.m_ucBackgroundColorB).N("m_iShowXYZPlanes", p.m_iShowXYZPlanes);
  l.D("m_dAlpha", p.m_dAlpha).V("m_v3ddXYZPlanesPoi", p.m_v3dXYZPlanesPoint);
  l.V("m_v3ddXYZPlanesXAxis", p.m_v3dXYZPlanesXAxis).V("m_v3ddXYZPlanesYAxis", p.m_v3dXYZPlanesYAxis);
  l.N("m_iShowOrientationIndicator", p.m_iShowOrientationIndicator);
  l.N("m_crOrientationIndicatorColor", p.m_crOrientationIndicatorColor);
  l.N("m_iCuttingPlaneIsCt", p.m_iCuttingPlaneIsCt).N("m_uiMarkFlags", p.m_uiMarkFlags);
  // Builds names such as "plane0.normal". With an empty field it gives the prefix "implant0.", to
  // which the field names are then added.
  auto at = [](const char* kind, std::size_t i, const char* field) {
    return kind + std::to_string(i) + "." + field;
  };
  // Each list is announced by its count, which is expected even when the list is empty.
  l.N("uiCutPlaneCount", static_cast<long long>(p.m_vecCuttingPlanes.size()));
  for (std::size_t i = 0; i < p.m_vecCuttingPlanes.size(); ++i)
    l.V(at("plane", i, "normal"), p.m_vecCuttingPlanes[i].v3dNormal)
        .V(at("plane", i, "position"), p.m_vecCuttingPlanes[i].v3dPoint);
  l.N("uiCylinderCount", static_cast<long long>(p.m_vecCylinders.size()));
  for (std::size_t i = 0; i < p.m_vecCylinders.size(); ++i)
    l.D(at("cylinder", i, "m_dRadius"), p.m_vecCylinders[i].dRadius)
        .V(at("cylinder", i, "direction"), p.m_vecCylinders[i].v3dDirection)
        .V(at("cylinder", i, "centre"), p.m_vecCylinders[i].v3dPoint);
  // Shared by implants, their handles and cuboids, which all pass as CGeometricObject. Position
  // comes first, then the main and the sub direction.
  auto placement = [&l](const std::string& prefix, const CGeometricObject<double>& o) {
    l.V(prefix + "v3dtfPosition", o.v3dtfPosition).V(prefix + "v3dtfMainDirection", o.v3dtfMainDirection);
    l.V(prefix + "v3dtfSubDirection", o.v3dtfSubDirection);
  };
  // Colour and visibility follow the placement in each of these sub-records.
  auto overlay = [&l](const std::string& prefix, const COpenGLDisplayList& o) {
    l.N(prefix + "m_uirgbaColor", o.GetColor()).N(prefix + "m_bShow", o.IsVisible());
  };
  l.N("uiImplantCount", static_cast<long long>(p.m_vecImplants.size()));
  for (std::size_t i = 0; i < p.m_vecImplants.size(); ++i) {
    const CImplant& m = p.m_vecImplants[i].implant;
    const std::string pre = at("implant", i, "");
    l.T(pre + "strImplantId", p.m_vecImplants[i].strImplantId);
    l.V(pre + "mainAxis", m.v3dtfMainAxis).V(pre + "subAxis", m.v3dtfSubAxis).N(pre + "iHandleMode", m.iHandleMode);
    placement(pre, m);
    overlay(pre, m);
    // The handle comes after the implant's own fields: its shape first, then its placement and
    // overlay under the prefix "cylinder.", which keeps the names apart from the implant's.
    l.D(pre + "dMaxMainAxis", m.m_handle.GetMaxMainAxis()).D(pre + "dMinMainAxis", m.m_handle.GetMinMainAxis());
    l.D(pre + "dRadius", m.m_handle.GetRadius());
    placement(pre + "cylinder.", m.m_handle);
    overlay(pre + "cylinder.", m.m_handle);
  }
  l.N("uiCuboidCount", static_cast<long long>(p.m_vecCuboids.size()));
  for (std::size_t i = 0; i < p.m_vecCuboids.size(); ++i) {
    const CCuboid<double>& c = p.m_vecCuboids[i];
    const std::string pre = at("cuboid", i, "");
    l.V(pre + "v3dtfMaxCorner", c.v3dtfMaxCorner).V(pre + "v3dtfMinCorner", c.v3dtfMinCorner);
    placement(pre, c);
    overlay(pre, c);
  }
  l.N("uiTubeCount", static_cast<long long>(p.m_vecTubes.size()));
  for (std::size_t i = 0; i < p.m_vecTubes.size(); ++i) {
    const CTube2& t = p.m_vecTubes[i];
    const std::string pre = at("tube", i, "");
    const auto& points = t.m_controlCurve.Points();
    // The tube has two counts, one for the curve's points and one for the radii. Each is taken
    // from its own list, so a record that wrote one size for both would fail as soon as they
    // differed.
    l.N(pre + "iCount", static_cast<long long>(points.size()));
    for (std::size_t k = 0; k < points.size(); ++k) l.V(pre + "point" + std::to_string(k), CVector3Dd(points[k]));
    l.N(pre + "iControlPointCount", static_cast<long long>(t.vecdRadius.size()));
    for (std::size_t k = 0; k < t.vecdRadius.size(); ++k) l.D(pre + "tfRadius" + std::to_string(k), t.vecdRadius[k]);
    l.N(pre + "m_dwColorControlPoint", t.m_dwColorControlPoint).N(pre + "m_dwColorOther", t.m_dwColorOther);
    l.D(pre + "m_tfAccuracy", t.m_tfAccuracy).D(pre + "m_tfTension", t.m_tfTension);
  }
  // The two texts close the record, after the last list.
  l.T("m_strInstanceId", instance).T("m_strMetaData", meta);
  return l;
}

TEST_F(RenderParamsSave, RecordsDecodeFieldByFieldToTheirInputs) {
  // The bare records keep their numbers and lose only their texts, so these cases test the
  // fallback texts without changing anything else.
  CRenderSliceParams sliceBare = SvSlice();
  sliceBare.m_strInstanceId.clear();
  sliceBare.m_strMetaData.clear();
  sliceBare.m_strUID.clear();  // the UID has no fallback text: it stays empty
  CRenderPanoramaParams panoramaBare = SvPanorama(0);
  panoramaBare.m_strInstanceId.clear();
  panoramaBare.m_strMetaData.clear();
  CPickPointParams pickBare = SvPick();
  pickBare.m_strInstanceId.clear();
  CRenderRavoParams ravoBare;  // no lists: five 8-byte zero counts

  struct Case {
    const char* name;
    const char* kind;
    std::string bytes;
    std::string expected;
  };
  // The fallback for a missing instance is worded differently by record: slice and panorama share
  // one text, the pick has its own, and the volume render writes "InstanceID" and ends with a full
  // stop. They are compared byte for byte, so they must not be unified.
  const Case kCases[] = {
      {"slice", "slice", SvBinary(SvSlice()), SvSliceLines(SvSlice(), kSvInstance, kSvMeta).Text()},
      {"slice, empty texts", "slice", SvBinary(sliceBare),
       SvSliceLines(sliceBare, "InstanceId not defined", kSvDummy).Text()},
      {"panorama, 7 arch points", "panorama", SvBinary(SvPanorama(7)),
       SvPanoramaLines(SvPanorama(7), kSvInstance, kSvMeta).Text()},
      {"panorama, no arch, empty texts", "panorama", SvBinary(panoramaBare),
       SvPanoramaLines(panoramaBare, "InstanceId not defined", kSvDummy).Text()},
      {"pick", "pick", SvBinary(SvPick()), SvPickLines(SvPick(), kSvInstance).Text()},
      {"pick, empty instance", "pick", SvBinary(pickBare), SvPickLines(pickBare, "InstanceData Undefined").Text()},
      {"volume render with every list", "ravo", SvBinary(SvRavo()), SvRavoLines(SvRavo(), kSvInstance, kSvMeta).Text()},
      {"volume render, defaults", "ravo", SvBinary(ravoBare),
       SvRavoLines(ravoBare, "InstanceID not defined.", kSvDummy).Text()},
  };
  for (const Case& c : kCases) EXPECT_EQ(Decode(c.kind, c.bytes), c.expected) << c.name;

  // The fixtures hold what they claim: 7 points, a 3-point tube, and the empty record's size
  // (34 fields of 269 bytes, five counts, two fallback texts).
  EXPECT_EQ(SvPanorama(7).m_arch.m_vecv3ddControlPoints.size(), 7u);
  EXPECT_EQ(SvRavo().m_vecTubes[0].m_controlCurve.Points().size(), 3u);
  // Each text is a 4-byte length followed by its bytes: 23 for "InstanceID not defined." and 21
  // for the metadata. The sum is 269 + 40 + 27 + 25 = 361 bytes.
  EXPECT_EQ(SvBinary(ravoBare).size(), 269u + 5 * 8 + 4 + 23 + 4 + kSvDummy.size());
}

// What Save writes, the library's reader takes back whole, lists and sub-records included.
TEST(RenderParamsSaveLoad, LibraryReaderTakesBackEverySavedRecord) {
  // The reader gives the handle cylinder the implant's position and directions; here it has them.
  CRenderRavoParams in = SvRavo();
  CImplant& implant = in.m_vecImplants[0].implant;
  // Without these three lines the second save would differ from the first in the handle's three
  // vectors, 72 bytes, although nothing is wrong.
  implant.m_handle.v3dtfPosition = implant.v3dtfPosition;
  implant.m_handle.v3dtfMainDirection = implant.v3dtfMainDirection;
  implant.m_handle.v3dtfSubDirection = implant.v3dtfSubDirection;
  // The loader must be told the same form as the saver, here 1 for binary.
  CLoadFromString loader(SvBinary(in), 1);
  CRenderRavoParams out;
  ASSERT_TRUE(out.Load(loader));
  // Nothing may be left over: a reader that skipped a field at the end would still return true.
  EXPECT_EQ(loader.Remaining(), 0u);
  CSaveToString again(1);
  out.Save(again);
  // Comparing the bytes covers all that Save writes. The checks on single members below would also
  // catch an error that Save and Load make in the same way.
  EXPECT_EQ(again.GetString(), SvBinary(in));  // nothing lost or reordered on the way
  ASSERT_EQ(out.m_vecCuboids.size(), 2u);
  EXPECT_EQ(out.m_vecCuboids[1].v3dtfMaxCorner, in.m_vecCuboids[1].v3dtfMaxCorner);
  EXPECT_EQ(out.m_vecCuboids[1].v3dtfMinCorner, in.m_vecCuboids[1].v3dtfMinCorner);
  ASSERT_EQ(out.m_vecTubes.size(), 1u);
  EXPECT_EQ(out.m_vecTubes[0].vecdRadius, (std::vector<double>{0.5, 1.5, 2.5}));
  EXPECT_EQ(out.m_vecImplants.at(0).implant.m_handle.GetMinMainAxis(), -4.1);

  CRenderSliceParams slice;
  CLoadFromString sliceLoader(SvBinary(SvSlice()), 1);
  ASSERT_TRUE(slice.Load(sliceLoader));
  // The metadata holds a zero unit and a comma, so this also shows that the text is not cut at
  // either.
  EXPECT_EQ(slice.m_strMetaData, kSvMeta);
  EXPECT_EQ(slice.m_strUID, SvSlice().m_strUID);
  CRenderPanoramaParams panorama;
  CLoadFromString panoramaLoader(SvBinary(SvPanorama(3)), 1);
  ASSERT_TRUE(panorama.Load(panoramaLoader));
  EXPECT_EQ(panorama.m_arch.m_vecv3ddControlPoints, SvPanorama(3).m_arch.m_vecv3ddControlPoints);
  CPickPointParams pick;
  CLoadFromString pickLoader(SvBinary(SvPick()), 1);
  ASSERT_TRUE(pick.Load(pickLoader));
  // The pick was saved without metadata, so the loaded record holds the fallback text and is not
  // equal to the one that was saved.
  EXPECT_EQ(pick.m_strMetaData, kSvDummy);
}

// Text form: named fields as "name,value" CR LF, vectors still 24 raw bytes.
TEST(RenderParamsSaveText, NamedFieldsAreLinesAndVectorsStayRaw) {
  CRenderSliceParams p;
  p.m_bIsAsync = true;
  p.m_v3dNormal = {1, 2, 3};
  p.m_iWidth = -5;
  p.m_dmmThickness = 0.5;
  CSaveToString saver(0);
  p.Save(saver);
  const std::string text = saver.GetString();
  // Three vectors of 24 bytes stand between the flag and the width. Only the normal is set; the
  // other two are expected as zeros, and 0.0 is stored as eight zero bytes.
  std::string vectors(72, '\0');
  const double normal[3] = {1, 2, 3};
  std::memcpy(vectors.data(), normal, sizeof normal);
  const std::string expectedHead = "m_bIsAsync,true\r\n" + vectors + "m_iWidth,-5\r\nm_iHeight,0\r\nm_uiBinning,0\r\n" +
                                   "m_dmmThickness,0.5\r\n";
  // Only the start is compared as a whole; the fields behind the thickness are left to the search
  // below.
  EXPECT_EQ(text.substr(0, expectedHead.size()), expectedHead);
  // A text field carries its length before the value. The 24 counts the quotes too: 22 characters
  // and 2 quotes.
  EXPECT_NE(text.find("m_strInstanceId,24,\"InstanceId not defined\"\r\n"), std::string::npos) << text;
}

}  // namespace
