/*
 * Turns binary STL bytes into the facets of a model. The length is checked against the stored
 * triangle count before the first facet is read, so the loop needs no bounds test of its own.
 * Numbers are assembled byte by byte, because the 50-byte stride leaves many floats unaligned.
 */
#include "rendering/frame/HumanHeadModel.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::int64_t kStlHeaderBytes = 84;  // 80-byte header and the triangle count
constexpr std::int64_t kStlTriangleBytes = 50;

std::uint32_t ReadUint32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

float ReadFloat(const char* p) {
  const std::uint32_t bits = ReadUint32(p);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

bool ReadBinaryStl(std::string_view bytes, CRavoHumanHead& model) {
  model.Clear();
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (size < kStlHeaderBytes) return false;
  const auto count = static_cast<std::int32_t>(ReadUint32(bytes.data() + 80));
  // A count of 2 needs 184 bytes. A negative count lowers the bound (-1 gives 34), so it passes
  // here and ends at the next test.
  if (size < kStlHeaderBytes + kStlTriangleBytes * count) return false;
  if (count <= 0) return true;

  model.Reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const char* p = bytes.data() + kStlHeaderBytes + kStlTriangleBytes * i;
    CRavoHumanHeadTriangle t;
    const float nx = ReadFloat(p), ny = ReadFloat(p + 4), nz = ReadFloat(p + 8);
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    t.afNormal[0] = nx / length;
    t.afNormal[1] = ny / length;
    t.afNormal[2] = nz / length;
    // The last float read (v = 2, k = 2) covers bytes 44 to 47, just before the attribute.
    for (int v = 0; v < 3; ++v)
      for (int k = 0; k < 3; ++k) t.afVertex[v][k] = ReadFloat(p + 12 + 12 * v + 4 * k);
    model.Add(t);
  }
  return true;
}
