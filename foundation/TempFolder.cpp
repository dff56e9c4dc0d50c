/*
 * Resolves the temporary folder and finds free names in it. The configured folder and the program
 * name are globals that share one mutex; while no folder is stored, the default is worked out anew
 * on each request. The name finders only probe the disk, so a result is known to be free only at
 * the moment of the check.
 */
#include "foundation/TempFolder.h"

#include <mutex>

#include "foundation/StringUtil.h"

namespace {
std::mutex g_tempLock;
std::wstring g_strTempFolder;  // configured folder; empty until SetTempFolder
std::wstring g_strProgramName = L"Orvella";

// Locks g_tempLock itself, so callers must not hold that non-recursive mutex; hence their narrow
// lock scopes.
std::wstring DefaultTempFolder() {
  const std::wstring appData = plat::GetSpecialFolderPath(plat::CSIDL_LOCAL_APPDATA);
  if (appData.empty()) return {};
  std::wstring program;
  {
    std::lock_guard<std::mutex> g(g_tempLock);
    program = g_strProgramName;
  }
  return plat::WithTrailingSeparator(
      plat::JoinPath(appData, FormatWString(L"%ls/%ls/Temp", L"Halvex", program.c_str())));
}
}  // namespace

std::wstring GetAppTempFolder() {
  {
    std::lock_guard<std::mutex> g(g_tempLock);
    if (!g_strTempFolder.empty()) return g_strTempFolder;
  }
  return DefaultTempFolder();
}

// Affects defaults computed from now on; a folder already stored by SetTempFolder stays as it is.
void SetTempFolderProgramName(const std::wstring& name) {
  std::lock_guard<std::mutex> g(g_tempLock);
  g_strProgramName = name.empty() ? std::wstring(L"Orvella") : name;
}

bool SetTempFolder(const std::wstring& folder) {
  // The default is stored as a fixed path, so later program-name changes no longer move it.
  std::wstring path = folder.empty() ? DefaultTempFolder() : folder;
  {
    std::lock_guard<std::mutex> g(g_tempLock);
    g_strTempFolder = path;
  }
  // Empty only when no default could be found.
  if (path.empty()) return false;
  plat::CreateDirectories(path);
  return plat::IsDirectory(path);
}

std::wstring GetTempFilePath(const std::wstring& fileName) {
  const std::wstring candidate = plat::JoinPath(GetAppTempFolder(), fileName);
  if (!plat::PathExists(candidate)) return candidate;
  // "name (n).ext": the number goes before the extension of the file name.
  const std::wstring folder = plat::FolderOf(candidate);
  const std::wstring name = plat::FileNameOf(candidate);
  const std::size_t dot = name.rfind(L'.');
  // A leading dot starts no extension: ".cfg" becomes ".cfg (2)", while "a.tar.gz" becomes "a.tar
  // (2).gz".
  const std::wstring stem = dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
  const std::wstring ext = stem.size() == name.size() ? std::wstring() : name.substr(dot);
  for (int n = 2;; ++n) {
    const std::wstring path = plat::JoinPath(folder, FormatWString(L"%ls (%d)%ls", stem.c_str(), n, ext.c_str()));
    if (!plat::PathExists(path)) return path;
  }
}

void MakeUniqueFolderName(std::wstring& result, const std::wstring& folderName) {
  const std::wstring first = plat::JoinPath(GetAppTempFolder(), folderName);
  result = first;
  // Each try is built from first, not from result, so suffixes do not pile up as "x(1)(2)".
  for (int n = 1; plat::IsDirectory(result); ++n)
    result = FormatWString(L"%ls(%d)", first.c_str(), n);
}

bool CreateParentFolder(const std::wstring& filePath) {
  if (filePath.empty()) return false;
  const std::size_t pos = filePath.find_last_of(L"/\\");
  if (pos == std::wstring::npos) return false;
  // For "/a.txt" the cut would leave an empty folder, so the root is named explicitly.
  const std::wstring folder = pos == 0 ? std::wstring(L"/") : filePath.substr(0, pos);
  if (!folder.empty()) plat::CreateDirectories(folder);
  return plat::IsDirectory(folder);
}

bool IsDotEntry(const plat::FindEntry& entry) {
  return entry.isDirectory && (entry.name == L"." || entry.name == L"..");
}
