/*
 * Expands registry text through a fixed buffer; a default passes through the same expansion as a
 * stored value.
 */
#include "viewer/app/RegistryPathExpanded.h"

#include "foundation/Registry/RegistryEx.h"

namespace {
constexpr DWORD kMaxPath = 260;
}

std::wstring ExpandPath260(const std::wstring& strText) {
  if (strText.empty()) return {};
  wchar_t buffer[kMaxPath] = {};
  const DWORD needed = plat::ExpandEnvironmentStringsW(strText.c_str(), buffer, kMaxPath);
  // The count includes the terminating zero: 260 still fits, 261 gives an empty result.
  if (needed == 0 || needed > kMaxPath) return {};
  return buffer;
}

std::wstring ReadRegistryPathExpanded(const CRegistryEx& reg, const std::wstring& strName,
                                      const std::wstring& strDefault) {
  return ExpandPath260(reg.GetString(strName, strDefault));
}
