// Volume-render scheduling on an engine of this process: the resolution rule, the jobs that one
// RenderImages call queues with their names, the method-3 window, the per-render values, and ray
// casts through the engine with an empty table and with the distance table.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <numbers>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "platform/testsupport/RegistryValues.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/LoadVolumeParams.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/tests/ExportTestTools.h"
#include "rendering/frame/RenderNumbers.h"

namespace {

namespace fs = std::filesystem;

TEST(VolumeRenderResolution, HalvedWhileAtLeastTwiceTheLargerSideNeverBelow16) {
  const struct {
    int requested;
    CIntPair win;
    int used;
  } cases[] = {
      {1024, {400, 300}, 512}, {16, {4, 4}, 16},      {1024, {1024, 768}, 1024},
      {256, {128, 128}, 128},  {1024, {8, 8}, 16},    {300, {60, 100}, 150},
      {1024, {0, 0}, 16},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CRavoEngine::ReducedResolution(c.requested, c.win), c.used)
        << c.requested << " for " << c.win.x << " x " << c.win.y;
}

// The demo volume loaded on this thread.
void VrLoad(CRavoEngine& engine, const std::string& id) {
  CLoadVolumeParams p = enginetest::LoadParams(enginetest::DemoTask(40, 36, 30) / "CT_0.vol", id);
  ASSERT_EQ(engine.InsiderLoadVolume2(&p), 0);
}

// The loaded volume replaced by two small balls of 5000 in air (so that most blocks of the
// distance table are empty), seen along the volume's y axis in a size x size parallel view that
// holds both balls; compositing.
void VrBallScene(CRavoEngine& engine, int size) {
  const CVolumeShort<>& v = *engine.m_pvssVolumeForSlice;
  const CVector3D<double> centre(v.XLen() / 2.0, v.YLen() / 2.0, (v.m_iZMax - v.m_iZMin + 1) / 2.0);
  engine.SetViewPoint(centre, centre + CVector3D<double>(0, -300, 0), CVector3D<double>(0, 0, 1));
  engine.m_iHighResolution = size;
  engine.SetupRavoParams();
  TeskRavoParam& p = engine.m_ravoparam;
  p.winSize = {size, size};
  p.ravoctValInterpMethod = 0;
  p.zoom = 30.0 / std::tan(p.fovy * 3.141592 * 0.5 / 180.0);
  VolumeView<short>& h = *engine.m_pOrgan->volume;
  const double balls[2][3] = {{0.3 * h.nx, 0.35 * h.ny, 0.3 * h.nz}, {0.7 * h.nx, 0.6 * h.ny, 0.65 * h.nz}};
  for (std::uint64_t z = 0; z < h.nz; ++z)
    for (std::uint64_t y = 0; y < h.ny; ++y)
      for (std::uint64_t x = 0; x < h.nx; ++x) {
        short value = 0;
        for (const auto& c : balls) {
          const double dx = x - c[0], dy = y - c[1], dz = z - c[2];
          if (dx * dx + dy * dy + dz * dz <= 16.0) value = 5000;
        }
        h.data[(z * h.ny + y) * h.nx + x] = value;
      }
}

// Opacity a from sample value `from` on, nothing below.
void VrTable(CRavoEngine& engine, int from, double a) {
  std::vector<std::uint32_t> colours(8000, 0x00C0A080u);
  std::vector<double> alpha(8000, 0.0);
  for (int i = std::max(from, 0); i < 8000; ++i) alpha[static_cast<std::size_t>(i)] = a;
  engine.SetLut(colours.data(), alpha.data());
}

TEST(AxisRotation, RotateBackTurnsByMinusTheAngleAboutTheAxisThroughTheCentre) {
  const struct {
    double angle;
    CVector3D<double> axis, centre, point, expected;
  } cases[] = {
      {std::numbers::pi / 2, {0, 0, 1}, {1, 1, 0}, {1, 2, 0}, {2, 1, 0}},
      {std::numbers::pi, {1, 0, 0}, {0, 0, 5}, {3, 1, 5}, {3, -1, 5}},
      {0.0, {0, 1, 0}, {7, 7, 7}, {1, 2, 3}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    const CAxisRotation turn{c.angle, c.axis, c.centre};
    const CVector3D<double> back = turn.RotateBack(c.point);
    EXPECT_NEAR((back - c.expected).Length(), 0.0, 1e-12) << c.angle;
  }
}

// An engine with the demo volume loaded on this thread; its queue no longer starts jobs, so what
// RenderImages queues stays there to be read.
class VolumeRenderSchedule : public enginetest::CEngineTest {
 protected:
  void Load() { VrLoad(*m_pEngine, m_strId); }
  orvtest::ScopedRegistry m_registry;
};

TEST_F(VolumeRenderSchedule, OneCallQueuesTheSlicesThenTheVolumeUnderOneNumber) {
  Load();
  m_pEngine->ShutDownEventLoop();
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"Software\\Halvex\\RavoE\\Debug", L"iThreadCountForRavo", 3);
  m_pEngine->m_iHighResolution = 1024;
  TeskRavoParam& p = m_pEngine->m_ravoparam;
  p.winSize = {400, 300};
  p.ravoctValInterpMethod = 3;
  p.sliceWW = 2100;
  p.sliceWL = 1050;
  std::string name;
  ASSERT_EQ(m_pEngine->RenderImages(15, name, "pass-through"), 0);

  const std::vector<std::string> queued = m_pEngine->GetQueuedJobNames();
  ASSERT_EQ(queued.size(), 4u);
  const std::string number = queued[0].substr(std::strlen("SliceX_"));
  EXPECT_FALSE(number.empty());
  EXPECT_EQ(queued, (std::vector<std::string>{"SliceX_" + number, "SliceY_" + number, "SliceZ_" + number,
                                               "Ravo_" + number}));
  EXPECT_EQ(name, "Ravo_" + number);

  EXPECT_EQ(m_pEngine->m_iHighResolution, 512);
  EXPECT_EQ(p.highResSize, 512);
  EXPECT_EQ(p.sliceWW, 262);
  EXPECT_EQ(p.sliceWL, 525);
  EXPECT_EQ(p.cpuNums, 3);
  EXPECT_EQ(p.ravoVOI, 0);
  EXPECT_EQ(p.ravoVOIXS, 2);
  EXPECT_EQ(p.ravoVOIXE, static_cast<int>(m_pEngine->m_pOrgan->volume->nx) - 3);
  EXPECT_EQ(p.ravoVOIZE, static_cast<int>(m_pEngine->m_pOrgan->volume->nz) - 3);
  EXPECT_EQ(p.aspectZ, m_pEngine->m_pOrgan->voxelRatio);
  EXPECT_EQ(p.drawBuffer, &m_pEngine->m_drawBuffer);
  EXPECT_EQ(p.nearPlane, 1.0);
  EXPECT_EQ(p.farPlane, 5000.0);
  EXPECT_EQ(p.distData, &m_pEngine->m_distView);

  // Another method keeps the window as it is.
  p.ravoctValInterpMethod = 0;
  ASSERT_EQ(m_pEngine->RenderImages(1, name, ""), 0);
  EXPECT_EQ(p.sliceWW, 262);
  EXPECT_EQ(p.sliceWL, 525);
}

TEST_F(VolumeRenderSchedule, WithoutAVolumeTheVolumeJobIsRefusedAfterTheSlices) {
  m_pEngine->ShutDownEventLoop();
  std::string name;
  EXPECT_EQ(m_pEngine->RenderImages(kImageTypeRavo | kImageTypeSliceY, name, ""), -1);
  const std::vector<std::string> queued = m_pEngine->GetQueuedJobNames();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].rfind("SliceY_", 0), 0u);
  EXPECT_EQ(name, "Ravo_" + queued[0].substr(7));
}

