#include "geometry/CardinalSpline.h"

#include <algorithm>
#include <cmath>

namespace {

// Appends the Hermite form of one cardinal segment to four coefficient lists.
void AppendCoefficients(std::vector<double>& c0, std::vector<double>& c1, std::vector<double>& c2,
                        std::vector<double>& c3, double p0, double p1, double p2, double p3,
                        double tension) {
  const double m0 = tension * (p2 - p0);
  const double m1 = tension * (p3 - p1);
  c0.push_back(p1);
  c1.push_back(m0);
  c2.push_back(3.0 * p2 - 3.0 * p1 - 2.0 * m0 - m1);
  c3.push_back(2.0 * p1 - 2.0 * p2 + m0 + m1);
}

// Control point indexes of segment i among count points, the ends repeated.
struct Neighbours {
  std::size_t prev, p0, p1, next;
};
Neighbours SegmentNeighbours(std::size_t i, std::size_t count) {
  const std::size_t last = count - 1;
  return {i == 0 ? 0 : i - 1, i, i + 1, i + 2 > last ? last : i + 2};
}

// Segment index and local parameter of |t| on a spline of `segments` segments: the end of the
// last segment for parameters at or beyond it.
void Locate(double t, int segments, int& segment, double& u) {
  const double tau = std::fabs(t);
  const double whole = std::trunc(tau);
  if (whole >= static_cast<double>(segments)) {
    segment = segments - 1;
    u = 1.0;
    return;
  }
  segment = static_cast<int>(whole);
  u = tau - whole;
}

double Cubic(const std::vector<double>& c0, const std::vector<double>& c1,
             const std::vector<double>& c2, const std::vector<double>& c3, std::size_t k,
             double u) {
  return c0[k] + c1[k] * u + c2[k] * u * u + c3[k] * u * u * u;
}

double CubicSlope(const std::vector<double>& c1, const std::vector<double>& c2,
                  const std::vector<double>& c3, std::size_t k, double u) {
  return c1[k] + 2.0 * c2[k] * u + 3.0 * c3[k] * u * u;
}

// Tangent of the first three components at parameter t (segment = whole part of |t|; stride
// coefficients per segment); a negative t mirrors y. Zero past the last segment.
CVector3D<double> TangentOfFirstThree(const std::vector<double>& c1, const std::vector<double>& c2,
                                      const std::vector<double>& c3, std::size_t segments,
                                      std::size_t stride, double t) {
  const double tau = std::fabs(t);
  const double whole = std::trunc(tau);
  if (whole >= static_cast<double>(segments)) return CVector3D<double>();
  const double u = tau - whole;
  const std::size_t k = static_cast<std::size_t>(whole) * stride;
  CVector3D<double> d(CubicSlope(c1, c2, c3, k, u), CubicSlope(c1, c2, c3, k + 1, u),
                      CubicSlope(c1, c2, c3, k + 2, u));
  if (t < 0) d.y = -d.y;
  return d;
}

// The length cubic: the cumulative lengths as a one-component cardinal spline.
void BuildLengthCubic(const std::vector<double>& lengths, double tension, std::vector<double>& c0,
                      std::vector<double>& c1, std::vector<double>& c2, std::vector<double>& c3) {
  c0.clear(), c1.clear(), c2.clear(), c3.clear();
  if (lengths.size() < 2) return;
  for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
    const Neighbours nb = SegmentNeighbours(i, lengths.size());
    AppendCoefficients(c0, c1, c2, c3, lengths[nb.prev], lengths[nb.p0], lengths[nb.p1],
                       lengths[nb.next], tension);
  }
}

// Sum of 1001 samples of the tangent length at steps of 0.001 over segment i.
template <class Tangent>
double RectangleLength(int i, Tangent tangent) {
  double sum = 0.0;
  for (int j = 0; j <= 1000; ++j) sum += tangent(i + j * 0.001).Length() * 0.001;
  return sum;
}

