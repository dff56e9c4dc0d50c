/*
 * Hands out numbers for names from one table shared by window messages and clipboard formats, and
 * turns a number into a MIME type and back. The free functions go through ProcessAtoms to the same
 * AtomTable, whose mutex guards both containers. Add extends the two together and nothing here
 * removes an entry, so a number minus kFirstId stays the index of its name.
 */
#include "platform/ui/core/RegisteredIds.h"

#include "platform/text/Text.h"

namespace plat::ui {
namespace {

std::wstring Fold(std::wstring_view name) {
  std::wstring folded(name);
  for (wchar_t& c : folded) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return folded;
}

constexpr std::string_view kMimePrefix = "application/x-halvex-cf-";

}  // namespace

UINT AtomTable::Add(std::wstring_view name) {
  if (name.empty()) return 0;
  std::wstring key = Fold(name);
  std::lock_guard lock(m_mutex);
  if (auto it = m_ids.find(key); it != m_ids.end()) return it->second;
  // The range holds 0x4000 names: with 0x3FFF stored the next one still gets 0xFFFF, and the one
  // after that gets 0.
  if (m_names.size() > kLastId - kFirstId) return 0;
  const UINT id = kFirstId + static_cast<UINT>(m_names.size());
  m_names.emplace_back(name);
  m_ids.emplace(std::move(key), id);
  return id;
}

UINT AtomTable::Find(std::wstring_view name) const {
  const std::wstring key = Fold(name);
  std::lock_guard lock(m_mutex);
  auto it = m_ids.find(key);
  return it == m_ids.end() ? 0 : it->second;
}

std::wstring AtomTable::NameOf(UINT id) const {
  std::lock_guard lock(m_mutex);
  if (id < kFirstId || id - kFirstId >= m_names.size()) return {};
  return m_names[id - kFirstId];
}

AtomTable& ProcessAtoms() {
  // A function-local static, so that static initialisers of any file may register.
  static AtomTable table;
  return table;
}

std::string ClipboardFormatMimeType(UINT format) {
  const std::wstring name = ProcessAtoms().NameOf(format);
  if (name.empty()) return {};
  return std::string(kMimePrefix) + ToUtf8(name);
}

UINT ClipboardFormatFromMimeType(std::string_view mimeType) {
  // A bare prefix is refused as well, since no name would be left to register.
  if (mimeType.size() <= kMimePrefix.size() || mimeType.substr(0, kMimePrefix.size()) != kMimePrefix)
    return 0;
  return ProcessAtoms().Add(FromUtf8(mimeType.substr(kMimePrefix.size())));
}

}  // namespace plat::ui

UINT RegisterWindowMessageW(const wchar_t* name) {
  return name ? plat::ui::ProcessAtoms().Add(name) : 0;
}

UINT RegisterClipboardFormatW(const wchar_t* name) {
  return name ? plat::ui::ProcessAtoms().Add(name) : 0;
}

std::wstring GetClipboardFormatNameW(UINT format) { return plat::ui::ProcessAtoms().NameOf(format); }
