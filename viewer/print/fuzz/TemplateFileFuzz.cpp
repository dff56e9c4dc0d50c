// Fuzz harness of the template file readers. The first byte picks the reader: 0 reads the rest as a
// compound file and, when it opens, its thumbnail and summary information as the template list
// does; any other value reads the rest as a property-set stream. Nothing may be read outside the
// input, a stream is never longer than the file, and every value a property hands out lies inside
// its own block.
#include <QCoreApplication>
#include <string>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"
#include "viewer/print/SummaryInfo.h"
#include "viewer/print/TemplateListCtrl.h"

namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "templatefile_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* pApp = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)pApp;
}

void CheckValues(const CPropertySet& set) {
  for (const auto& pSection : set.GetSections())
    for (const auto& pProperty : pSection->GetProperties()) {
      std::uint32_t cb = 0;
      const auto* p = static_cast<const std::uint8_t*>(pProperty->Get(&cb));
      if (!p) continue;
      const std::vector<std::uint8_t>& block = pProperty->GetBlock();
      FUZZ_REQUIRE(p >= block.data() && p + cb <= block.data() + block.size(), "value outside its block");
    }
}

std::string U32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  EnsureApplication();
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] == 0) {
    plat::storage::CCompoundFile storage;
    if (storage.OpenBytes(bytes) != plat::storage::S_OK) return;
    for (const std::wstring& name : storage.GetStreamNames()) {
      plat::storage::CStorageStream stream;
      if (storage.OpenStream(name, stream) == plat::storage::S_OK)
        FUZZ_REQUIRE(stream.Size() <= bytes.size(), "stream longer than the file");
    }
    ReadTemplateThumbnail(storage);
    CSummaryInfo info;
    if (info.ReadFromStorage(&storage)) {
      CheckValues(info.GetPropertySet());
      info.GetComments();
      info.GetCreateDate();
      info.GetLastSaveDate();
    }
    return;
  }
  plat::storage::CStorageStream stream(bytes);
  CPropertySet set;
  set.ReadFromStream(stream);
  CheckValues(set);
}

std::vector<std::string> FuzzSeeds() {
  // A property set with one section: a text, a file time, a vector of two texts and a dictionary.
  const std::string values[] = {
      U32(30) + U32(4) + std::string("abc\0", 4),
      U32(64) + U32(1) + U32(2),
      U32(0x1008) + U32(2) + U32(3) + std::string("ab\0", 3) + U32(2) + std::string("c\0", 2),
      U32(1) + U32(7) + U32(2) + std::string("x\0", 2),
  };
  const std::uint32_t ids[] = {6, 12, 4, 0};
  std::string index, body;
  for (std::size_t i = 0; i < 4; ++i) {
    index += U32(ids[i]) + U32(static_cast<std::uint32_t>(8 + 32 + body.size()));
    body += values[i];
  }
  const std::string section = U32(static_cast<std::uint32_t>(40 + body.size())) + U32(4) + index + body;
  const std::string fmtid = U32(0xF29F85E0) + std::string("\xF9\x4F\x68\x10\xAB\x91\x08\x00\x2B\x27\xB3\xD9", 12);
  const std::string set = std::string("\xFE\xFF\0\0", 4) + U32(0x00020006) + std::string(16, '\0') + U32(1) + fmtid + U32(48) + section;
  return {std::string(1, '\1') + set};
}