// Samples a spline segment end by segment end. Ops supply: Locate(last sample) -> parameter,
// Refine(from, to) -> appended, AppendAt(t) (unless equal to the last sample), Segments().
template <class Ops>
void SampleSpline(Ops& ops, std::vector<double>& sampleParams) {
  const int m = ops.Segments();
  const double count = static_cast<double>(m + 1);
  double previous = 0.0;  // the previous pass's start parameter
  for (int jj = 1; jj <= m; ++jj) {
    const double j = jj;
    for (int pass = 0; pass < 1000 && previous <= j; ++pass) {
      double l = ops.Locate();
      if (j < l) {
        ops.AppendAt(j);
        break;
      }
      if (l < previous) l = (previous + j) / 2.0;
      if (j <= l) {
        if (jj == m) sampleParams.push_back(j);
        break;
      }
      if (l > count) l = count;
      const bool appended = ops.Refine(l, j);
      previous = l;
      if (!appended) {
        ops.Refine(j, j);
        previous = j;
      }
      sampleParams.push_back(previous);
      if (previous == j) break;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CCardinalSpline3D

void CCardinalSpline3D::AddSegment(double p0, double p1, double p2, double p3, double tension) {
  AppendCoefficients(m_vecdCoef0, m_vecdCoef1, m_vecdCoef2, m_vecdCoef3, p0, p1, p2, p3, tension);
}

int CCardinalSpline3D::SegmentCount() const { return static_cast<int>(m_vecdCoef0.size() / 3); }

void CCardinalSpline3D::ClearTables() {
  m_vecv3ddSamples.clear();
  m_vecdSampleParams.clear();
  m_vecdArcLength.clear();
  m_vecdCoef0.clear(), m_vecdCoef1.clear(), m_vecdCoef2.clear(), m_vecdCoef3.clear();
  m_vecdLengthCoef0.clear(), m_vecdLengthCoef1.clear(), m_vecdLengthCoef2.clear(),
      m_vecdLengthCoef3.clear();
}

CVector3D<double> CCardinalSpline3D::GetPoint(double t) const {
  const int segments = SegmentCount();
  if (segments == 0) return m_vecv3ddControlPoints.empty() ? CVector3D<double>()
                                                           : m_vecv3ddControlPoints.front();
  int i = 0;
  double u = 0.0;
  Locate(t, segments, i, u);
  const std::size_t k = static_cast<std::size_t>(i) * 3;
  CVector3D<double> p(Cubic(m_vecdCoef0, m_vecdCoef1, m_vecdCoef2, m_vecdCoef3, k, u),
                      Cubic(m_vecdCoef0, m_vecdCoef1, m_vecdCoef2, m_vecdCoef3, k + 1, u),
                      Cubic(m_vecdCoef0, m_vecdCoef1, m_vecdCoef2, m_vecdCoef3, k + 2, u));
  if (t < 0) p.x = -p.x;
  return p;
}

CVector3D<double> CCardinalSpline3D::GetTangent(double t) const {
  return TangentOfFirstThree(m_vecdCoef1, m_vecdCoef2, m_vecdCoef3, static_cast<std::size_t>(std::max(0, SegmentCount())), 3, t);
}

double CCardinalSpline3D::SegmentLength(int segment) const {
  return RectangleLength(segment, [this](double t) { return GetTangent(t); });
}

double CCardinalSpline3D::LengthAt(double t) const {
  const int segments = static_cast<int>(m_vecdLengthCoef0.size());
  const double tau = std::fabs(t);
  const double whole = std::trunc(tau);
  std::size_t i = 0;
  double u = 0.0;
  if (tau == static_cast<double>(segments) && segments > 0) {
    i = static_cast<std::size_t>(segments - 1), u = 1.0;
  } else if (whole < static_cast<double>(segments)) {
    i = static_cast<std::size_t>(whole), u = tau - whole;
  } else {
    return -1.0;
  }
  const double value =
      Cubic(m_vecdLengthCoef0, m_vecdLengthCoef1, m_vecdLengthCoef2, m_vecdLengthCoef3, i, u);
  return t < 0 ? -value : value;
}

double CCardinalSpline3D::GetParameterAtLength(double length) const {
  return FindParameterAtLength(length, 1000);
}

double CCardinalSpline3D::FindParameterAtLength(double length, int steps) const {
  if (m_vecdArcLength.empty() || !(length >= 0) || length > m_vecdArcLength.back()) return -1.0;
  std::size_t c = m_vecdArcLength.size();
  while (c-- > 0) {
    if (m_vecdArcLength[c] == length) return static_cast<double>(c);
    if (m_vecdArcLength[c] < length) break;
  }
  const double tolerance = 1.0 / steps;
  double lo = static_cast<double>(c), hi = lo + 1.0;
  double mid = lo;
  // The length cubic runs through the cumulative lengths at both ends of the bracket, so the
  // bisection closes on the length; the bound only guards a cubic that is not monotone.
  for (int round = 0; round < 200; ++round) {
    mid = (lo + hi) / 2.0;
    const double value = LengthAt(mid);
    if (std::fabs(value - length) < tolerance) return mid;
    if (value <= length)
      lo = mid;
    else
      hi = mid;
  }
  return mid;
}

double CCardinalSpline3D::GetLength() const {
  return m_vecdArcLength.empty() ? -1.0 : m_vecdArcLength.back();
}

double CCardinalSpline3D::GetLengthAtParameter(double t) const {
  return m_vecdLengthCoef0.empty() ? -1.0 : LengthAt(t);
}

double CCardinalSpline3D::GetSegmentLength(int segment, int steps) const {
  if (segment < 0 || segment >= SegmentCount() || steps <= 0) return 0.0;
  double sum = 0.0;
  for (int k = 0; k <= steps; ++k)
    sum += GetTangent(segment + static_cast<double>(k) / steps).Length() / steps;
  return sum;
}

double CCardinalSpline3D::Deviation(double from, double to) const {
  if (from == to) return 0.0;
  const double top = m_tfParamMax - m_tfParamMin;
  auto clamp = [top](double v) { return v < 0 ? 0.0 : (v > top ? top : v); };
  from = clamp(from), to = clamp(to);
  const CVector3D<double> a = GetPoint(from), b = GetPoint(to), m = GetPoint((from + to) / 2.0);
  const CVector3D<double> chord = b - a;
  const double chord2 = chord.LengthSquared();
  if (chord2 == 0.0) return 1e-10;
  const double along = (m - a).Dot(chord) / chord2;
  const double deviation = (m - (a + chord * along)).Length();
  return deviation > 1e-10 ? deviation : 1e-10;
}

bool CCardinalSpline3D::Refine(double from, double to, double accuracy) {
  for (int round = 0; round < 1000; ++round) {
    if (!(Deviation(from, to) > accuracy)) break;
    to = (from + to) / 2.0;
  }
  const CVector3D<double> p = GetPoint(to);
  if (!m_vecv3ddSamples.empty() && p == m_vecv3ddSamples.back()) return false;
  m_vecv3ddSamples.push_back(p);
  return true;
}

double CCardinalSpline3D::FindParameterNearPointByScan(const CVector3D<double>& point) const {
  const double range = m_tfParamMax - m_tfParamMin;
  double best = (GetPoint(0.0) - point).LengthSquared();
  double result = 0.0;
  for (int k = 1; k <= 100 && best != 0.0; ++k) {
    const double t = range * k / 100.0;
    const double d = (GetPoint(t) - point).LengthSquared();
    if (d < best) best = d, result = t;
  }
  return result;
}

namespace {

// Bisection search shared by both splines; `distance2(t)` is the squared distance of the curve
// point at t from the query. Each segment's bracket closes to 1 / steps in at most steps rounds.
template <class Distance2>
double BisectNearest(int segments, double from, int steps, Distance2 distance2) {
  struct Pair {
    double parameter;
    double distance;
  };
  const double h = 1.0 / steps;
  std::vector<Pair> pairs(static_cast<std::size_t>(segments > 0 ? segments : 0),
                          Pair{steps / 10.0, steps * 10.0});
  const int first = from > 0 ? static_cast<int>(from) : 0;
  for (int i = first; i < segments; ++i) {
    double lo = i, hi = i + 1.0;
    Pair& pair = pairs[static_cast<std::size_t>(i)];
    for (int round = 0; round < steps && hi - lo > h; ++round) {
      const double dl = distance2(lo), dh = distance2(hi);
      if (dl == 0.0) return lo;
      if (dh == 0.0) return hi;
      if (dl < dh) {
        pair = {lo, dl};
        hi = (lo + hi) / 2.0;
      } else if (dh < dl) {
        pair = {hi, dh};
        lo = (lo + hi) / 2.0;
      } else {
        hi -= h;
        lo += h;
      }
    }
  }
  if (pairs.empty()) return 0.0;
  double smallest = -1.0;
  for (std::size_t i = static_cast<std::size_t>(first); i < pairs.size(); ++i)
    if (smallest < 0 || pairs[i].distance < smallest) smallest = pairs[i].distance;
  for (const Pair& pair : pairs)
    if (pair.distance == smallest) return pair.parameter;
  return pairs.back().parameter;
}

}  // namespace

double CCardinalSpline3D::FindParameterNearPoint(const CVector3D<double>& point,
                                                 double from) const {
  return BisectNearest(static_cast<int>(m_tfParamMax - m_tfParamMin), from, 100,
                       [&](double t) { return (GetPoint(t) - point).LengthSquared(); });
}

double CCardinalSpline3D::FindParameterNearPoint(const CVector3D<double>& point, double start,
                                                 int steps) const {
  const double range = m_tfParamMax - m_tfParamMin;
  if (start >= range) return range;
  return BisectNearest(static_cast<int>(range), start, steps,
                       [&](double t) { return (GetPoint(t) - point).LengthSquared(); });
}

void CCardinalSpline3D::Build(double accuracy, double tension) {
  m_tfAccuracy = accuracy;
  m_tfTension = tension;
  const std::size_t n = m_vecv3ddControlPoints.size();
  m_tfParamMax = n > 0 ? static_cast<double>(n - 1) : 0.0;
  m_tfParamMin = 0.0;
  if (n < 2) return;
  ClearTables();
  const auto& q = m_vecv3ddControlPoints;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Neighbours nb = SegmentNeighbours(i, n);
    AddSegment(q[nb.prev].x, q[nb.p0].x, q[nb.p1].x, q[nb.next].x, tension);
    AddSegment(q[nb.prev].y, q[nb.p0].y, q[nb.p1].y, q[nb.next].y, tension);
    AddSegment(q[nb.prev].z, q[nb.p0].z, q[nb.p1].z, q[nb.next].z, tension);
  }

  m_vecv3ddSamples.push_back(q.front());
  struct Ops {
    CCardinalSpline3D& s;
    int Segments() const { return s.SegmentCount(); }
    double Locate() const {
      const CVector3D<double>& last = s.m_vecv3ddSamples.back();
      const double t = s.FindParameterNearPoint(last, 0.0);
      return s.GetPoint(t) == last ? t : s.FindParameterNearPointByScan(last);
    }
    bool Refine(double from, double to) { return s.Refine(from, to, s.m_tfAccuracy); }
    void AppendAt(double t) {
      const CVector3D<double> p = s.GetPoint(t);
      if (p != s.m_vecv3ddSamples.back()) s.m_vecv3ddSamples.push_back(p);
    }
  } ops{*this};
  SampleSpline(ops, m_vecdSampleParams);

  m_vecdArcLength.push_back(0.0);
  for (int i = 0; i + 1 < static_cast<int>(n); ++i)
    m_vecdArcLength.push_back(m_vecdArcLength.back() + SegmentLength(i));
  BuildLengthCubic(m_vecdArcLength, tension, m_vecdLengthCoef0, m_vecdLengthCoef1,
                   m_vecdLengthCoef2, m_vecdLengthCoef3);
}

void CCardinalSpline3D::Calculate(double accuracy, double tension) {
  m_tfAccuracy = accuracy;
  m_tfTension = tension;
  const std::size_t n = m_vecv3ddControlPoints.size();
  m_tfParamMax = n > 0 ? static_cast<double>(n - 1) : 0.0;
  m_tfParamMin = 0.0;
  if (n < 2) return;
  ClearTables();
  const auto& q = m_vecv3ddControlPoints;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Neighbours nb = SegmentNeighbours(i, n);
    AddSegment(q[nb.prev].x, q[nb.p0].x, q[nb.p1].x, q[nb.next].x, tension);
    AddSegment(q[nb.prev].y, q[nb.p0].y, q[nb.p1].y, q[nb.next].y, tension);
    AddSegment(q[nb.prev].z, q[nb.p0].z, q[nb.p1].z, q[nb.next].z, tension);
  }

  m_vecv3ddSamples.push_back(q.front());
  if (n == 2) {
    m_vecv3ddSamples.push_back(q.back());
  } else {
    // The nearest parameter of the last sample: the bisection when it lands on the sample
    // exactly, else the best of 101 evenly spread parameters.
    const auto locate = [this](const CVector3D<double>& last) {
      double t = FindParameterNearPoint(last, 0.0, 100);
      if (GetPoint(t) == last) return t;
      t = 0.0;
      double best = (GetPoint(0.0) - last).LengthSquared();
      for (int k = 1; k <= 100; ++k) {
        const double candidate = k * m_tfParamMax * 0.01;
        const double d = (GetPoint(candidate) - last).LengthSquared();
        if (d < best) best = d, t = candidate;
      }
      return t;
    };
    for (std::size_t dd = 1; dd < n; ++dd) {
      const double d = static_cast<double>(dd);
      double previous = 0.0;
      for (int count = 0; count < 1000 && previous <= d; ++count) {
        const CVector3D<double> last = m_vecv3ddSamples.back();
        const double t = locate(last);
        if (t > d) {
          m_vecv3ddSamples.push_back(GetPoint(d));
          break;
        }
        double s = t >= previous ? t : (previous + d) / 2.0;
        if (s >= d) break;
        double e = d;
        for (int round = 0; round < 1000 && Deviation(s, e) > accuracy; ++round) e = (e + s) / 2.0;
        CVector3D<double> sample = GetPoint(e);
        if (sample == last) {
          // The halving came back to the last sample: take the control point's end instead.
          s = d;
          sample = GetPoint(d);
        }
        if (sample != last) m_vecv3ddSamples.push_back(sample);
        previous = s;
        if (s == d) break;
      }
    }
  }

  m_vecdArcLength.push_back(0.0);
  for (int i = 0; i + 1 < static_cast<int>(n); ++i)
    m_vecdArcLength.push_back(m_vecdArcLength.back() + GetSegmentLength(i, 1000));
  BuildLengthCubic(m_vecdArcLength, tension, m_vecdLengthCoef0, m_vecdLengthCoef1,
                   m_vecdLengthCoef2, m_vecdLengthCoef3);
}

// ---------------------------------------------------------------------------------------------
// CCardinalSplineND

int CCardinalSplineND::SegmentCount() const {
  return m_iDimension > 0 ? static_cast<int>(m_vecdCoef0.size() / static_cast<std::size_t>(m_iDimension))
                          : 0;
}

void CCardinalSplineND::Clear() {
  m_vecv3ddControlPoints.clear();
  m_vecvecdControlVectors.clear();
  m_tfParamMax = m_tfParamMin = 0.0;
  m_vecv3ddSamples.clear();
  m_vecdSampleRadii.clear();
  m_vecdSampleParams.clear();
  m_vecdArcLength.clear();
  m_vecdCoef0.clear(), m_vecdCoef1.clear(), m_vecdCoef2.clear(), m_vecdCoef3.clear();
  m_vecdLengthCoef0.clear(), m_vecdLengthCoef1.clear(), m_vecdLengthCoef2.clear(),
      m_vecdLengthCoef3.clear();
}

void CCardinalSplineND::AppendSegmentCoefficients(double pPrev, double p0, double p1,
                                                  double pNext, double factor) {
  AppendCoefficients(m_vecdCoef0, m_vecdCoef1, m_vecdCoef2, m_vecdCoef3, pPrev, p0, p1, pNext,
                     factor);
}

std::vector<double> CCardinalSplineND::Evaluate(double t) const {
  const std::size_t d = static_cast<std::size_t>(m_iDimension);
  std::vector<double> value(d, 0.0);
  const int segments = SegmentCount();
  if (segments == 0) {
    if (!m_vecvecdControlVectors.empty()) value = m_vecvecdControlVectors.front();
    value.resize(d, 0.0);
    return value;
  }
  int i = 0;
  double u = 0.0;
  Locate(t, segments, i, u);
  for (std::size_t k = 0; k < d; ++k)
    value[k] = Cubic(m_vecdCoef0, m_vecdCoef1, m_vecdCoef2, m_vecdCoef3,
                     static_cast<std::size_t>(i) * d + k, u);
  if (t < 0 && d > 0) value[0] = -value[0];
  return value;
}

std::vector<double> CCardinalSplineND::GetPoint(double t) const {
  std::vector<double> value = Evaluate(t);
  for (const std::vector<double>& control : m_vecvecdControlVectors)
    for (std::size_t k = 0; k < value.size() && k < control.size(); ++k)
      if (value[k] != control[k] && std::fabs(value[k] - control[k]) < 1e-6) value[k] = control[k];
  return value;
}

CVector3D<double> CCardinalSplineND::GetTangent(double t) const {
  if (m_iDimension < 3) return CVector3D<double>();
  return TangentOfFirstThree(m_vecdCoef1, m_vecdCoef2, m_vecdCoef3, static_cast<std::size_t>(std::max(0, SegmentCount())),
                             static_cast<std::size_t>(m_iDimension), t);
}

double CCardinalSplineND::SegmentLength(int i) const {
  if (i < 0 || i >= static_cast<int>(m_tfParamMax)) return 0.0;
  return RectangleLength(i, [this](double t) { return GetTangent(t); });
}

double CCardinalSplineND::ChordDeviation(double a, double b) const {
  if (a == b) return 0.0;
  const double top = m_tfParamMax - m_tfParamMin;
  auto clamp = [top](double v) { return v < 0 ? 0.0 : (v > top ? top : v); };
  a = clamp(a), b = clamp(b);
  const std::vector<double> p = GetPoint(a), q = GetPoint(b), m = GetPoint((a + b) / 2.0);
  double rr = 0.0, mr = 0.0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const double r = q[k] - p[k];
    rr += r * r;
    mr += (m[k] - p[k]) * r;
  }
  const double lambda = rr == 0.0 ? 0.0 : mr / rr;
  double deviation2 = 0.0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const double e = m[k] - (p[k] + lambda * (q[k] - p[k]));
    deviation2 += e * e;
  }
  const double deviation = std::sqrt(deviation2);
  return deviation > 1e-10 ? deviation : 1e-10;
}

