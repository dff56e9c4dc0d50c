/*
 * Turns registry text into a tree of keys and values and back, and holds the lookups and edits on
 * that tree. Parsing cuts the decoded text into lines and applies them in order: a key line picks
 * the current node, the value lines after it change that node, and deletions act on what earlier
 * lines built. Writing walks the tree depth first and chooses for a value the form that keeps its
 * type and bytes. Children are found in a map by folded name, values by a linear scan. Nothing
 * here locks, so callers must guard a tree that threads share.
 */
#include "platform/registry/RegFile.h"

#include <wctype.h>

#include <cstdio>

#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace plat {

namespace {

constexpr std::wstring_view kHeader5 = L"Windows Registry Editor Version 5.00";
constexpr std::wstring_view kHeader4 = L"REGEDIT4";
constexpr DWORD kRegSz = 1;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;
// Keys nest at most this deep below the root, as in Windows; a deeper key line is not read (every
// key's line in the written text holds its whole path, so the text grows with depth squared).
constexpr std::size_t kMaxKeyDepth = 512;

std::wstring_view Trim(std::wstring_view s) {
  const std::size_t b = s.find_first_not_of(L" \t");
  if (b == std::wstring_view::npos) return {};
  const std::size_t e = s.find_last_not_of(L" \t");
  return s.substr(b, e - b + 1);
}

bool StartsWithNoCase(std::wstring_view s, std::wstring_view prefix) {
  return s.size() >= prefix.size() && RegNameEquals(s.substr(0, prefix.size()), prefix);
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// A hexadecimal number of 1 to maxDigits digits filling the whole text.
bool ParseHex(std::wstring_view s, std::size_t maxDigits, std::uint64_t& value) {
  s = Trim(s);
  // The callers allow at most 8 digits, so the shifts below cannot overflow 64 bits. "1f" goes 1,
  // then 1 * 16 + 15 = 31.
  if (s.empty() || s.size() > maxDigits) return false;
  value = 0;
  for (wchar_t c : s) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    value = (value << 4) | static_cast<unsigned>(d);
  }
  return true;
}

// A quoted text starting at s[pos] == '"': "\\" and "\"" are escapes; a backslash before any
// other character is kept. pos ends after the closing quote.
bool ParseQuoted(std::wstring_view s, std::size_t& pos, std::wstring& out) {
  out.clear();
  for (++pos; pos < s.size(); ++pos) {
    const wchar_t c = s[pos];
    if (c == L'"') {
      ++pos;
      return true;
    }
    // Steps onto the escaped character, so the test for the closing quote above never sees an
    // escaped quote.
    if (c == L'\\' && pos + 1 < s.size() && (s[pos + 1] == L'\\' || s[pos + 1] == L'"')) ++pos;
    out += s[pos];
  }
  return false;
}

bool ParseHexBytes(std::wstring_view s, std::string& out) {
  out.clear();
  std::size_t start = 0;
  // The loop also runs with start equal to the size, which gives one empty token after a trailing
  // comma; empty tokens are skipped, so "01,,02," yields two bytes.
  while (start <= s.size()) {
    std::size_t comma = s.find(L',', start);
    if (comma == std::wstring_view::npos) comma = s.size();
    const std::wstring_view token = Trim(s.substr(start, comma - start));
    if (!token.empty()) {
      std::uint64_t b = 0;
      if (!ParseHex(token, 2, b)) return false;
      out += static_cast<char>(b);
    }
    start = comma + 1;
  }
  return true;
}

std::vector<std::wstring> SplitKeyPath(std::wstring_view s) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t sep = s.find(L'\\', start);
    if (sep == std::wstring_view::npos) sep = s.size();
    // Empty parts are dropped, so doubled, leading or trailing backslashes never produce a key
    // without a name.
    if (sep > start) parts.emplace_back(s.substr(start, sep - start));
    start = sep + 1;
  }
  return parts;
}

std::wstring EscapeQuoted(std::wstring_view s) {
  std::wstring out = L"\"";
  for (wchar_t c : s) {
    if (c == L'\\' || c == L'"') out += L'\\';
    out += c;
  }
  out += L'"';
  return out;
}

