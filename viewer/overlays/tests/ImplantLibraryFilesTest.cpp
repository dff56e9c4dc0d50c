// The user's implant files: the custom database, the favourites, the list texts and the
// manufacturer list, in a temporary application-data folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/overlays/ImplantLibraryFiles.h"

namespace implant_files {

namespace fs = std::filesystem;

// Checks the user's implant files by changing them through the library functions and then
// comparing both the in-memory lists and the bytes on disk. The fixture points XDG_DATA_HOME at a
// temporary folder before a test body runs, so whatever the tests save lands under that folder.
// Some tests build their state with Add, others write the XML by hand to get content the functions
// would not produce. The last test forks a child to make a save fail halfway.
class ImplantUserFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    home = orvtest::MakeTempDir("implant-files");
    // The value is copied into a string because the setenv below may invalidate the pointer from
    // getenv.
    if (const char* old = ::getenv("XDG_DATA_HOME")) oldHome = old;
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  }
  void TearDown() override {
    // An empty oldHome means the variable was unset. One that was set but empty is unset too,
    // which XDG treats as the same thing.
    if (oldHome.empty()) ::unsetenv("XDG_DATA_HOME");
    else ::setenv("XDG_DATA_HOME", oldHome.c_str(), 1);
  }
  // The path is spelled out here instead of being asked from the library, so a changed storage
  // location makes the tests fail.
  fs::path Database() const { return home / "Halvex/Orvella/Implants/QVXKImplantDatabaseCustom.xml"; }
  fs::path Favourites() const { return home / "Halvex/Orvella/Implants/QVXKFavouriteImplants.xml"; }
  // Both lengths are 4.5, which is why the list texts show L:9. The result is the identifier on
  // success and an empty string when the save fails.
  std::wstring Add(CCustomImplantDatabase& db, const wchar_t* uid, const wchar_t* label, double upper = 4,
                   double lower = 4) {
    return db.AddImplant(uid, label, upper, lower, 4.5, 4.5, 0x00FF00, 0x7F0000FF, 1.2, 10, L"desc");
  }
  // Returns without checking when xmllint is not available. The error stream is folded into the
  // output so that a schema violation appears in the failure message.
  void ExpectValid(const fs::path& file) {
    if (!ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("xmllint"), "xmllint")) return;
    std::string out;
    EXPECT_EQ(orvtest::RunCommand("xmllint --noout --schema " +
                                      orvtest::Quote(fs::path(ORVELLA_TEST_DATA) / "custom_implants.xsd") + " " +
                                      orvtest::Quote(file) + " 2>&1",
                                  &out),
              0)
        << out;
  }
  orvtest::ScopedRegistry registry;
  fs::path home;
  std::string oldHome;
};

