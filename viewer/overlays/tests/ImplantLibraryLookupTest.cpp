// Implant library entries as the dialog and the document meet them: parametric entries read in the
// order of their fields whatever the file order, the model-file lookup past an entry without a file
// name and its ".dat" fallback, the list texts of implants and the library membership test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/core/ImplantModelFile.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/ImplantDatabase.h"
#include "viewer/overlays/ImplantDisplayText.h"
#include "viewer/overlays/ImplantOverlay.h"

namespace implant_library_lookup {

namespace fs = std::filesystem;
// Reads implant entries from small XML libraries and checks the dimensions, model paths,
// membership answers and display texts that result. The parametric tests pass XML text straight to
// an overlay, while the folder tests write a library file and create model files beside it step by
// step. That shared library holds two entries with the same GUID, of which only the second names a
// file, so it shows which functions stop at the first match and which go on. The constant is the
// value a diameter of zero or less is raised to.
constexpr double kMin = CImplantOverlay::kMinimumDimension;

// Wraps the fields in a single product whose GUID is p, the identifier the test asks for.
std::wstring Entry(const std::wstring& children) {
  return L"<ImplantDataList><Manufacturer Company='H'><System Name='Custom'><ProductLine Type='Custom'>"
         L"<ProductNumber No.='N' GUID='p'>" +
         children + L"</ProductNumber></ProductLine></System></Manufacturer></ImplantDataList>";
}

TEST(ImplantLibraryEntries, ParametricFieldsInTableOrder) {
  // mmDiameter sets both diameters and the platform, and mmHeight the lower length; the Upper and
  // Lower fields then override one value each. In the second case 7 and 5 stand before 11 and 3.5
  // in the file, so applying fields in file order would end with length 11 and upper diameter 3.5
  // instead of 7 and 5.
  const struct {
    const wchar_t* children;
    double upper, lower, platform, lengthUpper, lengthLower;
  } cases[] = {
      // Only the two basic fields: equal diameters, everything below the platform.
      {L"<mmDiameter>3.5</mmDiameter><mmHeight>11</mmHeight>", 3.5, 3.5, 3.5, 0, 11},
      // The overriding fields come first in the file and still win.
      {L"<mmHeightLower>7</mmHeightLower><mmDiameterUpper>5</mmDiameterUpper><mmHeight>11</mmHeight>"
       L"<mmDiameter>3.5</mmDiameter>",
       5, 3.5, 3.5, 0, 7},
      {L"<mmHeightUpper>2</mmHeightUpper><mmHeight>11</mmHeight><mmDiameter>4</mmDiameter>", 4, 4, 4, 2, 11},
      // No diameter at or below 0.
      {L"<mmDiameter>-2</mmDiameter><mmHeight>9</mmHeight>", kMin, kMin, kMin, 0, 9},
      {L"<mmDiameter>0</mmDiameter><mmDiameterLower>-1</mmDiameterLower><mmHeight>9</mmHeight>", kMin, kMin, kMin, 0,
       9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.children));
    // A new overlay for each case, so no dimension carries over from the one before.
    CImplantOverlay implant;
    ASSERT_TRUE(implant.ReadParametricEntry(Entry(c.children), L"p"));
    EXPECT_EQ(implant.m_fmmEnossalDiameterUpper, c.upper);
    EXPECT_EQ(implant.m_fmmEnossalDiameterLower, c.lower);
    EXPECT_EQ(implant.m_fmmPlatformDiameter, c.platform);
    EXPECT_EQ(implant.m_fmmEnossalLengthUpper, c.lengthUpper);
    EXPECT_EQ(implant.m_fmmEnossalLengthLower, c.lengthLower);
  }
}

class ImplantLibraryFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = orvtest::MakeTempDir("implant-library");
    // This setting is global, so TearDown clears it to keep the temporary path from reaching later
    // tests. The folder itself is not created here.
    ViewerGlobals().strImplantDataFolder = (root / "models").wstring();
    library = root / "library.xml";
    std::ofstream(library) << "<?xml version='1.0' encoding='UTF-8'?>\n<ImplantDataList>"
                              "<Manufacturer Company='Acme'><System Name='Bone'>"
                              "<ProductLine Type='Short'><ProductNumber No.='A' GUID='g'/></ProductLine>"
                              "<ProductLine Type='Long'><ProductNumber No.='B' GUID='g'><FileName>b.stl</FileName>"
                              "</ProductNumber></ProductLine></System></Manufacturer></ImplantDataList>\n";
  }
  void TearDown() override { ViewerGlobals().strImplantDataFolder.clear(); }
  // ReadLibraryEntry takes the XML text, whereas the lookup functions take the file's path. The
  // bytes are UTF-8 and have to be widened first.
  std::wstring ReadText() const {
    std::ifstream in(library);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return plat::FromUtf8(text);
  }

  orvtest::ScopedRegistry registry;
  fs::path root, library;
};

