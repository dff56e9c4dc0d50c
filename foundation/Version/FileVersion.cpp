#include "foundation/Version/FileVersion.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "platform/fs/FileSystem.h"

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
  if (dwSize == 0) return false;
  block.assign(dwSize, 0);
  return GetFileVersionInfoW(strPath.c_str(), dwHandle, dwSize, block.data()) != FALSE;
}

}  // namespace

std::unique_ptr<VS_FIXEDFILEINFO> GetFixedFileInfo(const std::wstring& strPath) {
  std::vector<unsigned char> block;
  if (!ReadVersionBlock(strPath, block)) return nullptr;
  void* pBuffer = nullptr;
  UINT uLen = 0;
  if (!VerQueryValueW(block.data(), L"\\", &pBuffer, &uLen) || uLen < sizeof(VS_FIXEDFILEINFO))
    return nullptr;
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
  if (!pInfo) return;
  wPart1 = static_cast<WORD>(pInfo->dwFileVersionMS >> 16);
  wPart2 = static_cast<WORD>(pInfo->dwFileVersionMS & 0xFFFF);
  wPart3 = static_cast<WORD>(pInfo->dwFileVersionLS >> 16);
  wPart4 = static_cast<WORD>(pInfo->dwFileVersionLS & 0xFFFF);
}

int CompareFileVersion(const std::wstring& strPath, WORD wPart1, WORD wPart2, WORD wPart3,
                       WORD wPart4) {
  WORD wFile[4] = {0, 0, 0, 0};
  GetFileVersionParts(strPath, wFile[0], wFile[1], wFile[2], wFile[3]);
  const WORD wGiven[4] = {wPart1, wPart2, wPart3, wPart4};
  for (int i = 0; i < 4; ++i) {
    if (wFile[i] < wGiven[i]) return -1;
    if (wFile[i] > wGiven[i]) return 1;
  }
  return 0;
}

std::wstring GetFileVersionInfoString(const std::wstring& strPath, const std::wstring& strName) {
  std::vector<unsigned char> block;
  if (!ReadVersionBlock(strPath, block)) return std::wstring();
  void* pBuffer = nullptr;
  UINT uLen = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &pBuffer, &uLen) || uLen < 4)
    return std::wstring();
  const DWORD dwTranslation = *static_cast<const DWORD*>(pBuffer);
  const std::size_t nLength = 48 + strName.size();
  std::vector<wchar_t> szSubBlock(nLength);
  std::swprintf(szSubBlock.data(), nLength, L"\\StringFileInfo\\%04x%04x\\%ls",
                static_cast<unsigned>(dwTranslation & 0xFFFF), static_cast<unsigned>(dwTranslation >> 16),
                strName.c_str());
  if (!VerQueryValueW(block.data(), szSubBlock.data(), &pBuffer, &uLen) || uLen == 0)
    return std::wstring();
  return std::wstring(static_cast<const wchar_t*>(pBuffer));
}

std::uint64_t GetFileCreationTime(const std::wstring& strPathOrPattern) {
  const std::wstring strFolder = FolderOf(strPathOrPattern);
  const std::vector<FindEntry> entries =
      ListDirectory(strFolder, FileNameOf(strPathOrPattern));
  if (entries.empty()) return 0;
  const std::string strFile = ToNativePath(JoinPath(strFolder, entries.front().name));
  struct statx stx;
  if (::statx(AT_FDCWD, strFile.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) != 0) return 0;
  const statx_timestamp& t = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_mtime;
  // Seconds from 1601-01-01 to 1970-01-01.
  constexpr std::int64_t kEpochDifference = 11644473600LL;
  const std::int64_t ticks = (t.tv_sec + kEpochDifference) * 10000000LL + t.tv_nsec / 100;
  return ticks > 0 ? static_cast<std::uint64_t>(ticks) : 0;
}
