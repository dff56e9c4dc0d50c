/*
 * Parses a compound file held whole in memory and copies out the streams that hang directly below
 * its root. Open loads the bytes and OpenBytes resets the object and runs Parse, which builds the
 * FAT, then the directory, then the mini FAT and mini stream; the order matters because each later
 * table is found by following FAT chains. OpenStream looks a name up among RootChildren and picks
 * ReadMini or ReadRegular by the stream's size. Both rely on Chain to turn a first sector into a
 * bounded list.
 */
#include "platform/storage/CompoundFile.h"

#include <algorithm>
#include <cstring>

#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

namespace plat::storage {

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Numbers above this are markers such as end of chain, so they have no place in the file.
constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFAu;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderDifatCount = 109;
constexpr std::size_t kEntrySize = 128;

// Goes through unsigned char because plain char may be signed: a byte of 0xFE would otherwise
// sign-extend and spoil the upper bits.
std::uint16_t U16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
std::uint32_t U32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
std::uint64_t U64(const char* p) { return U32(p) | (static_cast<std::uint64_t>(U32(p + 4)) << 32); }

}  // namespace

std::size_t CStorageStream::Read(void* pv, std::size_t cb) {
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(cb, Remaining()));
  // With n zero the position may lie past the end, so no pointer is formed from it.
  if (n) std::memcpy(pv, m_bytes->data() + m_pos, n);
  m_pos += n;
  return n;
}

bool CStorageStream::ReadExact(void* pv, std::size_t cb) {
  if (Remaining() < cb) return false;
  Read(pv, cb);
  return true;
}

HRESULT CCompoundFile::Open(const std::wstring& path) {
  // Cleared before the read, so a failed reopening leaves the object closed rather than still
  // serving the previous file.
  m_bOpen = false;
  std::string bytes;
  if (!plat::ReadWholeFile(path, bytes)) return plat::IsRegularFile(path) ? STG_E_READFAULT : STG_E_FILENOTFOUND;
  return OpenBytes(std::move(bytes));
}

HRESULT CCompoundFile::OpenBytes(std::string bytes) {
  m_data = std::move(bytes);
  // Parse appends to these tables, so leftovers from an earlier file would shift every sector and
  // entry index.
  m_fat.clear();
  m_miniFat.clear();
  m_entries.clear();
  m_miniStream.clear();
  const HRESULT hr = Parse();
  m_bOpen = hr == S_OK;
  if (!m_bOpen) m_data.clear();
  return hr;
}

bool CCompoundFile::Chain(const std::vector<std::uint32_t>& fat, std::uint32_t first, std::size_t limit,
                          std::vector<std::uint32_t>& sectors) const {
  sectors.clear();
  std::uint32_t sector = first;
  while (sector != kEndOfChain) {
    // A loop never meets the end marker, so the count catches it: with fat {1, 0}, first 0 and
    // limit 2, sectors 0 and 1 are taken and the third pass fails. A first of kEndOfChain succeeds
    // with an empty list, which callers must judge for themselves.
    if (sector >= fat.size() || sectors.size() >= limit) return false;  // bad number, loop or too long
    sectors.push_back(sector);
    sector = fat[sector];
  }
  return true;
}