bool CCardinalSplineND::AdvanceSample(double a, double b, double accuracy) {
  double e = ChordDeviation(a, b);
  for (int round = 0; round < 1000 && accuracy < e; ++round) {
    b = (a + b) / 2.0;
    e = ChordDeviation(a, b);
  }
  const std::vector<double> v = GetPoint(b);
  const CVector3D<double> p(v[0], v[1], v[2]);
  if (!m_vecv3ddSamples.empty() && (p - m_vecv3ddSamples.back()).LengthSquared() == 0.0)
    return false;
  m_vecv3ddSamples.push_back(p);
  m_vecdSampleRadii.push_back(v.size() > 3 ? v[3] : 0.0);
  return true;
}

double CCardinalSplineND::FindParameterNearPointByScan(const CVector3D<double>& point) const {
  auto distance2 = [&](double t) {
    const std::vector<double> v = GetPoint(t);
    return (CVector3D<double>(v[0], v[1], v[2]) - point).LengthSquared();
  };
  double best = distance2(0.0);
  double result = 0.0;
  if (best == 0.0) return 0.0;
  for (double t = 0.01; t <= m_tfParamMax; t += 0.01) {
    const double d = distance2(t);
    if (d < best) best = d, result = t;
  }
  return result;
}

double CCardinalSplineND::FindParameterNearPoint(const CVector3D<double>& point,
                                                 double from) const {
  return BisectNearest(static_cast<int>(m_tfParamMax - m_tfParamMin), from, 100, [&](double t) {
    const std::vector<double> v = GetPoint(t);
    return (CVector3D<double>(v[0], v[1], v[2]) - point).LengthSquared();
  });
}

