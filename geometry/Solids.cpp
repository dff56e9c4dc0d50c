/*
 * Answers point, line, ray and plane queries for spheres, cylinders, cone frusta and boxes, and
 * draws them with OpenGL. Queries come in outer coordinates and pass a coarse sphere first; except
 * for CSphere, which has nothing finer, survivors then go to an exact volume in the local frame.
 * The coarse sphere can only reject, so its radius decides what the exact volume gets to see and
 * has to follow changes of shape. Each Draw leaves early when hidden and otherwise works on the
 * modelview matrix between a push and a matching pop.
 */
#include "geometry/Solids.h"

#include <algorithm>
#include <cmath>

#include "platform/gl/Gl.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The coarse sphere first, then the exact volume, both in the solid's local frame.
template <class T, class Exact>
bool CoarseThenExactPoint(const CGeometricObject<T>& solid, CBoundingSphere<T>& coarse,
                          Exact& exact, const CVector3D<T>& point, T margin) {
  // The sphere is centred on the position and looks the same from all directions, so the plain
  // offset is enough here. The full change to the local frame is made only for points that pass.
  if (!coarse.ContainsPoint(point - solid.v3dtfPosition, margin)) return false;
  return exact.ContainsPoint(solid.ToLocalPoint(point), margin);
}

// Chooses which pair of bounding tests CoarseThenExactLine runs. For Plane, the direction argument
// is the plane's normal.
enum class LineTest { Line, Ray, Plane };

template <class T, class Exact>
bool CoarseThenExactLine(const CGeometricObject<T>& solid, CBoundingSphere<T>& coarse,
                         Exact& exact, LineTest test, const CVector3D<T>& point,
                         const CVector3D<T>& direction, T margin) {
  // Both stages share one conversion. The point and the direction need different functions because
  // a direction must not be shifted by the solid's position.
  const CVector3D<T> p = solid.ToLocalPoint(point);
  const CVector3D<T> d = solid.ToLocalDirection(direction);
  switch (test) {
    case LineTest::Line:
      return coarse.IsLineNear(p, d, margin) && exact.IsLineNear(p, d, margin);
    case LineTest::Ray:
      return coarse.IsRayNear(p, d, margin) && exact.IsRayNear(p, d, margin);
    case LineTest::Plane:
      return coarse.IsCutByPlane(p, d, margin) && exact.IsCutByPlane(p, d, margin);
  }
  // Not reached for the three enumerators; it gives the function a result on every path.
  return false;
}

// Expects a point already converted to OpenGL axes.
void Translate(const CVector3D<double>& glPoint) { glTranslated(glPoint.x, glPoint.y, glPoint.z); }

}  // namespace

// The cross product of z with the unit direction gives the rotation axis, and its length is the
// sine of the angle; the unit z component is the cosine. For d = (2, 0, 0) the axis is (0, 1, 0),
// with s = 1 and c = 0, hence 90 degrees about y.
void RotateZAxisOnto(const CVector3D<double>& d) {
  const double length = d.Length();
  // Written as a negated comparison so that a NaN length returns here too, along with zero, before
  // the division.
  if (!(length > 0)) return;
  const CVector3D<double> unit = d / length;
  const CVector3D<double> axis = CVector3D<double>(0, 0, 1).Cross(unit);
  const double s = axis.Length();
  const double c = unit.z;
  if (s == 0) {
    // Along -z the cross product vanishes; any axis across z turns it round.
    if (c < 0) glRotated(180.0, 1.0, 0.0, 0.0);
    return;
  }
  // atan2 yields 0 to 180 degrees here, because s is not negative. The axis need not have unit
  // length, since glRotated normalises it.
  glRotated(std::atan2(s, c) * 180.0 / kPi, axis.x, axis.y, axis.z);
}

// ---------------------------------------------------------------------------------------------
// CSphere

