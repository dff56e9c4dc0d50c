/*
 * Decides whether points, lines, rays and planes touch a sphere, cylinder, cone frustum or box.
 * The ray tests first run the line test and then read the record it left in the members to see
 * whether the hit lies ahead of the start, so that order must stay. The cylinder's plane test
 * turns the plane into a line and reuses the line test. The frustum inherits the cylinder's ray
 * and plane tests, which reach its own point, line and end radius methods through virtual calls.
 * Because these tests write members, one object cannot serve two threads at once without locking.
 */
#include "geometry/Bounding.h"

#include <cmath>

namespace {
using V = CVector3D<double>;
const V kOrigin(0, 0, 0);
const V kAxisX(1, 0, 0);
}  // namespace

// For u = (2,0,0) and v = (1,1,0) the cross product is (0,0,2), so the axes become (1,0,0),
// (0.707,0.707,0) and (0,0,1); the sub axis keeps its tilt.
template <class T>
bool CBounding<T>::SetAxes(const Vector& u, const Vector& v) {
  const Vector w = u.Cross(v);
  const T lu = u.Length(), lv = v.Length(), lw = w.Length();
  // Written as negated comparisons so that a NaN length is refused too.
  if (!(lu > 0) || !(lv > 0) || !(lw > 0)) return false;
  const Vector a = u / lu, b = v / lv, c = w / lw;
  // Catches infinite components, which turn into NaN when divided by an infinite length. All three
  // axes are checked before the first is stored, so a refused call never leaves a mixed frame.
  if (!a.IsFinite() || !b.IsFinite() || !c.IsFinite()) return false;
  m_v3dtfMainAxis = a;
  m_v3dtfSubAxis = b;
  m_v3dtfThirdAxis = c;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sphere

template <class T>
bool CBoundingSphere<T>::ContainsPoint(const Vector& point, T margin) {
  // Comparing squares avoids a root but needs radius + margin to be zero or more, since squaring
  // drops the sign.
  const T r = tfRadius + margin;
  return point.LengthSquared() <= r * r;
}

template <class T>
bool CBoundingSphere<T>::IsLineNear(const Vector& linePoint, const Vector& lineDirection,
                                    T margin) {
  // The record stays in m_pointLine, where IsRayNear reads the parameter.
  m_pointLine.Compute(linePoint, lineDirection, kOrigin);
  return m_pointLine.distance <= tfRadius + margin;
}

template <class T>
bool CBoundingSphere<T>::IsRayNear(const Vector& start, const Vector& direction, T margin) {
  if (!IsLineNear(start, direction, margin)) return false;
  // The parameter is negative when the point nearest the origin lies behind the start. With radius
  // 1, a ray from (5,0,0) along (1,0,0) is on a near line but runs away, so it is refused.
  return ContainsPoint(start, margin) || m_pointLine.parameter >= 0;
}

template <class T>
bool CBoundingSphere<T>::IsCutByPlane(const Vector& planePoint, const Vector& planeNormal,
                                      T /*margin*/) {
  // A line from the origin along the normal meets the plane at the foot of the perpendicular, so
  // the length of that point is the plane's distance. The normal must not be zero.
  m_linePlane.Compute(kOrigin, planeNormal, planePoint, planeNormal);
  return m_linePlane.point.Length() <= tfRadius;
}

// ---------------------------------------------------------------------------------------------
// Cylinder

template <class T>
CBoundingCylinder<T>::CBoundingCylinder(const std::vector<CFacet>& facets, const Vector& mainAxis,
                                        const Vector& subAxis) {
  // If the vectors are refused, the default x, y and z axes stay and the fit goes on with them.
  this->SetAxes(mainAxis, subAxis);
  const Vector& main = this->m_v3dtfMainAxis;
  const Vector& sub = this->m_v3dtfSubAxis;
  const Vector& third = this->m_v3dtfThirdAxis;
  // The extent starts from the first vertex, not from 0; otherwise a body from 5 to 8 would get
  // the range 0 to 8. An empty list leaves extent and radius at 0.
  bool first = true;
  T largest2 = 0;
  for (const CFacet& facet : facets) {
    for (const CVector3D<double>& v : facet.vertex) {
      const T a = main.Dot(v);
      const T b = third.Dot(v), c = sub.Dot(v);
      // Squared distance from the main axis, provided the sub axis is perpendicular to it. The
      // root is taken once, after the loop.
      const T r2 = b * b + c * c;
      if (first) {
        tfMaxMainAxis = tfMinMainAxis = a;
        first = false;
      } else {
        if (a > tfMaxMainAxis) tfMaxMainAxis = a;
        if (a < tfMinMainAxis) tfMinMainAxis = a;
      }
      if (r2 > largest2) largest2 = r2;
    }
  }
  tfRadius = std::sqrt(largest2);
}

template <class T>
bool CBoundingCylinder<T>::ContainsPoint(const Vector& p, T margin) {
  // The axis is taken to be local x; the stored axis vectors are not consulted, so points must
  // already be in the local frame.
  const T distance = std::sqrt(p.y * p.y + p.z * p.z);
  return distance <= tfRadius + margin && tfMinMainAxis - margin <= p.x &&
         p.x <= tfMaxMainAxis + margin;
}

// Needs m_v3dtfClosestPoint from the current line, and leaves the point where the line meets the
// end plane for IsRayNear. With x from 0 to 10, radius 2 and margin 0, a line through (12,0,0)
// along (1,1,0) comes closest to the axis at x = 12. It meets the plane x = 10 at (10,-2,0), and 4
// >= 4 counts as a hit.
template <class T>
bool CBoundingCylinder<T>::EndDiscTest(const Vector& linePoint, const Vector& lineDirection,
                                       T margin) {
  const Vector& c = m_v3dtfClosestPoint;
  bool atMax;
  if (c.x > tfMaxMainAxis)
    atMax = true;
  else if (c.x < tfMinMainAxis)
    atMax = false;
  else
    return false;
  const T planeX = atMax ? tfMaxMainAxis : tfMinMainAxis;
  m_linePlane.Compute(linePoint, lineDirection, Vector(planeX, 0, 0), kAxisX);
  if (m_linePlane.parallel) {
    // A line lying in the end plane: its closest point serves as the ray's reference.
    m_v3dtfEndPlanePoint = c;
    return m_linePlane.inPlane;
  }
  m_v3dtfEndPlanePoint = m_linePlane.point;
  const Vector& q = m_v3dtfEndPlanePoint;
  // The margin widens the disc but does not move its plane. EndRadius is virtual, so a frustum
  // uses the radius of the end in question.
  const T r = EndRadius(atMax) + margin;
  return r * r >= q.y * q.y + q.z * q.z;
}

template <class T>
bool CBoundingCylinder<T>::IsLineNear(const Vector& linePoint, const Vector& lineDirection,
                                      T margin) {
  // Cleared first so that IsRayNear never sees the flag of an earlier line.
  m_bClosestInside = false;
  m_lineLine.Compute(linePoint, lineDirection, kOrigin, kAxisX);
  // The distance is to the endless axis line, so a line farther away than this cannot reach the
  // volume at either end.
  if (m_lineLine.distance > tfRadius + margin) return false;
  m_v3dtfClosestPoint = linePoint + m_lineLine.direction1 * m_lineLine.parameter1;
  if (ContainsPoint(m_v3dtfClosestPoint, margin)) {
    m_bClosestInside = true;
    return true;
  }
  return EndDiscTest(linePoint, lineDirection, margin);
}

template <class T>
bool CBoundingCylinder<T>::IsRayNear(const Vector& start, const Vector& direction, T margin) {
  if (!this->IsLineNear(start, direction, margin)) return false;
  // Needed because the reference point may lie behind a start that is itself inside.
  if (this->ContainsPoint(start, 0)) return true;
  const Vector& reference = m_bClosestInside ? m_v3dtfClosestPoint : m_v3dtfEndPlanePoint;
  // Only the sign matters, so the direction need not have unit length. In the EndDiscTest example,
  // a ray from (12,0,0) along (1,1,0) gives (-2,-2,0) . (1,1,0) = -4 and is refused; the opposite
  // direction gives 4 and is accepted.
  return (reference - start).Dot(direction) >= 0;
}

template <class T>
bool CBoundingCylinder<T>::IsCutByPlane(const Vector& planePoint, const Vector& planeNormal,
                                        T margin) {
  // Projects both axis ends onto the plane along its normal.
  m_linePlane.Compute(Vector(tfMaxMainAxis, 0, 0), planeNormal, planePoint, planeNormal);
  const Vector first = m_linePlane.point;
  m_linePlane.Compute(Vector(tfMinMainAxis, 0, 0), planeNormal, planePoint, planeNormal);
  const Vector second = m_linePlane.point;
  // The projections coincide when the plane stands across the axis. With ends 0 and 10, normal
  // (1,0,0) and plane point (3,7,0), both are (3,0,0), and 0 < 3 < 10 means a cut. A volume of
  // zero length also gets here and is never cut.
  if ((first - second).Length() < 1e-6)
    return tfMinMainAxis < planePoint.x && planePoint.x < tfMaxMainAxis;
  return this->IsLineNear(second, first - second, margin);
}

// ---------------------------------------------------------------------------------------------
// Truncated cone

template <class T>
bool CBoundingTruncatedCone<T>::ContainsPoint(const Vector& p, T margin) {
  const T lo = this->tfMinMainAxis, hi = this->tfMaxMainAxis;
  // Keeps f between 0 and 1. If both ends share the same x, the division below is 0/0 and the NaN
  // makes the result false.
  if (p.x < lo || p.x > hi) return false;
  const T f = (p.x - lo) / (hi - lo);
  const T distance = std::sqrt(p.y * p.y + p.z * p.z);
  // The weights add up to 1, so the margin counts once in full: with radii 1 and 3, a point
  // halfway may be 2 + margin from the axis.
  return distance <= (1 - f) * (margin + tfMinRadius) + f * (margin + tfMaxRadius);
}

template <class T>
bool CBoundingTruncatedCone<T>::IsLineNear(const Vector& linePoint, const Vector& lineDirection,
                                           T margin) {
  this->m_bClosestInside = false;
  // There is no early distance check as in the cylinder, because the allowed radius depends on
  // where along x the closest point lies.
  this->m_lineLine.Compute(linePoint, lineDirection, kOrigin, kAxisX);
  this->m_v3dtfClosestPoint =
      linePoint + this->m_lineLine.direction1 * this->m_lineLine.parameter1;
  if (ContainsPoint(this->m_v3dtfClosestPoint, margin)) {
    this->m_bClosestInside = true;
    return true;
  }
  // A line that reaches the cone only through an end disc is near as well.
  return this->EndDiscTest(linePoint, lineDirection, margin);
}

// ---------------------------------------------------------------------------------------------
// Cuboid

template <class T>
bool CBoundingCuboid<T>::ContainsPoint(const Vector& p, T margin) {
  const Vector& lo = v3dtfMinCorner;
  const Vector& hi = v3dtfMaxCorner;
  return lo.x - margin <= p.x && p.x <= hi.x + margin && lo.y - margin <= p.y &&
         p.y <= hi.y + margin && lo.z - margin <= p.z && p.z <= hi.z + margin;
}

template <class T>
bool CBoundingCuboid<T>::IsLineNear(const Vector& linePoint, const Vector& lineDirection,
                                    T margin) {
  const Vector lo = v3dtfMinCorner - Vector(margin, margin, margin);
  const Vector hi = v3dtfMaxCorner + Vector(margin, margin, margin);
  auto component = [](const Vector& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); };
  for (int k = 0; k < 3; ++k) {
    const Vector normal(k == 0 ? 1 : 0, k == 1 ? 1 : 0, k == 2 ? 1 : 0);
    for (const T face : {component(lo, k), component(hi, k)}) {
      // normal * face is a point on the face plane: for k = 1 and face 4 it is (0,4,0).
      m_linePlane.Compute(linePoint, lineDirection, normal * face, normal);
      // Skipping is enough, since a line that passes through the box also crosses faces it is not
      // parallel to.
      if (m_linePlane.parallel) continue;
      bool within = true;
      for (int other = 0; other < 3; ++other) {
        // The coordinate along the normal is fixed by the plane; testing it could fail through
        // rounding alone.
        if (other == k) continue;
        const T c = component(m_linePlane.point, other);
        if (c < component(lo, other) || c > component(hi, other)) within = false;
      }
      // Returning at once keeps this crossing in m_linePlane for IsRayNear; another Compute would
      // overwrite it.
      if (within) return true;
    }
  }
  return false;
}