// The text of REG_SZ bytes when they can be written as a quoted string: whole UTF-16 units, one
// terminating NUL and no other, no line break, no lone surrogate.
bool QuotableText(const std::string& data, std::wstring& text) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  std::u16string units(data.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(data[2 * i]) |
                                     (static_cast<unsigned char>(data[2 * i + 1]) << 8));
  // The last unit must be the terminating NUL. It is taken off here, so a NUL met in the loop
  // below is an embedded one, which a quoted string could not carry.
  if (units.back() != 0) return false;
  units.pop_back();
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // The parser works line by line, so a line break inside quotes would cut the value in two.
    // Such a string is written as hex(1): instead.
    if (u == 0 || u == u'\r' || u == u'\n') return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  text = FromUtf16(units);
  return true;
}

void AppendValue(std::wstring& out, const RegValue& v) {
  out += v.name.empty() ? std::wstring(L"@") : EscapeQuoted(v.name);
  out += L'=';
  std::wstring text;
  if (v.type == kRegSz && QuotableText(v.data, text)) {
    out += EscapeQuoted(text);
  } else if (v.type == kRegDword && v.data.size() == 4) {
    DWORD d = 0;
    // The bytes are little-endian, so the loop starts at the highest: 10 00 00 00 becomes 16 and
    // is written as dword:00000010. Data of another length takes the hex form, which keeps its
    // bytes.
    for (int i = 3; i >= 0; --i) d = (d << 8) | static_cast<unsigned char>(v.data[i]);
    wchar_t buf[16];
    std::swprintf(buf, 16, L"dword:%08x", d);
    out += buf;
  } else {
    wchar_t buf[32];
    if (v.type == kRegBinary)
      std::swprintf(buf, 32, L"hex:");
    else
      std::swprintf(buf, 32, L"hex(%x):", v.type);
    out += buf;
    // Wrapped like an export: lines of at most 80 characters, continued after a backslash.
    std::size_t column = out.size() - out.rfind(L'\n') - 1;
    for (std::size_t i = 0; i < v.data.size(); ++i) {
      const bool last = i + 1 == v.data.size();
      // A byte and its comma take 3 columns: at column 75 they still fit, at 76 the line is broken
      // first. The break falls between bytes, so joining the lines again gives an intact list.
      if (column + 3 > 78) {
        out += L"\\\r\n  ";
        column = 2;
      }
      std::swprintf(buf, 32, last ? L"%02x" : L"%02x,", static_cast<unsigned char>(v.data[i]));
      out += buf;
      column += last ? 2 : 3;
    }
  }
  out += L"\r\n";
}

// Writes the key's line even when it has no values, so that empty keys survive a round trip, then
// its children with their full paths.
void AppendKey(std::wstring& out, const RegKeyNode& key, const std::wstring& path) {
  out += L"[" + path + L"]\r\n";
  for (const auto& v : key.values) AppendValue(out, v);
  out += L"\r\n";
  for (const auto& [folded, child] : key.children) AppendKey(out, *child, path + L"\\" + child->name);
}

