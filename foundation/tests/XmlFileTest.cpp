// Text files: byte-order marks, encoding detection, code pages, reports and round trips.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/Xml/XmlDocument.h"
#include "foundation/Xml/XmlInternal.h"
#include "foundation/tests/XmlTestAccess.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

using Access = CXmlDocumentTestAccess;
namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(ORVELLA_TEST_DATA) / "xml";

using orvtest::W;
using orvtest::Narrow;

// Binary mode and an explicit size keep zero bytes and line ends as given. The stream is a
// temporary, so the file is closed and complete when the function returns.
void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Load then save gives the same bytes, for each form the viewers' files come in.
TEST(XmlFile, LoadThenSaveKeepsTheBytes) {
  struct Case {
    const char* file;
    std::uint32_t flags;
    const wchar_t* encoding;
  };
  // The flags stand for the byte-order mark. The last file has none, so its flags are 0 and its
  // encoding shows up in the report alone.
  const Case cases[] = {
      {"utf16le-bom.xml", XML_FILE_UTF16LE, L"UTF-16LE"},
      {"utf16be-bom.xml", XML_FILE_UTF16BE, L"UTF-16BE"},
      {"utf8-bom.xml", XML_FILE_UTF8_BOM, L"UTF-8"},
      {"shift_jis.xml", 0, L"Shift_JIS"},
  };
  const fs::path dir = orvtest::MakeTempDir("roundtrip");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CXmlDocument d;
    ASSERT_TRUE(d.LoadFile(W(kData / c.file))) << Narrow(d.GetReport());
    // The flags are what lets the later save write the same mark again.
    EXPECT_EQ(Access::DocFlags(d), c.flags);
    // The four files hold the same content, so one set of expected values serves each encoding.
    EXPECT_EQ(d.GetValue(L"/root/name/@value", L""), L"\u5C71\u7530 \u592A\u90CE");
    EXPECT_EQ(d.GetValue(L"/root/name/@note", L""), L"a&b");
    EXPECT_EQ(d.GetValue(L"/root/text", L""), L"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8 <1>");
    // The search stops before the length attribute, which differs between the files.
    EXPECT_NE(d.GetReport().find(std::wstring(L"<read encoding=\"") + c.encoding + L"\""), std::wstring::npos)
        << Narrow(d.GetReport());
    const fs::path out = dir / c.file;
    ASSERT_TRUE(d.SaveFile(W(out))) << Narrow(d.GetReport());
    EXPECT_EQ(orvtest::ReadFile(out), orvtest::ReadFile(kData / c.file));
  }
  // The report of a UTF-8 file with a mark.
  CXmlDocument d;
  ASSERT_TRUE(d.LoadFile(W(kData / "utf8-bom.xml")));
  // The read length leaves out the three bytes of the mark, hence the subtraction. Both numbers
  // are derived from the file and the text, so the test data can change without an edit here.
  const std::wstring expected = L"<bom/><read encoding=\"UTF-8\" length=\"" +
                                std::to_wstring(fs::file_size(kData / "utf8-bom.xml") - 3) +
                                L"\"/><converted_to encoding=\"UTF-16\" length=\"" +
                                std::to_wstring(d.GetText().size()) + L"\"/>";
  EXPECT_EQ(d.GetReport(), expected);
}

