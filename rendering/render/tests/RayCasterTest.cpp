// The multi-threaded ray caster and its intensity projections: parallel projections along the
// holder's axes against numpy, pictures across worker counts, the box, cylinder and plane clipping,
// picks, the crop box, the skip flag, the status line and methods without a worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rendering/render/Organ.h"
#include "rendering/render/RavoLutBank.h"
#include "rendering/render/RayCaster.h"
#include "rendering/render/RenderBuffer.h"
#include "rendering/render/TeskRavoParam.h"
#include "rendering/render/tests/RayTestScene.h"
#include "rendering/render/tests/RenderTestTools.h"

namespace {

using raytest::kImage;
using raytest::kSide;
using RcScene = raytest::CScene;


// Dim random values 1..500 with a few hundred bright voxels up to 4000 (above the window top 2500).
std::vector<short> RcSpeckledVolume(unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<short> v = raytest::Volume(0);
  std::uniform_int_distribution<int> dim(1, 500), bright(500, 4000), at(0, static_cast<int>(v.size()) - 1);
  for (short& s : v) s = static_cast<short>(dim(gen));
  for (int k = 0; k < 600; ++k) v[static_cast<std::size_t>(at(gen))] = static_cast<short>(bright(gen));
  return v;
}

TEST(RayCasterTest, ParallelProjectionsAlongEachAxisMatchNumpy) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  RcScene scene(RcSpeckledVolume(7));
  const auto dir = orvtest::MakeTempDir();
  const auto raw = dir / "volume.raw";
  rendertest::WriteRaw(raw, scene.voxels.data(), static_cast<long long>(scene.voxels.size()));
  // A ray along +axis enters at 2: the maximum samples indices 2..33 (from one unit past the entry
  // to two before the exit), the mean with a unit step 2..36.
  for (const auto& [axis, upAxis] : {std::pair{0, 2}, std::pair{1, 0}, std::pair{2, 1}}) {
    SCOPED_TRACE("axis " + std::to_string(axis));
    const auto out = dir / ("projection" + std::to_string(axis));
    const std::string args = rendertest::Quote(raw.string()) + " 40 40 40 " + std::to_string(axis) +
                             " 2 33 2 36 1500 2000 300 400 " + rendertest::Quote(out.string());
    std::string text;
    ASSERT_EQ(rendertest::Python("projection_reference.py", args, &text), 0) << text;
    const std::vector<unsigned char> reference = rendertest::ReadRaw<unsigned char>(out);
    ASSERT_EQ(reference.size(), 2u * kSide * kSide);
    scene.Look(axis, upAxis);
    for (const auto& [method, resol] : {std::pair{2, 1}, std::pair{3, 1}, std::pair{3, 0}}) {
      SCOPED_TRACE("method " + std::to_string(method) + " resolFlag " + std::to_string(resol));
      scene.p.ravoctValInterpMethod = method;
      scene.p.resolFlag = resol;
      scene.p.sliceWL = method == 2 ? 1500 : 300;
      scene.p.sliceWW = method == 2 ? 2000 : 400;
      ASSERT_EQ(scene.Render(), 0);
      std::set<int> greys;
      for (int j = 0; j < kImage; ++j)
        for (int i = 0; i < kImage; ++i) {
          const std::array<int, 3> q = scene.Through(i, j);
          int a = -1, b = -1;
          for (int k = 0; k < 3; ++k)
            if (k != axis) (a < 0 ? a : b) = q[static_cast<std::size_t>(k)];
          const std::size_t at = (method == 2 ? 0u : 1u) * kSide * kSide + static_cast<std::size_t>(a) * kSide +
                                 static_cast<std::size_t>(b);
          const unsigned char* px = scene.Pixel(i, j);
          EXPECT_NEAR(px[0], reference[at], 1) << "pixel " << i << "," << j;
          EXPECT_TRUE(px[1] == px[0] && px[2] == px[0] && px[3] == 255) << "pixel " << i << "," << j;
          greys.insert(px[0]);
        }
      EXPECT_GT(greys.size(), 20u);  // a picture with detail, not a flat one
    }
  }
}