template <class T>
bool CSphere<T>::ContainsPoint(const Vector& point, T margin) {
  return m_boundingSphere.ContainsPoint(point - this->v3dtfPosition, margin);
}
template <class T>
bool CSphere<T>::IsLineNear(const Vector& linePoint, const Vector& lineDirection, T margin) {
  return m_boundingSphere.IsLineNear(this->ToLocalPoint(linePoint),
                                     this->ToLocalDirection(lineDirection), margin);
}
template <class T>
bool CSphere<T>::IsRayNear(const Vector& start, const Vector& direction, T margin) {
  return m_boundingSphere.IsRayNear(this->ToLocalPoint(start), this->ToLocalDirection(direction),
                                    margin);
}
template <class T>
bool CSphere<T>::IsCutByPlane(const Vector& planePoint, const Vector& planeNormal, T margin) {
  return m_boundingSphere.IsCutByPlane(this->ToLocalPoint(planePoint),
                                       this->ToLocalDirection(planeNormal), margin);
}

template <class T>
void CSphere<T>::Draw() {
  if (!IsVisible()) return;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  Translate(this->v3dtfPosition.ToOpenGL());
  const double r = m_boundingSphere.tfRadius;
  glScaled(r, r, r);
  // The qualified name reaches the base class's list call; a plain Draw() would call this override
  // again without end.
  COpenGLDisplayList::Draw();
  glPopMatrix();
}

// ---------------------------------------------------------------------------------------------
// CCylinder

template <class T>
CCylinder<T>::CCylinder() {
  // The axes are the local x and y because queries are converted to the local frame before they
  // reach this volume. The cylinder's extent therefore runs along local x, whatever its placement.
  m_boundingCylinder.SetAxes(Vector(1, 0, 0), Vector(0, 1, 0));
}

template <class T>
bool CCylinder<T>::ContainsPoint(const Vector& point, T margin) {
  return CoarseThenExactPoint(*this, m_boundingSphere, m_boundingCylinder, point, margin);
}
template <class T>
bool CCylinder<T>::IsLineNear(const Vector& linePoint, const Vector& lineDirection, T margin) {
  return CoarseThenExactLine(*this, m_boundingSphere, m_boundingCylinder, LineTest::Line,
                             linePoint, lineDirection, margin);
}
template <class T>
bool CCylinder<T>::IsRayNear(const Vector& start, const Vector& direction, T margin) {
  return CoarseThenExactLine(*this, m_boundingSphere, m_boundingCylinder, LineTest::Ray, start,
                             direction, margin);
}
template <class T>
bool CCylinder<T>::IsCutByPlane(const Vector& planePoint, const Vector& planeNormal, T margin) {
  return CoarseThenExactLine(*this, m_boundingSphere, m_boundingCylinder, LineTest::Plane,
                             planePoint, planeNormal, margin);
}

template <class T>
void CCylinder<T>::SetShape(T maxMainAxis, T minMainAxis, T radius) {
  m_boundingCylinder.tfMaxMainAxis = maxMainAxis;
  m_boundingCylinder.tfMinMainAxis = minMainAxis;
  m_boundingCylinder.tfRadius = radius;
  // The sphere about the position must hold both ends, also when the extent is not symmetric
  // about it; for a symmetric extent this is sqrt(((max - min) / 2)^2 + radius^2).
  const T reach = std::max(std::fabs(maxMainAxis), std::fabs(minMainAxis));
  // With max 10, min -2 and radius 3, reach is 10 and the sphere's radius sqrt(109), about 10.4.
  // Half the extent, 6, would give only about 6.7 and reject points near the far end.
  m_boundingSphere.tfRadius = std::sqrt(reach * reach + radius * radius);
}