TEST(XmlFile, ReadingDetectsTheEncoding) {
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring text;  // not checked when empty and report is given
    const wchar_t* report;
    std::uint32_t flags;
  };
  // For code pages the read length counts bytes and the converted length counts characters: the
  // first row has 9 bytes and 8 characters, as its accented letter takes two bytes. A text that
  // starts with '<' is taken as UTF-8 unless it declares something else; other starts are checked
  // first and fall back to the ANSI code page. The expected texts take that to be 932, where 83 41
  // is one katakana and a lone C3 is a half-width one. In the UTF-16LE row, 11 bytes after the
  // mark give 5 units and a dropped byte; one unit is zero, so 4 remain.
  const Case cases[] = {
      {"UTF-8 starting with '<', no check", "<a>\xC3\xA9</a>", L"<a>\u00E9</a>",
       L"<read encoding=\"UTF-8\" length=\"9\"/><converted_to encoding=\"UTF-16\" length=\"8\"/>", 0},
      {"UTF-8 found by the check", "x<a/>\xC3\xA9", L"x<a/>\u00E9",
       L"<read encoding=\"UTF-8\" length=\"7\"/><utf8_detection/><converted_to encoding=\"UTF-16\" length=\"6\"/>", 0},
      {"failed check: ANSI code page", " <a>\x83\x41</a>", L" <a>\u30A2</a>",
       L"<read encoding=\"\" length=\"10\"/><utf8_detection/><converted_to encoding=\"UTF-16\" length=\"9\"/>", 0},
      {"C3 at the end fails the check", "x\xC3", L"x\uFF83",
       L"<read encoding=\"\" length=\"2\"/><utf8_detection/><converted_to encoding=\"UTF-16\" length=\"2\"/>", 0},
      {"F8 lead byte fails the check", "x\xF8\x80\x80\x80", L"",
       L"<read encoding=\"\" length=\"5\"/><utf8_detection/><converted_to encoding=\"UTF-16\" length=\"4\"/>", 0},
      {"declared SHIFT_JIS", "<?xml version='1.0' encoding='SHIFT_JIS'?><a>\x83\x41</a>",
       L"<?xml version='1.0' encoding='SHIFT_JIS'?><a>\u30A2</a>",
       L"<read encoding=\"SHIFT_JIS\" length=\"51\"/><converted_to encoding=\"UTF-16\" length=\"50\"/>", 0},
      {"code page the platform lacks: ANSI", "<?xml version='1.0' encoding='x-mac-japanese'?><a>\x83\x41</a>",
       L"<?xml version='1.0' encoding='x-mac-japanese'?><a>\u30A2</a>", nullptr, 0},
      {"charset of an HTML meta element",
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\"></head>"
       "<body>\x83\x41</body></html>",
       L"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\"></head>"
       L"<body>\u30A2</body></html>",
       nullptr, 0},
      {"zero bytes removed", std::string("<a>\0b\0</a>", 10), L"<a>b</a>",
       L"<read encoding=\"UTF-8\" length=\"10\"/><nulls_removed count=\"2\"/><converted_to encoding=\"UTF-16\" "
       L"length=\"8\"/>",
       0},
      {"UTF-16LE: zero units and an odd byte dropped", std::string("\xFF\xFE<\0a\0\0\0/\0>\0x", 13), L"<a/>",
       L"<bom/><read encoding=\"UTF-16LE\" length=\"5\"/><nulls_removed count=\"1\"/>", XML_FILE_UTF16LE},
      {"UTF-16BE", std::string("\xFE\xFF\0<\0a\0/\0>\xD8\x3D\xDE\x00", 14), L"<a/>\U0001F600",
       L"<bom/><read encoding=\"UTF-16BE\" length=\"6\"/><endian_swap/>", XML_FILE_UTF16BE},
      {"empty file", "", L"", L"<read encoding=\"\" length=\"0\"/>", XML_FILE_UTF8_BOM},
  };
  const fs::path dir = orvtest::MakeTempDir("read");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "in.xml";
    WriteBytes(file, c.bytes);
    // The old content shows that reading replaces the text, even with nothing when the file is
    // empty.
    std::wstring text = L"old", report;
    // The UTF-8 mark flag is set beforehand to show that a file without that mark clears it. The
    // empty file is the exception: it leaves the flags as they came in.
    std::uint32_t flags = XML_FILE_UTF8_BOM | 0x100;  // other bits are left alone
    ASSERT_TRUE(CXmlDocument::ReadTextFile(W(file), text, &report, &flags));
    // The text is skipped in two rows, the F8 one and the empty file, where the report carries the
    // check.
    if (!c.text.empty() || !c.report) {
      EXPECT_EQ(Narrow(text), Narrow(c.text));
    }
    if (c.report) {
      EXPECT_EQ(report, c.report);
    }
    EXPECT_EQ(flags, c.flags | 0x100);
  }
  // Viewers call it with the path and the text only.
  std::wstring text;
  WriteBytes(dir / "in.xml", "<a/>");
  EXPECT_TRUE(CXmlDocument::ReadTextFile(W(dir / "in.xml"), text));
  EXPECT_EQ(text, L"<a/>");
  // An empty file reads but holds no document.
  CXmlDocument d;
  WriteBytes(dir / "in.xml", "");
  EXPECT_FALSE(d.LoadFile(W(dir / "in.xml")));
  // The report ends with the read entry; an empty text adds no parse entry.
  EXPECT_EQ(d.GetReport(), L"<read encoding=\"\" length=\"0\"/>");
}