void CCardinalSplineND::Build(double accuracy, double tension, std::vector<double>& radii) {
  m_iDimension = 4;
  m_tfAccuracy = accuracy;
  m_tfTension = tension;
  const std::size_t n = m_vecv3ddControlPoints.size();
  m_tfParamMax = n > 0 ? static_cast<double>(n - 1) : 0.0;
  m_tfParamMin = 0.0;
  m_vecv3ddSamples.clear();
  m_vecdSampleRadii.clear();
  m_vecdSampleParams.clear();
  m_vecdArcLength.clear();
  m_vecdCoef0.clear(), m_vecdCoef1.clear(), m_vecdCoef2.clear(), m_vecdCoef3.clear();
  m_vecdLengthCoef0.clear(), m_vecdLengthCoef1.clear(), m_vecdLengthCoef2.clear(),
      m_vecdLengthCoef3.clear();
  m_vecvecdControlVectors.clear();
  if (n == 0) {
    radii.clear();
    return;
  }
  // A control point without a radius of its own gets 1.
  auto radius = [&radii](std::size_t i) { return radii.empty() ? 1.0 : (i < radii.size() ? radii[i] : 1.0); };
  if (n == 1) {
    m_vecv3ddSamples.push_back(m_vecv3ddControlPoints[0]);
    m_vecdSampleRadii.push_back(radii.empty() ? 0.0 : radii[0]);
    const CVector3D<double>& p = m_vecv3ddControlPoints[0];
    m_vecvecdControlVectors.push_back({p.x, p.y, p.z, radii.empty() ? 0.0 : radii[0]});
    radii.clear();
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const CVector3D<double>& p = m_vecv3ddControlPoints[i];
    m_vecvecdControlVectors.push_back({p.x, p.y, p.z, radius(i)});
  }
  const auto& q = m_vecvecdControlVectors;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Neighbours nb = SegmentNeighbours(i, n);
    for (std::size_t k = 0; k < 4; ++k)
      AppendSegmentCoefficients(q[nb.prev][k], q[nb.p0][k], q[nb.p1][k], q[nb.next][k], tension);
  }

  m_vecv3ddSamples.push_back(m_vecv3ddControlPoints[0]);
  m_vecdSampleRadii.push_back(q[0][3]);
  if (n == 2) {
    m_vecv3ddSamples.push_back(m_vecv3ddControlPoints[1]);
    m_vecdSampleRadii.push_back(q[1][3]);
    m_vecdSampleParams = {0.0, 1.0};
  } else {
    struct Ops {
      CCardinalSplineND& s;
      int Segments() const { return s.SegmentCount(); }
      double Locate() const {
        const CVector3D<double>& last = s.m_vecv3ddSamples.back();
        const double t = s.FindParameterNearPoint(last, 0.0);
        const std::vector<double> v = s.GetPoint(t);
        return CVector3D<double>(v[0], v[1], v[2]) == last ? t
                                                           : s.FindParameterNearPointByScan(last);
      }
      bool Refine(double from, double to) { return s.AdvanceSample(from, to, s.m_tfAccuracy); }
      void AppendAt(double t) {
        const std::vector<double> v = s.GetPoint(t);
        const CVector3D<double> p(v[0], v[1], v[2]);
        if (p == s.m_vecv3ddSamples.back()) return;
        s.m_vecv3ddSamples.push_back(p);
        s.m_vecdSampleRadii.push_back(v[3]);
      }
    } ops{*this};
    SampleSpline(ops, m_vecdSampleParams);
  }

  m_vecdArcLength.push_back(0.0);
  for (int i = 0; i + 1 < static_cast<int>(n); ++i)
    m_vecdArcLength.push_back(m_vecdArcLength.back() + SegmentLength(i));
  BuildLengthCubic(m_vecdArcLength, tension, m_vecdLengthCoef0, m_vecdLengthCoef1,
                   m_vecdLengthCoef2, m_vecdLengthCoef3);
  radii.clear();
}
