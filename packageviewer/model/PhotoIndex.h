// The slice image archive of a packaged export (".pak"): an index followed by a data area. Layout,
// little-endian: 16 bytes of magic text, the entry count N (int32), six int32 header values, then N
// entries of 284 bytes (value A int32, a 256-byte zero-padded ANSI name, values B and C int32, a
// 64-bit time stamp in seconds since 1970, the data offset and the data size, int32 each); the data
// area starts right after the index, at 44 + 284 N, and each entry's offset counts from there.
// CPhotoIndex keeps its entries under the lower-cased name (two names that differ in letter case
// alone leave the later one) and owns them; it reads any magic and writes "QVZRKPData010200".
// Serialize reads or writes the plain byte stream through plat::CArchive, whose end-of-file
// exception ends a short read (entries read so far stay in the index).
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/archive/Archive.h"

namespace pellar {

class CSliceBitmap;

class CPhotoObject : public plat::CObject {
 public:
  static constexpr std::size_t kSize = 284;

  bool IsSerializable() const override { return true; }
  void Serialize(plat::CArchive& ar) override;

  // The name as stored (up to the first zero byte); SetName keeps at most 255 bytes.
  std::string GetName() const;
  void SetName(const std::string& name);

  std::int32_t m_nValueB = 0;
  std::int32_t m_nValueC = 0;
  std::int32_t m_nValueA = 0;
  std::int32_t m_nDataSize = 0;
  std::int32_t m_nDataOffset = 0;
  char m_szName[256] = {};
  std::int64_t m_time = 0;
};

class CPhotoIndex : public plat::CObject {
 public:
  static constexpr std::size_t kHeaderSize = 44;
  static constexpr const char* kMagic = "QVZRKPData010200";
  using Entries = std::map<std::wstring, std::unique_ptr<CPhotoObject>>;

  CPhotoIndex();

  bool IsSerializable() const override { return true; }
  void Serialize(plat::CArchive& ar) override;

  // Stores the entry under its lower-cased name (ANSI to wide), replacing one stored there.
  void Add(std::unique_ptr<CPhotoObject> pEntry);
  // The entry of the name, letter case ignored; null when there is none.
  CPhotoObject* Lookup(const std::wstring& name) const;
  void RemoveAll() { m_entries.clear(); }
  std::size_t GetCount() const { return m_entries.size(); }
  const Entries& GetEntries() const { return m_entries; }
  std::string GetMagic() const { return std::string(m_szMagic, 16); }

  std::int32_t m_anHeader[6] = {};

 private:
  Entries m_entries;
  char m_szMagic[17] = {};
};

// Why an archive cannot be used, and the entry concerned (empty for the index itself).
struct ArchiveFault {
  std::wstring entry;
  std::wstring text;
};

// Reads and checks the index of an open archive file of the given size: the count not negative
// and the whole index within the file, every entry's data inside the data area and no two
// entries sharing data bytes, every name usable as a file name (no "/", "\", ":", ".." or control
// characters, not empty). Sets the data area's start. False with the fault otherwise; the index
// then holds what was read.
bool ReadArchiveIndex(std::FILE* file, std::uint64_t fileSize, CPhotoIndex& index, std::uint64_t& dataStart,
                      ArchiveFault& fault);

// Reads and decodes each entry's bitmap in the index's order and hands it to take. The bitmaps
// together may take no more memory than the archive file has bytes (which entries inside the data
// area that share no bytes never pass). False with the fault, at the first entry that cannot be
// read, is no bitmap, passes that bound or finds no memory.
bool ExtractArchiveBitmaps(std::FILE* file, std::uint64_t fileSize, const CPhotoIndex& index, std::uint64_t dataStart,
                           const std::function<void(const CPhotoObject&, std::unique_ptr<CSliceBitmap>)>& take,
                           ArchiveFault& fault);

// The archive's bytes: the index and then each entry's data at its offset (entries without data
// in the map give a size of 0).
std::string WriteArchive(CPhotoIndex& index, const std::map<std::wstring, std::string>& data);

}  // namespace pellar
