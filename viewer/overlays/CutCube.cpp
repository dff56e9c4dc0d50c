/*
 * Cuts a parallelepiped with a plane and returns the outline as loose segments. The constructor
 * lists the edges and records which of them share a face. IntersectWithPlane then finds where each
 * edge meets the plane and joins the points of neighbouring edges.
 */
#include "viewer/overlays/CutCube.h"

#include <algorithm>
#include <limits>

CCutCube::CCutCube(const Vector& o, const Vector& a, const Vector& b, const Vector& c) : m_neighbours(12) {
  // The numbers are positions in the corners table below, so both tables must keep the same edge
  // order.
  const CTetragon faces[] = {{0, 1, 2, 3}, {0, 4, 5, 8}, {1, 5, 6, 9}, {2, 6, 7, 10}, {3, 4, 7, 11}, {8, 9, 10, 11}};
  for (const CTetragon& face : faces)
    for (const int edge : face)
      for (const int other : face)
        if (other != edge) m_neighbours[static_cast<std::size_t>(edge)].push_back(other);
  const Vector ab = a + b, abc = a + b + c;
  const Vector corners[12][2] = {{o, o + a},          {o + a, o + ab},      {o + ab, o + b},       {o + b, o},
                                 {o, o + c},          {o + a, o + a + c},   {o + ab, o + abc},     {o + b, o + b + c},
                                 {o + c, o + a + c},  {o + a + c, o + abc}, {o + abc, o + b + c}, {o + b + c, o + c}};
  for (const auto& edge : corners) push_back(CEdge{edge[0], edge[1]});
}

std::vector<CEdge> CCutCube::IntersectWithPlane(const Vector& normal, const Vector& point) const {
  constexpr double kNever = std::numeric_limits<double>::max();
  std::vector<double> t(size(), kNever);
  for (std::size_t i = 0; i < size(); ++i) {
    const double d0 = ((*this)[i].v3ddPoint0 - point).Dot(normal);
    const double d1 = ((*this)[i].v3ddPoint1 - point).Dot(normal);
    // d0 and d1 are signed distances scaled by the normal's length, which cancels out here: 1 and
    // -3 give t = 0.25. A parallel edge keeps kNever, which cut() rejects.
    if (d0 != d1) t[i] = d0 / (d0 - d1);  // also when either is not a number
  }
  const auto cut = [&t](std::size_t i) { return t[i] >= 0 && t[i] <= 1; };
  const auto at = [this, &t](std::size_t i) {
    const CEdge& e = (*this)[i];
    return e.v3ddPoint0 + (e.v3ddPoint1 - e.v3ddPoint0) * t[i];
  };
  std::vector<CEdge> segments;
  // j starts above i so that a pair is taken once. Segments come in edge order, not around the
  // outline: a plane halfway along c gives 4-5, 4-7, 5-6, 6-7.
  for (std::size_t i = 0; i + 1 < size(); ++i) {
    if (!cut(i)) continue;
    const std::vector<int>& near = m_neighbours[i];
    for (std::size_t j = i + 1; j < size(); ++j)
      if (cut(j) && std::find(near.begin(), near.end(), static_cast<int>(j)) != near.end())
        segments.push_back(CEdge{at(i), at(j)});
  }
  return segments;
}
