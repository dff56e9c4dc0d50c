// Bounding volumes of the solids. Every test works in the solid's local frame (origin at the
// solid's position, x along its main direction); comparisons count equality as inside unless
// noted. The volumes keep the helper records of their last test.
#pragma once
#include <memory>
#include <vector>

#include "geometry/GeometricObject.h"
#include "geometry/Vector3D.h"

template <class T = double>
class CBounding {
 public:
  using Vector = CVector3D<T>;

  CBounding() = default;
  CBounding(const CBounding&) = default;
  CBounding& operator=(const CBounding&) = default;
  virtual ~CBounding() = default;

  virtual bool ContainsPoint(const Vector& point, T margin) = 0;
  virtual bool IsLineNear(const Vector& linePoint, const Vector& lineDirection, T margin) = 0;
  virtual bool IsRayNear(const Vector& start, const Vector& direction, T margin) = 0;
  virtual bool IsCutByPlane(const Vector& planePoint, const Vector& planeNormal, T margin) = 0;
  virtual std::unique_ptr<CBounding> Clone() const = 0;

  // Main axis u/|u|, sub axis v/|v| (not made orthogonal to u) and third axis (u x v)/|u x v|.
  // Zero or parallel vectors are refused: the axes stay and false is returned.
  bool SetAxes(const Vector& u, const Vector& v);
  bool SetAxis(const Vector& u, const Vector& v) { return SetAxes(u, v); }

  Vector m_v3dtfMainAxis{1, 0, 0};
  Vector m_v3dtfSubAxis{0, 1, 0};
  Vector m_v3dtfThirdAxis{0, 0, 1};
};

// A sphere around the local origin.
template <class T = double>
class CBoundingSphere : public CBounding<T> {
 public:
  using typename CBounding<T>::Vector;

  CBoundingSphere() = default;
  explicit CBoundingSphere(T radius) : tfRadius(radius) {}

  // |p|^2 <= (r + margin)^2.
  bool ContainsPoint(const Vector& point, T margin) override;
  // Distance of the origin from the line <= r + margin.
  bool IsLineNear(const Vector& linePoint, const Vector& lineDirection, T margin) override;
  // The line is near, and the start lies inside or the origin lies ahead of it.
  bool IsRayNear(const Vector& start, const Vector& direction, T margin) override;
  // The plane's distance from the origin <= r (the margin is not used).
  bool IsCutByPlane(const Vector& planePoint, const Vector& planeNormal, T margin) override;
  std::unique_ptr<CBounding<T>> Clone() const override {
    return std::make_unique<CBoundingSphere>(*this);
  }

  T tfRadius = 0;
  CPointLineDistance m_pointLine;
  CLinePlaneIntersection m_linePlane;
};

// A cylinder along the local x axis from tfMinMainAxis to tfMaxMainAxis.
template <class T = double>
class CBoundingCylinder : public CBounding<T> {
 public:
  using typename CBounding<T>::Vector;

  CBoundingCylinder() = default;
  // Fitted to a triangle list in its own coordinates: axes from SetAxes(mainAxis, subAxis); the
  // extent is the range of main-axis coordinates of all vertices and the radius their largest
  // distance from the main axis.
  CBoundingCylinder(const std::vector<CFacet>& facets, const Vector& mainAxis,
                    const Vector& subAxis);

  // Within r + margin of the axis and min - margin <= x <= max + margin.
  bool ContainsPoint(const Vector& point, T margin) override;
  // The line's closest approach to the axis is inside, or the line crosses the end disc beyond
  // which that approach lies.
  bool IsLineNear(const Vector& linePoint, const Vector& lineDirection, T margin) override;
  // The line is near, and the start is inside (margin 0) or the place where the line meets the
  // volume lies ahead of the start.
  bool IsRayNear(const Vector& start, const Vector& direction, T margin) override;
  // A plane across the axis cuts when strictly between the ends; otherwise the plane's trace of
  // the axis is tested as a line.
  bool IsCutByPlane(const Vector& planePoint, const Vector& planeNormal, T margin) override;
  std::unique_ptr<CBounding<T>> Clone() const override {
    return std::make_unique<CBoundingCylinder>(*this);
  }

  T tfMaxMainAxis = 0;
  T tfMinMainAxis = 0;
  T tfRadius = 0;

  CLinePlaneIntersection m_linePlane;
  CLineLineDistance m_lineLine;
  Vector m_v3dtfClosestPoint;    // closest point of the last line to the axis
  bool m_bClosestInside = false;  // whether that point was inside
  Vector m_v3dtfEndPlanePoint;   // the last end-plane intersection

 protected:
  // Radius of the end disc at x = max or x = min.
  virtual T EndRadius(bool /*atMax*/) const { return tfRadius; }
  // After the closest point missed: the test against the end disc beyond it.
  bool EndDiscTest(const Vector& linePoint, const Vector& lineDirection, T margin);
};

// A cone frustum along the local x axis: radius tfMinRadius at x = min, tfMaxRadius at x = max.
template <class T = double>
class CBoundingTruncatedCone : public CBoundingCylinder<T> {
 public:
  using typename CBounding<T>::Vector;

  // False outside [min, max] (the margin does not grow the extent); else within the radius
  // interpolated between the ends, each grown by the margin.
  bool ContainsPoint(const Vector& point, T margin) override;
  // The closest approach to the axis inside, or the line crosses the end disc beyond it.
  bool IsLineNear(const Vector& linePoint, const Vector& lineDirection, T margin) override;
  std::unique_ptr<CBounding<T>> Clone() const override {
    return std::make_unique<CBoundingTruncatedCone>(*this);
  }

  T tfMinRadius = 0;
  T tfMaxRadius = 0;

 protected:
  T EndRadius(bool atMax) const override { return atMax ? tfMaxRadius : tfMinRadius; }
};

// A box aligned with the local axes.
template <class T = double>
class CBoundingCuboid : public CBounding<T> {
 public:
  using typename CBounding<T>::Vector;

  // min - margin <= p <= max + margin in every axis.
  bool ContainsPoint(const Vector& point, T margin) override;
  // The line crosses a face of the box grown by the margin (faces x, y, z; min before max).
  bool IsLineNear(const Vector& linePoint, const Vector& lineDirection, T margin) override;
  // The line is near, and the start is inside or the face it crossed lies ahead.
  bool IsRayNear(const Vector& start, const Vector& direction, T margin) override;
  // A corner lies on the plane or two corners lie on opposite sides (the margin is not used).
  bool IsCutByPlane(const Vector& planePoint, const Vector& planeNormal, T margin) override;
  std::unique_ptr<CBounding<T>> Clone() const override {
    return std::make_unique<CBoundingCuboid>(*this);
  }

  Vector v3dtfMaxCorner;
  Vector v3dtfMinCorner;
  CLinePlaneIntersection m_linePlane;
};

extern template class CBounding<double>;
extern template class CBoundingSphere<double>;
extern template class CBoundingCylinder<double>;
extern template class CBoundingTruncatedCone<double>;
extern template class CBoundingCuboid<double>;