TEST_F(ImplantUserFiles, CustomDatabaseAddReplaceRemove) {
  CCustomImplantDatabase db;
  EXPECT_TRUE(db.m_astrModelUID.empty());
  EXPECT_EQ(Add(db, L"u1", L"First", 4, 3.5), L"u1");
  ExpectValid(Database());
  EXPECT_EQ(Add(db, L"u2", L"Second"), L"u2");
  ExpectValid(Database());
  EXPECT_EQ(db.m_astrModelUID, (std::vector<std::wstring>{L"u1", L"u2"}));
  // The length is the sum of the two parts, 4.5 + 4.5 = 9, and numbers carry no trailing zeros.
  EXPECT_EQ(db.m_astrDisplayText, (std::vector<std::wstring>{L"First - L:9 - D:4 x 3.5", L"Second - L:9 - D:4 x 4"}));
  // Takes no database object, so the answer depends on what Add has already stored.
  EXPECT_TRUE(IsCustomImplant(L"u2"));
  EXPECT_FALSE(IsCustomImplant(L"u3"));

  // Lengths 1 and 2 give L:3 in the new text. The entry keeps its place at index 0.
  EXPECT_TRUE(db.ReplaceImplant(L"u1", L"Renamed", 5, 5, 1, 2, 1, 2, 3, 4, L"new"));
  ExpectValid(Database());
  EXPECT_EQ(db.m_astrDisplayText[0], L"Renamed - L:3 - D:5 x 5");
  EXPECT_FALSE(db.ReplaceImplant(L"u9", L"x", 1, 1, 1, 1, 0, 0, 1, 1, L""));
  EXPECT_TRUE(db.RemoveImplant(L"u1"));
  ExpectValid(Database());
  EXPECT_EQ(db.m_astrModelUID, std::vector<std::wstring>{L"u2"});
  EXPECT_FALSE(db.RemoveImplant(L"u1"));

  // The same identifier twice: two entries, and replace and remove act on the first.
  Add(db, L"u2", L"Twin");
  EXPECT_EQ(db.m_astrModelUID.size(), 2u);
  EXPECT_TRUE(db.ReplaceImplant(L"u2", L"Changed", 4, 4, 4.5, 4.5, 0, 0, 1, 1, L""));
  EXPECT_EQ(db.m_astrDisplayText, (std::vector<std::wstring>{L"Changed - L:9 - D:4 x 4", L"Twin - L:9 - D:4 x 4"}));
  // With the first u2 gone, the remaining entry under that identifier is the twin.
  EXPECT_TRUE(db.RemoveImplant(L"u2"));
  EXPECT_EQ(db.m_astrDisplayText, std::vector<std::wstring>{L"Twin - L:9 - D:4 x 4"});
}

TEST_F(ImplantUserFiles, OnlyTheFirstProductLineCounts) {
  // An ofstream does not create folders, and nothing has been saved yet in this test.
  fs::create_directories(Database().parent_path());
  std::ofstream(Database()) << "<?xml version='1.0' encoding='UTF-8'?>\n<ImplantDataList><Manufacturer Company=\"H\">"
                               "<System Name=\"Custom\"><ProductLine Type=\"Custom\"><ProductNumber No=\"a\" GUID=\"a\"/>"
                               "</ProductLine><ProductLine Type=\"Other\"><ProductNumber No.=\"b\" GUID=\"b\"/>"
                               "</ProductLine></System></Manufacturer></ImplantDataList>\n";
  CCustomImplantDatabase db;
  EXPECT_EQ(db.m_astrModelUID, std::vector<std::wstring>{L"a"});
  EXPECT_FALSE(IsCustomImplant(L"b"));
  EXPECT_FALSE(db.ReplaceImplant(L"b", L"x", 1, 1, 1, 1, 0, 0, 1, 1, L""));
  EXPECT_FALSE(db.RemoveImplant(L"b"));
  // The raw file is read because the loaded database does not show b. The failed replace and
  // remove must leave the second product line in place.
  std::ifstream in(Database());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("GUID=\"b\""), std::string::npos);
}

TEST_F(ImplantUserFiles, FavouritesKeepFileOrderAndDuplicates) {
  std::vector<std::wstring> favourites;
  EXPECT_TRUE(AddFavouriteImplant(favourites, L"a"));
  EXPECT_TRUE(AddFavouriteImplant(favourites, L"b"));
  EXPECT_FALSE(AddFavouriteImplant(favourites, L"a")) << "already a favourite";
  EXPECT_EQ(favourites, (std::vector<std::wstring>{L"a", L"b"}));
  // Overwrites the file without creating its folder, so it relies on the adds above having made
  // it.
  std::ofstream(Favourites()) << "<?xml version='1.0' encoding='UTF-8'?>\n<ImplantList><Favourite>x</Favourite>"
                                 "<Favourite>y</Favourite><Favourite>x</Favourite></ImplantList>\n";
  // Loading replaces the vector's content: a and b are gone afterwards, and the repeated x is
  // kept.
  LoadFavouriteImplants(favourites);
  EXPECT_EQ(favourites, (std::vector<std::wstring>{L"x", L"y", L"x"}));
  // Removes one match per call, the first: x, y, x becomes y, x.
  EXPECT_TRUE(RemoveFavouriteImplant(favourites, L"x"));
  EXPECT_EQ(favourites, (std::vector<std::wstring>{L"y", L"x"}));
  EXPECT_TRUE(RemoveFavouriteImplant(favourites, L"x"));
  EXPECT_FALSE(RemoveFavouriteImplant(favourites, L"x"));
  EXPECT_EQ(favourites, std::vector<std::wstring>{L"y"});
}

