// "RenderImage" and "RenderRavo": on an engine of this process whose queue starts no jobs (what
// the commands write onto the engine and what they queue stay there to be read), and through the
// exports of libRavoE.so in a forked child for the rendered pixels and the finished event.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/LoadVolumeParams.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/tests/ExportTestTools.h"
#include "rendering/frame/RavoDFunctions.h"

namespace {

using enginetest::CEventSink;
using enginetest::ReplyOf;
using enginetest::Value;

// Replies carry numbers as decimal text, so a refusal is compared as a string: 4294967295 is 2^32
// - 1, what -1 becomes as an unsigned 32-bit integer.
const std::string kRcRefused = "4294967295";

// Path and "value" attribute of each node of a "RenderImage" request, in order.
using CRcValues = std::vector<std::pair<std::string, std::string>>;

// The pairs can only set "value" attributes. The edit runs after all of them, for what a pair
// can't express: a node without any attribute, or an attribute of another name. The metadata
// travels beside the node in m_strData2, not inside it.
std::string RcParam(const CRcValues& values, const std::string& metaData = "",
                    const std::function<void(CNode&)>& edit = {}) {
  CNode node("RenderImage");
  for (const auto& [path, value] : values) node.GetOrCreatePath(path).Attribute("value").AssignValue(value);
  if (edit) edit(node);
  CXmlBin param;
  param.SetNode(node);
  param.m_strData2 = metaData;
  return param.SaveToString();
}

// A request of the image type for the engine, 64 x 48, looking along +y at the middle of the
// demo volume; bIsAsync only when given.
CRcValues RcBasic(const std::string& id, std::uint32_t uiType, const char* pszAsync = "1") {
  // The eye lies 60 before the point of interest on y (-42 against 18) and agrees with it in x and
  // z, which makes the view direction +y with z as up.
  CRcValues values = {{"strInstanceId", id},
                      {"uiImageType", std::to_string(uiType)},
                      {"ImageSize/iWidth", "64"},
                      {"ImageSize/iHeight", "48"},
                      {"Attitude/v3ddPoi", "20,18,15"},
                      {"Attitude/v3ddEye", "20,-42,15"},
                      {"Attitude/v3ddUp", "0,0,1"}};
  // A null leaves the node out, while an empty string adds a node with an empty value. The two are
  // read differently: no node means asynchronous, "" means at once.
  if (pszAsync) values.emplace_back("bIsAsync", pszAsync);
  return values;
}

// Takes the base list by value, so the caller's list stays as it was. A known path gets the new
// value at its old position, an unknown one is appended: {"ImageSize/iWidth", "31"} on a basic
// request turns 64 into 31 and leaves the height at 48.
CRcValues RcWith(CRcValues values, const CRcValues& more) {
  for (const auto& [path, value] : more) {
    bool replaced = false;
    for (auto& entry : values)
      if (entry.first == path) entry.second = value, replaced = true;
    if (!replaced) values.emplace_back(path, value);
  }
  return values;
}


// Everything a volume request writes onto the engine.
struct CRcVolumeState {
  // Everything starts at zero or empty, so an expected state has to name just the fields that
  // differ from that. The window size and the camera are not part of the snapshot; tests that
  // depend on them compare them separately.
  int resolution = 0;
  double step = 0, termination = 0;
  int method = 0, projection = 0;
  double zoom = 0, fov = 0;
  int lightAttn = 0, specular = 0;
  double lightAttnValue = 0, blending = 0;
  int windowWidth = 0, windowCenter = 0;
  double background[3] = {0, 0, 0};
  std::vector<CRayCutPlane> planes;
  // Kept apart from the list because the engine has its own flag for it; the tests expect it true
  // exactly when at least one plane was passed.
  bool planesSet = false;
  int planesAreCt = 0;
  CRavoOverlaySettings overlay;
  std::uint32_t markFlags = 0;

  // Copies by value, planes and overlay included, so a snapshot taken before a request still shows
  // the old state afterwards. The values come from two places: most from m_ravoparam, while
  // resolution, blending weight, overlay, mark flags and the planes flag sit on the engine itself.
  static CRcVolumeState Of(CRavoEngine& e) {
    const TeskRavoParam& p = e.m_ravoparam;
    CRcVolumeState s;
    s.resolution = e.m_iHighResolution;
    s.step = p.castingStep;
    s.termination = p.castingTerminationValue;
    s.method = p.ravoctValInterpMethod;
    s.projection = p.ravoprojectionMethod;
    s.zoom = p.zoom;
    s.fov = p.fovy;
    s.lightAttn = p.ravolightAttn;
    s.specular = p.ravospecular;
    s.lightAttnValue = p.lightAttn1;
    s.blending = e.m_rgbSetting.GetBlendingWeight();
    // The sign of the width carries the negative-image flag: a width of 501 with bIsNegative set
    // is held as -501.
    s.windowWidth = p.sliceWW;
    s.windowCenter = p.sliceWL;
    s.background[0] = p.backGroundR;
    s.background[1] = p.backGroundG;
    s.background[2] = p.backGroundB;
    s.planes = p.vecArbPlates;
    s.planesSet = e.m_bCuttingPlanesSet;
    s.planesAreCt = p.ravocuttingPlaneIsCT;
    s.overlay = e.m_overlay;
    s.markFlags = e.m_uiMarkFlags;
    return s;
  }
};

void RcExpectSamePlanes(const std::vector<CRayCutPlane>& a, const std::vector<CRayCutPlane>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(std::memcmp(a[i].point, b[i].point, sizeof a[i].point), 0) << "plane " << i;
    EXPECT_EQ(std::memcmp(a[i].normal, b[i].normal, sizeof a[i].normal), 0) << "plane " << i;
    EXPECT_EQ(a[i].enabled, b[i].enabled) << "plane " << i;
  }
}

// Floating-point fields are compared exactly, without a tolerance, so an expected value must be
// computed the way the engine computes it, down to float or double. EXPECT is used throughout so
// that one run reports each differing field.
void RcExpectState(const CRcVolumeState& actual, const CRcVolumeState& expected) {
  EXPECT_EQ(actual.resolution, expected.resolution);
  EXPECT_EQ(actual.step, expected.step);
  EXPECT_EQ(actual.termination, expected.termination);
  EXPECT_EQ(actual.method, expected.method);
  EXPECT_EQ(actual.projection, expected.projection);
  EXPECT_EQ(actual.zoom, expected.zoom);
  EXPECT_EQ(actual.fov, expected.fov);
  EXPECT_EQ(actual.lightAttn, expected.lightAttn);
  EXPECT_EQ(actual.specular, expected.specular);
  EXPECT_EQ(actual.lightAttnValue, expected.lightAttnValue);
  EXPECT_EQ(actual.blending, expected.blending);
  EXPECT_EQ(actual.windowWidth, expected.windowWidth);
  EXPECT_EQ(actual.windowCenter, expected.windowCenter);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(actual.background[i], expected.background[i]) << "colour " << i;
  RcExpectSamePlanes(actual.planes, expected.planes);
  EXPECT_EQ(actual.planesSet, expected.planesSet);
  EXPECT_EQ(actual.planesAreCt, expected.planesAreCt);
  EXPECT_EQ(actual.overlay.v3ddPlaneCenter, expected.overlay.v3ddPlaneCenter);
  EXPECT_EQ(actual.overlay.v3ddPlaneAxisX, expected.overlay.v3ddPlaneAxisX);
  EXPECT_EQ(actual.overlay.v3ddPlaneAxisY, expected.overlay.v3ddPlaneAxisY);
  EXPECT_EQ(actual.overlay.dPlaneAlpha, expected.overlay.dPlaneAlpha);
  EXPECT_EQ(actual.overlay.iShowXyzPlanes, expected.overlay.iShowXyzPlanes);
  EXPECT_EQ(actual.overlay.iOrientationIndicator, expected.overlay.iOrientationIndicator);
  EXPECT_EQ(actual.overlay.crOrientationIndicatorColor, expected.overlay.crOrientationIndicatorColor);
  EXPECT_EQ(actual.markFlags, expected.markFlags);
}

