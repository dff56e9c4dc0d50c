#include "geometry/CardinalSpline.h"

#include <algorithm>
#include <array>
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

// The position cubics of a 3D spline (three coefficients per segment) evaluated with the
// operations of CCardinalSpline3D::GetPoint and GetTangent, in the same order, so every result is
// the same to the last bit; the coefficient lists must outlive it and keep their size.
struct PositionCubics {
  const double *c0, *c1, *c2, *c3;
  int segments;

  double Value(std::size_t k, double u) const {
    return c0[k] + c1[k] * u + c2[k] * u * u + c3[k] * u * u * u;
  }
  double Slope(std::size_t k, double u) const {
    return c1[k] + 2.0 * c2[k] * u + 3.0 * c3[k] * u * u;
  }
  CVector3D<double> Point(double t) const {
    int i = 0;
    double u = 0.0;
    Locate(t, segments, i, u);
    const std::size_t k = static_cast<std::size_t>(i) * 3;
    CVector3D<double> p(Value(k, u), Value(k + 1, u), Value(k + 2, u));
    if (t < 0) p.x = -p.x;
    return p;
  }
  CVector3D<double> Tangent(double t) const {
    const double tau = std::fabs(t);
    const double whole = std::trunc(tau);
    if (whole >= static_cast<double>(segments)) return CVector3D<double>();
    const double u = tau - whole;
    const std::size_t k = static_cast<std::size_t>(whole) * 3;
    CVector3D<double> d(Slope(k, u), Slope(k + 1, u), Slope(k + 2, u));
    if (t < 0) d.y = -d.y;
    return d;
  }
};

// Distance from the chord of [from, to] (each end limited to [0, top]) to the curve point at the
// mean of the ends; at least 1e-10, 0 for from == to.
double ChordDeviation(const PositionCubics& curve, double top, double from, double to) {
  if (from == to) return 0.0;
  auto clamp = [top](double v) { return v < 0 ? 0.0 : (v > top ? top : v); };
  from = clamp(from), to = clamp(to);
  const CVector3D<double> a = curve.Point(from), b = curve.Point(to),
                          m = curve.Point((from + to) / 2.0);
  const CVector3D<double> chord = b - a;
  const double chord2 = chord.LengthSquared();
  if (chord2 == 0.0) return 1e-10;
  const double along = (m - a).Dot(chord) / chord2;
  const double deviation = (m - (a + chord * along)).Length();
  return deviation > 1e-10 ? deviation : 1e-10;
}

// Per segment an axis-aligned box that holds every point Point(t) evaluates for t in [i, i + 1]:
// the box of the segment's Bezier points (the curve lies in their hull) and of the next control
// point, widened by far more than the rounding of the evaluation. Kept coordinate by coordinate.
struct SegmentBoxes {
  std::vector<double> lo[3], hi[3];

  explicit SegmentBoxes(const PositionCubics& curve) {
    for (std::size_t c = 0; c < 3; ++c) {
      lo[c].resize(static_cast<std::size_t>(curve.segments));
      hi[c].resize(static_cast<std::size_t>(curve.segments));
    }
    for (int i = 0; i < curve.segments; ++i) {
      const auto at = static_cast<std::size_t>(i);
      for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t k = at * 3 + c;
        const double a0 = curve.c0[k], a1 = curve.c1[k], a2 = curve.c2[k], a3 = curve.c3[k];
        const double b[5] = {a0, a0 + a1 / 3.0, a0 + (2.0 * a1 + a2) / 3.0, a0 + a1 + a2 + a3,
                             i + 1 < curve.segments ? curve.c0[k + 3] : a0};
        double low = b[0], high = b[0];
        for (double v : b) low = std::min(low, v), high = std::max(high, v);
        const double slack = 1e-9 * (std::fabs(a0) + std::fabs(a1) + std::fabs(a2) +
                                     std::fabs(a3) + std::fabs(b[4])) +
                             1e-300;
        lo[c][at] = low - slack;
        hi[c][at] = high + slack;
      }
    }
  }

  // For segments first..first + count - 1 a lower bound of the squared distance from the point to
  // anything inside the segment's box, computed so that it never exceeds a squared distance
  // computed from a point inside the box (the roundings are monotonic). 0 inside the box; not a
  // number for coordinates that are not numbers, which skips nothing.
  void SquaredDistanceBounds(const CVector3D<double>& point, std::size_t first, std::size_t count,
                             double* bounds) const {
    const double q[3] = {point.x, point.y, point.z};
    for (std::size_t j = 0; j < count; ++j) bounds[j] = 0.0;
    for (std::size_t c = 0; c < 3; ++c) {
      const double* low = lo[c].data() + first;
      const double* high = hi[c].data() + first;
      for (std::size_t j = 0; j < count; ++j) {
        // At most one of the two is positive (low <= high).
        const double gap = std::max(low[j] - q[c], 0.0) + std::max(q[c] - high[j], 0.0);
        bounds[j] += gap * gap;
      }
    }
  }
};

