// Empty-space leaps of the compositing workers by the distance map: a picture made with a valid
// map is the picture made without one, byte for byte (colour and depth), for every cap on the
// map's distances, oblique and perspective rays, several casting steps and a volume whose slices
// are thinner than its pixels; the map does shorten the walk; a map that claims the space around
// a thin plate is empty changes the picture (so the comparison would catch a leap over it).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rendering/render/RayCaster.h"
#include "rendering/render/RenderBuffer.h"
#include "rendering/render/VolumeView.h"
#include "rendering/render/tests/RayTestScene.h"

namespace {

using raytest::kImage;
using raytest::kSide;

constexpr short kPlate = 1000;
constexpr short kShell = 2000;
constexpr int kBlocks = (kSide + 3) / 4;

// A one-voxel plate tilted 30 degrees out of the plane z = 24 (about the y axis), over x < 22,
// and a one-voxel spherical shell of radius 7 about (28, 24, 12); everything else 0.
std::vector<short> SkPhantom(bool withPlate) {
  std::vector<short> v = raytest::Volume(0);
  const double s = std::sin(30.0 * 3.14159265358979 / 180.0), c = std::cos(30.0 * 3.14159265358979 / 180.0);
  for (int z = 0; z < kSide; ++z)
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const double plane = s * (x - 11.0) + c * (z - 24.0);
        if (withPlate && x < 22 && std::fabs(plane) < 0.5) v[raytest::Index(x, y, z)] = kPlate;
        const double r = std::sqrt((x - 28.0) * (x - 28.0) + (y - 24.0) * (y - 24.0) + (z - 12.0) * (z - 12.0));
        if (std::fabs(r - 7.0) < 0.5) v[raytest::Index(x, y, z)] = kShell;
      }
  return v;
}

// The distance map worked out by brute force: blocks of 4 voxels holding a visible voxel of the
// inner voxels (1 .. n - 2) are 0; any other block its chessboard distance in blocks to the
// nearest such block less the margin (0 where that leaves less than 1); the blocks of the six
// faces 0. The engine's map has a margin of one block.
std::vector<unsigned char> SkMap(const std::vector<short>& voxels, short threshold, int margin = 1) {
  std::vector<char> visible(static_cast<std::size_t>(kBlocks * kBlocks * kBlocks), 0);
  const auto block = [](int x, int y, int z) { return static_cast<std::size_t>((z * kBlocks + y) * kBlocks + x); };
  for (int z = 1; z < kSide - 1; ++z)
    for (int y = 1; y < kSide - 1; ++y)
      for (int x = 1; x < kSide - 1; ++x)
        if (voxels[raytest::Index(x, y, z)] >= threshold) visible[block(x / 4, y / 4, z / 4)] = 1;
  std::vector<unsigned char> map(visible.size(), 0);
  for (int z = 1; z < kBlocks - 1; ++z)
    for (int y = 1; y < kBlocks - 1; ++y)
      for (int x = 1; x < kBlocks - 1; ++x) {
        int best = 255;
        for (int bz = 0; bz < kBlocks; ++bz)
          for (int by = 0; by < kBlocks; ++by)
            for (int bx = 0; bx < kBlocks; ++bx)
              if (visible[block(bx, by, bz)])
                best = std::min(best, std::max({std::abs(bx - x), std::abs(by - y), std::abs(bz - z)}));
        map[block(x, y, z)] = static_cast<unsigned char>(best <= margin ? 0 : best - margin);
      }
  return map;
}

// A camera looking through the middle of the volume (in ray space, so z scaled by the voxel
// ratio) along dir from distance back (parallel rays start far outside whatever it is).
struct SkCamera {
  const char* name;
  int projection;  // 0 perspective, 1 parallel
  std::array<double, 3> dir, up;
  double back, fovy;
};

const SkCamera kCameras[] = {
    // Grazing the plate, across the shell.
    {"parallel, oblique", 1, {0.45, -0.2, 1.0}, {0, 1, 0}, 0.0, 90},
    {"parallel, along the plate", 1, {1.0, 0.15, 0.55}, {0, 1, 0}, 0.0, 90},
    {"parallel, from above", 1, {-0.3, 0.1, -1.0}, {1, 0, 0}, 0.0, 90},
    {"perspective, from a corner", 0, {1.0, 1.0, -1.2}, {0, 0, 1}, 60.0, 40},
    {"perspective, from inside", 0, {0.8, -0.5, -1.0}, {0, 1, 0}, 8.0, 90},
};

