// Number text in the C locale while the process runs under a comma-decimal locale: formatting,
// parsing, wide and narrow text, and the per-thread locale switch.
#include <gtest/gtest.h>
#include <langinfo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/testsupport/CommaLocale.h"
#include "platform/text/NumberText.h"

namespace {

// Formats through plain snprintf, which follows the calling thread's current locale, so the
// decimal mark tells which locale is in force: "1,5" under the comma locale, "1.5" inside a
// ClassicLocaleScope.
std::string ProcessFormat(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

TEST(NumberText, LocaleObjectIsTheCLocaleWithUnicodeCharacters) {
  const locale_t c = plat::ClassicLocale();
  ASSERT_NE(c, static_cast<locale_t>(0));
  EXPECT_STREQ(::nl_langinfo_l(RADIXCHAR, c), ".");
  EXPECT_STREQ(::nl_langinfo_l(THOUSEP, c), "");
  EXPECT_STREQ(::nl_langinfo_l(CODESET, c), "UTF-8");
  // A capital for é or a Cyrillic letter needs character tables beyond ASCII, so these two lines
  // check the Unicode half of the object and the radix and grouping lines the C half.
  EXPECT_EQ(::towupper_l(L'\u00e9', c), static_cast<wint_t>(L'\u00c9'));
  EXPECT_EQ(::towupper_l(L'\u0436', c), static_cast<wint_t>(L'\u0416'));
  EXPECT_EQ(plat::ClassicLocale(), c);  // one object for the process
}

// The first check is the control: were the process locale to write points, the cases below would
// pass even if FormatDouble simply used that locale.
TEST(NumberText, FormatsAsTheCLocaleUnderACommaLocale) {
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  ASSERT_EQ(ProcessFormat(1.5), "1,5");  // the process locale does write commas here

  struct Case {
    const char* format;
    double value;
    const char* text;
  };
  // The two float values are widened to double first. 0.1f is really about 0.10000000149, so nine
  // significant digits show "0.100000001", while seven decimals of 0.3f still hide its error.
  const Case cases[] = {
      {"%.15f", 0.1, "0.100000000000000"},
      {"%.7f", static_cast<double>(0.3f), "0.3000000"},
      {"%g", 1234567.0, "1.23457e+06"},
      {"%g", -0.5, "-0.5"},
      {"%.20g", 0.1, "0.10000000000000000555"},
      {"%.9g", static_cast<double>(0.1f), "0.100000001"},
      {"%+.3e", -0.00125, "-1.250e-03"},
      {"%a", 1.0, "0x1p+0"},
      {"%f", 1234567.25, "1234567.250000"},
      {"%g", std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(plat::FormatDouble(c.format, c.value), c.text);
  }

  // Grouping asked for by the "'" flag: the C locale has none.
  EXPECT_EQ(plat::FormatText("%'.2f|%'d", 1234567.5, 1234567), "1234567.50|1234567");
  // 0.125 is exact in binary and lies halfway between 0.12 and 0.13; the tie goes to the even
  // digit, hence "0.12".
  EXPECT_EQ(plat::FormatText("%s = %.2f (%d)", "tfA", 0.125, 3), "tfA = 0.12 (3)");
  EXPECT_EQ(plat::FormatText(L"%ls = %.3f, %g", L"tfB", 0.2, 2.5e-5), L"tfB = 0.200, 2.5e-05");
  char narrow[16];
  // The result counts the characters without the terminator: "3.2500" is 6.
  EXPECT_EQ(plat::FormatTo(narrow, sizeof narrow, "%.4f", 3.25), 6);
  EXPECT_STREQ(narrow, "3.2500");
  wchar_t wide[16];
  // The size of a wide buffer is given in characters, not bytes; sizeof wide would promise more
  // room than the array has.
  EXPECT_EQ(plat::FormatTo(wide, 16, L"%.2f;%g", -1.5, 0.75), 10);
  EXPECT_STREQ(wide, L"-1.50;0.75");
  EXPECT_EQ(ProcessFormat(2.5), "2,5");  // the process locale is left as it was
}

TEST(NumberText, ParsesTheCLocaleFormUnderACommaLocale) {
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);  // the process locale stops at the '.'

  struct Case {
    std::string text;
    double value;
    std::size_t used;  // characters read; 0 when there is no number
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Leading white space counts as read: in the second case three blanks and the six characters of
  // "-2.5e3" make 9, and the 'x' stops the parse. An overflow such as "1e400" gives infinity but
  // still uses its whole text. With no number the end pointer goes back to the start, so even two
  // blanks give 0.
  const Case cases[] = {
      {"1.5", 1.5, 3},
      {" \t\n-2.5e3x", -2500.0, 9},
      {"+.5", 0.5, 3},
      {"1,5", 1.0, 1},
      {"1.234.567", 1.234, 5},
      {"0x1p-2", 0.25, 6},
      {"1e400", inf, 5},
      {"-inf", -inf, 4},
      {"abc", 0.0, 0},
      {".", 0.0, 0},
      {"  ", 0.0, 0},
      {"", 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char* end = nullptr;
    EXPECT_EQ(plat::ParseDouble(c.text.c_str(), &end), c.value);
    EXPECT_EQ(static_cast<std::size_t>(end - c.text.c_str()), c.used);
    // This overload has no end pointer, so text after the number goes unreported: "1.234.567" is
    // simply 1.234.
    EXPECT_EQ(plat::ParseDouble(c.text), c.value);
    // Widening char by char is right only while the case texts are ASCII; a UTF-8 letter would
    // become several wrong characters.
    const std::wstring w(c.text.begin(), c.text.end());
    wchar_t* wend = nullptr;
    EXPECT_EQ(plat::ParseDouble(w.c_str(), &wend), c.value);
    EXPECT_EQ(static_cast<std::size_t>(wend - w.c_str()), c.used);
  }
  EXPECT_TRUE(std::isnan(plat::ParseDouble(std::string("nan"))));
}

TEST(NumberText, FormatDoubleTakesExactlyOneFloatingConversion) {
  struct Case {
    const char* format;
    const char* text;  // "" when the format is refused
  };
  // A format passes only if its one conversion takes a double. A '*' would fetch an int that is
  // not passed, %Lf a long double, and "%%" takes no argument, so it may stand beside a conversion
  // but not replace it. "%#.0f" rounds 1.5 to 2 and keeps the point.
  const Case cases[] = {
      {"%+.2f", "+1.50"},   {"x=%.1f%%", "x=1.5%"}, {"%10.3lf", "     1.500"}, {"%-6g|", "1.5   |"},
      {"%#.0f", "2."},      {"%05.1f", "001.5"},    {"%E", "1.500000E+00"},     {"%d", ""},
      {"%s", ""},           {"%.2f,%.2f", ""},      {"%*f", ""},                {"%.*f", ""},
      {"%Lf", ""},          {"%n", ""},             {"value", ""},              {"%%", ""},
      {"%.2f%", ""},        {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(plat::FormatDouble(c.format, 1.5), c.text);
  }
  EXPECT_EQ(plat::FormatDouble(nullptr, 1.5), "");
}

TEST(NumberText, WideAndNarrowTextMeetAsUtf8WhateverTheProcessLocale) {
  const orvtest::ProcessLocale c("C");  // plain ASCII characters in the process
  ASSERT_TRUE(c.Active());
  // %ls in narrow text and %s in wide text convert through the thread's character set; the
  // process's "C" locale has no ä, so these results need the UTF-8 of the classic locale.
  EXPECT_EQ(plat::FormatText("%ls %.1f", L"Z\u00e4hne", 1.5), "Z\xC3\xA4hne 1.5");
  EXPECT_EQ(plat::FormatText(L"%s %.1f", "Z\xC3\xA4hne", 1.5), L"Z\u00e4hne 1.5");
  // Text that is not UTF-8 (a CP932 byte pair, a lone surrogate) cannot be formatted.
  EXPECT_EQ(plat::FormatText(L"%s", "\x95\x5C"), L"");
  const wchar_t surrogate[] = {0xD800, 0};
  EXPECT_EQ(plat::FormatText("%ls", surrogate), "");
}

TEST(NumberText, LongTextIsWholeAndCallerBuffersAreBounded) {
  const std::string longText(3000, 'x');
  const std::wstring longWide(3000, L'y');
  EXPECT_EQ(plat::FormatText("%s%.2f", longText.c_str(), 0.5), longText + "0.50");
  EXPECT_EQ(plat::FormatText(L"%ls%.2f", longWide.c_str(), 0.5), longWide + L"0.50");
  char narrow[4];
  EXPECT_EQ(plat::FormatTo(narrow, sizeof narrow, "%.3f", 1.0), 5);  // the length it needed
  // Four bytes hold three characters and the terminator, so the cut text is still a proper string.
  EXPECT_STREQ(narrow, "1.0");
  wchar_t wide[4];
  EXPECT_EQ(plat::FormatTo(wide, 4, L"%.3f", 1.0), -1);  // vswprintf: too small is an error
}

TEST(NumberText, ScopeSwitchesTheCallingThreadOnlyAndRestoresIt) {
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  // An argument of 0 only asks for the thread's locale; LC_GLOBAL_LOCALE means it has none of its
  // own and follows the process.
  ASSERT_EQ(::uselocale(static_cast<locale_t>(0)), LC_GLOBAL_LOCALE);
  {
    const plat::ClassicLocaleScope outer;
    EXPECT_EQ(ProcessFormat(1.5), "1.5");
    {
      // The inner scope has to put back the locale it found, the classic one, and not the global
      // one; the check after its block would show the difference.
      const plat::ClassicLocaleScope inner;
      EXPECT_EQ(ProcessFormat(1.5), "1.5");
    }
    EXPECT_EQ(::uselocale(static_cast<locale_t>(0)), plat::ClassicLocale());
    std::string other;
    // A new thread starts with the global locale, so it writes a comma while this thread is still
    // inside the outer scope.
    std::thread([&] { other = ProcessFormat(1.5); }).join();
    EXPECT_EQ(other, "1,5");
  }
  EXPECT_EQ(::uselocale(static_cast<locale_t>(0)), LC_GLOBAL_LOCALE);
  EXPECT_EQ(ProcessFormat(1.5), "1,5");

  // A thread with a locale of its own gets it back.
  const locale_t own = ::newlocale(LC_ALL_MASK, orvtest::kCommaLocale, static_cast<locale_t>(0));
  ASSERT_NE(own, static_cast<locale_t>(0));
  locale_t after = static_cast<locale_t>(0);
  std::string inside;
  std::thread([&] {
    ::uselocale(own);
    {
      const plat::ClassicLocaleScope scope;
      inside = plat::FormatText("%.1f", 0.5) + ProcessFormat(0.5);
    }
    // uselocale returns the locale it replaces, so one call records what the scope restored and
    // also detaches the thread from own, which must not be in use when it is freed.
    after = ::uselocale(LC_GLOBAL_LOCALE);
  }).join();
  ::freelocale(own);
  // Two results of "0.5" joined; a comma in the second half would mean the scope had not replaced
  // the thread's own locale.
  EXPECT_EQ(inside, "0.50.5");
  EXPECT_EQ(after, own);
}

TEST(NumberText, ThreadsFormatAndParseAtOnce) {
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  constexpr int kThreads = 8;
  // Each thread counts in its own element, so no lock is needed; the counts are read only after
  // the joins.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 2000; ++i) {
        // Sevenths mostly have no finite binary form, so the values use the full precision.
        // Seventeen significant digits bring any double back exactly, which is why the parsed
        // value may be compared with !=.
        const double v = (t + 1) * 1000.0 + i / 7.0;
        const std::string text = plat::FormatText("%.17g", v);
        const std::wstring wide = plat::FormatText(L"%.17g", v);
        if (text.find(',') != std::string::npos || plat::ParseDouble(text) != v ||
            plat::ParseDouble(wide) != v)
          ++wrong[static_cast<std::size_t>(t)];
      }
    });
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
}