TEST_F(ImplantUserFiles, ListTexts) {
  // " - L:10.00mm - D:4.00mm" is 23 characters.
  struct Case {
    std::wstring manufacturer, productLine, model;
    std::wstring expected;
  };
  const std::wstring dims = L" - L:10.00mm - D:4.00mm";
  // The limit is 60 characters. With 32 letters the text has 3 + 32 + 2 + 23 = 60. With 33 it has
  // 61, so the line loses four letters and its following space to the dots, giving 59. A long
  // model is never cut: the last text stays at 69.
  const Case cases[] = {
      {L"Mk", std::wstring(32, L'p'), L"M", L"Mk " + std::wstring(32, L'p') + L" M" + dims},  // 60: unchanged
      {L"Mk", std::wstring(33, L'p'), L"M", L"Mk " + std::wstring(29, L'p') + L"...M" + dims},  // 61
      {L"Mk", L"PL", std::wstring(40, L'm'), L"Mk ..." + std::wstring(40, L'm') + dims},        // line gone
  };
  for (const Case& c : cases) {
    const std::wstring text = FormatLibraryImplantText(c.manufacturer, c.productLine, c.model, 10, 4);
    EXPECT_EQ(text, c.expected) << text.size();
  }
  EXPECT_EQ(FormatLibraryImplantText(L"Mk", std::wstring(32, L'p'), L"M", 10, 4).size(), 60u);
  // Diameters that differ by only 0.0000005 count as equal and print once.
  EXPECT_EQ(FormatCustomImplantText(L"C", 9, 4.0, 4.0000005), L"C - L:9.00mm - D:4.00mm");
  EXPECT_EQ(FormatCustomImplantText(L"C", 9, 4.0, 3.5), L"C - L:9.00mm - D:4.00 x 3.50mm");
}

TEST_F(ImplantUserFiles, ManufacturerListIsWrittenWhole) {
  CManufacturerList list(L"/db.xml");
  // The constructor's argument does not decide where the list is saved.
  EXPECT_EQ(list.m_strFilePath, orvtest::W(home / "Halvex/Orvella/CustomMenu/CustomManufacturerList.xml"));
  list.push_back(L"Alpha & Co");
  ASSERT_TRUE(list.Save());
  // Saving the empty list must still write the root element and must drop the earlier entry, so a
  // save rewrites the file and does not append.
  list.clear();
  ASSERT_TRUE(list.Save());
  std::ifstream in(orvtest::Narrow(list.m_strFilePath));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("CustomManufacturerList"), std::string::npos);
  EXPECT_EQ(text.find("Alpha"), std::string::npos);
}

TEST_F(ImplantUserFiles, AWriteStoppedMidwayKeepsTheOldFile) {
  CCustomImplantDatabase db;
  ASSERT_EQ(Add(db, L"u1", L"First"), L"u1");
  std::ifstream in(Database(), std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // The size limit also lowers the hard limit, which an ordinary process cannot raise again, so it
  // is confined to a child.
  const pid_t child = ::fork();
  if (child == 0) {
    // Ignoring SIGXFSZ makes the oversized write return an error; by default the signal would kill
    // the child before it could report.
    const rlimit limit{64, 64};  // bytes: far less than the database
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    CCustomImplantDatabase inChild;
    // Test failures recorded in the child would be lost, so the exit code carries the result.
    // _exit skips the exit handlers and stream flushing inherited from the parent.
    const std::wstring result = Add(inChild, L"u2", L"Second");
    ::_exit(result.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WIFEXITED comes first because the exit code means nothing if a signal ended the child.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the stopped write reports failure";
  std::ifstream again(Database(), std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, before);
  for (const auto& entry : fs::directory_iterator(Database().parent_path()))
    EXPECT_EQ(entry.path().filename(), Database().filename()) << "no temporary file left";
}

}  // namespace implant_files
