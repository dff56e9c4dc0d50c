#include "viewer/windows/Tiff16.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/text/Text.h"

namespace {

constexpr std::uint32_t kDirectoryOffset = 8;
constexpr std::uint16_t kEntries = 15;
constexpr std::uint32_t kResolutionOffset = kDirectoryOffset + 2 + kEntries * 12 + 4;  // 194
constexpr std::uint32_t kPixelOffset = kResolutionOffset + 16;                          // 210

void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// One directory entry; SHORT values sit in the first two bytes of the value field.
void Entry(std::vector<std::uint8_t>& b, std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
  Put16(b, tag);
  Put16(b, type);
  Put32(b, 1);
  if (type == 3) {
    Put16(b, static_cast<std::uint16_t>(value));
    Put16(b, 0);
  } else {
    Put32(b, value);
  }
}

}  // namespace

CTiff16_::CTiff16_(const CArray2D<unsigned short>& image) : m_width(image.XLen()), m_height(image.YLen()) {
  m_pixels.resize(static_cast<std::size_t>(m_width) * m_height + 1);
  for (int r = 0; r < m_height; ++r) {
    const unsigned short* row = image.m_ptData + static_cast<long long>(m_height - 1 - r) * m_width;
    std::copy_n(row, m_width, m_pixels.begin() + static_cast<long long>(r) * m_width);
  }
}

void CTiff16_::Clear() {
  m_pixels.clear();
  m_width = m_height = 0;
}

std::vector<std::uint8_t> CTiff16_::Bytes() const {
  const std::uint64_t pixelBytes = 2ull * static_cast<std::uint64_t>(m_width) * static_cast<std::uint64_t>(m_height);
  if (kPixelOffset + pixelBytes > 0xFFFFFFFFull) throw std::runtime_error("CTiff16_::Save : image too large");
  constexpr std::uint16_t SHORT = 3, LONG = 4, RATIONAL = 5;
  std::vector<std::uint8_t> b;
  b.reserve(kPixelOffset + pixelBytes);
  b.push_back('I');
  b.push_back('I');
  Put16(b, 42);
  Put32(b, kDirectoryOffset);
  Put16(b, kEntries);
  Entry(b, 254, LONG, 0);
  Entry(b, 256, LONG, static_cast<std::uint32_t>(m_width));
  Entry(b, 257, LONG, static_cast<std::uint32_t>(m_height));
  Entry(b, 258, SHORT, 16);
  Entry(b, 259, SHORT, 1);
  Entry(b, 262, SHORT, 1);
  Entry(b, 273, LONG, kPixelOffset);
  Entry(b, 274, SHORT, 1);
  Entry(b, 277, SHORT, 1);
  Entry(b, 278, LONG, static_cast<std::uint32_t>(m_height));
  Entry(b, 279, LONG, static_cast<std::uint32_t>(pixelBytes));
  Entry(b, 282, RATIONAL, kResolutionOffset);
  Entry(b, 283, RATIONAL, kResolutionOffset + 8);
  Entry(b, 284, SHORT, 1);
  Entry(b, 296, SHORT, 2);
  Put32(b, 0);
  for (int i = 0; i < 2; ++i) Put32(b, 72), Put32(b, 1);
  for (std::size_t i = 0; i < static_cast<std::size_t>(m_width) * m_height; ++i) Put16(b, m_pixels[i]);
  return b;
}

void CTiff16_::Save(const std::wstring& path) const {
  const std::vector<std::uint8_t> bytes = Bytes();
  const std::string narrow = plat::ToUtf8(path);
  std::FILE* f = std::fopen(narrow.c_str(), "wb");
  if (!f) throw std::runtime_error("CTiff16_::Save : can't open " + narrow);
  const bool bWritten = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool bClosed = std::fclose(f) == 0;
  if (!bWritten || !bClosed) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(narrow), ignored);
    throw std::runtime_error("CTiff16_::Save : can't write " + narrow);
  }
}
