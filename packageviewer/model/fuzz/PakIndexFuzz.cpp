// Fuzz harness of the image archive's index. First byte 0: the rest is an archive file as found on
// disk; an index that reads must give each entry bytes of its own inside the data area, and the
// pictures decoded from it must take no more memory than the file has bytes. First byte 1: the rest is entry names and data (split at 0xFF bytes, pairs of name and
// data), written through the archive's writer; such an archive must read back whole and say where
// each entry's data lies, unless a name is no usable file name.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "packageviewer/model/PhotoIndex.h"
#include "packageviewer/model/SliceBitmap.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

namespace {

// Reads the index; with pTaken also extracts the pictures, adding up the memory they take.
bool ReadBack(const std::string& bytes, pellar::CPhotoIndex& index, std::uint64_t& dataStart, pellar::ArchiveFault& fault,
              std::uint64_t* pTaken = nullptr) {
  const std::string path = orvfuzz::WriteScratch("a.pak", bytes);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bool bOk = pellar::ReadArchiveIndex(file, bytes.size(), index, dataStart, fault);
  if (bOk && pTaken) {
    const auto take = [pTaken](const pellar::CPhotoObject&, std::unique_ptr<pellar::CSliceBitmap> pBitmap) {
      *pTaken += pBitmap->Pixels().size() + pBitmap->Palette().size() * sizeof(RGBQUAD);
    };
    pellar::ArchiveFault extraction;
    pellar::ExtractArchiveBitmaps(file, bytes.size(), index, dataStart, take, extraction);
  }
  std::fclose(file);
  return bOk;
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::string rest(orvfuzz::AsText(data + 1, size - 1));
  pellar::CPhotoIndex index;
  std::uint64_t dataStart = 0;
  pellar::ArchiveFault fault;
  if (data[0] % 2 == 0) {
    std::uint64_t taken = 0;
    if (ReadBack(rest, index, dataStart, fault, &taken)) {
      std::uint64_t claimed = 0;
      for (const auto& [key, pEntry] : index.GetEntries()) {
        FUZZ_REQUIRE(dataStart + std::uint64_t(pEntry->m_nDataOffset) + std::uint64_t(pEntry->m_nDataSize) <= rest.size(),
                     pEntry->GetName());
        claimed += std::uint64_t(pEntry->m_nDataSize);
      }
      // Entries without shared bytes claim no more than the data area.
      FUZZ_REQUIRE(dataStart + claimed <= rest.size(), "entries claim more than the file");
      FUZZ_REQUIRE(taken <= rest.size(), "pictures take more than the file");
    }
    return;
  }
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    const std::size_t split = rest.find('\xFF', pos);
    parts.push_back(rest.substr(pos, split == std::string::npos ? std::string::npos : split - pos));
    if (split == std::string::npos) break;
    pos = split + 1;
  }
  // Names that differ in letter case alone keep the later entry, and its data.
  pellar::CPhotoIndex written;
  std::map<std::string, std::string> byName;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    auto pEntry = std::make_unique<pellar::CPhotoObject>();
    pEntry->SetName(parts[i]);
    byName[pEntry->GetName()] = parts[i + 1];
    written.Add(std::move(pEntry));
  }
  std::map<std::wstring, std::string> keyed;
  for (const auto& [key, pEntry] : written.GetEntries()) keyed[key] = byName[pEntry->GetName()];
  const std::string archive = pellar::WriteArchive(written, keyed);
  if (!ReadBack(archive, index, dataStart, fault)) {
    // Only a name that is no usable file name stops our own archive.
    FUZZ_REQUIRE(fault.text.find(L"name") != std::wstring::npos, plat::ToUtf8(fault.text));
    return;
  }
  FUZZ_REQUIRE(index.GetCount() == written.GetCount(), "entry count");
  for (const auto& [key, pEntry] : index.GetEntries()) {
    const std::string bytes = archive.substr(dataStart + pEntry->m_nDataOffset, pEntry->m_nDataSize);
    FUZZ_REQUIRE(bytes == keyed[key], pEntry->GetName());
  }
}

std::vector<std::string> FuzzSeeds() {
  pellar::CPhotoIndex index;
  auto pEntry = std::make_unique<pellar::CPhotoObject>();
  pEntry->SetName("SLZ+000.BMP");
  index.Add(std::move(pEntry));
  const std::string archive = pellar::WriteArchive(index, {{L"slz+000.bmp", "BM data"}});
  // An archive of one small picture, and one whose two entries share it.
  pellar::CSliceBitmap bitmap;
  bitmap.Create(4, 3, 8);
  const std::string bmp = pellar::EncodeBitmapFile(bitmap);
  pellar::CPhotoIndex pictures;
  for (const char* name : {"SLZ+000.BMP", "SLY+000.BMP"}) {
    auto pPicture = std::make_unique<pellar::CPhotoObject>();
    pPicture->SetName(name);
    pictures.Add(std::move(pPicture));
  }
  std::string shared = pellar::WriteArchive(pictures, {{L"slz+000.bmp", bmp}, {L"sly+000.bmp", bmp}});
  std::string single = shared;
  // Both entries at the first picture's bytes.
  const std::size_t secondOffset = pellar::CPhotoIndex::kHeaderSize + pellar::CPhotoObject::kSize + 276;
  std::memset(&shared[secondOffset], 0, 4);
  return {std::string(1, '\0') + archive, std::string(1, '\0') + single, std::string(1, '\0') + shared,
          std::string(1, '\1') + "SLZ+000.BMP\xFF" "BM\xFFslx-001.bmp\xFFxyz", std::string(1, '\1') + "a/b\xFF" "0"};
}