TEST(RayCasterTest, PicturesAreTheSameForAnyWorkerCount) {
  RcScene scene(RcSpeckledVolume(11));
  for (int z = 10; z < 30; ++z)
    for (int y = 15; y < 25; ++y)
      for (int x = 5; x < 35; ++x) scene.Mark(x, y, z) = 3;
  const double red[3] = {1.0, 0.2, 0.0};
  scene.bank.CurrentLut().SetRange(30003, 30003, red, red, 1.0);
  // Perspective from outside a corner, a tilted cutting plane and a clip cylinder.
  scene.p.ravoprojectionMethod = 0;
  scene.p.fovy = 40;
  const double pos[3] = {-30, -20, -25}, dir[3] = {50, 40, 45}, up[3] = {0, -45, 40};
  std::copy_n(pos, 3, scene.p.pos);
  std::copy_n(up, 3, scene.p.up);
  CRayCutPlane plane;
  plane.point[0] = plane.point[1] = plane.point[2] = 24;
  plane.normal[0] = 0.6;
  plane.normal[2] = 0.8;
  plane.enabled = 1;
  scene.p.vecArbPlates = {plane};
  scene.p.clipCylinderOn = 1;
  scene.p.clipCylinderCenter[0] = scene.p.clipCylinderCenter[1] = 20;
  scene.p.clipCylinderAxis[2] = 1;
  scene.p.clipCylinderRadiusSq = 150;
  scene.p.ravomarkingResult = 1;
  scene.p.castingStep = 0.5;
  scene.p.sliceWL = 300;
  scene.p.sliceWW = 600;
  for (const int method : {2, 3}) {
    SCOPED_TRACE("method " + std::to_string(method));
    scene.p.ravoctValInterpMethod = method;
    std::vector<unsigned char> colour, depth;
    for (const int workers : {1, 3, 8}) {
      std::copy_n(dir, 3, scene.p.dir);
      std::memset(scene.colour.data, 0x5A, static_cast<std::size_t>(scene.colour.size));
      std::memset(scene.depth.data, 0x3C, static_cast<std::size_t>(scene.depth.size));
      scene.p.cpuNums = workers;
      ASSERT_EQ(scene.Render(), 0);
      if (workers == 1) {
        colour = scene.Colour();
        depth = scene.Depth();
        // Not a trivial picture: some background, some bright, some labelled pixels.
        int dark = 0, light = 0, tinted = 0;
        for (int j = 0; j < kImage; ++j)
          for (int i = 0; i < kImage; ++i) {
            const unsigned char* px = scene.Pixel(i, j);
            dark += px[0] == 0;
            light += px[0] > 60;
            tinted += px[0] > px[2] + 20;
          }
        EXPECT_GT(dark, 0);
        EXPECT_GT(light, 0);
        EXPECT_EQ(tinted > 0, method == 3);
      } else {
        EXPECT_TRUE(scene.Colour() == colour) << workers << " workers";
        EXPECT_TRUE(scene.Depth() == depth) << workers << " workers";
      }
    }
  }
}

TEST(RayCasterTest, IntersectBoxTakesTheFirstTwoDistinctHits) {
  CRayVolume r(20, 20, 20);
  const std::int64_t box[6] = {0, 0, 0, 10, 10, 10};
  std::copy_n(box, 6, r.box);
  struct Case {
    const char* name;
    double o[3], v[3];
    double nearT, farT;
  };
  const Case cases[] = {
      {"through two faces", {-5, 5, 5}, {1, 0, 0}, 5, 15},
      {"backwards along z", {3, 4, 25}, {0, 0, -1}, 15, 25},
      {"origin inside", {5, 5, 5}, {0, 1, 0}, -5, 5},
      {"along a face", {-5, 0, 5}, {1, 0, 0}, 5, 15},
      {"corner in, corner out", {-1, -1, -1}, {1, 1, 1}, 1, 11},
      {"misses", {-5, 12, 5}, {1, 0, 0}, kRayMissNear, kRayMissFar},
      {"touches a corner only", {-5, 5, 5}, {1, -1, -1}, kRayMissNear, kRayMissFar},
      {"parallel outside", {5, 5, -1}, {1, 1, 0}, kRayMissNear, kRayMissFar},
  };
  for (const Case& c : cases) {
    double n = 0, f = 0;
    Organ::IntersectBox(c.o, c.v, r, n, f);
    EXPECT_DOUBLE_EQ(n, c.nearT) << c.name;
    EXPECT_DOUBLE_EQ(f, c.farT) << c.name;
  }
  // Two hits that coincide (a ray across an edge) leave an empty interval.
  const double o[3] = {-5, 5, 5}, v[3] = {1, -1, 0};
  double n = 0, f = 0;
  Organ::IntersectBox(o, v, r, n, f);
  EXPECT_GE(n, f);
}