// The state of a volume request without any "Ravo" value (rendering method as given).
CRcVolumeState RcDefaults(int iMethod) {
  // What is not set here stays zero: projection, light attenuation, specular, background, planes
  // and mark flags. The method is a parameter because mark flags can make the engine store another
  // one than was asked for.
  CRcVolumeState s;
  s.resolution = 256;
  s.step = 1.0;
  s.termination = 0.1;
  s.method = iMethod;
  s.zoom = 2000;
  s.fov = 80;
  s.blending = 0.8;
  s.windowWidth = 2100;
  s.windowCenter = 1050;
  s.overlay.v3ddPlaneAxisX = {1, 0, 0};
  s.overlay.v3ddPlaneAxisY = {0, 1, 0};
  s.overlay.dPlaneAlpha = 0.5;
  s.overlay.crOrientationIndicatorColor = 0x7F7F7F00u;
  return s;
}

// A "RenderRavo" record, written field by field as the caller writes it (flags 1 byte, integers
// 4, doubles 8, vectors 3 doubles, list counts 8, texts a 32-bit length and the bytes).
struct CRcRavoRecord {
  // The defaults describe the same image as a basic "RenderImage" request without "Ravo" values:
  // same size, camera, resolution, window and zoom. The export test relies on this when it expects
  // equal pixels from both commands, so a default changed here has to change in RcBasic or
  // RcDefaults too.
  bool bIsAsync = true;
  std::int32_t iWidth = 64, iHeight = 48;
  CVector3D<double> poi{20, 18, 15}, eye{20, -42, 15}, up{0, 0, 1};
  std::uint32_t uiImageResolution = 256;
  std::int32_t iBinning = 0;
  double dCastingStep = 1, dCastingTerminationValue = 0.1;
  std::uint32_t uiRenderingMethod = 0;
  std::int32_t iProjectionMethod = 0;
  double dZoom = 2000, ddegFovAngle = 80;
  std::int32_t bLightAttn = 0;
  double dLightAttn = 0;
  std::int32_t bSpecular = 0;
  double dBlendingWeight = 0.8;
  std::int32_t iWindowWidth = 2100, iWindowCenter = 1050;
  bool bIsNegative = false;
  // Written as a field of its own and not derived from the planes vector. The record test sends 9
  // here along with two planes and expects two.
  std::int32_t iPlaneCount = 0;
  std::uint8_t rgb[3] = {0, 0, 0};
  std::int32_t iShowXYZPlanes = 0;
  double dAlpha = 0.5;
  CVector3D<double> planesPoint{0, 0, 0}, planesXAxis{1, 0, 0}, planesYAxis{0, 1, 0};
  std::int32_t iShowOrientationIndicator = 0;
  std::uint32_t crOrientationIndicatorColor = 0x7F7F7F00u;
  std::int32_t iCuttingPlaneIsCt = 0;
  std::uint32_t uiMarkFlags = 0;
  // Normal first, then the point on the plane. The size must be a multiple of six, because Text()
  // derives the count by integer division but writes out each double.
  std::vector<double> planes;     // six doubles each
  std::vector<double> cylinders;  // seven doubles each
  std::string instanceId, metaData;

  // The order of the calls below is the record's layout, and the declared type of each field gives
  // its width. Changing int32_t to int64_t on a field, or swapping two puts, shifts every byte
  // that follows. Writing value by value keeps the struct's padding out of the record.
  std::string Text() const {
    std::string out;
    // Writes sizeof x bytes of whatever type arrives, in the machine's own byte order. A plain 0
    // would therefore give 4 bytes, which is why the counts below are cast to a fixed width first.
    auto put = [&](const auto& x) { out.append(reinterpret_cast<const char*>(&x), sizeof x); };
    auto vector = [&](const CVector3D<double>& v) { put(v.x), put(v.y), put(v.z); };
    auto text = [&](const std::string& t) {
      // The length stands in front and no terminator follows, so texts with zero bytes inside
      // survive: "meta\0data" is written as 9 and then its nine bytes.
      put(static_cast<std::uint32_t>(t.size()));
      out += t;
    };
    put(bIsAsync), put(iWidth), put(iHeight);
    vector(poi), vector(eye), vector(up);
    put(uiImageResolution), put(iBinning), put(dCastingStep), put(dCastingTerminationValue);
    put(uiRenderingMethod), put(iProjectionMethod), put(dZoom), put(ddegFovAngle);
    put(bLightAttn), put(dLightAttn), put(bSpecular), put(dBlendingWeight);
    put(iWindowWidth), put(iWindowCenter), put(bIsNegative), put(iPlaneCount);
    put(rgb[0]), put(rgb[1]), put(rgb[2]);
    put(iShowXYZPlanes), put(dAlpha);
    vector(planesPoint), vector(planesXAxis), vector(planesYAxis);
    put(iShowOrientationIndicator), put(crOrientationIndicatorColor), put(iCuttingPlaneIsCt), put(uiMarkFlags);
    // Twelve doubles give a count of 2. With thirteen the count would still be 2, but the loop
    // would write the extra double and the cylinder count would be read from the wrong place.
    put(static_cast<std::uint64_t>(planes.size() / 6));
    for (const double d : planes) put(d);
    put(static_cast<std::uint64_t>(cylinders.size() / 7));
    for (const double d : cylinders) put(d);
    // Three counts of zero, 24 bytes in all, with no elements after them. They have to be there,
    // since the texts that follow are found by position.
    for (int list = 0; list < 3; ++list) put(std::uint64_t{0});  // implants, cuboids, tubes
    text(instanceId);
    text(metaData);
    return out;
  }
};

// An edit giving the node "Ravo/Marking/Airway" the attribute bShow.
std::function<void(CNode&)> RcAirwayShow(const char* value) {
  // The lambda keeps the pointer, not a copy of the text, so the argument must outlive the edit;
  // the tests pass string literals. The flag is an attribute of the Airway node itself, which is
  // why it needs an edit and not a path and value pair.
  return [value](CNode& node) { node.GetOrCreatePath("Ravo/Marking/Airway").Attribute("bShow").AssignValue(value); };
}

// True when the name starts with the prefix and at least one character follows, all of them digits
// or minus signs. "Ravo_12" passes for "Ravo_"; "Ravo_" alone and "Ravo_1a" do not. The position
// of a minus sign is not checked.
bool RcIsJobName(const std::string& name, const std::string& prefix) {
  if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) return false;
  const std::string number = name.substr(prefix.size());
  return number.find_first_not_of("-0123456789") == std::string::npos;
}

