/*
 * Reads vectors from separated text and measures lines against points, planes and other lines. The
 * Compute methods scale line directions to unit length first, so parameters are distances from the
 * line's given point. Results stay in the record's fields, and the line-to-line case hands
 * near-parallel lines to the point-to-line one.
 */
#include "geometry/Vector3D.h"

#include <vector>

CVector3D<double> ParseVector3D(const std::string& separator, const std::string& text) {
  std::vector<std::string> tokens;
  // An empty separator matches at every position without advancing, so the loop below would never
  // end; the whole text becomes x instead.
  if (separator.empty()) {
    tokens.push_back(text);
  } else {
    std::size_t start = 0;
    for (;;) {
      const std::size_t at = text.find(separator, start);
      if (at == std::string::npos) break;
      tokens.push_back(text.substr(start, at - start));
      start = at + separator.size();
    }
    // The rest after the last separator, possibly empty: "4.5,,6" gives "4.5", "" and "6", read as
    // (4.5, 0, 6).
    tokens.push_back(text.substr(start));
  }
  while (tokens.size() < 3) tokens.emplace_back("0");
  auto number = [](const std::string& token) { return plat::ParseDouble(token); };
  return {number(tokens[0]), number(tokens[1]), number(tokens[2])};
}

void CPointLineDistance::Compute(const CVector3D<double>& linePoint,
                                 const CVector3D<double>& lineDirection,
                                 const CVector3D<double>& point) {
  if (lineDirection.LengthSquared() == 0.0) return;
  direction = lineDirection / lineDirection.Length();
  parameter = (point - linePoint).Dot(direction);
  distance = (point - (linePoint + direction * parameter)).Length();
}

void CLinePlaneIntersection::Compute(const CVector3D<double>& linePoint,
                                     const CVector3D<double>& lineDirection,
                                     const CVector3D<double>& planePoint,
                                     const CVector3D<double>& planeNormal) {
  parallel = false;
  // A zero direction also fails this test, so the division by its length is never reached with
  // zero.
  if (planeNormal.Dot(lineDirection) != 0.0) {
    direction = lineDirection / lineDirection.Length();
    parameter = -((linePoint - planePoint).Dot(planeNormal)) / planeNormal.Dot(direction);
    point = linePoint + direction * parameter;
  } else {
    parallel = true;
    inPlane = (linePoint - planePoint).Dot(planeNormal) == 0.0;
  }
}

void CLineLineDistance::Compute(const CVector3D<double>& p1, const CVector3D<double>& d1,
                                const CVector3D<double>& p2, const CVector3D<double>& d2) {
  if (d1.LengthSquared() == 0.0 || d2.LengthSquared() == 0.0) return;
  direction1 = d1 / d1.Length();
  direction2 = d2 / d2.Length();
  const double w = direction1.Dot(direction2);
  const double denominator = 1.0 - w * w;
  // Both directions are unit, so this is the squared sine of their angle; near zero it would blow
  // up the divisions below.
  if (std::fabs(denominator) < 1e-6) {
    parallel = true;
    CPointLineDistance foot;
    foot.Compute(p1, direction1, p2);
    parameter1 = foot.parameter;
    distance = foot.distance;
    parameter2 = 3.4028234663852886e38;
    return;
  }
  parallel = false;
  const CVector3D<double> r = p2 - p1;
  const double a = r.Dot(direction1);
  const double b = r.Dot(direction2);
  // Example: p1 (0,0,0) along x and p2 (3,4,5) along y give w = 0, parameters 3 and -4, distance
  // 5.
  parameter1 = (a - b * w) / denominator;
  parameter2 = (a * w - b) / denominator;
  point1 = p1 + direction1 * parameter1;
  point2 = p2 + direction2 * parameter2;
  distance = (point2 - point1).Length();
}
