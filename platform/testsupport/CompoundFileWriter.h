// A small compound file writer for test fixtures: version 3 (512-byte sectors), root streams only,
// streams below 4096 bytes in the mini stream, the rest in regular sectors; at most 109 FAT sectors.
// The directory lists the streams as one chain of right siblings. What it writes is checked against
// an outside reader (olefile) in the platform tests; the tests of the readers then break it on
// purpose through the layout it reports.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvtest {

struct CompoundFileLayout {
  std::uint32_t fatSector = 0;        // the first FAT sector
  std::uint32_t directorySector = 0;  // the first directory sector
  std::uint32_t miniFatSector = 0;    // the first mini FAT sector (0xFFFFFFFE without one)
  std::uint32_t miniStreamSector = 0; // the first sector of the mini stream
  std::vector<std::uint32_t> streamStart;  // per stream: its first (mini or regular) sector
};

// Writes v little-endian into s at byte `at` (s must hold it).
inline void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Sector n of a version 3 file starts at byte (n + 1) * 512.
inline std::size_t CompoundSectorOffset(std::uint32_t sector) { return (static_cast<std::size_t>(sector) + 1) * 512; }

std::string WriteCompoundFile(const std::vector<std::pair<std::u16string, std::string>>& streams,
                              CompoundFileLayout* pLayout = nullptr);

}  // namespace orvtest
