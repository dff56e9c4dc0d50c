#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/CardinalSpline.h"
#include "nodetree/Loader.h"
#include "nodetree/Saver.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace {

using V = CVector3D<double>;

// A dental arch in millimetres with a radius per point (the tube's fourth component).
const std::vector<V> kArch = {{-30, 0, 0},  {-25, 20, 1}, {-10, 32, 2}, {0, 35, 2.5},
                              {12, 31, 2},  {26, 18, 1},  {31, -2, 0}};
const std::vector<double> kArchRadii = {1.0, 1.5, 2.0, 1.2, 0.8, 1.1, 1.9};

struct Reference {
  std::map<double, V> point, tangent;
  std::map<double, std::vector<double>> pointND;
  std::vector<double> arc;
  std::map<double, double> parameterAt;
};

// Runs the scipy reference on the control points, parameters and arc lengths.
Reference RunReference(const std::vector<V>& points, const std::vector<double>& radii,
                       double tension, const std::vector<double>& params,
                       const std::vector<double>& lengths) {
  const auto dir = orvtest::MakeTempDir("spline");
  const std::string in = (dir / "in.txt").string(), out = (dir / "out.txt").string();
  {
    std::ofstream f(in);
    f.precision(17);
    f << tension << ' ' << points.size() << '\n';
    for (std::size_t i = 0; i < points.size(); ++i)
      f << points[i].x << ' ' << points[i].y << ' ' << points[i].z << ' ' << radii[i] << '\n';
    f << params.size() << '\n';
    for (double t : params) f << t << '\n';
    f << lengths.size() << '\n';
    for (double l : lengths) f << l << '\n';
  }
  const std::string script = orvtest::Script("spline_reference.py");
  const std::string command = "/usr/bin/python3 " + script + " " + in + " " + out;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  Reference ref;
  std::ifstream f(out);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream s(line);
    std::string kind;
    s >> kind;
    if (kind == "P" || kind == "T") {
      double t;
      V v;
      s >> t >> v.x >> v.y >> v.z;
      (kind == "P" ? ref.point : ref.tangent)[t] = v;
    } else if (kind == "N") {
      double t;
      std::vector<double> v(4);
      s >> t >> v[0] >> v[1] >> v[2] >> v[3];
      ref.pointND[t] = v;
    } else if (kind == "A") {
      int i;
      double a;
      s >> i >> a;
      ref.arc.push_back(a);
    } else if (kind == "Q") {
      double l, t;
      s >> l >> t;
      ref.parameterAt[l] = t;
    }
  }
  return ref;
}

std::vector<double> SampleParameters() {
  std::vector<double> params = {0.0, 1.0, 2.7, 5.999, 6.0, 6.5, -0.3, -2.5};
  for (int k = 1; k < 60; ++k) params.push_back(k * 0.1037);
  return params;
}

constexpr double kTolerance = 1e-9;