// One value line (continuation lines already joined where needed) into the key.
void ParseValueLine(std::wstring_view line, const std::vector<std::wstring_view>& lines,
                    std::size_t& index, RegKeyNode& key) {
  std::size_t pos = 0;
  std::wstring name;
  // The line must not be empty; ParseRegFile passes only lines that begin with @ or a quote.
  if (line[0] == L'@') {
    pos = 1;
  } else if (!ParseQuoted(line, pos, name)) {
    return;
  }
  while (pos < line.size() && (line[pos] == L' ' || line[pos] == L'\t')) ++pos;
  if (pos >= line.size() || line[pos] != L'=') return;
  std::wstring data(Trim(line.substr(pos + 1)));
  if (StartsWithNoCase(data, L"hex")) {
    // Only hex data continues on the next line. Joining "hex:01,\" and "  02" gives "hex:01,02";
    // index moves along, so the caller's loop does not read the joined lines again.
    while (!data.empty() && data.back() == L'\\' && index + 1 < lines.size()) {
      data.pop_back();
      data += Trim(lines[++index]);
    }
  }
  // A bare minus sign deletes the value, while a quoted "-" is an ordinary string.
  if (data == L"-") {
    key.RemoveValue(name);
    return;
  }
  if (!data.empty() && data[0] == L'"') {
    std::size_t p = 0;
    std::wstring text;
    if (!ParseQuoted(data, p, text) || !Trim(std::wstring_view(data).substr(p)).empty()) return;
    key.SetValue(name, kRegSz, ToUtf16LEBytes(text, true));
    return;
  }
  if (StartsWithNoCase(data, L"dword:")) {
    std::uint64_t d = 0;
    // 6 skips the prefix "dword:", and 8 digits fill 32 bits at most. "dword:1f" is stored as the
    // bytes 1f 00 00 00.
    if (!ParseHex(std::wstring_view(data).substr(6), 8, d)) return;
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((d >> (8 * i)) & 0xFF);
    key.SetValue(name, kRegDword, bytes);
    return;
  }
  if (StartsWithNoCase(data, L"hex")) {
    std::wstring_view rest = std::wstring_view(data).substr(3);
    DWORD type = kRegBinary;
    if (!rest.empty() && rest[0] == L'(') {
      const std::size_t close = rest.find(L')');
      std::uint64_t t = 0;
      // The type in parentheses is hexadecimal too: "hex(b):" means type 11. For "(b)" close is 2,
      // so one character is taken.
      if (close == std::wstring_view::npos || !ParseHex(rest.substr(1, close - 1), 8, t)) return;
      type = static_cast<DWORD>(t);
      rest = rest.substr(close + 1);
    }
    if (rest.empty() || rest[0] != L':') return;
    std::string bytes;
    // The bytes are collected apart from the key, so one bad token leaves an earlier value of that
    // name as it was.
    if (!ParseHexBytes(rest.substr(1), bytes)) return;
    key.SetValue(name, type, bytes);
  }
}

}  // namespace

std::wstring FoldRegName(std::wstring_view name) {
  std::wstring out(name);
  const locale_t loc = ClassicLocale();
  // One character maps to one character, so a folded name keeps its length. RegNameEquals relies
  // on the same mapping, which keeps map lookups and direct comparisons in agreement.
  for (auto& c : out) c = static_cast<wchar_t>(::towupper_l(static_cast<wint_t>(c), loc));
  return out;
}

bool RegNameEquals(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  const locale_t loc = ClassicLocale();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && ::towupper_l(static_cast<wint_t>(a[i]), loc) !=
                            ::towupper_l(static_cast<wint_t>(b[i]), loc))
      return false;
  return true;
}

// The pointer leads into the values vector and holds only until a value is added or removed.
const RegValue* RegKeyNode::FindValue(std::wstring_view valueName) const {
  for (const auto& v : values)
    if (RegNameEquals(v.name, valueName)) return &v;
  return nullptr;
}

bool RegKeyNode::SetValue(const std::wstring& valueName, DWORD type, const std::string& data) {
  for (auto& v : values) {
    if (!RegNameEquals(v.name, valueName)) continue;
    // Answering false for an identical value lets a caller skip storing the tree.
    if (v.type == type && v.data == data) return false;
    v.type = type;
    v.data = data;
    return true;
  }
  values.push_back(RegValue{valueName, type, data});
  return true;
}

bool RegKeyNode::RemoveValue(std::wstring_view valueName) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (RegNameEquals(it->name, valueName)) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

const RegKeyNode* FindRegKey(const RegKeyNode& root, const std::vector<std::wstring>& path) {
  // An empty path names the root itself.
  const RegKeyNode* node = &root;
  for (const auto& part : path) {
    const auto it = node->children.find(FoldRegName(part));
    if (it == node->children.end()) return nullptr;
    node = it->second.get();
  }
  return node;
}

RegKeyNode* FindRegKey(RegKeyNode& root, const std::vector<std::wstring>& path) {
  return const_cast<RegKeyNode*>(FindRegKey(static_cast<const RegKeyNode&>(root), path));
}

bool CreateRegKey(RegKeyNode& root, const std::vector<std::wstring>& path) {
  bool created = false;
  RegKeyNode* node = &root;
  for (const auto& part : path) {
    // The lookup adds an empty slot for a missing key, which is filled at once. An existing key
    // keeps the spelling it was created with.
    auto& slot = node->children[FoldRegName(part)];
    if (!slot) {
      slot = std::make_unique<RegKeyNode>();
      slot->name = part;
      created = true;
    }
    node = slot.get();
  }
  return created;
}

