// The directory both 16-bit TIFF writers put before each page's pixels: little-endian, 15 entries
// (one value each; SHORT values sit in the first two bytes of the value field), the next-directory
// offset, then 16 bytes holding the X and Y resolutions (72/1 per inch). A directory written at
// offset `o` takes kTiff16DirectoryBytes bytes, its next-directory offset sits at
// o + kTiff16DirectoryBytes and its pixels start at o + kTiff16PixelsAfterDirectory.
#pragma once
#include <cstdint>
#include <vector>

constexpr std::uint32_t kTiff16DirectoryBytes = 2 + 15 * 12;                     // 182
constexpr std::uint32_t kTiff16PixelsAfterDirectory = kTiff16DirectoryBytes + 20;  // next offset + 16 bytes

void PutTiff16(std::vector<std::uint8_t>& b, std::uint16_t v);
void PutTiff32(std::vector<std::uint8_t>& b, std::uint32_t v);
// "II", 42 and the offset of the first directory.
void PutTiff16Header(std::vector<std::uint8_t>& b, std::uint32_t firstDirectory);
// Appends the directory of a width x height page whose directory starts at file offset `o`, then
// `nextDirectory` and the resolutions; the caller appends the rows, top first.
void PutTiff16Directory(std::vector<std::uint8_t>& b, std::uint32_t o, int width, int height,
                        std::uint32_t nextDirectory);
