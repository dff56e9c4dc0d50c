/*
 * Checks CFileVersionInfo on the built libRavoE.so and on small records written to temporary
 * files, where the table's language and code page differ from the announced translation.
 */
#include <gtest/gtest.h>

#include "platform/text/Text.h"
#include "platform/version/VersionRecord.h"
#include "rendering/frame/FileVersionInfo.h"
#include "rendering/frame/tests/FrameTestTools.h"

using namespace frametest;

namespace {

TEST(FileVersionInfo, TheLibraryCarriesItsOwnVersionRecord) {
  const CFileVersionInfo info(plat::FromUtf8(BinFile("libRavoE.so").string()));
  ASSERT_TRUE(info.HasBlock());
  // These repeat the strings compiled into the library, so a version change must be made in both
  // places. The last two names are not in its table and must read as empty.
  const std::pair<const char*, const char*> kValues[] = {
      {"FileVersion", "3, 3, 2, 3396"}, {"ProductVersion", "3, 3, 2, 3396"}, {"FileDescription", "Volume Rendering Engine"},
      {"ProductName", "RavoE"},         {"OriginalFilename", "libRavoE.so"}, {"CompanyName", "Halvex"},
      {"PrivateBuild", ""},             {"SpecialBuild", ""},
  };
  for (const auto& [name, value] : kValues) EXPECT_EQ(info.GetValue(name), value) << name;
}

// A translation that names a language without a string table: the value is found under the
// other languages and code pages that are tried.
TEST(FileVersionInfo, ValuesAreFoundUnderOtherLanguagesAndCodePages) {
  struct Case {
    WORD language, codePage;
    const char* found;
  };
  // The last row is the counter-case: its file holds the value too, but a table under 0x0409 with
  // code page 874 is not reached.
  const Case kCases[] = {{0x0407, 1252, "1.2"}, {0x0C0C, 1256, "1.2"}, {0x100C, 0, "1.2"}, {0x0409, 874, ""}};
  for (const Case& c : kCases) {
    const plat::VersionString strings[] = {{u"FileVersion", u"1.2"}};
    const plat::VersionStringTable tables[] = {{c.language, c.codePage, strings}};
    // No row has a table for this pair, so the announced translation alone can't give the value.
    const DWORD translations[] = {plat::MakeTranslation(0x0411, 932)};
    const plat::VersionRecordSpec spec = {plat::MakeFixedFileInfo(1, 2, 0, 0, 1, 2, 0, 0), translations, tables};
    const fs::path file = orvtest::MakeTempDir("version") / "data.bin";
    ASSERT_TRUE(plat::WriteVersionRecord(plat::FromUtf8(file.string()), spec));
    const CFileVersionInfo info(plat::FromUtf8(file.string()));
    EXPECT_EQ(info.GetValue("FileVersion"), c.found) << std::hex << c.language << " " << std::dec << c.codePage;
    EXPECT_EQ(info.GetValue("ProductName"), "");
  }
  // A file that can't be opened leaves an object that can still be queried.
  const CFileVersionInfo none(L"/nonexistent/file");
  EXPECT_FALSE(none.HasBlock());
  EXPECT_EQ(none.GetValue("FileVersion"), "");
}

}  // namespace