template <class T>
void CCylinder<T>::Draw() {
  if (!IsVisible()) return;
  const Vector& m = this->v3dtfMainDirection;
  const Vector a = this->v3dtfPosition + m * m_boundingCylinder.tfMinMainAxis;
  const Vector b = this->v3dtfPosition + m * m_boundingCylinder.tfMaxMainAxis;
  // Converted to OpenGL axes before use, since RotateZAxisOnto and the length for the scale both
  // work on the drawn direction.
  const Vector d = (b - a).ToOpenGL();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  Translate(a.ToOpenGL());
  RotateZAxisOnto(d);
  const double r = m_boundingCylinder.tfRadius;
  // OpenGL applies the last call first: the unit cylinder is stretched, then turned, then moved to
  // the minimum end. For radius 2 and extent -5 to 5 the factors are 2, 2 and 10.
  glScaled(r, r, d.Length());
  COpenGLDisplayList::Draw();
  glPopMatrix();
}

// ---------------------------------------------------------------------------------------------
// CTruncatedCone

template <class T>
CTruncatedCone<T>::CTruncatedCone() {
  m_iListName = -1;
  m_boundingCone.SetAxes(Vector(1, 0, 0), Vector(0, 1, 0));
}

template <class T>
CTruncatedCone<T>::CTruncatedCone(const Vector& a, const Vector& b, T ra, T rb)
    : CTruncatedCone() {
  const Vector d = b - a;
  const T length = d.Length();
  m_boundingCone.tfMaxMainAxis = length / 2;
  m_boundingCone.tfMinMainAxis = -length / 2;
  // The hint must not be parallel to the axis, or the two would span no frame. An axis of (5, 0,
  // 0) takes y, while (0, 0, 7) takes x.
  const Vector hint = std::fabs(d.x) > std::fabs(d.y) ? Vector(0, 1, 0) : Vector(1, 0, 0);
  this->SetDirections(d, hint);
  this->v3dtfPosition = (a + b) / 2;
  // Min and Max refer to the ends of the axis, not to the smaller and larger radius. The main
  // direction runs from a to b, so a lies at -length / 2 and keeps ra even when ra is the larger.
  m_boundingCone.tfMinRadius = ra;
  m_boundingCone.tfMaxRadius = rb;
  const T half = length / 2, mean = (ra + rb) / 2;
  m_boundingSphere.tfRadius = std::sqrt(half * half + mean * mean);
}

template <class T>
bool CTruncatedCone<T>::ContainsPoint(const Vector& point, T margin) {
  return CoarseThenExactPoint(*this, m_boundingSphere, m_boundingCone, point, margin);
}
template <class T>
bool CTruncatedCone<T>::IsLineNear(const Vector& linePoint, const Vector& lineDirection,
                                   T margin) {
  return CoarseThenExactLine(*this, m_boundingSphere, m_boundingCone, LineTest::Line, linePoint,
                             lineDirection, margin);
}
template <class T>
bool CTruncatedCone<T>::IsRayNear(const Vector& start, const Vector& direction, T margin) {
  return CoarseThenExactLine(*this, m_boundingSphere, m_boundingCone, LineTest::Ray, start,
                             direction, margin);
}
template <class T>
bool CTruncatedCone<T>::IsCutByPlane(const Vector& planePoint, const Vector& planeNormal,
                                     T margin) {
  return CoarseThenExactLine(*this, m_boundingSphere, m_boundingCone, LineTest::Plane, planePoint,
                             planeNormal, margin);
}