TEST(RayCasterTest, ClipCylinderNarrowsOrRejects) {
  const double centre[3] = {5, 5, 0}, axis[3] = {0, 0, 1};
  struct Case {
    const char* name;
    double o[3], v[3];
    double nearT, farT;  // interval [0, 100] before the clip
  };
  const Case cases[] = {
      {"crosses from outside", {0, 5, 5}, {1, 0, 0}, 3, 7},
      {"starts inside", {5, 5, 5}, {1, 0, 0}, 0, 2},
      {"passes beside", {0, 8, 5}, {1, 0, 0}, kRayMissNear, kRayCylinderMissFar},
      {"points away", {0, 5, 5}, {-1, 0, 0}, kRayMissNear, kRayCylinderMissFar},
      {"along the axis inside", {6, 5, -3}, {0, 0, 1}, 0, 100},
      {"along the axis outside", {9, 5, -3}, {0, 0, -1}, kRayMissNear, kRayCylinderMissFar},
  };
  for (const Case& c : cases) {
    double n = 0, f = 100;
    Organ::ClipCylinder(c.o, c.v, n, f, centre, axis, 4.0);
    EXPECT_NEAR(n, c.nearT, 1e-12) << c.name;
    EXPECT_NEAR(f, c.farT, 1e-12) << c.name;
  }
}

TEST(RayCasterTest, NormalizeVectorScalesOrZeroes) {
  double a[3] = {3, 0, -4};
  NormalizeVector(a);
  EXPECT_DOUBLE_EQ(a[0], 0.6);
  EXPECT_DOUBLE_EQ(a[2], -0.8);
  double b[3] = {1e-9, 0, 0};
  NormalizeVector(b);
  EXPECT_EQ(b[0], 0.0);
}

// Maximum projections along +z of a volume that is white from z = 30 on: a pixel is white exactly
// where its ray survives the clipping.
TEST(RayCasterTest, CuttingPlanesAndTheCylinderClipRays) {
  std::vector<short> v = raytest::Volume(100);
  std::fill(v.begin() + static_cast<std::ptrdiff_t>(raytest::Index(0, 0, 30)), v.end(), short{5000});
  RcScene scene(std::move(v));
  const auto plane = [](double px, double py, double pz, double nx, double ny, double nz, int enabled) {
    CRayCutPlane c;
    c.point[0] = px, c.point[1] = py, c.point[2] = pz;
    c.normal[0] = nx, c.normal[1] = ny, c.normal[2] = nz;
    c.enabled = enabled;
    return c;
  };
  struct Case {
    const char* name;
    std::vector<CRayCutPlane> planes;
    bool cylinder;
    std::function<bool(int x, int y)> white;
  };
  const Case cases[] = {
      {"no clipping", {}, false, [](int, int) { return true; }},
      // Parallel to the rays: the ray is kept on the side opposite the normal.
      // Parallel to the rays: a ray is kept on the side opposite the normal (x is 0.0001 beyond a voxel).
      {"plane along the rays", {plane(20, 0, 0, 1, 0, 0, 1)}, false, [](int x, int) { return x < 20; }},
      {"disabled plane", {plane(20, 0, 0, 1, 0, 0, 2)}, false, [](int, int) { return true; }},
      {"two planes", {plane(20, 0, 0, 1, 0, 0, 1), plane(0, 12, 0, 0, -1, 0, 1)}, false,
       [](int x, int y) { return x < 20 && y >= 12; }},
      // Across the rays: the part behind z = 20, the part in front of z = 10, and a part too short
      // for a maximum sample.
      {"back kept", {plane(0, 0, 20, 0, 0, -1, 1)}, false, [](int, int) { return true; }},
      {"front kept", {plane(0, 0, 10, 0, 0, 1, 1)}, false, [](int, int) { return false; }},
      {"thin back kept", {plane(0, 0, 36, 0, 0, -1, 1)}, false, [](int, int) { return false; }},
      {"cylinder", {}, true, [](int x, int y) { return (x - 20) * (x - 20) + (y - 20) * (y - 20) <= 25; }},
  };
  scene.p.clipCylinderCenter[0] = scene.p.clipCylinderCenter[1] = 20.0001;
  scene.p.clipCylinderAxis[2] = 1;
  scene.p.clipCylinderRadiusSq = 25.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene.p.vecArbPlates = c.planes;
    scene.p.clipCylinderOn = c.cylinder ? 1 : 0;
    ASSERT_EQ(scene.Render(), 0);
    for (int j = 0; j < kImage; ++j)
      for (int i = 0; i < kImage; ++i) {
        const std::array<int, 3> q = scene.Through(i, j);
        EXPECT_EQ(scene.Pixel(i, j)[0], c.white(q[0], q[1]) ? 255 : 0) << "voxel " << q[0] << "," << q[1];
      }
  }
}

