#include "rendering/frame/LibraryUtil.h"

#include <stdexcept>

#include "foundation/StringUtil.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/WinReg.h"

namespace {

// Folder of a special-folder token; false for a name that is not a token. Folders without a
// place on this system (the program files folders) are empty.
bool TokenFolder(const std::wstring& name, std::wstring& folder) {
  struct Token {
    const wchar_t* name;
    int csidl;  // -1: no such folder here
  };
  static constexpr Token kTokens[] = {
      {L"CSIDL_COMMON_APPDATA", plat::CSIDL_COMMON_APPDATA},
      {L"CSIDL_LOCAL_APPDATA", plat::CSIDL_LOCAL_APPDATA},
      {L"CSIDL_APPDATA", plat::CSIDL_APPDATA},
      {L"CSIDL_PROGRAM_FILESX86", -1},
      {L"CSIDL_PROGRAM_FILES", -1},
      {L"CSIDL_PROGRAM_FILES_COMMON", -1},
      {L"CSIDL_PROGRAM_FILES_COMMONX86", -1},
      {L"CSIDL_PROFILE", plat::CSIDL_PERSONAL},  // the user's home
  };
  for (const Token& token : kTokens) {
    if (name != token.name) continue;
    folder = token.csidl < 0 ? std::wstring() : plat::GetSpecialFolderPath(token.csidl);
    return true;
  }
  return false;
}

}  // namespace

std::wstring ExpandSpecialFolderPath(const std::wstring& strPath) {
  std::wstring text = plat::ExpandEnvironmentStrings(strPath);
  // Searching on after each inserted folder keeps a folder that holds "<" from being expanded
  // again, so the loop always ends.
  std::size_t from = 0;
  for (;;) {
    const std::size_t open = text.find(L'<', from);
    if (open == std::wstring::npos) return text;
    const std::size_t close = text.find(L'>');
    const bool toEnd = close == std::wstring::npos || close < open;
    const std::size_t end = toEnd ? text.size() : close + 1;
    const std::wstring name = text.substr(open + 1, (toEnd ? text.size() : close) - open - 1);
    std::wstring folder;
    if (!TokenFolder(name, folder) || folder.empty()) return text;
    text.replace(open, end - open, folder);
    from = open + folder.size();
  }
}

bool CreateFolderForPath(const std::wstring& strPath) {
  if (strPath.empty()) throw std::out_of_range("invalid string position");
  const std::wstring folder = plat::IsPathSeparator(strPath.back()) ? strPath : plat::FolderOf(strPath);
  if (folder.empty()) return false;
  if (plat::IsDirectory(folder)) return true;
  return plat::CreateDirectories(folder);
}

std::list<std::string> CListFiles_::GetFiles(const std::string& strPattern, const std::string& strFolder) const {
  std::string folder = strFolder.empty() ? m_strDefaultFolder : strFolder;
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  std::list<std::string> files;
  if (folder.empty()) return files;
  for (const plat::FindEntry& entry : plat::ListDirectory(String2WString(folder), String2WString(strPattern))) {
    if (entry.isDirectory) continue;
    files.push_back(folder + "/" + WString2String(entry.name));
  }
  return files;
}
