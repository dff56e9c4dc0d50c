// Registered window messages and clipboard formats: numbers handed out by name, the same number
// for the same name everywhere in the process. Usable from static initialisers and any thread.
#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/wintypes.h"

namespace plat::ui {

// A table of names and their numbers, like the window manager's atom table: ASCII letters compare
// without case, the first spelling registered is kept, numbers count up from 0xC000. An empty
// name, or a name when all numbers up to 0xFFFF are taken, gives 0.
class AtomTable {
 public:
  static constexpr UINT kFirstId = 0xC000;
  static constexpr UINT kLastId = 0xFFFF;

  UINT Add(std::wstring_view name);
  UINT Find(std::wstring_view name) const;  // 0 when not registered
  std::wstring NameOf(UINT id) const;       // empty when not registered

 private:
  mutable std::mutex m_mutex;
  std::unordered_map<std::wstring, UINT> m_ids;  // folded name -> number
  std::vector<std::wstring> m_names;             // by number - kFirstId
};

// The process's table, shared by messages and clipboard formats (one atom space, as on Windows).
AtomTable& ProcessAtoms();

// The MIME type under which mime data carries a registered clipboard format, and back.
// ClipboardFormatFromMimeType registers the format name; 0 for a type that is not one of ours.
std::string ClipboardFormatMimeType(UINT format);
UINT ClipboardFormatFromMimeType(std::string_view mimeType);

}  // namespace plat::ui

UINT RegisterWindowMessageW(const wchar_t* name);
UINT RegisterClipboardFormatW(const wchar_t* name);
// The name of a registered clipboard format; empty when the number is not a registered one.
std::wstring GetClipboardFormatNameW(UINT format);
