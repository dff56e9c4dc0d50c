// CCutCube: the twelve edges of a parallelepiped (origin O, edge vectors a, b, c) with, for every
// edge, the edges that share a face with it, and the cut of a plane through it.
//   Edges in order: O→O+a, O+a→O+a+b, O+a+b→O+b, O+b→O (the face at O), the four edges along c
// from O, O+a, O+a+b, O+b, then the face at O+c in the same order. Faces (by edge): (0 1 2 3),
// (0 4 5 8), (1 5 6 9), (2 6 7 10), (3 4 7 11), (8 9 10 11); an edge's neighbour list is the other
// three edges of each face holding it, face by face (six entries).
//   IntersectWithPlane gives one segment per pair of cut edges that share a face: for a plane in
// general position the sides of the cross-section polygon. An edge parallel to the plane is never
// cut; a plane through a corner gives extra (possibly zero-length) segments.
#pragma once
#include <vector>

#include "geometry/Vector3D.h"

struct CEdge {
  CVector3D<double> v3ddPoint0;
  CVector3D<double> v3ddPoint1;
};

// A list of indices.
class CPolygon : public std::vector<int> {
 public:
  CPolygon() = default;
  explicit CPolygon(std::vector<int> indices) : std::vector<int>(std::move(indices)) {}
};

class CTetragon : public CPolygon {
 public:
  CTetragon(int a, int b, int c, int d) : CPolygon({a, b, c, d}) {}
};

class CCutCube : public std::vector<CEdge> {
 public:
  using Vector = CVector3D<double>;

  CCutCube(const Vector& origin, const Vector& a, const Vector& b, const Vector& c);

  // Segments from a cut edge's point to a neighbouring cut edge's point, for pairs i < j in order.
  std::vector<CEdge> IntersectWithPlane(const Vector& normal, const Vector& point) const;

  const std::vector<std::vector<int>>& GetNeighbours() const { return m_neighbours; }

 private:
  std::vector<std::vector<int>> m_neighbours;
};
