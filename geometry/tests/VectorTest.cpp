#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "geometry/Vector3D.h"
#include "geometry/tests/GeometryTestTools.h"

namespace {

using V = CVector3D<double>;
using geomtest::kPi;

using geomtest::ExpectNear;

TEST(Vector3D, ParsesTextWithMissingAndExtraParts) {
  struct Case {
    const char* separator;
    const char* text;
    V expected;
  };
  const Case cases[] = {
      {",", "1,2", {1, 2, 0}},
      {",", ",,3", {0, 0, 3}},
      {",", "", {0, 0, 0}},
      {",", "1,2,3,4", {1, 2, 3}},
      {",", " -1.5e2, +0.25 ,x7", {-150, 0.25, 0}},  // leading blanks skipped, no number gives 0
      {", ", "1, 2, 3", {1, 2, 3}},                  // a separator of two characters
      {",", "+0.5,+0.5,+0.5", {0.5, 0.5, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseVector3D(c.separator, c.text), c.expected);
    EXPECT_EQ(V(c.separator, c.text), c.expected);
  }
}

TEST(Vector3D, WritesTextWithFormatAndSeparator) {
  EXPECT_EQ(V(-0.5, 0, 1).ToText(",", "%.15f"),
            "-0.500000000000000,0.000000000000000,1.000000000000000");
  EXPECT_EQ(V(0.004, -1, 12.345).ToText(", ", "%+.2f"), "+0.00, -1.00, +12.35");
  EXPECT_EQ(CVector3D<float>(0.5f, 1, 2).ToText(";", "%g"), "0.5;1;2");
  // Round trip at full precision.
  const V v(1.0 / 3.0, -2e-7, 12345.678901234567);
  EXPECT_EQ(ParseVector3D(",", v.ToText(",", "%.17g")), v);
}

TEST(Vector3D, RotatesAboutAxis) {
  V v(1, 0, 0);
  v.RotateAbout(kPi / 2, V(0, 0, 1));
  ExpectNear(v, V(0, 1, 0));
  V w(0, 1, 0);
  w.RotateAbout(kPi, V(1, 0, 0));
  ExpectNear(w, V(0, -1, 0));
  // The axis is not normalised: with an axis of length 2 the quaternion (cos, 2 sin) turns by
  // 2 atan2(2 sin, cos) instead of the angle asked for (about 126.9 degrees here).
  V u(1, 0, 0);
  u.RotateAbout(kPi / 2, V(0, 0, 2));
  const double c = std::cos(kPi / 4), s = 2 * std::sin(kPi / 4);
  const double angle = 2 * std::atan2(s, c);
  ExpectNear(u, V(std::cos(angle), std::sin(angle), 0));
  EXPECT_GT(std::fabs(u.x), 1e-3);
  // The float instance computes the same rotation in single precision.
  CVector3D<float> f(1, 0, 0);
  f.RotateAbout(static_cast<float>(kPi / 2), CVector3D<float>(0, 0, 1));
  EXPECT_NEAR(f.x, 0.0f, 1e-6f);
  EXPECT_NEAR(f.y, 1.0f, 1e-6f);
}

TEST(Quaternion, ZeroRotationThrowsAfterTheFirstProduct) {
  CQuaternion<double> v(V(1, 2, 3));
  const CQuaternion<double> zero(0, 0, 0, 0);
  try {
    v.RotateBy(zero);
    FAIL() << "no exception";
  } catch (const char* text) {
    EXPECT_STREQ(text, "Quaternion zero division");
  }
  // r * v with r = 0 is already written.
  EXPECT_EQ(v.w, 0.0);
  EXPECT_EQ(v.Vector(), V(0, 0, 0));
}

TEST(LineHelpers, PointLineDistance) {
  CPointLineDistance d;
  d.Compute(V(1, 1, 0), V(0, 0, 5), V(4, 5, 3));
  ExpectNear(d.direction, V(0, 0, 1));
  EXPECT_DOUBLE_EQ(d.parameter, 3.0);
  EXPECT_DOUBLE_EQ(d.distance, 5.0);
  // A point behind the line point has a negative parameter.
  d.Compute(V(0, 0, 0), V(2, 0, 0), V(-3, 4, 0));
  EXPECT_DOUBLE_EQ(d.parameter, -3.0);
  EXPECT_DOUBLE_EQ(d.distance, 4.0);
  // A zero direction leaves the record as it was.
  d.Compute(V(0, 0, 0), V(0, 0, 0), V(9, 9, 9));
  EXPECT_DOUBLE_EQ(d.parameter, -3.0);
  EXPECT_DOUBLE_EQ(d.distance, 4.0);
}

TEST(LineHelpers, LinePlaneIntersection) {
  struct Case {
    const char* name;
    V linePoint, lineDirection, planePoint, planeNormal;
    bool parallel, inPlane;
    double parameter;
    V point;
  };
  const Case cases[] = {
      {"crossing, normal not unit", {0, 0, 0}, {0, 0, 2}, {0, 0, 5}, {0, 0, 3}, false, false, 5,
       {0, 0, 5}},
      {"crossing behind", {1, 1, 4}, {0, 0, 1}, {7, 7, 1}, {0, 0, -1}, false, false, -3, {1, 1, 1}},
      {"oblique", {0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {1, 0, 0}, false, false, 2 * std::sqrt(2.0),
       {2, 2, 0}},
      {"parallel, in plane", {1, 2, 5}, {1, 0, 0}, {0, 0, 5}, {0, 0, 1}, true, true, 0, {}},
      {"parallel, off plane", {1, 2, 4}, {1, 0, 0}, {0, 0, 5}, {0, 0, 1}, true, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLinePlaneIntersection r;
    r.Compute(c.linePoint, c.lineDirection, c.planePoint, c.planeNormal);
    EXPECT_EQ(r.parallel, c.parallel);
    if (c.parallel) {
      EXPECT_EQ(r.inPlane, c.inPlane);
      EXPECT_EQ(r.point, V());  // untouched
    } else {
      EXPECT_NEAR(r.parameter, c.parameter, 1e-12);
      ExpectNear(r.point, c.point);
    }
  }
}

TEST(LineHelpers, LineLineDistance) {
  CLineLineDistance d;
  // Skew lines: x axis and a line along y through (2, 0, 3).
  d.Compute(V(0, 0, 0), V(4, 0, 0), V(2, -1, 3), V(0, 2, 0));
  EXPECT_FALSE(d.parallel);
  EXPECT_DOUBLE_EQ(d.parameter1, 2.0);
  EXPECT_DOUBLE_EQ(d.parameter2, 1.0);
  ExpectNear(d.point1, V(2, 0, 0));
  ExpectNear(d.point2, V(2, 0, 3));
  EXPECT_DOUBLE_EQ(d.distance, 3.0);
  // Nearly parallel (|1 - w^2| ~ 1e-8) counts as parallel: no closest points.
  CLineLineDistance p;
  p.Compute(V(0, 0, 0), V(1, 0, 0), V(5, 2, 0), V(1, 1e-4, 0));
  EXPECT_TRUE(p.parallel);
  EXPECT_DOUBLE_EQ(p.parameter1, 5.0);
  EXPECT_DOUBLE_EQ(p.distance, 2.0);
  EXPECT_EQ(p.parameter2, 3.4028234663852886e38);
  EXPECT_EQ(p.point1, V());
  // A zero direction leaves the record unchanged.
  p.Compute(V(0, 0, 0), V(0, 0, 0), V(1, 1, 1), V(0, 1, 0));
  EXPECT_DOUBLE_EQ(p.distance, 2.0);
  // After parallel lines, skew lines clear the flag again.
  p.Compute(V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(0, 1, 0));
  EXPECT_FALSE(p.parallel);
  EXPECT_DOUBLE_EQ(p.distance, 1.0);
}

}  // namespace