// Ray casts of the loaded volume through the engine, looking along the volume's y axis.
class VolumeRenderCast : public VolumeRenderSchedule {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    VolumeRenderSchedule::SetUp();
    Load();
    VrBallScene(*m_pEngine, kSize);
  }

  void Table(int from, double a) { VrTable(*m_pEngine, from, a); }

  // One cast of a copy of the engine's record; the colour and depth of the square.
  // Cast(): the rays' sample total of the last cast.
  long long m_llSamples = 0;

  void Cast(int skip, std::vector<std::uint32_t>& colour, std::vector<float>& depth) {
    TeskRavoParam p = m_pEngine->m_ravoparam;
    p.ravoskipMethod = skip;
    {
      std::lock_guard<std::shared_mutex> lock(m_pEngine->m_lockRender);
      testing::internal::CaptureStdout();
      EXPECT_EQ(m_pEngine->CastRays(p), 0);
      testing::internal::GetCapturedStdout();
      const std::string& status = m_pEngine->m_pOrgan->statusText;
      const std::size_t open = status.find('(');
      m_llSamples = -1;
      if (open != std::string::npos)
        std::from_chars(status.data() + open + 1, status.data() + status.size(), m_llSamples);
    }
    colour.assign(kSize * kSize, 0);
    depth.assign(kSize * kSize, 0);
    for (int y = 0; y < kSize; ++y) {
      std::memcpy(&colour[static_cast<std::size_t>(y) * kSize],
                  m_pEngine->m_drawBuffer.data + static_cast<std::size_t>(y) * RenderBuffer::kSide * 4, kSize * 4);
      std::memcpy(&depth[static_cast<std::size_t>(y) * kSize],
                  m_pEngine->m_depthBuffer.data + static_cast<std::size_t>(y) * RenderBuffer::kSide * 4, kSize * 4);
    }
  }

};

