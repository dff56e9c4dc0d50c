#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "foundation/StringUtil.h"

TEST(StringConversion, CodePageTableIncludingTrailByte5C) {
  struct Case { std::wstring wide; std::string sjis; };
  const Case cases[] = {
      {L"", ""},
      {L"C:\\Data\\a.txt", "C:\\Data\\a.txt"},
      {L"\u30bd\u8868\u80fd", "\x83\x5C\x95\x5C\x94\x5C"},       // every trail byte is 0x5C
      {L"\u8868\\\u30bd", "\x95\x5C\x5C\x83\x5C"},
      {L"\u5c71\u7530 \u592a\u90ce", "\x8E\x52\x93\x63 \x91\xBE\x98\x59"},
      {L"\uff76\uff85", "\xB6\xC5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sjis);
    EXPECT_EQ(std::string(WString2String(c.wide)), c.sjis);
    EXPECT_EQ(std::string(Unicode2SJis(c.wide)), c.sjis);
    EXPECT_EQ(std::wstring(String2WString(c.sjis)), c.wide);
    EXPECT_EQ(std::wstring(SJis2Unicode(c.sjis)), c.wide);
  }
}

TEST(StringConversion, NeverFailsAndStopsAtNul) {
  // No Shift_JIS form: the default character stands in.
  EXPECT_EQ(std::string(Unicode2SJis(L"a\uD55Cb")), "a?b");
  // The source counts up to its first NUL.
  EXPECT_EQ(std::wstring(String2WString(std::string("ab\0cd", 5))), L"ab");
  EXPECT_EQ(std::string(WString2String(std::wstring(L"ab\0cd", 5))), "ab");
  // A lead byte without its trail byte becomes one replacement character.
  const String2WString broken("x\x95");
  ASSERT_EQ(broken.size(), 2u);
  EXPECT_EQ(broken[0], L'x');
  // Other code pages through Convert; an empty input leaves WString2String unchanged.
  String2WString w;
  w.Convert("\xC3\xA9t\xC3\xA9", plat::CP_UTF8);
  EXPECT_EQ(std::wstring(w), L"\u00e9t\u00e9");
  w.Convert("", plat::CP_UTF8);
  EXPECT_TRUE(w.empty());
  WString2String n(L"keep");
  n.Convert(L"", 1252);
  EXPECT_EQ(std::string(n), "keep");
  n.Convert(L"\u00e9", 1252);
  EXPECT_EQ(std::string(n), "\xE9");
}

TEST(TimeString, MillisecondsAndFormatRules) {
  const std::wregex logStamp(L"\\d{4}/\\d{2}/\\d{2}-\\d{2}:\\d{2}:\\d{2}\\.\\d{3}");
  EXPECT_TRUE(std::regex_match(std::wstring(CTimeString(L"%Y/%m/%d-%H:%M:%S.%u")), logStamp));
  EXPECT_TRUE(std::regex_match(std::wstring(CTimeString(L"%u")), std::wregex(L"\\d{3}")));
  EXPECT_TRUE(std::regex_match(std::wstring(CTimeString(L"_%Y%m%d")), std::wregex(L"_\\d{8}")));
  EXPECT_EQ(std::wstring(CTimeString(L"abc%")), L"abc");     // a lone trailing "%" is dropped
  EXPECT_EQ(std::wstring(CTimeString(L"%%u")), L"%u");       // "%%" stays a pair
  EXPECT_EQ(std::wstring(CTimeString(L"")), L"");
  EXPECT_EQ(std::wstring(CTimeString(L"%")), L"");
  EXPECT_EQ(CTimeString(std::wstring(127, L'x')).size(), 127u);
  EXPECT_EQ(std::wstring(CTimeString(std::wstring(128, L'x'))), L"");  // does not fit
  EXPECT_EQ(std::wstring(CTimeString(L"%Y" + std::wstring(124, L'x'))), L"");
}

TEST(TimeString, DaySpanShiftsTheWallClock) {
  // Compare with the C library's own normalisation of "the same time N days earlier".
  for (int days : {0, -1, -60, 400}) {
    for (int attempt = 0; attempt < 2; ++attempt) {  // a second may tick between the two reads
      // The clock the program reads: time() reads a coarse one that lags it by up to a tick.
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      std::time_t now = ts.tv_sec;
      std::tm tm{};
      localtime_r(&now, &tm);
      tm.tm_mday += days;
      tm.tm_isdst = -1;
      const int hour = tm.tm_hour, min = tm.tm_min, sec = tm.tm_sec;
      std::mktime(&tm);
      char expect[64];
      std::snprintf(expect, sizeof expect, "%04d/%02d/%02d-%02d:%02d:%02d", tm.tm_year + 1900,
                    tm.tm_mon + 1, tm.tm_mday, hour, min, sec);
      const std::string got = WString2String(CTimeString(L"%Y/%m/%d-%H:%M:%S", days));
      if (got == expect || attempt == 1) {
        EXPECT_EQ(got, expect) << days;
        break;
      }
    }
  }
  EXPECT_EQ(std::wstring(CTimeString(L"%Y", -5000000.0)), L"Invalid DateTime");
  EXPECT_EQ(std::wstring(CTimeString(L"%Y", 1e300)), L"Invalid DateTime");
  EXPECT_TRUE(std::regex_match(std::wstring(CTimeString(L"%u", -1)), std::wregex(L"\\d{3}")));
}

TEST(SplitString, PiecesBetweenSeparators) {
  struct Case { std::string text, sep; std::vector<std::string> pieces; };
  const Case cases[] = {
      {"a,,b", ",", {"a", "", "b"}},
      {"a,", ",", {"a", ""}},
      {"", ",", {""}},
      {",", ",", {"", ""}},
      {"one::two:three", "::", {"one", "two:three"}},
      // Trail bytes 0x5C are part of their characters, not separators.
      {"\x83\x5C\\\x95\x5C", "\\", {"\x83\x5C", "\x95\x5C"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> out{"kept"};
    SplitString(out, c.text, c.sep);
    std::vector<std::string> expect{"kept"};
    expect.insert(expect.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(out, expect) << c.text;
  }
}

TEST(FindNearestValue, NearestMemberTiesGoUp) {
  const std::set<double> values{1.0, 2.0, 4.0};
  struct Case { double x, nearest; };
  const Case cases[] = {{0.5, 1.0}, {1.0000005, 1.0}, {1.4, 1.0}, {1.6, 2.0}, {2.9, 2.0},
                        {3.0, 4.0}, {4.0, 4.0},       {9.0, 4.0}, {-7.0, 1.0}};
  for (const auto& c : cases) EXPECT_EQ(FindNearestValue(values, c.x), c.nearest) << c.x;
  EXPECT_EQ(FindNearestValue({}, 3.0), -1.0);
  EXPECT_EQ(FindNearestValue({5.0}, 3.0), 5.0);
}

TEST(FormatString, FixedBufferAndLongTexts) {
  for (std::size_t len : {0u, 509u, 510u, 4998u, 4999u, 5000u, 5001u, 12000u}) {
    const std::string narrow(len, 'n');
    const std::wstring wide(len, L'w');
    EXPECT_EQ(FormatString("%s|%d", narrow.c_str(), 7), narrow + "|7") << len;
    EXPECT_EQ(FormatWString(L"%ls|%d", wide.c_str(), 7), wide + L"|7") << len;
  }
  EXPECT_EQ(FormatWString(L"%ls %s %.3f %04X", L"\u8868", "ab", 0.5, 0x5c), L"\u8868 ab 0.500 005C");
  // Wide and narrow text meet as UTF-8; an argument without a UTF-8 form cannot be formatted:
  // an empty text, no failure.
  EXPECT_EQ(FormatString("x%ls", L"\u3042"), "x\xE3\x81\x82");
  EXPECT_EQ(FormatWString(L"x%s", "\xE3\x81\x82"), L"x\u3042");
  EXPECT_EQ(FormatWString(L"x%s", "\xff"), L"");
  EXPECT_EQ(FormatWString(L"x%s%ls", "\xff", std::wstring(6000, L'a').c_str()), L"");
  const wchar_t loneSurrogate[] = {L'x', 0xDC00, 0};
  EXPECT_EQ(FormatString("%ls", loneSurrogate), "");
  EXPECT_EQ(FormatWString(nullptr), L"");
}

// Four blanks per level; a negative level pads as far as "%-ns" would.
TEST(MakeBlankString, FourBlanksPerLevel) {
  EXPECT_EQ(MakeBlankString(0), "");
  EXPECT_EQ(MakeBlankString(1), "    ");
  EXPECT_EQ(MakeBlankString(3), std::string(12, ' '));
  EXPECT_EQ(MakeBlankString(-2), std::string(8, ' '));
}
