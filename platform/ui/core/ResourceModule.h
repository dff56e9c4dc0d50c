// A language resource file, read as data (never run): the string table and the other
// translatable texts of one language, in sections of "key=text" lines. UTF-8 text:
//
//   ; comment
//   [Strings]
//   620=Failed to reconstruct the volume.\nThe filter is not installed.
//   [Dialog 543]
//   1001=&Axial
//
// Section names compare without case; keys are taken as written. In texts "\n", "\r", "\t" and
// "\\" stand for a line feed, a carriage return, a tab and a backslash. The keys of [Strings] are
// string ids (0 to 65535). The file's version record (a binary block, usually appended) is
// skipped here; the version functions read it from the file's path.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace plat::ui {

class ResourceModule {
 public:
  // Reads the file; null when it cannot be read or is not a resource file (a line that is neither
  // a comment, a section nor a "key=text" line, a text before the first section, a string id that
  // is not a number up to 65535, a key given twice in one section, or a broken version record).
  static std::shared_ptr<const ResourceModule> Load(const std::wstring& path);
  // The same from the file's bytes.
  static std::shared_ptr<const ResourceModule> Parse(std::string_view bytes, const std::wstring& path);

  const std::wstring& Path() const { return m_path; }
  // A string-table text; null when the file does not have it.
  const std::wstring* FindString(UINT id) const;
  // A text of a section; null when the file does not have it.
  const std::wstring* FindText(std::wstring_view section, std::wstring_view key) const;

 private:
  std::wstring m_path;
  std::map<UINT, std::wstring> m_strings;
  std::map<std::wstring, std::map<std::wstring, std::wstring, std::less<>>, std::less<>> m_sections;
};

}  // namespace plat::ui
