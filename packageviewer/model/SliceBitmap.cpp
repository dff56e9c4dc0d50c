/*
 * Turns a bitmap file held in memory into padded rows and a palette, and turns such a picture back
 * into file bytes. ReadLayout makes the checks and derives the sizes; CheckHeader stops there,
 * while Decode goes on to copy palette and pixels with no further tests, so a new check belongs in
 * ReadLayout. Decode and Create both start by clearing the object. Rows stay bottom first with
 * their padding, which lets EncodeBitmapFile write the pixel block as it stands.
 */
#include "packageviewer/model/SliceBitmap.h"

#include <cstring>

#include "platform/text/NumberText.h"

namespace pellar {

namespace {

constexpr std::uint32_t kBiRgb = 0, kBiBitFields = 3;
constexpr int kMaxSide = 32768;

// What ReadLayout derives from the headers, to be used only after it has returned true. The 64-bit
// members keep sums with 32-bit header fields from wrapping.
struct Layout {
  BITMAPINFOHEADER info{};
  std::uint64_t stride = 0;
  std::uint64_t paletteOffset = 0;
  std::uint32_t colours = 0;
};

bool ReadLayout(std::string_view file, Layout& layout, std::wstring& fault) {
  BITMAPFILEHEADER fileHeader{};
  // The 4 extra bytes are the info header's own size field, which is read before the rest of that
  // header is known to be present.
  if (file.size() < sizeof fileHeader + 4) {
    fault = plat::FormatText(L"%zu bytes are too short for a bitmap", file.size());
    return false;
  }
  std::memcpy(&fileHeader, file.data(), sizeof fileHeader);
  if (fileHeader.bfType != 0x4D42) {
    fault = L"no \"BM\" signature";
    return false;
  }
  std::uint32_t headerSize = 0;
  std::memcpy(&headerSize, file.data() + sizeof fileHeader, 4);
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124) {
    fault = plat::FormatText(L"unknown header size %u", headerSize);
    return false;
  }
  if (file.size() < sizeof fileHeader + headerSize) {
    fault = L"the header is truncated";
    return false;
  }
  BITMAPINFOHEADER& info = layout.info;
  std::memcpy(&info, file.data() + sizeof fileHeader, sizeof info);
  // Widened before negating: -2147483648 has no positive 32-bit counterpart, but here becomes
  // 2147483648 and fails the range test.
  const std::int64_t height = info.biHeight < 0 ? -std::int64_t(info.biHeight) : info.biHeight;
  if (info.biWidth < 1 || info.biWidth > kMaxSide || height < 1 || height > kMaxSide) {
    fault = plat::FormatText(L"size %d x %d outside 1 to 32768", info.biWidth, info.biHeight);
    return false;
  }
  const int bits = info.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    fault = plat::FormatText(L"%d bits per pixel", bits);
    return false;
  }
  if (info.biCompression != kBiRgb && !(info.biCompression == kBiBitFields && bits == 32)) {
    fault = plat::FormatText(L"compression %u", info.biCompression);
    return false;
  }
  if (info.biPlanes != 1) {
    fault = plat::FormatText(L"%u planes", info.biPlanes);
    return false;
  }
  // Stays 0 for 24 and 32 bits, whatever biClrUsed says, so no palette is read for them.
  layout.colours = 0;
  if (bits <= 8) {
    const std::uint32_t all = 1u << bits;
    if (info.biClrUsed > all) {
      fault = plat::FormatText(L"%u palette colours for %d bits", info.biClrUsed, bits);
      return false;
    }
    layout.colours = info.biClrUsed == 0 ? all : info.biClrUsed;
  }
  // Bit-field masks follow a 40-byte header; larger headers hold them.
  layout.paletteOffset = sizeof fileHeader + headerSize + (headerSize == 40 && info.biCompression == kBiBitFields ? 12 : 0);
  // With 8 bits, a 40-byte header and 256 colours the palette ends at 14 + 40 + 1024 = 1078. The
  // pixels may start there or later; a gap is accepted.
  if (layout.paletteOffset + std::uint64_t(layout.colours) * 4 > fileHeader.bfOffBits) {
    fault = L"the palette overlaps the pixels";
    return false;
  }
  // Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words or 16 bytes, of which 15 hold pixels.
  layout.stride = (std::uint64_t(bits) * std::uint64_t(info.biWidth) + 31) / 32 * 4;
  // Needs 64 bits: 32768 x 32768 pixels of 32 bits take 2 to the power of 32 bytes.
  const std::uint64_t end = std::uint64_t(fileHeader.bfOffBits) + layout.stride * std::uint64_t(height);
  if (end > file.size()) {
    fault = plat::FormatText(L"the pixels end at %llu beyond the %zu bytes", static_cast<unsigned long long>(end),
                             file.size());
    return false;
  }
  return true;
}

}  // namespace

