#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

using namespace plat;

TEST(Text, Utf8RoundTripsEveryPlane) {
  const std::wstring text = L"a\u00e9\u65e5\u672c\U0001F600z";
  EXPECT_EQ(ToUtf8(text), "a\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80z");
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  // Broken sequences become U+FFFD, one per bad byte, and never swallow the next character.
  EXPECT_EQ(FromUtf8("a\xE6\x97" "b\xFF"), L"a\uFFFD\uFFFDb\uFFFD");
}

TEST(Text, Utf16BytesArePairedLittleEndian) {
  EXPECT_EQ(ToUtf16LEBytes(L"A\U0001F600", true), std::string("A\0\x3D\xD8\x00\xDE\0\0", 8));
  const std::string bytes("A\0\x3D\xD8\x00\xDE", 6);
  EXPECT_EQ(FromUtf16LEBytes(bytes.data(), bytes.size()), L"A\U0001F600");
  EXPECT_EQ(FromUtf16LEBytes(bytes.data(), 5), std::wstring({L'A', wchar_t(0xD83D)}));  // odd byte dropped, lone surrogate kept
}

struct CodePageCase {
  std::wstring wide;
  std::string bytes;
};

TEST(Text, Cp932TableIncludingTrailByte5C) {
  const CodePageCase cases[] = {
      {L"abc", "abc"},
      {L"\u8868", "\x95\x5C"},          // trail byte is the backslash code
      {L"\u30bd\u80fd", "\x83\x5C\x94\x5C"},
      {L"\uff76", "\xB6"},              // half-width katakana is one byte
      {L"\u2460", "\x87\x40"},          // NEC special character (CP932 only)
      {L"\uff5e", "\x81\x60"},          // full-width tilde, as Windows maps it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideToCodePage(c.wide, CP_SJIS), c.bytes);
    EXPECT_EQ(CodePageToWide(c.bytes, CP_ACP), c.wide);
  }
}

TEST(Text, UnmappableBecomesDefaultCharacter) {
  bool usedDefault = false;
  EXPECT_EQ(WideToCodePage(L"a\u0e01b", CP_SJIS, &usedDefault), "a?b");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(WideToCodePage(L"x\u00e9", 99999, &usedDefault), "x?");
  EXPECT_FALSE(IsCodePageSupported(99999));
  EXPECT_TRUE(IsCodePageSupported(1252));
  // A lone lead byte at the end is replaced, not dropped.
  EXPECT_EQ(CodePageToWide("a\x95", CP_SJIS), L"a\u30FB");
}

TEST(Text, IconvAcceptsWhatWeWrite) {
  ORVTEST_REQUIRE_PROGRAM("iconv");
  const auto dir = orvtest::MakeTempDir("iconv");
  const auto file = dir / "sjis.txt";
  {
    std::ofstream out(file, std::ios::binary);
    out << WideToCodePage(L"\u8868\u793a \u30bd\u30d5\u30c8 \u2460", CP_SJIS);
  }
  const std::string cmd = "iconv -f CP932 -t UTF-8 '" + file.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}
