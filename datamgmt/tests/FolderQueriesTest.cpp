// The folder queries of the file lister that the root scan uses: whether an entry matching a
// pattern exists, and the subfolders matching a pattern.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CacheTestTools.h"
#include "foundation/LogHousekeeping.h"
#include "platform/testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// root/ holds files and folders of both kinds of names; "Constants.csv" in sub/ is a folder.
fs::path FqMakeTree() {
  const fs::path root = orvtest::MakeTempDir("fqtree");
  for (const char* folder : {"PA_2", "pa_1", "PA_3.x", "CT_1", "sub/Constants.csv"}) fs::create_directories(root / folder);
  for (const char* file : {"PA_file", "PA_0.txt", "task/constants_7.XML", "task/Constants.csv.bak"})
    kcache::WriteText(root / file, "");
  return root;
}

TEST(FqFolderQueriesTest, ExistsMatchesFilesAndFoldersOfTheFolder) {
  const fs::path root = FqMakeTree();
  const std::wstring wroot = orvtest::W(root);
  struct Case {
    const wchar_t* pattern;
    std::wstring folder;
    std::wstring ownFolder;
    bool exists;
  };
  const Case cases[] = {
      {L"Constants.csv", wroot + L"/sub", L"", true},        // a folder of that name counts
      {L"Constants.csv", wroot + L"/sub/", L"", true},       // a trailing separator changes nothing
      {L"Constants.csv", wroot + L"\\sub\\", L"", true},     // nor a backslash
      {L"Constants.csv", wroot + L"/task", L"", false},      // "Constants.csv.bak" is another name
      {L"Constants*.xml", wroot + L"/task", L"", true},      // wildcards, letter case ignored
      {L"Constants*.xml", wroot + L"/sub", L"", false},
      {L"PA_0.txt", L"", wroot, true},                       // the object's own folder
      {L"PA_0.txt", L"", L"", false},                        // no folder at all
      {L"nothing*", wroot, L"", false},
      {L"*", wroot + L"/missing", L"", false},
      {L"", wroot + L"/sub", L"", true},                     // the folder itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(orvtest::Narrow(c.pattern) + " in " + orvtest::Narrow(c.folder) + " / " + orvtest::Narrow(c.ownFolder));
    EXPECT_EQ(CListFilesW(c.ownFolder).Exists(c.pattern, c.folder), c.exists);
  }
}

TEST(FqFolderQueriesTest, ListDirectoriesGivesMatchingSubfoldersOnly) {
  const fs::path root = FqMakeTree();
  const std::wstring wroot = orvtest::W(root);
  const std::vector<std::wstring> expected = {wroot + L"/pa_1", wroot + L"/PA_2", wroot + L"/PA_3.x"};
  EXPECT_EQ(CListFilesW().ListDirectories(L"PA_*.*", wroot), expected);
  EXPECT_EQ(CListFilesW().ListDirectories(L"PA_*.*", wroot + L"/"), expected);
  EXPECT_EQ(CListFilesW(wroot).ListDirectories(L"PA_*.*", L""), expected);
  EXPECT_EQ(CListFilesW().ListDirectories(L"*", wroot + L"/sub"), std::vector<std::wstring>{wroot + L"/sub/Constants.csv"});
  EXPECT_TRUE(CListFilesW().ListDirectories(L"PA_*.*", L"").empty());
  EXPECT_TRUE(CListFilesW().ListDirectories(L"XY_*", wroot).empty());
  EXPECT_TRUE(CListFilesW().ListDirectories(L"*", wroot + L"/missing").empty());
}

}  // namespace
