/*
 * Converts triangle meshes between STL bytes and facet lists, and generates the mesh of a two-part
 * round body. The binary reader checks the whole size up front and then walks fixed records, while
 * the text reader goes by line position and looks at keywords only to find the start and the end.
 * IsAsciiSTL lets a caller choose between the two. The generator collects its facets and passes
 * them through WriteBinarySTL, so its result is in the same form that ParseBinarySTL reads.
 */
#include "geometry/Implant/Stl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "platform/text/NumberText.h"

namespace {

// Joining single bytes works on any host byte order and at any address, which matters because
// 50-byte records do not stay on 4-byte boundaries: the second starts at byte 134. The bytes 00 00
// 80 3F give 0x3F800000, which is 1.0.
float LittleEndianFloat(const unsigned char* p) {
  const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) |
                             (static_cast<std::uint32_t>(p[1]) << 8) |
                             (static_cast<std::uint32_t>(p[2]) << 16) |
                             (static_cast<std::uint32_t>(p[3]) << 24);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The lowest byte goes first, so 300 with count 4 becomes 2C 01 00 00. The count must not exceed
// 4, or the shift would reach the width of the value.
void PutLittleEndian(char* p, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) p[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutFloat(char* p, double value) {
  const float f = static_cast<float>(value);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  PutLittleEndian(p, bits, 4);
}

// The vector divided by its length; (0, 0, 0) for a zero or non-finite length.
CVector3D<double> UnitOrZero(const CVector3D<double>& v) {
  const double length = v.Length();
  return length > 0 && std::isfinite(length) ? v / length : CVector3D<double>();
}

// Lines as a 256-byte fgets reads them: up to 255 characters, the line feed included.
class CLineReader {
 public:
  // Only a reference is kept, so the text must outlive the reader.
  explicit CLineReader(const std::string& text) : m_text(text) {}
  bool Next(std::string& line) {
    if (m_offset >= m_text.size()) return false;
    std::size_t end = m_text.find('\n', m_offset);
    end = end == std::string::npos ? m_text.size() : end + 1;
    // The rest of a long line comes back as the next line: 300 characters are returned as 255 and
    // then 45. This shifts the line positions that ParseAsciiSTL counts on.
    if (end - m_offset > 255) end = m_offset + 255;
    line.assign(m_text, m_offset, end - m_offset);
    m_offset = end;
    return true;
  }

 private:
  const std::string& m_text;
  std::size_t m_offset = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Skips the given number of words, then reads three numbers; the ones that cannot be read stay 0.
CVector3D<double> WordsThenNumbers(const std::string& line, int skippedWords) {
  const char* p = line.c_str();
  for (int w = 0; w < skippedWords; ++w) {
    while (*p && IsBlank(*p)) ++p;
    while (*p && !IsBlank(*p)) ++p;
  }
  double values[3] = {0, 0, 0};
  for (double& value : values) {
    char* end = nullptr;
    const double v = plat::ParseDouble(p, &end);
    // Reading stops at the first failure, so later numbers stay 0 as well: "vertex 1 x 3" with one
    // skipped word gives (1, 0, 0).
    if (!end || end == p) break;
    value = v;
    p = end;
  }
  return {values[0], values[1], values[2]};
}

// A case-sensitive search anywhere in the line, so "solid" is also found inside "endsolid".
bool Contains(const std::string& line, const char* word) { return line.find(word) != std::string::npos; }

}  // namespace

bool ParseBinarySTL(const void* data, std::size_t size, std::vector<CFacet>& facets) {
  facets.clear();
  if (!data || size < 84) return false;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  // The count is held in 64 bits so that 50 * count cannot wrap round for the largest 32-bit count
  // and slip past the size check.
  const std::uint64_t count = static_cast<std::uint64_t>(bytes[80]) |
                              (static_cast<std::uint64_t>(bytes[81]) << 8) |
                              (static_cast<std::uint64_t>(bytes[82]) << 16) |
                              (static_cast<std::uint64_t>(bytes[83]) << 24);
  // Checked before the reserve, so the memory asked for is bounded by the bytes really present.
  // Two facets need 184 bytes; extra bytes at the end are accepted, and a count of 0 gives success
  // with an empty list.
  if (static_cast<std::uint64_t>(size) < 84 + 50 * count) return false;
  facets.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    const unsigned char* record = bytes + 84 + 50 * i;
    float f[12];
    // Twelve floats fill 48 of the 50 bytes; the attribute word after them is not read.
    for (int k = 0; k < 12; ++k) f[k] = LittleEndianFloat(record + 4 * k);
    CFacet facet;
    // Normalised in double precision, so the normal is unit length to double precision.
    facet.normal = UnitOrZero(CVector3D<double>(f[0], f[1], f[2]));
    for (int v = 0; v < 3; ++v)
      facet.vertex[v] = CVector3D<double>(f[3 + 3 * v], f[4 + 3 * v], f[5 + 3 * v]);
    facets.push_back(facet);
  }
  return true;
}

bool ParseBinarySTL(const std::string& bytes, std::vector<CFacet>& facets) {
  return ParseBinarySTL(bytes.data(), bytes.size(), facets);
}

bool ParseAsciiSTL(const std::string& bytes, std::vector<CFacet>& facets) {
  facets.clear();
  CLineReader reader(bytes);
  std::string line;
  if (!reader.Next(line) || !Contains(line, "solid")) return false;
  for (;;) {
    // The end is recognised only here, where a facet line is due. Any other line in this place,
    // even a blank one, is taken as the start of a facet and uses up the lines that follow.
    if (!reader.Next(line) || Contains(line, "endsolid")) return true;
    CFacet facet;
    facet.normal = WordsThenNumbers(line, 2);
    if (!reader.Next(line)) return false;  // outer loop
    for (CVector3D<double>& vertex : facet.vertex) {
      if (!reader.Next(line)) return false;
      vertex = WordsThenNumbers(line, 1);
    }
    // Stored before the two closing lines are read, so text that breaks off after the third vertex
    // still keeps this facet although the result is false.
    facets.push_back(facet);
    if (!reader.Next(line) || !reader.Next(line)) return false;  // end loop, end facet
  }
}

bool IsAsciiSTL(const std::string& bytes) {
  CLineReader reader(bytes);
  std::string first, second;
  // The second line is needed as well, because the free header text of a binary STL may itself
  // contain "solid".
  if (!reader.Next(first) || !Contains(first, "solid") || !reader.Next(second)) return false;
  return Contains(second, "facet") || Contains(second, "endsolid");
}

std::string WriteBinarySTL(const std::vector<CFacet>& facets, const std::string& header) {
  // The buffer starts as zeros, so the header padding and the attribute words need no writing of
  // their own.
  std::string bytes(84 + 50 * facets.size(), '\0');
  std::memcpy(bytes.data(), header.data(), std::min<std::size_t>(header.size(), 80));
  PutLittleEndian(&bytes[80], static_cast<std::uint32_t>(facets.size()), 4);
  char* p = bytes.data() + 84;
  for (const CFacet& f : facets) {
    const CVector3D<double>* parts[4] = {&f.normal, &f.vertex[0], &f.vertex[1], &f.vertex[2]};
    for (const CVector3D<double>* v : parts) {
      PutFloat(p, v->x);
      PutFloat(p + 4, v->y);
      PutFloat(p + 8, v->z);
      // Four vectors of 12 bytes and the 2 skipped below make up the 50 bytes of a record, so p
      // ends exactly at the end of the buffer.
      p += 12;
    }
    p += 2;  // attribute word 0
  }
  return bytes;
}

std::string BuildParametricImplantSTL(double upperRadius, double lowerRadius, double upperLength,
                                      double lowerLength, int segments) {
  using V = CVector3D<double>;
  std::vector<CFacet> facets;
  if (segments > 0) facets.reserve(static_cast<std::size_t>(segments) * 6);
  // The body is centred on x = 0. Lengths of 10 and 4 give h = 7 and e = 3: the cylinder runs from
  // -7 to 3 and the frustum from 3 to 7.
  const double h = (upperLength + lowerLength) / 2, e = (upperLength - lowerLength) / 2;
  const double step = 2 * std::numbers::pi / (segments > 0 ? segments : 1);
  const V top(h, 0, 0), bottom(-h, 0, 0);
  const auto facet = [&facets](const V& a, const V& b, const V& c, const V* normal) {
    CFacet f;
    f.vertex[0] = a, f.vertex[1] = b, f.vertex[2] = c;
    // The computed normal follows the right-hand rule, so the vertex order decides which way a
    // side facet faces. The discs pass their normal in and keep it even at radius 0.
    f.normal = normal ? *normal : UnitOrZero((b - a).Cross(c - a));
    facets.push_back(f);
  };
  const V plusX(1, 0, 0), minusX(-1, 0, 0);
  for (int k = 0; k < segments; ++k) {
    // The end angle is computed as (k + 1) * step, exactly as the next segment computes its start,
    // so neighbouring segments share identical edge points.
    const double t0 = k * step, t1 = (k + 1) * step;
    const double c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
    const V a0(h, lowerRadius * c0, lowerRadius * s0), a1(h, lowerRadius * c1, lowerRadius * s1);
    const V b0(-h, upperRadius * c0, upperRadius * s0), b1(-h, upperRadius * c1, upperRadius * s1);
    const V j0(e, upperRadius * c0, upperRadius * s0), j1(e, upperRadius * c1, upperRadius * s1);
    facet(top, a0, a1, &plusX);
    facet(bottom, b1, b0, &minusX);
    // Each side quad is split along one diagonal, b0 to j1 and a0 to j1, with the vertices ordered
    // so that the normals point outwards.
    facet(j0, b0, j1, nullptr);
    facet(b1, j1, b0, nullptr);
    facet(a0, j0, j1, nullptr);
    facet(j1, a1, a0, nullptr);
  }
  return WriteBinarySTL(facets, kStlHeaderText);
}
