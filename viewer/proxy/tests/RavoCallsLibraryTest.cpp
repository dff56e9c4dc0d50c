#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/TempFolder.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/proxy/tests/FakeRenderedImplant.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/proxy/tests/ProxyTestTools.h"
#include "viewer/proxy/tests/FakeRenderedCube.h"

namespace {

// Volume renders, picks, sculpts, implants and a movie of the demo task through the real library.

class RvlDoc : public CEngineDocument {
 public:
  void OnRavoRendered(const C3DSlicePlane& plane, const CArray2D<RGBQUAD>& image, const std::wstring& strUID) override {
    (void)plane;
    uids.push_back(strUID);
    images.push_back(image);  // copies what it keeps
  }
  void OnMovieCreated(const std::wstring& strPath, const CRavoMovieData& movie) override {
    moviePaths.push_back(strPath);
    movieFrameSize = movie.iFrameSize;
  }
  std::vector<std::wstring> uids;
  std::vector<CArray2D<RGBQUAD>> images;
  std::vector<std::wstring> moviePaths;
  int movieFrameSize = 0;
};

// The whole phantom seen from the front (-y), 64 x 48 pixels.
C3DSlicePlane RvlFront(const std::wstring& uid) {
  C3DSlicePlane plane;
  plane.vectNormal = {0, -1, 0};
  plane.vectVertical = {0, 0, 1};
  plane.vectCenter = {20, 18, 15};
  plane.dDistanceFromEye = 200;
  plane.iBinning = 0;
  plane.iWidthPx = 64;
  plane.iHeightPx = 48;
  plane.szUID = uid;
  plane.bHighResolution = TRUE;
  return plane;
}

CRavoImageData RvlImage() {
  CRavoImageData image;
  image.iImageQuality = 6;
  image.dFOVAngleDegrees = 30;
  // A parallel projection with one-voxel steps, no light effects and no overlays.
  image.dCastingStep = 1.0;
  image.iProjectionMethod = 0;
  image.bUseSpecularReflection = FALSE;
  image.dLightBlendingWeight = 0.8;
  image.dLightAttenuation = 0;
  image.bShowOverlay = FALSE;
  image.dOverlayOpacity = 0.5;
  image.uiOrientationIndicatorPos = 0;
  return image;
}

long long RvlLitPixels(const CArray2D<RGBQUAD>& image) {
  long long n = 0;
  for (long long i = 0; i < image.m_llCount; ++i) {
    const RGBQUAD& q = image.m_ptData[i];
    n += (q.rgbRed | q.rgbGreen | q.rgbBlue) != 0;
  }
  return n;
}

bool RvlSame(const CArray2D<RGBQUAD>& a, const CArray2D<RGBQUAD>& b) {
  return a.m_llCount == b.m_llCount && std::memcmp(a.m_ptData, b.m_ptData, a.m_llCount * sizeof(RGBQUAD)) == 0;
}

class RavoCallsLibrary : public ::testing::TestWithParam<DWORD> {
 protected:
  void SetUp() override {
    proxytest::App();
    m_engine = std::make_unique<CRenderingEngine>((std::filesystem::path(ORVELLA_BIN_DIR) / "libRavoE.so").wstring());
    m_doc.m_dwNoCNode = GetParam();
    ASSERT_TRUE(m_engine->Initialize_(&m_doc));
    ASSERT_TRUE(m_engine->LoadVolume(proxytest::DemoVolume().wstring().c_str(), L"S1", 2000, 1000, L""));
    ASSERT_TRUE(proxytest::PumpUntil([&] { return m_doc.m_dZLen > 0; }));
  ASSERT_TRUE(SetTempFolder(L""));  // the program's temporary folder, made at start-up
  }
  void TearDown() override {
    if (m_engine) m_engine->Shutdown();
  }

