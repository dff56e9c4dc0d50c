/*
 * Reads the version resource of a file and returns its numbers as text, as four separate parts or
 * as the outcome of a comparison. ReadVersionBlock loads the raw block and GetFixedFileInfo copies
 * the fixed record out of it; the version texts, parts, comparisons and single fields all build on
 * that copy. Named strings are looked up in the block directly, and file times come from the file
 * system instead. The narrow overloads convert their paths and forward to the wide ones. Nothing
 * is cached, so each call goes back to the file.
 */
#include "foundation/Version/FileVersion.h"

#include <cstdio>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

using namespace plat;

namespace {

std::wstring FourPartText(DWORD dwMS, DWORD dwLS) {
  wchar_t szText[32];
  std::swprintf(szText, 32, L"%d.%d.%d.%d", static_cast<int>(dwMS >> 16),
                static_cast<int>(dwMS & 0xFFFF), static_cast<int>(dwLS >> 16),
                static_cast<int>(dwLS & 0xFFFF));
  return szText;
}

bool ReadVersionBlock(const std::wstring& strPath, std::vector<unsigned char>& block) {
  DWORD dwHandle = 0;
  const DWORD dwSize = GetFileVersionInfoSizeW(strPath.c_str(), &dwHandle);
  // A size of 0 is how the system reports that no version information could be found.
  if (dwSize == 0) return false;
  block.assign(dwSize, 0);
  return GetFileVersionInfoW(strPath.c_str(), dwHandle, dwSize, block.data()) != FALSE;
}

}  // namespace

// Returns null when the file has no readable version block or no complete fixed record. The caller
// owns the copy.
std::unique_ptr<VS_FIXEDFILEINFO> GetFixedFileInfo(const std::wstring& strPath) {
  std::vector<unsigned char> block;
  if (!ReadVersionBlock(strPath, block)) return nullptr;
  void* pBuffer = nullptr;
  UINT uLen = 0;
  // The path "\" selects the root of the block, where the fixed record lies. The length test keeps
  // the copy below from reading past a shorter value.
  if (!VerQueryValueW(block.data(), L"\\", &pBuffer, &uLen) || uLen < sizeof(VS_FIXEDFILEINFO))
    return nullptr;
  // pBuffer points into block, which is freed on return, so the record has to be copied out.
  auto pInfo = std::make_unique<VS_FIXEDFILEINFO>();
  *pInfo = *static_cast<const VS_FIXEDFILEINFO*>(pBuffer);
  return pInfo;
}

std::wstring GetFileVersionText(const std::wstring& strPath) {
  const auto pInfo = GetFixedFileInfo(strPath);
  return pInfo ? FourPartText(pInfo->dwFileVersionMS, pInfo->dwFileVersionLS) : std::wstring();
}

std::wstring GetProductVersionText(const std::wstring& strPath) {
  const auto pInfo = GetFixedFileInfo(strPath);
  return pInfo ? FourPartText(pInfo->dwProductVersionMS, pInfo->dwProductVersionLS)
               : std::wstring();
}

void GetFileVersionParts(const std::wstring& strPath, WORD& wPart1, WORD& wPart2, WORD& wPart3,
                         WORD& wPart4) {
  const auto pInfo = GetFixedFileInfo(strPath);
  // Leaves the four parts untouched on failure, so callers must give them a start value;
  // CompareWith relies on this with its zeros.
  if (!pInfo) return;
  wPart1 = static_cast<WORD>(pInfo->dwFileVersionMS >> 16);
  wPart2 = static_cast<WORD>(pInfo->dwFileVersionMS & 0xFFFF);
  wPart3 = static_cast<WORD>(pInfo->dwFileVersionLS >> 16);
  wPart4 = static_cast<WORD>(pInfo->dwFileVersionLS & 0xFFFF);
}

// Follows the same contract as GetFileVersionParts, but reads the product version, which may
// differ from the file version of the same file.
void GetProductVersionParts(const std::wstring& strPath, WORD& wPart1, WORD& wPart2, WORD& wPart3,
                            WORD& wPart4) {
  const auto pInfo = GetFixedFileInfo(strPath);
  if (!pInfo) return;
  wPart1 = static_cast<WORD>(pInfo->dwProductVersionMS >> 16);
  wPart2 = static_cast<WORD>(pInfo->dwProductVersionMS & 0xFFFF);
  wPart3 = static_cast<WORD>(pInfo->dwProductVersionLS >> 16);
  wPart4 = static_cast<WORD>(pInfo->dwProductVersionLS & 0xFFFF);
}