TEST(XmlFile, WritingUsesMarkOrDeclaredEncoding) {
  struct Case {
    const char* what;
    std::wstring text;
    std::uint32_t flags;
    std::string bytes;
    const wchar_t* report;
  };
  // A mark in the flags decides the encoding first, then the declaration, and without either the
  // file is UTF-8. With a UTF-16 mark the write length counts units and leaves out the mark: 14
  // bytes on disk are 2 for the mark and 6 units of 2 bytes. A declared UTF-16 without mark counts
  // bytes, 58 for 29 characters. A character the code page lacks is written as a question mark and
  // logged as a loss, but the write still succeeds.
  const Case cases[] = {
      {"declared UTF-8, no mark", L"<?xml version='1.0' encoding='UTF-8'?><a>\u00E9</a>", 0,
       "<?xml version='1.0' encoding='UTF-8'?><a>\xC3\xA9</a>",
       L"<converted_from encoding=\"UTF-16\" length=\"46\"/><write encoding=\"UTF-8\" length=\"47\"/>"},
      {"no declaration: UTF-8", L"<a>\u00E9</a>", 0, "<a>\xC3\xA9</a>",
       L"<converted_from encoding=\"UTF-16\" length=\"8\"/><write encoding=\"UTF-8\" length=\"9\"/>"},
      {"declared SHIFT_JIS with a character it lacks",
       L"<?xml version='1.0' encoding='SHIFT_JIS'?><a>\u30A2\u20AC</a>", 0,
       "<?xml version='1.0' encoding='SHIFT_JIS'?><a>\x83\x41?</a>",
       L"<converted_from encoding=\"UTF-16\" length=\"51\"/><conversion_loss/>"
       L"<write encoding=\"SHIFT_JIS\" length=\"52\"/>"},
      {"declared UTF-16 without mark", L"<?xml encoding='UTF-16'?><a/>", 0,
       std::string("<\0?\0x\0m\0l\0 \0e\0n\0c\0o\0d\0i\0n\0g\0=\0'\0U\0T\0F\0-\0001\0006\0'\0?\0>\0<\0a\0/\0>\0", 58),
       L"<converted_from encoding=\"UTF-16\" length=\"29\"/><write encoding=\"UTF-16\" length=\"58\"/>"},
      {"UTF-16BE mark", L"<a/>\U0001F600", XML_FILE_UTF16BE,
       std::string("\xFE\xFF\0<\0a\0/\0>\xD8\x3D\xDE\x00", 14),
       L"<bom/><endian_swap/><write encoding=\"UTF-16BE\" length=\"6\"/>"},
      {"the first mark in table order wins", L"<a/>", XML_FILE_UTF16LE | XML_FILE_UTF16BE,
       std::string("\xFF\xFE<\0a\0/\0>\0", 10), L"<bom/><write encoding=\"UTF-16LE\" length=\"4\"/>"},
      {"UTF-8 mark, empty text", L"", XML_FILE_UTF8_BOM, "\xEF\xBB\xBF",
       L"<bom/><write encoding=\"UTF-8\" length=\"0\"/>"},
      {"empty text", L"", 0, "", L"<write encoding=\"UTF-8\" length=\"0\"/>"},
  };
  const fs::path dir = orvtest::MakeTempDir("write");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "out.xml";
    // Longer than several of the expected outputs, so leftover bytes would show.
    WriteBytes(file, "previous content that is truncated");
    std::wstring report;
    std::uint32_t flags = c.flags;
    ASSERT_TRUE(CXmlDocument::WriteTextFile(W(file), c.text, &report, &flags));
    EXPECT_EQ(orvtest::ReadFile(file), c.bytes);
    EXPECT_EQ(report, c.report);
    // Writing leaves the flags as they were, also where two marks were given and one was used.
    EXPECT_EQ(flags, c.flags);
  }
}

