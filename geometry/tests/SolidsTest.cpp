/*
 * Checks spheres, cylinders, truncated cones and cuboids without drawing them: how their frames
 * are built, how they answer point, line, ray and plane questions, and what they take from parsed
 * nodes. The hit tests place and shape a solid, then hand RunHits a table of named questions in
 * world coordinates. The questions hold references to the solid, so placement and shape must be
 * complete before the table runs. The frame tests cover what those answers rest on: directions
 * made orthonormal, bad input refused with the old frame kept, and world points turned back into
 * local ones. The node tests pass short XML texts through Parse to FromNode and compare the
 * resulting fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/Bounding.h"
#include "geometry/Solids.h"
#include "nodetree/Node.h"
#include "geometry/tests/GeometryTestTools.h"

namespace {

using V = CVector3D<double>;
// Feeds the refusal case for input that is not finite. A NaN compares false with everything, so a
// plain "length equals zero" check would let it through.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using geomtest::ExpectNear;

using geomtest::Parse;

// The return value serves as both success flag and length before scaling. For main (2,0,0) and
// other (1,1,0), m x o is (0,0,2), and crossing that with m gives (0,4,0): length 4, sub direction
// (0,1,0).
TEST(Placement, SetDirections) {
  struct Case {
    const char* name;
    V main, other;
    double length;  // 0: refused
    V expectedMain, expectedSub;
  };
  // The directions a new solid starts with. A refused call must leave both untouched, not just the
  // one whose input was bad.
  const V keepMain(0, 1, 0), keepSub(0, 0, 1);
  const Case cases[] = {
      {"sub made orthogonal", {2, 0, 0}, {1, 1, 0}, 4, {1, 0, 0}, {0, 1, 0}},
      {"length is |(m x o) x m|", {0, 0, 3}, {0, 5, 5}, 45, {0, 0, 1}, {0, 1, 0}},
      {"zero main refused", {0, 0, 0}, {1, 0, 0}, 0, keepMain, keepSub},
      {"zero other refused", {1, 0, 0}, {0, 0, 0}, 0, keepMain, keepSub},
      {"parallel refused", {1, 1, 0}, {-2, -2, 0}, 0, keepMain, keepSub},
      {"not finite refused", {kNaN, 0, 0}, {0, 1, 0}, 0, keepMain, keepSub},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new solid for each row, so that a refused row is compared with the starting directions and
    // not with the result of the row before.
    CSphere<double> solid;
    EXPECT_DOUBLE_EQ(solid.SetDirections(c.main, c.other), c.length);
    ExpectNear(solid.v3dtfMainDirection, c.expectedMain);
    ExpectNear(solid.v3dtfSubDirection, c.expectedSub);
    // SetAxis must report the same length for the same input. It runs after the direction checks,
    // so these describe SetDirections alone.
    EXPECT_DOUBLE_EQ(solid.SetAxis(c.main, c.other), c.length);
  }
}

TEST(Placement, BoundingSetAxes) {
  CBoundingSphere<double> b;
  EXPECT_TRUE(b.SetAxes({0, 0, 2}, {3, 0, 0}));
  ExpectNear(b.m_v3dtfMainAxis, {0, 0, 1});
  ExpectNear(b.m_v3dtfSubAxis, {1, 0, 0});
  // The third axis is main x sub: (0,0,1) x (1,0,0) = (0,1,0).
  ExpectNear(b.m_v3dtfThirdAxis, {0, 1, 0});
  // The sub axis is not made orthogonal.
  EXPECT_TRUE(b.SetAxis({1, 0, 0}, {1, 1, 0}));
  ExpectNear(b.m_v3dtfSubAxis, {std::sqrt(0.5), std::sqrt(0.5), 0});
  // With the axes at 45 degrees the cross product is only about 0.707 long, so the expected unit
  // vector shows that the third axis is scaled as well.
  ExpectNear(b.m_v3dtfThirdAxis, {0, 0, 1});
  // A zero main axis, a zero sub axis and an antiparallel pair. The axes compared below are those
  // left by the last accepted call, so these checks depend on running after it.
  for (const auto& [u, v] : std::vector<std::pair<V, V>>{
           {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, 0}}, {{0, 2, 0}, {0, -1, 0}}}) {
    EXPECT_FALSE(b.SetAxes(u, v));
    ExpectNear(b.m_v3dtfMainAxis, {1, 0, 0});
    ExpectNear(b.m_v3dtfSubAxis, {std::sqrt(0.5), std::sqrt(0.5), 0});
  }
}

TEST(Placement, LocalFrameAndFrameMatrixAgree) {
  CCuboid<double> solid;
  solid.v3dtfPosition = V(3, -2, 7);
  // The two inputs are neither unit length nor orthogonal (their dot product is -4), so the round
  // trip below works only if SetDirections has built an orthonormal frame.
  ASSERT_GT(solid.SetDirections(V(1, 2, 2), V(0, 1, -3)), 0.0);
  const std::array<double, 16> row = solid.FrameMatrixRowMajor();
  const std::array<double, 16> column = solid.FrameMatrixColumnMajor();
  // The two layouts are transposes of each other: row r, column c sits at r * 4 + c in one and at
  // c * 4 + r in the other.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(row[r * 4 + c], column[c * 4 + r]);
  EXPECT_EQ(row[15], 1.0);
  // The three unit vectors test one frame direction at a time, so a swapped or negated one shows
  // up by itself. The last point mixes all three with different sizes and signs.
  for (const V& local : {V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(2.5, -1, 4)}) {
    // The world point is put together from the direction vectors by hand, which makes it an
    // independent reference for both ToLocalPoint and the matrix.
    const V world = solid.v3dtfPosition + solid.v3dtfMainDirection * local.x +
                    solid.v3dtfSubDirection * local.y + solid.ThirdDirection() * local.z;
    ExpectNear(solid.ToLocalPoint(world), local);
    // The matrix maps local (x, y, z), written in the OpenGL order (x, z, -y), to OpenGL axes.
    const V in(local.x, local.z, -local.y);
    // Only the rotation part is multiplied; the translation entries row[3], row[7] and row[11] are
    // left out. That is why the result is compared with the offset from the position and not with
    // the world point itself.
    const V out(row[0] * in.x + row[1] * in.y + row[2] * in.z,
                row[4] * in.x + row[5] * in.y + row[6] * in.z,
                row[8] * in.x + row[9] * in.y + row[10] * in.z);
    ExpectNear(out, (world - solid.v3dtfPosition).ToOpenGL());
  }
}

// One hit question on a solid, in world coordinates.
struct Hit {
  const char* name;
  // Called only when RunHits reaches the row. The lambdas capture by reference, so they see the
  // solid as it is then, and the solid must outlive the table.
  std::function<bool()> ask;
  bool expected;
};

void RunHits(const std::vector<Hit>& hits) {
  // A non-fatal check, so one wrong answer is reported under its name and the remaining rows still
  // run.
  for (const Hit& h : hits) EXPECT_EQ(h.ask(), h.expected) << h.name;
}

TEST(HitTests, Sphere) {
  // Placed away from the origin, so that an answer which ignored the position would come out
  // wrong.
  CSphere<double> s(V(10, 0, 0), 1.0);
  const V c(10, 0, 0);
  // Several directions and normals are deliberately not unit length. The plane at 0.9 has a normal
  // of length 2: without scaling its distance would read 1.8 and miss the radius of 1. Touching
  // counts as a hit, both for the point on the surface and for the tangent plane.
  RunHits({
      {"point on the surface", [&] { return s.ContainsPoint(c + V(1, 0, 0), 0); }, true},
      {"point just outside", [&] { return s.ContainsPoint(c + V(1.0001, 0, 0), 0); }, false},
      {"point inside the margin", [&] { return s.ContainsPoint(c + V(1.0001, 0, 0), 0.001); }, true},
      {"line at 0.9", [&] { return s.IsLineNear(c + V(0, 0.9, 0), V(0, 0, 3), 0); }, true},
      {"line at 1.1", [&] { return s.IsLineNear(c + V(0, 1.1, 0), V(0, 0, 3), 0); }, false},
      {"line at 1.1, margin 0.2", [&] { return s.IsLineNear(c + V(0, 1.1, 0), V(0, 0, 3), 0.2); }, true},
      {"ray towards", [&] { return s.IsRayNear(c + V(-5, 0, 0), V(1, 0, 0), 0); }, true},
      {"ray away though its line passes", [&] { return s.IsRayNear(c + V(-5, 0, 0), V(-1, 0, 0), 0); }, false},
      {"ray away from inside", [&] { return s.IsRayNear(c + V(0.5, 0, 0), V(1, 0, 0), 0); }, true},
      {"ray away from inside the margin", [&] { return s.IsRayNear(c + V(1.05, 0, 0), V(1, 0, 0), 0.1); }, true},
      {"plane at 0.9", [&] { return s.IsCutByPlane(c + V(0, 0, 0.9), V(0, 0, 2), 0); }, true},
      {"plane tangent", [&] { return s.IsCutByPlane(c + V(0, 0, 1), V(0, 0, 1), 0); }, true},
      {"plane at 1.1, margin unused", [&] { return s.IsCutByPlane(c + V(0, 0, 1.1), V(0, 0, 1), 5); }, false},
  });
}

// A cylinder and a cone of the same extent along world z, placed at (5, 0, 0).
template <class Solid>
void Place(Solid& solid) {
  solid.v3dtfPosition = V(5, 0, 0);
  // Local x becomes world z, local y world x and local z world y. A failed ASSERT leaves only this
  // function, so the calling test would carry on with the solid unplaced.
  ASSERT_GT(solid.SetDirections(V(0, 0, 1), V(1, 0, 0)), 0.0);
}

TEST(HitTests, Cylinder) {
  CCylinder<double> cyl;
  Place(cyl);
  // The maximum comes before the minimum. The extent is uneven on purpose: mixing up the two ends,
  // or reversing the axis, changes the answers near 3 and -2.
  cyl.SetShape(3, -2, 1);  // local x from -2 to 3 is world z
  const V o(5, 0, 0);
  const V ax(0, 0, 1);  // the axis in world coordinates
  const V across(1, 0, 0);
  // The slanted lines start at axis height 4 and meet the end disc at height 3. With slope 0.5
  // they are 0.5 off the axis there, inside the radius of 1; with slope 2 they are 2 off and drift
  // further out along the body. In the margin row, 1 + 0.6 reaches the line at 1.5.
  RunHits({
      {"point on the rim", [&] { return cyl.ContainsPoint(o + ax * 3 + across, 0); }, true},
      {"point past the end", [&] { return cyl.ContainsPoint(o + ax * 3.1, 0); }, false},
      {"point past the end within the margin", [&] { return cyl.ContainsPoint(o + ax * 3.1, 0.2); }, true},
      {"line across the body", [&] { return cyl.IsLineNear(o + ax, across, 0); }, true},
      {"line passing at 1.5", [&] { return cyl.IsLineNear(o + V(0, 1.5, 0), across, 0); }, false},
      {"line passing at 1.5, margin 0.6", [&] { return cyl.IsLineNear(o + V(0, 1.5, 0), across, 0.6); }, true},
      {"line along the axis", [&] { return cyl.IsLineNear(o + V(0.5, 0, 9), ax, 0); }, true},
      {"line through the end disc", [&] { return cyl.IsLineNear(o + ax * 4, ax + across * 0.5, 0); }, true},
      {"line past the end disc", [&] { return cyl.IsLineNear(o + ax * 4, ax + across * 2, 0); }, false},
      {"ray along the axis towards", [&] { return cyl.IsRayNear(o + ax * 6, -ax, 0); }, true},
      {"ray along the axis away", [&] { return cyl.IsRayNear(o + ax * 6, ax, 0); }, false},
      {"ray from inside away", [&] { return cyl.IsRayNear(o + ax * 2, ax, 0); }, true},
      // The ray's start is tested without the margin, unlike the sphere's.
      {"ray from the margin away", [&] { return cyl.IsRayNear(o + ax * 3.1, ax, 0.2); }, false},
      {"ray towards the end disc", [&] { return cyl.IsRayNear(o + ax * 5, -(ax + across * 0.2), 0); }, true},
      {"ray away from the end disc", [&] { return cyl.IsRayNear(o + ax * 5, ax + across * 0.2, 0); }, false},
      // Planes across the axis cut only strictly between the ends.
      {"plane across at max", [&] { return cyl.IsCutByPlane(o + ax * 3, ax, 0); }, false},
      {"plane across just inside max", [&] { return cyl.IsCutByPlane(o + ax * 2.999, ax, 0); }, true},
      {"plane across at min", [&] { return cyl.IsCutByPlane(o - ax * 2, -ax, 0); }, false},
      {"plane across outside", [&] { return cyl.IsCutByPlane(o + ax * 7, ax, 0); }, false},
      {"plane holding the axis", [&] { return cyl.IsCutByPlane(o, V(0, 1, 0), 0); }, true},
      {"plane along the axis at 0.5", [&] { return cyl.IsCutByPlane(o + across * 0.5, across, 0); }, true},
      {"plane along the axis at 1.5", [&] { return cyl.IsCutByPlane(o + across * 1.5, across, 0); }, false},
      {"oblique plane through the body", [&] { return cyl.IsCutByPlane(o + ax, ax + across, 0); }, true},
  });
  // The coarse sphere is asked first: a sphere too small rejects what the cylinder holds.
  cyl.m_boundingSphere.tfRadius = 0.5;
  // The point is on the axis, within the extent of -2 to 3, but 2.5 from the position and so
  // outside the shrunken sphere. This comes after the table because changing the radius would
  // alter those answers too.
  EXPECT_FALSE(cyl.ContainsPoint(o + ax * 2.5, 0));
  EXPECT_FALSE(cyl.IsLineNear(o + ax * 2.5, across, 0));
}

TEST(HitTests, TruncatedCone) {
  CTruncatedCone<double> cone;
  Place(cone);
  // The fields are written directly, so the coarse sphere has to be set by hand as well.
  cone.m_boundingCone.tfMaxMainAxis = 3;
  cone.m_boundingCone.tfMinMainAxis = -2;
  // The names refer to the ends of the axis, not to size: this is the radius at the min end, and
  // here it is the larger one. In between it falls linearly, so at local x 0.5, half way from -2
  // to 3, it is 0.8.
  cone.m_boundingCone.tfMinRadius = 1.0;
  cone.m_boundingCone.tfMaxRadius = 0.6;
  // Far larger than needed, as the most distant rim is about 3.06 away, so the coarse sphere
  // cannot decide any row below.
  cone.m_boundingSphere.tfRadius = 10;
  const V o(5, 0, 0);
  const V ax(0, 0, 1);
  const V across(1, 0, 0);
  // The margin widens the radius but not the extent: a point on the axis at 3.1 is refused even
  // with margin 0.2, where the cylinder accepts it. At the max rim, 0.75 off the axis passes
  // because 0.6 + 0.2 is 0.8. The line with slope 0.7 is 0.7 off the axis at the max disc, so it
  // misses 0.6 but meets 0.8.
  RunHits({
      {"point on the axis past max within the margin", [&] { return cone.ContainsPoint(o + ax * 3.1, 0.2); }, false},
      {"point at the max rim", [&] { return cone.ContainsPoint(o + ax * 3 + across * 0.6, 0); }, true},
      {"point outside the taper", [&] { return cone.ContainsPoint(o + ax * 3 + across * 0.7, 0); }, false},
      {"point inside the taper at the middle", [&] { return cone.ContainsPoint(o + ax * 0.5 + across * 0.79, 0); }, true},
      {"point inside the taper, margin", [&] { return cone.ContainsPoint(o + ax * 3 + across * 0.75, 0.2); }, true},
      {"line across the body", [&] { return cone.IsLineNear(o + ax, across, 0); }, true},
      {"line passing the taper", [&] { return cone.IsLineNear(o + ax * 3 + V(0, 0.7, 0), across, 0); }, false},
      // A line that reaches the cone only through an end disc counts.
      {"line through the max disc", [&] { return cone.IsLineNear(o + ax * 4, ax + across * 0.5, 0); }, true},
      {"line past the max disc", [&] { return cone.IsLineNear(o + ax * 4, ax + across * 0.7, 0); }, false},
      {"line past the max disc within the margin", [&] { return cone.IsLineNear(o + ax * 4, ax + across * 0.7, 0.2); }, true},
      {"line through the min disc", [&] { return cone.IsLineNear(o - ax * 3, ax + across * 0.9, 0); }, true},
      {"ray towards the max disc", [&] { return cone.IsRayNear(o + ax * 5, -(ax + across * 0.2), 0); }, true},
      {"ray away from the max disc", [&] { return cone.IsRayNear(o + ax * 5, ax + across * 0.2, 0); }, false},
      {"plane across at max", [&] { return cone.IsCutByPlane(o + ax * 3, ax, 0); }, false},
      {"plane across just inside max", [&] { return cone.IsCutByPlane(o + ax * 2.999, ax, 0); }, true},
      {"plane holding the axis", [&] { return cone.IsCutByPlane(o, V(0, 1, 0), 0); }, true},
  });
}

TEST(HitTests, Cuboid) {
  CCuboid<double> box;
  box.v3dtfPosition = V(0, 0, 10);
  // The turn makes the box reach 2 along world x, 1 along world y and 3 along world z from its
  // position, so an answer that ignored the frame would use the wrong limits.
  ASSERT_GT(box.SetDirections(V(0, 1, 0), V(-1, 0, 0)), 0.0);  // local x = world y, y = -x, z = z
  box.SetCorners(V(1, 2, 3), V(-1, -2, -3));
  const V c(0, 0, 10);
  // Touching counts for the cuboid's planes, unlike the cylinder's planes across the axis. With
  // normal (-2,1,3) the corner lies at 4 + 1 + 9 = 14 along the normal, the furthest the box
  // reaches, and that plane is still a cut.
  RunHits({
      {"corner", [&] { return box.ContainsPoint(c + V(-2, 1, 3), 0); }, true},
      {"just outside local x", [&] { return box.ContainsPoint(c + V(0, 1.01, 0), 0); }, false},
      {"just outside local y (world -x)", [&] { return box.ContainsPoint(c + V(-2.01, 0, 0), 0); }, false},
      {"outside within the margin", [&] { return box.ContainsPoint(c + V(-2.01, 0, 0), 0.02); }, true},
      {"line through the centre", [&] { return box.IsLineNear(c, V(1, 2, 3), 0); }, true},
      {"line parallel to a face inside", [&] { return box.IsLineNear(c + V(0, 0.5, 2.9), V(1, 0, 0), 0); }, true},
      {"line missing by 0.1", [&] { return box.IsLineNear(c + V(0, 1.1, 0), V(1, 0, 0), 0); }, false},
      {"line missing by 0.1, margin 0.2", [&] { return box.IsLineNear(c + V(0, 1.1, 0), V(1, 0, 0), 0.2); }, true},
      {"ray towards", [&] { return box.IsRayNear(c + V(0, 0, 8), V(0, 0, -1), 0); }, true},
      {"ray away", [&] { return box.IsRayNear(c + V(0, 0, 8), V(0, 0, 1), 0); }, false},
      {"ray from inside", [&] { return box.IsRayNear(c + V(0.5, 0, 0), V(0, 0, 1), 0); }, true},
      {"plane through the centre", [&] { return box.IsCutByPlane(c, V(0.3, -0.7, 0.2), 0); }, true},
      {"plane through a corner only", [&] { return box.IsCutByPlane(c + V(-2, 1, 3), V(-2, 1, 3), 0); }, true},
      {"plane 0.1 outside max x", [&] { return box.IsCutByPlane(c + V(0, 1.1, 0), V(0, 1, 0), 0); }, false},
      {"plane 0.1 outside, margin unused", [&] { return box.IsCutByPlane(c + V(0, 1.1, 0), V(0, 1, 0), 1); }, false},
  });
  // A plane through the centre cuts the box however it is tilted. The twelve normals vary in sign
  // and length to cover many orientations.
  for (int k = 0; k < 12; ++k) {
    const V n(std::cos(k * 0.7), std::sin(k * 1.3), std::cos(k * 2.1) + 0.1);
    EXPECT_TRUE(box.IsCutByPlane(c, n, 0)) << k;
  }
}

TEST(Solids, TruncatedConeBetweenTwoPoints) {
  // The position is the midpoint, so the 10 mm between the points become an extent of -5 to 5
  // about it.
  const CTruncatedCone<double> cone(V(0, 0, 0), V(0, 0, 10), 1, 3);
  ExpectNear(cone.v3dtfPosition, {0, 0, 5});
  ExpectNear(cone.v3dtfMainDirection, {0, 0, 1});
  ExpectNear(cone.v3dtfSubDirection, {1, 0, 0});
  EXPECT_EQ(cone.m_boundingCone.tfMinMainAxis, -5);
  EXPECT_EQ(cone.m_boundingCone.tfMaxMainAxis, 5);
  EXPECT_EQ(cone.m_boundingCone.tfMinRadius, 1);  // at the first point
  EXPECT_EQ(cone.m_boundingCone.tfMaxRadius, 3);
  // Half the length is 5 and the mean of the two radii is 2, so the value is the root of 25 + 4.
  EXPECT_DOUBLE_EQ(cone.m_boundingSphere.tfRadius, std::sqrt(29.0));
  // The sub-direction hint never runs parallel to the axis.
  for (const V& d : {V(5, 1, 0), V(1, 5, 0), V(1, 1, 0), V(-3, 0, 0), V(0, -2, 0)}) {
    // The offsets cover a larger x, a larger y, a tie, and negative steps along a single axis. For
    // each the sub direction must come out orthogonal to the axis and of unit length.
    const CTruncatedCone<double> c(V(1, 1, 1), V(1, 1, 1) + d, 1, 1);
    EXPECT_NEAR(c.v3dtfMainDirection.Dot(c.v3dtfSubDirection), 0.0, 1e-12);
    EXPECT_NEAR(c.v3dtfSubDirection.Length(), 1.0, 1e-12);
  }
  // Coinciding points keep the default directions instead of producing non-finite ones.
  const CTruncatedCone<double> flat(V(2, 2, 2), V(2, 2, 2), 1, 2);
  EXPECT_EQ(flat.v3dtfMainDirection, V(0, 1, 0));
  // With no length left, only the mean of the radii 1 and 2 remains.
  EXPECT_DOUBLE_EQ(flat.m_boundingSphere.tfRadius, 1.5);
  // The default frustum: nothing compiled yet, exact axes x and y.
  const CTruncatedCone<double> empty;
  EXPECT_EQ(empty.GetListName(), -1);
  // The bounding cone's own axes start as x and y, whereas the solid around it starts with main
  // direction y and sub direction z.
  EXPECT_EQ(empty.m_boundingCone.m_v3dtfMainAxis, V(1, 0, 0));
  EXPECT_EQ(empty.m_boundingCone.m_v3dtfSubAxis, V(0, 1, 0));
  EXPECT_EQ(empty.v3dtfSubDirection, V(0, 0, 1));
}

TEST(SolidNodes, DefaultsWhenValuesAreMissing) {
  CCylinder<double> cyl;
  // Colour and visibility are first moved off their defaults. Loading an empty node must put them
  // back, not keep what the solid had before.
  cyl.SetColor(0x11223344u);
  cyl.SetVisible(false);
  cyl.FromNode(Parse("<CCylinder/>"));
  EXPECT_EQ(cyl.GetMaxMainAxis(), 0.5);
  EXPECT_EQ(cyl.GetMinMainAxis(), -0.5);
  EXPECT_EQ(cyl.GetRadius(), 0.5);
  // The far rim lies 0.5 along the axis and 0.5 off it, giving the root of 0.25 + 0.25.
  EXPECT_DOUBLE_EQ(cyl.m_boundingSphere.tfRadius, std::sqrt(0.5));
  EXPECT_EQ(cyl.v3dtfPosition, V(0, 0, 0));
  // A node without a placement gives main x and sub y, which differs from the y and z a newly
  // constructed solid has.
  EXPECT_EQ(cyl.v3dtfMainDirection, V(1, 0, 0));
  EXPECT_EQ(cyl.v3dtfSubDirection, V(0, 1, 0));
  EXPECT_EQ(cyl.GetColor(), 0xFFFFFFFFu);
  EXPECT_TRUE(cyl.IsVisible());

  CCuboid<double> box;
  box.FromNode(Parse("<CCuboid/>"));
  EXPECT_EQ(box.v3dtfMinCorner, V(-0.5, -0.5, -0.5));
  EXPECT_EQ(box.v3dtfMaxCorner, V(0.5, 0.5, 0.5));
  EXPECT_EQ(box.m_boundingCuboid.v3dtfMaxCorner, V(0.5, 0.5, 0.5));
  EXPECT_DOUBLE_EQ(box.m_boundingSphere.tfRadius, std::sqrt(3.0) / 2);
  // The coarse radius only grows.
  box.FromNode(Parse("<CCuboid><v3dtfMaxCorner value=\"0.1,0.1,0.1\"/></CCuboid>"));
  EXPECT_EQ(box.v3dtfMaxCorner, V(0.1, 0.1, 0.1));
  // Only the max corner was given. The min corner is still at -0.5 on each axis, about 0.866 from
  // the origin, so the sphere has to keep that radius to hold it.
  EXPECT_DOUBLE_EQ(box.m_boundingSphere.tfRadius, std::sqrt(3.0) / 2);
}

TEST(SolidNodes, ReadsPlacementDisplayListAndShape) {
  CCylinder<double> cyl;
  // The directions are stored unscaled and not orthogonal. They get the same treatment as in
  // SetDirections: (0,3,3) loses its part along z and becomes (0,1,0).
  cyl.FromNode(Parse(
      "<CCylinder>"
      "<CGeometricObject><v3dtfPosition value=\"1,2,3\"/>"
      "<v3dtfMainDirection value=\"0,0,4\"/><v3dtfSubDirection value=\"0,3,3\"/></CGeometricObject>"
      "<COpenGLDisplayList><uirgbaColor value=\"0x80FF0010\"/><bShow value=\"0\"/></COpenGLDisplayList>"
      "<tfMaxMainAxis value=\"6\"/><tfMinMainAxis value=\"-2\"/><tfRadius value=\"3\"/>"
      "</CCylinder>"));
  EXPECT_EQ(cyl.v3dtfPosition, V(1, 2, 3));
  ExpectNear(cyl.v3dtfMainDirection, {0, 0, 1});
  ExpectNear(cyl.v3dtfSubDirection, {0, 1, 0});
  EXPECT_EQ(cyl.GetColor(), 0x80FF0010u);
  EXPECT_FALSE(cyl.IsVisible());
  // The coarse sphere holds the far end of an extent that is not symmetric.
  EXPECT_DOUBLE_EQ(cyl.m_boundingSphere.tfRadius, std::sqrt(45.0));
  // Local x 5.9 and 2.9 off the axis are just inside the limits 6 and 3. The next point, at -2.1,
  // is just past the min end.
  EXPECT_TRUE(cyl.ContainsPoint(V(1, 2, 3) + V(0, 0, 5.9) + V(0, 2.9, 0), 0));
  EXPECT_FALSE(cyl.ContainsPoint(V(1, 2, 3) + V(0, 0, -2.1), 0));
}

TEST(SolidNodes, ColourTextsInAutomaticBase) {
  struct Case {
    const char* text;
    std::uint32_t value;
  };
  // The prefix picks the base: 0x or 0X for hexadecimal, a leading 0 for octal (so "010" is 8),
  // otherwise decimal. Text without digits gives 0, leading blanks are skipped, and both the value
  // too large for 32 bits and "-1" give all bits set.
  const Case cases[] = {{"0Xffffffff", 0xFFFFFFFFu}, {"0x10", 16},         {"010", 8},
                        {"255", 255},                {"", 0},               {"junk", 0},
                        {"0x1FFFFFFFF", 0xFFFFFFFFu}, {"-1", 0xFFFFFFFFu}, {"  42", 42}};
  for (const Case& c : cases) EXPECT_EQ(ParseUnsignedAutoBase(c.text), c.value) << c.text;
}

}  // namespace

// Assign copies placement, shape and display state; the copy then answers hit tests alike.
TEST(HitTests, AssignedCylinderAnswersAlike) {
  // This test stands outside the unnamed namespace, but Place and V remain visible to the rest of
  // the file.
  CCylinder<double> source;
  Place(source);
  source.SetShape(3, -2, 1);
  CCylinder<double> copy;
  // Assign returns the target itself, so calls can be chained.
  EXPECT_EQ(&copy.Assign(source), &copy);
  const V o(5, 0, 0);
  // The point sits exactly on the rim, at local x 3 and 1 off the axis. It is accepted only if
  // position, directions, extent and radius have all been copied.
  EXPECT_TRUE(copy.ContainsPoint(o + V(0, 0, 3) + V(1, 0, 0), 0));
  EXPECT_FALSE(copy.ContainsPoint(o + V(0, 0, 3.1), 0));
  EXPECT_EQ(copy.v3dtfPosition.x, source.v3dtfPosition.x);
}