// What one segment's bisection of the nearest-point search ends with: the nearer end of its last
// bracket (the initial pair when no comparison decided), or an end that hit the point.
struct BracketEnd {
  double parameter, distance;
  bool hit;
};

// The bisection of segment i: the bracket [i, i + 1] closes to 1 / steps in at most steps rounds;
// a bracket end at distance 0 ends the search. Each distance is computed once.
template <class Distance2>
BracketEnd BisectSegment(int i, int steps, const BracketEnd& unset, Distance2 distance2) {
  const double h = 1.0 / steps;
  double lo = i, hi = i + 1.0;
  double dl = 0.0, dh = 0.0;
  bool haveLo = false, haveHi = false;
  BracketEnd best = unset;
  for (int round = 0; round < steps && hi - lo > h; ++round) {
    if (!haveLo) dl = distance2(lo), haveLo = true;
    if (!haveHi) dh = distance2(hi), haveHi = true;
    if (dl == 0.0) return {lo, 0.0, true};
    if (dh == 0.0) return {hi, 0.0, true};
    if (dl < dh) {
      best = {lo, dl, false};
      hi = (lo + hi) / 2.0;
      haveHi = false;
    } else if (dh < dl) {
      best = {hi, dh, false};
      lo = (lo + hi) / 2.0;
      haveLo = false;
    } else {
      hi -= h;
      lo += h;
      haveLo = haveHi = false;
    }
  }
  return best;
}

// The answer of the segment-by-segment bisection (every segment from (int)start on bisected, the
// first hit in segment order returned at once, else the first segment with the smallest distance;
// segments before start count with the initial pair steps / 10, steps * 10), found by bisecting
// one segment first (guess, the segment the caller expects the point on, or else the one whose
// box lies nearest) and then only the segments whose boxes could hold a point as near as the best
// found: a skipped segment can neither hit nor tie.
double NearestOnSegments(const PositionCubics& curve, const SegmentBoxes& boxes,
                         const CVector3D<double>& point, double start, int steps, int guess,
                         std::vector<BracketEnd>& ends, std::vector<double>& bounds) {
  const int segments = curve.segments;
  if (segments <= 0) return 0.0;
  const BracketEnd unset{steps / 10.0, steps * 10.0, false};
  const int first = start > 0 ? static_cast<int>(start) : 0;
  if (first >= segments) return unset.parameter;
  const auto distance2 = [&](double t) { return (curve.Point(t) - point).LengthSquared(); };
  const std::size_t count = static_cast<std::size_t>(segments - first);
  bounds.resize(count);
  boxes.SquaredDistanceBounds(point, static_cast<std::size_t>(first), count, bounds.data());
  std::size_t nearest = 0;
  if (guess >= first && guess < segments) {
    nearest = static_cast<std::size_t>(guess - first);
  } else {
    for (std::size_t j = 1; j < count; ++j)
      if (bounds[j] < bounds[nearest]) nearest = j;
  }
  ends.assign(count, unset);
  ends[nearest] = BisectSegment(first + static_cast<int>(nearest), steps, unset, distance2);
  double best = ends[nearest].distance;
  // After a hit only an earlier hit can change the answer.
  const std::size_t last = ends[nearest].hit ? nearest : count;
  for (std::size_t j = 0; j < last; ++j) {
    if (j == nearest) continue;
    if (best < unset.distance && bounds[j] > best) {
      ends[j].distance = bounds[j];
      ends[j].parameter = -1.0;
      continue;
    }
    ends[j] = BisectSegment(first + static_cast<int>(j), steps, unset, distance2);
    best = std::min(best, ends[j].distance);
  }
  for (std::size_t j = 0; j < last; ++j)
    if (ends[j].hit) return ends[j].parameter;
  if (last < count) return ends[last].parameter;
  double smallest = ends[0].distance;
  for (const BracketEnd& end : ends) smallest = std::min(smallest, end.distance);
  if (first > 0 && smallest == unset.distance) return unset.parameter;
  for (const BracketEnd& end : ends)
    if (end.distance == smallest) return end.parameter;
  return unset.parameter;
}