TEST(XmlFile, DocumentFlagsFollowTheLastFileLoaded) {
  // One document loads three files in turn. Each load has to replace the flags of the one before;
  // a mark flag left over from the second file would put a mark into a later save of the third.
  CXmlDocument d;
  ASSERT_TRUE(d.LoadFile(W(kData / "utf16be-bom.xml")));
  EXPECT_EQ(Access::DocFlags(d), XML_FILE_UTF16BE);
  ASSERT_TRUE(d.LoadFile(W(kData / "utf8-bom.xml")));
  EXPECT_EQ(Access::DocFlags(d), XML_FILE_UTF8_BOM);
  ASSERT_TRUE(d.LoadFile(W(kData / "shift_jis.xml")));
  EXPECT_EQ(Access::DocFlags(d), 0u);
  // A document built in memory is written in its declared encoding.
  CXmlDocument built;
  ASSERT_TRUE(built.AddNode(XML_NODE_PI, L"xml version='1.0' encoding='SHIFT_JIS'"));
  ASSERT_TRUE(built.AddElement(L"a", L"\u30A2"));
  const fs::path out = orvtest::MakeTempDir("flags") / "built.xml";
  ASSERT_TRUE(built.SaveFile(W(out)));
  EXPECT_EQ(orvtest::ReadFile(out), "<?xml version='1.0' encoding='SHIFT_JIS'?>\r\n<a>\x83\x41</a>\r\n");
  // The declaration has 42 characters, the element 8 and the two line breaks 4, which makes 54.
  // The katakana takes two bytes, hence 55 written.
  EXPECT_EQ(built.GetReport(),
            L"<converted_from encoding=\"UTF-16\" length=\"54\"/><write encoding=\"SHIFT_JIS\" length=\"55\"/>");
}

TEST(XmlFile, FileErrors) {
  const fs::path dir = orvtest::MakeTempDir("errors");
  std::wstring text = L"old", report;
  // A failed read clears the caller's text, so old content cannot be mistaken for the file's.
  EXPECT_FALSE(CXmlDocument::ReadTextFile(W(dir / "missing.xml"), text, &report));
  EXPECT_EQ(text, L"");
  // The message and number are those of the system error, in the Linux values: 2 for a missing
  // file, 21 for a directory.
  EXPECT_EQ(report, L"<file_error msg=\"No such file or directory\" n=\"2\"/>");
  EXPECT_FALSE(CXmlDocument::ReadTextFile(W(dir), text, &report));
  EXPECT_EQ(report, L"<file_error msg=\"Is a directory\" n=\"21\"/>");
  // Writing does not create missing directories.
  EXPECT_FALSE(CXmlDocument::WriteTextFile(W(dir / "no" / "x.xml"), L"<a/>", &report));
  EXPECT_EQ(report, L"<file_error msg=\"No such file or directory\" n=\"2\"/>");

  // A failed load leaves the document empty.
  CXmlDocument d(L"<a><b/></a>");
  // Puts the cursor below the root first, so that the checks after the failed load can show that
  // it was reset.
  ASSERT_TRUE(d.FindElement(L"/a/b"));
  EXPECT_FALSE(d.LoadFile(W(dir / "missing.xml")));
  EXPECT_EQ(d.GetText(), L"");
  EXPECT_EQ(d.GetReport(), L"<file_error msg=\"No such file or directory\" n=\"2\"/>");
  EXPECT_EQ(d.GetCurrentPos(), 0);
  EXPECT_FALSE(d.FindElement());
  EXPECT_FALSE(d.IsValidDocument());
  // The parse entries follow the file entries.
  WriteBytes(dir / "bad.xml", "<a>");
  EXPECT_FALSE(d.LoadFile(W(dir / "bad.xml")));
  EXPECT_EQ(d.GetReport(),
            L"<read encoding=\"UTF-8\" length=\"3\"/><converted_to encoding=\"UTF-16\" length=\"3\"/>"
            L"<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"3\"/>");
}

