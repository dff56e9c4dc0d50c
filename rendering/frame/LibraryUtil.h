// Small helpers of the rendering library: special-folder tokens in configured paths, the folder
// a path needs, and a file lister on narrow (ANSI code page) strings.
#pragma once
#include <list>
#include <string>

// Expands the environment variables ("%NAME%"), then replaces each special-folder token
// ("<CSIDL_APPDATA>", "<CSIDL_LOCAL_APPDATA>", "<CSIDL_COMMON_APPDATA>", "<CSIDL_PROFILE>",
// "<CSIDL_PROGRAM_FILES>", "<CSIDL_PROGRAM_FILESX86>", "<CSIDL_PROGRAM_FILES_COMMON>",
// "<CSIDL_PROGRAM_FILES_COMMONX86>") by its folder, left to right. An unknown token, or one whose
// folder is not known here, ends the expansion: it and the rest of the text stay as written.
std::wstring ExpandSpecialFolderPath(const std::wstring& strPath);

// Makes sure the folder of the path exists: the path itself when it ends with a separator, else
// the path without its last component; missing parents are created. False when the folder
// cannot be made (also for a bare file name). Throws std::out_of_range("invalid string
// position") for an empty path.
bool CreateFolderForPath(const std::wstring& strPath);

class CListFiles_ {
 public:
  CListFiles_() = default;
  virtual ~CListFiles_() = default;

  // Full paths (folder, "/", name) of the files in the folder (the default folder when empty;
  // one trailing separator removed) whose names match the pattern, in name order; folders are
  // skipped. Empty when the folder is empty, missing or unreadable.
  std::list<std::string> GetFiles(const std::string& strPattern, const std::string& strFolder) const;

  std::string m_strDefaultFolder;
};
