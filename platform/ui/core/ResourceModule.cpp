/*
 * Turns the bytes of a language file into lookup tables of texts. Parse first cuts out the version
 * records, then decodes the rest as UTF-8 and reads it line by line into the current section. A
 * line it cannot accept discards the whole module, so callers get either a complete module or
 * null. Texts under [Strings] are stored twice, by number for FindString and by key for FindText.
 */
#include "platform/ui/core/ResourceModule.h"


#include "platform/fs/FileIO.h"
#include "platform/text/Text.h"
#include "platform/version/VersionRecord.h"

namespace plat::ui {
namespace {

constexpr std::wstring_view kStrings = L"strings";

std::wstring Fold(std::wstring_view text) {
  std::wstring folded(text);
  for (wchar_t& c : folded) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return folded;
}

std::wstring_view Trim(std::wstring_view text) {
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Works in one pass, so an escaped backslash is not read again: two backslashes and an "n" give
// one backslash and an "n". An unknown escape keeps its backslash, and so does one at the end of
// the text.
std::wstring Unescape(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case L'n': out += L'\n'; break;
      case L'r': out += L'\r'; break;
      case L't': out += L'\t'; break;
      case L'\\': out += L'\\'; break;
      default: out += L'\\'; out += text[i]; break;
    }
  }
  return out;
}

bool ParseStringId(std::wstring_view key, UINT& id) {
  // At most five digits keep the value at 99999 or below, so it cannot overflow before the range
  // check. Leading zeros are accepted.
  if (key.empty() || key.size() > 5) return false;
  UINT value = 0;
  for (wchar_t c : key) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<UINT>(c - L'0');
  }
  if (value > 0xFFFF) return false;
  id = value;
  return true;
}

}  // namespace

std::shared_ptr<const ResourceModule> ResourceModule::Load(const std::wstring& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return nullptr;
  return Parse(bytes, path);
}

std::shared_ptr<const ResourceModule> ResourceModule::Parse(std::string_view bytes,
                                                            const std::wstring& path) {
  // The text around the version record(s); a marker without a whole valid record is not ours.
  const std::string_view marker(reinterpret_cast<const char*>(kVersionRecordMarker.data()),
                                kVersionRecordMarker.size());
  std::string utf8;
  for (std::size_t pos = 0;;) {
    const std::size_t at = bytes.find(marker, pos);
    utf8.append(bytes.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos));
    if (at == std::string_view::npos) break;
    VersionRecordData record;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    if (!ParseVersionRecord(data, bytes.size() - at, record)) return nullptr;
    // Read only after ParseVersionRecord has accepted the block: the record's size, lowest byte
    // first. With a marker at 1000 and a size of 300, the text goes on at 1300.
    const std::size_t size = data[16] | (data[17] << 8) | (data[18] << 16) | (std::size_t{data[19]} << 24);
    pos = at + size;
  }
  std::string_view view(utf8);
  // A byte order mark left in place would become part of the first line and spoil its first
  // character test.
  if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  const std::wstring text = FromUtf8(view);
  auto module = std::make_shared<ResourceModule>();
  module->m_path = path;
  std::map<std::wstring, std::wstring, std::less<>>* section = nullptr;
  bool inStrings = false;
  std::size_t pos = 0;
  // A last line without a line feed is read too: end is then the text's size, and pos moves one
  // past it, which ends the loop.
  while (pos <= text.size()) {
    std::size_t end = text.find(L'\n', pos);
    if (end == std::wstring::npos) end = text.size();
    std::wstring_view raw = std::wstring_view(text).substr(pos, end - pos);
    if (!raw.empty() && raw.back() == L'\r') raw.remove_suffix(1);
    const std::wstring_view line = Trim(raw);
    pos = end + 1;
    if (line.empty() || line.front() == L';' || line.front() == L'#') continue;
    if (line.front() == L'[') {
      if (line.back() != L']' || line.size() < 3) return nullptr;
      const std::wstring name = Fold(Trim(line.substr(1, line.size() - 2)));
      inStrings = name == kStrings;
      // A section header that comes again continues the same section, so a key repeated there
      // still counts as a duplicate. The pointer stays valid while sections are added, as map
      // elements do not move.
      section = &module->m_sections[name];
      continue;
    }
    // The text is everything after the "=", blanks included.
    const std::size_t eq = raw.find(L'=');
    if (!section || eq == std::wstring_view::npos) return nullptr;
    const std::wstring_view key = Trim(raw.substr(0, eq));
    std::wstring value = Unescape(raw.substr(eq + 1));
    if (inStrings) {
      UINT id = 0;
      // The number is checked for duplicates separately, because "620" and "0620" are different
      // keys but the same id. The value is copied here, as it is moved into the section below.
      if (!ParseStringId(key, id) || !module->m_strings.emplace(id, value).second) return nullptr;
    }
    if (key.empty() || !section->emplace(std::wstring(key), std::move(value)).second) return nullptr;
  }
  return module;
}

// The pointer leads into the module, so the caller must hold its shared_ptr while using the text.
const std::wstring* ResourceModule::FindString(UINT id) const {
  auto it = m_strings.find(id);
  return it == m_strings.end() ? nullptr : &it->second;
}

const std::wstring* ResourceModule::FindText(std::wstring_view section, std::wstring_view key) const {
  // Folded in the same way as the stored names; the key is looked up as given.
  auto s = m_sections.find(Fold(section));
  if (s == m_sections.end()) return nullptr;
  auto t = s->second.find(key);
  return t == s->second.end() ? nullptr : &t->second;
}

}  // namespace plat::ui