PositionCubics CubicsOf(const CCardinalSpline3D& s) {
  return {s.m_vecdCoef0.data(), s.m_vecdCoef1.data(), s.m_vecdCoef2.data(), s.m_vecdCoef3.data(),
          static_cast<int>(s.m_vecdCoef0.size() / 3)};
}

// k / steps for k = 0..steps - 1 (the sampler's 1000 steps kept once).
const double* StepFractions(int steps, std::vector<double>& scratch) {
  const auto fill = [](int count, std::vector<double>& out) {
    out.resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
      out[static_cast<std::size_t>(k)] = static_cast<double>(k) / count;
  };
  if (steps == 1000) {
    static const std::vector<double> thousand = [&fill] {
      std::vector<double> v;
      fill(1000, v);
      return v;
    }();
    return thousand.data();
  }
  fill(steps, scratch);
  return scratch.data();
}

// The tangent-length sums of up to kLanes segments side by side, one segment per lane: lane g
// adds |dP/dt| / steps at whole[g] + k / steps for k = 0..steps - 1 in the order of k. The caller
// makes sure every such parameter lies in [whole[g], whole[g] + 1), so that the segment and local
// parameter are the ones Tangent finds; unused lanes hold zero coefficients.
constexpr int kLanes = 8;
struct LaneCoefficients {
  alignas(64) double whole[kLanes];
  alignas(64) double slope[9][kLanes];  // c1, c2, c3 of x, then of y, then of z
};

// With kFused the division by steps is the quotient of a multiplication by the rounded
// reciprocal, corrected twice with fused multiply-adds: the first correction makes it faithful,
// the second then gives the correctly rounded quotient (Markstein's theorem), the same bits as
// the division. That holds while the remainders do not underflow and the lengths are finite, so
// a group with a length in (0, 2^-900) or a sum that is not finite reports failure and is summed
// again with the division.
template <bool kFused, int kWidth>
[[gnu::always_inline]] inline bool TangentLengthSums(const LaneCoefficients& lanes,
                                                    const double* fractions, int steps,
                                                    double* sums) {
  const double divisor = steps;
  const double reciprocal = 1.0 / divisor;
  double s[kLanes] = {}, smallest[kLanes];
  for (double& v : smallest) v = 1.0;
  for (int k = 0; k < steps; ++k) {
    const double f = fractions[k];
    for (int g = 0; g < kWidth; ++g) {
      const double w = lanes.whole[g];
      const double u = (w + f) - w;
      const double* c = &lanes.slope[0][0];
      const double x = c[0 * kLanes + g] + 2.0 * c[1 * kLanes + g] * u +
                       3.0 * c[2 * kLanes + g] * u * u;
      const double y = c[3 * kLanes + g] + 2.0 * c[4 * kLanes + g] * u +
                       3.0 * c[5 * kLanes + g] * u * u;
      const double z = c[6 * kLanes + g] + 2.0 * c[7 * kLanes + g] * u +
                       3.0 * c[8 * kLanes + g] * u * u;
      const double length = std::sqrt(x * x + y * y + z * z);
      if constexpr (kFused) {
        smallest[g] = std::min(smallest[g], length == 0.0 ? 1.0 : length);
        const double q0 = length * reciprocal;
        const double q1 = std::fma(std::fma(-q0, divisor, length), reciprocal, q0);
        s[g] += std::fma(std::fma(-q1, divisor, length), reciprocal, q1);
      } else {
        s[g] += length / divisor;
      }
    }
  }
  bool exact = true;
  for (int g = 0; g < kWidth; ++g) {
    sums[g] = s[g];
    if (kFused && !(std::isfinite(s[g]) && smallest[g] >= 0x1p-900)) exact = false;
  }
  return exact;
}

