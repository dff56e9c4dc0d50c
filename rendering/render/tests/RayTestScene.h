// The scene of the ray caster's tests: a holder over a small volume with a built, ready ray
// volume, the two images, a look-up-table bank and a request for a parallel projection.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "rendering/render/Organ.h"
#include "rendering/render/RavoLutBank.h"
#include "rendering/render/RayCaster.h"
#include "rendering/render/RenderBuffer.h"
#include "rendering/render/TeskRavoParam.h"

namespace raytest {

inline constexpr int kSide = 40;  // volume edge; the content box is [2, 37]
inline constexpr int kImage = 32;

// What f prints on the standard output is dropped.
inline void Quiet(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  testing::internal::GetCapturedStdout();
}

inline double HalfAngle() { return std::tan(90.0 * 3.141592 * 0.5 / 180.0); }

// A holder over a kSide^3 volume with a built, ready ray volume, the two images and a request
// for a parallel projection whose pixel (i, j) looks along dir through
// pos + (i - 16) * normalise(dir x up) + (j - 16) * up (zoom makes one pixel one voxel).
struct CScene {
  explicit CScene(std::vector<short> samples) : voxels(std::move(samples)), organ(std::make_unique<Organ>()) {
    const auto n = static_cast<std::uint64_t>(kSide);
    Quiet([&] {
      organ->InstallVolume(voxels.data(), n, n, n, 0.25, 0.25, 0.25);
      EXPECT_EQ(organ->ResizeMist(n, n, n, 0.25, 0.25, 0.25), 0);
      EXPECT_EQ(organ->FinishInstall(), 0);
      colour.allocBuffer();
      depth.allocBuffer();
    });
    organ->bricks = new CRayVolume(n, n, n);
    organ->BuildRayVolume();
    organ->bricks->ready = 1;
    p.organ = organ.get();
    p.fovy = 90;
    p.winSize = {1, 1};
    p.zoom = 16.0 / HalfAngle();
    p.resolFlag = 1;
    p.highResSize = p.lowResSize = kImage;
    p.ravoprojectionMethod = 1;
    p.ravoctValInterpMethod = 2;
    p.sliceWL = 1500;
    p.sliceWW = 2000;
    p.castingStep = 1;
    p.aspectZ = 1;
    p.cpuNums = 3;
    p.rgbSetting = &bank;
    p.drawBuffer = &colour;
    p.depthBuffer = &depth;
    Look(2, 1);
  }
  ~CScene() {
    Quiet([&] {
      organ->FreeVolume();
      organ.reset();
    });
  }
  CScene(const CScene&) = delete;
  CScene& operator=(const CScene&) = delete;

  // Parallel camera looking along +axis with up along +upAxis; the transverse coordinates are
  // 20.0001 at the image centre so that rays pass just beside voxel centres.
  void Look(int axis, int upAxis) {
    for (int i = 0; i < 3; ++i) {
      p.dir[i] = i == axis ? 1 : 0;
      p.up[i] = i == upAxis ? 1 : 0;
      p.pos[i] = i == axis ? -10 : 20.0001;
    }
  }

  // The voxel position (rounded) that pixel (i, j) of the current parallel camera looks through.
  std::array<int, 3> Through(int i, int j) const {
    const double right[3] = {p.dir[1] * p.up[2] - p.dir[2] * p.up[1], p.dir[2] * p.up[0] - p.dir[0] * p.up[2],
                             p.dir[0] * p.up[1] - p.dir[1] * p.up[0]};
    std::array<int, 3> q{};
    for (int a = 0; a < 3; ++a)
      q[static_cast<std::size_t>(a)] =
          static_cast<int>(std::lround(p.pos[a] + (i - 16) * right[a] + (j - 16) * p.up[a]));
    return q;
  }

  int Render() {
    int result = 0;
    Quiet([&] { result = organ->RenderDispatch(p); });
    return result;
  }

  const unsigned char* Pixel(int i, int j) const {
    return colour.data + (static_cast<std::size_t>(j) * RenderBuffer::kSide + static_cast<std::size_t>(i)) * 4;
  }
  float DepthAt(int i, int j) const {
    return reinterpret_cast<const float*>(depth.data)[static_cast<std::size_t>(j) * RenderBuffer::kSide +
                                                      static_cast<std::size_t>(i)];
  }
  void Table(int lo, int hi, std::array<double, 3> rgb, double opacity) {
    bank.CurrentLut().SetRange(lo, hi, rgb.data(), rgb.data(), opacity);
  }
  std::vector<unsigned char> Marks() const { return {organ->dataMist.pucData, organ->dataMist.pucData + voxels.size()}; }
  std::vector<unsigned char> Colour() const { return {colour.data, colour.data + colour.size}; }
  std::vector<unsigned char> Depth() const { return {depth.data, depth.data + depth.size}; }
  unsigned char& Mark(int x, int y, int z) { return organ->dataMist.pucData[(z * kSide + y) * kSide + x]; }

  std::vector<short> voxels;
  std::unique_ptr<Organ> organ;
  RenderBuffer colour;
  RenderBuffer depth;
  CRavoLutBank bank;
  TeskRavoParam p;
};

inline std::size_t Index(int x, int y, int z) { return static_cast<std::size_t>((z * kSide + y) * kSide + x); }

inline std::vector<short> Volume(short value) {
  return std::vector<short>(static_cast<std::size_t>(kSide) * kSide * kSide, value);
}


}  // namespace raytest
