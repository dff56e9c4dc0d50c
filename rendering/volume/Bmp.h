// BMP images in memory: 8-bit grey with a grey palette (CBmp_) or 24-bit colour (CBmp24_), rows
// bottom-up, each row padded to a multiple of 4 bytes, written to a file in one go.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/bitmaptypes.h"
#include "rendering/volume/Array2D.h"

template <int N>
class CBmp_ {
 public:
  CBmp_() = default;
  CBmp_(const CBmp_&) = delete;
  CBmp_& operator=(const CBmp_&) = delete;
  virtual ~CBmp_() = default;

  // The image of an 8-bit array; the array's lowest y becomes the bottom row.
  void Create(const CArray2D<unsigned char>& array);
  // New black pixels of width x height (negative sizes count as 0); the grey palette stays.
  void Resize(int iWidth, int iHeight);
  // Writes the file (created or truncated); false when it cannot be opened or written.
  bool Save(const std::wstring& wstrPath);
  // A path in the ANSI code page.
  bool Save(const std::string& strPath);

  BITMAPFILEHEADER* FileHeader() const { return m_pFileHeader.get(); }
  BITMAPINFOHEADER* InfoHeader() const { return reinterpret_cast<BITMAPINFOHEADER*>(m_pInfo.get()); }
  // Palette entries follow the info header.
  RGBQUAD* Palette() const { return m_pInfo ? reinterpret_cast<RGBQUAD*>(m_pInfo.get() + 40) : nullptr; }
  unsigned char* Pixels() const { return m_pPixels.get(); }

  static constexpr std::uint32_t kInfoBytes = 40 + 256 * 4;
  static constexpr std::uint32_t kOffBits = 14 + kInfoBytes;

  int m_iWidth = 0;
  int m_iStride = 0;
  int m_iHeight = 0;

 private:
  std::unique_ptr<BITMAPFILEHEADER> m_pFileHeader;
  std::unique_ptr<unsigned char[]> m_pInfo;
  std::unique_ptr<unsigned char[]> m_pPixels;
};

template <int N>
class CBmp24_ {
 public:
  CBmp24_() = default;
  CBmp24_(const CBmp24_&) = delete;
  CBmp24_& operator=(const CBmp24_&) = delete;
  virtual ~CBmp24_() = default;

  // An image of width x height with an uninitialised pixel buffer for the caller to fill
  // (blue, green, red per pixel); returns the info header.
  BITMAPINFOHEADER* Create(int iWidth, int iHeight);
  // Rebuilt from a 32-bit pixel array: width and height its x and y extents, the array's lowest y
  // the bottom row, blue, green and red of each element (the fourth byte dropped); row padding 0.
  void FromPixelArray(const CArray2D<RGBQUAD>& pixels);
  // A path in the ANSI code page; false when the file cannot be opened or written.
  bool Save(const std::string& strPath);

  BITMAPFILEHEADER* FileHeader() const { return m_pFileHeader.get(); }
  BITMAPINFOHEADER* InfoHeader() const { return m_pInfo.get(); }
  unsigned char* Pixels() const { return m_pPixels.get(); }

  static constexpr std::uint32_t kOffBits = 14 + 40;

  int m_iWidth = 0;
  int m_iStride = 0;
  int m_iHeight = 0;

 private:
  std::unique_ptr<BITMAPFILEHEADER> m_pFileHeader;
  std::unique_ptr<BITMAPINFOHEADER> m_pInfo;
  std::unique_ptr<unsigned char[]> m_pPixels;
};

extern template class CBmp_<0>;
extern template class CBmp24_<0>;