// The same loop built for the wider vector units (with fused multiply-adds); square root,
// division and fused operations round the same in every width, and nothing is contracted
// implicitly, so every build gives the same sums.
using SumsFunction = void (*)(const LaneCoefficients&, const double*, int, int, double*);
[[gnu::target("avx2,fma")]] void TangentLengthSumsAvx2(const LaneCoefficients& lanes,
                                                       const double* fractions, int steps,
                                                       int group, double* sums) {
  // Groups of four segments or fewer take the lower half of the lanes.
  if (group <= kLanes / 2) {
    if (!TangentLengthSums<true, kLanes / 2>(lanes, fractions, steps, sums))
      TangentLengthSums<false, kLanes / 2>(lanes, fractions, steps, sums);
  } else if (!TangentLengthSums<true, kLanes>(lanes, fractions, steps, sums)) {
    TangentLengthSums<false, kLanes>(lanes, fractions, steps, sums);
  }
}
[[gnu::target("avx512f")]] void TangentLengthSumsAvx512(const LaneCoefficients& lanes,
                                                        const double* fractions, int steps,
                                                        int group, double* sums) {
  if (group <= kLanes / 2) {
    TangentLengthSumsAvx2(lanes, fractions, steps, group, sums);
  } else if (!TangentLengthSums<true, kLanes>(lanes, fractions, steps, sums)) {
    TangentLengthSums<false, kLanes>(lanes, fractions, steps, sums);
  }
}
void TangentLengthSumsBase(const LaneCoefficients& lanes, const double* fractions, int steps,
                           int, double* sums) {
  TangentLengthSums<false, kLanes>(lanes, fractions, steps, sums);
}
SumsFunction ChooseTangentLengthSums() {
  if (__builtin_cpu_supports("avx512f")) return TangentLengthSumsAvx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return TangentLengthSumsAvx2;
  return TangentLengthSumsBase;
}