TEST(RayCasterTest, PickCastsOneRayThroughTheCornerPixels) {
  // Along each column (x, y) the maximum sits at z = 5 + (x + y) % 20.
  std::vector<short> v = raytest::Volume(100);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) v[raytest::Index(x, y, 5 + (x + y) % 20)] = 1000;
  RcScene scene(std::move(v));
  std::memset(scene.colour.data, 0x5A, static_cast<std::size_t>(scene.colour.size));
  const std::vector<unsigned char> before = scene.Colour();
  scene.p.pickingFlag = 1;
  scene.p.actualDrawBufferSize = {7, 9};
  scene.p.cpuNums = 8;
  for (const auto& [in, pixel] : {std::pair{-1.0, 0}, std::pair{1.0, kImage - 1}}) {
    scene.p.pickIn[0] = scene.p.pickIn[1] = in;
    ASSERT_EQ(scene.Render(), 0);
    const std::array<int, 3> q = scene.Through(pixel, pixel);
    EXPECT_NEAR(scene.p.pickOut[0], q[0], 1e-3) << in;
    EXPECT_NEAR(scene.p.pickOut[1], q[1], 1e-3) << in;
    EXPECT_NEAR(scene.p.pickOut[2], 5 + (q[0] + q[1]) % 20, 1e-3) << in;
  }
  EXPECT_TRUE(scene.Colour() == before);
  EXPECT_EQ(scene.p.actualDrawBufferSize.x, 7);
  EXPECT_EQ(scene.p.actualDrawBufferSize.y, 9);
}

TEST(RayCasterTest, BuildClampsVoxelsAndTheCropBoxStaysInTheContentBox) {
  std::vector<short> v = raytest::Volume(1000);
  v[0] = -5;
  v[1] = 30000;
  v[2] = 32767;
  v[3] = 29999;
  RcScene scene(std::move(v));
  EXPECT_EQ(scene.voxels[0], 0);
  EXPECT_EQ(scene.voxels[1], 29999);
  EXPECT_EQ(scene.voxels[2], 29999);
  EXPECT_EQ(scene.voxels[3], 29999);
  EXPECT_EQ(scene.organ->bricks->layout, CRayVolume::kBuilt);
  EXPECT_EQ(scene.organ->bricks->voxels, scene.voxels.data());

  struct Case {
    int voi;
    std::int32_t crop[6];  // XS, YS, ZS, XE, YE, ZE
    std::int64_t box[6];
  };
  const Case cases[] = {
      {0, {5, 6, 7, 20, 21, 22}, {2, 2, 2, 37, 37, 37}},
      {1, {5, 6, 7, 20, 21, 22}, {5, 6, 7, 20, 21, 22}},
      {1, {5, 6, 7, 100, 37, 38}, {5, 6, 7, 37, 37, 37}},
      {1, {0, -4, 1, 20, 21, 22}, {2, 2, 2, 20, 21, 22}},
  };
  for (const Case& c : cases) {
    scene.p.ravoVOI = c.voi;
    scene.p.ravoVOIXS = c.crop[0], scene.p.ravoVOIYS = c.crop[1], scene.p.ravoVOIZS = c.crop[2];
    scene.p.ravoVOIXE = c.crop[3], scene.p.ravoVOIYE = c.crop[4], scene.p.ravoVOIZE = c.crop[5];
    ASSERT_EQ(scene.Render(), 0);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(scene.organ->bricks->box[k], c.box[k]) << "crop " << c.crop[k];
  }
  // The last box: rays along +z at x = 20.0001 and beyond miss it.
  scene.p.sliceWL = 400;
  scene.p.sliceWW = 1000;
  ASSERT_EQ(scene.Render(), 0);
  for (int i = 0; i < kImage; ++i) {
    const std::array<int, 3> q = scene.Through(i, 16);
    EXPECT_EQ(scene.Pixel(i, 16)[0], q[0] < 20 ? 255 : 0) << "x " << q[0];
  }
}

