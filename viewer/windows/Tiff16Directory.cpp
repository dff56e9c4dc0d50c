/*
 * Appends the little-endian pieces of a TIFF to a byte vector. The offsets inside a directory are
 * worked out from `o`, not from the vector's size, so its bytes must end up at exactly that file
 * offset, as they do right after the 8-byte header when `o` is 8.
 */
#include "viewer/windows/Tiff16Directory.h"

namespace {

constexpr std::uint16_t kTiffShort = 3, kTiffLong = 4, kTiffRational = 5;

// Twelve bytes: tag, type, a count of one and the value field. For a rational the value is the
// file offset of its eight bytes.
void Entry(std::vector<std::uint8_t>& b, std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
  PutTiff16(b, tag);
  PutTiff16(b, type);
  PutTiff32(b, 1);
  if (type == kTiffShort) {
    PutTiff16(b, static_cast<std::uint16_t>(value));
    PutTiff16(b, 0);
  } else {
    PutTiff32(b, value);
  }
}

}  // namespace

void PutTiff16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutTiff32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutTiff16Header(std::vector<std::uint8_t>& b, std::uint32_t firstDirectory) {
  b.push_back('I');
  b.push_back('I');
  PutTiff16(b, 42);
  PutTiff32(b, firstDirectory);
}

void PutTiff16Directory(std::vector<std::uint8_t>& b, std::uint32_t o, int width, int height,
                        std::uint32_t nextDirectory) {
  const std::uint32_t pixelBytes = 2u * static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height);
  // The resolutions follow the four-byte next offset: with o = 8 they lie at 194 and 202, and the
  // pixels at 210.
  const std::uint32_t resolution = o + kTiff16DirectoryBytes + 4;
  // Must equal the number of entries below, which TIFF wants in ascending tag order.
  PutTiff16(b, 15);
  Entry(b, 254, kTiffLong, 0);
  Entry(b, 256, kTiffLong, static_cast<std::uint32_t>(width));
  Entry(b, 257, kTiffLong, static_cast<std::uint32_t>(height));
  Entry(b, 258, kTiffShort, 16);
  Entry(b, 259, kTiffShort, 1);
  Entry(b, 262, kTiffShort, 1);
  Entry(b, 273, kTiffLong, o + kTiff16PixelsAfterDirectory);
  Entry(b, 274, kTiffShort, 1);
  Entry(b, 277, kTiffShort, 1);
  // All rows form one strip, so a single offset and byte count describe the pixels.
  Entry(b, 278, kTiffLong, static_cast<std::uint32_t>(height));
  Entry(b, 279, kTiffLong, pixelBytes);
  Entry(b, 282, kTiffRational, resolution);
  Entry(b, 283, kTiffRational, resolution + 8);
  Entry(b, 284, kTiffShort, 1);
  Entry(b, 296, kTiffShort, 2);
  PutTiff32(b, nextDirectory);
  for (int i = 0; i < 2; ++i) PutTiff32(b, 72), PutTiff32(b, 1);
}
