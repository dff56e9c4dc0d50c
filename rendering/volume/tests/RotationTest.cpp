// Rotation of a point about an axis through the origin: right-handed sense, a general axis and the
// turn back.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "rendering/volume/Rotation.h"

namespace rotationtest {

void ExpectNear(const CVector3D<double>& got, const CVector3D<double>& want) {
  EXPECT_NEAR(got.x, want.x, 1e-12);
  EXPECT_NEAR(got.y, want.y, 1e-12);
  EXPECT_NEAR(got.z, want.z, 1e-12);
}

TEST(RotatePointAboutAxis, TurnsRightHanded) {
  constexpr double pi = std::numbers::pi;
  const struct {
    CVector3D<double> point;
    double angle;
    CVector3D<double> axis;
    CVector3D<double> want;
  } cases[] = {
      {{1, 0, 0}, pi / 2, {0, 0, 1}, {0, 1, 0}},
      {{1, 0, 0}, -pi / 2, {0, 0, 1}, {0, -1, 0}},
      {{0, 1, 0}, pi / 2, {1, 0, 0}, {0, 0, 1}},
      {{2, 3, 7}, pi, {0, 0, 1}, {-2, -3, 7}},  // the axis component stays
      {{0, 0, 0}, 1.0, {0, 0, 1}, {0, 0, 0}},
      // A third of a turn about the diagonal moves x to y, y to z.
      {{1, 2, 0}, 2 * pi / 3, CVector3D<double>(1, 1, 1) / std::sqrt(3.0), {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point.ToText(", ", "%g") + " about " + c.axis.ToText(", ", "%g"));
    ExpectNear(RotatePointAboutAxis(c.point, c.angle, c.axis), c.want);
  }
}

TEST(RotatePointAboutAxis, OppositeAngleTurnsBack) {
  const CVector3D<double> axis = CVector3D<double>(0.3, -0.4, 0.5) / std::sqrt(0.5);
  const CVector3D<double> p(12.5, -3.25, 40.0);
  for (double angle : {0.1, 0.7853981633974483, 2.5, -4.0}) {
    const CVector3D<double> turned = RotatePointAboutAxis(p, angle, axis);
    EXPECT_NEAR(turned.Length(), p.Length(), 1e-12);
    ExpectNear(RotatePointAboutAxis(turned, -angle, axis), p);
  }
}

}  // namespace rotationtest