  orvtest::ScopedEnv m_registry{"HALVEX_REGISTRY_DIR", orvtest::MakeTempDir("reg").c_str()};
  orvtest::ScopedEnv m_data{"XDG_DATA_HOME", orvtest::MakeTempDir("data").c_str()};
  RvlDoc m_doc;
  std::unique_ptr<CRenderingEngine> m_engine;
};

TEST_P(RavoCallsLibrary, RenderPickSculptAndImplantRoundTrip) {
  // Synchronous: the pixels come with the reply; the phantom fills part of the picture.
  // The first picture after a load may differ from later ones of the same view (the ray caster
  // completes its set-up in the background); the reference is a later one, equal to the next.
  CArray2D<RGBQUAD> first, original, again;
  ASSERT_TRUE(m_engine->RenderRavo(0, RvlFront(L"Sync"), RvlImage(), nullptr, FALSE, &first));
  ASSERT_TRUE(m_engine->RenderRavo(0, RvlFront(L"Sync"), RvlImage(), nullptr, FALSE, &original));
  ASSERT_TRUE(m_engine->RenderRavo(0, RvlFront(L"Sync"), RvlImage(), nullptr, FALSE, &again));
  ASSERT_TRUE(RvlSame(again, original));
  ASSERT_EQ(original.m_iXMax, 63);
  ASSERT_EQ(original.m_iYMax, 47);
  const long long lit = RvlLitPixels(original);

  EXPECT_GT(lit, 64 * 48 / 20);
  EXPECT_LT(lit, 64 * 48);

  // Asynchronous: the image comes with the event, to the plane that asked for it.
  ASSERT_TRUE(m_engine->RenderRavo(0, RvlFront(L"Async\u65E5"), RvlImage(), nullptr, TRUE, nullptr));
  ASSERT_TRUE(proxytest::PumpUntil([&] { return !m_doc.uids.empty(); }));
  EXPECT_EQ(m_doc.uids[0], L"Async\u65E5");
  EXPECT_EQ(m_doc.images[0].m_iXMax, 63);
  EXPECT_GT(RvlLitPixels(m_doc.images[0]), 64 * 48 / 20);

  // A pick at the picture's centre hits the phantom; one beside it misses.
  short sValue = 0;
  const C3DVectorD hit = m_engine->PickPoint(0, 0, 0, RvlFront(L"Pick"), RvlImage(), &sValue);
  EXPECT_GT(hit.x, -99999998);
  EXPECT_GT(hit.y, -99999998);
  EXPECT_NE(sValue, 0);
  const C3DVectorD miss = m_engine->PickPoint(0.99, 0.99, 0, RvlFront(L"Pick"), RvlImage(), &sValue);
  EXPECT_EQ(static_cast<long long>(miss.x), -99999999);

  // Sculpting a large sphere around the hit changes the picture; undoing all restores it.
  EXPECT_EQ(m_engine->SculptVolume(hit, 6, 1), 0);
  CArray2D<RGBQUAD> sculpted, restored;
  ASSERT_TRUE(m_engine->RenderRavo(0, RvlFront(L"Sync"), RvlImage(), nullptr, FALSE, &sculpted));
  EXPECT_FALSE(RvlSame(sculpted, original));
  m_engine->UndoSculptVolume(TRUE);
  ASSERT_TRUE(m_engine->RenderRavo(0, RvlFront(L"Sync"), RvlImage(), nullptr, FALSE, &restored));
  EXPECT_TRUE(RvlSame(restored, original));

  // An ASCII model is sent as binary STL.
  CFakeRenderedImplant implant;
  implant.m_strId = L"Implant-1";
  implant.m_strRawStl =
      "solid t\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 4 0 0\n   vertex 0 4 0\n"
      "  endloop\n endfacet\nendsolid t\n";
  EXPECT_EQ(m_engine->LoadImplant(implant), L"Implant-1");
  m_engine->UnloadImplant(L"");
  // The engine still renders as before.
  CArray2D<RGBQUAD> after;
  ASSERT_TRUE(m_engine->RenderRavo(0, RvlFront(L"Sync"), RvlImage(), nullptr, FALSE, &after));
  EXPECT_TRUE(RvlSame(after, original));
}

// A green wire cube of 6 mm around the phantom's centre, as the document's collection holds it:
// its cuboid for the record and its element for the node form.
CFakeRenderedCube RvlCube() {
  CFakeRenderedCube cube;
  cube.m_cuboid.SetCorners({3, 3, 3}, {-3, -3, -3});
  cube.m_cuboid.v3dtfPosition = {10, 9, 7.5};
  cube.m_cuboid.SetDirections({1, 0, 0}, {0, 1, 0});
  cube.m_cuboid.SetColor(0xFF00FF00u);
  const std::pair<const char*, const char*> kValues[] = {
      {"CGeometricObject/v3dtfPosition", "10,9,7.5"},     {"CGeometricObject/v3dtfMainDirection", "1,0,0"},
      {"CGeometricObject/v3dtfSubDirection", "0,1,0"},    {"COpenGLDisplayList/uirgbaColor", "0XFF00FF00"},
      {"COpenGLDisplayList/bShow", "1"},                  {"v3dtfMinCorner", "-3,-3,-3"},
      {"v3dtfMaxCorner", "3,3,3"}};
  for (const auto& [path, value] : kValues) cube.m_element.GetOrCreatePath(path).Attribute("value").AssignValue(value);
  return cube;
}

TEST_P(RavoCallsLibrary, VisibleCubeIsDrawnIntoTheRendering) {
  CArray2D<RGBQUAD> first, original, withCube, hidden;
  ASSERT_TRUE(m_engine->RenderRavo(0, RvlFront(L"Sync"), RvlImage(), nullptr, FALSE, &first));
  ASSERT_TRUE(m_engine->RenderRavo(0, RvlFront(L"Sync"), RvlImage(), nullptr, FALSE, &original));
  const CFakeRenderedCube cube = RvlCube();
  m_doc.m_partialSliceCubes = {&cube};
  ASSERT_TRUE(m_engine->RenderRavo(0, RvlFront(L"Sync"), RvlImage(), nullptr, FALSE, &withCube));
  // Its edges cross the picture: those behind the phantom dashed in the complementary magenta.
  ASSERT_EQ(withCube.m_llCount, original.m_llCount);
  long long changed = 0, magenta = 0;
  for (long long i = 0; i < withCube.m_llCount; ++i) {
    const RGBQUAD& q = withCube.m_ptData[i];
    const RGBQUAD& o = original.m_ptData[i];
    changed += q.rgbRed != o.rgbRed || q.rgbGreen != o.rgbGreen || q.rgbBlue != o.rgbBlue;
    magenta += q.rgbRed == 255 && q.rgbGreen == 0 && q.rgbBlue == 255;
  }
  EXPECT_GT(changed, 20);
  EXPECT_GT(magenta, 5);
  // Hidden, the cube leaves the picture as it was.
  CFakeRenderedCube hiddenCube = cube;
  hiddenCube.m_bVisible = false;
  m_doc.m_partialSliceCubes = {&hiddenCube};
  ASSERT_TRUE(m_engine->RenderRavo(0, RvlFront(L"Sync"), RvlImage(), nullptr, FALSE, &hidden));
  EXPECT_TRUE(RvlSame(hidden, original));
  m_doc.m_partialSliceCubes.clear();
}

TEST_P(RavoCallsLibrary, MovieIsWrittenAndHandedToTheDocument) {
  CRavoMovieData movie;
  movie.iFramesPerSecond = 2;
  movie.iMovieLengthInSeconds = 2;
  movie.iFrameSize = 32;
  movie.iAngleStartDegrees = 0;
  movie.iAngleEndDegrees = 90;
  const std::string job = m_engine->CreateRavoMovie(0, movie, RvlFront(L"Movie"), RvlImage());
  ASSERT_FALSE(job.empty());
  ASSERT_TRUE(proxytest::PumpUntil([&] { return !m_doc.moviePaths.empty(); }));
  const std::filesystem::path file(m_doc.moviePaths[0]);
  EXPECT_EQ(file.filename().string().substr(0, 11), "~RavoMovie_");
  ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
  EXPECT_EQ(m_doc.movieFrameSize, 32);  // the settings came back with the event
  ORVTEST_REQUIRE_PROGRAM("ffprobe");
  std::string out;
  ASSERT_EQ(orvtest::RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=width,height,nb_read_frames -of csv=p=0 " + orvtest::Quote(file.string()),
                                &out),
            0)
      << out;
  EXPECT_EQ(out.substr(0, 8), "32,32,4\n");
}

// 15: the record forms "RenderRavo" / "PickPoint2"; 0: the node forms.
INSTANTIATE_TEST_SUITE_P(Forms, RavoCallsLibrary, ::testing::Values(DWORD{15}, DWORD{0}));

}  // namespace
