/*
 * Keeps two handles to the same subkey, one per registry view, and tries m_hKey64 before m_hKey32.
 * OpenKey and CreateKey close the earlier handles before filling both; a view that failed stays
 * null and is skipped from then on. The integer and bool reads share ReadFourBytes, while the
 * writes meet in WriteValue, which lets WriteTarget choose the handle. Floating-point values are
 * stored as decimal text and pass through the string methods.
 */
#include "foundation/Registry/RegistryEx.h"

#include <cstdio>
#include <cwchar>
#include <vector>

#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

using namespace plat;

namespace {

// OpenKey asks for this access only, so the write methods need a key opened by CreateKey.
constexpr REGSAM kReadAccess = KEY_READ;
constexpr REGSAM kWriteAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

// printf-style number text ("%.15f", "%.7f") as wide text; the C locale's decimal point.
std::wstring FormatNumber(const char* format, double value) {
  const std::string text = plat::FormatDouble(format, value);
  return std::wstring(text.begin(), text.end());
}

// With null type, data and size pointers the query only tells whether the value is there. A null
// key counts as not holding it.
bool ValueExists(HKEY hKey, const std::wstring& strName) {
  return hKey != nullptr && RegQueryValueExW(hKey, strName.c_str(), nullptr, nullptr, nullptr,
                                             nullptr) == ERROR_SUCCESS;
}

}  // namespace

CRegistryEx::CRegistryEx(HKEY hKeyRoot) : m_hKeyRoot(hKeyRoot) {}

CRegistryEx::CRegistryEx(HKEY hKeyRoot, const std::wstring& strSubKey, int iMode)
    : m_hKeyRoot(hKeyRoot) {
  if (iMode == 0)
    OpenKey(strSubKey);
  else if (iMode == 1)
    CreateKey(strSubKey);
}

CRegistryEx::~CRegistryEx() { Close(); }

bool CRegistryEx::OpenKey(const std::wstring& strSubKey) {
  Close();
  // The handle is set to null on failure because the other methods test only the handle to decide
  // whether a view is usable.
  if (RegOpenKeyExW(m_hKeyRoot, strSubKey.c_str(), 0, kReadAccess, &m_hKey64) != ERROR_SUCCESS)
    m_hKey64 = nullptr;
  if (RegOpenKeyExW(m_hKeyRoot, strSubKey.c_str(), 0, kReadAccess | KEY_WOW64_32KEY, &m_hKey32) !=
      ERROR_SUCCESS)
    m_hKey32 = nullptr;
  return IsOpen();
}

bool CRegistryEx::CreateKey(const std::wstring& strSubKey) {
  Close();
  if (RegCreateKeyExW(m_hKeyRoot, strSubKey.c_str(), REG_OPTION_NON_VOLATILE, kWriteAccess,
                      &m_hKey64, &m_dwDisposition64) != ERROR_SUCCESS)
    m_hKey64 = nullptr;
  if (RegCreateKeyExW(m_hKeyRoot, strSubKey.c_str(), REG_OPTION_NON_VOLATILE,
                      kWriteAccess | KEY_WOW64_32KEY, &m_hKey32,
                      &m_dwDisposition32) != ERROR_SUCCESS)
    m_hKey32 = nullptr;
  return IsOpen();
}

// Nulling each handle makes a second call do nothing and return ERROR_SUCCESS. With two failures
// the result is a mix of both codes (5 | 6 = 7), so it is only good for a test against
// ERROR_SUCCESS.
LONG CRegistryEx::Close() {
  LONG lResult = ERROR_SUCCESS;
  if (m_hKey64 != nullptr) {
    lResult |= RegCloseKey(m_hKey64);
    m_hKey64 = nullptr;
  }
  if (m_hKey32 != nullptr) {
    lResult |= RegCloseKey(m_hKey32);
    m_hKey32 = nullptr;
  }
  return lResult;
}

// The stored type is not checked: whatever fits into four bytes is taken. A longer value makes the
// query fail, and the next view is tried. dwValue is left untouched when the result is false.
bool CRegistryEx::ReadFourBytes(const std::wstring& strName, DWORD& dwValue) const {
  for (HKEY hKey : {m_hKey64, m_hKey32}) {
    if (hKey == nullptr) continue;
    // Cleared for each view, so a value shorter than four bytes leaves the remaining bytes 0.
    DWORD dwData = 0;
    DWORD cbData = sizeof(dwData);
    if (RegQueryValueExW(hKey, strName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&dwData),
                         &cbData) == ERROR_SUCCESS) {
      dwValue = dwData;
      return true;
    }
  }
  return false;
}

