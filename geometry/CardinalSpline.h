// Cardinal (Hermite) splines through control points, sampled adaptively into a polyline whose
// chords stay within an accuracy. The parameter runs from 0 at the first control point to
// count - 1 at the last; segment i covers [i, i + 1] and each component there is
// c0 + c1 u + c2 u^2 + c3 u^3 with u = t - i. Tension 0.5 gives the Catmull-Rom spline.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "geometry/Vector3D.h"

class CNode;
class CLoader;

// The arch curve of the panorama (x, y, z).
class CCardinalSpline3D {
 public:
  CCardinalSpline3D() = default;

  // Appends one component of one segment: the Hermite segment from p1 to p2 with the tangents
  // tension * (p2 - p0) and tension * (p3 - p1).
  void AddSegment(double p0, double p1, double p2, double p3, double tension);

  // Sets accuracy, tension and the parameter range and, with two control points or more,
  // rebuilds the coefficients, the sampled polyline, the arc-length table and the length cubic.
  void Build(double accuracy, double tension);
  void Rebuild(double accuracy, double tension) { Build(accuracy, tension); }

  // The viewer's sampler (arch curve, panorama and cross-section planes, screen polylines). Stores
  // accuracy and tension and sets the parameter range; with two control points or more rebuilds
  // the coefficients, the samples (exactly the two control points for two), the cumulative
  // lengths (GetSegmentLength with 1000 steps) and the length cubic. With fewer the tables keep
  // what they held. Build is the rendering library's sampler and is left as it was.
  void Calculate(double accuracy, double tension);
  // Calculate without the lengths (for screen polylines): the arc-length table and length cubic
  // stay empty. False, with the tables as they were, under two control points.
  bool CalculateSamples(double accuracy, double tension);
  // The last cumulative length, or -1 without lengths.
  double GetLength() const;
  // The length cubic at t in [0, count - 1]: the cumulative length at integer parameters; -1
  // beyond the last segment or without a table.
  double GetLengthAtParameter(double t) const;
  // Sum over k = 0..steps of |GetTangent(segment + k / steps)| / steps (the last term lies on the
  // next segment's start, or past the end where the tangent is zero); 0 for a segment outside
  // 0..count - 2.
  double GetSegmentLength(int segment, int steps) const;
  // The parameter whose length is within 1 / steps of length, by bisection on the length cubic
  // within the segment that holds it; a cumulative length gives its control point's index
  // exactly. -1 for a length outside [0, GetLength()] (or not a number) and without a table.
  double FindParameterAtLength(double length, int steps) const;

  // Point at a parameter; at or beyond the last control point the end of the last segment. A
  // negative parameter evaluates |t| with the x component negated. Needs two control points.
  CVector3D<double> GetPoint(double t) const;
  CVector3D<double> PointAt(double t) const { return GetPoint(t); }
  // dP/dt; zero outside the segments (so at the last control point). A negative parameter
  // evaluates |t| with the y component negated.
  CVector3D<double> GetTangent(double t) const;
  // The parameter whose arc length from the first control point is length (within 0.001), or
  // -1 when the length lies outside the curve or there is no table.
  double GetParameterAtLength(double length) const;

  // Appends at most one sample: halves `to` toward `from` until the curve's midpoint deviates
  // from the chord by no more than the accuracy, then appends the point at `to` unless it equals
  // the last sample. Returns whether it appended.
  bool Refine(double from, double to, double accuracy);

  // Parameter of the curve point nearest to point: bisection within every segment from
  // segment (int)from on.
  double FindParameterNearPoint(const CVector3D<double>& point, double from) const;
  // The same with brackets closed to 1 / steps in at most steps halvings; a start at or beyond
  // the parameter range gives the range. Exact at control points and at bracket ends that hit.
  double FindParameterNearPoint(const CVector3D<double>& point, double start, int steps) const;
  // Coarse search over 0, 1/100, 2/100, ... of the parameter range (101 parameters).
  double FindParameterNearPointByScan(const CVector3D<double>& point) const;

  // Record form: "uiPointCount" (32-bit) and that many raw points, appended to the control points.
  void LoadRecord(CLoader& loader);
  // Node form: empties control points, samples and tables, then appends every "Point" of the
  // child "ControlPoints". Does not rebuild.
  void ReadControlPoints(const CNode& node);
  // Parses node text and reads its control points; returns this curve.
  CCardinalSpline3D& ReadFromNodeText(const std::string& text);