TEST(CardinalSplineReference, PointsTangentsAndArcLengthsMatchScipy) {
  CCardinalSpline3D arch;
  arch.m_vecv3ddControlPoints = kArch;
  arch.Build(0.1, 0.5);
  CCardinalSplineND tube;
  tube.m_vecv3ddControlPoints = kArch;
  std::vector<double> radii = kArchRadii;
  tube.Build(0.1, 0.5, radii);
  EXPECT_TRUE(radii.empty());

  const double total = arch.m_vecdArcLength.back();
  const std::vector<double> lengths = {0.0,        arch.m_vecdArcLength[2], total,
                                       total + 0.001, -1.0,               total * 0.37,
                                       total * 0.81,  3.3};
  const std::vector<double> params = SampleParameters();
  ORVTEST_REQUIRE_PYTHON("numpy, scipy.interpolate");
  const Reference ref = RunReference(kArch, kArchRadii, 0.5, params, lengths);
  ASSERT_EQ(ref.point.size(), params.size());

  for (double t : params) {
    SCOPED_TRACE(t);
    const V p = arch.GetPoint(t), d = arch.GetTangent(t);
    const V& rp = ref.point.at(t);
    const V& rd = ref.tangent.at(t);
    EXPECT_NEAR(p.x, rp.x, kTolerance);
    EXPECT_NEAR(p.y, rp.y, kTolerance);
    EXPECT_NEAR(p.z, rp.z, kTolerance);
    EXPECT_NEAR(d.x, rd.x, kTolerance);
    EXPECT_NEAR(d.y, rd.y, kTolerance);
    EXPECT_NEAR(d.z, rd.z, kTolerance);
    const std::vector<double> n = tube.GetPoint(t);
    const std::vector<double>& rn = ref.pointND.at(t);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(n[static_cast<std::size_t>(k)], rn[static_cast<std::size_t>(k)], kTolerance);
    const V dn = tube.GetTangent(t);
    EXPECT_NEAR(dn.x, rd.x, kTolerance);
    EXPECT_NEAR(dn.y, rd.y, kTolerance);
  }
  ASSERT_EQ(ref.arc.size(), kArch.size());
  ASSERT_EQ(arch.m_vecdArcLength.size(), kArch.size());
  ASSERT_EQ(tube.m_vecdArcLength.size(), kArch.size());
  for (std::size_t i = 0; i < kArch.size(); ++i) {
    EXPECT_NEAR(arch.m_vecdArcLength[i], ref.arc[i], kTolerance) << i;
    EXPECT_NEAR(tube.m_vecdArcLength[i], ref.arc[i], kTolerance) << i;
  }
  for (double l : lengths) {
    SCOPED_TRACE(l);
    EXPECT_NEAR(arch.GetParameterAtLength(l), ref.parameterAt.at(l), kTolerance);
  }
  // Table hits are exact: the first and the last control point.
  EXPECT_EQ(arch.GetParameterAtLength(0.0), 0.0);
  EXPECT_EQ(arch.GetParameterAtLength(total), 6.0);
  EXPECT_EQ(arch.GetParameterAtLength(total + 0.001), -1.0);
}

TEST(CardinalSplineReference, TensionOtherThanHalfMatchesToo) {
  const std::vector<V> points = {{0, 0, 0}, {4, 1, 0}, {7, 5, 2}, {8, 9, 3}};
  const std::vector<double> radii = {1, 2, 3, 4};
  CCardinalSpline3D s;
  s.m_vecv3ddControlPoints = points;
  s.Build(0.05, 0.3);
  const std::vector<double> params = {0.0, 0.4, 1.5, 2.25, 2.99, 3.0};
  ORVTEST_REQUIRE_PYTHON("numpy, scipy.interpolate");
  const Reference ref = RunReference(points, radii, 0.3, params, {1.0, 6.0});
  for (double t : params) {
    EXPECT_NEAR((s.GetPoint(t) - ref.point.at(t)).Length(), 0.0, kTolerance) << t;
    EXPECT_NEAR((s.GetTangent(t) - ref.tangent.at(t)).Length(), 0.0, kTolerance) << t;
  }
  for (std::size_t i = 0; i < points.size(); ++i)
    EXPECT_NEAR(s.m_vecdArcLength[i], ref.arc[i], kTolerance);
  EXPECT_NEAR(s.GetParameterAtLength(6.0), ref.parameterAt.at(6.0), kTolerance);
}

