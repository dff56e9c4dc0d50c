/*
 * Exercises the configured temp folder and the path helpers that go with it. SetTempFolder stores
 * state that outlives a single test, so the fixture points it at a fresh directory first, and
 * GetAppTempFolder, GetTempFilePath and MakeUniqueFolderName are then checked against that
 * directory. Files and folders are put on disk between calls, because the name helpers choose by
 * what already exists and create nothing themselves.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "foundation/TempFolder.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

namespace fs = std::filesystem;

namespace {
using orvtest::W;
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

// Each test starts from its own configured folder.
class TempFolder : public testing::Test {
 protected:
  // The folder is given with a trailing slash, yet the tests below expect a single slash before
  // the file name.
  void SetUp() override {
    m_dir = orvtest::MakeTempDir("tmpf");
    ASSERT_TRUE(SetTempFolder(W(m_dir) + L"/"));
  }
  fs::path m_dir;
};
}  // namespace

TEST_F(TempFolder, DefaultLiesUnderLocalAppDataInTheProgramsFolder) {
  const std::wstring base = plat::FromUtf8(::getenv("XDG_DATA_HOME")) + L"/Halvex/";
  ASSERT_TRUE(SetTempFolder(L""));  // an empty folder selects the default and creates it
  EXPECT_EQ(GetAppTempFolder(), base + L"Orvella/Temp/");
  EXPECT_TRUE(fs::is_directory(plat::ToUtf8(base + L"Orvella/Temp/")));
  SetTempFolderProgramName(L"Pellar");
  ASSERT_TRUE(SetTempFolder(L""));
  EXPECT_EQ(GetAppTempFolder(), base + L"Pellar/Temp/");
  // SetUp resets the folder but not the program name, so the name has to be put back here for
  // later tests.
  SetTempFolderProgramName(L"");  // back to the default name
  ASSERT_TRUE(SetTempFolder(L""));
  EXPECT_EQ(GetAppTempFolder(), base + L"Orvella/Temp/");
}

TEST_F(TempFolder, SetCreatesEveryLevelAndReportsFailure) {
  const fs::path nested = m_dir / "a" / "b" / "c";
  EXPECT_TRUE(SetTempFolder(W(nested)));
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_EQ(GetAppTempFolder(), W(nested));
  // A plain file stands where a directory level is needed, so "sub" cannot be created below it.
  Touch(m_dir / "file");
  EXPECT_FALSE(SetTempFolder(W(m_dir / "file" / "sub")));
}

// The number starts at 2 and goes before the last extension, so a.b.c becomes "a.b (2).c"; without
// an extension it goes at the end.
TEST_F(TempFolder, TempFilePathIsUnique) {
  const std::wstring dir = W(m_dir);
  EXPECT_EQ(GetTempFilePath(L"shot.png"), dir + L"/shot.png");
  Touch(m_dir / "shot.png");
  EXPECT_EQ(GetTempFilePath(L"shot.png"), dir + L"/shot (2).png");
  Touch(m_dir / "shot (2).png");
  EXPECT_EQ(GetTempFilePath(L"shot.png"), dir + L"/shot (3).png");
  Touch(m_dir / "frames");
  EXPECT_EQ(GetTempFilePath(L"frames"), dir + L"/frames (2)");
  Touch(m_dir / "a.b.c");
  EXPECT_EQ(GetTempFilePath(L"a.b.c"), dir + L"/a.b (2).c");
  EXPECT_FALSE(fs::exists(m_dir / "shot (3).png"));  // nothing is created
}

// Only existing directories count as taken: with Movie and Movie(1) present the result is
// Movie(2), with no blank before the bracket.
TEST_F(TempFolder, UniqueFolderNameCountsFromOne) {
  std::wstring name;
  MakeUniqueFolderName(name, L"Movie");
  EXPECT_EQ(name, W(m_dir / "Movie"));
  fs::create_directory(m_dir / "Movie");
  fs::create_directory(m_dir / "Movie(1)");
  MakeUniqueFolderName(name, L"Movie");
  EXPECT_EQ(name, W(m_dir / "Movie(2)"));
  EXPECT_FALSE(fs::exists(m_dir / "Movie(2)"));
  Touch(m_dir / "Clip");  // a file of that name is not a folder
  MakeUniqueFolderName(name, L"Clip");
  EXPECT_EQ(name, W(m_dir / "Clip"));
}

TEST_F(TempFolder, CreateParentFolderOfAFilePath) {
  EXPECT_FALSE(CreateParentFolder(L""));
  EXPECT_FALSE(CreateParentFolder(L"bare.txt"));
  // Backslashes separate folders here too; x and y are created, the file itself is not.
  EXPECT_TRUE(CreateParentFolder(W(m_dir) + L"\\x\\y\\file.txt"));
  EXPECT_TRUE(fs::is_directory(m_dir / "x" / "y"));
  EXPECT_FALSE(fs::exists(m_dir / "x" / "y" / "file.txt"));
  Touch(m_dir / "plain");
  EXPECT_FALSE(CreateParentFolder(W(m_dir / "plain" / "file.txt")));
}

TEST(TempFolderEntries, IsDotEntryOnlyForDotFolders) {
  struct Case { const wchar_t* name; bool dir; bool dot; };
  const Case cases[] = {{L".", true, true},     {L"..", true, true},    {L".git", true, false},
                        {L"..x", true, false},  {L".", false, false},   {L"..", false, false},
                        {L"a", true, false}};
  for (const auto& c : cases) {
    plat::FindEntry e;
    e.name = c.name;
    e.isDirectory = c.dir;
    EXPECT_EQ(IsDotEntry(e), c.dot) << c.name << " dir=" << c.dir;
  }
}
