/*
 * Builds a compound file in memory and returns its bytes. Two tables hold the sector chains: fat
 * for the 512-byte sectors and miniFat for the 64-byte pieces of the mini stream. The body grows
 * in step with fat, so an index in fat is also the sector's position in the body. Order matters:
 * the directory needs the start of every stream, and the FAT comes last because it covers all
 * sectors before it and itself. The header is filled in at the end, when these positions are
 * known.
 */
#include "platform/testsupport/CompoundFileWriter.h"

#include <algorithm>
#include <cstring>

namespace orvtest {

namespace {

constexpr std::uint32_t kEnd = 0xFFFFFFFEu;
constexpr std::uint32_t kFree = 0xFFFFFFFFu;
constexpr std::uint32_t kFatSect = 0xFFFFFFFDu;
// The same bits as kFree, but used in directory entries for an absent sibling or child.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

void Put16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

// Appends a chain of n sectors to the FAT starting at first; returns first (kEnd for none).
std::uint32_t AddChain(std::vector<std::uint32_t>& fat, std::size_t n) {
  if (n == 0) return kEnd;
  const auto first = static_cast<std::uint32_t>(fat.size());
  // Each entry holds the number of the next sector. With 5 entries present and n = 3 this appends
  // 6, 7 and kEnd, and the chain starts at 5.
  for (std::size_t i = 0; i < n; ++i) fat.push_back(i + 1 < n ? first + static_cast<std::uint32_t>(i) + 1 : kEnd);
  return first;
}

// Makes one 128-byte directory entry. The name is cut to 31 units so that it fits its 64 bytes
// with a NUL, and the length field counts bytes with that NUL: "Root Entry" gives 22.
std::string Entry(const std::u16string& name, std::uint8_t type, std::uint32_t right, std::uint32_t child,
                  std::uint32_t start, std::uint32_t size) {
  std::string e(128, '\0');
  for (std::size_t i = 0; i < name.size() && i < 31; ++i) Put16(e, 2 * i, static_cast<std::uint16_t>(name[i]));
  Put16(e, 64, static_cast<std::uint16_t>(2 * (std::min<std::size_t>(name.size(), 31) + 1)));
  e[66] = static_cast<char>(type);
  e[67] = 1;  // black
  Put32(e, 68, kNone);
  Put32(e, 72, right);
  Put32(e, 76, child);
  Put32(e, 116, start);
  Put32(e, 120, size);
  return e;
}

}  // namespace

std::string WriteCompoundFile(const std::vector<std::pair<std::u16string, std::string>>& streams,
                              CompoundFileLayout* pLayout) {
  CompoundFileLayout layout;
  std::vector<std::uint32_t> fat, miniFat;
  std::string body;  // the sectors after the header
  // Extends fat and body together, which keeps their numbering equal. 513 bytes take two sectors;
  // empty input adds nothing and gives kEnd.
  auto addSectors = [&](const std::string& bytes) {
    const std::size_t n = (bytes.size() + 511) / 512;
    const std::uint32_t first = AddChain(fat, n);
    std::string padded = bytes;
    padded.resize(n * 512, '\0');
    body += padded;
    return first;
  };
  // Large streams first, then the mini stream with the small ones.
  std::string mini;
  // An empty stream takes neither branch below and keeps kEnd as its start.
  layout.streamStart.resize(streams.size(), kEnd);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const std::string& data = streams[i].second;
    // This limit must equal the cutoff written at byte 56 of the header, since a reader uses that
    // to choose the table for a stream.
    if (data.size() >= 4096) {
      layout.streamStart[i] = addSectors(data);
    } else if (!data.empty()) {
      // 100 bytes take two pieces, 128 bytes. The start recorded is an index into the mini stream,
      // not a sector of the file.
      const std::size_t n = (data.size() + 63) / 64;
      layout.streamStart[i] = AddChain(miniFat, n);
      std::string padded = data;
      padded.resize(n * 64, '\0');
      mini += padded;
    }
  }
  layout.miniStreamSector = mini.empty() ? kEnd : addSectors(mini);
  if (!miniFat.empty()) {
    std::string bytes(miniFat.size() * 4, '\0');
    for (std::size_t i = 0; i < miniFat.size(); ++i) Put32(bytes, 4 * i, miniFat[i]);
    const std::size_t padTo = (bytes.size() + 511) / 512 * 512;
    // Fills up with free entries; the zero padding of addSectors would read as links to piece 0.
    for (std::size_t at = bytes.size(); at < padTo; at += 4) bytes += std::string("\xFF\xFF\xFF\xFF", 4);
    layout.miniFatSector = addSectors(bytes);
  } else {
    layout.miniFatSector = kEnd;
  }
  // The root entry's start and size describe the mini stream, and its child is the first stream.
  std::string dir = Entry(u"Root Entry", 5, kNone, streams.empty() ? kNone : 1, layout.miniStreamSector,
                          static_cast<std::uint32_t>(mini.size()));
  // Stream i is directory entry i + 1, so its right sibling is i + 2: three streams link 1, 2, 3.
  for (std::size_t i = 0; i < streams.size(); ++i)
    dir += Entry(streams[i].first, 2, i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : kNone, kNone,
                 layout.streamStart[i], static_cast<std::uint32_t>(streams[i].second.size()));
  while (dir.size() % 512) dir += Entry(u"", 0, kNone, kNone, 0, 0);
  layout.directorySector = addSectors(dir);
  // The FAT covers every sector, its own included.
  std::size_t fatSectors = 1;
  while ((fat.size() + fatSectors) > fatSectors * 128) ++fatSectors;
  // Taken before the FAT's own entries are added. 127 earlier sectors fit one FAT sector with
  // itself; 128 need two.
  layout.fatSector = static_cast<std::uint32_t>(fat.size());
  for (std::size_t i = 0; i < fatSectors; ++i) fat.push_back(kFatSect);
  fat.resize(fatSectors * 128, kFree);
  std::string fatBytes(fat.size() * 4, '\0');
  for (std::size_t i = 0; i < fat.size(); ++i) Put32(fatBytes, 4 * i, fat[i]);
  body += fatBytes;

  std::string header(512, '\0');
  const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(header.data(), sig, 8);
  Put16(header, 24, 0x3E);
  Put16(header, 26, 3);
  Put16(header, 28, 0xFFFE);
  // Sizes are stored as powers of two: 2^9 = 512 and 2^6 = 64, matching the arithmetic above.
  Put16(header, 30, 9);
  Put16(header, 32, 6);
  Put32(header, 44, static_cast<std::uint32_t>(fatSectors));
  Put32(header, 48, layout.directorySector);
  Put32(header, 56, 4096);
  Put32(header, 60, layout.miniFatSector);
  Put32(header, 64, miniFat.empty() ? 0 : static_cast<std::uint32_t>((miniFat.size() * 4 + 511) / 512));
  Put32(header, 68, kEnd);
  // The FAT sectors lie in a row, so their numbers follow from the first. 109 of them cover 109 *
  // 128 = 13952 sectors.
  for (std::size_t i = 0; i < 109; ++i)
    Put32(header, 76 + 4 * i, i < fatSectors ? layout.fatSector + static_cast<std::uint32_t>(i) : kFree);
  if (pLayout) *pLayout = layout;
  return header + body;
}

}  // namespace orvtest