TEST_F(ImplantLibraryFolder, LookupPassesAnEntryWithoutFileNameAndFallsBackToDat) {
  CImplantOverlay implant;
  // Stops at the first g, the Short entry, and fails there instead of trying the Long one.
  EXPECT_FALSE(implant.ReadLibraryEntry(ReadText(), L"g")) << "the first match has no file name";

  // Model files lie under manufacturer, system and product line, in that order. Long is the line
  // of the entry that names a file.
  const fs::path folder = root / "models/Acme/Bone/Long";
  fs::create_directories(folder);
  EXPECT_EQ(FindImplantModelFile(library.wstring(), L"g"), L"") << "no model file yet";
  // The library names b.stl, yet b.dat is accepted while the named file does not exist.
  std::ofstream(folder / "b.dat") << "x";
  EXPECT_EQ(FindImplantModelFile(library.wstring(), L"g"), (folder / "b.dat").wstring());
  // With both files present, the one named in the library wins over the fallback.
  std::ofstream(folder / "b.stl") << "x";
  EXPECT_EQ(FindImplantModelFile(library.wstring(), L"g"), (folder / "b.stl").wstring());
  CImplantModelEntry entry;
  ASSERT_TRUE(LookupImplantModel(library.wstring(), L"g", entry));
  // The same GUID also occurs under Short, so this shows which entry the lookup settled on.
  EXPECT_EQ(entry.strProductLine, L"Long");
}

// Names outside ASCII (whatever the process locale) resolve to the model file, which then reads.
TEST_F(ImplantLibraryFolder, ModelNamesOutsideAscii) {
  // The names are given as UTF-8 byte escapes, so the encoding of the source file plays no part.
  const std::string company = "Acm\xC3\xA9", line = "K\xC3\xB6rper \xE2\x80\x93 \xE6\xA4\x8D", file = "\xC3\x9F.stl";
  // Replaces the library written by SetUp; the GUID u occurs only here.
  std::ofstream(library) << "<?xml version='1.0' encoding='UTF-8'?>\n<ImplantDataList><Manufacturer Company='" << company
                         << "'><System Name='Bone'><ProductLine Type='" << line << "'><ProductNumber GUID='u'><FileName>"
                         << file << "</FileName></ProductNumber></ProductLine></System></Manufacturer></ImplantDataList>\n";
  // The path is joined from raw bytes, without wide-string conversion, so the expected value does
  // not depend on the code under test.
  const std::string folder = root.string() + "/models/" + company + "/Bone/" + line;
  fs::create_directories(fs::path(folder));
  std::ofstream(folder + "/" + file) << "solid s";
  const std::wstring found = FindImplantModelFile(library.wstring(), L"u");
  EXPECT_EQ(plat::ToUtf8(found), folder + "/" + file);
  // Comparing the names is not enough: the returned wide path must also open the file on disk.
  EXPECT_EQ(ReadImplantModelFile(found), "solid s");
}

TEST_F(ImplantLibraryFolder, MembershipNeedsTheWholePath) {
  // The false rows each change one part of a listed path. The Short row is listed although its
  // entry has no file name, and G against g shows that the identifier is compared with case.
  const struct {
    const wchar_t *manufacturer, *system, *line, *uid;
    bool listed;
  } cases[] = {{L"Acme", L"Bone", L"Long", L"g", true},
               {L"Acme", L"Bone", L"Short", L"g", true},
               {L"Acme", L"Tissue", L"Long", L"g", false},
               {L"Other", L"Bone", L"Long", L"g", false},
               {L"Acme", L"Bone", L"Long", L"G", false}};
  for (const auto& c : cases) {
    CImplantOverlay implant;
    implant.m_strManufacturer = c.manufacturer;
    implant.m_strSystemType = c.system;
    implant.m_strProductLine = c.line;
    implant.m_strModelUID = c.uid;
    EXPECT_EQ(IsInImplantLibrary(implant, library.wstring()), c.listed)
        << plat::ToUtf8(c.system) << " " << plat::ToUtf8(c.line) << " " << plat::ToUtf8(c.uid);
    // A library file that does not exist gives false, even for the rows listed above.
    EXPECT_FALSE(IsInImplantLibrary(implant, (root / "missing.xml").wstring()));
  }
}

TEST(ImplantDisplayText, CustomAndLibraryImplants) {
  // A null overlay is allowed and gives an empty text.
  EXPECT_EQ(FormatImplantDisplayText(nullptr), L"");
  CImplantOverlay custom;
  // Lengths 4.5 and 4.5 add up to the 9.00mm shown. The diameters differ, so both are printed.
  ASSERT_TRUE(custom.SetCustomManufacturer(4, 3.5, 4.5, 4.5, L"Mine", L""));
  EXPECT_EQ(FormatImplantDisplayText(&custom), L"Mine - L:9.00mm - D:4.00 x 3.50mm");

  const std::wstring dims = L" - L:10.00mm - D:4.00mm";
  // The limit of 60 characters includes the 23 of the dimensions. At 61 the line gives up four
  // letters and the space after it, which leaves 59. In the last case the whole line is replaced
  // by dots and the model stays complete, although the text is still 69 long.
  const struct {
    std::wstring line, model, expected;
  } cases[] = {
      {std::wstring(32, L'p'), L"M", L"Mk " + std::wstring(32, L'p') + L" M" + dims},       // 60: unchanged
      {std::wstring(33, L'p'), L"M", L"Mk " + std::wstring(29, L'p') + L"...M" + dims},     // 61: shortened
      {L"PL", std::wstring(40, L'm'), L"Mk ..." + std::wstring(40, L'm') + dims},           // the line goes
  };
  for (const auto& c : cases) {
    CImplantOverlay implant;
    implant.m_strManufacturer = L"Mk";
    implant.m_strProductLine = c.line;
    implant.m_strModelName = c.model;
    // Equal diameters make the text show a single D value.
    implant.m_fmmEnossalDiameterUpper = implant.m_fmmEnossalDiameterLower = 4;
    // Only the lower length is set, so the 10.00mm expected relies on the upper length of a new
    // overlay adding nothing.
    implant.m_fmmEnossalLengthLower = 10;
    EXPECT_EQ(FormatImplantDisplayText(&implant), c.expected);
  }
}

}  // namespace implant_library_lookup