int CompareVersionParts(const WORD a[4], const WORD b[4]) {
  for (int i = 0; i < 4; ++i) {
    if (a[i] < b[i]) return -1;
    if (a[i] > b[i]) return 1;
  }
  return 0;
}

namespace {

using PartsReader = void (*)(const std::wstring&, WORD&, WORD&, WORD&, WORD&);

// The reader decides whether file or product versions are compared. The file is the left side, so
// -1 means it is older than the given version.
int CompareWith(PartsReader read, const std::wstring& strPath, const WORD wGiven[4]) {
  // A file without version information keeps these zeros and compares as 0.0.0.0.
  WORD wFile[4] = {0, 0, 0, 0};
  read(strPath, wFile[0], wFile[1], wFile[2], wFile[3]);
  return CompareVersionParts(wFile, wGiven);
}

// Reads the second file into the given side, so the sign describes the first file relative to the
// second. Two files without version information compare as equal.
int CompareFiles(PartsReader read, const std::wstring& strPath1, const std::wstring& strPath2) {
  WORD wSecond[4] = {0, 0, 0, 0};
  read(strPath2, wSecond[0], wSecond[1], wSecond[2], wSecond[3]);
  return CompareWith(read, strPath1, wSecond);
}

// The member pointer selects which field of the fixed record to return. A result of 0 can mean
// either a stored 0 or no version information.
DWORD FixedField(const std::wstring& strPath, DWORD VS_FIXEDFILEINFO::*field) {
  const auto pInfo = GetFixedFileInfo(strPath);
  return pInfo ? (*pInfo).*field : 0;
}

// Narrow paths are taken to be in the thread's ANSI code page.
std::wstring Wide(const std::string& strPath) { return CodePageToWide(strPath, CP_THREAD_ACP); }

}  // namespace

int CompareFileVersion(const std::wstring& strPath, WORD wPart1, WORD wPart2, WORD wPart3,
                       WORD wPart4) {
  const WORD wGiven[4] = {wPart1, wPart2, wPart3, wPart4};
  // The PartsReader parameter type picks the wide-path overload of the reader.
  return CompareWith(&GetFileVersionParts, strPath, wGiven);
}

int CompareProductVersion(const std::wstring& strPath, WORD wPart1, WORD wPart2, WORD wPart3,
                          WORD wPart4) {
  const WORD wGiven[4] = {wPart1, wPart2, wPart3, wPart4};
  return CompareWith(&GetProductVersionParts, strPath, wGiven);
}

int CompareFileVersions(const std::wstring& strPath1, const std::wstring& strPath2) {
  return CompareFiles(&GetFileVersionParts, strPath1, strPath2);
}

int CompareProductVersions(const std::wstring& strPath1, const std::wstring& strPath2) {
  return CompareFiles(&GetProductVersionParts, strPath1, strPath2);
}

DWORD GetFixedFileFlags(const std::wstring& strPath) { return FixedField(strPath, &VS_FIXEDFILEINFO::dwFileFlags); }
DWORD GetFixedFileOS(const std::wstring& strPath) { return FixedField(strPath, &VS_FIXEDFILEINFO::dwFileOS); }
DWORD GetFixedFileType(const std::wstring& strPath) { return FixedField(strPath, &VS_FIXEDFILEINFO::dwFileType); }
DWORD GetFixedFileSubtype(const std::wstring& strPath) {
  return FixedField(strPath, &VS_FIXEDFILEINFO::dwFileSubtype);
}