TEST(CardinalSpline3D, TwoControlPointsMakeOneStraightSegment) {
  CCardinalSpline3D s;
  s.m_vecv3ddControlPoints = {{0, 0, 0}, {10, 0, 0}};
  s.Build(0.1, 0.5);
  // One segment from (q0, q0, q1, q1): tangents 0.5 * (q1 - q0) at both ends.
  ASSERT_EQ(s.m_vecdCoef0.size(), 3u);
  EXPECT_EQ(s.m_vecdCoef0[0], 0.0);
  EXPECT_EQ(s.m_vecdCoef1[0], 5.0);
  EXPECT_EQ(s.m_vecdCoef2[0], 15.0);  // 3 * 10 - 0 - 2 * 5 - 5
  EXPECT_EQ(s.m_vecdCoef3[0], -10.0);
  EXPECT_EQ(s.m_tfParamMax, 1.0);
  // The rectangle rule over 1001 samples (the last one zero) stays near the true length 10.
  ASSERT_EQ(s.m_vecdArcLength.size(), 2u);
  EXPECT_NEAR(s.m_vecdArcLength[1], 10.0, 0.01);
  EXPECT_NEAR(s.GetParameterAtLength(5.0), 0.5, 0.001);
  EXPECT_EQ(s.GetPoint(1.0), V(10, 0, 0));
  EXPECT_EQ(s.GetTangent(1.0), V());
  // Samples run from the first to the last control point along x.
  ASSERT_GE(s.m_vecv3ddSamples.size(), 2u);
  EXPECT_EQ(s.m_vecv3ddSamples.front(), V(0, 0, 0));
  EXPECT_EQ(s.m_vecv3ddSamples.back(), V(10, 0, 0));
}

TEST(CardinalSpline3D, EqualSpacingGivesEqualArcLengthSteps) {
  CCardinalSpline3D s;
  s.m_vecv3ddControlPoints = {{0, 0, 0}, {3, 0, 0}, {6, 0, 0}};
  s.Build(0.1, 0.5);
  ASSERT_EQ(s.m_vecdArcLength.size(), 3u);
  EXPECT_NEAR(s.m_vecdArcLength[1], 3.0, 0.01);
  EXPECT_NEAR(s.m_vecdArcLength[2], 6.0, 0.01);
}

TEST(CardinalSpline3D, FewerThanTwoPointsBuildNothing) {
  CCardinalSpline3D s;
  s.m_vecv3ddControlPoints = {{1, 2, 3}};
  s.Build(0.2, 0.4);
  EXPECT_EQ(s.m_tfAccuracy, 0.2);
  EXPECT_EQ(s.m_tfTension, 0.4);
  EXPECT_TRUE(s.m_vecdCoef0.empty());
  EXPECT_TRUE(s.m_vecdArcLength.empty());
  EXPECT_EQ(s.GetParameterAtLength(0.0), -1.0);
}

// Samples start and end at the control points, lie on the curve, and no chord strays from the
// curve by more than the accuracy.
template <class Spline, class Eval>
void ExpectSamplesFollowCurve(const Spline& s, Eval eval, double accuracy) {
  const auto& samples = s.m_vecv3ddSamples;
  ASSERT_GE(samples.size(), 3u);
  EXPECT_EQ(samples.front(), s.m_vecv3ddControlPoints.front());
  EXPECT_LT((samples.back() - s.m_vecv3ddControlPoints.back()).Length(), 1e-9);
  // Walk the curve finely: every curve point lies within the accuracy of the polyline.
  double worst = 0.0;
  for (double t = 0.0; t <= s.m_tfParamMax; t += 0.005) {
    const V p = eval(t);
    double best = 1e300;
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
      const V a = samples[i], ab = samples[i + 1] - a;
      double f = ab.LengthSquared() > 0 ? (p - a).Dot(ab) / ab.LengthSquared() : 0.0;
      f = f < 0 ? 0 : (f > 1 ? 1 : f);
      best = std::min(best, (p - (a + ab * f)).Length());
    }
    worst = std::max(worst, best);
  }
  EXPECT_LE(worst, accuracy * 1.05);
  for (std::size_t i = 0; i + 1 < samples.size(); ++i) EXPECT_NE(samples[i], samples[i + 1]);
}

