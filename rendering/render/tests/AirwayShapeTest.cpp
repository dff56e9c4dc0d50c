// Cross-section measurement and painting by area on an air-cylinder phantom.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/testsupport/TestSupport.h"
#include "rendering/render/AirwayLoops.h"

namespace {

// A cylinder of radius fRadius mm around the line through the millimetre origin along up, in a
// 0/1 mask with the symmetric ranges -iHalfXY..iHalfXY, -iHalfZ..iHalfZ. The attitude: up tilted
// by tilt from z, the frame turned by yaw about z; the volume turned by theta.
struct AwsCylinder {
  double theta = 0, tilt = 0, yaw = 0;
  double voxel = 0.5;
  double radius = 4.0;
  int iHalfXY = 16, iHalfZ = 20;

  CVector3D<double> Up() const {
    return {std::sin(tilt) * std::cos(yaw), std::sin(tilt) * std::sin(yaw), std::cos(tilt)};
  }
  CVector3D<double> Right() const {
    return {std::cos(tilt) * std::cos(yaw), std::cos(tilt) * std::sin(yaw), -std::sin(tilt)};
  }
  CVector3D<double> Fore() const { return Up().Cross(Right()); }

  // Millimetre point of a voxel.
  CVector3D<double> Millimetres(int x, int y, int z) const {
    const double c = std::cos(theta), s = std::sin(theta);
    return CVector3D<double>(c * x - s * y, s * x + c * y, z) * voxel;
  }
  CVector3D<double> Attitude(int x, int y, int z) const {
    const CVector3D<double> p = Millimetres(x, y, z);
    return {p.Dot(Right()), p.Dot(Fore()), p.Dot(Up())};
  }

  CArray3D<short> Mask() const {
    CArray3D<short> mask(iHalfXY, iHalfXY, iHalfZ);
    for (int z = -iHalfZ; z <= iHalfZ; ++z)
      for (int y = -iHalfXY; y <= iHalfXY; ++y)
        for (int x = -iHalfXY; x <= iHalfXY; ++x) {
          const CVector3D<double> a = Attitude(x, y, z);
          mask(x, y, z) = a.x * a.x + a.y * a.y <= radius * radius ? 1 : 0;
        }
    return mask;
  }

  // Box: +-side along right and fore, bottom .. top along up (attitude mm). Only the up component
  // of the two end points bounds the box.
  static std::vector<CVector3D<double>> Box(double side, double bottom, double top) {
    return {{-side, 0, 0}, {side, 0, 0}, {0, -side, 0}, {0, side, 0}, {1.5, -1, bottom}, {-2, 1, top}};
  }