TEST(XmlFile, DeclaredEncoding) {
  struct Case {
    const wchar_t* text;
    const wchar_t* encoding;
  };
  // A declaration at the very start settles the matter: without an encoding in it the result is
  // empty, even if a meta element names one, and a space before it is enough for it not to count.
  // Otherwise a Content-Type meta element is looked for inside html, before the head ends. Names
  // match in either case, blanks around the equals sign are allowed, and meta elements of another
  // kind are passed over. A malformed tag on the way ends the search.
  const Case cases[] = {
      {L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", L"UTF-8"},
      {L"<?XML encoding='x&amp;y' version='1.0'?>", L"x&amp;y"},  // raw, not decoded
      {L"<?xml ENCODING=\"abc\"?>", L"abc"},
      {L"<?xml version=\"1.0\"?><html><meta http-equiv=\"Content-Type\" content=\"charset=x\"></html>", L""},
      {L" <?xml encoding=\"UTF-8\"?>", L""},
      {L"<html><head><meta http-equiv=\"content-type\" content=\"text/html; CHARSET=euc-jp\"></head></html>",
       L"euc-jp"},
      {L"<!DOCTYPE html><html><head><title>t</title><META HTTP-EQUIV=\"Content-Type\" "
       L"CONTENT=\"text/html;charset=utf-8\"/></head></html>",
       L"utf-8"},
      {L"<html><meta http-equiv=\"refresh\" content=\"charset=x\"><meta http-equiv=\"Content-Type\" "
       L"content=\"charset = y\"></html>",
       L"y"},
      {L"<html><head></head><meta http-equiv=\"Content-Type\" content=\"charset=x\"></html>", L""},
      {L"<body><meta http-equiv=\"Content-Type\" content=\"charset=x\"></body>", L""},
      {L"<html><1><meta http-equiv=\"Content-Type\" content=\"charset=x\"></html>", L""},
      {L"", L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CXmlDocument::DetectDeclaredEncoding(c.text), c.encoding) << Narrow(c.text);
}

TEST(XmlFile, EncodingNamesToCodePages) {
  // Fixes the size of the name table, so that an entry lost or added by accident is noticed.
  EXPECT_EQ(xmlimpl::CodePageNameCount(), 365);
  struct Case {
    const wchar_t* name;
    unsigned codePage;
  };
  // Blanks are not trimmed in general: cp1256 is found with one trailing space but not with two.
  // Upper-case UTF-32 also matches with an unknown ending, while the same name in lower case gives
  // 0. Zero means no code page, as for empty, unknown and non-ASCII names.
  const Case cases[] = {
      {L"Shift_JIS", 932},      {L"SHIFFT_JIS-MS", 932}, {L"cp1256 ", 1256},      {L"cp1256", 1256},
      {L"cp1256  ", 0},         {L"cp500", 775},         {L"ebcdic-cp-ch", 775},  {L"UTF-8", 65001},
      {L"utf-16", 1200},        {L"UnicodeFFFE", 1201},  {L"_iso-2022-jp$sio", 50222},
      {L"UTF-32", 12000},       {L"UTF-32BE", 12001},    {L"UTF-32xx", 12000},    {L"utf-32xx", 0},
      {L"iso_8859-1:1987", 28591}, {L"x-mac-japanese", 10001}, {L"", 0},        {L"nosuch", 0},
      {L"\u00E9", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(xmlimpl::CodePageOfEncoding(c.name), c.codePage) << Narrow(c.name);
  EXPECT_EQ(xmlimpl::CodePageOfEncoding(std::wstring(99, L'a')), 0u);
  // This name is 5 + 95 = 100 units long and begins with a known one, so it shows that a long tail
  // is not simply cut off.
  EXPECT_EQ(xmlimpl::CodePageOfEncoding(L"utf-8" + std::wstring(95, L' ')), 0u);
}
