// The engine object, the engine map and the access functions, driven in this process. Everything
// that starts OpenGL runs in a forked child, so the test process never holds driver threads that
// a later fork would lose.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/FileIO.h"
#include "platform/gl/Gl.h"
#include "platform/text/Text.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/tests/ExportTestTools.h"
#include "rendering/frame/RavoEApp.h"
#include "rendering/frame/RavoEResources.h"

namespace {

// Path below HKEY_CURRENT_USER. Tests write values here before they construct an engine, because
// the engine's switches are read at construction.
const std::wstring kEngineDebugKey = L"Software\\Halvex\\RavoE\\Debug";
// Matches the identifier pattern that EnginesHaveTheirOwnIdentifiersAndStartState checks, so a
// lookup with it fails for want of such an engine and not because of its form.
const char* const kUnknownEngineId = "CRavoEngine_{00000000-0000-0000-0000-000000000000}";

using enginetest::CScopedEngine;

// Compares component by component. A tolerance of 0 demands exact equality; the default 1e-12
// leaves room for rounding in vectors that went through a rotation or a cross product.
void ExpectNear3(const CVector3D<double>& got, const CVector3D<double>& expected, double tolerance = 1e-12) {
  EXPECT_NEAR(got.x, expected.x, tolerance);
  EXPECT_NEAR(got.y, expected.y, tolerance);
  EXPECT_NEAR(got.z, expected.z, tolerance);
}

// Pixels of a 64 x 64 read-back that differ from the black background, inside a window.
int InkIn(const std::vector<std::uint32_t>& pixels, int x0, int x1, int y0, int y1) {
  // The window is half open: columns x0 to x1 - 1, rows y0 to y1 - 1, so (24, 40, 24, 40) covers
  // 16 x 16 = 256 pixels. Nothing checks the bounds; they must stay within 0 to 64. The mask drops
  // the top byte of each pixel, so a difference in that byte alone is not ink.
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += (pixels[static_cast<std::size_t>(y) * 64 + x] & 0xFFFFFFu) != 0;
  return n;
}

TEST(EngineObject, RenderThreadsLeaveTwoProcessorsFreeFromSix) {
  // Pairs of processors and expected threads. Up to five processors all are used, and from six on
  // two stay free, so the count drops from 5 to 4 between five and six processors.
  const int kCases[][2] = {{1, 1}, {2, 2}, {4, 4}, {5, 5}, {6, 4}, {8, 6}, {64, 62}};
  for (const auto& c : kCases) EXPECT_EQ(CRavoEngine::DefaultThreadCount(c[0]), c[1]) << c[0] << " processors";
}

TEST(EngineObject, EnginesHaveTheirOwnIdentifiersAndStartState) {
  const CScopedEngine a, b;
  // The third group takes lower-case hex digits while the other groups take upper case, so an
  // identifier printed wholly in upper case fails as soon as that group holds a letter.
  const std::regex form(R"(CRavoEngine_\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
  EXPECT_TRUE(std::regex_match(a.Id(), form)) << a.Id();
  EXPECT_TRUE(std::regex_match(b.Id(), form)) << b.Id();
  EXPECT_NE(a.Id(), b.Id());
  EXPECT_EQ(a->GetInstanceId(), a.Id());
  EXPECT_NE(a->m_strMutexOpenGLName, b->m_strMutexOpenGLName);
  // rfind with start position 0 can match at the very beginning and nowhere else, which makes this
  // a test for the prefix.
  EXPECT_EQ(a->m_strMutexOpenGLName.rfind(L"RAVOD_MUTEX_OPENGL_{", 0), 0u);

  EXPECT_FALSE(a->IsInitialized());
  EXPECT_EQ(a->m_ravoparam.winSize.x, 128);
  EXPECT_EQ(a->m_ravoparam.winSize.y, 128);
  // Room for the largest number of planes is reserved from the start, so filling the vector up to
  // that number does not reallocate it.
  EXPECT_GE(a->m_ravoparam.vecArbPlates.capacity(), uiMaxCuttingPlane);
  for (const auto& size : a->m_aiSliceImageSize) EXPECT_EQ(size[0] * size[1], 1);
  EXPECT_EQ(a->m_uiMarkFlags, 1u);
  EXPECT_EQ(a->m_iDistanceTableSetting, 1);
  // The angle is pi/4, and the tolerance of 0 makes the comparison exact.
  EXPECT_NEAR(a->m_sdp.GetRotationAngle(), 0.7853981633974483, 0);
  // 0.1f widened to double is slightly more than 0.1, so comparing with the literal 0.1 would
  // fail. The fallback that SetRavoImageResolution stores for a termination value of 0 is, in
  // contrast, the double 0.1.
  EXPECT_EQ(a->m_dDefaultCastingTerminationValue, static_cast<double>(0.1f));
  // The progress reporters carry the engine's identifier into their events.
  EXPECT_EQ(a->m_progress0.m_progress.strInstanceId, a.Id());
  EXPECT_EQ(a->m_pvssVolumeForSlice->m_pProgress, &a->m_progress0);
}

TEST(EngineObject, DebugSwitchesAreReadAtConstruction) {
  // Declared before the engines, so it is destroyed after them.
  orvtest::ScopedRegistry registry;
  {
    // Built before this test writes any switch, so it shows the defaults. The values written
    // afterwards are the opposite of both defaults; a switch that was not read would therefore be
    // noticed.
    const CScopedEngine engine;
    EXPECT_TRUE(engine->m_bDrawOutsideCylinder);
    EXPECT_FALSE(engine->m_bEnableMarking);
  }
  frametest::SetDword(HKEY_CURRENT_USER, kEngineDebugKey, L"bDrawOutsideCylinder", 0);
  frametest::SetDword(HKEY_CURRENT_USER, kEngineDebugKey, L"bEnableMark", 1);
  const CScopedEngine engine;
  EXPECT_FALSE(engine->m_bDrawOutsideCylinder);
  EXPECT_TRUE(engine->m_bEnableMarking);
}

// With the engine's log on, a volume render's comparison of its parameters stays inside its scope
// call after call: the field lines one level further in, the verdict one level in, the end line at
// the begin line's place.
TEST(EngineObject, TheRenderComparisonLogsInsideItsScope) {
  orvtest::ScopedRegistry registry;
  const auto log = orvtest::MakeTempDir("enginelog") / "RavoE.log";
  frametest::SetString(HKEY_CURRENT_USER, L"Software\\Halvex\\RavoE\\Logs", L"strFullPathNameLogFile",
                       plat::FromUtf8(log.string()));
  // Both the log path and this switch are in place before the engine is built, since its log
  // channel is expected to be valid straight after construction.
  frametest::SetDword(HKEY_CURRENT_USER, kEngineDebugKey, L"bLogRavoEngine", 1);
  const CScopedEngine engine;
  ASSERT_GE(engine->m_iLogChannel, 0);
  // The engine's own parameters are compared with themselves, twice. Were the indentation not
  // restored at the end of the first call, the second call's lines would start deeper and the
  // searches below, which include the exact number of spaces, would find one line instead of two.
  for (int call = 0; call < 2; ++call) engine->IsNecessaryRavoImageUpdated(engine->m_ravoparam);
  const std::string text = orvtest::ReadFile(frametest::DatedLog(log));
  const auto count = [&](const std::string& line) {
    int n = 0;
    for (std::size_t p = text.find(line); p != std::string::npos; p = text.find(line, p + 1)) ++n;
    return n;
  };
  // The blanks after the bar are part of each search text: one before the begin and end lines,
  // then four more for the verdict and eight more for the field lines.
  EXPECT_EQ(count("|WMvx<| CRavoEngine::IsNecessaryRavoImageUpdated(rteskravoParam) {"), 2) << text;
  EXPECT_EQ(count("|Ydkm |         LogRenderingParams(rteskravoParam)"), 2) << text;
  EXPECT_EQ(count("|q0y8 |     bSameParam      = "), 2) << text;
  EXPECT_EQ(count("|WMvx>| } // CRavoEngine::IsNecessaryRavoImageUpdated"), 2) << text;
}

TEST(EngineRegistry, DeletingTwiceAndUnknownIdentifiersChangeNothing) {
  CRavoEApp* pApp = StartRavoEApp();
  const std::string id = pApp->NewEngine();
  ASSERT_NE(pApp->FindEngine(id), nullptr);
  pApp->DeleteEngine(id);
  EXPECT_EQ(pApp->FindEngine(id), nullptr);
  // The identifier has already left the map here. Repeating the deletion, like deleting an
  // identifier that was never handed out, has to return quietly.
  pApp->DeleteEngine(id);
  pApp->DeleteEngine(kUnknownEngineId);
  EXPECT_EQ(pApp->FindEngine(kUnknownEngineId), nullptr);
  // The free function has to agree with the application's own map about the deleted engine.
  EXPECT_EQ(FindRavoEngine(id), nullptr);
}

TEST(EngineRegistry, HeadModelFromTheDebugFileOrTheResource) {
  orvtest::ScopedRegistry registry;
  CRavoEApp* pApp = StartRavoEApp();
  const std::string_view resource = FindRavoEResource("STL", 1000);
  // A binary STL file starts with an 80-byte header and a 4-byte triangle count, so more than 84
  // bytes means that triangle data follows.
  ASSERT_GT(resource.size(), 84u);
  CRavoHumanHead builtIn;
  ASSERT_TRUE(ReadBinaryStl(resource, builtIn));

  // One triangle whose normal is stored with length 2.
  std::string oneTriangle(84 + 50, '\0');
  // Lowest byte of the little-endian triangle count at offset 80; the other three bytes are
  // already zero, so the count is 1.
  oneTriangle[80] = 1;
  // The normal (0, 0, 2), then the corners (0, 0, 0), (1, 0, 0) and (0, 1, 0). These are 48 of the
  // record's 50 bytes; the two attribute bytes stay zero.
  const float triangle[12] = {0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::memcpy(oneTriangle.data() + 84, triangle, sizeof triangle);
  const auto folder = orvtest::MakeTempDir("head");
  const auto good = folder / "head.stl";
  const auto bad = folder / "bad.stl";
  plat::WriteAllToFile(good.wstring(), oneTriangle, plat::FileWrite::kTruncate);
  // Twelve bytes of text, shorter than the 84 bytes that come before the first triangle of a
  // binary file.
  plat::WriteAllToFile(bad.wstring(), "solid ascii\n", plat::FileWrite::kTruncate);

  // The expected triangle count tells which source was used: builtIn.Size() stands for the
  // resource, 1 for the file written above.
  const struct {
    const char* what;
    std::wstring path;
    std::size_t triangles;
  } cases[] = {
      {"no setting", L"", builtIn.Size()},
      {"a missing file", (folder / "none.stl").wstring(), builtIn.Size()},
      {"not a binary STL file", bad.wstring(), builtIn.Size()},
      {"a model of its own", good.wstring(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    frametest::SetString(HKEY_CURRENT_USER, kEngineDebugKey, L"strFullPathRavoHumanHeadStl", c.path);
    CRavoHumanHead model;
    // An unusable file still counts as success, because the resource takes its place. The model is
    // new in each round, so no triangles carry over from the case before.
    EXPECT_TRUE(pApp->LoadRavoHumanHead(model));
    EXPECT_EQ(model.Size(), c.triangles);
  }
}

TEST(EngineAccess, AnUnknownEngineAnswersMinusOneAndNothingChanges) {
  const std::string id = kUnknownEngineId;
  const CVector3D<double> v(1, 0, 0);
  // Several of these arguments, such as the type mask 15, the image type 1 and the empty plane
  // list, are accepted for an existing engine in other tests, so the -1 here comes from the
  // identifier.
  EXPECT_EQ(SetCrossSectionSlopeAndIntercept(id, 15, 100, 200, 0), -1);
  EXPECT_EQ(SetImageSize(id, 1, 10, 10), -1);
  EXPECT_EQ(SetRavoImageResolution(id, 512, 0, 1, 1), -1);
  EXPECT_EQ(SetRavoProjection(id, 0, 1, 10), -1);
  EXPECT_EQ(SetRavoLighting(id, 1, 1, 1, 1), -1);
  EXPECT_EQ(SetRavoIndicators(id, v, v, v, 1, 1, 1, 0), -1);
  EXPECT_EQ(SetRavoBackgroundColor(id, 1, 2, 3), -1);
  EXPECT_EQ(SetShowMarkFlags(id, 2), -1);
  EXPECT_EQ(SetRavoRenderingMethod(id, 0), -1);
  EXPECT_EQ(SetViewPoint(id, v, v, v), -1);
  EXPECT_EQ(SetRavoCuttingPlanes(id, 0, nullptr, 0), -1);
  std::uint32_t a = 0, b = 0, c = 0;
  // Takes no engine identifier, so it succeeds where the calls above fail.
  EXPECT_EQ(GetConstants(a, b, c), 0);
  EXPECT_EQ((std::vector<std::uint32_t>{a, b, c}), (std::vector<std::uint32_t>{65535, 1024, 16}));
}

TEST(EngineAccess, ResolutionAndCastingValuesAreClamped) {
  const CScopedEngine engine;
  // Binning 1 halves the resolution and 2 quarters it, rounding down, before the result is limited
  // to 16 to 1024: 1000 with binning 2 gives 250, 33 with 1 gives 16, 20 with 1 gives 10 and is
  // raised to 16. Negative binning acts like 0. A step of 0 or less becomes 1.0, a termination
  // value of 0 or less becomes 0.1.
  const struct {
    std::uint32_t resolution;
    int binning;
    double step, termination;
    int expected;
    double expectedStep, expectedTermination;
  } cases[] = {
      {512, 1, 0.25, 0.05, 256, 0.25, 0.05}, {20, 1, 0, 0, 16, 1.0, 0.1},   {4096, 0, -1, -1, 1024, 1.0, 0.1},
      {512, -3, 2, 1, 512, 2, 1},            {1000, 2, 1, 1, 250, 1, 1},    {33, 1, 1, 1, 16, 1, 1},
      {0, 0, 1, 1, 16, 1, 1},                {1024, 40, 1, 1, 16, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.resolution) + " binning " + std::to_string(c.binning));
    // Cleared in each round, so the 1 expected below must come from this call and not from an
    // earlier case.
    engine->m_ravoparam.resolutionChanged = 0;
    ASSERT_EQ(SetRavoImageResolution(engine.Id(), c.resolution, c.binning, c.step, c.termination), 0);
    EXPECT_EQ(engine->m_iHighResolution, c.expected);
    EXPECT_EQ(engine->m_ravoparam.castingStep, c.expectedStep);
    EXPECT_EQ(engine->m_ravoparam.castingTerminationValue, c.expectedTermination);
    EXPECT_EQ(engine->m_ravoparam.resolutionChanged, 1);
  }
}

TEST(EngineAccess, ProjectionZoomAndFieldOfViewAreClamped) {
  const CScopedEngine engine;
  // Zoom has a lower limit of 1 and is still unchanged at 1e9; the angle is kept within 1 to 179
  // degrees. NaN must end at the lower limit: it compares false with every number, so a plain
  // "less than the minimum" test would let it through.
  const struct {
    double zoom, angle, expectedZoom, expectedAngle;
  } cases[] = {
      {0.5, 0, 1.0, 1.0}, {2.5, 90, 2.5, 90}, {1.0, 180, 1.0, 179.0}, {NAN, NAN, 1.0, 1.0}, {1e9, 178.9, 1e9, 178.9},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(SetRavoProjection(engine.Id(), 7, c.zoom, c.angle), 0);
    EXPECT_EQ(engine->m_ravoparam.zoom, c.expectedZoom) << c.zoom;
    EXPECT_EQ(engine->m_ravoparam.fovy, c.expectedAngle) << c.angle;
    EXPECT_EQ(engine->m_ravoparam.ravoprojectionMethod, 7);
  }
}

TEST(EngineAccess, GreyWindowGoesToTheVolumeStateAndTheChosenSliceRenderers) {
  const CScopedEngine engine;
  // A window of width 501 around 1000 spans 750 to 1250. A negative window swaps the two ends, and
  // width 1 leaves the single value -100. Type mask 14 is 2 + 4 + 8: all three slice directions
  // without the volume state.
  const struct {
    std::uint32_t types;
    int centre, width, negative;
    int low, high;  // the slice range
  } cases[] = {
      {15, 1000, 501, 0, 750, 1250}, {15, 1000, 501, 1, 1250, 750}, {14, 4000, 8000, 0, 0, 8000},
      {2, -100, 1, 0, -100, -100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.centre) + "/" + std::to_string(c.width) + (c.negative ? " negative" : ""));
    // The engine is shared by all cases, so each starts from a known state: range 0 to 7999 gives
    // slope 7999/8000 and intercept 0, which a renderer outside the mask must still have
    // afterwards.
    for (CCrossSection& section : engine->m_aCrossSection) section.SetSlopeAndIntercept(0, 7999);
    engine->m_ravoparam.sliceWL = engine->m_ravoparam.sliceWW = 12345;
    ASSERT_EQ(SetCrossSectionSlopeAndIntercept(engine.Id(), c.types, c.centre, c.width, c.negative), 0);
    if (c.types & 1) {
      EXPECT_EQ(engine->m_ravoparam.sliceWL, c.centre);
      // The inverted window is kept in the volume state as a negative width.
      EXPECT_EQ(engine->m_ravoparam.sliceWW, c.negative ? -c.width : c.width);
    } else {
      EXPECT_EQ(engine->m_ravoparam.sliceWL, 12345);
    }
    // Range 750 to 1250 gives 7999/501. With the ends swapped the divisor is 750 - 1250 + 1 =
    // -499, so the slope turns negative. The intercept -low * slope maps the low end to 0.
    const double slope = 7999.0 / (c.high - c.low + 1);
    // Renderers in the order Y (4), X (2), Z (8), panorama (never touched).
    const std::uint32_t bits[4] = {4, 2, 8, 0};
    for (int i = 0; i < 4; ++i) {
      const CCrossSection& section = engine->m_aCrossSection[i];
      const bool chosen = (c.types & bits[i]) != 0;
      EXPECT_DOUBLE_EQ(section.m_tfSlope, chosen ? slope : 7999.0 / 8000.0) << "renderer " << i;
      EXPECT_DOUBLE_EQ(section.m_tfIntercept, chosen ? -c.low * slope : 0.0) << "renderer " << i;
    }
  }
}

TEST(EngineAccess, ImageSizesColoursLightingAndMethods) {
  const CScopedEngine engine;
  // Image sizes by type; any other type stores nothing.
  EXPECT_EQ(SetImageSize(engine.Id(), 1, 640, 480), 0);
  EXPECT_EQ(SetImageSize(engine.Id(), 2, 20, 21), 0);
  EXPECT_EQ(SetImageSize(engine.Id(), 4, 40, 41), 0);
  EXPECT_EQ(SetImageSize(engine.Id(), 8, 80, 81), 0);
  // Here the type is a single value and not a mask: 3 is refused although 1 and 2 are both valid.
  // The sizes checked below show that the refused calls left the stored ones alone.
  EXPECT_EQ(SetImageSize(engine.Id(), 3, 9, 9), -1);
  EXPECT_EQ(SetImageSize(engine.Id(), 16, 9, 9), -1);
  EXPECT_EQ(engine->m_ravoparam.winSize.x, 640);
  EXPECT_EQ(engine->m_ravoparam.winSize.y, 480);
  EXPECT_EQ(SliceImageSize(*engine, 2)[0], 20);
  EXPECT_EQ(SliceImageSize(*engine, 4)[1], 41);
  EXPECT_EQ(SliceImageSize(*engine, 8)[0], 80);

  ASSERT_EQ(SetRavoBackgroundColor(engine.Id(), 255, 128, 0), 0);
  EXPECT_EQ(engine->m_ravoparam.backGroundR, 1.0);
  // This is 128/255 rounded to single precision and then widened; the double quotient
  // 0.50196078431... would not compare equal.
  EXPECT_EQ(engine->m_ravoparam.backGroundG, 0.501960813999176);
  EXPECT_EQ(engine->m_ravoparam.backGroundB, 0.0);

  engine->m_iBinning = 2;
  // The switch 5 is stored as 1, so the engine keeps a plain 0 or 1 rather than the number passed.
  ASSERT_EQ(SetRavoLighting(engine.Id(), 5, 0.5, 0, 0.25), 0);
  EXPECT_EQ(engine->m_ravoparam.lightAttn1, 2.0);
  EXPECT_EQ(engine->m_ravoparam.ravolightAttn, 1);
  EXPECT_EQ(engine->m_ravoparam.ravospecular, 0);
  EXPECT_EQ(engine->m_rgbSetting.GetBlendingWeight(), 0.25);

  const struct {
    std::uint32_t markFlags;
    int method, expected;
  } methods[] = {{2, 0, 6}, {0, 0, 0}, {1, 3, 3}, {0, 3, 3}, {5, 9, 9}};
  for (const auto& m : methods) {
    // The flags go in before the method because the stored method depends on them: method 0
    // becomes 6 under flags 2 but stays 0 under flags 0. Methods 3 and 9 are stored unchanged with
    // the flags tried here.
    ASSERT_EQ(SetShowMarkFlags(engine.Id(), m.markFlags), 0);
    ASSERT_EQ(SetRavoRenderingMethod(engine.Id(), m.method), 0);
    EXPECT_EQ(engine->m_ravoparam.ravoctValInterpMethod, m.expected) << m.method << " with flags " << m.markFlags;
  }

  const CVector3D<double> point(1, 2, 3);
  ASSERT_EQ(SetRavoIndicators(engine.Id(), point, {3, 0, 0}, {0, 0, -2}, 0.5, 1, 2, 0x11223344u), 0);
  ExpectNear3(engine->m_overlay.v3ddPlaneCenter, point, 0);
  // Both axes are stored with unit length: (3, 0, 0) becomes (1, 0, 0) and (0, 0, -2) becomes (0,
  // 0, -1).
  ExpectNear3(engine->m_overlay.v3ddPlaneAxisX, {1, 0, 0}, 0);
  ExpectNear3(engine->m_overlay.v3ddPlaneAxisY, {0, 0, -1}, 0);
  EXPECT_EQ(engine->m_overlay.crOrientationIndicatorColor, 0x11223344u);
  EXPECT_EQ(engine->m_overlay.iOrientationIndicator, 2);
}

TEST(EngineCamera, TheViewPointTurnsWithTheSliceVolume) {
  const CScopedEngine engine;
  CVolumeShort<>& volume = *engine->m_pvssVolumeForSlice;
  // No turn: forward along x, right = forward x up.
  volume.m_tfAntiAliasAngleInDegree = 0;
  volume.m_tfInitialAngleInRadian = 0;
  // The first vector is the point of interest and the second the eye, so looking from the origin
  // to (10, 0, 0) gives forward (1, 0, 0). Crossed with up (0, 0, 1) this makes right (0, -1, 0).
  ASSERT_EQ(SetViewPoint(engine.Id(), {10, 0, 0}, {0, 0, 0}, {0, 0, 1}), 0);
  ExpectNear3(engine->m_sdp.GetForward(), {1, 0, 0});
  ExpectNear3(engine->m_sdp.GetRight(), {0, -1, 0});
  // The ray caster's axes are (z, x, y) of the engine frame (unit holder scales).
  const double* dir = engine->m_ravoparam.dir;
  EXPECT_NEAR(dir[0], 0, 1e-12);
  EXPECT_NEAR(dir[1], 1, 1e-12);
  EXPECT_NEAR(dir[2], 0, 1e-12);

  // Anti-aliasing angle and the task's view angle add up: 45 degrees + pi/4 is a quarter turn.
  volume.m_tfAntiAliasAngleInDegree = 45;
  // The cast to float loses digits of pi/4, which is why the turned point is compared with 1e-6
  // and not with the default tolerance.
  volume.m_tfInitialAngleInRadian = static_cast<float>(M_PI / 4);
  // The turn takes (1, 0, 0) to (0, -1, 0), clockwise seen from +z. The up vector lies on the
  // turning axis, so it keeps its direction and is merely shortened to length 1.
  ASSERT_EQ(SetViewPoint(engine.Id(), {1, 0, 0}, {0, 0, 0}, {0, 0, 2}), 0);
  ExpectNear3(engine->m_sdp.GetPointOfInterest(), {0, -1, 0}, 1e-6);
  ExpectNear3(engine->m_sdp.GetUp(), {0, 0, 1}, 1e-12);
}

TEST(EngineCuttingPlanes, PlanesAndTheCylinderGoIntoTheRayCastersFrame) {
  const CScopedEngine engine;
  CVolumeShort<>& volume = *engine->m_pvssVolumeForSlice;
  volume.SetBounds(-256, -255, -256, -255, -200, -199);
  volume.m_tfAntiAliasAngleInDegree = 0;
  volume.m_tfInitialAngleInRadian = 0;
  volume.m_tfXGridSize = 0.125f;
  // The ratio is 0.25 / 0.125 = 2; coordinates are divided by it on the way into the ray caster's
  // frame.
  engine->m_sdp.SetLoadedVolume(&volume, CRavoHolderScales{}, 0.25);  // voxel ratio 2

  // Six numbers per plane, normal first and then a point. The count passed is 2, so the six nines
  // at the end must not turn into a third plane.
  const double planes[] = {0, 0, 1, 300, 100, 50, 0, 0, 0, 1, 1, 1, 9, 9, 9, 9, 9, 9};
  ASSERT_EQ(SetRavoCuttingPlanes(engine.Id(), 2, planes, 1), 0);
  const auto& stored = engine->m_ravoparam.vecArbPlates;
  ASSERT_EQ(stored.size(), 2u);
  // The point (300, 100, 50) is reordered to (z, x, y) = (50, 300, 100) and halved, giving (25,
  // 150, 50).
  EXPECT_EQ((std::vector<double>(stored[0].point, stored[0].point + 3)), (std::vector<double>{25, 150, 50}));
  EXPECT_EQ(stored[0].enabled, 1);
  EXPECT_EQ(stored[1].enabled, 2);  // zero normal
  EXPECT_TRUE(engine->m_bCuttingPlanesSet);
  EXPECT_EQ(engine->m_ravoparam.ravocuttingPlaneIsCT, 1);

  ASSERT_EQ(SetRavoCuttingPlanes(engine.Id(), 0, nullptr, 0), 0);
  EXPECT_TRUE(engine->m_ravoparam.vecArbPlates.empty());
  EXPECT_FALSE(engine->m_bCuttingPlanesSet);

  // Seven numbers per cylinder: radius, axis, point. Radius 10 halved is 5, squared 25; the point
  // (4, 6, 8) becomes (8, 4, 6) and, halved, (4, 2, 3). The second cylinder, starting at 99,
  // leaves no trace in the result.
  const double cylinder[] = {10, 0, 0, 1, 4, 6, 8, 99, 1, 1, 1, 1, 1, 1};
  ASSERT_EQ(engine->SetCylinders(2, cylinder), 0);
  EXPECT_EQ(engine->m_clipCylinder.state, 1);
  EXPECT_EQ(engine->m_clipCylinder.radiusSq, 25.0);
  EXPECT_EQ((std::vector<double>(engine->m_clipCylinder.point, engine->m_clipCylinder.point + 3)),
            (std::vector<double>{4, 2, 3}));
  // A count of 0 switches to state 2 even though the pointer is still valid.
  ASSERT_EQ(engine->SetCylinders(0, cylinder), 0);
  EXPECT_EQ(engine->m_clipCylinder.state, 2);
}

TEST(EngineOpenGL, InitialisationBuildsTheListsOnceAndTheyDraw) {
  enginetest::InFreshChild([] {
    const CScopedEngine engine;
    ASSERT_EQ(engine->InitializeEngine(), 0u);
    EXPECT_TRUE(engine->IsInitialized());
    EXPECT_GT(engine->m_iHighResolution, 0);
    EXPECT_EQ(engine->m_iCrossSectionTableSize, 8000);
    const unsigned base = engine->m_uiDisplayListBase;
    const unsigned letters = engine->m_ogllistId_Letters;
    ASSERT_NE(base, 0u);
    ASSERT_NE(letters, 0u);
    // A repeated call answers 18 instead of 0 and must leave both list bases as they were, since
    // callers address lists as offsets from them.
    EXPECT_EQ(engine->InitializeEngine(), 18u);
    EXPECT_EQ(engine->m_uiDisplayListBase, base);
    EXPECT_EQ(engine->m_ogllistId_Letters, letters);

    CRavoHumanHead head;
    ASSERT_TRUE(ReadBinaryStl(FindRavoEResource("STL", 1000), head));
    ASSERT_EQ(engine->SetOrientationIndicator(&head), 0);
    CRavoHumanHead other;
    engine->SetOrientationIndicator(&other);
    // The engine holds a pointer to the caller's model, and the first one set stays in place.
    EXPECT_EQ(engine->m_pOrientationIndicatorModel, &head);

    plat::GlOffscreenTarget& target = engine->m_oglDib.Target();
    ASSERT_TRUE(target.Resize(64, 64));
    ASSERT_TRUE(engine->m_oglDib.MakeCurrent());
    glViewport(0, 0, 64, 64);
    // Starts each picture from the same state: cleared buffers, fresh matrices, white colour. The
    // projection shows -1 to 1 on 64 pixels, so one unit is 32 pixels and the origin lies at pixel
    // 32.
    auto draw = [&](auto&& body) {
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(-1, 1, -1, 1, -10, 10);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glColor3f(1, 1, 1);
      body();
      std::vector<std::uint32_t> pixels(64 * 64);
      EXPECT_TRUE(target.ReadPixels(pixels.data()));
      return pixels;
    };
    // The head, lit, seen from the front: ink in the middle, none in the corners.
    const auto head3d = draw([&] {
      glEnable(GL_LIGHTING);
      glEnable(GL_LIGHT0);
      glRotated(-90, 1, 0, 0);  // volume z up -> screen up
      glCallList(base + kListOrientationIndicator);
      // Lighting would otherwise stay on for the letter and the cube, which are drawn in plain
      // white.
      glDisable(GL_LIGHTING);
    });
    EXPECT_GT(InkIn(head3d, 24, 40, 24, 40), 200);
    EXPECT_EQ(InkIn(head3d, 0, 4, 0, 4), 0);
    // A letter of one em (32 pixels) on a baseline at pixel row 16, starting at column 16: ink
    // up to its cap height only, none left of its start.
    const auto letter = draw([&] {
      glTranslated(-0.5, -0.5, 0);
      // The letter lists are addressed by character code, counted from their base.
      glCallList(letters + 'W');
    });
    EXPECT_GT(InkIn(letter, 16, 48, 16, 40), 100);
    EXPECT_EQ(InkIn(letter, 0, 15, 0, 64), 0);
    EXPECT_EQ(InkIn(letter, 0, 64, 44, 64), 0);
    // The solid cube fills its square; the sphere its disc.
    const auto cube = draw([&] { glCallList(base + kListSolidCube); });
    // Every pixel of the inner square must be ink, and columns 0 to 13 must have none. Columns 14
    // to 17 are left unchecked, which allows for the cube's edge.
    EXPECT_EQ(InkIn(cube, 18, 46, 18, 46), 28 * 28);
    EXPECT_EQ(InkIn(cube, 0, 14, 0, 64), 0);
    engine->m_oglDib.ReleaseCurrent();
  });
}

}  // namespace
