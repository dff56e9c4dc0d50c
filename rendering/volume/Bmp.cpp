/*
 * Builds 8-bit and 24-bit bitmaps in memory and writes each as a file header, an info block and
 * the pixels. Create or Resize clamps the size, allocates the pixels and passes the same width,
 * height and stride to FillHeaders, so headers and buffer agree. Save depends on that step:
 * without headers it returns false, otherwise WriteFile puts the blocks out in file order.
 */
#include "rendering/volume/Bmp.h"

#include <cstdio>
#include <cstring>

#include "platform/text/Text.h"

namespace {

void FillHeaders(BITMAPFILEHEADER& file, BITMAPINFOHEADER& info, int width, int height, int stride,
                 std::uint32_t offBits, std::uint16_t bits) {
  file.bfType = 0x4D42;  // "BM"
  file.bfSize = static_cast<std::uint32_t>(stride) * static_cast<std::uint32_t>(height) + offBits;
  file.bfReserved1 = 0;
  file.bfReserved2 = 0;
  file.bfOffBits = offBits;
  // Zeroing covers the fields not assigned below: compression 0 is plain RGB, which allows an
  // image size of 0, and colour count 0 means all 256 entries at 8 bits.
  std::memset(&info, 0, sizeof info);
  info.biSize = 40;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = bits;
}

bool WriteFile(const std::wstring& path, const void* fileHeader, const void* info, std::size_t infoBytes,
               const void* pixels, std::size_t pixelBytes) {
  FILE* f = binstore::OpenWideFile(path, "wb");
  if (!f) return false;
  // An fwrite of size 0 returns 0, so an empty image must skip the pixel write or it would count
  // as failed.
  bool ok = std::fwrite(fileHeader, 14, 1, f) == 1 && std::fwrite(info, infoBytes, 1, f) == 1 &&
            (pixelBytes == 0 || std::fwrite(pixels, pixelBytes, 1, f) == 1);
  // fclose stands first so that the file is closed even after a failed write; its result counts
  // because buffered data may be written only here.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

std::wstring AnsiPath(const std::string& path) { return plat::CodePageToWide(path, plat::CP_ACP); }

}  // namespace

template <int N>
void CBmp_<N>::Resize(int iWidth, int iHeight) {
  m_iWidth = iWidth > 0 ? iWidth : 0;
  m_iHeight = iHeight > 0 ? iHeight : 0;
  // Rounds up to a multiple of 4: width 5 gives (4 / 4) * 4 + 4 = 8, width 4 gives 4. Width 0 is
  // split off because the formula would give 4.
  m_iStride = m_iWidth > 0 ? ((m_iWidth - 1) / 4) * 4 + 4 : 0;
  const std::size_t bytes = static_cast<std::size_t>(m_iStride) * static_cast<std::size_t>(m_iHeight);
  m_pPixels.reset(new unsigned char[bytes]());
  // Headers and palette are built once, so palette entries changed by a caller survive a later
  // Resize.
  if (!m_pFileHeader) {
    m_pFileHeader = std::make_unique<BITMAPFILEHEADER>();
    m_pInfo.reset(new unsigned char[kInfoBytes]());
    RGBQUAD* palette = Palette();
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<std::uint8_t>(i);
      palette[i] = RGBQUAD{v, v, v, 0};
    }
  }
  FillHeaders(*m_pFileHeader, *InfoHeader(), m_iWidth, m_iHeight, m_iStride, kOffBits, 8);
}

template <int N>
void CBmp_<N>::Create(const CArray2D<unsigned char>& array) {
  // Dropping the headers makes Resize build the grey palette afresh.
  m_pFileHeader.reset();
  m_pInfo.reset();
  Resize(array.XLen(), array.YLen());
  for (int i = 0; i < m_iHeight; ++i)
    std::memcpy(m_pPixels.get() + static_cast<std::size_t>(i) * m_iStride, &array(array.m_iXMin, array.m_iYMin + i),
                static_cast<std::size_t>(m_iWidth));
}

template <int N>
bool CBmp_<N>::Save(const std::wstring& wstrPath) {
  if (!m_pFileHeader) return false;
  InfoHeader()->biXPelsPerMeter = 0;
  InfoHeader()->biYPelsPerMeter = 0;
  return WriteFile(wstrPath, m_pFileHeader.get(), m_pInfo.get(), kInfoBytes, m_pPixels.get(),
                   static_cast<std::size_t>(m_iStride) * static_cast<std::size_t>(m_iHeight));
}

template <int N>
bool CBmp_<N>::Save(const std::string& strPath) {
  return Save(AnsiPath(strPath));
}

template <int N>
BITMAPINFOHEADER* CBmp24_<N>::Create(int iWidth, int iHeight) {
  m_pFileHeader.reset();
  m_pInfo.reset();
  m_pPixels.reset();
  m_iWidth = iWidth > 0 ? iWidth : 0;
  m_iHeight = iHeight > 0 ? iHeight : 0;
  // Three bytes per pixel: width 5 needs 15 bytes, and (14 / 4) * 4 + 4 = 16.
  m_iStride = m_iWidth > 0 ? ((3 * m_iWidth - 1) / 4) * 4 + 4 : 0;
  m_pPixels.reset(new unsigned char[static_cast<std::size_t>(m_iStride) * static_cast<std::size_t>(m_iHeight)]);
  m_pFileHeader = std::make_unique<BITMAPFILEHEADER>();
  m_pInfo = std::make_unique<BITMAPINFOHEADER>();
  FillHeaders(*m_pFileHeader, *m_pInfo, m_iWidth, m_iHeight, m_iStride, kOffBits, 24);
  return m_pInfo.get();
}

template <int N>
void CBmp24_<N>::FromPixelArray(const CArray2D<RGBQUAD>& pixels) {
  Create(pixels.XLen(), pixels.YLen());
  const std::size_t bytes = static_cast<std::size_t>(m_iStride) * static_cast<std::size_t>(m_iHeight);
  // Create leaves the buffer uninitialised, and the loop below does not reach the padding bytes.
  if (bytes > 0) std::memset(m_pPixels.get(), 0, bytes);
  for (int i = 0; i < m_iHeight; ++i) {
    unsigned char* row = m_pPixels.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(m_iStride);
    for (int j = 0; j < m_iWidth; ++j) {
      const RGBQUAD& q = pixels(pixels.m_iXMin + j, pixels.m_iYMin + i);
      row[3 * j] = q.rgbBlue;
      row[3 * j + 1] = q.rgbGreen;
      row[3 * j + 2] = q.rgbRed;
    }
  }
}

template <int N>
bool CBmp24_<N>::Save(const std::string& strPath) {
  if (!m_pFileHeader) return false;
  m_pInfo->biXPelsPerMeter = 0;
  m_pInfo->biYPelsPerMeter = 0;
  return WriteFile(AnsiPath(strPath), m_pFileHeader.get(), m_pInfo.get(), 40, m_pPixels.get(),
                   static_cast<std::size_t>(m_iStride) * static_cast<std::size_t>(m_iHeight));
}

template class CBmp_<0>;
template class CBmp24_<0>;
