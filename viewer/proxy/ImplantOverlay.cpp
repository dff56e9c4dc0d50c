/*
 * Loads implant model files and converts STL from text to binary, and labels an implant's
 * placement element with its identifier. ReadImplantModelFile yields the raw bytes, IsAsciiStl
 * tells whether they are text, ParseAsciiStl makes triangles of them and WriteBinaryStl serialises
 * those. The functions share no state, and the caller chains them.
 */
#include "viewer/proxy/ImplantOverlay.h"

#include "viewer/core/BuiltInSecrets.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "crypto/Crypto.h"
#include "foundation/Registry/RegistryEx.h"
#include "foundation/StringUtil.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace {

// The line from the offset up to (not including) its line feed, and the offset after it.
std::string StlLine(const std::string& text, std::size_t& offset) {
  const std::size_t end = text.find('\n', offset);
  std::string line = text.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
  // Without a final line feed the offset lands on the text's size, which ends the loop in
  // ParseAsciiStl.
  offset = end == std::string::npos ? text.size() : end + 1;
  return line;
}

// Reads up to three numbers after the keyword of the line.
void StlNumbers(const std::string& line, std::size_t after, float* out) {
  const char* p = line.c_str() + after;
  for (int i = 0; i < 3; ++i) {
    char* end = nullptr;
    out[i] = static_cast<float>(plat::ParseDouble(p, &end));
    // Stops at the first thing that is not a number; the remaining values keep what the caller put
    // there, zero for a fresh triangle.
    if (end == p) return;
    p = end;
  }
}

void AppendLittleEndian(std::string& bytes, std::uint32_t value, int count) {
  // Lowest byte first: 0x01020304 with count 4 gives 04 03 02 01. A count above 4 would shift by
  // 32 or more, which is undefined.
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void AppendFloat(std::string& bytes, float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  AppendLittleEndian(bytes, bits, 4);
}

}  // namespace

bool IsAsciiStl(const std::string& bytes) {
  std::size_t offset = 0;
  // Only the text tested is cut to 256 characters; the offset has already passed the whole line,
  // so the next call reads the true second line.
  const std::string first = StlLine(bytes, offset).substr(0, 256);
  if (first.find("solid") == std::string::npos) return false;
  // A binary STL header may contain "solid" too, so the second line has to confirm the text form.
  const std::string second = StlLine(bytes, offset);
  return second.find("facet") != std::string::npos || second.find("endsolid") != std::string::npos;
}

std::vector<CStlTriangle> ParseAsciiStl(const std::string& text) {
  std::vector<CStlTriangle> triangles;
  CStlTriangle current;
  // Runs from -1 through 0 to 3 vertices read. Vertex lines outside a facet, and a fourth one
  // inside it, are skipped, so a four-vertex facet is kept with its first three.
  int iVertices = -1;  // no facet open
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::string line = StlLine(text, offset);
    std::size_t at = 0;
    if ((at = line.find("facet normal")) != std::string::npos) {
      current = CStlTriangle();
      // 12 is the length of "facet normal", as 6 below is that of "vertex": parsing starts just
      // after the keyword.
      StlNumbers(line, at + 12, current.normal);
      iVertices = 0;
    } else if ((at = line.find("vertex")) != std::string::npos && iVertices >= 0 && iVertices < 3) {
      StlNumbers(line, at + 6, current.vertex[iVertices]);
      ++iVertices;
    } else if (line.find("endfacet") != std::string::npos) {
      if (iVertices == 3) triangles.push_back(current);
      iVertices = -1;
    }
  }
  return triangles;
}

std::string WriteBinaryStl(const std::vector<CStlTriangle>& triangles) {
  std::string bytes("BINARYSTL");
  // Zero-pads the header to its fixed 80 bytes. With the 4-byte count and 50 bytes per facet (48
  // of floats, 2 of attribute), two triangles make 184 bytes.
  bytes.resize(80, '\0');
  AppendLittleEndian(bytes, static_cast<std::uint32_t>(triangles.size()), 4);
  for (const CStlTriangle& t : triangles) {
    for (float f : t.normal) AppendFloat(bytes, f);
    for (const auto& v : t.vertex)
      for (float f : v) AppendFloat(bytes, f);
    AppendLittleEndian(bytes, 0, 2);
  }
  return bytes;
}

namespace {

bool HasEncipheredExtension(const std::wstring& strPath) {
  std::wstring extension = std::filesystem::path(strPath).extension().wstring();
  // Folds A to Z by hand, so the result does not depend on the locale.
  for (wchar_t& c : extension)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return extension == L".dat";
}

}  // namespace

CNode CImplantOverlay::ElementWithId() const {
  CNode element = m_geometry;
  element.SetName("CImplant");
  element.Attribute("strImplantId").AssignValue(plat::WideToCodePage(m_strId, plat::CP_THREAD_ACP));
  return element;
}

std::string ReadImplantModelFile(const std::wstring& strPath) {
  if (strPath.empty()) return "";
  std::error_code error;
  // The error_code form returns false for an inaccessible path instead of throwing; directories
  // are turned away here as well.
  if (!std::filesystem::is_regular_file(std::filesystem::path(strPath), error)) return "";
  if (HasEncipheredExtension(strPath)) {
    MFC::CCrypto cipher(app::GetDataPassPhrase().c_str());
    plat::CByteArray plain;
    if (!cipher.DecryptFileToObject(strPath, plain)) return "";
    return std::string(plain.Bytes().begin(), plain.Bytes().end());
  }
  std::ifstream in(plat::ToUtf8(strPath), std::ios::binary);
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
