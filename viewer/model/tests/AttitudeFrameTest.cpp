// Attitude frames: volume points into the frame and back against numpy on random frames, the
// field-of-view cube and the equality of attitudes.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <string>

#include "ReferenceRows.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "viewer/model/Attitude.h"

namespace {

using FrameVector = CVector3D<double>;

// Writes one line of 19 numbers for each random frame: five vectors, the voxel ratio and the
// point. The script answers each with six numbers, the point in the frame and the point brought
// back, and the C++ results are held against these.
TEST(AttitudeFrame, PointsIntoTheFrameAndBackMatchNumpy) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  // The fixed seed repeats the same generator sequence in each run, so a failing index can be
  // looked at again.
  std::mt19937 random(49);
  std::uniform_real_distribution<double> any(-300.0, 300.0);
  std::uniform_real_distribution<double> angle(-3.1, 3.1);
  // A deque builds its elements in place and does not move them as it grows, so no copy is made
  // and the reference taken in the loop stays good.
  std::deque<CAttitude> attitudes;
  std::vector<FrameVector> points;
  std::string input;
  for (int i = 0; i < 40; ++i) {
    CAttitude& a = attitudes.emplace_back();  // default frame; copies would drop the voxel ratio
    const FrameVector axis = FrameVector(any(random), any(random), any(random)).Normalized();
    // The same turn of up and fore keeps the frame orthonormal.
    const double turn = angle(random);
    RotateVectorByQuaternion(a.v3dup, turn, axis);
    RotateVectorByQuaternion(a.v3dfore, turn, axis);
    // Must follow both turns, since right is derived from fore and up.
    a.UpdateRight();
    a.v3dvolumeCenter = {any(random), any(random), any(random)};
    // Edge lengths, hence without sign.
    a.v3dcuboid = {std::fabs(any(random)), std::fabs(any(random)), std::fabs(any(random))};
    // Each fourth frame keeps the neutral ratio 1; the others range from 0.25 to about 3.25, so
    // ratios below and above 1 both occur.
    a.fVoxelRatio = i % 4 == 0 ? 1.0 : 0.25 + std::fabs(any(random)) / 100;
    const FrameVector p(any(random), any(random), any(random));
    points.push_back(p);
    for (const FrameVector& v : {a.v3dright, a.v3dfore, a.v3dup, a.v3dvolumeCenter, a.v3dcuboid})
      input += plat::FormatText("%.17g %.17g %.17g ", v.x, v.y, v.z);
    // 17 significant digits carry a double through text unchanged, so both sides work on the same
    // input. The order of the values is what the script expects.
    input += plat::FormatText("%.17g %.17g %.17g %.17g\n", a.fVoxelRatio, p.x, p.y, p.z);
  }
  const auto rows = modeltest::ReferenceRows(orvtest::Script("attitude_frame_reference.py"), "", input);
  ASSERT_EQ(rows.size(), attitudes.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(rows[i].size(), 6u);
    FrameVector frame;
    ToAttitudeCoordinates(points[i], frame, attitudes[i]);
    const double scale = 1e-9;
    EXPECT_NEAR(frame.x, rows[i][0], scale);
    EXPECT_NEAR(frame.y, rows[i][1], scale);
    EXPECT_NEAR(frame.z, rows[i][2], scale);
    // FromAttitudeCoordinates overwrites its argument, so it gets a copy and `frame` stays for the
    // comparison below.
    FrameVector back = frame;
    FromAttitudeCoordinates(back, attitudes[i]);
    EXPECT_NEAR(back.x, rows[i][3], scale);
    EXPECT_NEAR(back.y, rows[i][4], scale);
    EXPECT_NEAR(back.z, rows[i][5], scale);
    // Independent of numpy: the two conversions must undo each other.
    EXPECT_NEAR(back.x, points[i].x, 1e-9);
    EXPECT_NEAR(back.y, points[i].y, 1e-9);
    EXPECT_NEAR(back.z, points[i].z, 1e-9);
    // The overload with one point reads and writes the same vector. The result must equal the
    // other overload's exactly, so no component may be overwritten while it is still needed.
    FrameVector inPlace = points[i];
    ToAttitudeCoordinates(inPlace, attitudes[i]);
    EXPECT_EQ(inPlace.x, frame.x);
    EXPECT_EQ(inPlace.z, frame.z);
  }
}

