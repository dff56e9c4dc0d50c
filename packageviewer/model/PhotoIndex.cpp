/*
 * Converts the picture archive between its byte form and an index of entries, and checks it on the
 * way in. ReadArchiveIndex bounds the entry count by the file size before it allocates, fills the
 * index through Serialize and then checks names and data ranges. It yields the data start that
 * ExtractArchiveBitmaps needs to find and decode each entry. WriteArchive goes the other way,
 * setting offsets and sizes in the entries before the index is stored.
 */
#include "packageviewer/model/PhotoIndex.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "packageviewer/model/SliceBitmap.h"
#include "platform/fs/FileIO.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace pellar {

namespace {

// The locale is passed explicitly, so the keys do not change with the program's current locale.
// Stored and looked-up names both go through here and therefore match.
std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(::towlower_l(static_cast<wint_t>(c), plat::ClassicLocale()));
  return text;
}

std::wstring KeyOf(const std::string& name) { return Lower(plat::CodePageToWide(name, plat::CP_ACP)); }

// The name's fault as a file name, or empty when it is usable.
std::wstring NameFault(const std::string& name) {
  if (name.empty()) return L"empty name";
  // The bytes are taken as unsigned; as signed values, ANSI letters from 0x80 up would be negative
  // and count as control characters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return L"control character in the name";
    if (c == '/' || c == '\\' || c == ':') return L"path separator in the name";
  }
  // Two dots are refused anywhere in the name, so "a..b" fails as well.
  if (name.find("..") != std::string::npos) return L"\"..\" in the name";
  return {};
}

}  // namespace

// The order of these calls is the file format and differs from the order of the members. The
// fields add up to 4 + 256 + 4 + 4 + 8 + 4 + 4 = 284 bytes, which kSize must match.
void CPhotoObject::Serialize(plat::CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_nValueA;
    ar.Write(m_szName, sizeof m_szName);
    ar << m_nValueB << m_nValueC << m_time << m_nDataOffset << m_nDataSize;
  } else {
    ar >> m_nValueA;
    ar.Read(m_szName, sizeof m_szName);
    m_szName[sizeof m_szName - 1] = '\0';
    ar >> m_nValueB >> m_nValueC >> m_time >> m_nDataOffset >> m_nDataSize;
  }
}

std::string CPhotoObject::GetName() const { return std::string(m_szName, ::strnlen(m_szName, sizeof m_szName)); }

// Clearing the whole field first pads the name and leaves a zero at its end. A name of 300 bytes
// is cut to 255.
void CPhotoObject::SetName(const std::string& name) {
  std::memset(m_szName, 0, sizeof m_szName);
  std::memcpy(m_szName, name.data(), std::min(name.size(), sizeof m_szName - 1));
}

CPhotoIndex::CPhotoIndex() { std::memcpy(m_szMagic, kMagic, 16); }

// Storing writes the entries in key order. Loading adds to the entries already present, so call
// RemoveAll first to reuse an index. The magic text read is kept, and a later store writes it
// back.
void CPhotoIndex::Serialize(plat::CArchive& ar) {
  if (ar.IsStoring()) {
    ar.Write(m_szMagic, 16);
    ar << static_cast<std::int32_t>(m_entries.size());
    for (std::int32_t value : m_anHeader) ar << value;
    for (auto& [key, pEntry] : m_entries) pEntry->Serialize(ar);
    return;
  }
  ar.Read(m_szMagic, 16);
  m_szMagic[16] = '\0';
  std::int32_t count = 0;
  ar >> count;
  for (std::int32_t& value : m_anHeader) ar >> value;
  // A negative count reads as a very large one: the archive's end stops it.
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
    auto pEntry = std::make_unique<CPhotoObject>();
    pEntry->Serialize(ar);
    Add(std::move(pEntry));
  }
}