HRESULT CCompoundFile::Parse() {
  // The size test also covers the fixed header reads below; the last of the 109 FAT slots ends at
  // 76 + 4 * 109 = 512.
  if (m_data.size() < kHeaderSize || std::memcmp(m_data.data(), kSignature, sizeof kSignature) != 0)
    return STG_E_INVALIDHEADER;
  const char* h = m_data.data();
  const std::uint16_t major = U16(h + 26);
  m_sectorShift = U16(h + 30);
  m_miniShift = U16(h + 32);
  if (U16(h + 28) != 0xFFFE || !((major == 3 && m_sectorShift == 9) || (major == 4 && m_sectorShift == 12)) ||
      m_miniShift != 6)
    return STG_E_INVALIDHEADER;
  const std::size_t sectorSize = std::size_t{1} << m_sectorShift;
  const std::size_t perSector = sectorSize / 4;
  // Sector n starts at (n + 1) * size; the header fills sector -1 (a whole sector in version 4).
  const std::size_t sectorCount = m_data.size() > sectorSize ? (m_data.size() - sectorSize + sectorSize - 1) / sectorSize : 0;
  const std::uint32_t fatSectors = U32(h + 44);
  const std::uint32_t firstDir = U32(h + 48);
  m_miniCutoff = U32(h + 56);
  const std::uint32_t firstMiniFat = U32(h + 60);
  const std::uint32_t miniFatSectors = U32(h + 64);
  std::uint32_t difatSector = U32(h + 68);
  const std::uint32_t difatSectors = U32(h + 72);
  // Bounds the loops below by the file's real length. A partial last sector counts: 1300 bytes
  // with 512-byte sectors give 2.
  if (m_miniCutoff != 4096 || fatSectors > sectorCount || miniFatSectors > sectorCount || difatSectors > sectorCount)
    return STG_E_DOCFILECORRUPT;

  // Gives a pointer only when the full sector lies in the file, so tables cannot sit in a cut-off
  // last sector. The offset is computed in 64 bits because a large sector number times the sector
  // size would overflow 32.
  auto sectorData = [&](std::uint32_t sector) -> const char* {
    if (sector > kMaxRegSect) return nullptr;
    const std::uint64_t offset = (static_cast<std::uint64_t>(sector) + 1) << m_sectorShift;
    if (offset + sectorSize > m_data.size()) return nullptr;
    return m_data.data() + offset;
  };

  // The FAT's sectors: 109 in the header, the rest in the DIFAT chain.
  std::vector<std::uint32_t> fatList;
  for (std::size_t i = 0; i < kHeaderDifatCount && fatList.size() < fatSectors; ++i)
    fatList.push_back(U32(h + 76 + 4 * i));
  // Counting n against difatSectors also ends a DIFAT chain that loops.
  for (std::uint32_t n = 0; fatList.size() < fatSectors; ++n) {
    const char* p = n < difatSectors ? sectorData(difatSector) : nullptr;
    if (!p) return STG_E_DOCFILECORRUPT;
    // The last slot of a DIFAT sector links to the next one, so a 512-byte sector carries 127 FAT
    // sector numbers, with the link at byte 508.
    for (std::size_t i = 0; i + 1 < perSector && fatList.size() < fatSectors; ++i) fatList.push_back(U32(p + 4 * i));
    difatSector = U32(p + 4 * (perSector - 1));
  }
  for (const std::uint32_t sector : fatList) {
    const char* p = sectorData(sector);
    if (!p) return STG_E_DOCFILECORRUPT;
    for (std::size_t i = 0; i < perSector; ++i) m_fat.push_back(U32(p + 4 * i));
  }
  // Sector numbers past the file's end are never followed.
  if (m_fat.size() > sectorCount) m_fat.resize(sectorCount);

  std::vector<std::uint32_t> sectors;
  if (!Chain(m_fat, firstDir, sectorCount, sectors) || sectors.empty()) return STG_E_DOCFILECORRUPT;
  for (const std::uint32_t sector : sectors) {
    const char* p = sectorData(sector);
    if (!p) return STG_E_DOCFILECORRUPT;
    for (std::size_t i = 0; i < sectorSize / kEntrySize; ++i) {
      const char* e = p + i * kEntrySize;
      Entry entry;
      // The length is in bytes and includes the terminating NUL: 10 means four characters. An
      // entry with a bad length is kept with an empty name, since left, right and child are
      // indexes into m_entries and dropping one would shift the rest.
      const std::uint16_t nameBytes = U16(e + 64);
      if (nameBytes >= 2 && nameBytes <= 64 && nameBytes % 2 == 0) {
        entry.name = plat::FromUtf16LEBytes(e, nameBytes - 2u);
      }
      entry.type = static_cast<std::uint8_t>(e[66]);
      entry.left = U32(e + 68);
      entry.right = U32(e + 72);
      entry.child = U32(e + 76);
      entry.start = U32(e + 116);
      entry.size = major == 3 ? U32(e + 120) : U64(e + 120);  // version 3 keeps only the low half
      m_entries.push_back(std::move(entry));
    }
  }
  // Entry 0 must be the root: RootChildren starts from its child, and its start and size locate
  // the mini stream.
  if (m_entries.empty() || m_entries[0].type != 5) return STG_E_DOCFILECORRUPT;

  if (miniFatSectors) {
    if (!Chain(m_fat, firstMiniFat, sectorCount, sectors)) return STG_E_DOCFILECORRUPT;
    for (const std::uint32_t sector : sectors) {
      const char* p = sectorData(sector);
      if (!p) return STG_E_DOCFILECORRUPT;
      for (std::size_t i = 0; i < perSector; ++i) m_miniFat.push_back(U32(p + 4 * i));
    }
  }
  const Entry& root = m_entries[0];
  // The mini stream is itself stored in regular sectors, so this needs the finished m_fat.
  if (root.size && !ReadRegular(root.start, root.size, m_miniStream)) return STG_E_DOCFILECORRUPT;
  return S_OK;
}

