// Curves over an ordered list of 3D points: the abstract curve and the polyline that keeps the
// length of every segment, with an optional log of the edits made to it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/Vector3D.h"

class CNode;
class CLoader;

template <class T = double>
class CSplineCurve {
 public:
  using Point = CVector3D<T>;

  CSplineCurve() = default;
  CSplineCurve(const CSplineCurve&) = default;
  CSplineCurve& operator=(const CSplineCurve&) = default;
  virtual ~CSplineCurve() = default;

  virtual void Clear() = 0;
  // Add at the tail.
  virtual bool Append(const Point& point) { return Add(static_cast<int>(Count()), point); }
  virtual bool Add(int index, const Point& point) = 0;
  virtual bool Remove(int index) = 0;
  virtual std::int64_t Count() const = 0;
  // Parameters are fractional point indexes.
  virtual Point PointAt(double parameter) const = 0;
  virtual double LengthBetween(double a, double b) const = 0;
  virtual Point TangentAt(double parameter) const = 0;
  // The closest point of the curve; distance -1 for a curve without points.
  virtual Point NearestPoint(const Point& query, double& distance) const = 0;
  // Declaration line, a line break and the node element as node text.
  virtual std::string ToXml() const;
  virtual void FromXml(const std::string& text);
  // Element "CSplineCurve" with one child "Point" (value "x,y,z", "%.15f" each) per point.
  virtual CNode ToNode() const;
  // Clear, then Append of every child "Point" of the node.
  virtual void FromNode(CNode& node);

  // Parameter record: "iCount" (32-bit) and that many raw points of three doubles; the curve is
  // cleared first and each point appended.
  void LoadRecord(CLoader& loader);

  const std::vector<Point>& Points() const { return m_vecPoints; }

 protected:
  // Checked access: an index outside the points throws std::out_of_range("invalid vector subscript").
  const Point& At(std::int64_t index) const;

  std::vector<Point> m_vecPoints;
};

template <class T = double>
class CLineApproximation : public CSplineCurve<T> {
 public:
  using typename CSplineCurve<T>::Point;

  void Clear() override;
  bool Add(int index, const Point& point) override;
  bool Remove(int index) override;
  std::int64_t Count() const override { return static_cast<std::int64_t>(m_vecPoints.size()); }
  Point PointAt(double parameter) const override;
  double LengthBetween(double a, double b) const override;
  Point TangentAt(double parameter) const override;
  Point NearestPoint(const Point& query, double& distance) const override;
  // Element "CLineApproximation" whose only child is the "CSplineCurve" element.
  CNode ToNode() const override;
  // Reads the child "CSplineCurve" (added, empty, when missing).
  void FromNode(CNode& node) override;

  // The control-point record reader under the rendering library's name; returns the curve.
  CLineApproximation& LoadControlPoints(CLoader& loader) {
    this->LoadRecord(loader);
    return *this;
  }

  const std::vector<double>& Lengths() const { return m_vecdLength; }

  // Entry k is |P[k+1] - P[k]|; Count() - 1 entries whenever there is a point.
  std::vector<double> m_vecdLength;
  // The edit log, written while m_bRecordOperation is true.
  std::vector<std::string> m_vecstrOperation;
  bool m_bRecordOperation = false;

 private:
  using CSplineCurve<T>::m_vecPoints;
  using CSplineCurve<T>::At;
  void Log(const std::string& operation);
  double Distance(std::int64_t a, std::int64_t b) const { return (At(a) - At(b)).Length(); }
};

extern template class CSplineCurve<double>;
extern template class CLineApproximation<double>;