// The key is taken from the name at this moment, before the pointer is moved. Renaming an entry
// later does not move it to another key. The pointer must not be null.
void CPhotoIndex::Add(std::unique_ptr<CPhotoObject> pEntry) {
  const std::wstring key = KeyOf(pEntry->GetName());
  m_entries[key] = std::move(pEntry);
}

// The index still owns the result; the pointer ends with the entry's removal or replacement.
CPhotoObject* CPhotoIndex::Lookup(const std::wstring& name) const {
  const auto it = m_entries.find(Lower(name));
  return it == m_entries.end() ? nullptr : it->second.get();
}

bool ReadArchiveIndex(std::FILE* file, std::uint64_t fileSize, CPhotoIndex& index, std::uint64_t& dataStart,
                      ArchiveFault& fault) {
  fault = {};
  BYTE header[CPhotoIndex::kHeaderSize];
  if (fileSize < sizeof header || !plat::ReadFileAt(file, 0, header, sizeof header)) {
    fault.text = L"the index is truncated";
    return false;
  }
  std::int32_t count = 0;
  std::memcpy(&count, header + 16, 4);
  if (count < 0) {
    fault.text = plat::FormatText(L"negative entry count %d", count);
    return false;
  }
  // Computed in 64 bits, as the largest count times 284 does not fit in 32. Three entries give 44
  // + 852 = 896. Comparing this with the file size first keeps the buffer below from outgrowing
  // the file.
  const std::uint64_t indexSize = CPhotoIndex::kHeaderSize + std::uint64_t(count) * CPhotoObject::kSize;
  if (indexSize > fileSize) {
    fault.text = plat::FormatText(L"the index of %d entries is truncated", count);
    return false;
  }
  std::vector<BYTE> bytes(indexSize);
  if (!plat::ReadFileAt(file, 0, bytes.data(), bytes.size())) {
    fault.text = L"the index cannot be read";
    return false;
  }
  try {
    plat::CArchive ar(bytes.data(), bytes.size());
    index.Serialize(ar);
  } catch (const plat::CArchiveException&) {
    fault.text = L"the index is truncated";
    return false;
  }
  dataStart = indexSize;
  const std::uint64_t dataSize = fileSize - indexSize;
  for (const auto& [key, pEntry] : index.GetEntries()) {
    // The entry is named before its checks, so each return below already reports the right one.
    fault.entry = plat::CodePageToWide(pEntry->GetName(), plat::CP_ACP);
    fault.text = NameFault(pEntry->GetName());
    if (!fault.text.empty()) return false;
    // Negative values must be ruled out first, since the casts would turn them into huge ones. The
    // sum is 64-bit and cannot wrap. An empty entry may sit exactly at the end of the data area.
    if (pEntry->m_nDataOffset < 0 || pEntry->m_nDataSize < 0 ||
        std::uint64_t(pEntry->m_nDataOffset) + std::uint64_t(pEntry->m_nDataSize) > dataSize) {
      fault.text = plat::FormatText(L"data at %d, %d bytes, outside the data area of %llu bytes",
                                    pEntry->m_nDataOffset, pEntry->m_nDataSize,
                                    static_cast<unsigned long long>(dataSize));
      return false;
    }
  }
  // Every data byte belongs to one entry at most: entries on the same bytes would let a small
  // archive decode into any number of pictures.
  std::vector<const CPhotoObject*> byOffset;
  for (const auto& [key, pEntry] : index.GetEntries())
    if (pEntry->m_nDataSize > 0) byOffset.push_back(pEntry.get());
  // Once sorted by offset, comparing neighbours is enough: if each entry ends before the next
  // begins, no two overlap. After 100 bytes at 0, an entry at 100 passes and one at 99 fails.
  // Empty entries are left out because they occupy no bytes.
  std::sort(byOffset.begin(), byOffset.end(),
            [](const CPhotoObject* a, const CPhotoObject* b) { return a->m_nDataOffset < b->m_nDataOffset; });
  for (std::size_t i = 1; i < byOffset.size(); ++i) {
    const CPhotoObject& before = *byOffset[i - 1];
    const CPhotoObject& entry = *byOffset[i];
    if (std::int64_t(before.m_nDataOffset) + before.m_nDataSize > entry.m_nDataOffset) {
      fault.entry = plat::CodePageToWide(entry.GetName(), plat::CP_ACP);
      const std::wstring other = plat::CodePageToWide(before.GetName(), plat::CP_ACP);
      fault.text = plat::FormatText(L"its data at %d, %d bytes, overlap the data of \"%ls\"", entry.m_nDataOffset,
                                    entry.m_nDataSize, other.c_str());
      return false;
    }
  }
  fault = {};
  return true;
}