  std::vector<CSDigest> Measure(const CArray3D<short>& mask, const std::vector<CVector3D<double>>& box,
                                const std::wstring& tiff = {}) const {
    CAirwayShape shape(static_cast<float>(theta), static_cast<float>(voxel));
    EXPECT_TRUE(shape.SetAttitude(Right(), Fore(), Up()));
    return shape.Measure(mask, box, nullptr, tiff);
  }
};

// An airway of 8 mm radius at 0.2 mm voxels. A cell of a plane counts as soon as one of its
// interpolation neighbours is airway, so a plane that is not on the voxel grid measures about half a
// voxel beyond the wall: within 5 % of the disc only from a radius of about 35 voxels.
AwsCylinder AwsAirway(double theta, double tilt, double yaw) {
  AwsCylinder cyl{theta, tilt, yaw};
  cyl.voxel = 0.2;
  cyl.radius = 8.001;
  cyl.iHalfXY = 44;
  cyl.iHalfZ = 52;
  return cyl;
}

struct AwsCase {
  const char* name;
  double theta, tilt, yaw;
  bool axisAligned;
};

const AwsCase kAwsCases[] = {
    {"volume and attitude on the voxel axes", 0.0, 0.0, 0.0, true},
    {"turned volume, turned attitude", 0.4, 0.0, 0.9, false},
    {"turned volume, tilted attitude", 0.3, 0.35, -0.6, false},
};

TEST(AirwayShape, EveryPlaneOfACylinderHasItsDiscArea) {
  for (const AwsCase& c : kAwsCases) {
    SCOPED_TRACE(c.name);
    const AwsCylinder cyl = AwsAirway(c.theta, c.tilt, c.yaw);
    const double top = 6.0, bottom = -6.0;
    const std::vector<CSDigest> digests = cyl.Measure(cyl.Mask(), AwsCylinder::Box(10.0, bottom, top));
    ASSERT_GE(digests.size(), 50u);
    const double disc = std::numbers::pi * cyl.radius * cyl.radius;
    const CVector3D<double> up = cyl.Up();
    for (std::size_t d = 0; d < digests.size(); ++d) {
      SCOPED_TRACE(d);
      const CSDigest& g = digests[d];
      EXPECT_NEAR(g.fmm2Area, disc, 0.05 * disc);
      EXPECT_EQ(g.v3ddNormal, up);
      // Planes lie on the axis, one voxel apart, from the top of the box down.
      const double height = g.v3ddmmPos.Dot(up);
      EXPECT_NEAR((g.v3ddmmPos - up * height).Length(), 0.0, 1e-4);
      if (d > 0) {
        EXPECT_NEAR(digests[d - 1].v3ddmmPos.Dot(up) - height, cyl.voxel, 1e-4);
      }
      if (c.axisAligned) {
        EXPECT_NEAR(g.fmmBBUMin, -8.0, 1e-5);
        EXPECT_NEAR(g.fmmBBUMax, 8.0, 1e-5);
        EXPECT_NEAR(g.fmmBBVMin, -8.0, 1e-5);
        EXPECT_NEAR(g.fmmBBVMax, 8.0, 1e-5);
      }
    }
    EXPECT_LE(digests.front().v3ddmmPos.Dot(up), top + 1e-4);
    EXPECT_GT(digests.front().v3ddmmPos.Dot(up), top - cyl.voxel);
    EXPECT_NEAR(digests.back().v3ddmmPos.Dot(up), bottom, cyl.voxel + 1e-4);
  }
}

TEST(AirwayShape, PlanesStayWithinTheMaskAndAnEmptyRangeGivesNoPlane) {
  AwsCylinder cyl;
  const CArray3D<short> mask = cyl.Mask();
  // A box far beyond the mask along up: one plane per mask slice, z = 20 .. -20.
  const std::vector<CSDigest> digests = cyl.Measure(mask, AwsCylinder::Box(8.0, -100.0, 100.0));
  ASSERT_EQ(digests.size(), 41u);
  for (std::size_t d = 0; d < digests.size(); ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(digests[d].v3ddmmPos, CVector3D<double>(0, 0, (20.0 - static_cast<double>(d)) * 0.5));
    // The top slice has no slice above it to interpolate with.
    if (d == 0) {
      EXPECT_EQ(digests[d].fmm2Area, 0.0f);
    } else {
      EXPECT_GT(digests[d].fmm2Area, 0.0f);
    }
  }

  // Bottom at or above the top, or the whole box above the mask: no plane at all.
  for (const auto& box : {AwsCylinder::Box(8.0, 3.0, 2.0), AwsCylinder::Box(8.0, 30.0, 40.0)})
    EXPECT_TRUE(cyl.Measure(mask, box).empty());
  // A second call forgets the first call's planes.
  CAirwayShape shape(0.0f, 0.5f);
  shape.SetAttitude(cyl.Right(), cyl.Fore(), cyl.Up());
  EXPECT_EQ(shape.Measure(mask, AwsCylinder::Box(8.0, -2.0, 2.0), nullptr, {}).size(), 9u);
  EXPECT_TRUE(shape.Measure(mask, AwsCylinder::Box(8.0, 2.0, -2.0), nullptr, {}).empty());
}

TEST(AirwayShape, NeverReadsOutsideTheMask) {
  // An empty mask inside a buffer whose cells around it are all airway: planes reaching past the
  // mask's ranges (tilted, turned, box wider than the mask) must still find no airway.
  const int half = 10;
  const long long count = 21LL * 21 * 21, pad = 21LL * 21 * 4;
  std::vector<short> buffer(static_cast<std::size_t>(count + 2 * pad), 1);
  std::fill_n(buffer.begin() + pad, count, short{0});
  CArray3D<short> mask;
  mask.SetBounds(-half, half, -half, half, -half, half, buffer.data() + pad);
  for (const AwsCase& c : kAwsCases) {
    SCOPED_TRACE(c.name);
    AwsCylinder cyl{c.theta, c.tilt, c.yaw};
    const std::vector<CSDigest> digests = cyl.Measure(mask, AwsCylinder::Box(50.0, -50.0, 50.0));
    ASSERT_FALSE(digests.empty());
    for (const CSDigest& g : digests) EXPECT_EQ(g.fmm2Area, 0.0f);
  }
}

TEST(AirwayShape, WritesOnePagePerPlane) {
  AwsCylinder cyl;
  const std::filesystem::path path = orvtest::MakeTempDir("aws") / "sections.tif";
  const std::vector<CSDigest> digests = cyl.Measure(cyl.Mask(), AwsCylinder::Box(8.0, -2.0, 2.0), path.wstring());
  ASSERT_EQ(digests.size(), 9u);
  CAirwayTiff tiff(path.wstring());
  ASSERT_TRUE(tiff.ReadFrame(8));
  ASSERT_EQ(tiff.XLen(), 33);
  ASSERT_EQ(tiff.YLen(), 33);
  // Page cell (16, 16) is the axis; (0, 0) a corner outside the cylinder.
  EXPECT_EQ(tiff(16, 16), 1000);
  EXPECT_EQ(tiff(0, 0), 0);
  EXPECT_FALSE(tiff.ReadFrame(9));
}

// Painting: every airway voxel inside the box takes the level of the area of its plane.
TEST(AirwayPaint, CylinderVoxelsTakeTheLevelOfTheirDisc) {
  for (const AwsCase& c : kAwsCases) {
    SCOPED_TRACE(c.name);
    const AwsCylinder cyl = AwsAirway(c.theta, c.tilt, c.yaw);
    const CArray3D<short> mask = cyl.Mask();
    // The box cuts the cylinder's sides as well as its ends.
    const double side = 3.0, bottom = -5.0, top = 5.0;
    const std::vector<CVector3D<double>> box = AwsCylinder::Box(side, bottom, top);
    const std::vector<CSDigest> digests = cyl.Measure(mask, box);
    ASSERT_FALSE(digests.empty());

    struct Levels {
      int first, count;
      float min, step;
    };
    for (const Levels& levels : {Levels{1, 200, 2.0f, 2.0f}, Levels{1, 1, 2.0f, 2.0f}, Levels{3, 5, 40.0f, 3.0f}}) {
      SCOPED_TRACE(levels.count);
      CDrawAirwayOnVolume draw(static_cast<float>(cyl.theta), static_cast<float>(cyl.voxel));
      ASSERT_TRUE(draw.SetAttitude({1, 2, 3}, cyl.Right(), cyl.Fore(), cyl.Up()));
      ASSERT_TRUE(draw.SetBoundingPlanes(box));
      draw.m_iFirstLevel = levels.first;
      draw.iLevelCountMarked = levels.count;
      draw.dmm2MarkMin = levels.min;
      draw.dmm2MarkStep = levels.step;
      // Areas within 5 % of the disc give the levels lo .. hi.
      const double disc = std::numbers::pi * cyl.radius * cyl.radius;
      const int lo = draw.LevelOfArea(static_cast<float>(0.95 * disc));
      const int hi = draw.LevelOfArea(static_cast<float>(1.05 * disc));
      ASSERT_GE(lo, levels.first);
      ASSERT_LE(hi, levels.first + levels.count - 1);

      CArray3D<unsigned char> volume(cyl.iHalfXY, cyl.iHalfXY, cyl.iHalfZ);
      for (long long i = 0; i < mask.m_llCount; ++i) volume.m_ptData[i] = static_cast<unsigned char>(mask.m_ptData[i]);
      ASSERT_TRUE(draw.AddLabelByArea(digests, volume));
      long long painted = 0;
      for (int z = -cyl.iHalfZ; z <= cyl.iHalfZ; ++z)
        for (int y = -cyl.iHalfXY; y <= cyl.iHalfXY; ++y)
          for (int x = -cyl.iHalfXY; x <= cyl.iHalfXY; ++x) {
            const int level = volume(x, y, z);
            if (mask(x, y, z) == 0) {
              ASSERT_EQ(level, 0) << x << " " << y << " " << z;
              continue;
            }
            const CVector3D<double> a = cyl.Attitude(x, y, z);
            const double margin = 1e-3;  // voxels on a face may fall either way in single precision
            const bool inside = std::abs(a.x) < side - margin && std::abs(a.y) < side - margin &&
                                a.z > bottom + margin && a.z < top - margin;
            const bool outside = std::abs(a.x) > side + margin || std::abs(a.y) > side + margin ||
                                 a.z < bottom - margin || a.z > top + margin;
            if (outside) {
              ASSERT_EQ(level, 0) << x << " " << y << " " << z;
            }
            if (inside) {
              ASSERT_GE(level, lo) << x << " " << y << " " << z;
              ASSERT_LE(level, hi) << x << " " << y << " " << z;
              ++painted;
            }
          }
      EXPECT_GT(painted, 500);
    }
  }
}

TEST(AirwayPaint, EmptyDigestListLeavesTheVolume) {
  AwsCylinder cyl;
  CDrawAirwayOnVolume draw(0.0f, 0.5f);
  draw.SetAttitude({}, cyl.Right(), cyl.Fore(), cyl.Up());
  ASSERT_TRUE(draw.SetBoundingPlanes(AwsCylinder::Box(8.0, 2.0, -2.0)));
  CArray3D<unsigned char> volume(4, 4, 4);
  std::fill_n(volume.m_ptData, volume.m_llCount, static_cast<unsigned char>(1));
  // The planes of an empty range.
  EXPECT_FALSE(draw.AddLabelByArea(cyl.Measure(cyl.Mask(), AwsCylinder::Box(8.0, 2.0, -2.0)), volume));
  EXPECT_EQ(std::count(volume.m_ptData, volume.m_ptData + volume.m_llCount, 1), volume.m_llCount);
}

TEST(AirwayPaint, BoundingPointsNeedSixAndTurnIntoTheVoxelFrame) {
  CDrawAirwayOnVolume draw(static_cast<float>(std::numbers::pi / 2), 0.5f);
  draw.SetAttitude({}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
  const std::vector<CVector3D<double>> box = {{1, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 4, 0}, {0, 0, 5}, {0, 0, 6}};
  for (std::size_t n : {0u, 5u, 7u}) {
    std::vector<CVector3D<double>> points(box);
    points.resize(n);
    EXPECT_FALSE(draw.SetBoundingPlanes(points));
    for (const CVector3D<double>& p : draw.m_vecv3ddvoxBoundingPoints) EXPECT_EQ(p, CVector3D<double>());
  }
  ASSERT_TRUE(draw.SetBoundingPlanes(box));
  // Right (0, 1, 0) turned back by 90 degrees is the voxel x axis, fore the voxel y axis.
  const CVector3D<double> expected[] = {{2, 0, 0}, {4, 0, 0}, {0, 6, 0}, {0, 8, 0}, {0, 0, 10}, {0, 0, 12}};
  for (std::size_t i = 0; i < 6; ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR((&draw.m_vecv3ddvoxBoundingPoints[i].x)[k], (&expected[i].x)[k], 1e-6) << i << " " << k;
}

}  // namespace