class RenderCommand : public enginetest::CEngineTest {
 protected:
  void SetUp() override {
    CEngineTest::SetUp();
    // Has to follow the base SetUp, which provides m_pEngine. With the loop stopped, jobs stay in
    // the queue, so the tests can count and name them without racing a worker.
    m_pEngine->ShutDownEventLoop();
  }
  // The demo volume loaded on this thread.
  void Load() {
    // Calls the engine's loading function directly and not through a queued job, as nothing would
    // start one here. A failed ASSERT returns from Load alone, so a test then continues without a
    // volume and fails at its own checks.
    CLoadVolumeParams p = enginetest::LoadParams(enginetest::DemoTask(40, 36, 30) / "CT_0.vol", m_strId);
    ASSERT_EQ(m_pEngine->InsiderLoadVolume2(&p), 0);
  }
  // One round trip: builds the request, runs the command and hands back the reply's node. Tests
  // that look at the reply's metadata parse the text themselves, because the node does not hold
  // it.
  CNode Image(const CRcValues& values, const std::function<void(CNode&)>& edit = {}) {
    return ReplyOf(m_functions.RenderImage(RcParam(values, "", edit)));
  }
  std::vector<std::string> Queued() { return m_pEngine->GetQueuedJobNames(); }

  orvtest::ScopedRegistry m_registry;
  CRavoDFunctions m_functions;
};

// Sends each value different from its default, then asks again with less. Any value left over from
// the first request would show up in the second comparison.
TEST_F(RenderCommand, VolumeValuesReachTheEngineAndMissingOnesTakeTheirDefaults) {
  const CRcValues all = RcWith(RcBasic(m_strId, 1), {{"Ravo/uiImageResolution", "512"},
                                                     {"Ravo/iBinning", "1"},
                                                     {"Ravo/dCastingStep", "0.5"},
                                                     {"Ravo/dCastingTerminationValue", "0.25"},
                                                     {"Ravo/uiRenderingMethod", "3"},
                                                     {"Ravo/iProjectionMethod", "1"},
                                                     {"Ravo/dZoom", "300.5"},
                                                     {"Ravo/ddegFovAngle", "45.5"},
                                                     {"Ravo/LightAttenuation/bLightAttn", "7"},
                                                     {"Ravo/LightAttenuation/dLightAttn", "0.75"},
                                                     {"Ravo/Specular/bSpecular", "1"},
                                                     {"Ravo/dBlendingWeight", "0.25"},
                                                     {"Ravo/Grayscale/iWindowWidth", "501"},
                                                     {"Ravo/Grayscale/iWindowCenter", "1000"},
                                                     {"Ravo/Grayscale/bIsNegative", "1"},
                                                     {"Ravo/Cut/iCuttingPlaneIsCt", "1"},
                                                     {"Ravo/Background/BgColor0", "10,20,30"},
                                                     {"Ravo/Overlay/Indicators/XYZPlanes/bShow", "1"},
                                                     {"Ravo/Overlay/Indicators/XYZPlanes/dAlpha", "0.25"},
                                                     {"Ravo/Overlay/Indicators/XYZPlanes/v3ddPoi", "1.5,2,3"},
                                                     {"Ravo/Overlay/Indicators/XYZPlanes/v3ddXAxis", "0,2,0"},
                                                     {"Ravo/Overlay/Indicators/XYZPlanes/v3ddYAxis", "0,0,3"},
                                                     {"Ravo/Overlay/Indicators/OrientationIndicator/iShow", "2"},
                                                     {"Ravo/Overlay/Indicators/OrientationIndicator/crColor",
                                                      "0X11223344"}});
  // Without a volume the volume job is refused, after the state has been written.
  EXPECT_EQ(Value(Image(all, RcAirwayShow("1")), "ulReturnValue"), kRcRefused);
  CRcVolumeState expected;
  // The request asks for 512 with iBinning 1 and 256 is stored: one binning step halves the
  // resolution.
  expected.resolution = 256;
  expected.step = 0.5;
  expected.termination = 0.25;
  expected.method = 3;
  expected.projection = 1;
  expected.zoom = 300.5;
  expected.fov = 45.5;
  // The request sends 7; the engine keeps a plain on/off value, so any non-zero number is expected
  // back as 1.
  expected.lightAttn = 1;
  expected.specular = 1;
  expected.lightAttnValue = 0.75;  // slice binning 1 before a load
  expected.blending = 0.25;
  expected.windowWidth = -501;
  expected.windowCenter = 1000;
  // The division is done in float and then widened to double. Written as 10.0 / 255.0 it would be
  // a slightly different number, and the exact comparison would fail.
  expected.background[0] = 10.0f / 255.0f;
  expected.background[1] = 20.0f / 255.0f;
  expected.background[2] = 30.0f / 255.0f;
  expected.planesAreCt = 1;
  expected.overlay.v3ddPlaneCenter = {1.5, 2, 3};
  // Axes are stored with length 1: 0,2,0 becomes 0,1,0 and 0,0,3 becomes 0,0,1. The centre is a
  // position and is kept as sent.
  expected.overlay.v3ddPlaneAxisX = {0, 1, 0};
  expected.overlay.v3ddPlaneAxisY = {0, 0, 1};
  expected.overlay.dPlaneAlpha = 0.25;
  expected.overlay.iShowXyzPlanes = 1;
  expected.overlay.iOrientationIndicator = 2;
  expected.overlay.crOrientationIndicatorColor = 0x11223344u;
  expected.markFlags = 1;
  RcExpectState(CRcVolumeState::Of(*m_pEngine), expected);
  EXPECT_EQ(m_pEngine->m_ravoparam.resolutionChanged, 1);

  // No "Ravo" node: every value falls back to its default, not to the previous request's. The
  // mark flags are this request's before the rendering method is chosen: the previous request's
  // airway marking no longer turns 0 into 6.
  SCOPED_TRACE("no Ravo node");
  EXPECT_EQ(Value(Image(RcBasic(m_strId, 1)), "ulReturnValue"), kRcRefused);
  RcExpectState(CRcVolumeState::Of(*m_pEngine), RcDefaults(0));

  // A node without a "value" attribute takes the default too; an empty value does not.
  Image(RcWith(RcBasic(m_strId, 1), {{"Ravo/dZoom", ""}}), [](CNode& node) {
    node.GetOrCreatePath("Ravo/dBlendingWeight");
    // An attribute of another name must not be taken for the value: the resolution has to come out
    // as 256, not 64.
    node.GetOrCreatePath("Ravo/uiImageResolution").Attribute("other").AssignValue("64");
  });
  const CRcVolumeState s = CRcVolumeState::Of(*m_pEngine);
  // The empty text reads as 0, which is then raised to the smallest zoom, 1. Had the default been
  // taken, this would be 2000.
  EXPECT_EQ(s.zoom, 1.0);
  EXPECT_EQ(s.blending, 0.8);
  EXPECT_EQ(s.resolution, 256);
}