TEST(RayCasterTest, RenderRebuildsTheRayVolumeOnlyWhenAskedTo) {
  Organ empty;
  TeskRavoParam none;
  EXPECT_EQ(empty.Render(none), 5);

  RcScene scene(raytest::Volume(1000));
  delete scene.organ->bricks;
  scene.organ->bricks = nullptr;
  Organ& organ = *scene.organ;
  int result = -1;
  const auto render = [&] { raytest::Quiet([&] { result = organ.Render(scene.p); }); };
  render();
  ASSERT_EQ(result, 0);
  ASSERT_NE(organ.bricks, nullptr);
  EXPECT_EQ(organ.bricks->layout, CRayVolume::kBuilt);
  EXPECT_EQ(organ.volumeChanged, 0);
  EXPECT_EQ(organ.dataChanged, 0);

  // A voxel out of the table's range shows whether the build (which clamps) ran again.
  short& probe = scene.voxels[raytest::Index(20, 20, 20)];
  const struct {
    const char* what;
    std::function<void()> change;
    short after;
  } steps[] = {
      {"nothing changed", [] {}, 31000},
      {"the bank's change flag: checked, the built volume kept", [&] { scene.bank.SetChangeFlag(1); }, 31000},
      {"the data changed: checked, kept", [&] { organ.dataChanged = 1; }, 31000},
      {"a new slice volume: made and built anew", [&] { scene.p.sliceChanged = 1; organ.volumeChanged = 1; }, 29999},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    probe = 31000;
    step.change();
    render();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(probe, step.after);
    EXPECT_EQ(scene.bank.GetChangeFlag(), 0);
    EXPECT_EQ(organ.dataChanged, 0);
    EXPECT_EQ(organ.bricks->ready.load(), 1);
  }
  // sliceChanged alone does not start the check.
  probe = 31000;
  render();
  EXPECT_EQ(probe, 31000);
}

TEST(RayCasterTest, SkipMethodNeedsAReadyDistanceMap) {
  RcScene scene(raytest::Volume(100));
  struct Case {
    int method, ready, skip, expected;
  };
  const Case cases[] = {
      {2, 0, 1, 0}, {2, 1, 1, 1}, {3, 0, 5, 0}, {3, 1, 5, 1}, {4, 0, 1, 0}, {0, 0, 1, 0}, {1, 0, 1, 1}, {12, 0, 1, 1},
  };
  for (const Case& c : cases) {
    scene.p.ravoctValInterpMethod = c.method;
    scene.p.distDataReadyFlag = c.ready;
    scene.p.ravoskipMethod = c.skip;
    ASSERT_EQ(scene.Render(), 0);
    EXPECT_EQ(scene.p.ravoskipMethod, c.expected) << "method " << c.method << " ready " << c.ready;
  }
}

TEST(RayCasterTest, StatusLineAndShownSets) {
  RcScene scene(raytest::Volume(100));  // below the window top: every maximum ray takes all 32 samples
  scene.p.maskFlagNum = 5;
  scene.p.maskFlag[0] = 7;
  scene.p.resolFlag = 0;
  ASSERT_EQ(scene.Render(), 0);
  EXPECT_EQ(scene.organ->statusText, "Low Resol. Using SSE2 Instructions Mem 4");
  EXPECT_EQ(scene.p.actualDrawBufferSize.x, kImage);
  EXPECT_EQ(scene.p.actualDrawBufferSize.y, kImage);
  // A new bank shows its set 0 only.
  EXPECT_EQ(scene.p.maskFlagNum, 1);
  EXPECT_EQ(scene.p.maskFlag[0], 0);

  scene.p.resolFlag = 1;
  ASSERT_EQ(scene.Render(), 0);
  const std::string& text = scene.organ->statusText;
  const std::string tail = " M Samples/Sec (32768 sample in total) High Resol. Using SSE2 Instructions";
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  EXPECT_EQ(text[0], ' ');
  EXPECT_GE(scene.organ->renderSeconds, 0.0);
}

TEST(RayCasterTest, MethodsWithoutAWorkerAndAnUnreadyVolumeLeaveTheImagesAlone) {
  RcScene scene(raytest::Volume(3000));
  std::memset(scene.colour.data, 0x5A, static_cast<std::size_t>(scene.colour.size));
  std::memset(scene.depth.data, 0x3C, static_cast<std::size_t>(scene.depth.size));
  const std::vector<unsigned char> colour = scene.Colour(), depth = scene.Depth();
  for (const int method : {1, 4, 10, -1}) {
    scene.p.ravoctValInterpMethod = method;
    scene.p.pickingFlag = method == 1;
    ASSERT_EQ(scene.Render(), 0);
    EXPECT_TRUE(scene.Colour() == colour) << method;
    EXPECT_TRUE(scene.Depth() == depth) << method;
    for (const double v : scene.p.pickOut) EXPECT_EQ(v, kRayNoPick) << method;
    EXPECT_NE(scene.organ->statusText.find("(0 sample in total)"), std::string::npos) << method;
  }
  scene.p.ravoctValInterpMethod = 2;
  scene.p.pickingFlag = 0;
  scene.p.pickOut[0] = 1;
  scene.organ->bricks->ready = 0;
  EXPECT_EQ(scene.Render(), -1);
  EXPECT_TRUE(scene.Colour() == colour);
  EXPECT_EQ(scene.p.pickOut[0], 1);
}