TEST_F(VolumeRenderCast, AnEmptyTableGivesTheBackgroundAndTheMissDepthEverywhere) {
  Table(8000, 0.0);
  std::vector<std::uint32_t> colour;
  std::vector<float> depth;
  Cast(0, colour, depth);
  EXPECT_EQ(std::count(colour.begin(), colour.end(), 0xFF000000u), kSize * kSize);
  EXPECT_EQ(std::count(depth.begin(), depth.end(), -100000.0f), kSize * kSize);
}

TEST_F(VolumeRenderCast, TheDistanceTableSkipsOnlyEmptySpace) {
  Table(4000, 0.3);
  m_pEngine->SetupRavoParams();
  EXPECT_FALSE(m_pEngine->m_distTable.IsRunning()) << "no table before the first cast clamps the voxels";
  std::vector<std::uint32_t> plain, skipped;
  std::vector<float> plainDepth, skippedDepth;
  Cast(0, plain, plainDepth);
  const long long llPlainSamples = m_llSamples;
  m_pEngine->SetupRavoParams();  // starts the table for the new colours
  EXPECT_EQ(m_pEngine->m_ravoparam.distDataReadyFlag, 0);
  m_pEngine->m_distTable.Wait();
  m_pEngine->SetupRavoParams();
  ASSERT_EQ(m_pEngine->m_ravoparam.distDataReadyFlag, 1);
  Cast(1, skipped, skippedDepth);
  EXPECT_LT(m_llSamples, llPlainSamples * 4 / 5);

  int shown = 0, lost = 0, worst = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const bool a = plain[i] != 0xFF000000u, b = skipped[i] != 0xFF000000u;
    shown += a;
    lost += a != b;
    for (int k = 0; k < 24; k += 8)
      worst = std::max(worst, std::abs(static_cast<int>((plain[i] >> k) & 255) - static_cast<int>((skipped[i] >> k) & 255)));
  }
  EXPECT_GT(shown, 60) << "the camera should see both balls";
  EXPECT_EQ(lost, 0);
  EXPECT_LE(worst, 24);
}

}  // namespace

// ---- the composed image, on an engine with its OpenGL target (each test in a forked child) ----


