// Sampling, editing, hit tests and the node form of the nerve-canal tube model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/Tube.h"
#include "geometry/tests/GeometryTestTools.h"
#include "nodetree/Node.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace {

using V = CVector3D<double>;

// Builds a sampled tube; radii needs an entry for each point. Accuracy and tension are set before
// Rebuild because they shape the samples, and a refused control point is reported with its index.
CTube2 MakeTube(const std::vector<V>& points, const std::vector<double>& radii,
                double accuracy = 0.1, double tension = 0.5) {
  CTube2 tube;
  tube.m_tfAccuracy = accuracy;
  tube.m_tfTension = tension;
  for (std::size_t i = 0; i < points.size(); ++i)
    EXPECT_TRUE(tube.AddControlPoint(points[i], radii[i])) << i;
  tube.Rebuild();
  return tube;
}

// The result refers to the tube's own mesh, so the tube must outlive it.
const std::vector<double>& SampleRadii(const CTube2& tube) { return tube.m_mesh.Radii(); }

TEST(TubeSampling, OnePointIsOneSampleAndOnlyItsMarkerHits) {
  CTube2 tube = MakeTube({{1, 2, 3}}, {1.5});
  ASSERT_EQ(tube.m_vecSampledSpheres.size(), 1u);
  // A cone joins two neighbouring samples, so a single sample has none.
  EXPECT_TRUE(tube.m_vecSampledCones.empty());
  EXPECT_EQ(tube.m_vecSampledSpheres[0].v3dtfPosition, V(1, 2, 3));
  EXPECT_EQ(tube.m_vecSampledSpheres[0].GetRadius(), 1.5);
  // Inside the marker (1.5 + 0.2) only the marker; the sample sphere does not count as a segment.
  EXPECT_EQ(tube.HitTestPoint({1, 2, 4.6}, 0.2), std::vector<int>{0});
  // The marker reaches 1.5 + 0.2 = 1.7 from z = 3: the point at distance 1.6 hits it, this one at
  // 1.8 does not.
  EXPECT_TRUE(tube.HitTestPoint({1, 2, 4.8}, 0.2).empty());
}

TEST(TubeSampling, TwoPointsAreTwoSamplesAndOneConeAtAnyAccuracy) {
  // Neither a very fine nor a very coarse accuracy changes the result: no sample is added between
  // two lone points, and neither end is dropped.
  for (double accuracy : {1e-4, 0.1, 10.0}) {
    CTube2 tube = MakeTube({{0, 0, 0}, {3, 4, 5}}, {1, 2}, accuracy);
    ASSERT_EQ(tube.m_vecSampledSpheres.size(), 2u) << accuracy;
    EXPECT_EQ(tube.m_vecSampledCones.size(), 1u);
    EXPECT_EQ(tube.m_vecSampledSpheres[1].v3dtfPosition, V(3, 4, 5));
    EXPECT_EQ(SampleRadii(tube), (std::vector<double>{1, 2}));
  }
}