// Mean projections along +z of a constant volume: labels, the window edges and air.
TEST(RayCasterTest, AverageIntensityLabelsWindowAndAir) {
  struct Case {
    const char* name;
    short value;
    int level, width;
    double step;
    bool labelled;
    unsigned char rgb[3];
  };
  const Case cases[] = {
      {"mid grey", 1000, 1000, 400, 1.0, false, {127, 127, 127}},
      {"zero width above the level", 1001, 1000, 0, 1.0, false, {255, 255, 255}},
      {"zero width at the level", 1000, 1000, 0, 1.0, false, {0, 0, 0}},
      {"air", 0, 0, 100, 0.5, false, {127, 127, 127}},
      // Every step is fully opaque after clamping: the label colour alone, never beyond it.
      {"labels with a long step", 1000, 0, 100, 2.0, true, {255, 0, 51}},
      // T shrinks by (1 - h) per step: about 140 steps of 0.25 leave no grey.
      {"labels with a short step", 1000, 0, 100, 0.25, true, {255, 0, 51}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RcScene scene(raytest::Volume(c.value));
    const double colour[3] = {1.0, 0.0, 0.2};
    scene.bank.CurrentLut().SetRange(30009, 30009, colour, colour, 1.0);
    if (c.labelled) std::memset(scene.organ->dataMist.pucData, 9, scene.voxels.size());
    scene.p.ravomarkingResult = 1;
    scene.p.ravoctValInterpMethod = 3;
    scene.p.sliceWL = c.level;
    scene.p.sliceWW = c.width;
    scene.p.castingStep = c.step;
    ASSERT_EQ(scene.Render(), 0);
    const unsigned char* px = scene.Pixel(16, 16);
    EXPECT_NEAR(px[0], c.rgb[0], 1);
    EXPECT_NEAR(px[1], c.rgb[1], 1);
    EXPECT_NEAR(px[2], c.rgb[2], 1);
    EXPECT_EQ(px[3], 255);
  }
}

}  // namespace

namespace {

// A casting step below the smallest a cast takes (one of 1e-30 would never end a ray: the ray's
// parameter plus the step is the parameter again), or one that is zero, negative or not a number,
// samples as the smallest step does: the ray sum is that of the smallest step. With the stop flag of
// the job that casts set, the workers draw no row: the picture stays as it was.
TEST(RayCasterTest, AverageIntensityTakesAtLeastTheSmallestStepAndEndsOnTheJobsStopFlag) {
  RcScene scene(RcSpeckledVolume(7));
  scene.p.ravoctValInterpMethod = 3;
  scene.p.sliceWL = 270;
  scene.p.sliceWW = 60;
  scene.p.castingStep = kMinCastingStep;
  ASSERT_EQ(scene.Render(), 0);
  const std::vector<unsigned char> smallest = scene.Colour();
  scene.p.castingStep = 1.0;
  ASSERT_EQ(scene.Render(), 0);
  ASSERT_NE(scene.Colour(), smallest) << "the step changes the means of the speckled volume";
  for (const double step : {1e-30, 1e-6 * kMinCastingStep, 0.0, -1.0, std::nan("")}) {
    SCOPED_TRACE(step);
    std::memset(scene.colour.data, 0, static_cast<std::size_t>(scene.colour.size));
    scene.p.castingStep = step;
    ASSERT_EQ(scene.Render(), 0);
    EXPECT_EQ(scene.Colour(), smallest);
  }

  const std::atomic<std::int32_t> stop{1};
  scene.p.stopFlag = &stop;
  scene.p.castingStep = 1.0;
  std::memset(scene.colour.data, 7, static_cast<std::size_t>(scene.colour.size));
  ASSERT_EQ(scene.Render(), 0);
  const std::vector<unsigned char> untouched = scene.Colour();
  EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](unsigned char b) { return b == 7; }));
}

}  // namespace