TEST_F(RenderCommand, AsynchronousUnlessBIsAsyncReadsZeroAndAnEmptyValueIsNoDefault) {
  // Image type 0 tells the two paths apart: queued, it is nothing to do (0, no job name); at once,
  // it is an unknown type (4294967295, no image values, no metadata).
  const struct {
    const char* async;  // null: no node
    // The value is read as a number and tested for non-zero: " 2" gives 2 despite the blank and is
    // asynchronous, while "" and "no" give 0 and run at once.
    bool bAsync;
  } cases[] = {{nullptr, true}, {"1", true}, {" 2", true}, {"", false}, {"0", false}, {"no", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.async ? std::string("\"") + c.async + "\"" : std::string("no node"));
    CXmlBin reply;
    // Parsed into a CXmlBin and not through ReplyOf, because the check on m_strData2 needs the
    // whole reply. A refused request does not hand the caller's metadata back, unlike a successful
    // synchronous one.
    reply.LoadFromText(m_functions.RenderImage(RcParam(RcBasic(m_strId, 0, c.async), "caller's data")));
    const CNode node = reply.GetNode();
    EXPECT_EQ(Value(node, "ulReturnValue"), c.bAsync ? "0" : kRcRefused);
    EXPECT_EQ(Value(node, "strThreadId"), "");
    EXPECT_EQ(Value(node, "strErrorString"), "");
    EXPECT_EQ(Value(node, "strInstanceId"), "");
    EXPECT_EQ(node.FindChild("pucImage"), nullptr);
    EXPECT_EQ(node.FindChild("iWidth"), nullptr);
    EXPECT_EQ(reply.m_strData2, "");
  }
  EXPECT_TRUE(Queued().empty());

  // At once, no type but exactly 1 renders a volume and the slice types have no synchronous
  // render here: each is refused without image values.
  for (const std::uint32_t uiType : {17u, 3u, 2u, 4u, 8u, 14u}) {
    SCOPED_TRACE(uiType);
    // 17 is 16 | 1 and 3 is 2 | 1, so both contain the volume's bit and are refused all the same.
    // 2, 4 and 8 are single slices, and 14 is all three of them.
    const CNode node = Image(RcBasic(m_strId, uiType, "0"));
    EXPECT_EQ(Value(node, "ulReturnValue"), kRcRefused);
    EXPECT_EQ(Value(node, "strThreadId"), "");
    EXPECT_EQ(node.FindChild("pucImage"), nullptr);
  }
  EXPECT_TRUE(Queued().empty());
}

// Each case is judged against the engine's own setter: the request is sent and its result saved,
// then the planes it should have meant go through SetRavoCuttingPlanes and the two stored forms
// are compared. The test thus needs no knowledge of how the engine keeps a plane.
TEST_F(RenderCommand, CuttingPlanesAreReadUpToTheCountAndTheFirstMissingPlane) {
  const CRcValues planes[3] = {
      {{"Ravo/Cut/Plane0/v3ddNormal", "0.5,0.25"}, {"Ravo/Cut/Plane0/v3ddPosition", "1,2,3"}},
      {{"Ravo/Cut/Plane1/v3ddNormal", "0,1,0"}, {"Ravo/Cut/Plane1/v3ddPosition", "4,5,6"}},
      {{"Ravo/Cut/Plane2/v3ddNormal", "0,0,-1"}, {"Ravo/Cut/Plane2/v3ddPosition", "7,8,9.5"}},
  };
  // The planes as the request means them: six doubles each, a missing component 0.
  const std::vector<double> lists[3] = {{0.5, 0.25, 0, 1, 2, 3}, {0, 1, 0, 4, 5, 6}, {0, 0, -1, 7, 8, 9.5}};
  const struct {
    const char* count;  // null: no node
    // "present" lists the plane nodes put into the request, "used" those expected on the engine.
    // With count 3 and planes 0 and 2, reading ends at the absent Plane1, so Plane2 is not used.
    // Without Plane0 nothing is read at all, a negative count gives none, and "1x" counts as 1.
    std::vector<int> present, used;
  } cases[] = {
      {"3", {0, 2}, {0}},       {"2", {0, 1, 2}, {0, 1}}, {"3", {0, 1, 2}, {0, 1, 2}}, {"0", {0, 1}, {}},
      {nullptr, {0, 1}, {}},    {"2", {1, 2}, {}},        {"-4", {0}, {}},            {"1x", {0, 1}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.count ? c.count : "no count") + " with " + std::to_string(c.present.size()) +
                 " plane nodes");
    CRcValues values = RcWith(RcBasic(m_strId, 1), {{"Ravo/Cut/iCuttingPlaneIsCt", "1"}});
    if (c.count) values.emplace_back("Ravo/Cut/iPlaneCount", c.count);
    for (const int i : c.present) values = RcWith(values, planes[i]);
    Image(values);
    // Must be taken before the setter call below, which overwrites the same planes on the same
    // engine.
    const CRcVolumeState read = CRcVolumeState::Of(*m_pEngine);

    std::vector<double> expected;
    for (const int i : c.used) expected.insert(expected.end(), lists[i].begin(), lists[i].end());
    const int n = static_cast<int>(c.used.size());
    // With no planes expected, the count is 0 and the pointer null, which the setter accepts and
    // which empties the list. The last argument matches the request's iCuttingPlaneIsCt.
    ASSERT_EQ(::SetRavoCuttingPlanes(m_strId, n, n ? expected.data() : nullptr, 1), 0);
    const CRcVolumeState reference = CRcVolumeState::Of(*m_pEngine);
    EXPECT_EQ(read.planes.size(), c.used.size());
    RcExpectSamePlanes(read.planes, reference.planes);
    EXPECT_EQ(read.planesSet, n > 0);
    EXPECT_EQ(read.planesAreCt, 1);
  }
}

TEST_F(RenderCommand, BackgroundTakesThreeFieldsAndTheLowByteOfEach) {
  const struct {
    const char* text;  // null: no node
    // Fields are cut at commas and each is read as an integer of which the low byte stays: 256 is
    // 0x100 and gives 0, -1 gives 255. Text after the digits is ignored ("34x" is 34), a field
    // without digits is 0, and a fourth field is dropped.
    unsigned char r, g, b;
  } cases[] = {
      {"255", 255, 0, 0},         {"1,2,3,4", 1, 2, 3},    {nullptr, 0, 0, 0},      {"", 0, 0, 0},
      {"256,-1,7", 0, 255, 7},    {" 12, 34x,y", 12, 34, 0}, {",,128", 0, 0, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no node");
    CRcValues values = RcBasic(m_strId, 1);
    if (c.text) values.emplace_back("Ravo/Background/BgColor0", c.text);
    // Puts a colour on the engine that no case expects. Without it, a request that wrote no
    // background at all could pass the cases that expect black.
    ASSERT_EQ(::SetRavoBackgroundColor(m_strId, 99, 99, 99), 0);
    Image(values);
    const CRcVolumeState read = CRcVolumeState::Of(*m_pEngine);
    ASSERT_EQ(::SetRavoBackgroundColor(m_strId, c.r, c.g, c.b), 0);
    const CRcVolumeState reference = CRcVolumeState::Of(*m_pEngine);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read.background[i], reference.background[i]) << "colour " << i;
  }
}

