// CTiff16_: a single-page, uncompressed, little-endian TIFF of unsigned 16-bit grey values. Built
// from an array whose row 0 is the bottom row; the file holds the rows top first. Layout: 8-byte
// header, a 15-entry directory at offset 8, the next-directory offset 0, 16 bytes holding the X and
// Y resolutions (72/1 per inch, each a rational), then the pixels at offset 210.
//   Save throws std::runtime_error ("CTiff16_::Save : can't open <path>", "... can't write <path>")
// and removes a partially written file; images whose file would pass 4 GiB are refused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rendering/volume/Array2D.h"

class CTiff16_ {
 public:
  explicit CTiff16_(const CArray2D<unsigned short>& image);
  void Save(const std::wstring& path) const;
  void Clear();
  // The whole file as bytes.
  std::vector<std::uint8_t> Bytes() const;

 private:
  int m_width = 0, m_height = 0;
  std::vector<std::uint16_t> m_pixels;  // rows top first
};
