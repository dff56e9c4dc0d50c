/*
 * Maintains a polyline together with its segment lengths and answers position, length, tangent and
 * nearest-point queries on it. Length k belongs to the segment from point k to point k + 1, so n
 * points go with n - 1 lengths, and Add and Remove update both lists together. Curve parameters
 * count in points: 2.25 lies a quarter of the way from point 2 to point 3, and values outside the
 * curve are clamped to its ends.
 */
#include "geometry/SplineCurve.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

// The index is signed so that a result such as n - 1 on an empty curve is caught as negative
// instead of wrapping to a huge subscript.
template <class T>
const typename CSplineCurve<T>::Point& CSplineCurve<T>::At(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(m_vecPoints.size()))
    throw std::out_of_range("invalid vector subscript");
  return m_vecPoints[static_cast<std::size_t>(index)];
}

template <class T>
void CLineApproximation<T>::Log(const std::string& operation) {
  if (m_bRecordOperation) m_vecstrOperation.push_back(operation);
}

template <class T>
void CLineApproximation<T>::Clear() {
  Log("Clear");
  m_vecPoints.clear();
  m_vecdLength.clear();
}

template <class T>
bool CLineApproximation<T>::Add(int index, const Point& point) {
  const std::int64_t n = Count();
  if (n == 0) {
    Log("AddInitial");
    m_vecPoints.push_back(point);
    m_vecdLength.clear();
    return true;
  }
  // A negative index means the head, and one past the end means the tail, so no index is refused
  // for its range.
  std::int64_t d = index > 0 ? index : 0;
  if (d >= n) d = n;
  // A point equal to either future neighbour is refused, because it would create a segment of
  // length zero, by which NearestPoint would divide.
  if (d > 0 && (point - At(d - 1)).LengthSquared() == 0) return false;
  if (d < n && (point - At(d)).LengthSquared() == 0) return false;

  if (d == 0) {
    Log("AddHead");
    m_vecPoints.insert(m_vecPoints.begin(), point);
    m_vecdLength.insert(m_vecdLength.begin(), Distance(0, 1));
  } else if (n == 1 || d == n) {
    Log("AddTail");
    m_vecPoints.push_back(point);
    m_vecdLength.push_back(Distance(n, n - 1));
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "AddAt%d", static_cast<int>(d));
    Log(text);
    m_vecPoints.insert(m_vecPoints.begin() + d, point);
    // The new point splits segment d - 1. With points at 0 and 10 on a line, adding 4 at index 1
    // turns the length 10 into 4 and 6. Distances are taken after the insertion, so the indices
    // are the new ones.
    m_vecdLength[static_cast<std::size_t>(d - 1)] = Distance(d, d - 1);
    m_vecdLength.insert(m_vecdLength.begin() + d, Distance(d + 1, d));
  }
  return true;
}

template <class T>
bool CLineApproximation<T>::Remove(int index) {
  const std::int64_t n = Count();
  if (index < 0 || index >= n || n == 0) return false;
  if (n == 1) {
    Log("Clear");
    m_vecPoints.clear();
    m_vecdLength.clear();
    return true;
  }
  if (index == 0) {
    Log("RemoveHead");
    m_vecdLength.erase(m_vecdLength.begin());
    m_vecPoints.erase(m_vecPoints.begin());
    return true;
  }
  if (index == n - 1) {
    Log("RemoveTail");
    m_vecdLength.erase(m_vecdLength.begin() + (n - 2));
    m_vecPoints.erase(m_vecPoints.begin() + (n - 1));
    return true;
  }
  char text[32];
  std::snprintf(text, sizeof text, "RemoveAt%d", index);
  Log(text);
  // Drops the segment behind the point, then the one before it is measured again across the gap:
  // lengths 4 and 6 on a straight line become 10.
  m_vecdLength.erase(m_vecdLength.begin() + index);
  m_vecPoints.erase(m_vecPoints.begin() + index);
  m_vecdLength[static_cast<std::size_t>(index - 1)] = Distance(index, index - 1);
  // The two points that became neighbours may coincide: drop the second one as well.
  if ((At(index) - At(index - 1)).LengthSquared() == 0) return this->Remove(index);
  return true;
}