TEST_F(RenderCommand, IndicatorColourReadsInAnyBaseAndMarkingIsTheAirwayAttribute) {
  const struct {
    const char* text;  // null: no node
    // The prefix decides the base: 0x or 0X is hexadecimal, a leading 0 octal (so "010" is 8),
    // anything else decimal. 2139062016 is 0x7F7F7F00 written in decimal. An empty value reads as
    // 0, whereas an absent node takes the default colour.
    std::uint32_t colour;
  } colours[] = {
      {"2139062016", 0x7F7F7F00u}, {"0X7F7F7F00", 0x7F7F7F00u}, {nullptr, 0x7F7F7F00u},
      {"0x10", 16u},               {"010", 8u},                 {"", 0u},
  };
  for (const auto& c : colours) {
    SCOPED_TRACE(c.text ? c.text : "no node");
    CRcValues values = RcBasic(m_strId, 1);
    if (c.text) values.emplace_back("Ravo/Overlay/Indicators/OrientationIndicator/crColor", c.text);
    Image(values);
    EXPECT_EQ(m_pEngine->m_overlay.crOrientationIndicatorColor, c.colour);
  }

  const struct {
    const char* what;
    std::function<void(CNode&)> edit;
    // The attribute is turned into a single flag, not copied: 5 gives 1, just as 1 does.
    std::uint32_t flags;
  } markings[] = {
      {"attribute 1", RcAirwayShow("1"), 1},
      {"attribute 5", RcAirwayShow("5"), 1},
      {"attribute 0", RcAirwayShow("0"), 0},
      {"no attribute", [](CNode& n) { n.GetOrCreatePath("Ravo/Marking/Airway"); }, 0},
      {"a child node instead", [](CNode& n) {
         n.GetOrCreatePath("Ravo/Marking/Airway/bShow").Attribute("value").AssignValue("1");
       }, 0},
      {"no marking node", [](CNode&) {}, 0},
  };
  for (const auto& m : markings) {
    SCOPED_TRACE(m.what);
    // Starts from a bit that no case expects, to show that the request replaces the whole set of
    // flags. Even a request without a marking node clears it to 0.
    ASSERT_EQ(::SetShowMarkFlags(m_strId, 0x40), 0);
    Image(RcBasic(m_strId, 1), m.edit);
    EXPECT_EQ(m_pEngine->m_uiMarkFlags, m.flags);
  }
}

// Each case sends slice values together with "Ravo" values that a slice request has to ignore,
// then checks three things: the one section that belongs to the type, the other two sections, and
// the volume state as a whole.
TEST_F(RenderCommand, SliceRequestsWriteTheirSliceAndLeaveTheVolumeState) {
  // The engine keeps its slice renderers in the order Y, X, Z.
  const struct {
    std::uint32_t type;
    int section;
    const char* prefix;
  } cases[] = {{2, 1, "SliceX_"}, {4, 0, "SliceY_"}, {8, 2, "SliceZ_"}};
  CCrossSection window;
  window.m_tfTableMax = m_pEngine->m_aCrossSection[0].m_tfTableMax;
  // The requests below name no grey range for the slice, and 0 to 8000 is what the engine is
  // expected to use then. This separate section computes slope and intercept for it, after taking
  // over the engine's table maximum so that both start from the same table.
  window.SetSlopeAndIntercept(0, 8000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Gives the sections a different grey range before each case. It also undoes what the previous
    // case wrote; otherwise that section would still have the expected slope and the check on the
    // untouched ones would fail.
    ASSERT_EQ(::SetCrossSectionSlopeAndIntercept(m_strId, 15, 100, 50, 0), 0);
    const CRcVolumeState before = CRcVolumeState::Of(*m_pEngine);
    const CIntPair winSize = m_pEngine->m_ravoparam.winSize;
    // Jobs of the earlier cases are still queued, since none is ever started, so the length is
    // compared with the one before the request and the new job is looked for at the end.
    const std::size_t queued = Queued().size();
    const CNode reply = Image(RcWith(RcBasic(m_strId, c.type), {{"Slice/uiBinning", "1"},
                                                                  {"Slice/dmmThickness", "2.5"},
                                                                  {"Slice/dImagingAreaWidth", "30"},
                                                                  {"Slice/dImagingAreaHeight", "20"},
                                                                  {"Ravo/uiImageResolution", "64"},
                                                                  {"Ravo/dZoom", "3"},
                                                                  {"Ravo/Grayscale/iWindowWidth", "10"}}));
    EXPECT_EQ(Value(reply, "ulReturnValue"), "0");
    const std::string job = Value(reply, "strThreadId");
    EXPECT_TRUE(RcIsJobName(job, c.prefix)) << job;
    ASSERT_EQ(Queued().size(), queued + 1);
    EXPECT_EQ(Queued().back(), job);

    RcExpectState(CRcVolumeState::Of(*m_pEngine), before);
    EXPECT_EQ(m_pEngine->m_ravoparam.winSize.x, winSize.x);
    EXPECT_EQ(m_pEngine->m_ravoparam.winSize.y, winSize.y);
    const int* size = SliceImageSize(*m_pEngine, c.type);
    EXPECT_EQ(size[0], 64);
    EXPECT_EQ(size[1], 48);
    for (int i = 0; i < 3; ++i) {
      const CCrossSection& section = m_pEngine->m_aCrossSection[i];
      if (i != c.section) {
        EXPECT_NE(section.m_tfSlope, window.m_tfSlope) << "section " << i;
        continue;
      }
      // Binning is stored as a divisor: uiBinning 1 becomes 2.0.
      EXPECT_EQ(section.m_dBinningDivisor, 2.0);
      EXPECT_EQ(section.m_dmmLayerThickness, 2.5);
      // The imaging area is stored in full, 30 by 20, not halved, although the member's name could
      // suggest otherwise.
      EXPECT_EQ(section.m_tfImageWorldHLen, 30.0);
      EXPECT_EQ(section.m_tfImageWorldVLen, 20.0);
      EXPECT_EQ(section.m_tfSlope, window.m_tfSlope);
      EXPECT_EQ(section.m_tfIntercept, window.m_tfIntercept);
    }
  }
}

// Type 3 is 1 | 2, a volume and a slice in one request. The old values are read after Load and the
// request sends different ones, so any write to the size or the slice group would be noticed.
TEST_F(RenderCommand, TypeThreeQueuesSliceXThenTheVolumeAndStoresNoSizeOrSliceValues) {
  Load();
  const CIntPair winSize = m_pEngine->m_ravoparam.winSize;
  // SliceImageSize gives access to the engine's numbers, so they are copied here; keeping the
  // pointer would compare the values with themselves later on.
  const int sliceX[2] = {SliceImageSize(*m_pEngine, 2)[0], SliceImageSize(*m_pEngine, 2)[1]};
  const double thickness = m_pEngine->m_aCrossSection[1].m_dmmLayerThickness;
  const double slope = m_pEngine->m_aCrossSection[1].m_tfSlope;
  const CNode reply = Image(RcWith(RcBasic(m_strId, 3), {{"ImageSize/iWidth", "31"},
                                                          {"Slice/dmmThickness", "7.5"},
                                                          {"Ravo/dBlendingWeight", "0.375"}}));
  EXPECT_EQ(Value(reply, "ulReturnValue"), "0");
  const std::vector<std::string> queued = Queued();
  ASSERT_EQ(queued.size(), 2u);
  ASSERT_TRUE(RcIsJobName(queued[0], "SliceX_")) << queued[0];
  // "SliceX_" has 7 characters; what follows is the number that both jobs of the request share.
  // The reply names the volume's job, not the slice's.
  const std::string number = queued[0].substr(7);
  EXPECT_EQ(queued[1], "Ravo_" + number);
  EXPECT_EQ(Value(reply, "strThreadId"), "Ravo_" + number);

  EXPECT_EQ(m_pEngine->m_rgbSetting.GetBlendingWeight(), 0.375);
  // The slice group, grey range included, is left alone: the volume keeps its own window.
  EXPECT_EQ(m_pEngine->m_aCrossSection[1].m_dmmLayerThickness, thickness);
  EXPECT_EQ(m_pEngine->m_aCrossSection[1].m_tfSlope, slope);
  EXPECT_EQ(m_pEngine->m_ravoparam.sliceWW, 2100);
  EXPECT_EQ(m_pEngine->m_ravoparam.sliceWL, 1050);
  EXPECT_EQ(m_pEngine->m_ravoparam.winSize.x, winSize.x);
  EXPECT_EQ(m_pEngine->m_ravoparam.winSize.y, winSize.y);
  EXPECT_EQ(SliceImageSize(*m_pEngine, 2)[0], sliceX[0]);
  EXPECT_EQ(SliceImageSize(*m_pEngine, 2)[1], sliceX[1]);

  // Type 1 alone stores its size.
  EXPECT_EQ(Value(Image(RcBasic(m_strId, 1)), "ulReturnValue"), "0");
  EXPECT_EQ(m_pEngine->m_ravoparam.winSize.x, 64);
  EXPECT_EQ(m_pEngine->m_ravoparam.winSize.y, 48);
}

