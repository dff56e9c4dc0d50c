/*
 * Opens or creates a single key, with the access rights and registry view picked by two integer
 * codes, and closes it on destruction. The static helpers prepare names, texts and error locations
 * for the typed reads in the header.
 */
#include "foundation/Registry/Registry.h"

#include <cstdio>

#include "platform/text/Text.h"

using namespace plat;

CRegistry::CRegistry(HKEY hKeyRoot, const std::wstring& strSubKey, int iType, int iView)
    : m_hKeyRoot(hKeyRoot) {
  REGSAM samView = 0;
  if (iView == 1)
    samView = KEY_WOW64_32KEY;
  else if (iView == 2)
    samView = KEY_WOW64_64KEY;
  const REGSAM samReadWrite = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | samView;
  // An iType outside 0 to 2 makes no registry call and keeps this error, so it ends with a null
  // key like a failed open.
  LONG lResult = ERROR_INVALID_PARAMETER;
  if (iType == 0)
    lResult = RegOpenKeyExW(m_hKeyRoot, strSubKey.c_str(), 0, samReadWrite, &m_hKey);
  else if (iType == 1)
    lResult = RegCreateKeyExW(m_hKeyRoot, strSubKey.c_str(), REG_OPTION_NON_VOLATILE,
                              samReadWrite, &m_hKey, &m_dwDisposition);
  else if (iType == 2)
    lResult = RegOpenKeyExW(m_hKeyRoot, strSubKey.c_str(), 0, KEY_READ | samView, &m_hKey);
  if (lResult != ERROR_SUCCESS) m_hKey = nullptr;
}

CRegistry::~CRegistry() {
  if (m_hKey != nullptr) RegCloseKey(m_hKey);
}

std::string CRegistry::SourceLocation(const char* file, int line) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "(%d):", line);
  return std::string(file) + buffer;
}

std::wstring CRegistry::AnsiToWide(const std::string& text) { return CodePageToWide(text, CP_ACP); }

std::wstring CRegistry::WideTextUpToNul(const std::string& bytes) {
  std::wstring text = FromUtf16LEBytes(bytes.data(), bytes.size());
  // Without a NUL, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find(L'\0'));
}