bool CSliceBitmap::CheckHeader(std::string_view file, std::wstring& fault) {
  Layout layout;
  return ReadLayout(file, layout, fault);
}

bool CSliceBitmap::Decode(std::string_view file, std::wstring& fault) {
  *this = CSliceBitmap();
  Layout layout;
  if (!ReadLayout(file, layout, fault)) return false;
  const BITMAPINFOHEADER& info = layout.info;
  m_width = info.biWidth;
  m_height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
  m_bitsPerPixel = info.biBitCount;
  m_stride = static_cast<int>(layout.stride);
  m_palette.resize(layout.colours);
  if (layout.colours) std::memcpy(m_palette.data(), file.data() + layout.paletteOffset, layout.colours * 4);
  BITMAPFILEHEADER fileHeader{};
  std::memcpy(&fileHeader, file.data(), sizeof fileHeader);
  const std::uint8_t* pSource = reinterpret_cast<const std::uint8_t*>(file.data()) + fileHeader.bfOffBits;
  m_pixels.resize(std::size_t(m_stride) * m_height);
  // A positive height means the file already has the bottom row first with the same padding, so a
  // single copy is enough.
  if (info.biHeight > 0) {
    std::memcpy(m_pixels.data(), pSource, m_pixels.size());
  } else {  // top-down: the first row of the file is the top one
    for (int y = 0; y < m_height; ++y)
      std::memcpy(Row(m_height - 1 - y), pSource + std::size_t(y) * m_stride, m_stride);
  }
  return true;
}

void CSliceBitmap::Create(int width, int height, int bitsPerPixel) {
  *this = CSliceBitmap();
  m_width = width;
  m_height = height;
  m_bitsPerPixel = bitsPerPixel <= 8 ? 8 : bitsPerPixel;
  m_stride = (m_bitsPerPixel * width + 31) / 32 * 4;
  if (m_bitsPerPixel == 8) {
    m_palette.resize(256);
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<std::uint8_t>(i);
      m_palette[i] = {v, v, v, 0};
    }
  }
  m_pixels.assign(std::size_t(m_stride) * height, 0);
}

// Adds to counts without clearing it, so one table can gather several pictures. The 32-bit partial
// counters suffice for the largest decoded picture, since each table sees only a quarter of its 2
// to the power of 32 bytes.
void CSliceBitmap::AddToHistogram(std::uint64_t* counts) const {
  // Four partial tables, so that runs of equal bytes do not wait on one counter.
  std::vector<std::uint32_t> partial(4 * 256, 0);
  const int rowBytes = RowBytes();
  for (int y = 0; y < m_height; ++y) {
    const std::uint8_t* pRow = Row(y);
    int x = 0;
    for (; x + 4 <= rowBytes; x += 4) {
      ++partial[pRow[x]];
      ++partial[256 + pRow[x + 1]];
      ++partial[512 + pRow[x + 2]];
      ++partial[768 + pRow[x + 3]];
    }
    for (; x < rowBytes; ++x) ++partial[pRow[x]];
  }
  for (int v = 0; v < 256; ++v) counts[v] += std::uint64_t(partial[v]) + partial[256 + v] + partial[512 + v] + partial[768 + v];
}

// The height is written positive because the rows are stored bottom first. A 4 x 3 picture of 8
// bits with 256 colours has its pixels at 14 + 40 + 1024 = 1078 and a file size of 1078 + 12 =
// 1090.
std::string EncodeBitmapFile(const CSliceBitmap& bitmap) {
  const std::uint32_t paletteBytes = static_cast<std::uint32_t>(bitmap.Palette().size() * 4);
  BITMAPFILEHEADER fileHeader{};
  fileHeader.bfType = 0x4D42;
  fileHeader.bfOffBits = 14 + 40 + paletteBytes;
  fileHeader.bfSize = fileHeader.bfOffBits + static_cast<std::uint32_t>(bitmap.Pixels().size());
  BITMAPINFOHEADER info{};
  info.biSize = 40;
  info.biWidth = bitmap.Width();
  info.biHeight = bitmap.Height();
  info.biPlanes = 1;
  info.biBitCount = static_cast<std::uint16_t>(bitmap.BitsPerPixel());
  info.biSizeImage = static_cast<std::uint32_t>(bitmap.Pixels().size());
  info.biClrUsed = static_cast<std::uint32_t>(bitmap.Palette().size());
  std::string file(reinterpret_cast<const char*>(&fileHeader), sizeof fileHeader);
  file.append(reinterpret_cast<const char*>(&info), sizeof info);
  file.append(reinterpret_cast<const char*>(bitmap.Palette().data()), paletteBytes);
  file.append(reinterpret_cast<const char*>(bitmap.Pixels().data()), bitmap.Pixels().size());
  return file;
}

}  // namespace pellar
