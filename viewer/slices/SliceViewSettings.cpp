/*
 * Builds the per-view registry path and reads its file-naming template anew on each call.
 */
#include "viewer/slices/SliceViewSettings.h"

#include "foundation/Registry/RegistryEx.h"

std::wstring ReadImagesNamingFormat(const wchar_t* lpszName) {
  const CRegistryEx key(HKEY_CURRENT_USER, std::wstring(L"SOFTWARE\\Halvex\\Orvella\\Images\\") + lpszName, 0);
  return key.ReadString(L"strNamingFormat", L"");
}
