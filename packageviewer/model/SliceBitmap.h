// One slice picture decoded from a Windows bitmap file in memory, as the system's loader gives a
// device-independent section: 1, 4, 8, 24 or 32 bits per pixel, uncompressed (or, with 32 bits,
// bit fields), width and height 1 to 32768 (a negative height is a top-down file). Rows are kept
// as stored, bottom row first, each padded to a multiple of 4 bytes; the palette of up to 256
// colours follows the header's count (all colours of the depth when the count is 0).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmaptypes.h"

namespace pellar {

class CSliceBitmap {
 public:
  // Checks the file's headers against its size: false with the fault's text when it is no
  // bitmap this viewer reads.
  static bool CheckHeader(std::string_view file, std::wstring& fault);
  // Decodes the file; false with the fault's text (and the bitmap left empty) when CheckHeader
  // fails.
  bool Decode(std::string_view file, std::wstring& fault);
  // An empty bitmap of the size and depth (8 bits with a grey palette for 8 and less), pixels 0.
  void Create(int width, int height, int bitsPerPixel);

  bool IsEmpty() const { return m_width == 0; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int BitsPerPixel() const { return m_bitsPerPixel; }
  int Stride() const { return m_stride; }
  // Bytes of one row without its padding.
  int RowBytes() const { return (m_bitsPerPixel * m_width + 7) / 8; }
  // Row y counted from the bottom, as stored.
  std::uint8_t* Row(int y) { return m_pixels.data() + std::size_t(y) * m_stride; }
  const std::uint8_t* Row(int y) const { return m_pixels.data() + std::size_t(y) * m_stride; }
  std::vector<std::uint8_t>& Pixels() { return m_pixels; }
  const std::vector<std::uint8_t>& Pixels() const { return m_pixels; }
  const std::vector<RGBQUAD>& Palette() const { return m_palette; }

  // Adds every pixel byte (the row padding left out) to the 256 bins.
  void AddToHistogram(std::uint64_t* counts) const;

 private:
  int m_width = 0;
  int m_height = 0;
  int m_bitsPerPixel = 0;
  int m_stride = 0;
  std::vector<RGBQUAD> m_palette;
  std::vector<std::uint8_t> m_pixels;
};

// A bitmap file of the picture (14-byte file header, 40-byte info header, palette, rows).
std::string EncodeBitmapFile(const CSliceBitmap& bitmap);

}  // namespace pellar