// GetSegmentLength(i, steps) for segments first..first + count - 1 into lengths: per segment the
// sum over k = 0..steps of |Tangent(i + k / steps)| / steps, added in the order of k.
void SegmentLengths(const PositionCubics& curve, int first, int count, int steps,
                    double* lengths) {
  static const SumsFunction sums_of = ChooseTangentLengthSums();
  std::vector<double> scratch;
  const double* fractions = StepFractions(steps, scratch);
  for (int g0 = 0; g0 < count; g0 += kLanes) {
    const int group = std::min(kLanes, count - g0);
    LaneCoefficients lanes = {};
    bool inside[kLanes] = {};
    for (int g = 0; g < group; ++g) {
      const int i = first + g0 + g;
      const double whole = i;
      // The largest fraction must not round the parameter up into the next segment.
      inside[g] = whole + fractions[steps - 1] < whole + 1.0;
      if (!inside[g]) continue;
      lanes.whole[g] = whole;
      for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t k = static_cast<std::size_t>(i) * 3 + c;
        lanes.slope[3 * c][g] = curve.c1[k];
        lanes.slope[3 * c + 1][g] = curve.c2[k];
        lanes.slope[3 * c + 2][g] = curve.c3[k];
      }
    }
    double sums[kLanes];
    sums_of(lanes, fractions, steps, group, sums);
    for (int g = 0; g < group; ++g) {
      const int i = first + g0 + g;
      if (!inside[g]) {
        sums[g] = 0.0;
        for (int k = 0; k < steps; ++k)
          sums[g] += curve.Tangent(i + static_cast<double>(k) / steps).Length() / steps;
      }
      sums[g] += curve.Tangent(i + static_cast<double>(steps) / steps).Length() / steps;
      lengths[g0 + g] = sums[g];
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
  return CubicsOf(*this).Point(t);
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
  double length = 0.0;
  SegmentLengths(CubicsOf(*this), segment, 1, steps, &length);
  return length;
}

double CCardinalSpline3D::Deviation(double from, double to) const {
  return ChordDeviation(CubicsOf(*this), m_tfParamMax - m_tfParamMin, from, to);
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
  const PositionCubics curve = CubicsOf(*this);
  // The bisection walks the parameter range, the coefficients may hold another count.
  if (curve.segments != static_cast<int>(range))
    return BisectNearest(static_cast<int>(range), start, steps,
                         [&](double t) { return (GetPoint(t) - point).LengthSquared(); });
  const SegmentBoxes boxes(curve);
  std::vector<BracketEnd> ends;
  std::vector<double> bounds;
  return NearestOnSegments(curve, boxes, point, start, steps, -1, ends, bounds);
}

bool CCardinalSpline3D::SetUpSegments(double accuracy, double tension) {
  m_tfAccuracy = accuracy;
  m_tfTension = tension;
  const std::size_t n = m_vecv3ddControlPoints.size();
  m_tfParamMax = n > 0 ? static_cast<double>(n - 1) : 0.0;
  m_tfParamMin = 0.0;
  if (n < 2) return false;
  ClearTables();
  const auto& q = m_vecv3ddControlPoints;
  for (auto* c : {&m_vecdCoef0, &m_vecdCoef1, &m_vecdCoef2, &m_vecdCoef3}) c->reserve(3 * (n - 1));
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Neighbours nb = SegmentNeighbours(i, n);
    AddSegment(q[nb.prev].x, q[nb.p0].x, q[nb.p1].x, q[nb.next].x, tension);
    AddSegment(q[nb.prev].y, q[nb.p0].y, q[nb.p1].y, q[nb.next].y, tension);
    AddSegment(q[nb.prev].z, q[nb.p0].z, q[nb.p1].z, q[nb.next].z, tension);
  }
  return true;
}

void CCardinalSpline3D::Build(double accuracy, double tension) {
  if (!SetUpSegments(accuracy, tension)) return;
  const std::size_t n = m_vecv3ddControlPoints.size();
  const auto& q = m_vecv3ddControlPoints;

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
  if (!CalculateSamples(accuracy, tension)) return;
  const int segments = SegmentCount();
  std::vector<double> lengths(static_cast<std::size_t>(segments));
  SegmentLengths(CubicsOf(*this), 0, segments, 1000, lengths.data());
  m_vecdArcLength.reserve(m_vecv3ddControlPoints.size());
  m_vecdArcLength.push_back(0.0);
  for (double length : lengths) m_vecdArcLength.push_back(m_vecdArcLength.back() + length);
  BuildLengthCubic(m_vecdArcLength, tension, m_vecdLengthCoef0, m_vecdLengthCoef1,
                   m_vecdLengthCoef2, m_vecdLengthCoef3);
}