// From here on, narrow-path overloads forward to the wide ones; as Wide returns a std::wstring,
// overload resolution cannot pick the narrow function again. Failure behaves the same, so the
// parts stay unchanged here too.
void GetFileVersionParts(const std::string& strPath, WORD& wPart1, WORD& wPart2, WORD& wPart3, WORD& wPart4) {
  GetFileVersionParts(Wide(strPath), wPart1, wPart2, wPart3, wPart4);
}
void GetProductVersionParts(const std::string& strPath, WORD& wPart1, WORD& wPart2, WORD& wPart3,
                            WORD& wPart4) {
  GetProductVersionParts(Wide(strPath), wPart1, wPart2, wPart3, wPart4);
}
int CompareFileVersion(const std::string& strPath, WORD wPart1, WORD wPart2, WORD wPart3, WORD wPart4) {
  return CompareFileVersion(Wide(strPath), wPart1, wPart2, wPart3, wPart4);
}
int CompareProductVersion(const std::string& strPath, WORD wPart1, WORD wPart2, WORD wPart3, WORD wPart4) {
  return CompareProductVersion(Wide(strPath), wPart1, wPart2, wPart3, wPart4);
}
int CompareFileVersions(const std::string& strPath1, const std::string& strPath2) {
  return CompareFileVersions(Wide(strPath1), Wide(strPath2));
}
int CompareProductVersions(const std::string& strPath1, const std::string& strPath2) {
  return CompareProductVersions(Wide(strPath1), Wide(strPath2));
}
DWORD GetFixedFileFlags(const std::string& strPath) { return GetFixedFileFlags(Wide(strPath)); }
DWORD GetFixedFileOS(const std::string& strPath) { return GetFixedFileOS(Wide(strPath)); }
DWORD GetFixedFileType(const std::string& strPath) { return GetFixedFileType(Wide(strPath)); }
DWORD GetFixedFileSubtype(const std::string& strPath) { return GetFixedFileSubtype(Wide(strPath)); }
std::uint64_t GetFileCreationTime(const std::string& strPathOrPattern) {
  return GetFileCreationTime(Wide(strPathOrPattern));
}
std::uint64_t GetFileLastAccessTime(const std::string& strPathOrPattern) {
  return GetFileLastAccessTime(Wide(strPathOrPattern));
}

// Finds a named string under the first language and code page listed in the file; further
// translations are not tried. Empty when the block, the translation or the name is not found.
std::wstring GetFileVersionInfoString(const std::wstring& strPath, const std::wstring& strName) {
  std::vector<unsigned char> block;
  if (!ReadVersionBlock(strPath, block)) return std::wstring();
  void* pBuffer = nullptr;
  UINT uLen = 0;
  // One translation entry takes 4 bytes, so anything shorter holds no complete pair.
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &pBuffer, &uLen) || uLen < 4)
    return std::wstring();
  // Copied by value because pBuffer is reused for the second query.
  const DWORD dwTranslation = *static_cast<const DWORD*>(pBuffer);
  // The fixed part of the path needs 25 characters plus the terminator, so 48 leaves room to spare
  // beside the name.
  const std::size_t nLength = 48 + strName.size();
  std::vector<wchar_t> szSubBlock(nLength);
  // The low word is the language and the high word the code page, each as four hex digits:
  // 0x04B00409 gives "040904b0".
  std::swprintf(szSubBlock.data(), nLength, L"\\StringFileInfo\\%04x%04x\\%ls",
                static_cast<unsigned>(dwTranslation & 0xFFFF), static_cast<unsigned>(dwTranslation >> 16),
                strName.c_str());
  if (!VerQueryValueW(block.data(), szSubBlock.data(), &pBuffer, &uLen) || uLen == 0)
    return std::wstring();
  // Copies up to the first NUL while block is still alive.
  return std::wstring(static_cast<const wchar_t*>(pBuffer));
}

namespace {

// A time of the first file matching the path or pattern as a Windows file time; 0 when none.
std::uint64_t FileTime(const std::wstring& strPathOrPattern, bool bCreation) {
  // Split so that the last component can act as a pattern within its folder. With several matches,
  // the first one ListDirectory returns is used.
  const std::wstring strFolder = FolderOf(strPathOrPattern);
  const std::vector<FindEntry> entries =
      ListDirectory(strFolder, FileNameOf(strPathOrPattern));
  if (entries.empty()) return 0;
  std::uint64_t fileTime = 0;
  const FileTimeKind kind = bCreation ? FileTimeKind::kCreation : FileTimeKind::kLastAccess;
  // Listed names are joined to the folder again to form a full path. A time that cannot be read
  // also gives 0, just like no match.
  return GetFileTime(JoinPath(strFolder, entries.front().name), kind, fileTime) ? fileTime : 0;
}

}  // namespace

std::uint64_t GetFileCreationTime(const std::wstring& strPathOrPattern) { return FileTime(strPathOrPattern, true); }

std::uint64_t GetFileLastAccessTime(const std::wstring& strPathOrPattern) {
  return FileTime(strPathOrPattern, false);
}
