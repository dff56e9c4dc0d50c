/*
 * Turns a bottom-up 16-bit image into a complete TIFF in memory and then writes it in one go. The
 * constructor copies the rows in file order, Bytes lines up header, directory and pixels, and Save
 * stores just that result.
 */
#include "viewer/windows/Tiff16.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/text/Text.h"
#include "viewer/windows/Tiff16Directory.h"

namespace {

constexpr std::uint32_t kDirectoryOffset = 8;
constexpr std::uint32_t kPixelOffset = kDirectoryOffset + kTiff16PixelsAfterDirectory;  // 210

}  // namespace

CTiff16_::CTiff16_(const CArray2D<unsigned short>& image) : m_width(image.XLen()), m_height(image.YLen()) {
  m_pixels.resize(static_cast<std::size_t>(m_width) * m_height + 1);
  for (int r = 0; r < m_height; ++r) {
    // The file's first row is the last source row: with 20 rows, r = 0 reads row 19 and r = 19
    // reads row 0.
    const unsigned short* row = image.m_ptData + static_cast<long long>(m_height - 1 - r) * m_width;
    std::copy_n(row, m_width, m_pixels.begin() + static_cast<long long>(r) * m_width);
  }
}

void CTiff16_::Clear() {
  m_pixels.clear();
  m_width = m_height = 0;
}

std::vector<std::uint8_t> CTiff16_::Bytes() const {
  // Counted in 64 bits because the directory holds 32-bit sizes and offsets: 46340 x 46340 pixels
  // still fit, 46341 x 46341 throw.
  const std::uint64_t pixelBytes = 2ull * static_cast<std::uint64_t>(m_width) * static_cast<std::uint64_t>(m_height);
  if (kPixelOffset + pixelBytes > 0xFFFFFFFFull) throw std::runtime_error("CTiff16_::Save : image too large");
  std::vector<std::uint8_t> b;
  b.reserve(kPixelOffset + pixelBytes);
  PutTiff16Header(b, kDirectoryOffset);
  PutTiff16Directory(b, kDirectoryOffset, m_width, m_height, 0);
  for (std::size_t i = 0; i < static_cast<std::size_t>(m_width) * m_height; ++i) PutTiff16(b, m_pixels[i]);
  return b;
}

void CTiff16_::Save(const std::wstring& path) const {
  // Built before the file is opened, so an image that is too large leaves an existing file
  // untouched.
  const std::vector<std::uint8_t> bytes = Bytes();
  const std::string narrow = plat::ToUtf8(path);
  std::FILE* f = std::fopen(narrow.c_str(), "wb");
  if (!f) throw std::runtime_error("CTiff16_::Save : can't open " + narrow);
  const bool bWritten = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered data may be written only on closing, so a failed close counts as a failed write.
  const bool bClosed = std::fclose(f) == 0;
  if (!bWritten || !bClosed) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(narrow), ignored);
    throw std::runtime_error("CTiff16_::Save : can't write " + narrow);
  }
}