TEST_F(RenderCommand, QueuedVolumeWithoutAVolumeAnswersTheUnqueuedNameAndUnknownEnginesNothing) {
  // No Load here: the volume job is refused, yet the reply carries the name it would have had. A
  // caller must therefore look at ulReturnValue before waiting for an event under that name.
  const CNode reply = Image(RcBasic(m_strId, 1));
  EXPECT_EQ(Value(reply, "ulReturnValue"), kRcRefused);
  EXPECT_TRUE(RcIsJobName(Value(reply, "strThreadId"), "Ravo_")) << Value(reply, "strThreadId");
  EXPECT_EQ(Value(reply, "strErrorString"), "");
  EXPECT_TRUE(Queued().empty());

  // Slices of the same request are queued all the same.
  const CNode both = Image(RcBasic(m_strId, 1 | 8));
  // The return value speaks for the volume alone: it reports a refusal although SliceZ was queued.
  // The name in the reply has the slice job's number, but no job called "Ravo_" with that number
  // exists in the queue.
  EXPECT_EQ(Value(both, "ulReturnValue"), kRcRefused);
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_TRUE(RcIsJobName(Queued()[0], "SliceZ_"));
  EXPECT_EQ(Value(both, "strThreadId"), "Ravo_" + Queued()[0].substr(7));

  for (const char* async : {"0", "1"}) {
    const CNode unknown = Image(RcBasic("CRavoEngine_{none}", 1, async));
    EXPECT_EQ(Value(unknown, "ulReturnValue"), kRcRefused);
    // With an unknown instance id there is no job name either, which tells this refusal from that
    // of an engine without a volume. The asynchronous and the immediate path answer alike.
    EXPECT_EQ(Value(unknown, "strThreadId"), "");
  }
}

TEST_F(RenderCommand, ACameraWithoutDirectionOrUpIsRefusedBeforeAnythingIsWritten) {
  // The test is for exactly zero (or no number): a tiny but non-zero length is a camera.
  const struct {
    const char* what;
    CRcValues attitude;  // replacing the basic request's
    // Empty attitude values read as 0,0,0, which puts the eye on the point of interest and also
    // leaves up without a length. An up of 1e-20 still counts: even its square, 1e-40, is above
    // zero in double.
    bool refused;
  } cases[] = {
      {"eye on the point of interest", {{"Attitude/v3ddEye", "20,18,15"}}, true},
      {"up of length 0", {{"Attitude/v3ddUp", "0,0,0"}}, true},
      {"up not a number", {{"Attitude/v3ddUp", "nan,0,1"}}, true},
      {"empty attitude values", {{"Attitude/v3ddPoi", ""}, {"Attitude/v3ddEye", ""}, {"Attitude/v3ddUp", ""}}, true},
      {"eye 1e-9 away", {{"Attitude/v3ddEye", "20,18.000000001,15"}}, false},
      {"up of length 1e-20", {{"Attitude/v3ddUp", "1e-20,0,0"}}, false},
  };
  for (const auto& c : cases) {
    // The volume and a slice take different paths after the camera test, so both have to be
    // refused by it.
    for (const std::uint32_t uiType : {1u, 2u}) {
      SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(uiType));
      // Resets the slice thickness to 1.0 before each request, because an accepted slice request
      // leaves 7.5 behind and would spoil the check of the next case.
      ASSERT_EQ(::SetSliceParameters(m_strId, 2, 0, 1.0, 5, 5), 0);
      const CRcVolumeState before = CRcVolumeState::Of(*m_pEngine);
      const CVector3D<double> eye = m_pEngine->m_sdp.GetEye();
      const std::size_t queued = Queued().size();
      // The zoom of 3 and the thickness of 7.5 serve as markers: they show up on the engine if the
      // request got past the camera test, and must not if it was refused.
      const CNode reply = Image(RcWith(RcWith(RcBasic(m_strId, uiType), c.attitude),
                                       {{"Ravo/dZoom", "3"}, {"Slice/dmmThickness", "7.5"}}));
      if (c.refused) {
        EXPECT_EQ(Value(reply, "ulReturnValue"), kRcRefused);
        EXPECT_EQ(Value(reply, "strThreadId"), "");
        EXPECT_EQ(Value(reply, "strErrorString"), "");
        EXPECT_EQ(Queued().size(), queued);
        RcExpectState(CRcVolumeState::Of(*m_pEngine), before);
        EXPECT_EQ(m_pEngine->m_aCrossSection[1].m_dmmLayerThickness, 1.0);
        EXPECT_EQ(m_pEngine->m_sdp.GetEye(), eye);
      } else if (uiType == 1) {
        // The return value can't be used here: without a volume an accepted type 1 request is
        // refused as well. The zoom shows that it passed the camera test and wrote its values.
        EXPECT_EQ(m_pEngine->m_ravoparam.zoom, 3.0);
      } else {
        EXPECT_EQ(Value(reply, "ulReturnValue"), "0");
        EXPECT_EQ(Queued().size(), queued + 1);
        EXPECT_EQ(m_pEngine->m_aCrossSection[1].m_dmmLayerThickness, 7.5);
      }
    }
  }
}