// Pictures are handed over one by one, so those taken before a fault stay with the caller, who
// must discard them if a partial result is unwanted.
bool ExtractArchiveBitmaps(std::FILE* file, std::uint64_t fileSize, const CPhotoIndex& index, std::uint64_t dataStart,
                           const std::function<void(const CPhotoObject&, std::unique_ptr<CSliceBitmap>)>& take,
                           ArchiveFault& fault) {
  fault = {};
  std::uint64_t taken = 0;
  try {
    std::string bytes;
    for (const auto& [key, pEntry] : index.GetEntries()) {
      fault.entry = plat::CodePageToWide(pEntry->GetName(), plat::CP_ACP);
      // The range is checked here again, so that the read does not depend on the index having come
      // from ReadArchiveIndex.
      if (pEntry->m_nDataOffset < 0 || pEntry->m_nDataSize < 0 ||
          dataStart + std::uint64_t(pEntry->m_nDataOffset) + std::uint64_t(pEntry->m_nDataSize) > fileSize) {
        fault.text = L"the entry's data lie outside the archive";
        return false;
      }
      bytes.resize(static_cast<std::size_t>(pEntry->m_nDataSize));
      if (!plat::ReadFileAt(file, dataStart + static_cast<std::uint64_t>(pEntry->m_nDataOffset), bytes.data(), bytes.size())) {
        fault.text = L"the entry's data cannot be read";
        return false;
      }
      // A bitmap's pixels lie within its file's bytes, so each decodes to no more than it holds.
      auto pBitmap = std::make_unique<CSliceBitmap>();
      if (!pBitmap->Decode(bytes, fault.text)) return false;
      taken += pBitmap->Pixels().size() + pBitmap->Palette().size() * sizeof(RGBQUAD);
      if (taken > fileSize) {
        fault.text = plat::FormatText(L"the pictures decoded so far take %llu bytes, more than the archive's %llu",
                                      static_cast<unsigned long long>(taken), static_cast<unsigned long long>(fileSize));
        return false;
      }
      take(*pEntry, std::move(pBitmap));
    }
  } catch (const std::bad_alloc&) {
    fault.text = L"not enough memory for the pictures";
    return false;
  }
  fault = {};
  return true;
}

// Changes the index it is given: each entry gets a new offset and size. The map's keys must be
// lower-cased like the index's own, and data under other keys is left out.
std::string WriteArchive(CPhotoIndex& index, const std::map<std::wstring, std::string>& data) {
  std::string body;
  for (const auto& [key, pEntry] : index.GetEntries()) {
    const auto it = data.find(key);
    const std::string bytes = it == data.end() ? std::string() : it->second;
    // Offsets count from the start of the data area, so the index size is not needed here. Sizes
    // of 10, 0 and 5 give offsets 0, 10 and 10.
    pEntry->m_nDataOffset = static_cast<std::int32_t>(body.size());
    pEntry->m_nDataSize = static_cast<std::int32_t>(bytes.size());
    body += bytes;
  }
  std::vector<BYTE> head;
  {
    // Stored only now because the entries must already carry their final offsets. The inner scope
    // ends the archive object before head is read.
    plat::CArchive ar(head, plat::CArchive::store);
    index.Serialize(ar);
  }
  return std::string(head.begin(), head.end()) + body;
}

}  // namespace pellar
