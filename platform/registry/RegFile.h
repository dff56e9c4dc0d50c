// The tree of one registry hive and its ".reg" text form ("Windows Registry Editor Version 5.00").
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

namespace plat {

// Key and value names compare without case (Unicode simple upper-case folding).
std::wstring FoldRegName(std::wstring_view name);
bool RegNameEquals(std::wstring_view a, std::wstring_view b);

struct RegValue {
  std::wstring name;  // empty: the key's unnamed default value
  DWORD type = 0;
  std::string data;  // raw bytes; strings as UTF-16LE with their terminating NUL
};

struct RegKeyNode {
  std::wstring name;
  std::map<std::wstring, std::unique_ptr<RegKeyNode>> children;  // by folded name: export order
  std::vector<RegValue> values;                                  // in creation order

  const RegValue* FindValue(std::wstring_view valueName) const;
  // Sets or adds a value (an existing value keeps its name's case); false when nothing changed.
  bool SetValue(const std::wstring& valueName, DWORD type, const std::string& data);
  bool RemoveValue(std::wstring_view valueName);
};

const RegKeyNode* FindRegKey(const RegKeyNode& root, const std::vector<std::wstring>& path);
RegKeyNode* FindRegKey(RegKeyNode& root, const std::vector<std::wstring>& path);
// Creates the missing keys of the path; true when at least one was created.
bool CreateRegKey(RegKeyNode& root, const std::vector<std::wstring>& path);
bool DeleteRegKey(RegKeyNode& root, const std::vector<std::wstring>& path);
// The path with the names spelled as stored (given spelling where a key is missing).
std::vector<std::wstring> RegKeyPathNames(const RegKeyNode& root,
                                          const std::vector<std::wstring>& path);

// Reads ".reg" text (UTF-8, with or without byte-order mark, or UTF-16LE with a byte-order mark)
// into the tree; only keys below rootName ("HKEY_LOCAL_MACHINE") are taken, at most 512 levels
// below it. Lines that cannot be read (and the values of a key that is not taken) are skipped.
// False when the text does not start with a registry file header; an empty text is an empty hive.
bool ParseRegFile(std::string_view bytes, std::wstring_view rootName, RegKeyNode& root);
// The ".reg" text of the tree: UTF-8, CR LF line ends, keys in case-insensitive name order.
std::string FormatRegFile(const RegKeyNode& root, std::wstring_view rootName);

}  // namespace plat