TEST(CardinalSplineSampling, ArchSamplesStayWithinTheAccuracy) {
  CCardinalSpline3D s;
  s.m_vecv3ddControlPoints = kArch;
  s.Build(0.1, 0.5);
  ExpectSamplesFollowCurve(s, [&](double t) { return s.GetPoint(t); }, 0.1);
}

TEST(CardinalSplineSampling, SamplesWithoutLengthsEqualTheFullCalculation) {
  CCardinalSpline3D full, screen;
  full.m_vecv3ddControlPoints = screen.m_vecv3ddControlPoints = kArch;
  full.Calculate(0.1, 0.5);
  screen.m_vecdArcLength = {1.0, 2.0};  // stale tables are dropped
  ASSERT_TRUE(screen.CalculateSamples(0.1, 0.5));
  EXPECT_EQ(screen.m_vecv3ddSamples, full.m_vecv3ddSamples);
  EXPECT_TRUE(screen.m_vecdArcLength.empty());
  EXPECT_EQ(screen.GetLength(), -1.0);
  CCardinalSpline3D one;
  one.m_vecv3ddControlPoints = {kArch.front()};
  EXPECT_FALSE(one.CalculateSamples(0.1, 0.5));
  EXPECT_TRUE(one.m_vecv3ddSamples.empty());
}

TEST(CardinalSplineSampling, TubeSamplesCarryTheirRadius) {
  CCardinalSplineND s;
  s.m_vecv3ddControlPoints = kArch;
  std::vector<double> radii = kArchRadii;
  s.Build(0.1, 0.5, radii);
  ASSERT_EQ(s.m_vecdSampleRadii.size(), s.m_vecv3ddSamples.size());
  ExpectSamplesFollowCurve(
      s, [&](double t) { const auto v = s.GetPoint(t); return V(v[0], v[1], v[2]); }, 0.1);
  EXPECT_EQ(s.m_vecdSampleRadii.front(), kArchRadii.front());
  EXPECT_NEAR(s.m_vecdSampleRadii.back(), kArchRadii.back(), 1e-9);
  // Every sample's radius is the spline's fourth component where the sample lies.
  for (std::size_t i = 0; i < s.m_vecv3ddSamples.size(); i += 7) {
    const double t = s.FindParameterNearPointByScan(s.m_vecv3ddSamples[i]);
    EXPECT_NEAR(s.GetPoint(t)[3], s.m_vecdSampleRadii[i], 0.05) << i;
  }
}

