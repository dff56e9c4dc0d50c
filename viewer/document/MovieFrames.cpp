/*
 * Converts one movie bitmap into tightly packed rows. The header is checked first, then the byte
 * count, and only then is the target sized and filled, so a refused frame leaves the image empty.
 */
#include "viewer/document/MovieFrames.h"

#include <cstdlib>

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::int64_t kMaxSide = 1 << 16;

}  // namespace

bool MakeMovieFrameImage(const BITMAPINFOHEADER& format, std::string_view dib, bool bColour, CMovieFrameImage& image) {
  image = CMovieFrameImage{};
  const int iSourceBytes = format.biBitCount / 8;
  const std::int64_t width = format.biWidth;
  // Widened before the sign is dropped, since the lowest 32-bit height has no positive 32-bit
  // counterpart.
  const std::int64_t height = std::llabs(static_cast<std::int64_t>(format.biHeight));
  if (format.biCompression != kBiRgb || (format.biBitCount != 24 && format.biBitCount != 32) || width <= 0 ||
      height <= 0 || width > kMaxSide || height > kMaxSide)
    return false;
  // Rounds up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
  // so 16 bytes for 15 bytes of pixels.
  const std::size_t stride = static_cast<std::size_t>((width * format.biBitCount + 31) / 32 * 4);
  if (dib.size() < stride * static_cast<std::size_t>(height)) return false;

  const bool bBottomUp = format.biHeight > 0;
  const int iTargetBytes = bColour ? 3 : 1;
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  image.bits.resize(w * h * static_cast<std::size_t>(iTargetBytes));
  const auto* source = reinterpret_cast<const std::uint8_t*>(dib.data());
  for (std::size_t y = 0; y < h; ++y) {
    // With three bottom-up rows, y = 0 reads row 2.
    const std::uint8_t* row = source + (bBottomUp ? h - 1 - y : y) * stride;
    std::uint8_t* out = image.bits.data() + y * w * static_cast<std::size_t>(iTargetBytes);
    if (bColour) {
      for (std::size_t x = 0; x < w; ++x, row += iSourceBytes, out += 3) {
        out[0] = row[2];
        out[1] = row[1];
        out[2] = row[0];
      }
    } else {
      // The weights add up to 1024, so white stays 255 and the sum cannot overflow a byte after
      // the shift.
      for (std::size_t x = 0; x < w; ++x, row += iSourceBytes)
        out[x] = static_cast<std::uint8_t>((306u * row[2] + 601u * row[1] + 117u * row[0]) >> 10);
    }
  }
  image.iWidth = static_cast<int>(width);
  image.iHeight = static_cast<int>(height);
  image.iBitsPerPixel = 8 * iTargetBytes;
  return true;
}