// A synchronous render's pixels (bottom-up BGRA), empty when it failed.
std::string VrRenderSync(CRavoEngine& engine) {
  unsigned char* pucImage = nullptr;
  int w = 0, h = 0, bpp = 0;
  std::uint32_t ms = 0;
  std::string pixels;
  testing::internal::CaptureStdout();
  const std::uint32_t result = engine.RenderRavo_Sync(pucImage, w, h, bpp, ms);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(bpp, 4);
  if (result == 0 && pucImage)
    pixels.assign(reinterpret_cast<const char*>(pucImage), static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  return pixels;
}

// Pixels brighter than a dark grey.
int VrLit(const std::string& bgra) {
  int n = 0;
  for (std::size_t i = 0; i + 3 < bgra.size(); i += 4)
    n += static_cast<unsigned char>(bgra[i]) > 20 || static_cast<unsigned char>(bgra[i + 1]) > 20 ||
         static_cast<unsigned char>(bgra[i + 2]) > 20;
  return n;
}

// A ready engine with the ball scene and its distance table built (so that the table's readiness
// does not change between renders).
void VrReadyBallScene(CRavoEngine& engine, const std::string& id, int rayCast, int output) {
  ASSERT_EQ(engine.InitializeEngine(), 0u);
  VrLoad(engine, id);
  VrBallScene(engine, rayCast);
  engine.m_ravoparam.winSize = {output, output};
  VrTable(engine, 4000, 0.3);
  {
    TeskRavoParam p = engine.m_ravoparam;
    const std::lock_guard<std::shared_mutex> lock(engine.m_lockRender);
    testing::internal::CaptureStdout();
    engine.CastRays(p);  // builds the ray volume
    testing::internal::GetCapturedStdout();
  }
  engine.SetupRavoParams();
  engine.m_distTable.Wait();
}

// body(engine) in a fresh child, on a ready engine with the ball scene.
template <class Body>
void InReadyBallScene(int rayCast, int output, Body body) {
  enginetest::InFreshChild([&] {
    const orvtest::ScopedRegistry registry;
    const enginetest::CScopedEngine engine;
    VrReadyBallScene(*engine, engine.Id(), rayCast, output);
    body(*engine);
  });
}

TEST(VolumeRenderJob, WithoutSceneObjectsTheImageIsThreeQuartersOfTheRayCastStretched) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  constexpr int kRay = 64, kOut = 160;
  InReadyBallScene(kRay, kOut, [&](CRavoEngine& e) {
    const std::string out = VrRenderSync(e);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(kOut * kOut * 4));
    const fs::path dir = orvtest::MakeTempDir("composition");
    std::ofstream ray(dir / "ray.rgba", std::ios::binary);
    for (int y = 0; y < kRay; ++y)
      ray.write(reinterpret_cast<const char*>(e.m_drawBuffer.data) + static_cast<std::ptrdiff_t>(y) * RenderBuffer::kSide * 4,
                kRay * 4);
    ray.close();
    std::ofstream(dir / "out.bgra", std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
    std::string report;
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                      orvtest::Quote(orvtest::Script("volume_composition.py")) + " " +
                                      orvtest::Quote(dir) + " " + std::to_string(kRay) + " " + std::to_string(kOut) +
                                      " " + std::to_string(kOut),
                                  &report),
              0)
        << report;
    double psnr = 0;
    int alpha = 0, lit = 0;
    std::istringstream in(report);
    for (std::string key; in >> key;) {
      if (key == "psnr") in >> psnr;
      if (key == "alpha") in >> alpha;
      if (key == "lit") in >> lit;
    }
    EXPECT_GE(psnr, 40.0) << report;
    EXPECT_EQ(alpha, 255);
    EXPECT_GT(lit, 200) << "the balls should be in the picture";
  });
}

