/*
 * Checks both forms of MakeGuidString: with a plat::Guid it must print exactly that value, without
 * an argument it must make a new version 4 GUID in the same layout.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "foundation/GuidString.h"

TEST(GuidString, FixedGuidText) {
  // The third group is printed in lower case and the others in upper case, so 0xBEEF gives BEEF
  // but 0xCAFE gives cafe.
  struct Case {
    plat::Guid guid;
    const char* text;
  };
  const Case cases[] = {
      {{0x0123ABCDu, 0xBEEF, 0xCAFE, {0xF0, 0x0D, 0x01, 0x02, 0xA3, 0xB4, 0xC5, 0xD6}},
       "{0123ABCD-BEEF-cafe-F00D-0102A3B4C5D6}"},
      // Leading zeros kept in every group.
      {{0x0000000Au, 0x000B, 0x000C, {0, 1, 2, 3, 4, 5, 6, 7}}, "{0000000A-000B-000c-0001-020304050607}"},
      {{0xFFFFFFFFu, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
       "{FFFFFFFF-FFFF-ffff-FFFF-FFFFFFFFFFFF}"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeGuidString(c.guid), c.text);
}

TEST(GuidString, NewGuidsHaveTheFormAndDiffer) {
  // Version 4 in the third group, the RFC 4122 variant at the start of the fourth.
  const std::regex form("^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9a-f]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$");
  const std::string first = MakeGuidString();
  const std::string second = MakeGuidString();
  // 32 hex digits, four hyphens and two braces.
  EXPECT_EQ(first.size(), 38u);
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_TRUE(std::regex_match(second, form)) << second;
  EXPECT_NE(first, second);
}