  std::vector<CVector3D<double>> m_vecv3ddControlPoints;
  double m_tfParamMax = 0.0;  // number of segments: control points - 1
  double m_tfParamMin = 0.0;
  double m_tfAccuracy = 0.1;
  double m_tfTension = 0.5;
  std::vector<CVector3D<double>> m_vecv3ddSamples;  // the adaptive polyline
  std::vector<double> m_vecdSampleParams;
  std::vector<double> m_vecdArcLength;  // arc length at each control point, first entry 0
  std::vector<double> m_vecdCoef0, m_vecdCoef1, m_vecdCoef2, m_vecdCoef3;  // 3 per segment
  std::vector<double> m_vecdLengthCoef0, m_vecdLengthCoef1, m_vecdLengthCoef2,
      m_vecdLengthCoef3;  // 1 per segment

 private:
  int SegmentCount() const;
  double Deviation(double from, double to) const;
  double SegmentLength(int segment) const;
  double LengthAt(double t) const;
  void ClearTables();
  // Records the accuracy, tension and parameter range and builds the segments' cubics; false
  // (nothing built) with fewer than two control points.
  bool SetUpSegments(double accuracy, double tension);
};

// A spline of several components per point (the tube: x, y, z and radius), the sampler behind a
// tube's line approximation.
class CCardinalSplineND {
 public:
  CCardinalSplineND() = default;

  // Builds the spline through the control points with one radius each (radii empty: 1 for all;
  // the vector is emptied), then samples it within the accuracy and builds the length tables.
  void Build(double accuracy, double tension, std::vector<double>& radii);
  // Empties everything built and the control points.
  void Clear();

  // One component of one segment (the AddSegment formula), appended to the coefficients.
  void AppendSegmentCoefficients(double pPrev, double p0, double p1, double pNext, double factor);
  // All components at a parameter. Beyond the last segment the end of the last segment; a
  // negative parameter evaluates |t| with x negated; values within 1e-6 of a control value snap
  // to it.
  std::vector<double> GetPoint(double t) const;
  std::vector<double> Evaluate(double t) const { return GetPoint(t); }
  // Derivative of x, y, z; zero outside the segments; a negative parameter negates y.
  CVector3D<double> GetTangent(double t) const;
  // Arc length of segment i: 1001 samples of the tangent length at steps of 0.001.
  double SegmentLength(int i) const;
  // Deviation (over all components) of the curve's midpoint from the chord between a and b;
  // at least 1e-10, and 0 when a equals b.
  double ChordDeviation(double a, double b) const;
  // Halves b toward a until the chord deviation is within the accuracy (at most 1000 times) and
  // appends the point at b (with its radius) unless it equals the last sample.
  bool AdvanceSample(double a, double b, double accuracy);
  // The best of the parameters 0, 0.01, 0.02, ... up to the segment count.
  double FindParameterNearPointByScan(const CVector3D<double>& point) const;
  // Bisection within each segment from segment (int)from on.
  double FindParameterNearPoint(const CVector3D<double>& point, double from) const;

  int m_iDimension = 4;
  std::vector<CVector3D<double>> m_vecv3ddControlPoints;
  std::vector<std::vector<double>> m_vecvecdControlVectors;  // per control point: x, y, z, r
  double m_tfParamMax = 0.0;                                 // number of segments
  double m_tfParamMin = 0.0;
  double m_tfAccuracy = 0.1;
  double m_tfTension = 0.5;
  std::vector<CVector3D<double>> m_vecv3ddSamples;
  std::vector<double> m_vecdSampleRadii;
  std::vector<double> m_vecdSampleParams;
  std::vector<double> m_vecdArcLength;  // one per control point, first entry 0
  std::vector<double> m_vecdCoef0, m_vecdCoef1, m_vecdCoef2, m_vecdCoef3;  // m_iDimension per segment
  std::vector<double> m_vecdLengthCoef0, m_vecdLengthCoef1, m_vecdLengthCoef2, m_vecdLengthCoef3;

 private:
  int SegmentCount() const;
  std::vector<double> EvaluateCubics(double t) const;
  // Per component, the control values with their indices sorted by value (built with the control
  // vectors), so snapping looks only at the values near a result.
  void BuildSnapOrder();
  std::vector<std::vector<std::pair<double, std::size_t>>> m_snapOrder;
};

// The rendering library's name of the multi-component spline sampler.
using CSplineSampler = CCardinalSplineND;
// The viewer's name of the same sampler (the nerve-canal tube's).
using CAdaptiveSpline = CCardinalSplineND;