template <class T>
bool CBoundingCuboid<T>::IsRayNear(const Vector& start, const Vector& direction, T margin) {
  if (!IsLineNear(start, direction, margin)) return false;
  if (ContainsPoint(start, margin)) return true;
  // From a start outside the box, entry and exit lie on the same side, so whichever face was found
  // first decides. For a box from -1 to 1 and a start at (5,0,0), the crossing is (-1,0,0):
  // direction (1,0,0) gives -6 and is refused, (-1,0,0) gives 6.
  return (m_linePlane.point - start).Dot(direction) >= 0;
}

template <class T>
bool CBoundingCuboid<T>::IsCutByPlane(const Vector& planePoint, const Vector& planeNormal,
                                      T /*margin*/) {
  bool below = false, above = false;
  // The bits of the counter choose max or min for x, y and z: corner 5 is max x, min y, max z.
  for (int corner = 0; corner < 8; ++corner) {
    const Vector c((corner & 1) ? v3dtfMaxCorner.x : v3dtfMinCorner.x,
                   (corner & 2) ? v3dtfMaxCorner.y : v3dtfMinCorner.y,
                   (corner & 4) ? v3dtfMaxCorner.z : v3dtfMinCorner.z);
    // The sign tells the side of the plane, so the normal need not have unit length.
    const T s = (c - planePoint).Dot(planeNormal);
    if (s == 0) return true;
    (s < 0 ? below : above) = true;
  }
  return below && above;
}

// The member bodies are visible only in this source file, so another element type needs its own
// lines here or its users will not link.
template class CBounding<double>;
template class CBoundingSphere<double>;
template class CBoundingCylinder<double>;
template class CBoundingTruncatedCone<double>;
template class CBoundingCuboid<double>;