TEST(VolumeRenderJob, TheRayCastIsSkippedOnlyWhileNothingItReadsChanged) {
  InReadyBallScene(64, 96, [&](CRavoEngine& e) {
    // Voxels changed in place are invisible to the skip test: a recast shows what they hold now,
    // a skipped one repeats the last picture.
    short* voxels = e.m_pOrgan->volume->data;
    const std::vector<short> balls(voxels, voxels + e.m_pOrgan->volume->nx * e.m_pOrgan->volume->ny *
                                                        e.m_pOrgan->volume->nz);
    bool bBalls = true;
    const auto empty = [&] {
      std::fill(voxels, voxels + balls.size(), short{0});
      bBalls = false;
    };
    const auto restore = [&] {
      std::copy(balls.begin(), balls.end(), voxels);
      bBalls = true;
    };
    CRayCutPlane unused;
    unused.point[0] = 1;
    unused.normal[0] = 1;
    unused.enabled = 0;

    std::string previous = VrRenderSync(e);
    ASSERT_GT(VrLit(previous), 100);
    const struct {
      const char* what;
      std::function<void()> change;
      bool recast;
    } steps[] = {
        {"nothing changed", [&] { empty(); }, false},
        {"the blending weight", [&] { e.m_rgbSetting.SetBlendingWeight(0.5); }, true},
        {"a sculpt (mask modified)", [&] { restore(); e.m_bMaskModified = true; }, true},
        {"one more cut plane", [&] { empty(); e.m_ravoparam.vecArbPlates.push_back(unused); }, true},
        {"a plane 5e-7 away", [&] { restore(); e.m_ravoparam.vecArbPlates[0].point[0] += 5e-7; }, false},
        {"a plane's integer field", [&] { e.m_ravoparam.vecArbPlates[0].enabled = 3; }, true},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.what);
      step.change();
      const std::string image = VrRenderSync(e);
      if (step.recast) {
        EXPECT_EQ(VrLit(image) > 100, bBalls);
        EXPECT_NE(image, previous);
      } else {
        EXPECT_EQ(image, previous);
      }
      previous = image;
    }
  });
}

