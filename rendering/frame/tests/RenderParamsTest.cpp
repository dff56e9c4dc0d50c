/*
 * Checks that binary render request records load into the parameter classes field by field, and
 * that damaged ones are refused. The fixture runs a Python script once, keeps its output files in
 * memory by file stem, and the tests load them through CLoadFromString. Expected values come from
 * small functions of the field number k, so a reader that skips or swaps neighbouring numeric
 * fields gets a wrong number. Other tests cut or patch the same bytes to reach the refusal paths.
 * The last test needs no records and checks how an overlay's colour and show flag are read from
 * XML.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "nodetree/Loader.h"
#include "nodetree/Node.h"
#include "rendering/frame/RenderParams.h"
#include "rendering/frame/tests/FrameTestTools.h"

using namespace frametest;

namespace {

// The values render_records.py gives field k of a record.
bool F(int k) { return k % 2 == 1; }
// Yields a 32-bit 0 or 1 instead of a bool; Flag32(15) is 1.
std::int32_t Flag32(int k) { return k % 2; }
// Negative and larger than a byte: I(2) is -1002, so a read with the wrong width or sign does not
// match.
std::int32_t I(int k) { return -(1000 + k); }
// The top bit is set, so U(7) is 0x80000007, which lies outside the range of a signed 32-bit
// integer.
std::uint32_t U(int k) { return 0x80000000u + static_cast<std::uint32_t>(k); }
// Fits a byte for k up to 155; B(23) is 123.
std::uint8_t B(int k) { return static_cast<std::uint8_t>(100 + k); }
// An eighth is exact in binary, so the tests can compare doubles with EXPECT_EQ; D(9) is 9.125.
double D(int k) { return k + 0.125; }
// The components differ in sign and magnitude, so swapped axes are noticed. V(4) is (4.5, -4.25,
// 10000000004), each exact in a double.
CVector3Dd V(int k) { return {k + 0.5, -(k + 0.25), 1e10 + k}; }

// The hexadecimal digits are in mixed case, so a loader that changed the case would fail the
// comparison.
const std::string kInstance = "CRavoEngine_{0A1B2C3D-4E5F-6a7b-8C9D-0E1F2A3B4C5D}";
// The explicit length of 20 is needed because the text has a zero byte at index 9; without it the
// string would end after "meta,data".
const std::string kMeta("meta,data\0with\\zero,", 20);

class RenderParams : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The records are keyed by file stem, so a file's
  // extension does not matter to the tests. If the script fails, the assertion returns early and
  // the map stays empty.
  static void SetUpTestSuite() {
    if (!orvtest::HaveProgram(orvtest::kPython)) return;  // SetUp names what is missing
    const fs::path dir = orvtest::MakeTempDir("records");
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + Quote(Script("render_records.py")) + " " + Quote(dir)), 0);
    for (const auto& entry : fs::directory_iterator(dir)) s_records[entry.path().stem()] = ReadFile(entry.path());
  }
  void SetUp() override { ORVTEST_REQUIRE_PROGRAM(orvtest::kPython); }
  // Throws std::out_of_range for a name the script did not produce, so a missing record cannot
  // pass as an empty one.
  static const std::string& Record(const std::string& name) { return s_records.at(name); }

  // Loads a record of type T from the text in binary mode.
  template <class T>
  static bool Load(const std::string& text, T& record) {
    // Mode 1 selects the binary form; TextFormLoaderIsRefused passes 0 instead.
    CLoadFromString loader(text, 1);
    return record.Load(loader);
  }

  // Static because googletest builds a new fixture object for each test, while the records are
  // read just once.
  static std::map<std::string, std::string> s_records;
};
std::map<std::string, std::string> RenderParams::s_records;

TEST_F(RenderParams, EmptyRecordsHaveTheirSizes) {
  // An arch adds 24 bytes per control point, three doubles each, so three points give 56 + 72 =
  // 128. The two extra bytes of slice_uid over slice_empty are the characters of its identifier.
  const std::pair<const char*, std::size_t> kSizes[] = {
      {"ravo_empty", 317},    {"pick_empty", 164},     {"slice_empty", 129},
      {"slice_uid", 131},     {"panorama_empty", 56},  {"panorama_arch", 56 + 3 * 24},
  };
  for (const auto& [name, size] : kSizes) EXPECT_EQ(Record(name).size(), size) << name;
  // The five list counts of an empty volume-render record: 8 zero bytes each, then two empty texts.
  EXPECT_EQ(Record("ravo_empty").substr(269), std::string(48, '\0'));
}

// The number passed to each helper is the field's position in the record, so a new field in the
// middle shifts the numbers of those after it, here and in the script.
TEST_F(RenderParams, VolumeRenderRecordLoadsFieldByField) {
  CRenderRavoParams p;
  ASSERT_TRUE(Load(Record("ravo_full"), p));
  EXPECT_EQ(p.m_bIsAsync, F(1));
  EXPECT_EQ(p.m_iWidth, I(2));
  EXPECT_EQ(p.m_iHeight, I(3));
  EXPECT_EQ(p.m_v3dPoi, V(4));
  EXPECT_EQ(p.m_v3dEye, V(5));
  EXPECT_EQ(p.m_v3dUp, V(6));
  EXPECT_EQ(p.m_uiImageResolution, U(7));
  EXPECT_EQ(p.m_iBinning, I(8));
  EXPECT_EQ(p.m_dCastingStep, D(9));
  EXPECT_EQ(p.m_dCastingTerminationValue, D(10));
  EXPECT_EQ(p.m_uiRenderingMethod, U(11));
  EXPECT_EQ(p.m_iProjectionMethod, I(12));
  EXPECT_EQ(p.m_dZoom, D(13));
  EXPECT_EQ(p.m_ddegFovAngle, D(14));
  EXPECT_EQ(p.m_bLightAttn, Flag32(15));
  EXPECT_EQ(p.m_dLightAttn, D(16));
  EXPECT_EQ(p.m_bSpecular, Flag32(17));
  EXPECT_EQ(p.m_dBlendingWeight, D(18));
  EXPECT_EQ(p.m_iWindowWidth, I(19));
  EXPECT_EQ(p.m_iWindowCenter, I(20));
  EXPECT_EQ(p.m_bIsNegative, F(21));
  EXPECT_EQ(p.m_iPlaneCount, I(22));
  EXPECT_EQ(p.m_ucBackgroundColorR, B(23));
  EXPECT_EQ(p.m_ucBackgroundColorG, B(24));
  EXPECT_EQ(p.m_ucBackgroundColorB, B(25));
  EXPECT_EQ(p.m_iShowXYZPlanes, I(26));
  EXPECT_EQ(p.m_dAlpha, D(27));
  EXPECT_EQ(p.m_v3dXYZPlanesPoint, V(28));
  EXPECT_EQ(p.m_v3dXYZPlanesXAxis, V(29));
  EXPECT_EQ(p.m_v3dXYZPlanesYAxis, V(30));
  EXPECT_EQ(p.m_iShowOrientationIndicator, I(31));
  EXPECT_EQ(p.m_crOrientationIndicatorColor, U(32));
  EXPECT_EQ(p.m_iCuttingPlaneIsCt, I(33));
  EXPECT_EQ(p.m_uiMarkFlags, U(34));

  // The size is asserted, not just expected, because the test must stop before it indexes a list
  // that is too short. Looking at element 1 also proves that the reader advanced by the right
  // amount after element 0.
  ASSERT_EQ(p.m_vecCuttingPlanes.size(), 2u);
  EXPECT_EQ(p.m_vecCuttingPlanes[1].v3dNormal, CVector3Dd(1, 0, 0));
  EXPECT_EQ(p.m_vecCuttingPlanes[1].v3dPoint, CVector3Dd(-4, -5, -6));
  ASSERT_EQ(p.m_vecCylinders.size(), 1u);
  EXPECT_EQ(p.m_vecCylinders[0].dRadius, 7.5);
  EXPECT_EQ(p.m_vecCylinders[0].v3dDirection, CVector3Dd(0, 1, 0));
  EXPECT_EQ(p.m_vecCylinders[0].v3dPoint, CVector3Dd(10, 20, 30));

  ASSERT_EQ(p.m_vecImplants.size(), 1u);
  const ImplantPlacementRecord& implant = p.m_vecImplants[0];
  EXPECT_EQ(implant.strImplantId, "Implant-1");
  EXPECT_EQ(implant.implant.v3dtfMainAxis, CVector3Dd(0, 0, 1));
  EXPECT_EQ(implant.implant.iHandleMode, 2);
  EXPECT_EQ(implant.implant.v3dtfPosition, CVector3Dd(0, 1, 2));
  EXPECT_EQ(implant.implant.v3dtfMainDirection, CVector3Dd(0, 0, 1));
  EXPECT_EQ(implant.implant.v3dtfSubDirection, CVector3Dd(1, 0, 0));
  EXPECT_EQ(implant.implant.GetColor(), 0x11223344u);
  EXPECT_TRUE(implant.implant.IsVisible());
  EXPECT_EQ(implant.implant.m_handle.GetMaxMainAxis(), 4.5);
  EXPECT_EQ(implant.implant.m_handle.GetRadius(), 0.25);
  EXPECT_EQ(implant.implant.m_handle.v3dtfPosition, CVector3Dd(0, 1, 2));  // the implant's
  EXPECT_EQ(implant.implant.m_handle.GetColor(), 0x55667788u);
  EXPECT_FALSE(implant.implant.m_handle.IsVisible());

  ASSERT_EQ(p.m_vecCuboids.size(), 2u);
  // For k = 1 the corners are (2, 2, 2) and (-1, -1, -1), the colour is 0xA0B0C0D1 and the cuboid
  // is hidden; for k = 2 it is visible.
  for (int k = 1; k <= 2; ++k) {
    const CCuboid<double>& c = p.m_vecCuboids[k - 1];
    EXPECT_EQ(c.v3dtfMaxCorner, CVector3Dd(k + 1, k + 1, k + 1));
    EXPECT_EQ(c.v3dtfMinCorner, CVector3Dd(-k, -k, -k));
    EXPECT_EQ(c.v3dtfPosition, CVector3Dd(k, 0, 0));
    EXPECT_EQ(c.v3dtfSubDirection, CVector3Dd(0, 0, 1));
    EXPECT_EQ(c.GetColor(), 0xA0B0C0D0u + k);
    EXPECT_EQ(c.IsVisible(), k == 2);
  }
  ASSERT_EQ(p.m_vecTubes.size(), 1u);
  const CTube2& tube = p.m_vecTubes[0];
  ASSERT_EQ(tube.m_controlCurve.Points().size(), 2u);
  EXPECT_EQ(tube.m_controlCurve.Points()[1], CVector3Dd(0, 0, 2));
  EXPECT_EQ(tube.vecdRadius, (std::vector<double>{0.5, 1.5}));
  EXPECT_EQ(tube.m_dwColorControlPoint, 0xFF0000FFu);
  EXPECT_EQ(tube.m_dwColorOther, 0xFF00FF00u);
  EXPECT_EQ(tube.m_tfAccuracy, 0.2);
  EXPECT_EQ(tube.m_tfTension, 0.7);

  EXPECT_EQ(p.m_strInstanceId, kInstance);
  EXPECT_EQ(p.m_strMetaData, kMeta);  // zero bytes and commas arrive unchanged
}

// Field numbers start again at 1 in the pick and slice records. The panorama record uses literal
// values instead.
TEST_F(RenderParams, PickSliceAndPanoramaRecordsLoadFieldByField) {
  CPickPointParams pick;
  ASSERT_TRUE(Load(Record("pick_full"), pick));
  EXPECT_EQ(pick.m_dcanonX, D(1));
  EXPECT_EQ(pick.m_dcanonY, D(2));
  EXPECT_EQ(pick.m_v3dPoi, V(3));
  EXPECT_EQ(pick.m_v3dEye, V(4));
  EXPECT_EQ(pick.m_v3dUp, V(5));
  EXPECT_EQ(pick.m_uiImageResolution, U(6));
  EXPECT_EQ(pick.m_iBinning, I(7));
  EXPECT_EQ(pick.m_dCastingStep, D(8));
  EXPECT_EQ(pick.m_dCastingTerminationValue, D(9));
  EXPECT_EQ(pick.m_iProjectionMethod, I(10));
  EXPECT_EQ(pick.m_dZoom, D(11));
  EXPECT_EQ(pick.m_ddegFovAngle, D(12));
  EXPECT_EQ(pick.m_bLightAttn, Flag32(13));
  EXPECT_EQ(pick.m_dLightAttn, D(14));
  EXPECT_EQ(pick.m_bSpecular, Flag32(15));
  EXPECT_EQ(pick.m_dBlendingWeight, D(16));
  EXPECT_EQ(pick.m_strInstanceId, kInstance);
  EXPECT_EQ(pick.m_strMetaData, kMeta);

  CRenderSliceParams slice;
  ASSERT_TRUE(Load(Record("slice_full"), slice));
  EXPECT_EQ(slice.m_bIsAsync, F(1));
  EXPECT_EQ(slice.m_v3dNormal, V(2));
  EXPECT_EQ(slice.m_v3dVertical, V(3));
  EXPECT_EQ(slice.m_v3dCenter, V(4));
  EXPECT_EQ(slice.m_iWidth, I(5));
  EXPECT_EQ(slice.m_iHeight, I(6));
  EXPECT_EQ(slice.m_uiBinning, U(7));
  EXPECT_EQ(slice.m_dmmThickness, D(8));
  EXPECT_EQ(slice.m_dImagingAreaWidth, D(9));
  EXPECT_EQ(slice.m_dImagingAreaHeight, D(10));
  EXPECT_EQ(slice.m_iInterpolationType, I(11));
  EXPECT_EQ(slice.m_uiAddSliceMarking, U(12));
  EXPECT_EQ(slice.m_strUID, "A1");
  EXPECT_EQ(slice.m_strInstanceId, kInstance);
  EXPECT_EQ(slice.m_strMetaData, kMeta);

  CRenderPanoramaParams panorama;
  ASSERT_TRUE(Load(Record("panorama_full"), panorama));
  EXPECT_EQ(panorama.m_v3dUp, CVector3Dd(1.5, -2.5, 3.5));
  EXPECT_EQ(panorama.m_dmmImageHeight, 60.25);
  EXPECT_EQ(panorama.m_dmmThickness, 12.5);
  EXPECT_EQ(panorama.m_ipixelImageWidth, -640);
  EXPECT_EQ(panorama.m_arch.m_vecv3ddControlPoints,
            (std::vector<CVector3Dd>{{-30, 10, 5}, {0, 40, 5.5}, {30, 10, 6}}));
  EXPECT_EQ(panorama.m_arch.m_tfAccuracy, 0.1);  // as constructed
  EXPECT_EQ(panorama.m_arch.m_tfTension, 0.5);
  EXPECT_EQ(panorama.m_strInstanceId, kInstance);
  EXPECT_EQ(panorama.m_strMetaData, kMeta);
}

// Every record cut short at any length is refused; the whole record loads.
TEST_F(RenderParams, TruncatedRecordsAreRefusedAtEveryLength) {
  // The wrappers give the different record types one signature. Each call loads into a new object,
  // so nothing from a longer cut can hide a failure in a shorter one. The empty volume record ends
  // in zero bytes, which catches a reader that treats missing bytes as zero.
  const std::pair<const char*, std::function<bool(const std::string&)>> kReaders[] = {
      {"ravo_full", [](const std::string& t) { CRenderRavoParams p; return Load(t, p); }},
      {"ravo_empty", [](const std::string& t) { CRenderRavoParams p; return Load(t, p); }},
      {"pick_full", [](const std::string& t) { CPickPointParams p; return Load(t, p); }},
      {"slice_full", [](const std::string& t) { CRenderSliceParams p; return Load(t, p); }},
      {"panorama_full", [](const std::string& t) { CRenderPanoramaParams p; return Load(t, p); }},
  };
  for (const auto& [name, load] : kReaders) {
    const std::string& full = Record(name);
    EXPECT_TRUE(load(full)) << name;
    // Starts with the empty text and stops one byte short of the whole record. The assertion ends
    // the test at the first accepted cut, which keeps the output short.
    for (std::size_t length = 0; length < full.size(); ++length)
      ASSERT_FALSE(load(full.substr(0, length))) << name << " cut to " << length;
  }
}

// Counts and lengths larger than the rest of the record are refused before anything is read.
TEST_F(RenderParams, HostileCountsAreRefused) {
  // Takes the text by value, so the shared record stays as it was. The low bytes of the value are
  // copied, which relies on a little-endian machine: the value 1 in 4 bytes becomes 01 00 00 00.
  // The caller keeps at + bytes within the text.
  auto patched = [](std::string text, std::size_t at, std::uint64_t value, std::size_t bytes) {
    std::memcpy(text.data() + at, &value, bytes);
    return text;
  };
  const std::string& ravo = Record("ravo_empty");  // counts at 269 + 8 k, texts at 309 and 313
  struct Case {
    std::string text;
    const char* what;
  };
  // A count of 2^64 - 1 wraps around in 64 bits when multiplied by an element size, while 2^40
  // does not, so both kinds of size check are exercised. The last case claims one byte at offset
  // 313, where the length itself takes the final four bytes of the record.
  const Case kRavoCases[] = {
      {patched(ravo, 269, ~0ull, 8), "cutting planes 2^64 - 1"},
      {patched(ravo, 277, 1ull << 40, 8), "cylinders 2^40"},
      {patched(ravo, 285, 1, 8), "one implant, none there"},
      {patched(ravo, 293, 1, 8), "one cuboid, none there"},
      {patched(ravo, 301, 1, 8), "one tube, none there"},
      {patched(ravo, 309, 0xFFFFFFFFu, 4), "instance length 2^32 - 1"},
      {patched(ravo, 313, 1, 4), "metadata length 1"},
  };
  for (const Case& c : kRavoCases) {
    CRenderRavoParams p;
    EXPECT_FALSE(Load(c.text, p)) << c.what;
  }
  CRenderPanoramaParams panorama;
  // Offset 48 leaves only eight of the 56 bytes, far less than the claimed 2^32 - 1.
  EXPECT_FALSE(Load(patched(Record("panorama_empty"), 48, 0xFFFFFFFFu, 4), panorama));
  // A tube whose point count claims more than the record holds.
  std::string tube = Record("ravo_full");
  // Counts back from the end: two text lengths and the texts, then the 96 bytes of the only tube.
  // Those are its point count, two points, its radius count, two radii, two colours and two
  // doubles.
  const std::size_t tubeAt = tube.size() - 8 - kInstance.size() - kMeta.size() - (4 + 48 + 4 + 16 + 8 + 16);
  // Confirms that the offset really hits the point count, which is 2. If the record layout
  // changes, this fails instead of the patch landing on some other field.
  ASSERT_EQ(tube.substr(tubeAt, 4), std::string("\x02\0\0\0", 4));
  CRenderRavoParams p;
  // At 24 bytes a point this count needs far more than 32 bits can express, so a size computed in
  // 32 bits would wrap.
  EXPECT_FALSE(Load(patched(tube, tubeAt, 0x7FFFFFFF, 4), p));
}

// Load must return false for a loader in the text form, whatever bytes it holds.
TEST_F(RenderParams, TextFormLoaderIsRefused) {
  CLoadFromString loader(Record("slice_empty"), 0);
  CRenderSliceParams slice;
  EXPECT_FALSE(slice.Load(loader));
}

// The show flag and colour of an element: defaults for what is missing, "0X" hexadecimal and a
// leading 0 octal (C automatic base), any non-zero decimal show value shows.
TEST(OverlaySwitch, FromNodeReadsColourAndShowWithDefaults) {
  struct Case {
    const char* xml;
    std::uint32_t colour;
    bool show;
  };
  // Covers a missing element, an element without a value attribute, and the number bases: "010"
  // reads as 8 and "0X80ff0010" as hexadecimal.
  const Case kCases[] = {
      {"<Switch/>", 0xFFFFFFFFu, true},
      {"<Switch><uirgbaColor/><bShow/></Switch>", 0xFFFFFFFFu, true},
      {"<Switch><uirgbaColor value=\"0X80ff0010\"/><bShow value=\"0\"/></Switch>", 0x80FF0010u, false},
      {"<Switch><uirgbaColor value=\"255\"/><bShow value=\"2\"/></Switch>", 255u, true},
      {"<Switch><uirgbaColor value=\"010\"/><bShow value=\"-1\"/></Switch>", 8u, true},
  };
  for (const Case& c : kCases) {
    std::istringstream in(c.xml);
    const CNode node(in);
    COpenGLDisplayList overlay;
    // The overlay starts with a colour that no case expects and with the opposite visibility, so a
    // FromNode that left either one untouched would fail.
    overlay.SetColor(0x12345678u);
    overlay.SetVisible(!c.show);
    COverlaySwitch::FromNode(overlay, node);
    EXPECT_EQ(overlay.GetColor(), c.colour) << c.xml;
    EXPECT_EQ(overlay.IsVisible(), c.show) << c.xml;
  }
}

}  // namespace
