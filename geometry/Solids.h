// Simple solids placed in the volume: spheres and cone frusta of nerve-canal tubes, cylinders
// (implant handles) and boxes. Each asks a cheap bounding sphere first and only then its exact
// bounding volume, both in the solid's local frame, and draws itself with OpenGL.
#pragma once
#include <string>

#include "geometry/Bounding.h"
#include "geometry/GeometricObject.h"

class CNode;

template <class T = double>
class CSphere : public CGeometricObject<T>, public COpenGLDisplayList {
 public:
  using typename CGeometricObject<T>::Vector;

  CSphere() = default;
  CSphere(const Vector& centre, T radius) {
    this->v3dtfPosition = centre;
    m_boundingSphere.tfRadius = radius;
  }

  bool ContainsPoint(const Vector& point, T margin) override;
  bool IsLineNear(const Vector& linePoint, const Vector& lineDirection, T margin) override;
  bool IsRayNear(const Vector& start, const Vector& direction, T margin) override;
  bool IsCutByPlane(const Vector& planePoint, const Vector& planeNormal, T margin) override;

  // Translates to the centre, scales by the radius and calls the list (a unit sphere).
  void Draw() override;

  T GetRadius() const { return m_boundingSphere.tfRadius; }
  void SetRadius(T radius) { m_boundingSphere.tfRadius = radius; }

  CBoundingSphere<T> m_boundingSphere;
};

template <class T = double>
class CCylinder : public CGeometricObject<T>, public COpenGLDisplayList {
 public:
  using typename CGeometricObject<T>::Vector;

  // Zero extent and radius; the exact volume's axes x and y.
  CCylinder();

  bool ContainsPoint(const Vector& point, T margin) override;
  bool IsLineNear(const Vector& linePoint, const Vector& lineDirection, T margin) override;
  bool IsRayNear(const Vector& start, const Vector& direction, T margin) override;
  bool IsCutByPlane(const Vector& planePoint, const Vector& planeNormal, T margin) override;

  // Calls the list (a cylinder of radius 1 from z = 0 to z = 1) turned and scaled onto the axis
  // from position + min * main to position + max * main.
  void Draw() override;

  // Member-by-member copy of another cylinder (an implant's handle is copied this way).
  CCylinder& Assign(const CCylinder& other) {
    *this = other;
    return *this;
  }

  // Extent and radius; the coarse sphere about the position then holds the whole cylinder:
  // radius sqrt(e^2 + radius^2) with e the larger of |max| and |min| (for an extent symmetric
  // about the position, sqrt(((max - min) / 2)^2 + radius^2)).
  void SetShape(T maxMainAxis, T minMainAxis, T radius);
  // A "CCylinder" element: its "CGeometricObject" and "COpenGLDisplayList" children and
  // "tfMaxMainAxis" (default 0.5), "tfMinMainAxis" (-0.5), "tfRadius" (0.5).
  void FromNode(const CNode& element);
  void ReadCylinderNode(const CNode& element) { FromNode(element); }

  T GetMaxMainAxis() const { return m_boundingCylinder.tfMaxMainAxis; }
  T GetMinMainAxis() const { return m_boundingCylinder.tfMinMainAxis; }
  T GetRadius() const { return m_boundingCylinder.tfRadius; }

  CBoundingSphere<T> m_boundingSphere;
  CBoundingCylinder<T> m_boundingCylinder;
};

template <class T = double>
class CTruncatedCone : public CGeometricObject<T>, public COpenGLDisplayList {
 public:
  using typename CGeometricObject<T>::Vector;

  // Zero extent and radii; no list yet (-1); the exact volume's axes x and y.
  CTruncatedCone();
  // The frustum from a with radius ra to b with radius rb: centred between them, main direction
  // b - a, extent -L/2 to L/2 (L = |b - a|), coarse radius sqrt((L/2)^2 + ((ra + rb)/2)^2).
  CTruncatedCone(const Vector& a, const Vector& b, T ra, T rb);

  bool ContainsPoint(const Vector& point, T margin) override;
  bool IsLineNear(const Vector& linePoint, const Vector& lineDirection, T margin) override;
  bool IsRayNear(const Vector& start, const Vector& direction, T margin) override;
  bool IsCutByPlane(const Vector& planePoint, const Vector& planeNormal, T margin) override;

  // A GLU cylinder of 20 slices with a disk at each end, in its colour; no display list.
  void Draw() override;

  CBoundingSphere<T> m_boundingSphere;
  CBoundingTruncatedCone<T> m_boundingCone;
};

template <class T = double>
class CCuboid : public CGeometricObject<T>, public COpenGLDisplayList {
 public:
  using typename CGeometricObject<T>::Vector;

  CCuboid();

  bool ContainsPoint(const Vector& point, T margin) override;
  bool IsLineNear(const Vector& linePoint, const Vector& lineDirection, T margin) override;
  bool IsRayNear(const Vector& start, const Vector& direction, T margin) override;
  bool IsCutByPlane(const Vector& planePoint, const Vector& planeNormal, T margin) override;

  // Calls the list (a unit cube centred at the origin) placed and scaled onto the box.
  void Draw() override;

  // Corners in the local frame, copied into the exact volume; the coarse radius grows to
  // |max - min| / 2 (it never shrinks).
  void SetCorners(const Vector& maxCorner, const Vector& minCorner);
  // A "CCuboid" element: placement, display list, "v3dtfMinCorner" (default "-0.5,-0.5,-0.5")
  // and "v3dtfMaxCorner" (default "+0.5,+0.5,+0.5").
  void FromNode(const CNode& element);
  // The element FromNode reads: "v3dtfMaxCorner" and "v3dtfMinCorner" ("%.15f,%.15f,%.15f"), then
  // the placement and display-list elements.
  CNode ToNode() const;
  // ToNode as an XML document: the Shift_JIS declaration, a line break and the element; "" when
  // the node text cannot be written.
  std::string ToXml() const;

  Vector v3dtfMaxCorner;
  Vector v3dtfMinCorner;
  CBoundingSphere<T> m_boundingSphere;
  CBoundingCuboid<T> m_boundingCuboid;
};

// Turns the OpenGL z axis onto the direction d (OpenGL axes) with glRotated.
void RotateZAxisOnto(const CVector3D<double>& d);

extern template class CSphere<double>;
extern template class CCylinder<double>;
extern template class CTruncatedCone<double>;
extern template class CCuboid<double>;
