// The engine's sample-data geometry: the frame transforms and the view point, the load's centre
// and ratio, the camera transfer into the ray caster's order and the extents of a cylinder.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "rendering/engine/SampleDataGeometry.h"
#include "rendering/render/TeskRavoParam.h"
#include "rendering/volume/Rotation.h"

namespace sdgtest {

using V = CVector3D<double>;
constexpr double kPi = std::numbers::pi;

// The tolerance is absolute and per component, because a turn by π/2 leaves residues near 1e-16
// where the expected value is 0.
void ExpectNearV(const V& got, const V& want, double tolerance = 1e-12) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// EXPECT_DOUBLE_EQ allows four units in the last place, so an expected 0 leaves practically no
// room; use this for results without a rotation.
void ExpectArray(const double got[3], const V& want) {
  EXPECT_DOUBLE_EQ(got[0], want.x);
  EXPECT_DOUBLE_EQ(got[1], want.y);
  EXPECT_DOUBLE_EQ(got[2], want.z);
}

// A slice volume of 16 x 11 x 7 voxels from (-8, 0, -3) with x voxel size 0.25 mm.
struct SliceVolume {
  CVolumeShort<> volume;
  SliceVolume() {
    // Both bounds of each pair are inclusive: -8 to 7 gives 16 voxels, 0 to 10 gives 11, -3 to 3
    // gives 7.
    volume.SetBounds(-8, 7, 0, 10, -3, 3);
    // 0.25 is exact in float, which lets the tests compare the voxel ratio with EXPECT_EQ.
    volume.m_tfXGridSize = 0.25f;
  }
};

TEST(SampleDataGeometry, StartsAtTheOriginLookingAtOneOneOne) {
  CSampleDataGeometry sdp;
  EXPECT_EQ(sdp.GetRotationAngle(), 0.7853981633974483);
  EXPECT_EQ(sdp.GetEye(), V(0, 0, 0));
  EXPECT_EQ(sdp.GetUp(), V(0, 0, 1));
  EXPECT_EQ(sdp.GetPointOfInterest(), V(1, 1, 1));
  // Forward and right stay zero until a view is set; they are not derived from the default eye and
  // point of interest.
  EXPECT_EQ(sdp.GetForward(), V(0, 0, 0));
  EXPECT_EQ(sdp.GetRight(), V(0, 0, 0));
  EXPECT_EQ(sdp.GetExtent1(), 0.0);
  EXPECT_EQ(sdp.GetSliceVolume(), nullptr);
}

TEST(SampleDataGeometry, ViewPointInTheEngineFrame) {
  const struct {
    const char* name;
    V P, E, U;
    double alpha;
    V m;
    V eye, poi, up, forward, right;
  } cases[] = {
      {"unturned", {10, 0, 0}, {0, 0, 0}, {0, 0, 1}, 0.0, {0, 0, 0},
       {0, 0, 0}, {10, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
      // The eye sits on index (0, 0, 0) (p + m = 0), so it stays; the view turns by -π/2; the up
      // vector is normalised.
      {"quarter turn about index zero", {110, 100, 50}, {100, 100, 50}, {0, 0, 3}, kPi / 2, {-100, -100, -50},
       {100, 100, 50}, {100, 90, 50}, {0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},
      {"up vector turned", {0, 0, -5}, {0, 0, 0}, {2, 0, 0}, kPi / 2, {0, 0, 0},
       {0, 0, 0}, {0, 0, -5}, {0, -1, 0}, {0, 0, -1}, {-1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSampleDataGeometry sdp;
    // For the second case P + m = (10, 0, 0), turned by -π/2 about z to (0, -10, 0), and minus m
    // gives (100, 90, 50). Right is forward x up, both taken after the turn.
    sdp.SetViewPoint(c.P, c.E, c.U, c.alpha, c.m);
    ExpectNearV(sdp.GetEye(), c.eye, 1e-12);
    ExpectNearV(sdp.GetPointOfInterest(), c.poi, 1e-12);
    ExpectNearV(sdp.GetUp(), c.up);
    ExpectNearV(sdp.GetForward(), c.forward);
    ExpectNearV(sdp.GetRight(), c.right);
  }
  ExpectNearV(EngineFramePoint({1, 0, 0}, kPi / 2, {0, 0, 0}), {0, -1, 0});
}

TEST(SampleDataGeometry, FrameTransformsTurnBack) {
  // The fixed seed repeats the same points on each run, so a failure can be reproduced.
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> coord(-600.0, 600.0), angle(-2 * kPi, 2 * kPi);
  const V zAxis(0, 0, 1);
  for (int i = 0; i < 50; ++i) {
    const V p(coord(gen), coord(gen), coord(gen)), m(coord(gen), coord(gen), coord(gen));
    const double alpha = angle(gen);
    // The engine frame is R(-α)(p + m) - m, so adding m, turning by +α and subtracting m must
    // return p. Directions have no m in either step.
    const V back = RotatePointAboutAxis(EngineFramePoint(p, alpha, m) + m, alpha, zAxis) - m;
    ExpectNearV(back, p, 1e-9);
    ExpectNearV(RotatePointAboutAxis(EngineFrameDirection(p, alpha), alpha, zAxis), p, 1e-9);
    EXPECT_NEAR(EngineFramePoint(p, alpha, m).z, p.z, 1e-9);  // turns about z only
  }
}

TEST(SampleDataGeometry, LoadSetsCentreRatioAndAngle) {
  SliceVolume slice;
  // The two angles are stored in different units; the sum converts the first from degrees: 30° +
  // 0.25 rad is about 0.774 rad.
  slice.volume.m_tfAntiAliasAngleInDegree = 30.0f;
  slice.volume.m_tfInitialAngleInRadian = 0.25f;
  EXPECT_EQ(VolumeRotationAngle(slice.volume), 30.0 * kPi / 180.0 + 0.25);
  EXPECT_EQ(VolumeMinimumIndices(slice.volume), V(-8, 0, -3));

  CSampleDataGeometry sdp;
  // The last argument over the x voxel size gives the ratio, 0.5 / 0.25 = 2, and the slice centre
  // (8, 5, 3) divided by it gives (4, 2.5, 1.5).
  ASSERT_TRUE(sdp.SetLoadedVolume(&slice.volume, {3, 5, 7, 0.5}, 0.5));
  EXPECT_EQ(sdp.GetSliceVolume(), &slice.volume);
  EXPECT_EQ(sdp.GetRotationAngle(), VolumeRotationAngle(slice.volume));
  EXPECT_EQ(sdp.GetVolumeCenterForSlice(), V(8, 5, 3));  // 16 / 2, 11 / 2, 7 / 2 in whole voxels
  EXPECT_EQ(sdp.GetVoxelRatio(), 2.0);
  EXPECT_EQ(sdp.GetVolumeCenterForRavo(), V(4, 2.5, 1.5));
  EXPECT_EQ(sdp.GetHolderScales().dSliceRatio, 0.5);

  // Refused: no volume, a volume without voxel size. The earlier load stays.
  SliceVolume flat;
  flat.volume.m_tfXGridSize = 0;
  EXPECT_FALSE(sdp.SetLoadedVolume(nullptr, {}, 0.5));
  EXPECT_FALSE(sdp.SetLoadedVolume(&flat.volume, {}, 0.5));
  // A negative size is refused even with a valid volume, and the checks below show that no refused
  // call changed the state.
  EXPECT_FALSE(sdp.SetLoadedVolume(&slice.volume, {}, -0.5));
  EXPECT_EQ(sdp.GetSliceVolume(), &slice.volume);
  EXPECT_EQ(sdp.GetVoxelRatio(), 2.0);
}

TEST(SampleDataGeometry, TransferOrdersZXYAndScales) {
  SliceVolume slice;
  CSampleDataGeometry sdp;
  ASSERT_TRUE(sdp.SetLoadedVolume(&slice.volume, {3, 5, 7, 0.5}, 0.5));  // k = 2
  // The point of interest comes first, then the eye. Angle 0 and a zero offset leave the frame
  // unturned, so order and scales are tested alone.
  sdp.SetViewPoint({2, 4, 16}, {2, 4, 6}, {0, 1, 0}, 0.0, {0, 0, 0});
  TeskRavoParam param;
  sdp.TransferCamera(param);
  // eye (2, 4, 6): (6 / 2 * 3, 2 / 2 * 5, 4 / 2 / 0.5 * 7)
  ExpectArray(param.pos, {9, 5, 28});
  // Directions are reordered and scaled but not divided by k, nor normalised again: z comes first,
  // 1 * 3.
  ExpectArray(param.dir, {3, 0, 0});    // forward (0, 0, 1)
  // The y component goes last and is still divided by the slice ratio: 1 / 0.5 * 7 = 14.
  ExpectArray(param.up, {0, 0, 14});    // up (0, 1, 0)

  // Turned by -α about index (0, 0, 0), at -m = (8, 0, 3), before the transfer: the eye stays there,
  // forward (0, 1, 0) becomes (1, 0, 0).
  sdp.SetViewPoint({8, 10, 3}, {8, 0, 3}, {0, 0, 1}, kPi / 2, VolumeMinimumIndices(slice.volume));
  double pos[3], dir[3], up[3];
  sdp.TransferCamera(pos, dir, up);
  // Near comparisons are needed here, since cos(π/2) is not exactly 0 in double and the zero
  // components keep a tiny residue.
  EXPECT_NEAR(pos[0], 3.0 / 2 * 3, 1e-12);
  EXPECT_NEAR(pos[1], 8.0 / 2 * 5, 1e-12);
  EXPECT_NEAR(pos[2], 0.0, 1e-12);
  EXPECT_NEAR(dir[0], 0.0, 1e-12);
  EXPECT_NEAR(dir[1], 5.0, 1e-12);
  EXPECT_NEAR(dir[2], 0.0, 1e-12);
  // Up lies along the turning axis, so it stays (0, 0, 1) and its z lands first, times 3.
  EXPECT_NEAR(up[0], 3.0, 1e-12);
}

TEST(SampleDataGeometry, ExtentsOfACylinder) {
  const double tilt = kPi / 32;  // half a step between the 32 rim angles
  const struct {
    const char* name;
    int nx, ny, nz;
    CRavoHolderScales scales;
    V forward;
    double extent;
  } cases[] = {
      {"diameter across the view", 100, 80, 30, {}, {1, 0, 0}, 100.0},
      {"height along up", 100, 80, 250, {}, {1, 0, 0}, 250.0},
      {"scales move the centre only", 100, 80, 30, {3, 2, 4, 0.5}, {1, 0, 0}, 100.0},
      {"view between two rim angles", 100, 80, 30, {}, {std::cos(tilt), std::sin(tilt), 0}, 100.0 * std::cos(tilt)},
      {"on a rim angle", 100, 80, 30, {}, {std::cos(4 * tilt), std::sin(4 * tilt), 0}, 100.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SliceVolume slice;
    CSampleDataGeometry sdp;
    ASSERT_TRUE(sdp.SetLoadedVolume(&slice.volume, c.scales, 0.25));
    // The eye is at the origin, so normalising recovers c.forward. The view must be set before the
    // extents, which depend on its direction.
    sdp.SetViewPoint(c.forward * 500.0, {0, 0, 0}, {0, 0, 1}, 0.0, {0, 0, 0});
    // The counts passed here decide the size, not the 16 x 11 x 7 voxels of the loaded volume.
    // Between two rim angles the widest rim points fall short of the full diameter: 100 *
    // cos(π/32) is about 99.52.
    sdp.ComputeExtents(c.nx, c.ny, c.nz);
    EXPECT_NEAR(sdp.GetExtent1(), c.extent, 1e-9);
    EXPECT_EQ(sdp.GetExtent2(), sdp.GetExtent1());
    EXPECT_EQ(sdp.GetExtent3(), sdp.GetExtent1());
  }
}

}  // namespace sdgtest
