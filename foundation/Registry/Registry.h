// Registry key opened in one chosen view, with typed reads. A missing key or value gives the
// caller's default; a value of the wrong type throws a narrow text: the source location
// "file(line):" followed by what was wrong.
#pragma once
#include <string>

#include "platform/registry/WinReg.h"
#include "platform/wintypes.h"

using plat::HKEY;

class CRegistry {
 public:
  // iType 0: opens the key with read, set-value and create-subkey access; 1: creates or opens it
  // with the same access; 2: opens it for reading only; any other type opens nothing.
  // iView 1: the 32-bit view; 2: the 64-bit view; any other: the native view.
  CRegistry(HKEY hKeyRoot, const std::wstring& strSubKey, int iType = 0, int iView = 0);
  virtual ~CRegistry();
  CRegistry(const CRegistry&) = delete;
  CRegistry& operator=(const CRegistry&) = delete;

  // REG_DWORD value; the name is wide or narrow (ANSI code page).
  DWORD ReadDword(const std::wstring& strName, DWORD dwDefault) const;
  DWORD ReadDword(const std::string& strName, DWORD dwDefault) const;
  // REG_SZ or REG_EXPAND_SZ value (unexpanded), up to its first NUL.
  std::wstring ReadString(const std::wstring& strName, const std::wstring& strDefault) const;
  // The same through the ANSI registry functions: narrow name and text.
  std::string ReadString(const std::string& strName, const std::string& strDefault) const;

  bool IsOpen() const { return m_hKey != nullptr; }
  HKEY GetKey() const { return m_hKey; }

 protected:
  // "file(line):" of a check.
  static std::string SourceLocation(const char* file, int line);
  // A narrow name in the ANSI code page as wide text.
  static std::wstring AnsiToWide(const std::string& text);
  // UTF-16LE bytes as wide text, up to the first NUL or the end of the bytes.
  static std::wstring WideTextUpToNul(const std::string& bytes);

  HKEY m_hKeyRoot;
  HKEY m_hKey = nullptr;
  DWORD m_dwDisposition = 0;
};

// The typed reads live in this header so the thrown location names it.
#define CREGISTRY_TYPE_CHECK(cond, text)                            \
  do {                                                              \
    if (!(cond)) throw SourceLocation(__FILE__, __LINE__) + (text); \
  } while (0)

inline DWORD CRegistry::ReadDword(const std::wstring& strName, DWORD dwDefault) const {
  DWORD dwType = 0;
  DWORD dwValue = 0;
  DWORD cbData = sizeof(dwValue);
  if (m_hKey == nullptr ||
      plat::RegQueryValueExW(m_hKey, strName.c_str(), nullptr, &dwType,
                             reinterpret_cast<BYTE*>(&dwValue), &cbData) != plat::ERROR_SUCCESS)
    return dwDefault;
  CREGISTRY_TYPE_CHECK(dwType == plat::REG_DWORD, "dwType is not REG_DWORD!");
  return dwValue;
}

inline DWORD CRegistry::ReadDword(const std::string& strName, DWORD dwDefault) const {
  return ReadDword(AnsiToWide(strName), dwDefault);
}

inline std::wstring CRegistry::ReadString(const std::wstring& strName,
                                          const std::wstring& strDefault) const {
  DWORD dwType = 0;
  DWORD cbData = 0;
  if (m_hKey == nullptr || plat::RegQueryValueExW(m_hKey, strName.c_str(), nullptr, &dwType,
                                                  nullptr, &cbData) != plat::ERROR_SUCCESS)
    return strDefault;
  CREGISTRY_TYPE_CHECK(dwType == plat::REG_SZ || dwType == plat::REG_EXPAND_SZ,
                       "dwType is not REG_SZ nor REG_EXPAND_SZ!");
  std::string data(cbData, '\0');
  if (plat::RegQueryValueExW(m_hKey, strName.c_str(), nullptr, &dwType,
                             reinterpret_cast<BYTE*>(data.data()), &cbData) != plat::ERROR_SUCCESS)
    return strDefault;
  CREGISTRY_TYPE_CHECK(dwType == plat::REG_SZ || dwType == plat::REG_EXPAND_SZ,
                       "dwType is not REG_SZ nor REG_EXPAND_SZ!");
  data.resize(cbData);
  return WideTextUpToNul(data);
}

inline std::string CRegistry::ReadString(const std::string& strName,
                                         const std::string& strDefault) const {
  DWORD dwType = 0;
  DWORD cbData = 0;
  if (m_hKey == nullptr || plat::RegQueryValueExA(m_hKey, strName.c_str(), nullptr, &dwType,
                                                  nullptr, &cbData) != plat::ERROR_SUCCESS)
    return strDefault;
  CREGISTRY_TYPE_CHECK(dwType == plat::REG_SZ || dwType == plat::REG_EXPAND_SZ,
                       "dwType is not REG_SZ nor REG_EXPAND_SZ!");
  std::string data(cbData, '\0');
  if (plat::RegQueryValueExA(m_hKey, strName.c_str(), nullptr, &dwType,
                             reinterpret_cast<BYTE*>(data.data()), &cbData) != plat::ERROR_SUCCESS)
    return strDefault;
  CREGISTRY_TYPE_CHECK(dwType == plat::REG_SZ || dwType == plat::REG_EXPAND_SZ,
                       "dwType is not REG_SZ nor REG_EXPAND_SZ!");
  data.resize(cbData);
  return data.substr(0, data.find('\0'));
}

#undef CREGISTRY_TYPE_CHECK
