/*
 * Answers Windows-style version queries from a file's version record. ReadBlock fetches the record
 * and BuildBlock flattens it into one buffer of header, translations, strings and entry table,
 * linked by offsets from the buffer's start. The caller asks for the size, has the block filled,
 * then queries it; Query splits the path and returns pointers into that same block, so they last
 * only as long as the caller keeps it.
 */
#include "platform/version/WinVer.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/error/WinError.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

namespace plat {

namespace {

constexpr DWORD kBlockTag = 0x31425648;  // "HVB1"

// Sits at the start of the block. Offsets in place of pointers are what let a caller copy the
// block elsewhere.
struct BlockHeader {
  DWORD tag;
  DWORD size;
  VS_FIXEDFILEINFO fixed;
  DWORD translationCount;
  DWORD translationOffset;
  DWORD entryCount;
  DWORD entryOffset;
};

// One entry per string, with the language and code page of its table repeated, so that a lookup is
// a single flat scan.
struct BlockEntry {
  WORD language;
  WORD codePage;
  DWORD nameOffset;    // wchar_t text with NUL
  DWORD valueOffset;   // wchar_t text with NUL
  DWORD valueLength;   // characters with NUL
  DWORD ansiOffset;    // CP932 text with NUL
  DWORD ansiLength;    // bytes with NUL
};

// Appends raw bytes at a 4-byte boundary and gives their offset.
DWORD Append(std::vector<unsigned char>& block, const void* data, std::size_t size) {
  while (block.size() % 4) block.push_back(0);
  // Taken after the padding: if a 6-byte text at offset 100 leaves the size at 106, the next item
  // starts at 108. Query reads names in place as wchar_t, which needs this alignment.
  const auto offset = static_cast<DWORD>(block.size());
  const auto* p = static_cast<const unsigned char*>(data);
  block.insert(block.end(), p, p + size);
  return offset;
}

std::vector<unsigned char> BuildBlock(const VersionRecordData& record) {
  // Reserves room for the header, which is copied in last because its offsets are known only then.
  // It is kept in a local until that point, since appending may reallocate the block.
  std::vector<unsigned char> block(sizeof(BlockHeader), 0);
  BlockHeader header{};
  header.tag = kBlockTag;
  header.fixed = record.fixed;
  header.translationCount = static_cast<DWORD>(record.translations.size());
  header.translationOffset =
      Append(block, record.translations.data(), record.translations.size() * sizeof(DWORD));
  // Collected apart from the text so that the entries end up contiguous and can be indexed.
  std::vector<BlockEntry> entries;
  for (const auto& table : record.tables) {
    for (const auto& [name, value] : table.strings) {
      const std::wstring wideName = FromUtf16(name);
      const std::wstring wideValue = FromUtf16(value);
      // Converted now because the A query returns a pointer into the block and has nowhere to put
      // a converted string.
      const std::string ansiValue = WideToCodePage(wideValue, CP_ACP);
      BlockEntry e{};
      e.language = table.language;
      e.codePage = table.codePage;
      e.nameOffset = Append(block, wideName.c_str(), (wideName.size() + 1) * sizeof(wchar_t));
      e.valueOffset = Append(block, wideValue.c_str(), (wideValue.size() + 1) * sizeof(wchar_t));
      // The two lengths use different units: a value of two double-byte characters gives 3 here
      // and 5 in ansiLength, both with the NUL.
      e.valueLength = static_cast<DWORD>(wideValue.size() + 1);
      e.ansiOffset = Append(block, ansiValue.c_str(), ansiValue.size() + 1);
      e.ansiLength = static_cast<DWORD>(ansiValue.size() + 1);
      entries.push_back(e);
    }
  }
  header.entryCount = static_cast<DWORD>(entries.size());
  header.entryOffset = Append(block, entries.data(), entries.size() * sizeof(BlockEntry));
  while (block.size() % 4) block.push_back(0);
  header.size = static_cast<DWORD>(block.size());
  std::memcpy(block.data(), &header, sizeof(header));
  return block;
}

bool ReadBlock(const wchar_t* path, std::vector<unsigned char>& block) {
  VersionRecordData record;
  if (!path || !ReadVersionRecord(path, record)) {
    // A file that exists but yields no record gets a different error from a missing file or a null
    // path.
    SetLastError(path && PathExists(path) ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_FILE_NOT_FOUND);
    return false;
  }
  block = BuildBlock(record);
  return true;
}

bool NameEquals(std::wstring_view a, std::wstring_view b) { return CompareNoCase(a, b) == 0; }

bool ParseHex4(std::wstring_view s, WORD& value) {
  value = 0;
  for (wchar_t c : s) {
    int d;
    if (c >= L'0' && c <= L'9')
      d = c - L'0';
    else if (c >= L'a' && c <= L'f')
      d = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F')
      d = c - L'A' + 10;
    else
      return false;
    // Each digit shifts the earlier ones up by four bits: "0411" goes 0, 0x4, 0x41, 0x411. Callers
    // pass exactly four digits, which fill a WORD.
    value = static_cast<WORD>((value << 4) | d);
  }
  return true;
}

BOOL Query(const void* block, std::wstring_view subBlock, bool ansi, void** buffer, UINT* len) {
  // Outputs are cleared first, so every failing return leaves a null pointer and length 0 where
  // they were given.
  if (buffer) *buffer = nullptr;
  if (len) *len = 0;
  if (!block || !buffer || !len) return FALSE;
  const auto* base = static_cast<const unsigned char*>(block);
  BlockHeader header;
  // Copied because the caller's buffer may have any alignment.
  std::memcpy(&header, base, sizeof(header));
  if (header.tag != kBlockTag) return FALSE;

  std::vector<std::wstring_view> parts;
  std::size_t start = 0;
  // Empty pieces are dropped, so leading, doubled and trailing backslashes make no difference. A
  // path of "\" or "" gives no parts and selects the fixed information.
  while (start <= subBlock.size()) {
    std::size_t sep = subBlock.find(L'\\', start);
    if (sep == std::wstring_view::npos) sep = subBlock.size();
    if (sep > start) parts.push_back(subBlock.substr(start, sep - start));
    start = sep + 1;
  }
  if (parts.empty()) {
    *buffer = const_cast<unsigned char*>(base + offsetof(BlockHeader, fixed));
    *len = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  if (parts.size() == 2 && NameEquals(parts[0], L"VarFileInfo") &&
      NameEquals(parts[1], L"Translation")) {
    // An empty translation list counts as not found. Otherwise the length is in bytes, so two
    // entries give 8.
    if (header.translationCount == 0) return FALSE;
    *buffer = const_cast<unsigned char*>(base + header.translationOffset);
    *len = header.translationCount * sizeof(DWORD);
    return TRUE;
  }
  WORD language = 0, codePage = 0;
  // The size test comes before the substr calls. "041104B0" gives language 0x0411 and code page
  // 0x04B0.
  if (parts.size() != 3 || !NameEquals(parts[0], L"StringFileInfo") || parts[1].size() != 8 ||
      !ParseHex4(parts[1].substr(0, 4), language) || !ParseHex4(parts[1].substr(4), codePage))
    return FALSE;
  for (DWORD i = 0; i < header.entryCount; ++i) {
    BlockEntry e;
    std::memcpy(&e, base + header.entryOffset + i * sizeof(BlockEntry), sizeof(e));
    // Entries keep the record's order, so the first of several equal names wins.
    if (e.language != language || e.codePage != codePage) continue;
    if (!NameEquals(reinterpret_cast<const wchar_t*>(base + e.nameOffset), parts[2])) continue;
    *buffer = const_cast<unsigned char*>(base + (ansi ? e.ansiOffset : e.valueOffset));
    *len = ansi ? e.ansiLength : e.valueLength;
    return TRUE;
  }
  return FALSE;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(const wchar_t* path, DWORD* handle) {
  if (handle) *handle = 0;
  std::vector<unsigned char> block;
  // Builds the whole block just to measure it; nothing is kept for the later GetFileVersionInfoW
  // call.
  return ReadBlock(path, block) ? static_cast<DWORD>(block.size()) : 0;
}

BOOL GetFileVersionInfoW(const wchar_t* path, DWORD /*handle*/, DWORD len, void* data) {
  std::vector<unsigned char> block;
  if (!data || !ReadBlock(path, block)) return FALSE;
  // The file has been read again, so len is compared with the block as it is now. A larger buffer
  // is accepted and its tail left untouched.
  if (len < block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL VerQueryValueW(const void* block, const wchar_t* subBlock, void** buffer, UINT* len) {
  // A null path acts like an empty one and selects the fixed information.
  return Query(block, subBlock ? subBlock : L"", false, buffer, len);
}

BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* len) {
  // The converted path is a temporary that lives until Query returns, which is long enough for the
  // views Query takes of it.
  return Query(block, subBlock ? CodePageToWide(subBlock, CP_ACP) : std::wstring(), true, buffer,
               len);
}

}  // namespace plat