template <class T>
void CTruncatedCone<T>::Draw() {
  if (!IsVisible()) return;
  const Vector& m = this->v3dtfMainDirection;
  const Vector a = this->v3dtfPosition + m * m_boundingCone.tfMinMainAxis;
  const Vector b = this->v3dtfPosition + m * m_boundingCone.tfMaxMainAxis;
  const Vector d = (b - a).ToOpenGL();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  Translate(a.ToOpenGL());
  RotateZAxisOnto(d);
  ApplyColor();
  // gluNewQuadric returns null when memory runs out. The frustum is then not drawn, but the outer
  // matrix is still popped.
  GLUquadric* quadric = gluNewQuadric();
  if (quadric) {
    // The tube starts at z = 0 with the minimum end's radius and has no end caps, so the two disks
    // below close it.
    gluCylinder(quadric, m_boundingCone.tfMinRadius, m_boundingCone.tfMaxRadius, d.Length(), 20, 1);
    glPushMatrix();
    // A GLU disk faces +z. The half turn makes the lower cap face outwards, away from the tube;
    // the upper cap needs only the shift along z.
    glRotated(180.0, 1.0, 0.0, 0.0);
    gluDisk(quadric, 0.0, m_boundingCone.tfMinRadius, 20, 1);
    glPopMatrix();
    glPushMatrix();
    glTranslated(0.0, 0.0, m_boundingCone.tfMaxMainAxis - m_boundingCone.tfMinMainAxis);
    gluDisk(quadric, 0.0, m_boundingCone.tfMaxRadius, 20, 1);
    glPopMatrix();
    gluDeleteQuadric(quadric);
  }
  glPopMatrix();
}

// ---------------------------------------------------------------------------------------------
// CCuboid

template <class T>
CCuboid<T>::CCuboid() {
  m_boundingCuboid.SetAxes(Vector(1, 0, 0), Vector(0, 1, 0));
}

template <class T>
bool CCuboid<T>::ContainsPoint(const Vector& point, T margin) {
  return CoarseThenExactPoint(*this, m_boundingSphere, m_boundingCuboid, point, margin);
}
template <class T>
bool CCuboid<T>::IsLineNear(const Vector& linePoint, const Vector& lineDirection, T margin) {
  return CoarseThenExactLine(*this, m_boundingSphere, m_boundingCuboid, LineTest::Line, linePoint,
                             lineDirection, margin);
}
template <class T>
bool CCuboid<T>::IsRayNear(const Vector& start, const Vector& direction, T margin) {
  return CoarseThenExactLine(*this, m_boundingSphere, m_boundingCuboid, LineTest::Ray, start,
                             direction, margin);
}
template <class T>
bool CCuboid<T>::IsCutByPlane(const Vector& planePoint, const Vector& planeNormal, T margin) {
  return CoarseThenExactLine(*this, m_boundingSphere, m_boundingCuboid, LineTest::Plane,
                             planePoint, planeNormal, margin);
}

template <class T>
void CCuboid<T>::SetCorners(const Vector& maxCorner, const Vector& minCorner) {
  // The corners are kept twice: Draw and ToNode use these members, the queries use the bounding
  // volume's copies. Changing corners through this method keeps the two equal.
  v3dtfMaxCorner = maxCorner;
  v3dtfMinCorner = minCorner;
  m_boundingCuboid.v3dtfMaxCorner = maxCorner;
  m_boundingCuboid.v3dtfMinCorner = minCorner;
  // Half the box's diagonal: corners (1, 2, 2) and (-1, -2, -2) are 6 apart, giving 3.
  const T radius = (maxCorner - minCorner).Length() / 2;
  if (radius > m_boundingSphere.tfRadius) m_boundingSphere.tfRadius = radius;
}

template <class T>
void CCuboid<T>::Draw() {
  if (!IsVisible()) return;
  const Vector centre = this->v3dtfPosition + (v3dtfMaxCorner + v3dtfMinCorner) / 2;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  Translate(centre.ToOpenGL());
  const std::array<double, 16> frame = this->FrameMatrixColumnMajor();
  glMultMatrixd(frame.data());
  const Vector size = v3dtfMaxCorner - v3dtfMinCorner;
  // The list's second axis takes the z size and its third the y size, so a box of 4 by 2 by 1 is
  // scaled by 4, 1, 2.
  glScaled(size.x, size.z, size.y);
  COpenGLDisplayList::Draw();
  glPopMatrix();
}

// The header declares these four as extern templates, so other sources rely on the instantiations
// made here.
template class CSphere<double>;
template class CCylinder<double>;
template class CTruncatedCone<double>;
template class CCuboid<double>;
