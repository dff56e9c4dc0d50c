// Bitmap files and reduced copies of the slice windows' pictures.
// - A device bitmap is a QImage: screen-compatible ones are RGB32 (32 bits per pixel), an indexed
//   one (8 bits) carries its colour table, RGB888 is 24 bits per pixel.
// - A packed DIB is one block holding a 40-byte BITMAPINFOHEADER, the colour table and the rows
//   (bottom row first, each padded to 4 bytes); the caller frees it with FreeDIB.
// - The working image of 24 bits per pixel has 16-bit width, height and stride, rows top first,
//   pixels blue, green, red; sizes its fields cannot hold are refused.
#pragma once
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmaptypes.h"
#include "platform/wintypes.h"

namespace pellar {

using HDIB = std::vector<std::uint8_t>*;

// Colour-table entries of a DIB header (40-byte or 12-byte core header) and the table's bytes.
WORD DIBNumColors(const void* header);
WORD PaletteSize(const void* header);

// A new packed DIB of the bitmap, or null for a null bitmap. Without a palette an indexed bitmap
// keeps its own colour table; with one, its entries replace it.
HDIB BitmapToDIB(const QImage* bitmap, const std::vector<RGBQUAD>* palette, LONG xPelsPerMeter,
                 LONG yPelsPerMeter);
// Writes the block as a BMP file: 0 on success; 0xFFFF when the block is null, the file cannot be
// created, or a write or the close fails (the partial file is then removed).
WORD SaveDIB(HDIB dib, const std::wstring& path);
WORD FreeDIB(HDIB dib);
// Writes the buffer to the open descriptor in pieces of at most 32767 bytes: the byte count when
// every piece was written, else 0. The sizes of the pieces go to pieces when it is given.
DWORD WriteFilePieces(int fd, const void* buffer, DWORD count, std::vector<DWORD>* pieces = nullptr);

struct IMAGE24 {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t stride = 0;
  std::vector<std::uint8_t> pixels;  // stride × height bytes, rows top first
};

// False (image untouched) for a size the 16-bit fields cannot hold.
bool AllocImage24(IMAGE24& image, int width, int height);
bool BitmapToImage24(const QImage& bitmap, IMAGE24& image);
// Writes the image into a bitmap of the same size (RGB32); false when the sizes differ.
bool Image24ToBitmap(const IMAGE24& image, QImage& bitmap);
// Area-averaged reduction of source into destination (made width × height); a larger size takes
// the source pixel under each destination pixel's centre. False for a size the fields cannot hold
// or an empty source.
bool ResampleImage24(const IMAGE24& source, IMAGE24& destination, int width, int height);
// A new screen-compatible bitmap of the size holding the reduced picture; null when it cannot be
// made.
QImage ResampleBitmap(const QImage& bitmap, int width, int height);

}  // namespace pellar
