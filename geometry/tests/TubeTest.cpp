/*
 * Checks CTube2 and the CPrimitiveTube mesh inside it. Control points and radii enter through
 * AddControlPoint, FromNode or LoadRecord, and Rebuild turns them into sampled spheres, the cones
 * between neighbouring spheres and the centre line of the mesh. These lists run in parallel, with
 * one cone fewer than samples, so the tests compare their sizes as well as their contents. The
 * mesh tests set a centre line directly and check the direction and ring axes derived from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/Tube.h"
#include "nodetree/Loader.h"
#include "nodetree/Node.h"
#include "nodetree/Saver.h"
#include "geometry/tests/GeometryTestTools.h"

namespace {

using V = CVector3D<double>;

using geomtest::Parse;

// Points and radii sit in separate lists, so a radius belongs to a point by its place in the list,
// not by nesting.
std::string TubeNode(const std::string& points, const std::string& radii,
                     const std::string& values = "") {
  return "<CTube2>" + values + "<CLineApproximation><CSplineCurve>" + points +
         "</CSplineCurve></CLineApproximation><vecdRadius>" + radii + "</vecdRadius></CTube2>";
}

TEST(Tube, Construction) {
  const CTube2 tube;
  EXPECT_TRUE(tube.m_controlCurve.m_bRecordOperation);
  EXPECT_EQ(tube.m_dwColorControlPoint, 0xFF6464FFu);
  EXPECT_EQ(tube.m_dwColorOther, 0xFF6464FFu);
  EXPECT_EQ(tube.m_mesh.GetColor(), 0xFF6464FFu);
  EXPECT_EQ(tube.m_mesh.GetListName(), 0);
  EXPECT_TRUE(tube.m_mesh.IsVisible());
  // A new tube starts at 0.1, but a node without tfAccuracy reads as 1.0, as the node cases below
  // expect.
  EXPECT_EQ(tube.m_tfAccuracy, 0.1);
  EXPECT_EQ(tube.m_tfTension, 0.5);
  EXPECT_TRUE(tube.m_bVisible && tube.m_bShowTube && tube.m_bShowControlPoints);
  EXPECT_EQ(tube.m_mesh.m_tfZeroLimit, 1e-12);
}

// A point without a radius gets 1, and surplus radii are dropped. Children with other names do not
// count: where Radius 7 precedes dRadius 3, the first point gets 3 and the second falls back to 1.
TEST(TubeNode, ReadsPointsRadiiAndValues) {
  struct Case {
    const char* name;
    std::string node;
    std::vector<V> points;
    std::vector<double> radii;
    double accuracy;
  };
  const std::string p1 = "<Point value=\"0,0,0\"/>", p2 = "<Point value=\"5,0,0\"/>",
                    p3 = "<Point value=\"5,5,0\"/>";
  const Case cases[] = {
      {"two radii for three points", TubeNode(p1 + p2 + p3, "<dRadius value=\"2.5\"/><dRadius value=\"0.5\"/>"),
       {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, {2.5, 0.5, 1.0}, 1.0},
      {"more radii than points", TubeNode(p1 + p2, "<dRadius value=\"2\"/><dRadius value=\"3\"/><dRadius value=\"4\"/>"),
       {{0, 0, 0}, {5, 0, 0}}, {2, 3}, 1.0},
      {"other children are skipped", TubeNode(p1 + "<Pt value=\"1,1,1\"/>" + p2, "<Radius value=\"7\"/><dRadius value=\"3\"/>"),
       {{0, 0, 0}, {5, 0, 0}}, {3, 1}, 1.0},
      // The repeated point is refused, and so are its radius and sphere: later radii keep
      // their points.
      {"repeated point", TubeNode(p1 + p2 + p2 + p3, "<dRadius value=\"1\"/><dRadius value=\"2\"/><dRadius value=\"9\"/><dRadius value=\"3\"/>"),
       {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, {1, 2, 3}, 1.0},
      {"repeated point, radii stop early", TubeNode(p1 + p2 + p2 + p3, "<dRadius value=\"4\"/><dRadius value=\"5\"/>"),
       {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, {4, 5, 1}, 1.0},
      {"accuracy given", TubeNode(p1, "", "<tfAccuracy value=\"0.25\"/>"), {{0, 0, 0}}, {1}, 0.25},
      {"nothing", "<CTube2/>", {}, {}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTube2 tube;
    // The tube is filled first, so a control point or sample that survived FromNode would show up
    // below, even for the empty node.
    tube.AddControlPoint(V(9, 9, 9), 4);  // replaced
    tube.AppendSample(V(9, 9, 9), 4);
    tube.FromNode(Parse(c.node));
    EXPECT_EQ(tube.m_controlCurve.Points(), c.points);
    EXPECT_EQ(tube.vecdRadius, c.radii);
    EXPECT_EQ(tube.m_tfAccuracy, c.accuracy);
    EXPECT_EQ(tube.m_tfTension, 0.5);
    ASSERT_EQ(tube.m_vecControlSpheres.size(), c.points.size());
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ(tube.m_vecControlSpheres[i].v3dtfPosition, c.points[i]);
      EXPECT_EQ(tube.m_vecControlSpheres[i].GetRadius(), 1.0);  // spheres keep radius 1
    }
    EXPECT_TRUE(tube.m_vecSampledSpheres.empty());
    EXPECT_TRUE(tube.m_vecSampledCones.empty());
  }
}

// Colours may be hex with 0x or decimal. Reading twice into one tube shows that a missing colour
// overwrites the one set before.
TEST(TubeNode, ReadsColoursAndTension) {
  CTube2 tube;
  tube.FromNode(Parse(TubeNode("", "",
                               "<dwColorControl value=\"0xFF00FF00\"/><dwColorOther value=\"255\"/>"
                               "<tfTension value=\"0.3\"/>")));
  EXPECT_EQ(tube.m_dwColorControlPoint, 0xFF00FF00u);
  EXPECT_EQ(tube.m_dwColorOther, 255u);
  EXPECT_EQ(tube.m_tfTension, 0.3);
  tube.FromNode(Parse("<CTube2/>"));
  EXPECT_EQ(tube.m_dwColorControlPoint, 0u);  // a missing colour reads as 0
  EXPECT_EQ(tube.m_dwColorOther, 0u);
  // Edits of the control curve are recorded.
  EXPECT_EQ(tube.m_controlCurve.m_vecstrOperation.front(), "Clear");
}

TEST(Tube, ControlPointsAndSamples) {
  CTube2 tube;
  EXPECT_TRUE(tube.AddControlPoint(V(0, 0, 0), 2));
  // The repeated position is refused together with its radius 3, which keeps radii and control
  // spheres in step with the points.
  EXPECT_FALSE(tube.AddControlPoint(V(0, 0, 0), 3));
  EXPECT_EQ(tube.vecdRadius, std::vector<double>{2});
  EXPECT_EQ(tube.m_vecControlSpheres.size(), 1u);

  // The first sample is a sphere only; each later one adds the cone from the previous sample.
  EXPECT_TRUE(tube.AppendSample(V(0, 0, 0), 1));
  EXPECT_EQ(tube.m_vecSampledSpheres.size(), 1u);
  EXPECT_TRUE(tube.m_vecSampledCones.empty());
  EXPECT_TRUE(tube.AppendSample(V(0, 0, 10), 3));
  ASSERT_EQ(tube.m_vecSampledCones.size(), 1u);
  const CTruncatedCone<double>& cone = tube.m_vecSampledCones[0];
  // The cone sits at the midpoint of its samples (0, 0, 0) and (0, 0, 10) and takes over their
  // radii 1 and 3.
  EXPECT_EQ(cone.v3dtfPosition, V(0, 0, 5));
  EXPECT_EQ(cone.m_boundingCone.tfMinRadius, 1);
  EXPECT_EQ(cone.m_boundingCone.tfMaxRadius, 3);
  EXPECT_EQ(tube.m_vecSampledSpheres[1].GetRadius(), 3);
}

TEST(Tube, RebuildSamplesTheControlCurve) {
  CTube2 tube;
  const std::vector<V> points = {{0, 0, 0}, {10, 2, 0}, {20, 0, 3}, {28, -6, 3}};
  const std::vector<double> radii = {1.0, 2.0, 1.5, 1.0};
  for (std::size_t i = 0; i < points.size(); ++i) tube.AddControlPoint(points[i], radii[i]);
  tube.Rebuild();
  const std::size_t n = tube.m_vecSampledSpheres.size();
  // Must stop the test on failure: with no samples, n - 1 would wrap round and front() and back()
  // would be undefined.
  ASSERT_GT(n, points.size());
  EXPECT_EQ(tube.m_vecSampledCones.size(), n - 1);
  EXPECT_EQ(tube.m_mesh.Points().size(), n);
  EXPECT_EQ(tube.m_mesh.Radii().size(), n);
  EXPECT_EQ(tube.m_vecSampledSpheres.front().v3dtfPosition, points.front());
  EXPECT_EQ(tube.m_vecSampledSpheres.front().GetRadius(), radii.front());
  EXPECT_LT((tube.m_vecSampledSpheres.back().v3dtfPosition - points.back()).Length(), 1e-9);
  // Consecutive cones share their end spheres, so the tube has no gaps.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    CTruncatedCone<double>& cone = tube.m_vecSampledCones[i];
    const V a = tube.m_vecSampledSpheres[i].v3dtfPosition;
    const V b = tube.m_vecSampledSpheres[i + 1].v3dtfPosition;
    EXPECT_TRUE(cone.ContainsPoint((a + b) / 2, 0)) << i;
    // A point just short of the next sample is tried too, so a cone that ended early would fail
    // here.
    EXPECT_TRUE(cone.ContainsPoint(a + (b - a) * 0.999, 0)) << i;
  }
  // The tube answers hit questions through its spheres and cones.
  auto hit = [&](const V& p) {
    for (auto& s : tube.m_vecSampledSpheres)
      if (s.ContainsPoint(p, 0)) return true;
    return false;
  };
  // The control point (10, 2, 0) has radius 2, so 1.5 above it is inside and 3 above it is
  // outside.
  EXPECT_TRUE(hit(V(10, 2, 1.5)));
  EXPECT_FALSE(hit(V(10, 2, 3)));
  // The control curve is left as it was.
  EXPECT_EQ(tube.m_controlCurve.Points(), points);
  // Rebuilding again gives the same samples.
  const std::size_t before = tube.m_vecSampledSpheres.size();
  // The old samples must be replaced; appending to them would raise the count.
  tube.Rebuild();
  EXPECT_EQ(tube.m_vecSampledSpheres.size(), before);
}

// The order of the writes is the record's layout: point count, raw coordinates, radius count,
// radii, the two colours, accuracy, tension.
TEST(TubeRecord, LoadsCurveRadiiColoursAndSampling) {
  CSaveToString saver;
  saver.WriteNamedInt("iCount", 2);
  const double raw[6] = {1, 2, 3, 4, 5, 6};
  saver.Write(sizeof raw, raw);
  saver.WriteNamedInt("iControlPointCount", 2);
  saver.WriteDouble(0.75);
  saver.WriteDouble(1.25);
  saver.WriteNamedInt("m_dwColorControlPoint", 0x01020304);
  // The value is above the int32_t maximum 0x7FFFFFFF; the cast keeps its 32 bits, and the
  // unsigned colour gets them back.
  saver.WriteNamedInt("m_dwColorOther", static_cast<std::int32_t>(0xFFEEDDCCu));
  saver.WriteDouble(0.05);
  saver.WriteDouble(0.4);
  CLoadFromString loader(saver.GetString());
  CTube2 tube;
  // Three old radii against two in the record: a load that appended or left a surplus would fail.
  tube.vecdRadius = {9, 9, 9};
  tube.LoadRecord(loader);
  EXPECT_EQ(loader.Remaining(), 0u);
  EXPECT_EQ(tube.m_controlCurve.Points(), (std::vector<V>{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(tube.vecdRadius, (std::vector<double>{0.75, 1.25}));
  EXPECT_EQ(tube.m_dwColorControlPoint, 0x01020304u);
  EXPECT_EQ(tube.m_dwColorOther, 0xFFEEDDCCu);
  EXPECT_EQ(tube.m_tfAccuracy, 0.05);
  EXPECT_EQ(tube.m_tfTension, 0.4);
}

TEST(TubeMesh, DirectionAtPoints) {
  CPrimitiveTube mesh;
  ASSERT_TRUE(mesh.SetCentreLine({{0, 0, 0}, {0, 0, 2}, {0, 3, 2}}, {1, 1, 1}));
  struct Case {
    int index;
    V direction;
  };
  // A point takes the unit direction of the segment starting there: point 1 gives (0, 3, 0) / 3 =
  // (0, 1, 0). The last point reuses the segment before it, and an index outside the line gives
  // zero.
  const Case cases[] = {{0, {0, 0, 1}}, {1, {0, 1, 0}}, {2, {0, 1, 0}}, {3, {0, 0, 0}}, {-1, {0, 0, 0}}};
  for (const Case& c : cases) {
    EXPECT_EQ(mesh.TangentAt(c.index), c.direction) << c.index;
    EXPECT_EQ(mesh.GetDirection(c.index), c.direction) << c.index;
  }
  // One point without a radius is refused, and the earlier three points stay.
  EXPECT_FALSE(mesh.SetCentreLine({{0, 0, 0}}, {}));
  EXPECT_EQ(mesh.Points().size(), 3u);
  ASSERT_TRUE(mesh.SetCentreLine({{1, 1, 1}}, {2}));
  EXPECT_EQ(mesh.TangentAt(0), V());
}

TEST(TubeMesh, RingFrames) {
  struct Case {
    const char* name;
    V to;  // the line runs from the origin to here
    V n, b;
  };
  // A vertical line does not determine a horizontal n, so fixed axes are expected there: n changes
  // sign between up and down while b stays the same. Along x and y, n equals (t.y, -t.x, 0).
  const Case cases[] = {
      {"up the z axis", {0, 0, 5}, {-1, 0, 0}, {0, -1, 0}},
      {"down the z axis", {0, 0, -5}, {1, 0, 0}, {0, -1, 0}},
      {"along x", {3, 0, 0}, {0, -1, 0}, {0, 0, -1}},
      {"along y", {0, 2, 0}, {1, 0, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPrimitiveTube mesh;
    mesh.SetCentreLine({{0, 0, 0}, c.to}, {1, 1});
    V n, b;
    mesh.FrameAt(0, n, b);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(b, c.b);
    mesh.GetRingFrame(1, n, b);  // the last point takes the last segment's direction
    EXPECT_EQ(n, c.n);
    // n and b still hold the previous frame, so zeros prove that an index past the end overwrites
    // both.
    mesh.FrameAt(2, n, b);
    EXPECT_EQ(n, V());
    EXPECT_EQ(b, V());
  }
  // Any direction: n horizontal, unit and across the line; n x b = t.
  CPrimitiveTube mesh;
  mesh.SetCentreLine({{0, 0, 0}, {1, -2, 0.5}, {3, -2, -4}}, {1, 1, 1});
  for (int i = 0; i < 3; ++i) {
    V n, b;
    mesh.FrameAt(i, n, b);
    const V t = mesh.TangentAt(i);
    EXPECT_EQ(n.z, 0.0);
    EXPECT_NEAR(n.Length(), 1.0, 1e-15);
    EXPECT_NEAR(b.Length(), 1.0, 1e-15);
    EXPECT_NEAR(n.Dot(t), 0.0, 1e-15);
    // This also fixes the handedness: b with the wrong sign would give -t, a difference of length
    // 2.
    EXPECT_NEAR((n.Cross(b) - t).Length(), 0.0, 1e-15);
  }
}

}  // namespace