TEST(AttitudeFrame, BoundingCubeOfTheFieldOfView) {
  struct Case {
    const char* name;
    FrameVector up, fore, dimensions;
    // The largest extent of the volume along right, fore and up, used for all three sides. For
    // "tilted" that is 80 along right against 130 * 0.7071 = 91.9 along fore and up, so the edge
    // is 91.9.
    double edge;
  };
  const double s = std::sqrt(0.5);
  const Case cases[] = {
      // Extents 100 along right and fore, 50 along up.
      {"upright", {0, 0, 1}, {0, 1, 0}, {100, 100, 50}, 100},
      {"tall", {0, 0, 1}, {0, 1, 0}, {100, 100, 180}, 180},
      // Seen from the side: fore along z, up along -y: the height 50 lies along fore.
      {"lying", {0, -1, 0}, {0, 0, 1}, {80, 80, 200}, 200},
      // Turned 45 degrees about x: up (0, s, s) spans 80 s + 50 s, fore (0, s, -s) 80 s + 50 s.
      {"tilted", {0, s, s}, {0, s, -s}, {80, 80, 50}, 130 * s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAttitude a;
    a.v3dup = c.up;
    a.v3dfore = c.fore;
    // Right has to fit the new up and fore before the extents are measured along it.
    a.UpdateRight();
    a.v3dvolumeDimensions = c.dimensions;
    a.ComputeBoundingBox();
    EXPECT_NEAR(a.v3dcuboid.x, c.edge, 1e-9);
    // Compared exactly: the three sides hold one value, not three separately rounded ones.
    EXPECT_EQ(a.v3dcuboid.x, a.v3dcuboid.y);
    EXPECT_EQ(a.v3dcuboid.x, a.v3dcuboid.z);
  }
}

TEST(AttitudeFrame, EqualityByFifteenDecimalsAndSinglePrecisionTolerance) {
  CAttitude base(L"one");
  // y is 0.5 because a double there is fine enough to hold a change of 3e-16. Near 100 the spacing
  // is about 1.4e-14, and such a change would vanish.
  base.v3dpoi = {100.123456789012345, 0.5, 25};
  base.fVoxelRatio = 0.5;
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*change)(CAttitude&);
    bool equal;
  };
  const Case cases[] = {
      {"uid differs", [](CAttitude& a) { a.uid = L"other"; }, true},
      {"poi in the 16th decimal", [](CAttitude& a) { a.v3dpoi.y += 3e-16; }, true},
      {"poi in the 15th decimal", [](CAttitude& a) { a.v3dpoi.y += 2e-15; }, false},
      {"eye distance by 9e-7", [](CAttitude& a) { a.fDistanceToEye += 9e-7; }, true},
      {"eye distance by 1.1e-6", [](CAttitude& a) { a.fDistanceToEye += 1.1e-6; }, false},
      {"voxel ratio by 2e-6", [](CAttitude& a) { a.fVoxelRatio += 2e-6; }, false},
      {"centre", [](CAttitude& a) { a.v3dvolumeCenter.z = 1; }, false},
      {"dimensions", [](CAttitude& a) { a.v3dvolumeDimensions.x = 1; }, false},
      {"cuboid", [](CAttitude& a) { a.v3dcuboid.x = 1; }, false},
      {"right", [](CAttitude& a) { a.v3dright.x = -1; }, false},
      {"z flip", [](CAttitude& a) { a.bZFlipped = true; }, false},
      {"x flip", [](CAttitude& a) { a.bXFlipped = true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAttitude other(L"x");
    other.Assign(base);
    // Ratio and uid are set separately, so that the two attitudes differ in nothing but the change
    // of the case.
    other.fVoxelRatio = base.fVoxelRatio;
    other.uid = base.uid;
    c.change(other);
    EXPECT_EQ(CAttitude::IsEqual(base, other), c.equal);
    // The answer must not depend on which attitude comes first.
    EXPECT_EQ(CAttitude::IsEqual(other, base), c.equal);
  }
  CAttitude a;
  a.SetFore({0, 3, 4});
  // (0, 3, 4) has length 5, so SetFore stores it divided by 5.
  EXPECT_EQ(a.v3dfore.y, 0.6);
  EXPECT_EQ(a.v3dfore.z, 0.8);
  EXPECT_EQ(a.v3dright.x, 1.0);  // not recomputed
}

}  // namespace