// Runs one record through four situations: an engine without a volume, a second record with empty
// lists, the same record with a volume loaded, and three broken variants that must leave the
// engine as it is.
TEST_F(RenderCommand, RenderRavoAppliesItsRecordAsSent) {
  CRcRavoRecord r;
  r.instanceId = m_strId;
  r.iWidth = 300;
  r.iHeight = 200;
  r.uiImageResolution = 1024;
  r.dCastingStep = 0.75;
  r.dCastingTerminationValue = -1;
  r.uiRenderingMethod = 0;  // the new engine's mark flags are 1: stored as 6
  r.iProjectionMethod = 1;
  r.dZoom = 0.5;
  r.ddegFovAngle = 180;
  r.bLightAttn = 4;
  r.dLightAttn = 0.5;
  r.bSpecular = 1;
  r.dBlendingWeight = 0.3;
  r.iWindowWidth = 400;
  r.iWindowCenter = 900;
  r.bIsNegative = true;
  r.iPlaneCount = 9;  // the list counts, not this
  r.rgb[0] = 255, r.rgb[1] = 128, r.rgb[2] = 0;
  r.iShowXYZPlanes = 1;
  r.dAlpha = 0.4;
  r.planesPoint = {1, 2, 3};
  r.planesXAxis = {3, 0, 0};
  r.planesYAxis = {0, 0, 0.5};
  r.iShowOrientationIndicator = 3;
  r.crOrientationIndicatorColor = 0xAABBCCDDu;
  r.iCuttingPlaneIsCt = 1;
  r.uiMarkFlags = 5;
  r.planes = {1, 0, 0, 10, 11, 12, 0, 0.5, 0.5, 1, 2, 3};
  r.cylinders = {4.5, 0, 0, 1, 20, 18, 0};
  // The length is given because the text has a zero byte in it; built from the literal alone, the
  // string would end after "meta".
  r.metaData = std::string("meta\0data", 9);

  const CNode reply = ReplyOf(m_functions.RenderRavo(r.Text()));
  EXPECT_EQ(Value(reply, "ulReturnValue"), kRcRefused);  // no volume
  EXPECT_TRUE(RcIsJobName(Value(reply, "strThreadId"), "Ravo_"));
  // State and cylinder are copied here, before the setters further down write their reference
  // values over the same members.
  const CRcVolumeState read = CRcVolumeState::Of(*m_pEngine);
  const CClipCylinder cylinder = m_pEngine->m_clipCylinder;
  CRcVolumeState expected;
  // Without a volume the resolution stays as sent. The halving checked further down shows once a
  // volume is loaded and the job gets queued.
  expected.resolution = 1024;
  expected.step = 0.75;
  // The record's -1 is outside the accepted range and is replaced by the default of 0.1.
  expected.termination = 0.1;
  expected.method = 6;
  expected.projection = 1;
  // Limits apply to the record's numbers too: a zoom of 0.5 is raised to 1, and the angle of 180
  // below is lowered to 179.
  expected.zoom = 1;
  expected.fov = 179;
  expected.lightAttn = 1;
  expected.specular = 1;
  expected.lightAttnValue = 0.5;
  expected.blending = 0.3;
  expected.windowWidth = -400;
  expected.windowCenter = 900;
  expected.background[0] = 1.0;
  expected.background[1] = 128.0f / 255.0f;
  expected.background[2] = 0.0;
  expected.planesAreCt = 1;
  expected.overlay.v3ddPlaneCenter = {1, 2, 3};
  expected.overlay.v3ddPlaneAxisX = {1, 0, 0};
  expected.overlay.v3ddPlaneAxisY = {0, 0, 1};
  expected.overlay.dPlaneAlpha = 0.4;
  expected.overlay.iShowXyzPlanes = 1;
  expected.overlay.iOrientationIndicator = 3;
  expected.overlay.crOrientationIndicatorColor = 0xAABBCCDDu;
  expected.markFlags = 5;
  // Sends the record's own twelve doubles through the engine's setter and takes the stored planes
  // as the expected ones, so the comparison covers whatever form the engine keeps them in.
  ASSERT_EQ(m_pEngine->SetCuttingPlanes(2, r.planes.data(), 1), 0);
  expected.planes = m_pEngine->m_ravoparam.vecArbPlates;
  expected.planesSet = true;
  RcExpectState(read, expected);
  EXPECT_EQ(m_pEngine->m_ravoparam.winSize.x, 300);
  EXPECT_EQ(m_pEngine->m_ravoparam.winSize.y, 200);
  ASSERT_EQ(m_pEngine->SetCylinders(1, r.cylinders.data()), 0);
  // A reference to the live member, now holding the directly set cylinder; "cylinder" is the
  // earlier copy that came from the record.
  const CClipCylinder& reference = m_pEngine->m_clipCylinder;
  EXPECT_EQ(cylinder.state, CClipCylinder::kSet);
  EXPECT_EQ(std::memcmp(cylinder.point, reference.point, sizeof cylinder.point), 0);
  EXPECT_EQ(std::memcmp(cylinder.axis, reference.axis, sizeof cylinder.axis), 0);
  EXPECT_EQ(cylinder.radiusSq, reference.radiusSq);

  // Empty lists pass none: the planes and the cylinder go.
  CRcRavoRecord bare;
  bare.instanceId = m_strId;
  ReplyOf(m_functions.RenderRavo(bare.Text()));
  EXPECT_TRUE(m_pEngine->m_ravoparam.vecArbPlates.empty());
  EXPECT_FALSE(m_pEngine->m_bCuttingPlanesSet);
  EXPECT_EQ(m_pEngine->m_clipCylinder.state, CClipCylinder::kNone);
  EXPECT_EQ(m_pEngine->m_uiMarkFlags, 0u);

  // With a volume the job is queued under the reply's name, at the halved resolution: 1024 is at
  // least twice 300, 512 is not.
  Load();
  const CNode queued = ReplyOf(m_functions.RenderRavo(r.Text()));
  EXPECT_EQ(Value(queued, "ulReturnValue"), "0");
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_EQ(Queued()[0], Value(queued, "strThreadId"));
  EXPECT_EQ(m_pEngine->m_iHighResolution, 512);

  // Refused before anything is written: a short record, an unknown engine, a camera without a
  // direction.
  const CRcVolumeState before = CRcVolumeState::Of(*m_pEngine);
  CRcRavoRecord unknown = r, flat = r;
  unknown.instanceId = "CRavoEngine_{none}";
  flat.eye = flat.poi;
  // Differs from the 5 already on the engine, so a flag written before the camera is refused would
  // show in the comparison with "before".
  flat.uiMarkFlags = 2;
  // The fields up to dCastingStep take 97 bytes, so a cut at 100 falls inside
  // dCastingTerminationValue. The record is then incomplete long before its instance id.
  for (const std::string& text : {r.Text().substr(0, 100), unknown.Text(), flat.Text()}) {
    const CNode refused = ReplyOf(m_functions.RenderRavo(text));
    EXPECT_EQ(Value(refused, "ulReturnValue"), kRcRefused);
    EXPECT_EQ(Value(refused, "strThreadId"), "");
  }
  EXPECT_EQ(Queued().size(), 1u);
  RcExpectState(CRcVolumeState::Of(*m_pEngine), before);
}

// ---- through the library's exports ----

std::string RcPixels(const std::string& address, int w, int h) {
  // The reply gives the image as an address in decimal, which means something only inside the
  // process that rendered it. The bytes are copied, 4 per pixel, so that a later render into the
  // same memory can't change what a test has saved. The size must be that of the rendered image.
  const auto* p = reinterpret_cast<const char*>(static_cast<std::intptr_t>(std::stoll(address)));
  return std::string(p, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
}

// Counts the different 4-byte values; a cleared image gives 1. memcpy is used because a string's
// bytes need not be aligned for a 32-bit read, and the loop bound skips an incomplete last pixel.
int RcDistinctPixels(const std::string& pixels) {
  std::set<std::uint32_t> seen;
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    std::uint32_t v = 0;
    std::memcpy(&v, pixels.data() + i, 4);
    seen.insert(v);
  }
  return static_cast<int>(seen.size());
}

