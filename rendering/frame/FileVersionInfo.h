// Version values of a module file: its version block, the first translation and the string
// values ("FileVersion", "ProductVersion", "CompanyName", ...).
#pragma once
#include <string>
#include <vector>

#include "platform/wintypes.h"

struct CFileVersionInfo {
  // Reads the block of the file and its translation table; an unreadable block leaves both empty.
  explicit CFileVersionInfo(const std::wstring& strModulePath);

  // The value in the string table of the first translation; when that has none, the first hit
  // over the usual code pages and languages; empty when there is no block or no value.
  std::string GetValue(const std::string& strName) const;

  bool HasBlock() const { return !m_vecBlock.empty(); }

  std::vector<unsigned char> m_vecBlock;
  std::vector<DWORD> m_vecTranslation;  // language in the low word, code page in the high word
  static constexpr DWORD kValueBufferSize = 261;
};
