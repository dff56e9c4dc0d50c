// Fuzz harness of the version record. First byte even: the rest is decoded as one record, its
// checksum first made right (so that the fuzzer gets past it); odd: the rest is a file read with
// ReadVersionRecord and the version functions (WinVer.h). A record read is built again with our
// writer: the same bytes must come back (in place, for the first form) and decode the same.
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"
#include "platform/version/VersionRecord.h"
#include "platform/version/WinVer.h"

namespace {

bool SameRecord(const plat::VersionRecordData& a, const plat::VersionRecordData& b) {
  if (std::memcmp(&a.fixed, &b.fixed, sizeof a.fixed) != 0 || a.translations != b.translations ||
      a.tables.size() != b.tables.size())
    return false;
  for (std::size_t i = 0; i < a.tables.size(); ++i)
    if (a.tables[i].language != b.tables[i].language || a.tables[i].codePage != b.tables[i].codePage ||
        a.tables[i].strings != b.tables[i].strings)
      return false;
  return true;
}

// The record built again from what was decoded.
std::vector<unsigned char> Rebuild(const plat::VersionRecordData& record) {
  std::vector<std::vector<plat::VersionString>> strings;
  std::vector<plat::VersionStringTable> tables;
  for (const auto& t : record.tables) {
    auto& s = strings.emplace_back();
    for (const auto& [name, value] : t.strings) s.push_back({name, value});
  }
  for (std::size_t i = 0; i < record.tables.size(); ++i)
    tables.push_back({record.tables[i].language, record.tables[i].codePage, strings[i]});
  return plat::BuildVersionRecord({record.fixed, record.translations, tables});
}

void CheckRebuild(const plat::VersionRecordData& record, const unsigned char* original) {
  const std::vector<unsigned char> built = Rebuild(record);
  if (original)
    FUZZ_REQUIRE(std::memcmp(built.data(), original, built.size()) == 0, "the rebuilt record differs");
  plat::VersionRecordData again;
  FUZZ_REQUIRE(plat::ParseVersionRecord(built.data(), built.size(), again), "the rebuilt record does not decode");
  FUZZ_REQUIRE(SameRecord(record, again), "the rebuilt record decodes differently");
}

// The version block of the file and every query its record allows.
void QueryFile(const std::string& path, const plat::VersionRecordData& record) {
  const std::wstring wide = plat::FromUtf8(path);
  DWORD handle = 1;
  const DWORD size = plat::GetFileVersionInfoSizeW(wide.c_str(), &handle);
  FUZZ_REQUIRE(size > 0 && handle == 0, "no version block for a file with a record");
  std::vector<unsigned char> block(size);
  FUZZ_REQUIRE(plat::GetFileVersionInfoW(wide.c_str(), 0, size, block.data()), "the version block cannot be read");
  void* p = nullptr;
  UINT len = 0;
  FUZZ_REQUIRE(plat::VerQueryValueW(block.data(), L"\\", &p, &len) && len == sizeof(plat::VS_FIXEDFILEINFO) &&
                   std::memcmp(p, &record.fixed, len) == 0,
               "fixed file information differs");
  const bool hasTranslations = plat::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &p, &len);
  FUZZ_REQUIRE(hasTranslations == !record.translations.empty(), "translations found wrongly");
  if (hasTranslations)
    FUZZ_REQUIRE(len == 4 * record.translations.size() && std::memcmp(p, record.translations.data(), len) == 0,
                 "translations differ");
  for (const auto& t : record.tables) {
    wchar_t table[16];
    std::swprintf(table, 16, L"%04x%04X", t.language, t.codePage);
    for (const auto& [name, value] : t.strings) {
      const std::wstring n = plat::FromUtf16(name);
      if (n.empty() || n.find_first_of(std::wstring_view(L"\\\0", 2)) != std::wstring::npos) continue;
      const std::wstring query = L"\\StringFileInfo\\" + std::wstring(table) + L"\\" + n;
      FUZZ_REQUIRE(plat::VerQueryValueW(block.data(), query.c_str(), &p, &len) && len >= 1 &&
                       static_cast<const wchar_t*>(p)[len - 1] == 0,
                   "a string of the record is not found");
      const std::string ansiQuery = plat::WideToCodePage(query);
      if (plat::CodePageToWide(ansiQuery) != query) continue;  // not a name the ANSI form can give
      FUZZ_REQUIRE(plat::VerQueryValueA(block.data(), ansiQuery.c_str(), &p, &len) && len >= 1 &&
                       static_cast<const char*>(p)[len - 1] == 0,
                   "a string of the record is not found in ANSI form");
    }
  }
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const bool asFile = (data[0] & 1) != 0;
  std::vector<unsigned char> bytes(data + 1, data + size);
  plat::VersionRecordData record;
  if (asFile) {
    const std::string path = orvfuzz::WriteScratch("record.bin", bytes.data(), bytes.size());
    if (!plat::ReadVersionRecord(plat::FromUtf8(path), record)) return;
    CheckRebuild(record, nullptr);
    QueryFile(path, record);
    return;
  }
  // The checksum over the size the record gives.
  if (bytes.size() >= 20) {
    const std::size_t total = bytes[16] | (bytes[17] << 8) | (bytes[18] << 16) | (std::size_t{bytes[19]} << 24);
    if (total >= 24 && total <= bytes.size()) {
      std::uint32_t crc = 0xFFFFFFFFu;
      for (std::size_t i = 0; i < total - 4; ++i) crc = plat::version_detail::Crc32(crc, bytes[i]);
      crc = ~crc;
      for (int i = 0; i < 4; ++i) bytes[total - 4 + i] = static_cast<unsigned char>(crc >> (8 * i));
    }
  }
  if (!plat::ParseVersionRecord(bytes.data(), bytes.size(), record)) return;
  CheckRebuild(record, bytes.data());
}

// Records our writer made: empty lists, and translations with two string tables (one string with
// a NUL and a lone surrogate); each decoded in place and found in a data file after other bytes.
std::vector<std::string> FuzzSeeds() {
  static const DWORD kTranslations[] = {plat::MakeTranslation(0x0411, 932), plat::MakeTranslation(0x0409, 1200)};
  static const plat::VersionString kJapanese[] = {{u"CompanyName", u"Halvex"},
                                                  {u"FileVersion", u"1.2.3.4"},
                                                  {u"ProductName", u"\u65E5\u672C"}};
  static const plat::VersionString kEnglish[] = {{u"Comments", std::u16string_view(u"a\0b\xD800", 4)}, {u"", u""}};
  static const plat::VersionStringTable kTables[] = {{0x0411, 932, kJapanese}, {0x0409, 1200, kEnglish}};
  const plat::VS_FIXEDFILEINFO fixed = plat::MakeFixedFileInfo(1, 2, 3, 4, 5, 6, 7, 8);
  std::vector<std::string> seeds;
  for (const plat::VersionRecordSpec& spec :
       {plat::VersionRecordSpec{fixed, {}, {}}, plat::VersionRecordSpec{fixed, kTranslations, kTables}}) {
    const std::vector<unsigned char> record = plat::BuildVersionRecord(spec);
    const std::string bytes(record.begin(), record.end());
    seeds.push_back(std::string(1, '\0') + bytes);
    const std::string path = orvfuzz::ScratchPath("seed.res");
    orvfuzz::WriteScratch("seed.res", "[Strings]\r\n1=x\r\n");
    if (plat::WriteVersionRecord(plat::FromUtf8(path), spec)) seeds.push_back("\1" + orvfuzz::ReadWhole(path));
  }
  return seeds;
}