struct SkPicture {
  std::vector<unsigned char> colour, depth;
  long long samples = 0;
};

// The total of samples in the status line: "... (N sample in total) ".
long long SkSamples(const std::string& status) {
  const std::size_t at = status.find('(');
  long long n = -1;
  if (at != std::string::npos) std::from_chars(status.data() + at + 1, status.data() + status.size(), n);
  return n;
}

struct SkSetting {
  int method;
  double step, voxelRatio;
};

// The test scene with an empty table, looking through camera, with or without the map.
struct SkScene : raytest::CScene {
  SkScene(const std::vector<short>& voxels, const SkCamera& camera, double voxelRatio = 1.0) : CScene(voxels) {
    const double none[3] = {0.0, 0.0, 0.0};
    bank.CurrentLut().SetRange(0, CRavoLut::kEntryCount - 1, none, none, 0.0);
    organ->voxelRatio = voxelRatio;
    p.aspectZ = voxelRatio;
    p.ravoprojectionMethod = camera.projection;
    p.fovy = camera.fovy;
    // up made orthogonal to dir (RenderDispatch only normalises the two).
    const auto& d = camera.dir;
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double along = (d[0] * camera.up[0] + d[1] * camera.up[1] + d[2] * camera.up[2]) / (length * length);
    const double middle[3] = {20.0001, 20.0001, 20.0001 * voxelRatio};
    for (std::size_t i = 0; i < 3; ++i) {
      p.pos[i] = middle[i] - camera.back * d[i] / length;
      p.dir[i] = d[i];
      p.up[i] = camera.up[i] - along * d[i];
    }
  }

  SkPicture Render(const std::vector<unsigned char>* map) {
    const VolumeView<unsigned char> view{map ? const_cast<unsigned char*>(map->data()) : nullptr, kBlocks, kBlocks,
                                         kBlocks, 1.0, 1.0, 1.0};
    p.ravoskipMethod = map ? 1 : 0;
    p.distDataReadyFlag = map ? 1 : 0;
    p.distData = map ? &view : nullptr;
    EXPECT_EQ(CScene::Render(), 0);
    p.distData = nullptr;
    SkPicture picture;
    for (int j = 0; j < kImage; ++j) {
      const unsigned char* row = Pixel(0, j);
      picture.colour.insert(picture.colour.end(), row, row + 4 * kImage);
      const unsigned char* d = depth.data + static_cast<std::size_t>(j) * RenderBuffer::kSide * sizeof(float);
      picture.depth.insert(picture.depth.end(), d, d + sizeof(float) * kImage);
    }
    picture.samples = SkSamples(organ->statusText);
    return picture;
  }
};

// The phantom's plate and shell in two colours, a label region over the shell whose entry shows
// nothing, shading with a highlight.
struct SkPhantomScene : SkScene {
  SkPhantomScene(const std::vector<short>& voxels, const SkCamera& camera, const SkSetting& s)
      : SkScene(voxels, camera, s.voxelRatio) {
    Table(200, kShell - 1, {1.0, 0.9, 0.2}, 0.7);
    Table(kShell, kShell + 100, {0.3, 0.6, 1.0}, 0.35);
    Table(30004, 30004, {0.0, 1.0, 0.0}, 0.0);
    for (int z = 8; z < 16; ++z)
      for (int y = 20; y < 28; ++y)
        for (int x = 24; x < 32; ++x) Mark(x, y, z) = 4;
    bank.SetBlendingWeight(0.7);
    p.ravoctValInterpMethod = s.method;
    p.ravomarkingResult = 1;
    p.castingStep = s.step;
    p.castingTerminationValue = 0.02;
    p.ravospecular = 1;
    p.backGroundB = 0.5;
  }
};

int SkDifferingPixels(const SkPicture& a, const SkPicture& b) {
  int n = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(kImage * kImage); ++i)
    n += !std::equal(a.colour.begin() + static_cast<std::ptrdiff_t>(4 * i), a.colour.begin() + static_cast<std::ptrdiff_t>(4 * i + 4),
                     b.colour.begin() + static_cast<std::ptrdiff_t>(4 * i)) ||
         !std::equal(a.depth.begin() + static_cast<std::ptrdiff_t>(4 * i), a.depth.begin() + static_cast<std::ptrdiff_t>(4 * i + 4),
                     b.depth.begin() + static_cast<std::ptrdiff_t>(4 * i));
  return n;
}

