#include <gtest/gtest.h>

#include <regex>

#include "foundation/PrivateText.h"

namespace {
const std::string kMarker = "<<<PRIVATE>>>";
}

TEST(PrivateText, ScrambledFormReadsBack) {
  std::string allBytes;
  for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
  const std::string cases[] = {
      "",
      "Yamada Taro",
      "\x8E\x52\x93\x63\x20\x83\x5C\x95\x5C",        // Shift_JIS, trail bytes 0x5C
      std::string(600, 'A'),                             // longer than the key table
      allBytes,
  };
  const std::regex form("<<<PRIVATE>>>[0-9A-F]{4}([0-9A-F]{2})*");
  for (const auto& plain : cases) {
    const std::string s = CPrivateText::Scramble(plain);
    EXPECT_EQ(s.size(), 13 + 4 + 2 * plain.size());
    EXPECT_TRUE(std::regex_match(s, form)) << s;
    EXPECT_EQ(CPrivateText::Unscramble(s), plain);
    EXPECT_EQ(CPrivateText(plain).GetScrambled().size(), s.size());
  }
}

TEST(PrivateText, SeedDecidesTheKeys) {
  const std::string plain = "ID-000123";
  const std::string a = CPrivateText::ScrambleWithSeed(plain, 0x12345);
  EXPECT_EQ(a.substr(13, 4), "2345");  // low 16 bits of the seed
  EXPECT_EQ(a, CPrivateText::ScrambleWithSeed(plain, 0x2345));
  const std::string b = CPrivateText::ScrambleWithSeed(plain, 0x2346);
  EXPECT_NE(a.substr(17), b.substr(17));
  // The key bytes are not all zero: the body is not the plain hex.
  EXPECT_NE(a.substr(17), "49442D303030313233");
  EXPECT_EQ(CPrivateText::Unscramble(b), plain);
  // A zero seed still gives a working sequence.
  EXPECT_EQ(CPrivateText::Unscramble(CPrivateText::ScrambleWithSeed(plain, 0x10000)), plain);
}

TEST(PrivateText, UnscrambleEdgeCases) {
  const std::string body = CPrivateText::ScrambleWithSeed("Hanako", 0xBEEF);
  struct Case { std::string text, plain; };
  const Case cases[] = {
      {"no marker here", "no marker here"},
      {"<<PRIVATE>>ABCD", "<<PRIVATE>>ABCD"},
      {"", ""},
      {"Name: " + body, "Name: Hanako"},
      {"Name: " + kMarker + "12", "Name: "},        // fewer than four seed digits
      {"x" + kMarker + "ZZ12AB", "x"},               // seed digits are not hex
      {kMarker + "BEEF", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CPrivateText::Unscramble(c.text), c.plain) << c.text;
  // Damaged digits give wrong bytes, never an exception; an odd last digit is read alone.
  EXPECT_EQ(CPrivateText::Unscramble(body + "7").size(), 7u);
  EXPECT_EQ(CPrivateText::Unscramble(body.substr(0, 17) + "GG").size(), 1u);
}

TEST(PrivateText, WideTextIsScrambledAsUtf16Hex) {
  const std::wstring s = ScramblePrivateText(L"\u5c71\u7530A");
  ASSERT_EQ(s.size(), 13u + 4u + 2u * 12u);
  EXPECT_EQ(s.substr(0, 13), L"<<<PRIVATE>>>");
  std::string narrow(s.begin(), s.end());
  EXPECT_EQ(CPrivateText::Unscramble(narrow), "5C7175300041");
  EXPECT_EQ(ScramblePrivateText(L"").size(), 17u);
}