int CRegistryEx::ReadInt(const std::wstring& strName, int iDefault) const {
  DWORD dwValue = 0;
  return ReadFourBytes(strName, dwValue) ? static_cast<int>(dwValue) : iDefault;
}

DWORD CRegistryEx::ReadDWord(const std::wstring& strName, DWORD dwDefault) const {
  DWORD dwValue = 0;
  return ReadFourBytes(strName, dwValue) ? dwValue : dwDefault;
}

bool CRegistryEx::ReadBool(const std::wstring& strName, bool bDefault) const {
  DWORD dwValue = 0;
  return ReadFourBytes(strName, dwValue) ? dwValue != 0 : bDefault;
}

std::wstring CRegistryEx::ReadString(const std::wstring& strName,
                                     const std::wstring& strDefault) const {
  for (HKEY hKey : {m_hKey64, m_hKey32}) {
    if (hKey == nullptr) continue;
    DWORD cbData = 0;
    if (RegQueryValueExW(hKey, strName.c_str(), nullptr, nullptr, nullptr, &cbData) !=
        ERROR_SUCCESS)
      continue;
    // Room for two more characters, so the text always ends in NUL.
    std::vector<char16_t> buffer(cbData / 2 + 3, u'\0');
    // Offers four bytes more than the first query reported, for a value that grew in between, and
    // still leaves the end of the buffer as NUL: 6 reported bytes give 10 offered in a buffer of
    // 12.
    DWORD cbBuffer = cbData + 2 * sizeof(char16_t);
    if (RegQueryValueExW(hKey, strName.c_str(), nullptr, nullptr,
                         reinterpret_cast<BYTE*>(buffer.data()), &cbBuffer) != ERROR_SUCCESS)
      continue;
    // The view is built from a bare pointer and so stops at the first NUL. A value that exists but
    // is empty returns empty text, not the default.
    return FromUtf16(std::u16string_view(buffer.data()));
  }
  return strDefault;
}

double CRegistryEx::GetDouble(const std::wstring& strName, double dDefault) const {
  // The default takes the same way through text as a stored value, so digits past the fifteenth
  // decimal are lost: 1e-16 turns into zeros.
  const std::wstring strValue = ReadString(strName, FormatNumber("%.15f", dDefault));
  return plat::ParseDouble(strValue);
}

// A value present in both views is written to the native one, where reads look first; one present
// only in the 32-bit view is updated there. A new value goes to m_hKey64 even when that is null,
// and WriteValue then returns false.
HKEY CRegistryEx::WriteTarget(const std::wstring& strName) const {
  if (ValueExists(m_hKey64, strName)) return m_hKey64;
  if (ValueExists(m_hKey32, strName)) return m_hKey32;
  return m_hKey64;
}

bool CRegistryEx::WriteValue(const std::wstring& strName, DWORD dwType, const void* pData,
                             DWORD cbData) {
  HKEY hKey = WriteTarget(strName);
  return hKey != nullptr && RegSetValueExW(hKey, strName.c_str(), 0, dwType,
                                           static_cast<const BYTE*>(pData),
                                           cbData) == ERROR_SUCCESS;
}

bool CRegistryEx::WriteInt(const std::wstring& strName, int iValue) {
  const DWORD dwValue = static_cast<DWORD>(iValue);
  return WriteValue(strName, REG_DWORD, &dwValue, sizeof(dwValue));
}

bool CRegistryEx::WriteDouble(const std::wstring& strName, double dValue) {
  return WriteStringValue(strName, FormatNumber("%.15f", dValue));
}

bool CRegistryEx::WriteFloat(const std::wstring& strName, float fValue) {
  // Seven decimals hide the noise of widening a float: 0.1f is stored as 0.1000000, while fifteen
  // decimals would give 0.100000001490116.
  return WriteStringValue(strName, FormatNumber("%.7f", fValue));
}

bool CRegistryEx::WriteStringValue(const std::wstring& strName, const std::wstring& strValue) {
  const std::string bytes = ToUtf16LEBytes(strValue, true);
  // The registry expects the size in bytes, not in characters.
  return WriteValue(strName, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
}