TEST(RenderCommandExport, VolumeImagesAnswerTheEnginesPixelsAtOnceOrInTheFinishedEvent) {
  orvtest::ScopedRegistry registry;
  // 160 x 128 at resolution 256: the queued path casts at the same resolution as the direct one.
  constexpr int kW = 160, kH = 128;
  // Ten bytes with a zero, a control character and 0xFF among them, to show that metadata comes
  // back byte for byte and is not treated as text. The explicit length keeps the part after the
  // zero.
  const std::string metaData("raw\0\x01\xFFmeta", 10);
  enginetest::InFreshChild([&] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    // Registered before any request is made, since the waits further down depend on the events
    // this callback collects.
    lib.Init(&CEventSink::Callback);

    // A fresh engine has no volume: the volume job is refused under the name it would have had.
    const std::string empty = Value(ReplyOf(lib.Reply("InitEngine", "")), "Constants/strInstanceId");
    const CNode none = ReplyOf(lib.Reply("RenderImage", RcParam(RcBasic(empty, 1))));
    EXPECT_EQ(Value(none, "ulReturnValue"), kRcRefused);
    EXPECT_TRUE(RcIsJobName(Value(none, "strThreadId"), "Ravo_"));

    const std::string id = enginetest::LoadedEngine(lib, enginetest::DemoTask(40, 36, 30) / "CT_0.vol");
    ASSERT_EQ(Value(ReplyOf(lib.Reply("SetLut", enginetest::DemoLutParam(id))), "ulReturnValue"), "0");
    // The base for the requests that follow. RcWith replaces values in place, so the queued
    // variants just set bIsAsync to "1" and keep everything else equal.
    const CRcValues request = RcWith(RcBasic(id, 1, "0"), {{"ImageSize/iWidth", std::to_string(kW)},
                                                            {"ImageSize/iHeight", std::to_string(kH)}});
    // The first request clears the mark flags that a new engine starts with; from the second on
    // the rendering method stays 0.
    CXmlBin first;
    first.LoadFromText(lib.Reply("RenderImage", RcParam(request, metaData)));
    const CNode a = first.GetNode();
    ASSERT_EQ(Value(a, "ulReturnValue"), "0");
    EXPECT_EQ(Value(a, "strThreadId"), "");
    EXPECT_EQ(Value(a, "iWidth"), std::to_string(kW));
    EXPECT_EQ(Value(a, "iHeight"), std::to_string(kH));
    EXPECT_EQ(Value(a, "iBytePerPixel"), "4");
    EXPECT_EQ(Value(a, "ulImageType"), "1");
    // Checked for presence alone, because the time differs from run to run.
    EXPECT_NE(a.FindChild("ulElapsedTime"), nullptr);
    EXPECT_EQ(first.m_strData2, metaData);
    ASSERT_NE(Value(a, "pucImage"), "0");

    const CNode b = ReplyOf(lib.Reply("RenderImage", RcParam(request)));
    ASSERT_EQ(Value(b, "ulReturnValue"), "0");
    // Synchronous replies point at memory that belongs to the engine: the caller must not free it,
    // and the next synchronous render writes to the same address. That is why the pixels are
    // copied right below.
    EXPECT_EQ(Value(b, "pucImage"), Value(a, "pucImage")) << "the engine's one image";
    // Taken from the second reply, not the first, because the first may have been cast with
    // another method owing to the flags of the new engine. All later images are compared with this
    // copy.
    const std::string direct = RcPixels(Value(b, "pucImage"), kW, kH);
    EXPECT_GT(RcDistinctPixels(direct), 1) << "a rendered volume, not a cleared image";

    // The same state as a record renders the same image.
    CRcRavoRecord record;
    record.bIsAsync = false;
    record.instanceId = id;
    record.iWidth = kW;
    record.iHeight = kH;
    record.metaData = metaData;
    CXmlBin fromRecord;
    fromRecord.LoadFromText(lib.Reply("RenderRavo", record.Text()));
    const CNode c = fromRecord.GetNode();
    ASSERT_EQ(Value(c, "ulReturnValue"), "0");
    EXPECT_EQ(fromRecord.m_strData2, metaData);
    // Compared inside EXPECT_TRUE and not with EXPECT_EQ, which on failure would print both
    // images, 160 x 128 x 4 = 81920 bytes each.
    EXPECT_TRUE(RcPixels(Value(c, "pucImage"), kW, kH) == direct);

    // Queued: the pixels in a new array of the event, which the receiver frees.
    const CNode queued = ReplyOf(lib.Reply("RenderImage", RcParam(RcWith(request, {{"bIsAsync", "1"}}), metaData)));
    ASSERT_EQ(Value(queued, "ulReturnValue"), "0");
    const std::string job = Value(queued, "strThreadId");
    EXPECT_TRUE(RcIsJobName(job, "Ravo_")) << job;
    CXmlBin event;
    // The job name from the reply is what ties the event to the request, so it has to be read from
    // the reply first.
    ASSERT_TRUE(CEventSink::Get().WaitFor("OnRenderingFinished", event, job, true));
    const CNode e = event.GetNode();
    EXPECT_EQ(Value(e, "strInstanceId"), id);
    EXPECT_EQ(Value(e, "ulImageType"), "1");
    EXPECT_EQ(Value(e, "iWidth"), std::to_string(kW));
    EXPECT_EQ(Value(e, "iHeight"), std::to_string(kH));
    EXPECT_EQ(Value(e, "iBytePerPixel"), "4");
    EXPECT_EQ(event.m_strData2, metaData);
    auto* pucImage = reinterpret_cast<unsigned char*>(static_cast<std::intptr_t>(std::stoll(Value(e, "pucImage"))));
    ASSERT_NE(pucImage, nullptr);
    EXPECT_NE(Value(e, "pucImage"), Value(b, "pucImage"));
    // Must come before the delete[] below, as it reads the event's own array.
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(pucImage), direct.size()) == direct);
    delete[] pucImage;

    // The synchronous reply outlives the queued jobs that come after it: one of the same size seen
    // from the side (it redraws the off-screen image), one twice the size (it resizes it).
    const std::string kept = Value(b, "pucImage");
    // The first of the two looks from 60 away on the x axis, the second doubles both sides to 320
    // x 256. Each job is waited for before the next is sent, so its writing is over when the kept
    // image is checked.
    for (const CRcValues& later : {RcWith(request, {{"bIsAsync", "1"}, {"Attitude/v3ddEye", "-40,18,15"}}),
                                   RcWith(request, {{"bIsAsync", "1"},
                                                    {"ImageSize/iWidth", std::to_string(2 * kW)},
                                                    {"ImageSize/iHeight", std::to_string(2 * kH)}})}) {
      const std::string laterJob = Value(ReplyOf(lib.Reply("RenderImage", RcParam(later))), "strThreadId");
      CXmlBin done;
      ASSERT_TRUE(CEventSink::Get().WaitFor("OnRenderingFinished", done, laterJob, true));
      // Each finished event brings an array of its own, so these must be freed too, even though
      // their pixels are not looked at.
      delete[] reinterpret_cast<unsigned char*>(
          static_cast<std::intptr_t>(std::stoll(Value(done.GetNode(), "pucImage"))));
      // The record's synchronous render wrote to this address after "direct" was copied, but with
      // equal pixels, so the comparison still holds.
      EXPECT_TRUE(RcPixels(kept, kW, kH) == direct) << "the reply's pixels are its own";
    }
  });
}

}  // namespace
