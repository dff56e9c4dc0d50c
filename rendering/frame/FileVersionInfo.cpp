/*
 * Loads a module's version block once, in the constructor, and then answers look-ups of named
 * strings from that copy. The constructor also copies out the block's translation table, which
 * GetValue uses to build its first query path before it falls back to a fixed grid of languages
 * and code pages. If loading fails the block stays empty, and GetValue returns an empty string.
 */
#include "rendering/frame/FileVersionInfo.h"

#include <cstdio>
#include <cstring>

#include "platform/version/WinVer.h"

CFileVersionInfo::CFileVersionInfo(const std::wstring& strModulePath) {
  DWORD handle = 0;
  const DWORD size = plat::GetFileVersionInfoSizeW(strModulePath.c_str(), &handle);
  if (size == 0) return;
  m_vecBlock.resize(size);
  if (!plat::GetFileVersionInfoW(strModulePath.c_str(), handle, size, m_vecBlock.data())) {
    m_vecBlock.clear();
    return;
  }
  void* pTranslation = nullptr;
  UINT bytes = 0;
  if (plat::VerQueryValueA(m_vecBlock.data(), "\\VarFileInfo\\Translation", &pTranslation, &bytes) && pTranslation) {
    // The division drops a partial last entry: 10 bytes give 2 entries, and 8 bytes are copied.
    m_vecTranslation.resize(bytes / sizeof(DWORD));
    if (!m_vecTranslation.empty()) std::memcpy(m_vecTranslation.data(), pTranslation, m_vecTranslation.size() * sizeof(DWORD));
  }
}

std::string CFileVersionInfo::GetValue(const std::string& strName) const {
  if (m_vecBlock.empty()) return {};
  auto query = [&](unsigned language, unsigned codePage, std::string& value) {
    char path[300];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", language, codePage, strName.c_str());
    void* p = nullptr;
    UINT length = 0;
    if (!plat::VerQueryValueA(m_vecBlock.data(), path, &p, &length) || !p) return false;
    value.assign(static_cast<const char*>(p), ::strnlen(static_cast<const char*>(p), kValueBufferSize - 1));
    return true;
  };
  std::string value;
  // The low word is the language, the high word the code page: 0x04B00409 asks for 040904b0.
  if (!m_vecTranslation.empty() && query(m_vecTranslation[0] & 0xFFFF, m_vecTranslation[0] >> 16, value)) return value;
  static constexpr unsigned kCodePages[] = {0, 932, 949, 950, 1200, 1250, 1251, 1252, 1253, 1254, 1255, 1256};
  static constexpr unsigned kMoreLanguages[] = {0x0804, 0x0807, 0x0809, 0x080A, 0x080C, 0x0810,
                                                0x0813, 0x0814, 0x0816, 0x081A, 0x0C0C, 0x100C};
  // The code page is the outer loop, so its order decides which match wins. A name that is absent
  // costs 12 * (33 + 12) = 540 queries.
  for (const unsigned codePage : kCodePages) {
    for (unsigned language = 0x0401; language <= 0x0421; ++language)
      if (query(language, codePage, value)) return value;
    for (const unsigned language : kMoreLanguages)
      if (query(language, codePage, value)) return value;
  }
  return {};
}
