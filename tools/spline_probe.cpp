// Prints what the viewer's arch sampler computes for control points read from standard input, for
// tools/check_spline.py to compare with its references.
//   Input: "tension count", count lines "x y z", "pcount", pcount parameters.
//   Output: "P t x y z" and "T t dx dy dz" per parameter, "L i length" per segment
//   (GetSegmentLength with 1000 steps), "C i length" per cumulative length, all "%.17g".
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "geometry/CardinalSpline.h"
#include "platform/text/NumberText.h"

namespace {

bool ReadNumber(double& value) {
  std::string token;
  if (!(std::cin >> token)) return false;
  char* end = nullptr;
  value = plat::ParseDouble(token.c_str(), &end);
  return end && *end == '\0';
}

void Print(const char* kind, double key, const CVector3D<double>& v) {
  std::fputs(plat::FormatText("%s %.17g %.17g %.17g %.17g\n", kind, key, v.x, v.y, v.z).c_str(), stdout);
}

}  // namespace

int main() {
  double tension = 0, count = 0;
  if (!ReadNumber(tension) || !ReadNumber(count) || count < 0) return 2;
  CCardinalSpline3D spline;
  for (int i = 0; i < static_cast<int>(count); ++i) {
    CVector3D<double> p;
    if (!ReadNumber(p.x) || !ReadNumber(p.y) || !ReadNumber(p.z)) return 2;
    spline.m_vecv3ddControlPoints.push_back(p);
  }
  double params = 0;
  if (!ReadNumber(params)) return 2;
  std::vector<double> ts(static_cast<std::size_t>(params));
  for (double& t : ts)
    if (!ReadNumber(t)) return 2;

  spline.Calculate(0.1, tension);
  for (double t : ts) {
    Print("P", t, spline.GetPoint(t));
    Print("T", t, spline.GetTangent(t));
  }
  for (int i = 0; i + 1 < static_cast<int>(count); ++i)
    std::fputs(plat::FormatText("L %d %.17g\n", i, spline.GetSegmentLength(i, 1000)).c_str(), stdout);
  for (std::size_t i = 0; i < spline.m_vecdArcLength.size(); ++i)
    std::fputs(plat::FormatText("C %zu %.17g\n", i, spline.m_vecdArcLength[i]).c_str(), stdout);
  return 0;
}
