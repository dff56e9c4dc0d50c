// The human-head model shown as the orientation indicator of the engines' 3D scenes, and the
// reader that builds it from binary STL bytes (80-byte header, signed 32-bit little-endian
// triangle count at offset 80, then 50 bytes per triangle: normal, three vertices, each three
// 32-bit floats, and a 2-byte attribute).
//
// ReadBinaryStl clears the model first. It returns false, with the model empty, when the bytes
// are fewer than 84 or fewer than 84 + 50 x count (the bound is computed in 64 bits, so no count
// overflows it); a count of zero or less gives an empty model and true. Otherwise it appends the
// count triangles in file order: each normal divided by its own stored length (a zero normal is
// not caught and gives NaN), the vertices copied as stored, the attribute ignored; bytes after
// the last triangle are ignored.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

// One facet: unit normal x, y, z; then the first, second and third vertex (x, y, z each). Twelve
// floats, 48 bytes, packed, so data() of the model is the float array the display list is drawn
// from.
struct CRavoHumanHeadTriangle {
  float afNormal[3];
  float afVertex[3][3];
};
static_assert(sizeof(CRavoHumanHeadTriangle) == 12 * sizeof(float));

// A growable array of facets, in the order they were added.
class CRavoHumanHead {
 public:
  bool Empty() const { return m_triangles.empty(); }
  std::size_t Size() const { return m_triangles.size(); }
  const std::vector<CRavoHumanHeadTriangle>& Triangles() const { return m_triangles; }
  const CRavoHumanHeadTriangle* data() const { return m_triangles.data(); }
  const CRavoHumanHeadTriangle& operator[](std::size_t i) const { return m_triangles[i]; }

  void Clear() { m_triangles.clear(); }
  void Reserve(std::size_t count) { m_triangles.reserve(count); }
  void Add(const CRavoHumanHeadTriangle& triangle) { m_triangles.push_back(triangle); }

 private:
  std::vector<CRavoHumanHeadTriangle> m_triangles;
};

bool ReadBinaryStl(std::string_view bytes, CRavoHumanHead& model);
