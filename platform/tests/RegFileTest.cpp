#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/RegFile.h"

namespace {

// A hive text with one key nested depth levels below the machine root, holding one DWORD value.
std::string NestedHiveText(std::size_t depth) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE";
  for (std::size_t i = 0; i < depth; ++i) text += "\\k";
  return text + "]\r\n\"n\"=dword:00000007\r\n";
}

}  // namespace

// Keys nest at most 512 levels: a deeper key line is skipped with its values (written back, every
// key line holds the whole path, so a 64 KB file of deep keys gave gigabytes of text).
TEST(RegFile, TakesKeysUpTo512LevelsDeepAndSkipsDeeperOnes) {
  for (const std::size_t depth : {std::size_t{1}, std::size_t{512}, std::size_t{513}, std::size_t{30000}}) {
    SCOPED_TRACE(depth);
    plat::RegKeyNode root;
    ASSERT_TRUE(plat::ParseRegFile(NestedHiveText(depth), L"HKEY_LOCAL_MACHINE", root));
    const plat::RegKeyNode* key = plat::FindRegKey(root, std::vector<std::wstring>(depth, L"K"));
    if (depth <= 512) {
      ASSERT_NE(key, nullptr);
      const plat::RegValue* value = key->FindValue(L"N");
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->data, std::string("\x07\x00\x00\x00", 4));
    } else {
      EXPECT_EQ(key, nullptr);
      EXPECT_TRUE(root.children.empty());
      EXPECT_EQ(plat::FormatRegFile(root, L"HKEY_LOCAL_MACHINE"), "Windows Registry Editor Version 5.00\r\n\r\n");
    }
  }
}