template <class T>
typename CLineApproximation<T>::Point CLineApproximation<T>::PointAt(double parameter) const {
  const std::int64_t n = Count();
  const double last = static_cast<double>(n - 1);
  if (parameter > last) parameter = last;
  if (parameter < 0) parameter = 0;
  const std::int64_t i = static_cast<std::int64_t>(std::floor(parameter));
  // The last point has no segment after it to interpolate on. An empty curve does not stop here;
  // the access below throws out_of_range.
  if (i == n - 1) return At(n - 1);
  const T f = static_cast<T>(parameter - static_cast<double>(i));
  return At(i) * (1 - f) + At(i + 1) * f;
}

template <class T>
double CLineApproximation<T>::LengthBetween(double a, double b) const {
  const std::int64_t n = Count();
  if (n == 0) return 0.0;
  const double last = static_cast<double>(n - 1);
  auto clamp = [last](double v) { return v < 0 ? 0.0 : (v > last ? last : v); };
  const double s = clamp(a < b ? a : b);
  const double e = clamp(a < b ? b : a);
  const std::int64_t i = static_cast<std::int64_t>(std::floor(s));
  const std::int64_t j = static_cast<std::int64_t>(std::floor(e));
  // At the last point the fraction is forced to zero, as no length exists for a segment starting
  // there.
  const double fs = i == n - 1 ? 0.0 : s - static_cast<double>(i);
  const double fe = j == n - 1 ? 0.0 : e - static_cast<double>(j);
  double sum = 0.0;
  // Adds whole segments from i up to j, then removes the part before s and adds the part up to e.
  // With lengths 4 and 6, from 0.5 to 1.5: 4 - 2 + 3 = 5.
  for (std::int64_t k = i; k < j; ++k) sum += m_vecdLength.at(static_cast<std::size_t>(k));
  if (i != n - 1) sum -= fs * m_vecdLength.at(static_cast<std::size_t>(i));
  if (j != n - 1) sum += fe * m_vecdLength.at(static_cast<std::size_t>(j));
  return sum;
}

template <class T>
typename CLineApproximation<T>::Point CLineApproximation<T>::TangentAt(double parameter) const {
  const std::int64_t n = Count();
  if (n < 2) return Point();
  const double last = static_cast<double>(n - 1);
  if (parameter > last) parameter = last;
  if (parameter < 0) parameter = 0;
  const std::int64_t i = static_cast<std::int64_t>(std::floor(parameter));
  const double f = i == n - 1 ? 0.0 : parameter - static_cast<double>(i);
  if (i == 0 && f == 0) return At(1) - At(0);
  if (i == n - 1) return At(n - 1) - At(n - 2);
  // On an inner point, averages the two adjoining segments: for points at 0, 4 and 10 on a line
  // the result at 1 is 5. The tangent is not normalised.
  if (f == 0) return (At(i + 1) - At(i - 1)) * static_cast<T>(0.5);
  return (At(i + 1) - At(i)) * static_cast<T>(0.5);
}

template <class T>
typename CLineApproximation<T>::Point CLineApproximation<T>::NearestPoint(const Point& query,
                                                                          double& distance) const {
  const std::int64_t n = Count();
  if (n == 0) {
    distance = -1.0;
    return Point();
  }
  if (n == 1) {
    distance = static_cast<double>((query - At(0)).Length());
    return At(0);
  }
  double best = -1.0;
  Point bestPoint;
  for (std::int64_t k = 0; k + 1 < n; ++k) {
    const Point& a = At(k);
    const Point ab = At(k + 1) - a;
    // The foot of the perpendicular as a fraction of the segment; outside 0 to 1 the nearer end is
    // taken. For a segment from the origin to (4, 0, 0) and query (1, 3, 0), t is 4 / 16 = 0.25
    // and the distance 3.
    const T t = (query - a).Dot(ab) / ab.LengthSquared();
    const Point candidate = t < 0 ? a : (t > 1 ? At(k + 1) : a + ab * t);
    const double d = static_cast<double>((query - candidate).Length());
    // -1 marks that no candidate has been taken yet. On equal distances the earlier segment wins.
    if (best == -1.0 || best > d) {
      best = d;
      bestPoint = candidate;
    }
  }
  distance = best;
  return bestPoint;
}

template class CSplineCurve<double>;
template class CLineApproximation<double>;
