/*
 * Covers the way of a text from a resource file to a formatted message: ResourceModule parses the
 * file, SetResourceModule puts it in front of the built-in texts, LoadString looks an id up and
 * AfxFormatStrings fills in its markers. The module set is shared by the whole process, so a test
 * that sets one must clear it again.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/ResourceModule.h"
#include "platform/ui/core/StringTable.h"
#include "platform/version/VersionRecord.h"

using plat::ui::ResourceModule;

namespace {
const plat::ui::NeutralTexts kTableTexts{
    {61001, L"Neutral one"},
    {61002, L"The folder\r\n%1\r\ndoes not exist."},
    {61003, L"%2 before %1"},
};

// Restores the built-in texts after a test that sets a resource module.
struct ModuleGuard {
  // Runs after a failed assertion too, so a module does not leak into the tests that follow.
  ~ModuleGuard() { plat::ui::SetResourceModule(nullptr); }
};
}  // namespace

TEST(StringTable, ResourceModuleTextsComeBeforeTheBuiltInOnes) {
  ModuleGuard guard;
  // Starts filled so that a call which leaves the text untouched would show; a failed lookup must
  // empty it.
  std::wstring text = L"stale";
  EXPECT_TRUE(plat::ui::LoadString(61001, text));
  EXPECT_EQ(text, L"Neutral one");
  EXPECT_FALSE(plat::ui::LoadString(61999, text));
  EXPECT_EQ(text, L"");

  auto module = ResourceModule::Parse("[Strings]\n61001=Eins\n61999=Nur hier\n", L"x");
  ASSERT_NE(module, nullptr);
  plat::ui::SetResourceModule(module);
  EXPECT_TRUE(plat::ui::LoadString(61001, text));
  EXPECT_EQ(text, L"Eins");
  EXPECT_TRUE(plat::ui::LoadString(61999, text));
  EXPECT_EQ(text, L"Nur hier");
  EXPECT_TRUE(plat::ui::LoadString(61003, text));  // missing in the module: the built-in text
  EXPECT_EQ(text, L"%2 before %1");

  plat::ui::SetResourceModule(nullptr);
  EXPECT_TRUE(plat::ui::LoadString(61001, text));
  EXPECT_EQ(text, L"Neutral one");
}

TEST(StringTable, FormatStringsReplacesNumberedMarkers) {
  const wchar_t* two[] = {L"A", L"B"};
  const wchar_t* withNull[] = {nullptr, L"B"};
  struct Case {
    const wchar_t* format;
    const wchar_t* const* strings;
    int count;
    const wchar_t* expected;
  } cases[] = {
      {L"%1 and %2", two, 2, L"A and B"},
      {L"%2%1%2", two, 2, L"BAB"},
      {L"%1 and %3", two, 2, L"A and ?"},  // beyond the strings given
      {L"[%1][%2]", withNull, 2, L"[][B]"},
      {L"100% %0 %a %", two, 2, L"100% %0 %a %"},
      {L"%%1", two, 1, L"%A"},
      {L"", two, 2, L""},
  };
  // A null string counts as empty, a marker past the count becomes a question mark, and a percent
  // sign with no digit from 1 up behind it stays. In %%1 the first sign stays and %1 is replaced,
  // giving %A.
  for (const Case& c : cases) {
    std::wstring out = L"stale";
    AfxFormatStrings(out, c.format, c.strings, c.count);
    EXPECT_EQ(out, c.expected) << c.format;
  }

  std::wstring out;
  AfxFormatString1(out, 61002, L"/data/ct");
  EXPECT_EQ(out, L"The folder\r\n/data/ct\r\ndoes not exist.");
  AfxFormatString2(out, 61003, L"one", L"two");
  EXPECT_EQ(out, L"two before one");
  AfxFormatString1(out, 61999, L"x");
  EXPECT_EQ(out, L"");
}

TEST(ResourceModule, ReadsSectionsAndEscapes) {
  const std::string text =
      "\xEF\xBB\xBF; German\r\n"
      "[Strings]\r\n"
      "620=Zeile 1\\nZeile 2\\t\\\\ \xC3\xA4\r\n"
      "  621 = mit Leerzeichen \r\n"
      "\r\n"
      "[dialog 543]\n"
      "1001=&Axial\n"
      "Title=a=b\n";
  auto module = ResourceModule::Parse(text, L"/x/VoxaDEU.res");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->Path(), L"/x/VoxaDEU.res");
  ASSERT_NE(module->FindString(620), nullptr);
  EXPECT_EQ(*module->FindString(620), L"Zeile 1\nZeile 2\t\\ \u00e4");
  ASSERT_NE(module->FindString(621), nullptr);
  // Spaces around the id are dropped, while those after the equals sign belong to the text.
  EXPECT_EQ(*module->FindString(621), L" mit Leerzeichen ");
  // 1001 stands in a dialog section, where FindString does not look.
  EXPECT_EQ(module->FindString(1001), nullptr);
  ASSERT_NE(module->FindText(L"Dialog 543", L"1001"), nullptr);
  EXPECT_EQ(*module->FindText(L"DIALOG 543", L"1001"), L"&Axial");
  // The line is split at its first equals sign. Section names ignore case, but keys, as the next
  // check shows, do not.
  EXPECT_EQ(*module->FindText(L"dialog 543", L"Title"), L"a=b");
  EXPECT_EQ(module->FindText(L"dialog 543", L"title"), nullptr);
  EXPECT_EQ(module->FindText(L"menu", L"1"), nullptr);
}

TEST(ResourceModule, RejectsWhatIsNotAResourceFile) {
  const char* bad[] = {
      "620=before any section\n",
      "[Strings]\nno equals sign\n",
      "[Strings]\nabc=not an id\n",
      "[Strings]\n65536=too big\n",
      "[Strings]\n1=a\n01=same id twice\n",
      "[Menu]\nk=a\nk=b\n",
      "[Menu\nk=a\n",
      "[Menu]\n=no key\n",
  };
  // 65536 is one past the 16-bit range, and 01 clashes with 1 because ids are compared as numbers.
  for (const char* text : bad) EXPECT_EQ(ResourceModule::Parse(text, L"x"), nullptr) << text;
  EXPECT_NE(ResourceModule::Parse("", L"x"), nullptr);  // an empty file holds no texts

  EXPECT_EQ(ResourceModule::Load(L"/nonexistent/file.res"), nullptr);
  const auto path = orvtest::MakeTempDir() / "VoxaJPN.res";
  // The temporary stream is closed at the end of the statement, so the bytes are written out
  // before Load opens the file.
  std::ofstream(path) << "[Strings]\n7=\xE6\x97\xA5\xE6\x9C\xAC\n";
  auto module = ResourceModule::Load(path.wstring());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(*module->FindString(7), L"\u65e5\u672c");
}

TEST(ResourceModule, SkipsTheVersionRecord) {
  const DWORD translations[] = {plat::MakeTranslation(0x0411, 0x04B0)};
  const plat::VersionRecordSpec spec{plat::MakeFixedFileInfo(1, 0, 0, 0, 1, 0, 0, 0), translations, {}};
  const std::vector<unsigned char> record = plat::BuildVersionRecord(spec);
  const std::string recordBytes(record.begin(), record.end());

  // Appended (as the version layer writes it) or in the middle: the texts around it count.
  auto module = ResourceModule::Parse("[Strings]\n1=one\n" + recordBytes, L"x");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(*module->FindString(1), L"one");
  module = ResourceModule::Parse("[Strings]\n1=one\n" + recordBytes + "2=two\n", L"x");
  ASSERT_NE(module, nullptr);
  // The section carries on behind the record: 2=two has no header of its own.
  EXPECT_EQ(*module->FindString(2), L"two");

  // A cut or altered record is not a resource file.
  EXPECT_EQ(ResourceModule::Parse("[Strings]\n1=one\n" + recordBytes.substr(0, recordBytes.size() - 1), L"x"),
            nullptr);
  std::string altered = recordBytes;
  // One flipped bit is enough to have the whole file refused.
  altered[40] ^= 1;
  EXPECT_EQ(ResourceModule::Parse("[Strings]\n1=one\n" + altered, L"x"), nullptr);
}