// The objects' pass is left out when there are no objects: the image must be the one a pass that
// draws nothing in sight gives, byte for byte; an object in sight shows.
TEST(VolumeRenderJob, AnObjectOutOfSightLeavesTheImageAsWithoutObjects) {
  InReadyBallScene(64, 96, [&](CRavoEngine& e) {
    const std::string none = VrRenderSync(e);
    ASSERT_GT(VrLit(none), 100);
    const CVolumeShort<>& v = *e.m_pvssVolumeForSlice;
    const CVector3D<double> centre(v.XLen() * v.m_tfXGridSize / 2.0, v.YLen() * v.m_tfYGridSize / 2.0,
                                   (v.m_iZMax - v.m_iZMin + 1) * v.m_tfZGridSize / 2.0);
    const struct {
      const char* what;
      CVector3D<double> position;
      bool seen;
    } cases[] = {
        {"far beside the volume", centre + CVector3D<double>(1e5, 0, 0), false},
        {"far behind the camera", centre + CVector3D<double>(0, -1e5, 0), false},
        {"around the volume's centre", centre, true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      CCuboid<double> cuboid;
      cuboid.SetDirections(CVector3D<double>(1, 0, 0), CVector3D<double>(0, 1, 0));
      cuboid.SetCorners(CVector3D<double>(3, 3, 3), CVector3D<double>(-3, -3, -3));
      cuboid.v3dtfPosition = c.position;
      cuboid.SetColor(0xFF0000FFu);
      e.CopyCuboids({cuboid});
      e.m_bMaskModified = true;  // a new cast each time, as the first render made
      const std::string image = VrRenderSync(e);
      ASSERT_EQ(image.size(), none.size());
      EXPECT_EQ(image == none, !c.seen);
    }
    e.CopyCuboids({});
    e.m_bMaskModified = true;
    EXPECT_EQ(VrRenderSync(e), none);
  });
}

// The clipping cylinder of the render command clips the picture: about either ball (given in
// slice-volume voxels, as the command sends it) it keeps that ball and hides the other; a command
// without a cylinder shows both again.
TEST(VolumeRenderJob, TheClippingCylinderKeepsWhatLiesInsideIt) {
  InReadyBallScene(64, 96, [&](CRavoEngine& e) {
    const std::string both = VrRenderSync(e);
    const int all = VrLit(both);
    ASSERT_GT(all, 100);
    const VolumeView<short>& h = *e.m_pOrgan->volume;
    const double k = e.m_sdp.GetVoxelRatio();
    const double balls[2][2] = {{0.3 * h.nx, 0.35 * h.ny}, {0.7 * h.nx, 0.6 * h.ny}};
    int kept[2] = {0, 0};
    for (int b = 0; b < 2; ++b) {
      SCOPED_TRACE(b);
      const double cylinder[7] = {6 * k, 0, 0, 1, balls[b][0] * k, balls[b][1] * k, 0};
      ASSERT_EQ(e.SetCylinders(1, cylinder), 0);
      EXPECT_EQ(e.m_ravoparam.clipCylinderOn, 1);
      const std::string image = VrRenderSync(e);
      kept[b] = VrLit(image);
      EXPECT_GT(kept[b], all / 5);
      EXPECT_LT(kept[b], all * 4 / 5);
    }
    EXPECT_NEAR(kept[0] + kept[1], all, all / 5) << "each ball is in one picture";
    ASSERT_EQ(e.SetCylinders(0, nullptr), 0);
    EXPECT_EQ(e.m_ravoparam.clipCylinderOn, 0);
    EXPECT_EQ(VrRenderSync(e), both);
  });
}

// Volume renders number themselves apart from the slices.
TEST(VolumeRenderJob, AVolumeRenderTakesTheVolumeCounter) {
  InReadyBallScene(64, 96, [&](CRavoEngine& e) {
    const std::int64_t slice = NextSliceRenderNumber(), volume = NextRenderNumber();
    VrRenderSync(e);
    VrRenderSync(e);
    EXPECT_EQ(NextSliceRenderNumber(), slice + 1);
    EXPECT_EQ(NextRenderNumber(), volume + 3);
  });
}

// A library caller's casting step of 1e-30 (a ray stepping by it would never end: its parameter
// plus the step is the parameter again) is taken as the smallest step a cast takes: the ray sum of
// the balls, cast on a thread of its own, ends (awaited with the usual patience) and shows them,
// and a later render with the usual step comes back as well.
TEST(VolumeRenderJob, AVanishingCastingStepOfACallerStillEndsTheRaySum) {
  InReadyBallScene(64, 96, [&](CRavoEngine& e) {
    const std::string& id = e.GetInstanceId();
    ASSERT_EQ(::SetRavoRenderingMethod(id, 3), 0);
    ASSERT_EQ(::SetCrossSectionSlopeAndIntercept(id, kImageTypeRavo, 5500, 4000, 0), 0);
    ASSERT_EQ(::SetRavoImageResolution(id, 64, 0, 1e-30, 0.1), 0);
    EXPECT_EQ(e.m_ravoparam.castingStep, kMinCastingStep);
    e.SetupRavoParams();
    TeskRavoParam p = e.m_ravoparam;
    CRavoEngine::NarrowAverageIntensityWindow(p);
    auto cast = std::make_shared<std::promise<int>>();
    std::future<int> result = cast->get_future();
    std::thread([&e, p, cast]() mutable {
      const std::lock_guard<std::shared_mutex> lock(e.m_lockRender);
      testing::internal::CaptureStdout();
      const int iResult = e.CastRays(p);
      testing::internal::GetCapturedStdout();
      cast->set_value(iResult);
    }).detach();
    if (result.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
      ADD_FAILURE() << "the ray sum did not end";
      std::fflush(nullptr);
      std::_Exit(1);  // the cast still holds the engine: nothing after it could end either
    }
    EXPECT_EQ(result.get(), 0);
    int lit = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        lit += e.m_drawBuffer.data[(static_cast<std::size_t>(y) * RenderBuffer::kSide + static_cast<std::size_t>(x)) * 4] > 20;
    EXPECT_GT(lit, 60) << "the balls in the ray sum";
    ASSERT_EQ(::SetRavoImageResolution(id, 64, 0, 0.5, 0.1), 0);
    EXPECT_GT(VrLit(VrRenderSync(e)), 100) << "a later render";
  });
}
