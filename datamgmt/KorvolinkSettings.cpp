/*
 * Maps a Windows default path to a folder below the user's data home by dropping the drive and the
 * leading separators.
 */
#include "datamgmt/KorvolinkSettings.h"

#include "platform/fs/FileSystem.h"

namespace korvo {

std::wstring LocalFolderOfDriveDefault(const std::wstring& strWindowsPath) {
  const std::wstring strDataHome = plat::GetSpecialFolderPath(plat::CSIDL_LOCAL_APPDATA);
  if (strDataHome.empty()) return std::wstring();
  std::wstring_view rest = strWindowsPath;
  const auto isAsciiLetter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
  if (rest.size() >= 2 && isAsciiLetter(rest[0]) && rest[1] == L':') rest.remove_prefix(2);
  while (!rest.empty() && plat::IsPathSeparator(rest.front())) rest.remove_prefix(1);
  const std::wstring strBase = plat::JoinPath(strDataHome, L"halvex");
  // A path such as "D:\" has nothing left after the stripping and gives the "halvex" folder
  // itself.
  return rest.empty() ? strBase : plat::JoinPath(strBase, plat::NormalizeSeparators(rest));
}

}  // namespace korvo
