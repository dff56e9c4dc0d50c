// Registry key opened in both views of the root: the native view and the 32-bit view. Reads take
// the native value, else the 32-bit value, else the caller's default; writes go to the view that
// already holds the value, else to the native view. Failures are never errors: a key that cannot
// be opened gives defaults on reads and false on writes.
#pragma once
#include <string>

#include "platform/registry/WinReg.h"
#include "platform/wintypes.h"

using plat::HKEY;

class CRegistryEx {
 public:
  // Opens nothing; OpenKey or CreateKey open a subkey of the root later.
  explicit CRegistryEx(HKEY hKeyRoot);
  // iMode 0: opens the subkey for reading in both views; 1: creates or opens it for reading and
  // writing in both views; any other mode opens nothing.
  CRegistryEx(HKEY hKeyRoot, const std::wstring& strSubKey, int iMode = 0);
  virtual ~CRegistryEx();
  CRegistryEx(const CRegistryEx&) = delete;
  CRegistryEx& operator=(const CRegistryEx&) = delete;

  // Close, then open (read access) or create (read, create-subkey and set-value access) the subkey
  // in both views; true when at least one view opened.
  bool OpenKey(const std::wstring& strSubKey);
  bool CreateKey(const std::wstring& strSubKey);
  // Closes both keys; the closing results combined with bitwise or.
  LONG Close();

  int ReadInt(const std::wstring& strName, int iDefault) const;
  DWORD ReadDWord(const std::wstring& strName, DWORD dwDefault) const;
  bool ReadBool(const std::wstring& strName, bool bDefault) const;
  std::wstring ReadString(const std::wstring& strName, const std::wstring& strDefault) const;
  std::wstring GetString(const std::wstring& strName, const std::wstring& strDefault) const {
    return ReadString(strName, strDefault);
  }
  double GetDouble(const std::wstring& strName, double dDefault) const;

  bool WriteInt(const std::wstring& strName, int iValue);
  bool SetInt(const std::wstring& strName, int iValue) { return WriteInt(strName, iValue); }
  bool WriteDouble(const std::wstring& strName, double dValue);
  bool WriteFloat(const std::wstring& strName, float fValue);
  bool WriteStringValue(const std::wstring& strName, const std::wstring& strValue);

  bool IsOpen() const { return m_hKey64 != nullptr || m_hKey32 != nullptr; }

 protected:
  // Reads the value into a 4-byte buffer from the native view, else the 32-bit view.
  bool ReadFourBytes(const std::wstring& strName, DWORD& dwValue) const;
  // The key a write of the value goes to (may be null).
  HKEY WriteTarget(const std::wstring& strName) const;
  bool WriteValue(const std::wstring& strName, DWORD dwType, const void* pData, DWORD cbData);

  HKEY m_hKeyRoot;
  HKEY m_hKey64 = nullptr;  // native view
  HKEY m_hKey32 = nullptr;  // 32-bit view
  DWORD m_dwDisposition64 = 0;
  DWORD m_dwDisposition32 = 0;
};