bool CCardinalSpline3D::CalculateSamples(double accuracy, double tension) {
  if (!SetUpSegments(accuracy, tension)) return false;
  const std::size_t n = m_vecv3ddControlPoints.size();
  const auto& q = m_vecv3ddControlPoints;
  const PositionCubics curve = CubicsOf(*this);
  const int segments = curve.segments;

  m_vecv3ddSamples.reserve(2 * n);
  m_vecv3ddSamples.push_back(q.front());
  if (n == 2) {
    m_vecv3ddSamples.push_back(q.back());
  } else {
    const SegmentBoxes boxes(curve);
    std::vector<BracketEnd> ends;
    std::vector<double> bounds;
    // The nearest parameter of the last sample: the bisection when it lands on the sample
    // exactly, else the best of 101 evenly spread parameters (their points computed once, when
    // first needed).
    std::array<double, 101> coarse;
    std::array<CVector3D<double>, 101> coarsePoints;
    bool coarseReady = false;
    // The parameter the last sample was taken at: the segment that ends or holds it is searched
    // first (a control point is found at the first comparison of the segment that ends there).
    double lastAt = 0.0;
    const auto locate = [&](const CVector3D<double>& last) {
      const double whole = std::trunc(lastAt);
      const int guess = std::min(static_cast<int>(whole) - (whole == lastAt && lastAt > 0 ? 1 : 0),
                                 segments - 1);
      const double t = NearestOnSegments(curve, boxes, last, 0.0, 100, guess, ends, bounds);
      if (curve.Point(t) == last) return t;
      if (!coarseReady) {
        coarse[0] = 0.0;
        for (int k = 1; k <= 100; ++k)
          coarse[static_cast<std::size_t>(k)] = k * m_tfParamMax * 0.01;
        for (std::size_t k = 0; k < coarse.size(); ++k) coarsePoints[k] = curve.Point(coarse[k]);
        coarseReady = true;
      }
      std::size_t nearest = 0;
      double best = (coarsePoints[0] - last).LengthSquared();
      for (std::size_t k = 1; k < coarse.size(); ++k) {
        const double d = (coarsePoints[k] - last).LengthSquared();
        if (d < best) best = d, nearest = k;
      }
      return coarse[nearest];
    };
    const double top = m_tfParamMax - m_tfParamMin;
    for (std::size_t dd = 1; dd < n; ++dd) {
      const double d = static_cast<double>(dd);
      double previous = 0.0;
      for (int count = 0; count < 1000 && previous <= d; ++count) {
        const CVector3D<double> last = m_vecv3ddSamples.back();
        const double t = locate(last);
        if (t > d) {
          m_vecv3ddSamples.push_back(curve.Point(d));
          lastAt = d;
          break;
        }
        double s = t >= previous ? t : (previous + d) / 2.0;
        if (s >= d) break;
        double e = d;
        for (int round = 0; round < 1000 && ChordDeviation(curve, top, s, e) > accuracy; ++round)
          e = (e + s) / 2.0;
        CVector3D<double> sample = curve.Point(e);
        if (sample == last) {
          // The halving came back to the last sample: take the control point's end instead.
          s = d;
          e = d;
          sample = curve.Point(d);
        }
        if (sample != last) m_vecv3ddSamples.push_back(sample), lastAt = e;
        previous = s;
        if (s == d) break;
      }
    }
  }
  return true;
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
  m_snapOrder.clear();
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

std::vector<double> CCardinalSplineND::EvaluateCubics(double t) const {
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

void CCardinalSplineND::BuildSnapOrder() {
  m_snapOrder.clear();
  // Values that do not order (not a number) leave snapping to the plain walk.
  for (const std::vector<double>& control : m_vecvecdControlVectors)
    for (double c : control)
      if (std::isnan(c)) return;
  m_snapOrder.assign(static_cast<std::size_t>(std::max(m_iDimension, 0)), {});
  for (std::size_t k = 0; k < m_snapOrder.size(); ++k) {
    std::vector<std::pair<double, std::size_t>>& order = m_snapOrder[k];
    for (std::size_t j = 0; j < m_vecvecdControlVectors.size(); ++j)
      if (k < m_vecvecdControlVectors[j].size()) order.emplace_back(m_vecvecdControlVectors[j][k], j);
    std::sort(order.begin(), order.end());
  }
}

std::vector<double> CCardinalSplineND::GetPoint(double t) const {
  std::vector<double> value = EvaluateCubics(t);
  const std::size_t n = m_vecvecdControlVectors.size();
  bool indexed = m_snapOrder.size() >= value.size();
  for (std::size_t k = 0; indexed && k < value.size(); ++k) indexed = m_snapOrder[k].size() == n;
  if (!indexed) {
    for (const std::vector<double>& control : m_vecvecdControlVectors)
      for (std::size_t k = 0; k < value.size() && k < control.size(); ++k)
        if (value[k] != control[k] && std::fabs(value[k] - control[k]) < 1e-6) value[k] = control[k];
    return value;
  }
  // The same as testing the control vectors in order: each step takes the first later control
  // value within 1e-6 of the value as it stands.
  for (std::size_t k = 0; k < value.size(); ++k) {
    const std::vector<std::pair<double, std::size_t>>& order = m_snapOrder[k];
    double v = value[k];
    std::size_t from = 0;
    for (;;) {
      std::size_t best = n;
      double bestValue = v;
      for (auto it = std::lower_bound(order.begin(), order.end(), std::make_pair(v - 2e-6, std::size_t{0}));
           it != order.end() && it->first <= v + 2e-6; ++it)
        if (it->second >= from && it->second < best && it->first != v && std::fabs(v - it->first) < 1e-6)
          best = it->second, bestValue = it->first;
      if (best == n) break;
      v = bestValue;
      from = best + 1;
    }
    value[k] = v;
  }
  return value;
}

CVector3D<double> CCardinalSplineND::GetTangent(double t) const {
  if (m_iDimension < 3) return CVector3D<double>();
  return TangentOfFirstThree(m_vecdCoef1, m_vecdCoef2, m_vecdCoef3, static_cast<std::size_t>(std::max(0, SegmentCount())),
                             static_cast<std::size_t>(m_iDimension), t);
}

double CCardinalSplineND::SegmentLength(int i) const {
  if (i < 0 || i >= static_cast<int>(m_tfParamMax)) return 0.0;
  if (m_iDimension < 3) return RectangleLength(i, [this](double t) { return GetTangent(t); });
  // GetTangent's arithmetic on the coefficients directly, the same sum in the same order: the
  // first 1000 parameters lie in segment i, the last is the next segment's start (or past the
  // end). The tangent lengths are found first so that their loop vectorises.
  const std::size_t segments = static_cast<std::size_t>(std::max(0, SegmentCount()));
  const std::size_t stride = static_cast<std::size_t>(m_iDimension);
  const double *c1 = m_vecdCoef1.data(), *c2 = m_vecdCoef2.data(), *c3 = m_vecdCoef3.data();
  const auto slope = [&](std::size_t k, double u) { return c1[k] + 2.0 * c2[k] * u + 3.0 * c3[k] * u * u; };
  std::array<double, 1001> lengths;
  const double base = i;
  const std::size_t k = static_cast<std::size_t>(i) * stride;
  const double a1 = c1[k], a2 = c2[k], a3 = c3[k], b1 = c1[k + 1], b2 = c2[k + 1], b3 = c3[k + 1],
               d1 = c1[k + 2], d2 = c2[k + 2], d3 = c3[k + 2];
  for (int j = 0; j < 1000; ++j) {
    const double u = (base + j * 0.001) - base;
    const double x = a1 + 2.0 * a2 * u + 3.0 * a3 * u * u;
    const double y = b1 + 2.0 * b2 * u + 3.0 * b3 * u * u;
    const double z = d1 + 2.0 * d2 * u + 3.0 * d3 * u * u;
    lengths[static_cast<std::size_t>(j)] = std::sqrt(x * x + y * y + z * z);
  }
  {
    const double t = base + 1000 * 0.001;
    const double whole = std::trunc(t);
    double length = 0.0;
    if (whole < static_cast<double>(segments)) {
      const double u = t - whole;
      const std::size_t next = static_cast<std::size_t>(whole) * stride;
      length = CVector3D<double>(slope(next, u), slope(next + 1, u), slope(next + 2, u)).Length();
    }
    lengths[1000] = length;
  }
  double sum = 0.0;
  for (double length : lengths) sum += length * 0.001;
  return sum;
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

namespace {

// Per segment of a multi-component spline, a box around every point GetPoint can give for a
// parameter in [i, i + 1] (x, y, z): the Bezier hull of the cubic, grown by the rounding of its
// evaluation and by how far snapping to control values can move a value.
struct SnappedSegmentBoxes {
  std::vector<std::array<double, 6>> boxes;  // low x, y, z, high x, y, z

  SnappedSegmentBoxes(const std::vector<double>& c0, const std::vector<double>& c1,
                      const std::vector<double>& c2, const std::vector<double>& c3,
                      std::size_t stride, std::size_t segments, std::size_t controls) {
    boxes.resize(segments);
    for (std::size_t i = 0; i < segments; ++i) {
      for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t k = i * stride + c;
        const double a0 = c0[k], a1 = c1[k], a2 = c2[k], a3 = c3[k];
        // The next segment's start stands for the parameter i + 1.
        const double b[5] = {a0, a0 + a1 / 3.0, a0 + (2.0 * a1 + a2) / 3.0, a0 + a1 + a2 + a3,
                             i + 1 < segments ? c0[k + stride] : a0};
        double low = b[0], high = b[0];
        for (double v : b) low = std::min(low, v), high = std::max(high, v);
        const double slack = 1e-9 * (std::fabs(a0) + std::fabs(a1) + std::fabs(a2) + std::fabs(a3) +
                                     std::fabs(b[4])) +
                             2e-6 * static_cast<double>(controls + 1) + 1e-100;
        boxes[i][c] = low - slack;
        boxes[i][c + 3] = high + slack;
      }
    }
  }

  // False only when the point lies outside segment i's box (not a number: true).
  bool MayHold(std::size_t i, const CVector3D<double>& p) const {
    const std::array<double, 6>& b = boxes[i];
    const double q[3] = {p.x, p.y, p.z};
    for (std::size_t c = 0; c < 3; ++c)
      if (q[c] < b[c] || q[c] > b[c + 3]) return false;
    return true;
  }
};

}  // namespace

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
  m_snapOrder.clear();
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
    BuildSnapOrder();
    radii.clear();
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const CVector3D<double>& p = m_vecv3ddControlPoints[i];
    m_vecvecdControlVectors.push_back({p.x, p.y, p.z, radius(i)});
  }
  BuildSnapOrder();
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
    const SnappedSegmentBoxes boxes(m_vecdCoef0, m_vecdCoef1, m_vecdCoef2, m_vecdCoef3, 4,
                                    static_cast<std::size_t>(SegmentCount()), n);
    struct Ops {
      CCardinalSplineND& s;
      const SnappedSegmentBoxes& boxes;
      int Segments() const { return s.SegmentCount(); }
      // The bisection of FindParameterNearPoint from 0 up to its first exact hit, skipping the
      // segments whose box leaves the point out (they cannot hit it exactly); without a hit,
      // FindParameterNearPoint itself.
      double Exact(const CVector3D<double>& last) const {
        const int segments = static_cast<int>(s.m_tfParamMax - s.m_tfParamMin);
        const int steps = 100;
        const double h = 1.0 / steps;
        const auto distance2 = [&](double t) {
          const std::vector<double> v = s.GetPoint(t);
          return (CVector3D<double>(v[0], v[1], v[2]) - last).LengthSquared();
        };
        for (int i = 0; i < segments; ++i) {
          if (static_cast<std::size_t>(i) < boxes.boxes.size() &&
              !boxes.MayHold(static_cast<std::size_t>(i), last))
            continue;
          double lo = i, hi = i + 1.0;
          for (int round = 0; round < steps && hi - lo > h; ++round) {
            const double dl = distance2(lo), dh = distance2(hi);
            if (dl == 0.0) return lo;
            if (dh == 0.0) return hi;
            if (dl < dh) {
              hi = (lo + hi) / 2.0;
            } else if (dh < dl) {
              lo = (lo + hi) / 2.0;
            } else {
              hi -= h;
              lo += h;
            }
          }
        }
        return s.FindParameterNearPoint(last, 0.0);
      }
      double Locate() const {
        const CVector3D<double>& last = s.m_vecv3ddSamples.back();
        const double t = Exact(last);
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
    } ops{*this, boxes};
    SampleSpline(ops, m_vecdSampleParams);
  }

  m_vecdArcLength.push_back(0.0);
  for (int i = 0; i + 1 < static_cast<int>(n); ++i)
    m_vecdArcLength.push_back(m_vecdArcLength.back() + SegmentLength(i));
  BuildLengthCubic(m_vecdArcLength, tension, m_vecdLengthCoef0, m_vecdLengthCoef1,
                   m_vecdLengthCoef2, m_vecdLengthCoef3);
  radii.clear();
}
