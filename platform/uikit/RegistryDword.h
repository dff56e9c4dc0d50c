// DWORD values of the kit's saved layouts in an open registry key.
#pragma once
#include "platform/registry/WinReg.h"

namespace uikit {

inline bool WriteDword(plat::HKEY key, const wchar_t* name, DWORD value) {
  return plat::RegSetValueExW(key, name, 0, plat::REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
         plat::ERROR_SUCCESS;
}

// False, with the value untouched, when the value is missing or not a DWORD.
inline bool ReadDword(plat::HKEY key, const wchar_t* name, DWORD& value) {
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof(data);
  if (plat::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != plat::ERROR_SUCCESS ||
      type != plat::REG_DWORD)
    return false;
  value = data;
  return true;
}

}  // namespace uikit
