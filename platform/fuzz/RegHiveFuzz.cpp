// Fuzz harness of the ".reg" hive text: parse, write, parse again; both trees must be the same.
#include <string>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"
#include "platform/registry/RegFile.h"
#include "platform/text/Text.h"

namespace {

constexpr std::wstring_view kRoot = L"HKEY_LOCAL_MACHINE";

// The first difference of the two trees below path, or empty.
std::string TreeDifference(const plat::RegKeyNode& a, const plat::RegKeyNode& b, const std::wstring& path) {
  const std::string where = plat::ToUtf8(path);
  if (a.name != b.name) return "key name differs at " + where;
  if (a.values.size() != b.values.size()) return "value count differs at " + where;
  // Values are compared by position, so the same values in another order count as a difference.
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    const plat::RegValue& va = a.values[i];
    const plat::RegValue& vb = b.values[i];
    if (va.name != vb.name || va.type != vb.type || va.data != vb.data)
      return "value " + std::to_string(i) + " differs at " + where;
  }
  if (a.children.size() != b.children.size()) return "child count differs at " + where;
  // The child counts are equal by now, so testing one iterator for the end is enough for both.
  for (auto ia = a.children.begin(), ib = b.children.begin(); ia != a.children.end(); ++ia, ++ib) {
    if (ia->first != ib->first) return "child key differs at " + where;
    // The map key was compared above; the node's own name is compared at the start of the
    // recursive call. The first difference found goes straight up, with the path of its key.
    std::string d = TreeDifference(*ia->second, *ib->second, path + L"\\" + ia->second->name);
    if (!d.empty()) return d;
  }
  return {};
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  plat::RegKeyNode first;
  // Rejected input is no failure. Only a hive that parses must survive being written and parsed
  // again.
  if (!plat::ParseRegFile(orvfuzz::AsText(data, size), kRoot, first)) return;
  const std::string text = plat::FormatRegFile(first, kRoot);
  plat::RegKeyNode second;
  FUZZ_REQUIRE(plat::ParseRegFile(text, kRoot, second), "the written hive does not parse");
  // Comparing trees rather than text lets the input differ from the writer's output in layout, as
  // long as both mean the same.
  const std::string difference = TreeDifference(first, second, std::wstring(kRoot));
  FUZZ_REQUIRE(difference.empty(), difference);
}

// Hives our writer made: strings, DWORDs, binary and other types, nested keys, the root's own
// values; once as UTF-16LE with a byte-order mark.
std::vector<std::string> FuzzSeeds() {
  plat::RegKeyNode root;
  // The empty name stands for the key's default value, here on the root itself.
  root.SetValue(L"", 1, plat::ToUtf16LEBytes(L"default", true));
  plat::CreateRegKey(root, {L"Software", L"Halvex", L"Voxa"});
  plat::RegKeyNode* voxa = plat::FindRegKey(root, {L"Software", L"Halvex", L"Voxa"});
  voxa->SetValue(L"strLanguage", 1, plat::ToUtf16LEBytes(L"ja \"\u65E5\u672C\" C:\\x", true));
  // Little-endian bytes of 0x8000002A, a DWORD with its top bit set. The explicit length 4 is
  // needed because the literal holds NULs.
  voxa->SetValue(L"nCount", 4, std::string("\x2A\x00\x00\x80", 4));
  voxa->SetValue(L"Blob", 3, std::string(70, '\x5A'));
  // Type 7 is a multi-string: the count 4 keeps a, NUL, b, NUL, where a plain literal would end
  // after the a.
  voxa->SetValue(L"Multi", 7, plat::ToUtf16LEBytes(std::wstring(L"a\0b\0", 4), true));
  // The bytes 00 D8 are the lone surrogate 0xD800, followed by a NUL. They are given raw because
  // no valid text encodes to them.
  voxa->SetValue(L"Lone", 1, std::string("\x00\xD8\x00\x00", 4));
  plat::CreateRegKey(root, {L"Software", L"Halvex", L"Korvolink"});
  const std::string utf8 = plat::FormatRegFile(root, kRoot);
  const std::string utf16 = "\xFF\xFE" + plat::ToUtf16LEBytes(plat::FromUtf8(utf8));
  plat::RegKeyNode empty;
  return {utf8, utf16, plat::FormatRegFile(empty, kRoot)};
}
