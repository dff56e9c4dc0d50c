/*
 * Checks ReadThemeInt against a reference and against hand-written edge cases. The first test has
 * a Python script write a colour file per seed and print the expected values, then reads the same
 * keys here. The second covers letter case, odd lines and a missing file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/shell/ThemeResources.h"

namespace {

// Stands for "the default came back": the script prints the word default for such keys, and the
// loop turns it into this number.
constexpr int kIniDefault = -777;

// Colour files written by Python's configparser (missing, empty, negative and signed values in
// two sections) read the same here as configparser reads them.
TEST(ThemeIniTest, ReadsWhatConfigparserWrites) {
  ORVTEST_REQUIRE_PYTHON("configparser");
  for (int seed : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(seed);
    const auto ini = orvtest::MakeTempDir("ini") / "Theme.ini";
    std::string out;
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                      orvtest::Quote(orvtest::Script("theme_ini_reference.py")) + " " +
                                      orvtest::Quote(ini) + " " + std::to_string(seed),
                                  &out),
              0);
    std::istringstream lines(out);
    std::string section, key, value;
    int checked = 0;
    while (lines >> section >> key >> value) {
      const int expected = value == "default" ? kIniDefault : std::stoi(value);
      EXPECT_EQ(ReadThemeInt(ini.wstring(), orvtest::W(section), orvtest::W(key), kIniDefault), expected)
          << section << " " << key;
      ++checked;
    }
    // The loop ends at the first incomplete triple, so without this count a script that printed
    // nothing would pass.
    EXPECT_EQ(checked, 24);
  }
}

TEST(ThemeIniTest, NamesWithoutCaseAndMissingFiles) {
  const auto ini = orvtest::MakeTempDir("ini") / "Theme.ini";
  {
    std::ofstream f(ini);
    // A byte order mark, a section in lower case, blanks around the equals sign, a commented key,
    // a key without a value and text after a number.
    f << "\xEF\xBB\xBF[propertygrid]\r\n  CRVIEWBACK = 12 \r\n# crVerb=5\r\ncrVerb\r\ncrReadOnly=7 trailing\r\n";
  }
  EXPECT_EQ(ReadThemeInt(ini.wstring(), L"PropertyGrid", L"crViewBack", 0), 12);
  EXPECT_EQ(ReadThemeInt(ini.wstring(), L"PropertyGrid", L"crVerb", 3), 3);
  EXPECT_EQ(ReadThemeInt(ini.wstring(), L"PropertyGrid", L"crReadOnly", 3), 7);
  EXPECT_EQ(ReadThemeInt((ini.parent_path() / "missing.ini").wstring(), L"PropertyGrid", L"crViewBack", 9), 9);
}

}  // namespace