TEST(CardinalSplineND, BuildEdgeCases) {
  struct Case {
    const char* name;
    std::vector<V> points;
    std::vector<double> radii;
    std::vector<double> sampleRadii;
  };
  const Case cases[] = {
      {"none", {}, {1.0}, {}},
      {"one point keeps its radius", {{1, 2, 3}}, {2.5}, {2.5}},
      {"one point without radius", {{1, 2, 3}}, {}, {0.0}},
      {"two points, radii default to 1", {{0, 0, 0}, {0, 0, 5}}, {}, {1.0, 1.0}},
      {"two points", {{0, 0, 0}, {0, 0, 5}}, {2.0, 3.0}, {2.0, 3.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCardinalSplineND s;
    s.m_vecv3ddControlPoints = c.points;
    std::vector<double> radii = c.radii;
    s.Build(0.1, 0.5, radii);
    EXPECT_TRUE(radii.empty());
    EXPECT_EQ(s.m_vecdSampleRadii, c.sampleRadii);
    EXPECT_EQ(s.m_vecv3ddSamples, c.points);
  }
}

TEST(CardinalSplineND, EvaluationEdgeCases) {
  CCardinalSplineND s;
  s.m_vecv3ddControlPoints = {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}};
  std::vector<double> radii = {1, 2, 1};
  s.Build(0.1, 0.5, radii);
  // The end of the last segment is the last control point exactly; far beyond it too.
  EXPECT_EQ(s.GetPoint(2.0), (std::vector<double>{3, 3, 1, 1}));
  EXPECT_EQ(s.GetPoint(7.5), (std::vector<double>{3, 3, 1, 1}));
  EXPECT_EQ(s.GetPoint(0.0), (std::vector<double>{0, 0, 0, 1}));
  // A negative parameter mirrors x of points and y of tangents.
  const std::vector<double> p = s.GetPoint(0.6), m = s.GetPoint(-0.6);
  EXPECT_EQ(m[0], -p[0]);
  EXPECT_EQ(m[1], p[1]);
  const V d = s.GetTangent(0.6), dm = s.GetTangent(-0.6);
  EXPECT_EQ(dm.x, d.x);
  EXPECT_EQ(dm.y, -d.y);
  EXPECT_EQ(s.GetTangent(2.0), V());
  EXPECT_EQ(s.SegmentLength(-1), 0.0);
  EXPECT_EQ(s.SegmentLength(2), 0.0);
  EXPECT_EQ(s.ChordDeviation(0.7, 0.7), 0.0);
}

TEST(CardinalSplineND, StraightChordDeviatesByTheFloorOnly) {
  CCardinalSplineND s;
  s.m_vecv3ddControlPoints = {{0, 0, 0}, {5, 0, 0}};
  std::vector<double> radii = {1, 1};
  s.Build(0.1, 0.5, radii);
  EXPECT_EQ(s.ChordDeviation(0.0, 1.0), 1e-10);
  // With an accuracy above the deviation the point at b is appended unchanged.
  s.m_vecv3ddSamples = {V(0, 0, 0)};
  s.m_vecdSampleRadii = {1};
  EXPECT_TRUE(s.AdvanceSample(0.0, 0.5, 1.0));
  const std::vector<double> half = s.GetPoint(0.5);
  EXPECT_EQ(s.m_vecv3ddSamples.back(), V(half[0], half[1], half[2]));
  // The same point again is not appended.
  EXPECT_FALSE(s.AdvanceSample(0.0, 0.5, 1.0));
}

TEST(CardinalSplineND, NearestParameterSearches) {
  CCardinalSplineND s;
  s.m_vecv3ddControlPoints = kArch;
  std::vector<double> radii;
  s.Build(0.1, 0.5, radii);
  const auto at = [&](double t) { const auto v = s.GetPoint(t); return V(v[0], v[1], v[2]); };
  // A point on a bisection end is found at once.
  EXPECT_EQ(s.FindParameterNearPoint(at(3.0), 0.0), 3.0);
  EXPECT_EQ(s.FindParameterNearPoint(at(3.5), 0.0), 3.5);
  // Elsewhere the search ends within its step.
  EXPECT_NEAR(s.FindParameterNearPoint(at(2.3), 0.0), 2.3, 0.01);
  EXPECT_NEAR(s.FindParameterNearPointByScan(at(4.217)), 4.22, 1e-9);
  EXPECT_EQ(s.FindParameterNearPointByScan(at(0.0)), 0.0);
}

TEST(CardinalSpline3D, ReadsControlPointsFromNodeTextAndRecords) {
  const std::string text =
      "<?xml version='1.0' encoding='Shift_JIS' ?>\n"
      "<CCardinalSpline3D>\n"
      "    <ControlPoints>\n"
      "        <Point value=\"1,2,3\"/>\n"
      "        <Other value=\"9,9,9\"/>\n"
      "        <Point value=\"4.5,,6\"/>\n"
      "    </ControlPoints>\n"
      "</CCardinalSpline3D>\n";
  CCardinalSpline3D s;
  s.m_vecv3ddControlPoints = {{7, 7, 7}};
  s.m_vecdArcLength = {0, 1};
  s.ReadFromNodeText(text);
  EXPECT_EQ(s.m_vecv3ddControlPoints, (std::vector<V>{{1, 2, 3}, {4.5, 0, 6}}));
  EXPECT_TRUE(s.m_vecdArcLength.empty());
  s.ReadFromNodeText("<CCardinalSpline3D/>");
  EXPECT_TRUE(s.m_vecv3ddControlPoints.empty());

  CSaveToString saver;
  saver.WriteNamedInt("uiPointCount", 2);
  const double raw[6] = {1, 2, 3, -4, -5, -6};
  saver.Write(sizeof raw, raw);
  CLoadFromString loader(saver.GetString());
  CCardinalSpline3D r;
  r.LoadRecord(loader);
  EXPECT_EQ(r.m_vecv3ddControlPoints, (std::vector<V>{{1, 2, 3}, {-4, -5, -6}}));
  EXPECT_EQ(r.m_tfAccuracy, 0.1);
  EXPECT_EQ(r.m_tfTension, 0.5);
}


// The viewer's sampler: the 1001-term lengths fix the cumulative lengths to these figures.
TEST(CardinalSplineCalculate, LengthsOfCollinearPointsAndOfOneSegment) {
  CCardinalSpline3D four;
  four.m_vecv3ddControlPoints = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
  four.Calculate(0.1, 0.5);
  ASSERT_EQ(four.m_vecdArcLength.size(), 4u);
  const double expected[] = {0.0, 10.0075, 20.0175, 30.0200};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(four.m_vecdArcLength[i], expected[i], 5e-5) << i;
  EXPECT_EQ(four.GetLength(), four.m_vecdArcLength.back());
  // Every chord of a straight curve deviates by the floor only: the samples are the points.
  EXPECT_EQ(four.m_vecv3ddSamples, four.m_vecv3ddControlPoints);
  // The length cubic passes through the cumulative lengths.
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(four.GetLengthAtParameter(k), expected[k], 5e-5) << k;
  EXPECT_EQ(four.GetLengthAtParameter(3.5), -1.0);

  // Two points: the samples are the two points themselves, the segment 9.999995 long.
  CCardinalSpline3D two;
  two.m_vecv3ddControlPoints = {{1.1, 2.2, 3.3}, {1.1, 12.2, 3.3}};
  two.Calculate(0.1, 0.5);
  EXPECT_EQ(two.m_vecv3ddSamples, two.m_vecv3ddControlPoints);
  EXPECT_NEAR(two.GetLength(), 9.999995, 5e-7);
  EXPECT_EQ(two.GetSegmentLength(0, 1000), two.GetLength());
  EXPECT_EQ(two.GetSegmentLength(-1, 1000), 0.0);
  EXPECT_EQ(two.GetSegmentLength(1, 1000), 0.0);
}

TEST(CardinalSplineCalculate, ParameterSearchesAndEnds) {
  CCardinalSpline3D s;
  s.m_vecv3ddControlPoints = kArch;
  s.Calculate(0.1, 0.5);
  const double total = s.GetLength();
  const double n1 = static_cast<double>(kArch.size() - 1);
  const struct {
    double length, parameter;
  } kCases[] = {{0.0, 0.0},           {total, n1},        {s.m_vecdArcLength[2], 2.0},
                {s.m_vecdArcLength[5], 5.0}, {-0.001, -1.0}, {total + 0.001, -1.0},
                {std::nan(""), -1.0}};
  for (const auto& c : kCases) EXPECT_EQ(s.FindParameterAtLength(c.length, 1000), c.parameter) << c.length;
  // Inside a segment the length of the parameter found is within 1 / steps.
  for (double f : {0.13, 0.5, 0.77}) {
    const double t = s.FindParameterAtLength(total * f, 1000);
    EXPECT_NEAR(s.GetLengthAtParameter(t), total * f, 1e-3) << f;
    EXPECT_GT(std::fabs(s.GetLengthAtParameter(t) - total * f), 0.0);  // not a table hit
    EXPECT_NEAR(s.FindParameterAtLength(total * f, 10), t, 0.2) << f;
  }
  // Control points are found exactly; a start at the range's end answers the range.
  for (std::size_t k = 0; k < kArch.size(); ++k)
    EXPECT_EQ(s.FindParameterNearPoint(kArch[k], 0.0, 100), static_cast<double>(k)) << k;
  EXPECT_NEAR(s.FindParameterNearPoint(s.GetPoint(2.3), 0.0, 100), 2.3, 0.01);
  EXPECT_NEAR(s.FindParameterNearPoint(s.GetPoint(2.3), 0.0, 1000), 2.3, 0.001);
  EXPECT_EQ(s.FindParameterNearPoint(kArch[0], n1, 100), n1);
  // The end: the last control point, a zero tangent.
  EXPECT_EQ(s.GetPoint(n1), kArch.back());
  EXPECT_EQ(s.GetTangent(n1), V());

  // Fewer than two points: nothing to measure.
  CCardinalSpline3D one;
  one.m_vecv3ddControlPoints = {{1, 2, 3}};
  one.Calculate(0.1, 0.5);
  EXPECT_EQ(one.GetLength(), -1.0);
  EXPECT_EQ(one.FindParameterAtLength(0.0, 1000), -1.0);
  EXPECT_TRUE(one.m_vecv3ddSamples.empty());
}

TEST(CardinalSplineCalculate, SamplesStayWithinTheAccuracyAndBuildIsUnchanged) {
  for (double accuracy : {0.1, 0.5, 2.0}) {
    SCOPED_TRACE(accuracy);
    CCardinalSpline3D s;
    s.m_vecv3ddControlPoints = kArch;
    s.Calculate(accuracy, 0.5);
    ExpectSamplesFollowCurve(s, [&](double t) { return s.GetPoint(t); }, accuracy);
    EXPECT_EQ(s.m_vecv3ddSamples.back(), kArch.back());
  }
  // The rendering library's sampler agrees on the geometry and keeps its own tables.
  CCardinalSpline3D viewer, library;
  viewer.m_vecv3ddControlPoints = library.m_vecv3ddControlPoints = kArch;
  viewer.Calculate(0.1, 0.5);
  library.Build(0.1, 0.5);
  EXPECT_EQ(viewer.m_vecdCoef2, library.m_vecdCoef2);
  EXPECT_EQ(viewer.m_vecdCoef3, library.m_vecdCoef3);
  for (std::size_t i = 0; i < kArch.size(); ++i)
    EXPECT_NEAR(viewer.m_vecdArcLength[i], library.m_vecdArcLength[i], 1e-9) << i;
}

// Control-point sets for the bit-for-bit checks: the arch at ordinary, tiny and huge scales (the
// last two overflow or underflow the tangent lengths), a longer wavy curve (more segments than
// one vector of lanes) and a curve that comes back through its own control points.
std::vector<std::vector<V>> ExactnessCurves() {
  std::vector<std::vector<V>> curves;
  for (double scale : {1.0, 4e-3, 250.0, 1e-300, 1e295}) {
    std::vector<V> points;
    for (const V& p : kArch) points.push_back(p * scale);
    curves.push_back(points);
  }
  std::vector<V> wavy;
  for (int i = 0; i < 13; ++i) wavy.emplace_back(7.0 * i, 9.0 * std::sin(i * 0.9), 0.3 * i * i);
  curves.push_back(wavy);
  curves.push_back({{0, 0, 0}, {10, 5, 0}, {0, 0, 0}, {-4, 8, 1}, {10, 5, 0}, {3, 3, 3}});
  return curves;
}

bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The lengths are the plain 1001-term sums of the tangent lengths, to the last bit, for every
// segment, for the table the sampler builds and for other step counts.
TEST(CardinalSplineCalculate, LengthsAreThePlainSumsToTheLastBit) {
  for (const std::vector<V>& points : ExactnessCurves()) {
    CCardinalSpline3D s;
    s.m_vecv3ddControlPoints = points;
    s.Calculate(0.1, 0.5);
    SCOPED_TRACE(points[1].x);
    ASSERT_EQ(s.m_vecdArcLength.size(), points.size());
    for (int i = 0; i + 1 < static_cast<int>(points.size()); ++i) {
      for (int steps : {1000, 37, 1}) {
        double plain = 0.0;
        for (int k = 0; k <= steps; ++k)
          plain += s.GetTangent(i + static_cast<double>(k) / steps).Length() / steps;
        EXPECT_PRED2(SameDouble, s.GetSegmentLength(i, steps), plain) << i << " " << steps;
        if (steps == 1000) {
          EXPECT_PRED2(SameDouble, s.m_vecdArcLength[static_cast<std::size_t>(i) + 1],
                       s.m_vecdArcLength[static_cast<std::size_t>(i)] + plain) << i;
        }
      }
    }
  }
}

// The nearest-parameter search as its rule states it: a bisection in every segment from the
// start's segment on, the first exact hit returned at once, else the first segment whose last
// decided end is nearest (segments never decided keep steps / 10 at steps * 10).
double PlainNearestParameter(const CCardinalSpline3D& s, const V& q, double start, int steps) {
  const double range = s.m_tfParamMax - s.m_tfParamMin;
  if (start >= range) return range;
  const int segments = static_cast<int>(range);
  std::vector<double> parameter(static_cast<std::size_t>(segments), steps / 10.0);
  std::vector<double> distance(static_cast<std::size_t>(segments), steps * 10.0);
  const double h = 1.0 / steps;
  const int first = start > 0 ? static_cast<int>(start) : 0;
  for (int j = first; j < segments; ++j) {
    double lo = j, hi = j + 1.0;
    for (int k = 0; k < steps && hi - lo > h; ++k) {
      const double dLo = (s.GetPoint(lo) - q).LengthSquared();
      const double dHi = (s.GetPoint(hi) - q).LengthSquared();
      if (dLo == 0.0) return lo;
      if (dHi == 0.0) return hi;
      const auto at = static_cast<std::size_t>(j);
      if (dHi > dLo) {
        parameter[at] = lo, distance[at] = dLo, hi = (lo + hi) / 2.0;
      } else if (dHi == dLo) {
        lo += h, hi -= h;
      } else {
        parameter[at] = hi, distance[at] = dHi, lo = (lo + hi) / 2.0;
      }
    }
  }
  double smallest = distance[static_cast<std::size_t>(first)];
  for (std::size_t j = static_cast<std::size_t>(first); j < distance.size(); ++j)
    smallest = std::min(smallest, distance[j]);
  for (std::size_t j = 0; j < distance.size(); ++j)
    if (distance[j] == smallest) return parameter[j];
  return -1.0;
}

TEST(CardinalSplineCalculate, NearestParameterIsThePlainSearchsAnswer) {
  std::mt19937 random(15);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const std::vector<V>& points : ExactnessCurves()) {
    CCardinalSpline3D s;
    s.m_vecv3ddControlPoints = points;
    s.Calculate(0.1, 0.5);
    const double range = s.m_tfParamMax;
    double size = 0.0;
    for (const V& p : points) size = std::max(size, p.Length());
    std::vector<V> queries(points);
    for (int k = 0; k < 40; ++k) {
      const V on = s.GetPoint(unit(random) * range);
      const V off(unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5);
      queries.push_back(on);                           // on the curve
      queries.push_back(on + off * (size * 1e-3));     // near it
      queries.push_back(on + off * (size * 2.0));      // anywhere around it
      queries.push_back(on + off * 1e4);               // farther than the initial pair's distance
    }
    for (const V& q : queries)
      for (double start : {0.0, -0.5, 1.5, range - 0.5, range})
        for (int steps : {100, 1000, 7}) {
          EXPECT_EQ(s.FindParameterNearPoint(q, start, steps),
                    PlainNearestParameter(s, q, start, steps))
              << q.x << " " << q.y << " " << q.z << " from " << start << " in " << steps;
        }
  }
}

}  // namespace
