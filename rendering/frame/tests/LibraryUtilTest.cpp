/*
 * Checks the frame's helpers directly in the test process, without loading the library: paths with
 * folder tokens, creating folders, listing files, settings with their defaults, and render
 * numbers. Most tests compare results with folders that the platform layer reports or with files
 * made in a temporary folder. The settings tests put a fresh registry in place before they write
 * values. Environment variables and counters are shared by the whole process, so a changed data
 * folder is put back and the numbers are compared with each other, not with fixed values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "rendering/frame/LibraryUtil.h"
#include "rendering/frame/RavoESettings.h"
#include "rendering/frame/RenderNumbers.h"
#include "rendering/frame/tests/FrameTestTools.h"

using namespace frametest;

namespace {

std::wstring W(const std::string& text) { return plat::FromUtf8(text); }

TEST(ExpandSpecialFolderPath, ReplacesTokensLeftToRightAndStopsAtTheFirstItCannot) {
  ::setenv("RAVO_TEST_DIR", "/data/x", 1);
  // The cases expect this same folder for CSIDL_LOCAL_APPDATA as well.
  const std::wstring data = plat::GetSpecialFolderPath(plat::CSIDL_APPDATA);
  const std::wstring common = plat::GetSpecialFolderPath(plat::CSIDL_COMMON_APPDATA);
  const std::wstring home = W(::getenv("HOME"));
  // With an empty folder the expected texts would no longer show whether a token was replaced.
  ASSERT_FALSE(data.empty());
  struct Case {
    std::wstring in, out;
  };
  // In the third case the unknown token stops the work, so the known one behind it stays as text
  // although it could be replaced.
  const Case kCases[] = {
      {L"<CSIDL_APPDATA>\\Halvex\\RavoE.log", data + L"\\Halvex\\RavoE.log"},
      {L"%RAVO_TEST_DIR%/<CSIDL_LOCAL_APPDATA>", L"/data/x/" + data},  // variables first
      {L"<CSIDL_COMMON_APPDATA>/a<CSIDL_NOPE>/b<CSIDL_APPDATA>", common + L"/a<CSIDL_NOPE>/b<CSIDL_APPDATA>"},
      {L"plain %RAVO_TEST_DIR%\\log.txt", L"plain /data/x\\log.txt"},
      {L"<CSIDL_PROFILE>/x", home + L"/x"},
      {L"<CSIDL_PROGRAM_FILES>\\x<CSIDL_APPDATA>", L"<CSIDL_PROGRAM_FILES>\\x<CSIDL_APPDATA>"},  // no such folder
      {L"<csidl_appdata>/x", L"<csidl_appdata>/x"},                                        // names are exact
      {L"a>b<CSIDL_APPDATA", L"a>b" + data},  // a '>' before the '<': the name runs to the end
      {L"<CSIDL_APPDATA", data},
      {L"", L""},
  };
  for (const Case& c : kCases) EXPECT_EQ(ExpandSpecialFolderPath(c.in), c.out) << plat::ToUtf8(c.in);

  // A folder that itself holds a token is not expanded again.
  const std::string saved = ::getenv("XDG_DATA_HOME");
  ::setenv("XDG_DATA_HOME", "/x/<CSIDL_APPDATA>", 1);
  // The result holds the token once more. Expanding it again would never come to an end, as each
  // pass would bring in the same token.
  EXPECT_EQ(ExpandSpecialFolderPath(L"<CSIDL_APPDATA>/y"), L"/x/<CSIDL_APPDATA>/y");
  ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(CreateFolderForPath, MakesTheFolderOfAFileOrTheFolderItself) {
  const fs::path root = orvtest::MakeTempDir("folders");
  // Without a separator at the end, the last part is taken as a file name: a and b are made,
  // file.txt is not.
  EXPECT_TRUE(CreateFolderForPath(W((root / "a" / "b" / "file.txt").string())));
  EXPECT_TRUE(fs::is_directory(root / "a" / "b"));
  EXPECT_FALSE(fs::exists(root / "a" / "b" / "file.txt"));
  EXPECT_TRUE(CreateFolderForPath(W((root / "c").string() + "\\d\\")));  // a folder, Windows separators
  EXPECT_TRUE(fs::is_directory(root / "c" / "d"));
  EXPECT_TRUE(CreateFolderForPath(W((root / "a" / "b" / "other.txt").string())));  // exists already

  // The temporary stream closes at the end of the statement, so a finished file stands where the
  // next call needs a folder.
  std::ofstream(root / "plain") << "x";
  EXPECT_FALSE(CreateFolderForPath(W((root / "plain" / "x.txt").string())));  // a file in the way
  // A name without any separator has no folder part to create and gives false, whereas an empty
  // path throws.
  EXPECT_FALSE(CreateFolderForPath(L"bare.txt"));
  EXPECT_THROW(CreateFolderForPath(L""), std::out_of_range);
}

TEST(CListFiles, ListsTheMatchingFilesOfOneFolder) {
  const fs::path root = orvtest::MakeTempDir("list");
  // One name is in capitals and the files are not created in sorted order, so the expected list
  // shows both that case is ignored and that the result is sorted. The folder dir.vol and the file
  // in sub must not appear.
  for (const char* name : {"b.vol", "A.VOL", "c.txt", "noext"}) std::ofstream(root / name) << "x";
  fs::create_directory(root / "dir.vol");
  fs::create_directory(root / "sub");
  std::ofstream(root / "sub" / "deep.vol") << "x";
  const std::string folder = root.string();

  CListFiles_ lister;
  // The paths are joined with one '/', whichever separator the folder was given with.
  const std::list<std::string> expected = {folder + "/A.VOL", folder + "/b.vol"};
  EXPECT_EQ(lister.GetFiles("*.vol", folder + "\\"), expected);
  EXPECT_EQ(lister.GetFiles("*.vol", folder + "/"), expected);
  EXPECT_TRUE(lister.GetFiles("*.vol", "").empty());  // no default folder
  lister.m_strDefaultFolder = folder;
  EXPECT_EQ(lister.GetFiles("*.vol", ""), expected);
  // "*.*" also takes the name without a point: b.vol, A.VOL, c.txt and noext make 4, and the two
  // folders are left out.
  EXPECT_EQ(lister.GetFiles("*.*", "").size(), 4u);
  // The default folder is still set here, but it stands in only for an empty argument, not for a
  // folder that does not exist.
  EXPECT_TRUE(lister.GetFiles("*.vol", folder + "/missing").empty());
}

TEST(RavoESettings, DebugFolderComesFromTheSettingOrIsTheTemporaryFolder) {
  CFreshRegistry registry;
  EXPECT_EQ(GetRavoEDebugFolder(), plat::GetTempPath());
  SetString(HKEY_CURRENT_USER, L"Software\\Halvex\\RavoE\\Debug", L"strDebugFolder", L"<CSIDL_LOCAL_APPDATA>/dbg");
  const std::wstring data = plat::GetSpecialFolderPath(plat::CSIDL_LOCAL_APPDATA);
  // The setting has no separator at its end; one is added, so that a file name can simply be
  // appended.
  EXPECT_EQ(GetRavoEDebugFolder(), data + L"/dbg/");
  EXPECT_EQ(GetRavoEDebugFilePath(L"RavoD_ravoerror.bmp"), data + L"/dbg/RavoD_ravoerror.bmp");
}

TEST(RavoESettings, ValuesOfTheWrongTypeReadAsTheirDefaults) {
  CFreshRegistry registry;
  const std::wstring key = L"Software\\Halvex\\RavoE\\Debug";
  SetString(HKEY_CURRENT_USER, key, L"iShort", L"3");        // fits 4 bytes: a type error
  SetString(HKEY_CURRENT_USER, key, L"iLong", L"12345");     // too long for 4 bytes: the default
  SetDword(HKEY_CURRENT_USER, key, L"strNumber", 5);
  SetDword(HKEY_CURRENT_USER, key, L"dwGood", 9);
  // The defaults differ from the stored values and from each other, so each result shows where it
  // came from.
  EXPECT_EQ(ReadRavoESettingDword(HKEY_CURRENT_USER, key, "iShort", 17), 17u);
  EXPECT_EQ(ReadRavoESettingDword(HKEY_CURRENT_USER, key, "iLong", 18), 18u);
  EXPECT_EQ(ReadRavoESettingString(HKEY_CURRENT_USER, key, "strNumber", L"dflt"), L"dflt");
  EXPECT_EQ(ReadRavoESettingDword(HKEY_CURRENT_USER, key, "dwGood", 0), 9u);
  FlushRavoESettingErrors(-1);
}

TEST(RenderNumbers, EveryRenderOfTheProcessGetsItsOwnNumber) {
  // Each thread fills its own vector, so the number counter is the only thing the threads share.
  std::vector<std::int64_t> numbers[4];
  std::vector<std::thread> threads;
  for (auto& mine : numbers)
    threads.emplace_back([&mine] {
      for (int i = 0; i < 500; ++i) mine.push_back(NextRenderNumber());
    });
  for (auto& t : threads) t.join();
  std::set<std::int64_t> all;
  for (const auto& mine : numbers) all.insert(mine.begin(), mine.end());
  // 4 threads with 500 numbers each give 2000 different values. With a span of 1999 between the
  // smallest and the largest, there is neither a duplicate nor a gap.
  EXPECT_EQ(all.size(), 2000u);
  EXPECT_EQ(*all.rbegin() - *all.begin(), 1999);
  const std::int64_t slice = NextSliceRenderNumber();  // a counter of its own
  EXPECT_EQ(NextSliceRenderNumber(), slice + 1);
}

}  // namespace