bool CCompoundFile::ReadRegular(std::uint32_t first, std::uint64_t size, std::string& out) const {
  const std::size_t sectorSize = std::size_t{1} << m_sectorShift;
  out.clear();
  // Rejects an absurd size before it reaches reserve or the narrowing casts.
  if (size > m_data.size()) return false;
  std::vector<std::uint32_t> sectors;
  if (!Chain(m_fat, first, m_fat.size(), sectors) || sectors.size() * sectorSize < size) return false;
  out.reserve(static_cast<std::size_t>(size));
  for (const std::uint32_t sector : sectors) {
    if (out.size() >= size) break;
    const std::uint64_t offset = (static_cast<std::uint64_t>(sector) + 1) << m_sectorShift;
    // A size of 1300 with 512-byte sectors copies 512, 512 and 276 bytes. Only those n bytes must
    // exist, so a stream may end in a partial last sector.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sectorSize, size - out.size()));
    if (offset + n > m_data.size()) return false;
    out.append(m_data, static_cast<std::size_t>(offset), n);
  }
  return out.size() == size;
}

bool CCompoundFile::ReadMini(std::uint32_t first, std::uint64_t size, std::string& out) const {
  const std::size_t miniSize = std::size_t{1} << m_miniShift;
  out.clear();
  std::vector<std::uint32_t> sectors;
  if (!Chain(m_miniFat, first, m_miniFat.size(), sectors) || sectors.size() * miniSize < size) return false;
  for (const std::uint32_t sector : sectors) {
    if (out.size() >= size) break;
    // No header precedes the mini stream, so there is no + 1 here: mini sector 3 starts at byte
    // 192.
    const std::uint64_t offset = static_cast<std::uint64_t>(sector) << m_miniShift;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(miniSize, size - out.size()));
    // Chain checks numbers against the mini FAT only, which may describe more sectors than the
    // mini stream holds.
    if (offset + n > m_miniStream.size()) return false;
    out.append(m_miniStream, static_cast<std::size_t>(offset), n);
  }
  return out.size() == size;
}

std::vector<std::uint32_t> CCompoundFile::RootChildren() const {
  std::vector<std::uint32_t> order;
  if (m_entries.empty()) return order;
  std::vector<bool> seen(m_entries.size(), false);
  // In-order walk of the sibling tree; an entry seen twice (a cycle) is not followed again.
  std::vector<std::pair<std::uint32_t, bool>> stack{{m_entries[0].child, false}};
  while (!stack.empty()) {
    auto [id, expanded] = stack.back();
    stack.pop_back();
    if (id == kNoStream || id >= m_entries.size()) continue;
    if (expanded) {
      order.push_back(id);
      continue;
    }
    if (seen[id]) continue;
    seen[id] = true;
    // Pushed in reverse, so the left subtree is popped first, then the entry itself, then the
    // right: a child 2 with left 1 and right 3 yields 1, 2, 3. The explicit stack keeps a deep,
    // lopsided tree from exhausting the call stack.
    stack.push_back({m_entries[id].right, false});
    stack.push_back({id, true});
    stack.push_back({m_entries[id].left, false});
  }
  return order;
}

HRESULT CCompoundFile::OpenStream(std::wstring_view name, CStorageStream& stream) const {
  if (!m_bOpen) return STG_E_FILENOTFOUND;
  // Scans all siblings instead of descending by name, so a tree that is not sorted properly still
  // gives up its streams.
  for (const std::uint32_t id : RootChildren()) {
    const Entry& entry = m_entries[id];
    if (entry.type != 2 || plat::CompareNoCase(entry.name, name) != 0) continue;
    std::string bytes;
    bool ok;
    // An empty stream's start is not looked at. Otherwise the cutoff decides: 4095 bytes are read
    // from the mini stream, 4096 from regular sectors.
    if (entry.size == 0) ok = true;
    else if (entry.size < m_miniCutoff) ok = ReadMini(entry.start, entry.size, bytes);
    else ok = ReadRegular(entry.start, entry.size, bytes);
    if (!ok) return STG_E_DOCFILECORRUPT;
    // Assigned only on success, so the caller's stream is untouched by a failure; the new one
    // starts at position 0.
    stream = CStorageStream(std::move(bytes));
    return S_OK;
  }
  return STG_E_FILENOTFOUND;
}

std::vector<std::wstring> CCompoundFile::GetStreamNames() const {
  std::vector<std::wstring> names;
  for (const std::uint32_t id : RootChildren())
    if (m_entries[id].type == 2) names.push_back(m_entries[id].name);
  return names;
}

}  // namespace plat::storage