const SkSetting kSettings[] = {
    {0, 1.0, 1.0}, {0, 0.5, 1.0}, {0, 0.3, 1.0}, {0, 0.5, 0.5}, {0, 0.7, 0.4}, {6, 0.5, 1.0}, {8, 1.0, 0.5},
};

TEST(RaySkippingTest, PicturesWithTheMapAreThePicturesWithoutIt) {
  const std::vector<short> voxels = SkPhantom(true);
  const std::vector<unsigned char> map = SkMap(voxels, kPlate);
  const int deepest = *std::max_element(map.begin(), map.end());
  ASSERT_GE(deepest, 3);  // the phantom leaves room for leaps of several lengths
  for (const SkCamera& camera : kCameras)
    for (const SkSetting& s : kSettings) {
      SCOPED_TRACE(testing::Message() << camera.name << ", method " << s.method << ", step " << s.step
                                      << ", voxel ratio " << s.voxelRatio);
      SkPhantomScene scene(voxels, camera, s);
      const SkPicture plain = scene.Render(nullptr);
      int hits = 0;
      for (std::size_t i = 0; i < static_cast<std::size_t>(kImage * kImage); ++i)
        hits += plain.colour[4 * i + 2] != 127;
      EXPECT_GT(hits, kImage * kImage / 16) << "the camera should see the plate or the shell";
      // Every cap on the distances gives a map that is still true; each must change nothing.
      for (int cap = 1; cap <= deepest; ++cap) {
        std::vector<unsigned char> capped = map;
        for (unsigned char& d : capped) d = static_cast<unsigned char>(std::min<int>(d, cap));
        const SkPicture leaping = scene.Render(&capped);
        EXPECT_EQ(SkDifferingPixels(plain, leaping), 0) << "cap " << cap;
        if (cap == deepest) {
          EXPECT_LT(leaping.samples, plain.samples) << "the map should shorten the walk";
        }
      }
    }
}

// Maps that claim too much: one made as if the plate were transparent, and one without the block
// of margin (whose leaps from a block next but one to the plate reach into the plate's footprints).
TEST(RaySkippingTest, AMapThatLeapsOverThePlateChangesThePicture) {
  const std::vector<short> voxels = SkPhantom(true);
  const std::pair<const char*, std::vector<unsigned char>> wrongMaps[] = {
      {"plate left out", SkMap(SkPhantom(false), kPlate)},
      {"no margin", SkMap(voxels, kPlate, 0)},
  };
  for (const auto& [name, wrong] : wrongMaps)
    for (const SkCamera& camera : kCameras) {
      SCOPED_TRACE(testing::Message() << name << ", " << camera.name);
      SkPhantomScene scene(voxels, camera, SkSetting{0, 0.5, 1.0});
      const SkPicture plain = scene.Render(nullptr);
      EXPECT_GT(SkDifferingPixels(plain, scene.Render(&wrong)), 0);
    }
}

// A label entry that shows makes method 6 see labelled cells that the map knows nothing of: the
// map is left unused. Methods 9, 5 and 7 see labels or other tables and never leap.
TEST(RaySkippingTest, MapIsLeftAloneWhereItDoesNotDescribeWhatShows) {
  const std::vector<short> voxels = SkPhantom(true);
  const std::vector<unsigned char> map = SkMap(voxels, kPlate);
  for (const int method : {6, 9, 5, 7})
    for (const SkCamera& camera : {kCameras[0], kCameras[3]}) {
      SCOPED_TRACE(testing::Message() << "method " << method << ", " << camera.name);
      const auto render = [&](const std::vector<unsigned char>* m) {
        SkScene scene(voxels, camera);
        scene.Table(200, kShell, {1.0, 0.9, 0.2}, 0.5);
        scene.Table(30004, 30004, {0.0, 1.0, 0.0}, 0.4);
        for (int z = 30; z < 36; ++z)  // in space the map calls empty
          for (int y = 4; y < 36; ++y)
            for (int x = 24; x < 34; ++x) scene.Mark(x, y, z) = 4;
        std::fill_n(scene.organ->dataMaskMist.pucData, voxels.size(), static_cast<unsigned char>(1));
        scene.p.ravoctValInterpMethod = method;
        scene.p.ravomarkingResult = 1;
        scene.p.castingStep = 0.5;
        return scene.Render(m);
      };
      const SkPicture plain = render(nullptr), mapped = render(&map);
      EXPECT_EQ(SkDifferingPixels(plain, mapped), 0);
      EXPECT_EQ(plain.samples, mapped.samples);  // not one sample fewer: no leap was taken
    }
}

}  // namespace