TEST(TubeSampling, StraightEqualRadiiGiveTheControlPointsOnly) {
  // Even at accuracy 0.01 nothing is added, because neither the centre line nor the radius departs
  // from a straight line between control points.
  CTube2 tube = MakeTube({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, {1, 1, 1}, 0.01);
  ASSERT_EQ(tube.m_mesh.Points().size(), 3u);
  EXPECT_EQ(tube.m_mesh.Points()[1], V(5, 0, 0));
  EXPECT_EQ(tube.m_mesh.Points()[2], V(10, 0, 0));
  // Gives, for each control point, the index of its sample. With no samples in between, the two
  // numberings agree.
  EXPECT_EQ(tube.FindSampleIndices(), (std::vector<int>{0, 1, 2}));
}

TEST(TubeSampling, RadiusChangesAddSamplesAndTheDipStopsAtZero) {
  struct Case {
    std::vector<double> radii;
    double low, high;  // bounds of the smallest sampled radius between the first two points
  };
  // Radii 1, 1, 5: the cubic dips to 0.704 at u = 2/3; 0.1, 0.1, 5 would go to -0.26.
  for (const Case& c : {Case{{1, 1, 5}, 0.7037, 0.75}, Case{{0.1, 0.1, 5}, 0.0, 0.0}}) {
    // The points lie on one line at equal distances, so any extra sample is due to the radius
    // alone. For radii 1, 1, 5 the slope at the second point is 0.5 x (5 - 1) = 2, and at u = 2/3
    // the radius falls by 2 x 4/27 = 0.296.
    CTube2 tube = MakeTube({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, c.radii, 0.1);
    const std::vector<double>& r = SampleRadii(tube);
    const std::vector<int> at = tube.FindSampleIndices();
    ASSERT_EQ(at.size(), 3u);
    EXPECT_GT(at[1], 1) << "intermediate samples on a straight centre line";
    EXPECT_GT(static_cast<int>(r.size()), 3);
    // Covers the samples from the first control point up to, but without, the second.
    const double lowest = *std::min_element(r.begin(), r.begin() + at[1]);
    // No sample can lie below the curve's minimum of 0.7037, and the upper bound of 0.75 demands
    // one near the dip. In the second case both bounds are 0, so the radius must be cut off at
    // exactly 0.
    EXPECT_GE(lowest, c.low);
    EXPECT_LE(lowest, c.high);
    EXPECT_GE(*std::min_element(r.begin(), r.end()), 0.0);
    // The spheres carry radii of their own, so they are checked apart from the mesh.
    for (const CSphere<double>& s : tube.m_vecSampledSpheres) EXPECT_GE(s.GetRadius(), 0.0);
  }
}

TEST(TubeSampling, EvaluateAtControlParametersIsExact) {
  // Decimals without an exact binary form make rounding in the evaluation visible, since the
  // comparisons below allow no tolerance.
  const std::vector<V> points = {{0.1, 0.2, 0.3}, {4.7, 1.3, -2.9}, {9.123456789, 3.3, 1.1}};
  CTube2 tube = MakeTube(points, {0.7, 1.9, 1.3});
  const CAdaptiveSpline& spline = tube.m_spline;
  for (int j = 0; j < 3; ++j) {
    // The four components are x, y, z and the radius. Parameter j is control point j.
    const std::vector<double> v = spline.Evaluate(j);
    EXPECT_EQ(V(v[0], v[1], v[2]), points[static_cast<std::size_t>(j)]) << j;
  }
  // With three points the parameter runs from 0 to 2, so this is the very end of the last segment.
  EXPECT_EQ(spline.Evaluate(2.0)[3], 1.3);
  EXPECT_EQ(spline.Evaluate(2.0), spline.m_vecvecdControlVectors.back());
}

// Values within 1e-6 of control values snap to them, the control vectors tested in order, each
// test against the value as it stands (so a value can move along a cluster of close controls).
TEST(TubeSampling, SnappingWalksTheControlVectorsInOrder) {
  // Steps of e and 2e (8e-7) are within the snapping distance, 3e (1.2e-6) is not. An x of exactly
  // 1 therefore moves to 1 + e, on to 1 + 2e and to 1 + 3e, but not back to 1 - e, which is then
  // 4e away.
  const double e = 4e-7;
  const std::vector<V> points = {{1, 2, 0},         {1 + e, 2 + 2 * e, 5},     {1 + 2 * e, 7, 5 + e},
                                 {1 + 3 * e, 2 - e, 5 + 2 * e}, {1 - e, 2 + e, 5 - e}, {4, 2, 5}};
  CTube2 tube = MakeTube(points, {1, 1 + e, 1 + 2 * e, 1 - e, 1 + 3 * e, 2});
  const CAdaptiveSpline& s = tube.m_spline;
  const std::vector<std::vector<double>>& controls = s.m_vecvecdControlVectors;
  ASSERT_EQ(controls.size(), points.size());
  int moved = 0;
  // A thousand steps per segment, so every thousandth one falls on a control point.
  for (int step = 0; step <= 5000; ++step) {
    const double t = 5.0 * step / 5000.0;
    const double whole = std::trunc(t);
    // Six points make five segments, 0 to 4. The end value t = 5 has no segment of its own and is
    // taken as segment 4 at u = 1.
    const std::size_t seg = whole >= 5.0 ? 4 : static_cast<std::size_t>(whole);
    const double u = whole >= 5.0 ? 1.0 : t - whole;
    std::vector<double> expected(4);
    for (std::size_t k = 0; k < 4; ++k) {
      // Coefficients are stored four per segment, one for each component: the radius in segment 2
      // is at 2 x 4 + 3 = 11.
      const std::size_t i = seg * 4 + k;
      // Keep this order of operations. The results are compared exactly, and an equivalent form
      // such as Horner's can differ in the last bit.
      double v = s.m_vecdCoef0[i] + s.m_vecdCoef1[i] * u + s.m_vecdCoef2[i] * u * u + s.m_vecdCoef3[i] * u * u * u;
      const double raw = v;
      // v changes inside the loop, so the next control value is tested against the snapped value,
      // not the raw one.
      for (const std::vector<double>& c : controls)
        if (v != c[k] && std::fabs(v - c[k]) < 1e-6) v = c[k];
      moved += v != raw;
      expected[k] = v;
    }
    ASSERT_EQ(s.Evaluate(t), expected) << t;
  }
  // Without this the test could pass with no value near enough to snap.
  EXPECT_GT(moved, 20);
}

// The samples against scipy: on the curve, chords within the accuracy, in curve order, and
// every control point among them.
TEST(TubeSamplingReference, SamplesLieOnTheCardinalCurve) {
  ORVTEST_REQUIRE_PYTHON("numpy, scipy");
  struct Case {
    std::vector<V> points;
    std::vector<double> radii;
    double accuracy, tension;
  };
  const std::vector<V> canal = {{-30, 0, -10}, {-26, 14, -8}, {-18, 22, -5}, {-6, 27, -4},
                                {4, 28, -4},   {17, 22, -6},  {27, 8, -9}};
  // The same canal runs at two accuracies, then with strongly changing radii. The last two cases
  // are the radius that would dip below zero and a path with sharp turns at higher tension.
  const std::vector<Case> cases = {
      {canal, {1.2, 1.4, 1.1, 1.0, 1.3, 1.5, 1.2}, 0.1, 0.5},
      {canal, {1.2, 1.4, 1.1, 1.0, 1.3, 1.5, 1.2}, 0.02, 0.5},
      {canal, {1, 3, 0.5, 2, 0.2, 4, 1}, 0.5, 0.3},
      {{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, {0.1, 0.1, 5}, 0.1, 0.5},
      {{{0, 0, 0}, {2, 3, 0}, {2, 3, 6}, {-4, 1, 2}}, {1, 1, 1, 1}, 0.05, 0.7},
  };
  for (std::size_t ci = 0; ci < cases.size(); ++ci) {
    const Case& c = cases[ci];
    CTube2 tube = MakeTube(c.points, c.radii, c.accuracy, c.tension);
    const auto found = tube.FindSampleIndices();
    // A negative index marks a control point that has no sample.
    EXPECT_TRUE(std::none_of(found.begin(), found.end(), [](int i) { return i < 0; })) << ci;
    const auto dir = orvtest::MakeTempDir("tube");
    const std::string in = (dir / "in.txt").string(), out = (dir / "out.txt").string();
    {
      std::ofstream f(in);
      // Seventeen significant digits bring a double back unchanged, so the script judges the very
      // samples the tube holds.
      f.precision(17);
      // The file has tension, accuracy and point count, then x, y, z and radius per control point,
      // then the sample count and the samples in the same form. Tension comes first here, unlike
      // in MakeTube.
      f << c.tension << ' ' << c.accuracy << ' ' << c.points.size() << '\n';
      for (std::size_t i = 0; i < c.points.size(); ++i)
        f << c.points[i].x << ' ' << c.points[i].y << ' ' << c.points[i].z << ' ' << c.radii[i] << '\n';
      f << tube.m_mesh.Points().size() << '\n';
      for (std::size_t i = 0; i < tube.m_mesh.Points().size(); ++i) {
        const V& p = tube.m_mesh.Points()[i];
        f << p.x << ' ' << p.y << ' ' << p.z << ' ' << tube.m_mesh.Radii()[i] << '\n';
      }
    }
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                  orvtest::Quote(orvtest::Script("tube_sampling_reference.py")) +
                                  " " + orvtest::Quote(in) + " " + orvtest::Quote(out)),
              0);
    std::ifstream f(out);
    std::string kind;
    double value = 0;
    int seen = 0;
    // The answer is a series of pairs, a letter and a number, and each letter has its own limit
    // below.
    while (f >> kind >> value) {
      ++seen;
      if (kind == "D") {
        // Components within 1e-6 of a control value snap to it.
        EXPECT_LT(value, 2e-6) << "case " << ci;
      } else if (kind == "C") {
        // The extra 1e-9 absorbs rounding for a chord that just meets the accuracy.
        EXPECT_LE(value, c.accuracy + 1e-9) << "case " << ci;
      } else if (kind == "M") {
        EXPECT_EQ(value, 1) << "case " << ci;
      }
    }
    // An empty answer would skip the loop and pass every check in it, so the number of pairs is
    // checked as well.
    EXPECT_EQ(seen, 3);
  }
}

TEST(TubeEditing, InsertAndRemoveKeepRadiiAndMarkersAligned) {
  CTube2 tube;
  ASSERT_TRUE(tube.AddControlPoint({0, 0, 0}, 1));
  ASSERT_TRUE(tube.AddControlPoint({10, 0, 0}, 3));
  // Place 1 pushes the former second point to place 2. Its radius and marker must move with it,
  // which the next checks confirm.
  EXPECT_TRUE(tube.InsertControlPoint(1, {5, 1, 0}, 2));
  EXPECT_EQ(tube.vecdRadius, (std::vector<double>{1, 2, 3}));
  ASSERT_EQ(tube.m_vecControlSpheres.size(), 3u);
  EXPECT_EQ(tube.m_vecControlSpheres[1].v3dtfPosition, V(5, 1, 0));
  EXPECT_EQ(tube.m_vecControlSpheres[1].GetRadius(), 2.0);
  // Refused: outside 0 ... count, or equal to the neighbour before or after the place.
  EXPECT_FALSE(tube.InsertControlPoint(4, {1, 1, 1}, 1));
  EXPECT_FALSE(tube.InsertControlPoint(-1, {1, 1, 1}, 1));
  EXPECT_FALSE(tube.InsertControlPoint(1, {0, 0, 0}, 1));
  EXPECT_FALSE(tube.InsertControlPoint(1, {5, 1, 0}, 1));
  // The refused calls must leave the lists as they were.
  EXPECT_EQ(tube.vecdRadius.size(), 3u);
  EXPECT_TRUE(tube.RemoveControlPoint(0));
  // After the first removal two points are left, so index 2 is now past the end.
  EXPECT_FALSE(tube.RemoveControlPoint(2));
  EXPECT_EQ(tube.vecdRadius, (std::vector<double>{2, 3}));
  EXPECT_EQ(tube.m_vecControlSpheres[0].v3dtfPosition, V(5, 1, 0));
  EXPECT_EQ(tube.m_controlCurve.Count(), 2);
}

TEST(TubeHits, SamplesPickAtTwiceTheirRadiusAndMarkersAtTheirOwn) {
  // Straight and of equal radius, so the samples are the three control points alone and the
  // distances below can be worked out by hand.
  CTube2 tube = MakeTube({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, {1, 1, 1});
  // Behind the first sample along the axis: the sphere of radius 1 picks with margin 1 + 0.2.
  EXPECT_EQ(tube.HitTestPoint({-2.2 + 1e-9, 0, 0}, 0.2), std::vector<int>{1});
  // The sample reaches 1 + 1 + 0.2 = 2.2 while the marker of point 0 reaches only 1.2, so the hit
  // just inside 2.2 names span 1 and no marker.
  EXPECT_TRUE(tube.HitTestPoint({-2.2 - 1e-3, 0, 0}, 0.2).empty());
  // Beside control point 1: its marker (radius 1 before any drawing) and both spans.
  EXPECT_EQ(tube.HitTestPoint({10, 1.15, 0}, 0.2), (std::vector<int>{2, 1, 3}));
  // In the result, control point i is 2i and the span after it 2i + 1, so 2 is the middle marker
  // and 1 and 3 are its spans. At 1.25 the marker's reach of 1.2 is passed, but both spans still
  // hit.
  EXPECT_EQ(tube.HitTestPoint({10, 1.25, 0}, 0.2), (std::vector<int>{1, 3}));
  // Markers drawn shrink to 0.3 r: the same point no longer hits the marker.
  for (CSphere<double>& marker : tube.m_vecControlSpheres) marker.SetRadius(0.3);
  EXPECT_EQ(tube.HitTestPoint({10, 0.49, 0}, 0.2), (std::vector<int>{2, 1, 3}));
  // The marker now reaches 0.3 + 0.2 = 0.5, between 0.49 and 0.51. Shrinking it leaves the samples
  // alone, so the spans are hit as before.
  EXPECT_EQ(tube.HitTestPoint({10, 0.51, 0}, 0.2), (std::vector<int>{1, 3}));
}

TEST(TubeHits, LineAndPlaneTests) {
  CTube2 tube = MakeTube({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, {1, 1, 1});
  // A ray along z from below the second span passes through it; pointing away it misses.
  EXPECT_EQ(tube.HitTestLine({15, 0, -5}, {0, 0, 1}, 0.2), std::vector<int>{3});
  // The start point is the same and only the direction is reversed, so the test is of a ray and
  // not of an endless line.
  EXPECT_TRUE(tube.HitTestLine({15, 0, -5}, {0, 0, -1}, 0.2).empty());
  EXPECT_FALSE(tube.PlaneHits({15, 0, 0}, {1, 0, 0}, 0).empty());
  // This plane runs parallel to the tube 5 away from its axis, and the next one lies 5 beyond its
  // end. Both distances exceed the radius of 1.
  EXPECT_TRUE(tube.PlaneHits({0, 0, 5}, {0, 0, 1}, 0).empty());
  EXPECT_TRUE(tube.PlaneHits({25, 0, 0}, {1, 0, 0}, 0).empty());
}

TEST(TubeNodeForm, WritesWhatItReadsBack) {
  CTube2 tube = MakeTube({{1.5, -2.25, 3}, {4, 5, 6}, {7.125, 8, -9}}, {0.5, 1.75, 2});
  tube.m_dwColorControlPoint = 0xFFC440C4u;
  tube.m_tfAccuracy = 0.25;
  tube.m_tfTension = 0.4;
  // MakeTube sampled with the default accuracy and tension. Sampling again with the new values is
  // needed for the mesh comparison at the end to hold.
  tube.Rebuild();
  const CNode node = tube.ToNode();
  const CNode* accuracy = node.FindChild("tfAccuracy");
  ASSERT_NE(accuracy, nullptr);
  EXPECT_EQ(accuracy->GetAttribute("value").GetValue(), "0.250000000000000");
  // The colour is written as hexadecimal with a capital prefix and capital digits, and the exact
  // text is compared.
  EXPECT_EQ(node.FindChild("dwColorControl")->GetAttribute("value").GetValue(), "0XFFC440C4");
  CTube2 back;
  back.FromNode(node, true);
  EXPECT_EQ(back.m_controlCurve.Points(), tube.m_controlCurve.Points());
  EXPECT_EQ(back.vecdRadius, tube.vecdRadius);
  EXPECT_EQ(back.m_dwColorControlPoint, 0xFFC440C4u);
  EXPECT_EQ(back.m_tfTension, 0.4);
  // The samples agree only if the tube read back was sampled from the same points, radii, accuracy
  // and tension.
  EXPECT_EQ(back.m_mesh.Points(), tube.m_mesh.Points());
  // A hidden tube sends an empty default tube.
  const CNode hidden = tube.GetRenderNode(false);
  EXPECT_EQ(hidden.FindChild("vecdRadius")->Children().size(), 0u);
  // 0.1 is the default and not this tube's 0.25, so the hidden form carries over none of its
  // settings here.
  EXPECT_EQ(hidden.FindChild("tfAccuracy")->GetAttribute("value").GetValue(), "0.100000000000000");
}

}  // namespace