bool DeleteRegKey(RegKeyNode& root, const std::vector<std::wstring>& path) {
  // The root has no parent to be erased from, so it cannot be deleted.
  if (path.empty()) return false;
  RegKeyNode* parent = FindRegKey(root, std::vector<std::wstring>(path.begin(), path.end() - 1));
  // Erasing the entry frees the whole subtree, so pointers to nodes in it must not be used
  // afterwards.
  return parent && parent->children.erase(FoldRegName(path.back())) > 0;
}

std::vector<std::wstring> RegKeyPathNames(const RegKeyNode& root,
                                          const std::vector<std::wstring>& path) {
  std::vector<std::wstring> names;
  const RegKeyNode* node = &root;
  for (const auto& part : path) {
    // After the first missing part node stays null, so the remaining parts keep the spelling
    // given.
    if (node) {
      const auto it = node->children.find(FoldRegName(part));
      node = it == node->children.end() ? nullptr : it->second.get();
    }
    names.push_back(node ? node->name : part);
  }
  return names;
}

bool ParseRegFile(std::string_view bytes, std::wstring_view rootName, RegKeyNode& root) {
  std::wstring text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    text = FromUtf16LEBytes(bytes.data() + 2, bytes.size() - 2);
  } else {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    text = FromUtf8(bytes);
  }
  std::vector<std::wstring_view> lines;
  std::wstring_view all(text);
  std::size_t start = 0;
  // The lines are views into text, which must stay unchanged until parsing ends.
  while (start < all.size()) {
    std::size_t end = all.find(L'\n', start);
    if (end == std::wstring_view::npos) end = all.size();
    std::wstring_view line = all.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }

  std::size_t i = 0;
  while (i < lines.size() && Trim(lines[i]).empty()) ++i;
  if (i == lines.size()) return true;
  const std::wstring_view header = Trim(lines[i]);
  if (header != kHeader5 && header != kHeader4) return false;

  RegKeyNode* current = nullptr;
  for (++i; i < lines.size(); ++i) {
    const std::wstring_view line = Trim(lines[i]);
    if (line.empty() || line[0] == L';') continue;
    if (line[0] == L'[') {
      // Cleared before the checks, so the values under a key line that is not taken are dropped
      // instead of landing in the key before it.
      current = nullptr;
      // The last bracket counts because a key name may itself contain one: "[R\a]b]" names the key
      // "a]b" below R.
      const std::size_t close = line.rfind(L']');
      if (close == std::wstring_view::npos) continue;
      std::wstring_view inner = line.substr(1, close - 1);
      const bool remove = !inner.empty() && inner[0] == L'-';
      if (remove) inner.remove_prefix(1);
      std::vector<std::wstring> path = SplitKeyPath(inner);
      if (path.empty() || !RegNameEquals(path[0], rootName)) continue;
      path.erase(path.begin());
      if (path.size() > kMaxKeyDepth) continue;
      // A line such as "[-R\A]" removes A with everything below it. No key is current afterwards,
      // so values that follow are ignored.
      if (remove) {
        DeleteRegKey(root, path);
        continue;
      }
      CreateRegKey(root, path);
      current = FindRegKey(root, path);
      continue;
    }
    if (current && (line[0] == L'@' || line[0] == L'"')) ParseValueLine(line, lines, i, *current);
  }
  return true;
}

std::string FormatRegFile(const RegKeyNode& root, std::wstring_view rootName) {
  std::wstring out(kHeader5);
  out += L"\r\n\r\n";
  const std::wstring rootPath(rootName);
  // The root gets a block of its own only when it has values; the key lines below already carry
  // its name.
  if (!root.values.empty()) {
    out += L"[" + rootPath + L"]\r\n";
    for (const auto& v : root.values) AppendValue(out, v);
    out += L"\r\n";
  }
  for (const auto& [folded, child] : root.children)
    AppendKey(out, *child, rootPath + L"\\" + child->name);
  return ToUtf8(out);
}

}  // namespace plat
