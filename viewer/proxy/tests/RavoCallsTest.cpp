/*
 * Checks the text of the commands the proxy sends for volume renders, picks, sculpting, movies and
 * implants, and what it makes of the replies and events that come back. A test sets up the
 * document and the scripted replies, calls the engine, then parses the recorded payload, either as
 * a flat record or as a node tree, depending on bit 0 of m_dwNoCNode. The recorder is one shared
 * object reached through the global forward pointer, so the fixture resets it, swaps it in after
 * the engine is initialised and puts the real function back before shutdown. Loops that send
 * several requests reset the recorder at each turn, so that index 0 is the current request.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "crypto/Crypto.h"
#include "nodetree/Loader.h"
#include "nodetree/TripleData.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "rendering/frame/RavoReturnValue.h"
#include "rendering/frame/RenderParams.h"
#include "viewer/core/ViewerGlobals.h"
#include "geometry/Implant/Stl.h"
#include "viewer/core/ImplantModelFile.h"
#include "viewer/proxy/tests/FakeRenderedImplant.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/proxy/tests/FakeRenderedCube.h"
#include "viewer/proxy/tests/FakeRenderedTube.h"
#include "viewer/proxy/tests/ProxyTestTools.h"

namespace {

// The volume render, pick, sculpt and movie calls against a stand-in of the library's forward
// function: the proxy binds the real library (so it holds an engine instance), then the forward
// function is replaced by one that records each command and answers from a script.

using RvCall = proxytest::CScriptedCall;
using RvForward = proxytest::CScriptedForward;
// References to the shared helper functions give them short local names without wrapping or
// copying anything.
const auto& RvReply = proxytest::ScriptedReply;
const auto& RvValue = proxytest::ValueOrMissing;

// A document that records what the engine reports to it and supplies known scene objects and a
// known density conversion. The tests compare these records and values with the requests sent.
class RvDoc : public CEngineDocument {
 public:
  // The document's collections as the scene lists take them, when set.
  void CollectSceneObjects() override {
    ++collected;
    // The list is replaced just when a test has filled sceneCubes. Tests that put cubes straight
    // into m_partialSliceCubes therefore keep them through the collection that precedes a render.
    if (!sceneCubes.empty()) m_partialSliceCubes = sceneCubes;
  }
  int collected = 0;
  std::vector<const IPartialSliceCubeRenderSource*> sceneCubes;
  // Keeps percentage and error code together, since a movie failure is reported through the same
  // call as progress: 37.5 with code 0 while running, 0 with code 12 for a failure.
  void OnEngineProgress(float fPercent, int iErrorCode) override { progress.push_back({fPercent, iErrorCode}); }
  void OnMovieCreated(const std::wstring& strPath, const CRavoMovieData& movie) override {
    moviePaths.push_back(strPath);
    movies.push_back(movie);
  }
  CDensityConversion GetConversionForRenderingMethod(unsigned uiRenderingMethod) const override {
    // A falling line (the negative) of width 1000 + method about level 2000.
    CDensityConversion c = DefaultRenderConversion();
    c.SetSlopeThroughPoint({0, 255});
    // The method number is part of the width so that a request shows which method's conversion was
    // asked for: method 0 gives 1000, method 3 gives 1003.
    c.SetWindowWidth(1000 + static_cast<int>(uiRenderingMethod));
    c.SetWindowLevel(2000);
    return c;
  }
  std::vector<std::pair<float, int>> progress;
  std::vector<std::wstring> moviePaths;
  std::vector<CRavoMovieData> movies;
};

// A 3D window's plane: 1000 x 600 pixels at binning 1, looking along -y from 250 voxels away.
C3DSlicePlane RvPlane() {
  C3DSlicePlane plane;
  // The eye lies along the normal from the centre: y is 18 + (-1 * 250) = -232, the other two
  // coordinates stay, and so the requests are expected to carry (20, -232, 15).
  plane.vectNormal = {0, -1, 0};
  plane.vectVertical = {0, 0, 1};
  plane.vectCenter = {20, 18, 15};
  plane.dDistanceFromEye = 250;
  // Binning 1 halves both sides of the picture, so 1000 x 600 here becomes the 500 x 300 that the
  // requests ask for and that a synchronous reply may not exceed.
  plane.iBinning = 1;
  plane.iWidthPx = 1000;
  plane.iHeightPx = 600;
  // The identifier holds a character outside ASCII, so a loss in the conversion to UTF-16LE and
  // back shows up when the plane text is read again.
  plane.szUID = L"Ravo\u65E5";
  // Low resolution matters in two tests: asynchronous jobs of such a plane are queued as pending,
  // and the orientation indicator is shown during an interaction.
  plane.bHighResolution = FALSE;
  return plane;
}

// The view settings shared by the tests. Most values differ from one another, so that a field
// written in the wrong place is noticed; tests that need another value change their own copy.
CRavoImageData RvImage() {
  CRavoImageData image;
  image.dCastingStep = 0.75;
  image.dCastingTerminationValue = 0.05;
  image.uiRenderingMethod = 0;
  image.iProjectionMethod = 1;
  image.dFOVAngleDegrees = 30;
  image.bUseSpecularReflection = 1;
  image.bUseGrayOnCuttingPlane = 1;
  // The quality is an exponent of two: 9 asks for an image resolution of 2^9 = 512.
  image.iImageQuality = 9;
  image.dLightBlendingWeight = 0.6;
  // A render sends this scaled by one millionth, as 7e-06, while a pick sends the plain 7. Both
  // forms are checked.
  image.dLightAttenuation = 7.0;
  image.bUseLightAttenuation = 1;
  image.crBackground = 0x00302010;  // red 16, green 32, blue 48
  image.bShowOverlay = 1;
  image.dOverlayOpacity = 0.25;
  image.uiOrientationIndicatorPos = 3;
  return image;
}

// The fixture gives each test a fresh engine and document, with the forward function replaced once
// the engine has been set up by the real library.
class RavoCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    m_engine = std::make_unique<CRenderingEngine>((std::filesystem::path(ORVELLA_BIN_DIR) / "libRavoE.so").wstring());
    ASSERT_TRUE(m_engine->Initialize_(&m_doc));
    // Read after Initialize_, because binding the library is what gives the pointer its real
    // value. TearDown needs that value to shut the engine down properly.
    m_real = g_pfnRavoEForward.load();
    // This setting is global to the program and one test changes it, so it is kept here and put
    // back in TearDown.
    m_minExponent = ViewerGlobals().iRavoMinResolutionExponent;
    RvForward::Get().Reset();
    g_pfnRavoEForward = &RvForward::Forward;
    // The records for the two layouts differ on purpose. Tab 0 takes its distance from record 2
    // and tab 3 from record 8; the binnings set below halve them, giving zooms of 1800 / 2 = 900
    // and 900 / 2 = 450.
    m_doc.m_attitudes[2].fDistanceToEye = 1800;
    m_doc.m_attitudes[8].fDistanceToEye = 900;
    // The crossing point of the plane indicator comes from record 1 for tab 0 and from record 7
    // for tab 3, so the two points must differ for a mix-up to be seen.
    m_doc.m_attitudes[1].v3dpoi = {1, 2, 3};
    m_doc.m_attitudes[7].v3dpoi = {7, 7, 7};
    m_doc.m_iRavoBinning = 2;
    m_doc.m_iSliceBinning = 1;
  }
  void TearDown() override {
    // Comes before Shutdown, so that the real library receives the commands that release the
    // instance it created. With the recorder still in place they would end in the recorder.
    g_pfnRavoEForward = m_real;
    ViewerGlobals().iRavoMinResolutionExponent = m_minExponent;
    // Some tests have already shut the engine down when they get here, so calling Shutdown a
    // second time has to stay harmless.
    m_engine->Shutdown();
  }
  static RvForward& Fake() { return RvForward::Get(); }
  // Copies the recorded calls of one command in the order they were made. The copies stay valid
  // when the recorder is reset afterwards.
  static std::vector<RvCall> CallsOf(const std::string& command) {
    std::vector<RvCall> out;
    for (const RvCall& c : Fake().calls)
      if (c.command == command) out.push_back(c);
    return out;
  }
  // Parses the latest payload of a command. If the command was never sent the result is an empty
  // CXmlBin, so the failure appears in the values compared afterwards and not here.
  static CXmlBin LastRequest(const std::string& command) {
    CXmlBin bin;
    const std::vector<RvCall> calls = CallsOf(command);
    if (!calls.empty()) bin.LoadFromText(calls.back().payload);
    return bin;
  }

  // Members are built in the order declared and destroyed in reverse. The environment is therefore
  // set before the document and engine exist and lasts until both are gone.
  orvtest::ScopedEnv m_registry{"HALVEX_REGISTRY_DIR", orvtest::MakeTempDir("reg").c_str()};
  orvtest::ScopedEnv m_data{"XDG_DATA_HOME", orvtest::MakeTempDir("data").c_str()};
  // Declared before the engine, which is given its address in SetUp, so the document outlives the
  // engine.
  RvDoc m_doc;
  std::unique_ptr<CRenderingEngine> m_engine;
  RavoEForwardProxyFunc m_real = nullptr;
  int m_minExponent = 0;
};

// Loads the flat record back with the same type that the rendering side uses and compares it field
// by field, for the airway layout (tab 3).
TEST_F(RavoCalls, RecordFormCarriesViewSettingsPlanesAndArtifactCut) {
  // Bit 0 set selects the record form, sent as "RenderRavo"; with the bit clear the same render
  // goes out as the node form "RenderImage".
  m_doc.m_dwNoCNode = 1;
  m_doc.m_cutPlanes.RemoveAll();
  m_doc.m_cutPlanes.AddTail({{5, 6, 7}, {0, 0, 1}});
  m_doc.m_cutPlanes.AddTail({{1, 1, 1}, {1, 0, 0}});
  m_doc.m_dVoxelSizeZ = 0.25;
  m_doc.m_dXLen = 40, m_doc.m_dYLen = 36, m_doc.m_dZLen = 30;
  // A cut at the bottom is added to the document's two planes, so the list sent is longer than the
  // document's own.
  m_doc.m_dmmArtifactCorrectionBottom = 0.5;
  m_doc.m_byAirwayMarking = 1;
  const C3DSlicePlane plane = RvPlane();
  ASSERT_TRUE(m_engine->RenderRavo(3, plane, RvImage(), nullptr, FALSE, nullptr));
  ASSERT_EQ(Fake().Commands(), std::vector<std::string>{"RenderRavo"});
  CLoadFromString loader(CallsOf("RenderRavo")[0].payload, 1);
  CRenderRavoParams p;
  ASSERT_TRUE(p.Load(loader));
  // Nothing may be left over. Remaining bytes would mean that writer and reader disagree on the
  // layout even where the fields read so far look right.
  EXPECT_EQ(loader.Remaining(), 0u);
  EXPECT_FALSE(p.m_bIsAsync);
  EXPECT_EQ(p.m_iWidth, 500);
  EXPECT_EQ(p.m_iHeight, 300);
  EXPECT_EQ(p.m_v3dPoi, CVector3Dd(20, 18, 15));
  EXPECT_EQ(p.m_v3dEye, CVector3Dd(20, -232, 15));
  EXPECT_EQ(p.m_v3dUp, CVector3Dd(0, 0, 1));
  EXPECT_EQ(p.m_uiImageResolution, 512u);
  EXPECT_EQ(p.m_iBinning, 1);
  EXPECT_EQ(p.m_dZoom, 450);  // attitude record 8 for tab 3, over binning 2 / 1
  EXPECT_EQ(p.m_ddegFovAngle, 30);
  EXPECT_EQ(p.m_bLightAttn, 1);
  // The factor of one millionth is applied in floating point, hence the comparison with a
  // tolerance of a few units in the last place.
  EXPECT_DOUBLE_EQ(p.m_dLightAttn, 7e-06);
  EXPECT_EQ(p.m_bSpecular, 1);
  EXPECT_EQ(p.m_iWindowWidth, 1000);  // the document's conversion for method 0
  EXPECT_EQ(p.m_iWindowCenter, 2000);
  // The document's conversion is a falling line, which the record expresses as a flag beside a
  // positive width.
  EXPECT_TRUE(p.m_bIsNegative);
  // Counts the document's own planes. The artifact cut is in the list of cutting planes below but
  // not in this number, so 2 here goes with a list of 3.
  EXPECT_EQ(p.m_iPlaneCount, 2);
  EXPECT_EQ(p.m_ucBackgroundColorR, 16);
  EXPECT_EQ(p.m_ucBackgroundColorG, 32);
  EXPECT_EQ(p.m_ucBackgroundColorB, 48);
  EXPECT_EQ(p.m_v3dXYZPlanesPoint, CVector3Dd(7, 7, 7));  // record 7 for tab 3
  EXPECT_EQ(p.m_iShowOrientationIndicator, 0);            // no interaction in progress
  EXPECT_EQ(p.m_uiMarkFlags, 1u);
  // The document's planes (normal, point), then the bottom cut: 0.5 mm at 0.25 mm is z = 2.
  ASSERT_EQ(p.m_vecCuttingPlanes.size(), 3u);
  EXPECT_EQ(p.m_vecCuttingPlanes[0].v3dNormal, CVector3Dd(0, 0, 1));
  EXPECT_EQ(p.m_vecCuttingPlanes[0].v3dPoint, CVector3Dd(5, 6, 7));
  // The bottom cut comes last and faces down; a cut at the top has the opposite normal, (0, 0, 1).
  EXPECT_EQ(p.m_vecCuttingPlanes[2].v3dNormal, CVector3Dd(0, 0, -1));
  EXPECT_EQ(p.m_vecCuttingPlanes[2].v3dPoint, CVector3Dd(0, 0, 2));
  EXPECT_TRUE(p.m_vecCylinders.empty());
  EXPECT_EQ(p.m_strInstanceId, m_engine->GetInstanceId());
  C3DSlicePlane back;
  // The metadata is the plane's XML as UTF-16LE bytes. Reading it back shows that a reply can be
  // matched to the plane that asked for it.
  ASSERT_TRUE(back.ReadXML(plat::FromUtf16LEBytes(p.m_strMetaData.data(), p.m_strMetaData.size())));
  EXPECT_EQ(back.szUID, plane.szUID);
}

// Every layout's rendering asks for the marking while the document's flag is set, in the record
// and in the node form.
TEST_F(RavoCalls, EveryLayoutAsksForTheMarkingWhileTheFlagIsSet) {
  // Both layouts run with the flag on and off, so a marking tied to the airway layout alone would
  // fail for tab 0.
  for (const auto& [tab, marking] : {std::pair{3, 1}, {0, 1}, {3, 0}, {0, 0}}) {
    SCOPED_TRACE(testing::Message() << "tab " << tab << ", marking " << marking);
    Fake().Reset();
    m_doc.m_byAirwayMarking = static_cast<BYTE>(marking);
    m_doc.m_dwNoCNode = 1;
    ASSERT_TRUE(m_engine->RenderRavo(tab, RvPlane(), RvImage(), nullptr, FALSE, nullptr));
    CLoadFromString loader(CallsOf("RenderRavo").at(0).payload, 1);
    CRenderRavoParams p;
    ASSERT_TRUE(p.Load(loader));
    EXPECT_EQ(p.m_uiMarkFlags, static_cast<unsigned>(marking));
    // 14 is binary 1110: other bits are set but bit 0 is clear, which shows that this bit alone
    // makes the choice of form here.
    m_doc.m_dwNoCNode = 14;
    ASSERT_TRUE(m_engine->RenderRavo(tab, RvPlane(), RvImage(), nullptr, FALSE, nullptr));
    // The airway marking keeps its state in an attribute of the node itself, unlike the other
    // values, which are child nodes looked up by path.
    EXPECT_EQ(LastRequest("RenderImage").GetNode().GetCopyByPath("Ravo/Marking/Airway").GetAttribute("bShow").GetValue(),
              marking ? "1" : "0");
  }
}

// Every layout's rendering asks for the plane indicator as the user set it (record and node form
// alike), the airway layout's with the airway slices' crossing point.
TEST_F(RavoCalls, EveryLayoutAsksForThePlaneIndicatorAsTheUserSetIt) {
  // The marking stays on through all four cases, so the indicator is shown to follow the user's
  // setting and not the marking.
  m_doc.m_byAirwayMarking = 1;
  for (const auto& [tab, overlay] : {std::pair{3, 1}, {0, 1}, {0, 0}, {3, 0}}) {
    SCOPED_TRACE(testing::Message() << "tab " << tab << ", overlay " << overlay);
    CRavoImageData image = RvImage();
    image.bShowOverlay = overlay;
    Fake().Reset();
    m_doc.m_dwNoCNode = 1;
    ASSERT_TRUE(m_engine->RenderRavo(tab, RvPlane(), image, nullptr, FALSE, nullptr));
    CLoadFromString loader(CallsOf("RenderRavo").at(0).payload, 1);
    CRenderRavoParams p;
    ASSERT_TRUE(p.Load(loader));
    EXPECT_EQ(p.m_iShowXYZPlanes, overlay);
    // The point is sent whether or not the indicator is shown, so it is checked for overlay 0 as
    // well.
    EXPECT_EQ(p.m_v3dXYZPlanesPoint, tab == 3 ? CVector3Dd(7, 7, 7) : CVector3Dd(1, 2, 3));
    m_doc.m_dwNoCNode = 14;
    ASSERT_TRUE(m_engine->RenderRavo(tab, RvPlane(), image, nullptr, FALSE, nullptr));
    EXPECT_EQ(RvValue(LastRequest("RenderImage").GetNode(), "Ravo/Overlay/Indicators/XYZPlanes/bShow"),
              overlay ? "1" : "0");
  }
}

// The test leaves m_cutPlanes and m_dwNoCNode as a new document has them: no planes, and the
// record form. With no plane in the document, the count sent equals the gray flag, 0 or 1,
// whatever the artifact cuts add.
TEST_F(RavoCalls, ArtifactCorrectionAndEmptyPlaneList) {
  struct Case {
    // Widths in millimetres to cut from the volume's top, bottom and side; the remaining members
    // are the gray flag and the expected list sizes and count.
    double top, bottom, side;
    BYTE gray;
    std::size_t planes, cylinders;
    int planeCount;
  };
  // V = 0.5 mm, volume 40 x 36 x 30 voxels; 1e-7 mm counts as unset.
  const Case kCases[] = {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 1}, {1e-7, -1e-7, 1e-7, 0, 0, 0, 0},
                         {1.25, 0, 0, 0, 1, 0, 0}, {0, 0, 2.25, 1, 0, 1, 1}};
  // Widths are turned into voxels by dividing by this size: 1.25 mm / 0.5 mm = 2.5 and 2.25 mm /
  // 0.5 mm = 4.5. Both end in a half, which tests the direction of rounding.
  m_doc.m_dVoxelSizeZ = 0.5;
  m_doc.m_dXLen = 40, m_doc.m_dYLen = 36, m_doc.m_dZLen = 30;
  for (const Case& c : kCases) {
    Fake().Reset();
    m_doc.m_dmmArtifactCorrectionTop = c.top;
    m_doc.m_dmmArtifactCorrectionBottom = c.bottom;
    m_doc.m_dmmArtifactCorrectionSide = c.side;
    CRavoImageData image = RvImage();
    image.bUseGrayOnCuttingPlane = c.gray;
    ASSERT_TRUE(m_engine->RenderRavo(0, RvPlane(), image, nullptr, FALSE, nullptr));
    CLoadFromString loader(CallsOf("RenderRavo").at(0).payload, 1);
    CRenderRavoParams p;
    ASSERT_TRUE(p.Load(loader));
    SCOPED_TRACE(c.top + c.side);
    EXPECT_EQ(p.m_iPlaneCount, c.planeCount);
    // These sizes must match before an element is read below, so a wrong count ends the test
    // instead of reading past the end of a vector.
    ASSERT_EQ(p.m_vecCuttingPlanes.size(), c.planes);
    ASSERT_EQ(p.m_vecCylinders.size(), c.cylinders);
    if (c.planes) {  // top 1.25 mm: round(2.5) = 3 (half away from zero), z = 30 - 3 - 1
      EXPECT_EQ(p.m_vecCuttingPlanes[0].v3dNormal, CVector3Dd(0, 0, 1));
      EXPECT_EQ(p.m_vecCuttingPlanes[0].v3dPoint, CVector3Dd(0, 0, 26));
    }
    if (c.cylinders) {  // side 2.25 mm: round(4.5) = 5, radius 20 - 5 about the volume's axis
      EXPECT_EQ(p.m_vecCylinders[0].dRadius, 15);
      // The cylinder runs along z and passes through the middle of the volume's cross-section: 40
      // / 2 = 20 and 36 / 2 = 18. Its radius starts from the 20.
      EXPECT_EQ(p.m_vecCylinders[0].v3dDirection, CVector3Dd(0, 0, 1));
      EXPECT_EQ(p.m_vecCylinders[0].v3dPoint, CVector3Dd(20, 18, 0));
    }
  }
}

// A visible implant, cube and tube, each after a hidden one of its kind; bSecondCube adds a
// second visible cube.
void RvAddSceneObjects(CEngineDocument& doc, bool bSecondCube) {
  // The document holds the implants by pointer; these outlive every test's document.
  static CFakeRenderedImplant hiddenImplant, implant;
  // The objects are static and shared by the tests that call this function, so they are set back
  // to their default state first. Otherwise values from an earlier test would remain.
  hiddenImplant = CFakeRenderedImplant();
  implant = CFakeRenderedImplant();
  hiddenImplant.m_strId = L"Hidden";
  hiddenImplant.m_bVisible = false;
  implant.m_strId = L"Imp\u65E5";
  // The same handle mode is set twice because the two request forms draw on different members: the
  // node form sends m_geometry, the record form sends m_implant.
  implant.m_geometry.GetOrCreatePath("eHandleMode").Attribute("value").AssignValue("1");
  implant.m_implant.iHandleMode = 1;
  implant.m_implant.v3dtfMainAxis = {0, 0, 1};
  implant.m_implant.v3dtfSubAxis = {0, 1, 0};
  implant.m_implant.v3dtfPosition = {10, 11, 12};
  // The directions differ from the axes set above, so the record test can tell the main axis from
  // the main direction and the sub direction from the sub axis.
  implant.m_implant.SetDirections({0, 0, 1}, {1, 0, 0});
  implant.m_implant.SetColor(0x80402010u);
  implant.m_implant.m_handle.SetShape(8, -8, 0.5);
  doc.m_implantOverlays = {&hiddenImplant, &implant};

  // The document holds the cubes by pointer too.
  static CFakeRenderedCube hiddenCube, cube, second;
  hiddenCube = CFakeRenderedCube();
  cube = CFakeRenderedCube();
  second = CFakeRenderedCube();
  hiddenCube.m_bVisible = false;
  // A text that would appear in the node form's object list if the hidden cube were not left out.
  hiddenCube.m_element.GetOrCreatePath("v3dtfMinCorner").Attribute("value").AssignValue("hidden");
  cube.m_cuboid.SetCorners({5, 6, 7}, {-5, -6, -7});
  cube.m_cuboid.v3dtfPosition = {20, 18, 15};
  cube.m_element.GetOrCreatePath("v3dtfMinCorner").Attribute("value").AssignValue("-5,-6,-7");
  second.m_element.GetOrCreatePath("v3dtfMinCorner").Attribute("value").AssignValue("-1,-1,-1");
  // The hidden cube stands first, so numbering by position in this list would give the visible one
  // index 1 instead of 0.
  doc.m_partialSliceCubes = {&hiddenCube, &cube};

  // The document holds the tubes by pointer; these outlive every test's document.
  static CFakeRenderedTube hiddenTube, tube;
  hiddenTube = CFakeRenderedTube();
  // Starting from a new tube also matters for the control points: they are added below, and a
  // second call would otherwise leave more than two.
  tube = CFakeRenderedTube();
  hiddenTube.m_bVisible = false;
  // A fatal failure here leaves this function but not the test that called it. The tubes are then
  // not handed to the document, and the caller's check of the tube list fails as well.
  ASSERT_TRUE(tube.m_tube.AddControlPoint({1, 2, 3}, 1.5));
  ASSERT_TRUE(tube.m_tube.AddControlPoint({4, 5, 6}, 2));
  tube.m_element.GetOrCreatePath("tfTension").Attribute("value").AssignValue("0.5");
  doc.m_tubeOverlays = {&hiddenTube, &tube};
  if (bSecondCube) doc.m_partialSliceCubes.push_back(&second);
}

TEST_F(RavoCalls, RecordCarriesTheVisibleImplantCubeAndTube) {
  m_doc.m_dwNoCNode = 1;
  RvAddSceneObjects(m_doc, false);
  // The layout is changed through the document while the tab passed to RenderRavo stays 0. This
  // shows that the choice of cubes follows m_iActiveLayoutTab and not the argument.
  for (int iActiveTab : {0, 3}) {
    SCOPED_TRACE(iActiveTab);
    Fake().Reset();
    m_doc.m_iActiveLayoutTab = iActiveTab;
    ASSERT_TRUE(m_engine->RenderRavo(0, RvPlane(), RvImage(), nullptr, TRUE, nullptr));
    CLoadFromString loader(CallsOf("RenderRavo").at(0).payload, 1);
    CRenderRavoParams p;
    ASSERT_TRUE(p.Load(loader));
    // The three lists have variable lengths, so reading exactly to the end also shows that their
    // counts and contents agree.
    EXPECT_EQ(loader.Remaining(), 0u);
    EXPECT_EQ(p.m_strInstanceId, m_engine->GetInstanceId());  // read past the three lists

    ASSERT_EQ(p.m_vecImplants.size(), 1u);
    EXPECT_EQ(p.m_vecImplants[0].strImplantId, "Imp\x93\xFA");  // Shift_JIS
    const CImplant& implant = p.m_vecImplants[0].implant;
    EXPECT_EQ(implant.iHandleMode, 1);
    EXPECT_EQ(implant.v3dtfMainAxis, CVector3Dd(0, 0, 1));
    EXPECT_EQ(implant.v3dtfPosition, CVector3Dd(10, 11, 12));
    EXPECT_EQ(implant.v3dtfMainDirection, CVector3Dd(0, 0, 1));
    EXPECT_EQ(implant.v3dtfSubDirection, CVector3Dd(1, 0, 0));
    EXPECT_EQ(implant.GetColor(), 0x80402010u);
    EXPECT_EQ(implant.m_handle.GetMaxMainAxis(), 8);
    EXPECT_EQ(implant.m_handle.GetRadius(), 0.5);

    // The airway layout shows no partial-slice cubes.
    ASSERT_EQ(p.m_vecCuboids.size(), iActiveTab == 3 ? 0u : 1u);
    if (iActiveTab != 3) {
      EXPECT_EQ(p.m_vecCuboids[0].v3dtfMaxCorner, CVector3Dd(5, 6, 7));
      EXPECT_EQ(p.m_vecCuboids[0].v3dtfMinCorner, CVector3Dd(-5, -6, -7));
      EXPECT_EQ(p.m_vecCuboids[0].v3dtfPosition, CVector3Dd(20, 18, 15));
    }

    ASSERT_EQ(p.m_vecTubes.size(), 1u);
    const auto& points = p.m_vecTubes[0].m_controlCurve.Points();
    ASSERT_EQ(points.size(), 2u);
    // The curve's points have their own type and are converted before the comparison. The second
    // point is used because it also proves the order.
    EXPECT_EQ(CVector3Dd(points[1]), CVector3Dd(4, 5, 6));
    EXPECT_EQ(p.m_vecTubes[0].vecdRadius, (std::vector<double>{1.5, 2}));
  }
}

TEST_F(RavoCalls, NodeFormNumbersTheVisibleCubesThenTubesAndNamesTheImplants) {
  m_doc.m_dwNoCNode = 0;
  RvAddSceneObjects(m_doc, true);
  ASSERT_TRUE(m_engine->RenderRavo(0, RvPlane(), RvImage(), nullptr, TRUE, nullptr));
  const CNode node = LastRequest("RenderImage").GetNode();
  const CNode list = node.GetCopyByPath("Ravo/Overlay/GeometricObjects");
  std::vector<std::string> objects;
  // Builds one text per object from its name, its index and one telling value, such as "CCuboid 0
  // -5,-6,-7". Comparing the texts checks order and numbering together; the index starts again at
  // 0 for the tube.
  for (const CNode& child : list.Children())
    objects.push_back(child.GetName() + " " + child.GetAttribute("iIndex").GetValue() + " " +
                      RvValue(child, child.GetName() == "CCuboid" ? "v3dtfMinCorner" : "tfTension"));
  EXPECT_EQ(objects, (std::vector<std::string>{"CCuboid 0 -5,-6,-7", "CCuboid 1 -1,-1,-1", "CTube2 0 0.5"}));
  const CNode implants = node.GetCopyByPath("Ravo/Overlay/Implants");
  // The list has one entry although the document holds two implants, because the hidden one is
  // left out.
  ASSERT_EQ(implants.Children().size(), 1u);
  const CNode& implant = implants.Children().front();
  EXPECT_EQ(implant.GetName(), "CImplant");
  EXPECT_EQ(implant.GetAttribute("strImplantId").GetValue(), "Imp\x93\xFA");
  EXPECT_EQ(RvValue(implant, "eHandleMode"), "1");
}

// The scene objects are taken from the document right before each volume render and movie.
TEST_F(RavoCalls, RendersAndMoviesCollectTheSceneObjectsFirst) {
  m_doc.m_dwNoCNode = 0;
  CFakeRenderedCube cube;
  cube.m_element.GetOrCreatePath("v3dtfMinCorner").Attribute("value").AssignValue("-2,-2,-2");
  m_doc.sceneCubes = {&cube};
  // The list has to be empty beforehand: the cube found in the request can then have come only
  // from the collection that the render started.
  ASSERT_TRUE(m_doc.m_partialSliceCubes.empty());
  ASSERT_TRUE(m_engine->RenderRavo(0, RvPlane(), RvImage(), nullptr, TRUE, nullptr));
  EXPECT_EQ(m_doc.collected, 1);
  const CNode list = LastRequest("RenderImage").GetNode().GetCopyByPath("Ravo/Overlay/GeometricObjects");
  ASSERT_EQ(list.Children().size(), 1u);
  EXPECT_EQ(RvValue(list.Children().front(), "v3dtfMinCorner"), "-2,-2,-2");
  // The movie's result is ignored, as no reply is scripted for it. What counts is that the request
  // caused one more collection.
  m_engine->CreateRavoMovie(0, CRavoMovieData(), RvPlane(), RvImage());
  EXPECT_EQ(m_doc.collected, 2);
  // The cube is local to this test and the document holds its address. Both lists are emptied so
  // that no pointer to it remains when TearDown shuts the engine down.
  m_doc.m_partialSliceCubes.clear();
  m_doc.sceneCubes.clear();
}

// Compares the node form value by value as text. Vectors are written with fifteen decimals and
// plain numbers in short form, such as 0.75 or 7e-06.
TEST_F(RavoCalls, NodeFormCarriesTheValueTexts) {
  m_doc.m_dwNoCNode = 14;  // bit 0 clear: the node form
  m_doc.m_cutPlanes.RemoveAll();
  m_doc.m_cutPlanes.AddTail({{5, 6, 7}, {0, 0, 1}});
  // With an interaction in progress and a low-resolution plane, the indicator position from the
  // image settings is sent. The record test above has no interaction and gets 0.
  m_doc.m_bInteracting = true;
  m_doc.m_crOrientationIndicator = 0x00ABCDEF;
  // A conversion passed to RenderRavo takes the place of the document's. Its width of 2100 and
  // level of 1050 differ from the document's 1000 and 2000, and it is not negative.
  CDensityConversion conversion = DefaultRenderConversion();
  conversion.SetWindowWidth(2100);
  conversion.SetWindowLevel(1050);
  ASSERT_TRUE(m_engine->RenderRavo(0, RvPlane(), RvImage(), &conversion, TRUE, nullptr));
  const CXmlBin request = LastRequest("RenderImage");
  const CNode node = request.GetNode();
  const std::pair<const char*, const char*> kValues[] = {
      {"bIsAsync", "1"},
      {"uiImageType", "1"},
      {"ImageSize/iWidth", "500"},
      {"ImageSize/iHeight", "300"},
      {"Attitude/v3ddEye", "20.000000000000000,-232.000000000000000,15.000000000000000"},
      {"Ravo/uiImageResolution", "512"},
      {"Ravo/iBinning", "1"},
      {"Ravo/dCastingStep", "0.75"},
      {"Ravo/uiRenderingMethod", "0"},
      {"Ravo/dZoom", "900"},  // attitude record 2 for tab 0, over binning 2 / 1
      {"Ravo/LightAttenuation/bLightAttn", "1"},
      {"Ravo/LightAttenuation/dLightAttn", "7e-06"},
      {"Ravo/Specular/bSpecular", "1"},
      {"Ravo/Cut/iPlaneCount", "1"},
      {"Ravo/Cut/Plane0/v3ddNormal", "0.000000000000000,0.000000000000000,1.000000000000000"},
      {"Ravo/Cut/Plane0/v3ddPosition", "5.000000000000000,6.000000000000000,7.000000000000000"},
      {"Ravo/Cut/iCuttingPlaneIsCt", "1"},
      {"Ravo/Grayscale/iWindowWidth", "2100"},  // the conversion passed in
      {"Ravo/Grayscale/iWindowCenter", "1050"},
      {"Ravo/Grayscale/bIsNegative", "0"},
      {"Ravo/Background/BgColor0", "16,32,48"},
      {"Ravo/Overlay/Indicators/XYZPlanes/bShow", "1"},
      {"Ravo/Overlay/Indicators/XYZPlanes/dAlpha", "0.25"},
      {"Ravo/Overlay/Indicators/XYZPlanes/v3ddPoi", "1.000000000000000,2.000000000000000,3.000000000000000"},
      {"Ravo/Overlay/Indicators/OrientationIndicator/iShow", "3"},  // interacting, low resolution
      {"Ravo/Overlay/Indicators/OrientationIndicator/crColor", "0X00ABCDEF"},
  };
  for (const auto& [path, value] : kValues) EXPECT_EQ(RvValue(node, path), value) << path;
  EXPECT_EQ(node.GetCopyByPath("Ravo/Marking/Airway").GetAttribute("bShow").GetValue(), "0");
  // The plane's text as UTF-16LE, as the rendering-finished handler reads it.
  C3DSlicePlane back;
  // In the node form the plane text travels as a separate string behind the tree, not as a node in
  // it.
  ASSERT_TRUE(back.ReadXML(plat::FromUtf16LEBytes(request.m_strData2.data(), request.m_strData2.size())));
  EXPECT_EQ(back.szUID, L"Ravo\u65E5");
}

// The resolution is 2 to the power of the quality. Rendering method 2 and CUDA lower a render by
// one exponent, from 512 to 256, but not below the minimum exponent: with quality 4 and minimum 4
// it stays 16 and does not fall to 8. The pick keeps the full power in all four cases.
TEST_F(RavoCalls, ImageResolutionOfRenderAndPick) {
  struct Case {
    int quality;
    unsigned method;
    bool cuda;
    int minExponent;
    const char* render;
    const char* pick;
  };
  const Case kCases[] = {{9, 0, false, 4, "512", "512"},
                         {9, 2, false, 4, "256", "512"},
                         {9, 0, true, 4, "256", "512"},
                         {4, 2, false, 4, "16", "16"}};
  // The node form is used so that render and pick can be read through the same path.
  m_doc.m_dwNoCNode = 0;
  for (const Case& c : kCases) {
    Fake().Reset();
    ViewerGlobals().iRavoMinResolutionExponent = c.minExponent;
    m_engine->m_bUseCuda = c.cuda;
    CRavoImageData image = RvImage();
    image.iImageQuality = c.quality;
    image.uiRenderingMethod = c.method;
    ASSERT_TRUE(m_engine->RenderRavo(0, RvPlane(), image, nullptr, FALSE, nullptr));
    m_engine->PickPoint(0.5, -0.25, 0, RvPlane(), image, nullptr);
    SCOPED_TRACE(c.quality * 10 + static_cast<int>(c.method));
    EXPECT_EQ(RvValue(LastRequest("RenderImage").GetNode(), "Ravo/uiImageResolution"), c.render);
    EXPECT_EQ(RvValue(LastRequest("PickPoint").GetNode(), "Ravo/uiImageResolution"), c.pick);
  }
  m_engine->m_bUseCuda = false;
}

// Covers two states in which requests are turned away: images on hold, and an engine already shut
// down.
TEST_F(RavoCalls, HeldImagesAndUnboundProxy) {
  m_engine->m_bHoldRavoImages = true;
  // Holding refuses asynchronous renders before a command is sent. A synchronous render, whose
  // caller waits for the pixels, still goes through.
  EXPECT_FALSE(m_engine->RenderRavo(0, RvPlane(), RvImage(), nullptr, TRUE, nullptr));
  EXPECT_TRUE(Fake().calls.empty());
  EXPECT_TRUE(m_engine->RenderRavo(0, RvPlane(), RvImage(), nullptr, FALSE, nullptr));
  EXPECT_EQ(Fake().Commands(), std::vector<std::string>{"RenderRavo"});
  m_engine->m_bHoldRavoImages = false;

  Fake().Reset();
  m_engine->Shutdown();
  // Drops whatever the shutdown itself sent, so the check at the end counts just the calls made
  // after it.
  Fake().Reset();
  // Starts at a value that is neither 0 nor a likely result, to show that the pick writes 0 even
  // when it cannot ask the library.
  short sValue = 77;
  EXPECT_FALSE(m_engine->RenderRavo(0, RvPlane(), RvImage(), nullptr, FALSE, nullptr));
  // The point of three times -99999999 means no hit. It is also returned when there is no library
  // to ask, so callers need a single check.
  EXPECT_EQ(m_engine->PickPoint(0, 0, 0, RvPlane(), RvImage(), &sValue), (C3DVectorD{-99999999, -99999999, -99999999}));
  EXPECT_EQ(sValue, 0);
  // Without a library the result is 0, the same number that a reply of 0 gives; a caller cannot
  // tell the two apart from this value.
  EXPECT_EQ(m_engine->SculptVolume({1, 2, 3}, 2, 1), 0);
  EXPECT_FALSE(m_engine->UndoSculptVolume(TRUE));
  EXPECT_EQ(m_engine->CreateRavoMovie(0, CRavoMovieData(), RvPlane(), RvImage()), "");
  EXPECT_TRUE(Fake().calls.empty());
}

TEST_F(RavoCalls, AsynchronousJobsArePendingAndSynchronousPixelsCopied) {
  // The replies are used up in order, one for each render, so the first job is Ravo_1 and the
  // second Ravo_2.
  Fake().replies["RenderRavo"] = {RvReply({{"ulReturnValue", "0"}, {"strThreadId", "Ravo_1"}}),
                                  RvReply({{"ulReturnValue", "0"}, {"strThreadId", "Ravo_2"}})};
  ASSERT_TRUE(m_engine->RenderRavo(0, RvPlane(), RvImage(), nullptr, TRUE, nullptr));
  ASSERT_TRUE(m_engine->RenderRavo(0, RvPlane(), RvImage(), nullptr, TRUE, nullptr));
  EXPECT_TRUE(m_engine->IsAwaitingRenderResult("Ravo_2"));
  // Both jobs belong to planes with the same identifier, so they share one entry.
  EXPECT_EQ(m_engine->GetPendingRenders().PlaneCount(), 1u);
  // A high-resolution request of the plane cancels every pending job and is not queued itself.
  C3DSlicePlane high = RvPlane();
  high.bHighResolution = TRUE;
  Fake().replies["RenderRavo"] = {RvReply({{"ulReturnValue", "0"}, {"strThreadId", "Ravo_3"}})};
  ASSERT_TRUE(m_engine->RenderRavo(0, high, RvImage(), nullptr, TRUE, nullptr));
  EXPECT_FALSE(m_engine->IsAwaitingRenderResult("Ravo_2"));
  EXPECT_TRUE(m_engine->IsAwaitingRenderResult("Ravo_3"));
  // The plane's entry remains after the cancelling, with an empty queue. A user of Find has to
  // expect both a null result and an empty list.
  ASSERT_NE(m_engine->GetPendingRenders().Find(high.szUID), nullptr);
  EXPECT_TRUE(m_engine->GetPendingRenders().Find(high.szUID)->empty());
  // One cancel command went out for Ravo_1 and one for Ravo_2, which shows that the older job was
  // still pending too.
  EXPECT_EQ(CallsOf("CancelJob").size(), 2u);

  std::vector<RGBQUAD> pixels(6);
  // The first member of RGBQUAD is blue, so the blue value of a pixel is its index in the buffer.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = RGBQUAD{static_cast<BYTE>(i), 1, 2, 3};
  // The library and the proxy share one address space, and a reply names its pixels by their
  // address as decimal text. The buffer has to live until the render call has copied it.
  const std::string address = std::to_string(reinterpret_cast<std::uintptr_t>(pixels.data()));
  Fake().replies["RenderRavo"] = {
      RvReply({{"iWidth", "3"}, {"iHeight", "2"}, {"iBytePerPixel", "4"}, {"pucImage", address}}),
      RvReply({{"iWidth", "3"}, {"iHeight", "2"}, {"pucImage", "0"}})};
  CArray2D<RGBQUAD> image;
  ASSERT_TRUE(m_engine->RenderRavo(0, RvPlane(), RvImage(), nullptr, FALSE, &image));
  // The bounds are the highest valid indices, not sizes: a width of 3 gives 2 and a height of 2
  // gives 1.
  ASSERT_EQ(image.m_iXMax, 2);
  ASSERT_EQ(image.m_iYMax, 1);
  // Column 2 of row 1 is element 1 * 3 + 2 = 5, which proves that the rows are copied in order
  // without padding.
  EXPECT_EQ(image(2, 1).rgbBlue, 5);
  // No address: the image stays as it was.
  ASSERT_TRUE(m_engine->RenderRavo(0, RvPlane(), RvImage(), nullptr, FALSE, &image));
  EXPECT_EQ(image.m_iXMax, 2);
}

TEST_F(RavoCalls, SynchronousReplyBeyondTheImageAskedForIsRefused) {
  // The plane asks for 500 x 300 pixels; the source holds only six, so a copy of a refused reply
  // would read far past it.
  std::vector<RGBQUAD> six(6, RGBQUAD{9, 9, 9, 9});
  const std::string small = std::to_string(reinterpret_cast<std::uintptr_t>(six.data()));
  // The first two sizes exceed the request by one column or one row. 4294967297 is 2^32 + 1 and
  // would become 1 if cut to 32 bits, passing as a small image. 100000 x 100000 gives 10^10
  // pixels, a product that does not fit 32 bits either.
  const std::pair<const char*, const char*> kRefused[] = {
      {"501", "300"}, {"500", "301"}, {"4294967297", "2"}, {"2", "4294967297"}, {"100000", "100000"}};
  CArray2D<RGBQUAD> image;
  // A small image of two pixels, with its second one marked, to show afterwards that a refused
  // reply changes neither the bounds nor the contents.
  image.SetBoundsWithMode(0, 1, 0, 0, 0);
  image(1, 0) = RGBQUAD{1, 2, 3, 4};
  for (const auto& [width, height] : kRefused) {
    Fake().replies["RenderRavo"] = {RvReply({{"iWidth", width}, {"iHeight", height}, {"pucImage", small}})};
    // The call still succeeds when the pixels are refused, so the return value does not tell a
    // caller whether the image was filled.
    ASSERT_TRUE(m_engine->RenderRavo(0, RvPlane(), RvImage(), nullptr, FALSE, &image));
    SCOPED_TRACE(std::string(width) + " x " + height);
    EXPECT_EQ(image.m_iXMax, 1);
    EXPECT_EQ(image.m_iYMax, 0);
    EXPECT_EQ(image(1, 0).rgbRed, 3);
  }
  // The whole image asked for is copied.
  std::vector<RGBQUAD> full(500 * 300, RGBQUAD{7, 8, 9, 0});
  // The last of the 150000 pixels is marked. Finding it at (499, 299) shows that the copy reaches
  // the end of the buffer.
  full.back().rgbBlue = 42;
  Fake().replies["RenderRavo"] = {RvReply(
      {{"iWidth", "500"}, {"iHeight", "300"}, {"pucImage", std::to_string(reinterpret_cast<std::uintptr_t>(full.data()))}})};
  ASSERT_TRUE(m_engine->RenderRavo(0, RvPlane(), RvImage(), nullptr, FALSE, &image));
  ASSERT_EQ(image.m_iXMax, 499);
  ASSERT_EQ(image.m_iYMax, 299);
  EXPECT_EQ(image(0, 0).rgbGreen, 8);
  EXPECT_EQ(image(499, 299).rgbBlue, 42);
}

TEST_F(RavoCalls, PickSendsTheViewAndReadsThePoint) {
  m_doc.m_dwNoCNode = 0;
  // Seven replies for the seven node-form picks below, in this order: a hit, a miss, a point with
  // one component and no voxel value, no reply at all, a refusal, the origin with value -32768,
  // and the origin with -32767.
  Fake().replies["PickPoint"] = {
      RvReply({{"ulReturnValue", "0"}, {"v3ddmctmmPickPoint", "1.5,-2.25,3"}, {"sVoxelValue", "-1200"}}),
      RvReply({{"ulReturnValue", "0"}, {"v3ddmctmmPickPoint", "-99999999,-99999999,-99999999"}, {"sVoxelValue", "0"}}),
      RvReply({{"ulReturnValue", "0"}, {"v3ddmctmmPickPoint", "4"}}),
      "",
      RvReply({{"ulReturnValue", "4294967295"}}),
      RvReply({{"ulReturnValue", "0"}, {"v3ddmctmmPickPoint", "0.000000000000000,0.000000000000000,0.000000000000000"},
               {"sVoxelValue", "-32768"}}),
      RvReply({{"ulReturnValue", "0"}, {"v3ddmctmmPickPoint", "0,0,0"}, {"sVoxelValue", "-32767"}})};
  short sValue = 5;
  EXPECT_EQ(m_engine->PickPoint(0.123, -0.5, 0, RvPlane(), RvImage(), &sValue), (C3DVectorD{1.5, -2.25, 3}));
  EXPECT_EQ(sValue, -1200);
  // Taken before the next pick, since LastRequest returns the latest one.
  const CNode node = LastRequest("PickPoint").GetNode();
  const std::pair<const char*, const char*> kValues[] = {
      {"strInstanceId", m_engine->GetInstanceId().c_str()},
      {"Attitude/v3ddPoi", "20.000000000000000,18.000000000000000,15.000000000000000"},
      {"Ravo/uiImageResolution", "512"},
      {"Ravo/dZoom", "900"},
      {"Ravo/LightAttenuation/dLightAttn", "7"},  // not scaled as for the render
      {"dcanonX", "0.123"},
      {"dcanonY", "-0.5"},
      {"Ravo/uiRenderingMethod", "<missing>"},
      {"Ravo/Grayscale/iWindowWidth", "<missing>"},
  };
  // The values expected as "<missing>" state that a pick sends neither the rendering method nor
  // the grayscale window.
  for (const auto& [path, value] : kValues) EXPECT_EQ(RvValue(node, path), value) << path;
  // No hit passes through; missing components and values read as 0.
  EXPECT_EQ(m_engine->PickPoint(0, 0, 0, RvPlane(), RvImage(), &sValue), (C3DVectorD{-99999999, -99999999, -99999999}));
  EXPECT_EQ(m_engine->PickPoint(0, 0, 0, RvPlane(), RvImage(), &sValue), (C3DVectorD{4, 0, 0}));
  EXPECT_EQ(sValue, 0);
  // A pick that did not happen is no hit, never the volume's corner: no reply, a refused one, the
  // engine's answer without a rendering volume. A hit at the origin stays a hit.
  const C3DVectorD kNoHit{-99999999, -99999999, -99999999};
  for (const int i : {0, 1, 2}) {
    // Set anew before each call, so that the 0 expected afterwards must have been written by that
    // call.
    sValue = 5;
    EXPECT_EQ(m_engine->PickPoint(0, 0, 0, RvPlane(), RvImage(), &sValue), kNoHit) << i;
    EXPECT_EQ(sValue, 0) << i;
  }
  // The same point as in the reply before it, one step higher in value. The voxel value alone
  // separates a hit at the origin from an engine without a volume: -32768 means no hit, -32767 is
  // a real value.
  EXPECT_EQ(m_engine->PickPoint(0, 0, 0, RvPlane(), RvImage(), &sValue), (C3DVectorD{0, 0, 0}));
  EXPECT_EQ(sValue, -32767);

  // The record form, with the same view.
  m_doc.m_dwNoCNode = 1;
  Fake().Reset();
  // Tab 3 is used this time, so the zoom expected below is 450 instead of 900. A null pointer for
  // the voxel value is accepted.
  m_engine->PickPoint(0.123, -0.5, 3, RvPlane(), RvImage(), nullptr);
  ASSERT_EQ(Fake().Commands(), std::vector<std::string>{"PickPoint2"});
  CLoadFromString loader(CallsOf("PickPoint2")[0].payload, 1);
  CPickPointParams p;
  ASSERT_TRUE(p.Load(loader));
  EXPECT_EQ(p.m_dcanonX, 0.123);
  EXPECT_EQ(p.m_v3dEye, CVector3Dd(20, -232, 15));
  EXPECT_EQ(p.m_uiImageResolution, 512u);
  EXPECT_EQ(p.m_dZoom, 450);
  EXPECT_EQ(p.m_dLightAttn, 7);
  // The pick's answer comes back with the call itself and needs no plane to be matched to, so the
  // record carries this fixed text instead of the plane's XML.
  EXPECT_EQ(p.m_strMetaData, "RavoEMethodParamDummy");
  EXPECT_EQ(p.m_strInstanceId, m_engine->GetInstanceId());
}

// The reply's number is read as signed, so 4294967295 becomes -1, and a reply without the number
// counts as 1. Undo reports whether the number differs from 0, which makes its result FALSE for a
// reply of 0.
TEST_F(RavoCalls, SculptAndUndoResults) {
  struct Case {
    std::string reply;  // "" for a reply without ulReturnValue
    int sculpt;
    BOOL undo;
  };
  const Case kCases[] = {{"0", 0, FALSE}, {"4294967295", -1, TRUE}, {"", 1, TRUE}};
  for (const Case& c : kCases) {
    Fake().Reset();
    const std::string reply = c.reply.empty() ? RvReply({{"strErrorString", ""}}) : RvReply({{"ulReturnValue", c.reply}});
    Fake().replies["SculptVolume"] = {reply};
    Fake().replies["UndoSculptVolume"] = {reply};
    EXPECT_EQ(m_engine->SculptVolume({1.5, -2, 0.125}, 2.5, 0), c.sculpt) << c.reply;
    EXPECT_EQ(m_engine->UndoSculptVolume(TRUE), c.undo) << c.reply;
  }
  // The recorder was reset in each turn, so these requests are from the last case. The arguments
  // are the same in all three, and the requests do not depend on the reply.
  const CNode sculpt = LastRequest("SculptVolume").GetNode();
  EXPECT_EQ(RvValue(sculpt, "v3ddmctmmSculptCenter"), "1.500000000000000,-2.000000000000000,0.125000000000000");
  EXPECT_EQ(RvValue(sculpt, "dmmRadius"), "2.5");
  EXPECT_EQ(RvValue(sculpt, "iSculptType"), "0");
  EXPECT_EQ(RvValue(LastRequest("UndoSculptVolume").GetNode(), "bUndoAll"), "1");
}

TEST_F(RavoCalls, MovieRequestDescribesTheMovieAndTheView) {
  m_doc.m_dwNoCNode = 1;  // the movie is a node whatever the form switch
  m_doc.m_cutPlanes.RemoveAll();
  m_doc.m_cutPlanes.AddTail({{1, 0, 0}, {0, 0, 1}});
  m_doc.m_cutPlanes.AddTail({{2, 0, 0}, {0, 0, 1}});
  m_doc.m_cutPlanes.AddTail({{3, 0, 0}, {0, 0, 1}});
  CRavoImageData image = RvImage();
  // Mode 2 drops the last of the three planes from the movie's fixed cut, so a count of 2 is
  // expected and no node for Plane2.
  image.eCutMode = 2;
  CRavoMovieData movie;
  movie.iFramesPerSecond = 12;
  movie.iFrameSize = 128;
  movie.iAngleStartDegrees = 0;
  movie.iAngleEndDegrees = 360;
  Fake().replies["CreateMovie"] = {RvReply({{"ulReturnValue", "0"}, {"strThreadId", "Movie_7"}}),
                                   RvReply({{"ulReturnValue", "5"}, {"strErrorString", "no volume"}})};
  EXPECT_EQ(m_engine->CreateRavoMovie(0, movie, RvPlane(), image), "Movie_7");
  // Parsed before the movie is asked for again, because the later requests replace it as the last
  // one.
  const CXmlBin request = LastRequest("CreateMovie");
  const CNode node = request.GetNode();
  const std::pair<const char*, const char*> kValues[] = {
      {"CMovieInfo/iFramesPerSecond", "12"},
      {"CMovieInfo/iFrameSize", "128"},
      {"CMovieInfo/ddegreeAngleStart", "0"},
      {"CMovieInfo/ddegreeAngleEnd", "360"},
      {"CMovieInfo/uiDynamicCut", "4"},
      {"Attitude/v3ddEye", "20.000000000000000,-232.000000000000000,15.000000000000000"},
      {"Ravo/Cut/iPlaneCount", "2"},  // cut mode 2 leaves the last plane out
      {"Ravo/Cut/Plane1/v3ddPosition", "2.000000000000000,0.000000000000000,0.000000000000000"},
      {"Ravo/Cut/Plane2/v3ddPosition", "<missing>"},
      {"Ravo/Overlay/Indicators/OrientationIndicator/iShow", "3"},  // always for a movie
      {"Ravo/Grayscale/iWindowWidth", "1000"},
  };
  for (const auto& [path, value] : kValues) EXPECT_EQ(RvValue(node, path), value) << path;
  // The path is sent as hexadecimal text of the wide string, which keeps characters outside ASCII
  // intact in the node's text.
  const std::filesystem::path file(DecodeHexWide(RvValue(node, "CMovieInfo/strhexwstrFilePath")));
  EXPECT_EQ(file.filename().string().substr(0, 11), "~RavoMovie_");
  EXPECT_EQ(file.extension(), ".avi");
  CRavoMovieData back;
  // The movie's settings travel behind the tree as UTF-16LE XML, and the movie's finished event
  // hands such a text back to the document.
  ASSERT_TRUE(back.ReadXML(plat::FromUtf16LEBytes(request.m_strData2.data(), request.m_strData2.size())));
  EXPECT_EQ(back.iFramesPerSecond, 12);
  EXPECT_EQ(back.iAngleEndDegrees, 360);
  // A refusal gives no job.
  EXPECT_EQ(m_engine->CreateRavoMovie(0, movie, RvPlane(), image), "");
  // The ray sum's movie asks for the window its renders ask for: the library narrows both alike.
  image.uiRenderingMethod = 3;
  Fake().replies["CreateMovie"] = {RvReply({{"ulReturnValue", "0"}, {"strThreadId", "Movie_8"}})};
  ASSERT_EQ(m_engine->CreateRavoMovie(0, movie, RvPlane(), image), "Movie_8");
  const CNode raySum = LastRequest("CreateMovie").GetNode();
  EXPECT_EQ(RvValue(raySum, "Ravo/Grayscale/iWindowWidth"), "1003");
  EXPECT_EQ(RvValue(raySum, "Ravo/Grayscale/iWindowCenter"), "2000");
  EXPECT_EQ(RvValue(raySum, "Ravo/Grayscale/bIsNegative"), "1");
}

TEST(RavoMovieFile, NamedByTheLocalTimeToTheSecond) {
  orvtest::ScopedEnv registry("HALVEX_REGISTRY_DIR", orvtest::MakeTempDir("reg").c_str());
  orvtest::ScopedEnv data("XDG_DATA_HOME", orvtest::MakeTempDir("data").c_str());
  std::tm t{};
  // The members of std::tm have their own offsets: the year counts from 1900, so 124 is 2024, and
  // the month counts from 0, so 6 is July. One-digit values are padded to two in the name.
  t.tm_year = 124, t.tm_mon = 6, t.tm_mday = 3, t.tm_hour = 14, t.tm_min = 5, t.tm_sec = 9;
  const std::filesystem::path path(CRenderingEngine::RavoMovieFilePath(t));
  EXPECT_EQ(path.filename(), "~RavoMovie_20240703_140509.avi");
  EXPECT_EQ(CRenderingEngine::RavoMovieFilePath(t), path.wstring());  // the same second, the same name
}

TEST_F(RavoCalls, MovieEventsReachTheDocument) {
  // Collects the message boxes raised while it exists, so the test can compare their text and does
  // not wait for a user.
  plat::ui::MessageBoxRecorder boxes;
  CRavoMovieData movie;
  movie.iFrameSize = 200;
  const std::string settings = plat::ToUtf16LEBytes(movie.WriteXML());
  const std::string id = m_engine->GetInstanceId();
  const std::string path = WStringToHexText(L"/tmp/x/~RavoMovie_\u65E5.avi");
  using proxytest::EventText;
  // Four events in turn: progress, a finished movie with its settings, a finished movie without
  // them, and a failure that still names a path.
  const std::string texts[] = {
      EventText("OnProgress", {{"strInstanceId", id}, {"strJobId", "CreateMovie"}, {"fPercentage", "37.5"}}),
      EventText("OnCreatingMovieFinished",
                {{"strInstanceId", id}, {"ulReturnValue", "0"}, {"strhexwstrFilePath", path}}, "", settings),
      EventText("OnCreatingMovieFinished", {{"strInstanceId", id}, {"ulReturnValue", "0"}, {"strhexwstrFilePath", path}}),
      EventText("OnCreatingMovieFinished",
                {{"strInstanceId", id}, {"ulReturnValue", "12"}, {"strErrorString", ""}, {"strhexwstrFilePath", path}},
                "", settings),
  };
  for (const std::string& text : texts) {
    ASSERT_EQ(CRenderingEngine::QueueKwelEvent(m_engine.get(), text, EKwelEventSource::Library), "OK");
    // The event is handled by a direct call right after it is queued, so the events reach the
    // document in the order of the list.
    ASSERT_EQ(m_engine->OnKwelEventReceived(0, 0), 1);
  }
  ASSERT_EQ(m_doc.progress.size(), 2u);
  EXPECT_EQ(m_doc.progress[0], (std::pair<float, int>{37.5f, 0}));
  EXPECT_EQ(m_doc.progress[1], (std::pair<float, int>{0.f, 12}));  // the failure's code
  // The document is told about all three endings, the failure included. An empty path is how it
  // recognises the failed one.
  ASSERT_EQ(m_doc.moviePaths.size(), 3u);
  EXPECT_EQ(m_doc.moviePaths[0], L"/tmp/x/~RavoMovie_\u65E5.avi");
  EXPECT_EQ(m_doc.movies[0].iFrameSize, 200);
  EXPECT_EQ(m_doc.movies[1].iFrameSize, CRavoMovieData().iFrameSize);  // no third string: the defaults
  EXPECT_EQ(m_doc.moviePaths[2], L"");                                  // a failure has no file
  const std::vector<plat::ui::MessageBoxRequest> shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  // The library's error text is empty here, so the message ends after the line break that would
  // precede it.
  EXPECT_EQ(shown[0].text, L"Movie creation failed with error code (12):\n");
  EXPECT_EQ(shown[0].type & MB_ICONMASK, MB_ICONERROR);
  proxytest::PumpPosted();
}

// The surface is taken from the implant's model bytes, else from its model file. An ASCII surface
// is converted to binary STL, a binary one is sent unchanged, and with neither the request still
// goes out.
TEST_F(RavoCalls, ImplantSurfaceComesFromTheCacheOrTheModelFile) {
  ORVTEST_REQUIRE_PYTHON("struct");
  const std::filesystem::path folder = orvtest::MakeTempDir("implant");
  // An ASCII model of two facets (CR LF lines, as a Windows tool writes them).
  const std::string ascii =
      "solid model\r\n facet normal 0 0 1\r\n  outer loop\r\n   vertex 0 0 0\r\n   vertex 1.5 0 0\r\n"
      "   vertex 0 2.25 0\r\n  endloop\r\n endfacet\r\n facet normal 0 -1 0\r\n  outer loop\r\n"
      "   vertex 0 0 0\r\n   vertex 0 0 -3\r\n   vertex 1e-1 0 0\r\n  endloop\r\n endfacet\r\nendsolid model\r\n";
  // A binary model that would pass for ASCII by its header alone: sent as it is.
  std::string binary = "solid but binary";
  // 84 bytes are a complete binary STL without facets: an 80-byte header and a 4-byte count of 0.
  // The length fits the count, although the header begins with the word that opens an ASCII model.
  binary.resize(84, '\0');
  const std::filesystem::path modelFile = folder / "model.stl";
  {
    std::ofstream out(modelFile, std::ios::binary);
    out << binary;
  }
  CFakeRenderedImplant implant;
  implant.m_strId = L"Imp\u65E5";
  implant.m_geometry.GetOrCreatePath("v3dtfMainAxis").Attribute("value").AssignValue("0,0,1");
  implant.m_strRawStl = ascii;
  implant.m_strModelFile = modelFile.wstring();

  EXPECT_EQ(m_engine->LoadImplant(implant), L"Imp\u65E5");
  EXPECT_EQ(implant.m_strRawStl, ascii);  // the implant keeps its model
  implant.m_strRawStl.clear();
  EXPECT_EQ(m_engine->LoadImplant(implant), L"Imp\u65E5");  // without model bytes: from the model file
  // A file that cannot be found does not stop the load: the identifier is returned as before and
  // the request carries no surface.
  implant.m_strModelFile = (folder / "missing.stl").wstring();
  EXPECT_EQ(m_engine->LoadImplant(implant), L"Imp\u65E5");
  const std::vector<RvCall> loads = CallsOf("LoadImplant");
  ASSERT_EQ(loads.size(), 3u);
  std::vector<CXmlBin> requests(3);
  // All three payloads must parse before they are compared, because an unparsed request would also
  // have an empty surface.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(requests[i].LoadFromText(loads[i].payload));
  const CNode node = requests[0].GetNode();
  EXPECT_EQ(RvValue(node, "strInstanceId"), m_engine->GetInstanceId());
  EXPECT_EQ(RvValue(node, "strImplantId"), "Imp\x93\xFA");  // Shift_JIS
  EXPECT_EQ(node.GetCopyByPath("CImplant").GetAttribute("strImplantId").GetValue(), "Imp\x93\xFA");
  EXPECT_EQ(RvValue(node, "CImplant/v3dtfMainAxis"), "0,0,1");
  EXPECT_EQ(requests[1].m_strData1, binary);
  EXPECT_TRUE(requests[2].m_strData1.empty());  // no surface: sent without one

  // The converted surface read with Python's struct from the binary STL layout.
  const std::filesystem::path stl = folder / "sent.stl";
  {
    std::ofstream out(stl, std::ios::binary);
    out << requests[0].m_strData1;
  }
  // Checks the layout independently of the C++ reader: the count is at byte 80, and a facet takes
  // 50 bytes, twelve floats and a 16-bit number. Two facets make 84 + 2 * 50 = 184 bytes. A failed
  // assertion ends the script with an error status.
  const std::string script =
      "import struct,sys\n"
      "b=open(sys.argv[1],'rb').read()\n"
      "n=struct.unpack_from('<I',b,80)[0]\n"
      "assert len(b)==84+50*n, len(b)\n"
      "print(b[:9].decode(), n, all(c==0 for c in b[9:80]))\n"
      "for i in range(n):\n"
      "  v=struct.unpack_from('<12fH',b,84+50*i)\n"
      "  print(' '.join('%g'%x for x in v))\n";
  const std::filesystem::path py = folder / "stl.py";
  {
    std::ofstream out(py);
    out << script;
  }
  std::string out;
  // The error output is joined to the normal output, so a Python traceback appears in the failure
  // message.
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(py.string()) + " " +
                                    orvtest::Quote(stl.string()) + " 2>&1",
                                &out),
            0)
      << out;
  // A facet's line holds the normal, the three corners and the closing number. The coordinate
  // written as 1e-1 prints as 0.1, since %g rounds the float to six digits.
  EXPECT_EQ(out,
            "BINARYSTL 2 True\n"
            "0 0 1 0 0 0 1.5 0 0 0 2.25 0 0\n"
            "0 -1 0 0 0 0 0 0 -3 0.1 0 0 0\n");
}

TEST_F(RavoCalls, EncipheredModelIsSentDecipheredOrNotAtAll) {
  const std::filesystem::path folder = orvtest::MakeTempDir("dat");
  // The binary facet and the ASCII text describe the same triangle, so the ASCII model, once
  // converted, must give exactly the same bytes.
  CFacet triangle;
  triangle.normal.z = 1;
  triangle.vertex[1].x = 2.5;
  const std::string binary = WriteBinarySTL({triangle});
  const std::string ascii = "solid a\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 2.5 0 0\n"
                            "   vertex 0 0 0\n  endloop\n endfacet\nendsolid a\n";
  const auto writeFile = [&](const std::string& name, const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before its path is returned.
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return (folder / name).wstring();
  };
  const auto readFile = [](const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const auto encipher = [&](const std::string& name, const std::string& plain, const char* phrase) {
    MFC::CCrypto cipher(phrase);
    const std::wstring path = (folder / name).wstring();
    // Writes the plain model under a second name and enciphers it into the file the test uses, so
    // the two are never the same file.
    EXPECT_TRUE(cipher.EncryptFile(writeFile(name + ".plain", plain), path));
    return path;
  };
  const std::wstring dat = encipher("binary.dat", binary, MFC::kDefaultDataPassPhrase);
  // The extension in capitals checks that recognising an enciphered model does not depend on its
  // case.
  const std::wstring upper = encipher("BINARY2.DAT", binary, MFC::kDefaultDataPassPhrase);
  const std::wstring asciiDat = encipher("ascii.dat", ascii, MFC::kDefaultDataPassPhrase);
  std::string bytes = readFile(dat);
  ASSERT_GT(bytes.size(), 16u);
  ASSERT_EQ(bytes.find("BINARYSTL"), std::string::npos);  // really enciphered
  // An exclusive or with a value other than 0 changes the byte whatever it was, so this file
  // differs from the good one in its last byte.
  bytes.back() = static_cast<char>(bytes.back() ^ 0x5A);
  const std::wstring lastByte = writeFile("last.dat", bytes);
  const std::wstring truncated = writeFile("short.dat", readFile(dat).substr(0, readFile(dat).size() - 3));
  // Plain model bytes under the extension for enciphered models are refused as well; they are not
  // passed on as they are.
  const std::wstring plainDat = writeFile("plain.dat", binary);

  struct Case {
    std::wstring path;
    std::string sent;
  };
  // The first three files deliver the model. The changed, the shortened and the plain one deliver
  // nothing, yet in all six cases the request is sent and the identifier returned.
  const Case kCases[] = {{dat, binary},       {upper, binary}, {asciiDat, binary},
                         {lastByte, ""},      {truncated, ""}, {plainDat, ""}};
  for (const Case& c : kCases) {
    Fake().Reset();
    CFakeRenderedImplant implant;
    implant.m_strId = L"Imp-dat";
    implant.m_strModelFile = c.path;
    EXPECT_EQ(m_engine->LoadImplant(implant), L"Imp-dat");
    ASSERT_EQ(CallsOf("LoadImplant").size(), 1u);
    CXmlBin request;
    ASSERT_TRUE(request.LoadFromText(CallsOf("LoadImplant")[0].payload));
    EXPECT_EQ(request.m_strData1, c.sent) << std::filesystem::path(c.path).filename();
  }

  // The pass phrase comes from the setting: a model enciphered with it is read, one enciphered
  // with the built-in phrase no longer is.
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"strDataPassPhrase",
                             L"site phrase \u65E5");
  // The setting is wide text and the cipher takes bytes. The two match when the setting is
  // converted to Shift_JIS, where the last character is 93 FA.
  const std::wstring site = encipher("site.dat", binary, "site phrase \x93\xFA");
  EXPECT_EQ(ReadImplantModelFile(site), binary);
  // The setting replaces the built-in phrase with no second attempt, so models enciphered with the
  // old phrase must be enciphered again after a change.
  EXPECT_EQ(ReadImplantModelFile(dat), "");
}

TEST_F(RavoCalls, UnloadImplantNamesOneOrAll) {
  m_engine->UnloadImplant(L"Imp-2");
  // An empty name is sent on as an empty strImplantId, with the instance still named, and is not
  // treated as nothing to do.
  m_engine->UnloadImplant(L"");
  const std::vector<RvCall> unloads = CallsOf("UnloadImplant");
  ASSERT_EQ(unloads.size(), 2u);
  CXmlBin one, all;
  ASSERT_TRUE(one.LoadFromText(unloads[0].payload));
  ASSERT_TRUE(all.LoadFromText(unloads[1].payload));
  EXPECT_EQ(RvValue(one.GetNode(), "strImplantId"), "Imp-2");
  EXPECT_EQ(RvValue(all.GetNode(), "strImplantId"), "");
  EXPECT_EQ(RvValue(all.GetNode(), "strInstanceId"), m_engine->GetInstanceId());

  Fake().Reset();
  m_engine->Shutdown();
  // Discards what the shutdown sent, as only the two implant calls after it are of interest.
  Fake().Reset();
  CFakeRenderedImplant implant;
  implant.m_strId = L"Imp-3";
  implant.m_strRawStl = "cached";
  // An empty result is how a caller learns that the implant was not handed over. A model that
  // cannot be read does not show this way: it still returns the identifier.
  EXPECT_EQ(m_engine->LoadImplant(implant), L"");
  m_engine->UnloadImplant(L"Imp-3");
  EXPECT_TRUE(Fake().calls.empty());
}

}  // namespace
