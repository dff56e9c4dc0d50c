// Filter presets: the factory presets, reading and writing the presets file, finding and renaming,
// and the XML form of one preset built and applied with and without a density calibration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "foundation/Xml/XmlDocument.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "rendering/voi/VolumeOfInterest.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/model/HounsfieldUnits.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"
#include "viewer/panels/presets/CustomFilterPresets.h"

namespace filter_presets {

namespace fs = std::filesystem;
const wchar_t kSettings[] = L"SOFTWARE\\Halvex\\Orvella\\Settings";
// The uids of the factory presets SOFT and BONE2, which stand at index 0 and 1 of a default list.
const wchar_t kSoftUid[] = L"c6d3d9cb-ad11-4dc2-b1ae-701cb9a41156";
const wchar_t kBone2Uid[] = L"03c4c0b6-a16a-4745-912a-5d7841b0939e";

std::vector<std::wstring> Labels(const CCustomFilterPresets& presets) {
  std::vector<std::wstring> labels;
  for (int i = 0; i < presets.GetSize(); ++i) labels.push_back(presets.GetAt(i).strLabel);
  return labels;
}

// Sets both things a build asks for, the enabled flag and a reliability above 0, so that each can
// be switched off alone in a test.
CHounsfieldUnits Calibration(double dSlope, double dIntercept) {
  CHounsfieldUnits units(dSlope, dIntercept);
  units.SetEnabled(TRUE);
  units.SetReliability(2);
  return units;
}

// A chain with a known window. Sharpness 12 differs from the factory presets' 7, so a chain that
// was read back can be told from a factory one.
CImageFilters Chain(int iLevel, int iWidth) {
  CImageFilters chain;
  chain.m_densityConversion.SetWindowWidth(iWidth);
  chain.m_densityConversion.SetWindowLevel(iLevel);
  chain.m_filter16.iSharpnessLevel = 12;
  return chain;
}

// The window of the FILTER stored in a preset part (as written, no conversion).
std::pair<int, int> StoredWindow(const std::wstring& strPreset, const wchar_t* lpszPart) {
  // Walks Filter, the part and FILTER by hand and reads the chain without the appliers, so the
  // numbers are those in the text. A missing step gives {-1, -1}, which matches no window expected
  // in these tests.
  CXmlDocument doc;
  doc.SetText(strPreset);
  if (!doc.FindElement(L"Filter") || !doc.IntoElement() || !doc.FindElement(lpszPart) || !doc.IntoElement() ||
      !doc.FindElement(L"FILTER"))
    return {-1, -1};
  CImageFilters chain;
  chain.ReadXML(doc.GetElementMarkup(doc.GetCurrentPos()));
  return {chain.m_densityConversion.GetWindowLevelUnlimited(), chain.m_densityConversion.GetWindowWidthLimited()};
}

std::wstring Attribute(const std::wstring& strPreset, const wchar_t* lpszName) {
  CXmlDocument doc;
  doc.SetText(strPreset);
  return doc.FindElement(L"Filter") ? doc.GetAttribute(doc.GetCurrentPos(), lpszName) : L"<none>";
}

class FilterPresets : public ::testing::Test {
 protected:
  // Qt classes are used by the code under test, so the shared test application is requested before
  // each test body.
  void SetUp() override { ctltest::App(); }
  orvtest::ScopedRegistry registry;
};

TEST_F(FilterPresets, FactoryPresetsComeFromTheResource) {
  // The second name differs in case alone and must find the same resource.
  for (const wchar_t* name : {L"FilterPresets", L"filterpresets"}) {
    const CCustomFilterPresets presets(name);
    EXPECT_EQ(Labels(presets), (std::vector<std::wstring>{L"SOFT", L"BONE2", L"BONE1"})) << orvtest::Narrow(name);
  }
  // The empty name returns before the resources are searched, the other name matches none of them;
  // both leave an empty list.
  EXPECT_EQ(CCustomFilterPresets(L"").GetSize(), 0);
  EXPECT_EQ(CCustomFilterPresets(L"OtherPresets").GetSize(), 0);

  const CCustomFilterPresets presets;
  EXPECT_EQ(presets.m_strFolderName, L"FilterPresets");
  EXPECT_EQ(presets.m_strFolderValueName, L"strFilterPresetsFolder");
  struct Case {
    int iDataLevel;
    double fSlope;
  };
  // The slopes stand for window widths of 255 / slope: about 999, 5000 and 2998.
  const Case cases[] = {{98, 0.255255}, {990, 0.051}, {994, 0.0850567}};
  const CHounsfieldUnits none;
  for (int i = 0; i < 3; ++i) {
    const std::wstring& value = presets.GetAt(i).value;
    CImageFilters chain, ravo;
    CMultiVOI vois;
    ASSERT_TRUE(CCustomFilterPresets::ApplySlicePreset(value, none, chain)) << i;
    // The factory presets hold a slice part alone, so both volume-rendering appliers must report
    // nothing.
    EXPECT_EQ(CCustomFilterPresets::ApplyRavoFilter(value, none, ravo), L"") << i;
    EXPECT_FALSE(CCustomFilterPresets::ApplyRavoPreset(value, none, vois)) << i;
    const CDensityConversion& c = chain.m_densityConversion;
    // Applying goes through the window once (identity calibration): the line stays where it was.
    EXPECT_NEAR(c.fSlope, cases[i].fSlope, cases[i].fSlope * 0.01) << i;
    // The stored point may slide along the line, so the test compares the data level at which the
    // line reaches 127.5. The expected side assumes gray 127 at the listed level: for the first
    // case 98 + 0.5 / 0.255255 is about 100, with a tolerance of two gray levels, about 7.8 data
    // levels.
    EXPECT_NEAR(c.iDataLevel + (127.5 - c.iGrayLevel) / c.fSlope, cases[i].iDataLevel + 0.5 / cases[i].fSlope,
                2.0 / cases[i].fSlope)
        << i;
    EXPECT_EQ(chain.m_filter16.iSharpnessLevel, 7);
    EXPECT_EQ(chain.m_contrast16.dGamma, 2);
    EXPECT_EQ(chain.m_contrast16.dSigmoid, 3);
  }
}

TEST_F(FilterPresets, FindPresetMatchesTheUidExactly) {
  CCustomFilterPresets presets;
  // This element is never closed, so its uid "x" must not be found below.
  presets.AddItem(L"broken", L"<Filter uid=\"x\"");
  // Carries the uid of SOFT under another root element. It lies at index 4, behind the real one at
  // index 0.
  presets.AddItem(L"other root", std::wstring(L"<Slice uid=\"") + kSoftUid + L"\"/>");
  EXPECT_EQ(presets.FindPreset(kSoftUid), 0);
  EXPECT_EQ(presets.FindPreset(kBone2Uid), 1);
  // The uid of BONE2 in upper case: the comparison is exact, so it finds nothing.
  EXPECT_EQ(presets.FindPreset(L"03C4C0B6-A16A-4745-912A-5D7841B0939E"), -1);
  EXPECT_EQ(presets.FindPreset(L""), -1);
  EXPECT_EQ(presets.FindPreset(L"x"), -1);
}

TEST_F(FilterPresets, LoadAppendsVersionOnePresetsAndRemembersTheParse) {
  CCustomFilterPresets presets(L"");
  // An entry made before loading, to show that Load appends behind it.
  presets.AddItem(L"kept", L"<Filter name=\"kept\" version=\"1\"/>");
  const std::wstring text =
      L"<?xml version=\"1.0\"?>\n<AnyRoot>\n<Filter name=\"A &amp; B\" version=\"1\" uid=\"u1\"><Slice/></Filter>\n"
      L"<Filter name=\"future\" version=\"2\"/>\n<Filter name=\"unversioned\"/>\n<Other name=\"x\" version=\"1\"/>\n"
      L"<Filter name=\"C\" version=\"1\" uid=\"u2\"/>\n</AnyRoot>\n";
  ASSERT_TRUE(presets.Load(text));
  // The root's name does not matter. Version 2, the missing version and the element that is not a
  // Filter are left out.
  EXPECT_EQ(Labels(presets), (std::vector<std::wstring>{L"kept", L"A & B", L"C"}));
  // The value is the markup as it stood in the file, with the entity and the line break after the
  // element.
  EXPECT_EQ(presets.GetAt(1).value, L"<Filter name=\"A &amp; B\" version=\"1\" uid=\"u1\"><Slice/></Filter>\n");
  EXPECT_EQ(presets.FindPreset(L"u2"), 2);

  // The same text again: parsed once, appended again.
  const CXmlDocument* pParsed = ViewerGlobals().pFilterPresetsParsed.get();
  ASSERT_TRUE(presets.Load(text));
  // The same address shows that the cached document was used again and not replaced.
  EXPECT_EQ(ViewerGlobals().pFilterPresetsParsed.get(), pParsed);
  // Three entries plus the two presets of the text once more; Load does not look for duplicates.
  EXPECT_EQ(presets.GetSize(), 5);
  // A root without presets is still a success: nothing is added, but the cache now belongs to this
  // text.
  ASSERT_TRUE(presets.Load(L"<Empty/>"));
  EXPECT_NE(ViewerGlobals().pFilterPresetsParsed.get(), pParsed);
  EXPECT_EQ(presets.GetSize(), 5);

  // An empty text, plain words and crossed tags have no usable root, so Load fails and appends
  // nothing.
  for (const wchar_t* bad : {L"", L"not xml", L"<a><b></a>"}) {
    EXPECT_FALSE(presets.Load(bad)) << orvtest::Narrow(bad);
    EXPECT_EQ(presets.GetSize(), 5);
  }
}

TEST_F(FilterPresets, RenameKeepsTheUid) {
  CCustomFilterPresets presets;
  // Becomes index 3, an entry whose value has no Filter element to rename.
  presets.AddItem(L"not a filter", L"<Slice name=\"not a filter\"/>");
  struct Case {
    int iIndex;
    const wchar_t* name;
    BOOL bRenamed;
  };
  // Index 4 is one past the four entries. "BONE2" is the present name and counts as no change,
  // while "bone2" differs in case and is a real rename. The last name needs escaping in the
  // attribute.
  const Case cases[] = {{-1, L"x", FALSE}, {4, L"x", FALSE}, {1, L"", FALSE}, {1, L"BONE2", FALSE},
                        {3, L"x", FALSE},  {1, L"bone2", TRUE}, {1, L"Bone <2> & \"more\"", TRUE}};
  for (const Case& c : cases) {
    const std::vector<std::wstring> before = Labels(presets);
    EXPECT_EQ(presets.RenamePreset(c.iIndex, c.name), c.bRenamed) << c.iIndex << " " << orvtest::Narrow(c.name);
    // A refused rename must leave the labels as they were.
    if (!c.bRenamed) {
      EXPECT_EQ(Labels(presets), before);
    }
  }
  EXPECT_EQ(presets.GetAt(1).strLabel, L"Bone <2> & \"more\"");
  EXPECT_EQ(Attribute(presets.GetAt(1).value, L"name"), L"Bone <2> & \"more\"");
  // The uid still leads to index 1 after two renames, so references by uid survive a new name.
  EXPECT_EQ(presets.FindPreset(kBone2Uid), 1);
  CImageFilters chain;
  EXPECT_TRUE(CCustomFilterPresets::ApplySlicePreset(presets.GetAt(1).value, CHounsfieldUnits(), chain));
}

TEST_F(FilterPresets, SavedFileReadsBackAndIsWellFormed) {
  // The file is checked with an outside XML parser, so a mistake shared by the writer and the
  // reader here would still show.
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  const fs::path folder = orvtest::MakeTempDir("presets");
  const std::wstring path = orvtest::W(folder / "FilterPresets.xml");
  CCustomFilterPresets presets;
  CImageFilters slice = Chain(1200, 600);
  CMultiVOI vois;
  // The name joins a character beyond ASCII with "&" and "<", so it tests the code page conversion
  // and the escaping together.
  vois.Add(CVOI2(3000, 1000, 0.5f, 2, 0.8f, 0x0000FF, 0x00FF00, L"骨 & <soft>", 100, 7000));
  // Built with default units, so level 1200 is stored as it is and can be compared directly below.
  presets.AddItem(L"Mine \"ä\"", CCustomFilterPresets::BuildPresetXml(CHounsfieldUnits(), L"Mine \"ä\"", &slice,
                                                                      nullptr, L"", &vois));
  ASSERT_TRUE(presets.SaveFile(path));

  std::string out;
  ASSERT_EQ(orvtest::RunCommand("xmllint --noout " + orvtest::Quote(folder / "FilterPresets.xml") + " 2>&1", &out), 0)
      << out;
  ASSERT_EQ(orvtest::RunCommand("xmllint --xpath 'count(/FilterPresets/Filter[@version=\"1\"])' " +
                                    orvtest::Quote(folder / "FilterPresets.xml"),
                                &out),
            0);
  // Three factory presets and the added one.
  EXPECT_EQ(out, "4\n");
  // XPath counts from 1, so Filter[4] is the entry at index 3.
  ASSERT_EQ(orvtest::RunCommand("xmllint --xpath 'string(/FilterPresets/Filter[4]/@name)' " +
                                    orvtest::Quote(folder / "FilterPresets.xml"),
                                &out),
            0);
  EXPECT_EQ(out, "Mine \"ä\"\n");
  // No rendering chain was given, so the VOI set must have brought its own Ravo element.
  ASSERT_EQ(orvtest::RunCommand("xmllint --xpath 'count(/FilterPresets/Filter[4]/Ravo/CMultiVOI/CVOI2)' " +
                                    orvtest::Quote(folder / "FilterPresets.xml"),
                                &out),
            0);
  EXPECT_EQ(out, "1\n");

  CCustomFilterPresets back(L"");
  ASSERT_TRUE(back.LoadFile(path));
  EXPECT_EQ(Labels(back), Labels(presets));
  // Finding each uid at its old index shows that both the uids and the order survived.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back.FindPreset(Attribute(presets.GetAt(i).value, L"uid")), i);
  CImageFilters chain;
  CMultiVOI backVois;
  ASSERT_TRUE(CCustomFilterPresets::ApplySlicePreset(back.GetAt(3).value, CHounsfieldUnits(), chain));
  EXPECT_EQ(chain.m_densityConversion.GetWindowLevelUnlimited(), 1200);
  EXPECT_EQ(chain.m_filter16.iSharpnessLevel, 12);
  ASSERT_TRUE(CCustomFilterPresets::ApplyRavoPreset(back.GetAt(3).value, CHounsfieldUnits(), backVois));
  ASSERT_EQ(backVois.GetCount(), 1u);
  EXPECT_EQ(backVois[0].strName, L"骨 & <soft>");
  EXPECT_EQ(backVois[0].iCtValueMin, 100);

  // Saving an empty list deletes the file; a missing file or folder reads and writes nothing.
  CCustomFilterPresets empty(L"");
  EXPECT_TRUE(empty.SaveFile(path));
  EXPECT_FALSE(fs::exists(folder / "FilterPresets.xml"));
  EXPECT_FALSE(empty.LoadFile(path));
  // Deleting the file through another list does not touch the entries held in memory.
  EXPECT_EQ(presets.GetSize(), 4);
}

// The file is replaced as a whole: a missing folder is made, a write that cannot finish leaves the
// old file as it was and no temporary file behind.
TEST_F(FilterPresets, FailedWriteKeepsTheOldFile) {
  const fs::path folder = orvtest::MakeTempDir("presets");
  // Two folder levels are missing, so the first save has to create both.
  const fs::path file = folder / "new" / "deeper" / "FilterPresets.xml";
  CCustomFilterPresets presets;
  ASSERT_TRUE(presets.SaveFile(orvtest::W(file)));
  // The result of LoadFile is not checked here: a failed read leaves an empty list, and the
  // comparison of the labels then fails.
  const auto readBack = [&] {
    CCustomFilterPresets back(L"");
    back.LoadFile(orvtest::W(file));
    return Labels(back);
  };
  EXPECT_EQ(readBack(), Labels(presets));

  // The temporary file's place is taken by a folder: the write fails midway.
  fs::create_directories(folder / "new" / "deeper" / "FilterPresets.xml.tmp" / "busy");
  // Makes the list differ from the file, so an overwritten file could not pass for the old one.
  presets.AddItem(L"Mine", L"<Filter name=\"Mine\" version=\"1\" uid=\"u\"/>");
  EXPECT_FALSE(presets.SaveFile(orvtest::W(file)));
  // Still the three presets of the first save, without "Mine".
  EXPECT_EQ(readBack(), (std::vector<std::wstring>{L"SOFT", L"BONE2", L"BONE1"}));

  fs::remove_all(folder / "new" / "deeper" / "FilterPresets.xml.tmp");
  EXPECT_TRUE(presets.SaveFile(orvtest::W(file)));
  EXPECT_EQ(readBack(), (std::vector<std::wstring>{L"SOFT", L"BONE2", L"BONE1", L"Mine"}));
  // One entry in the folder means that the temporary file was renamed away and not left beside the
  // result.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(FilterPresets, UserFileLiesInTheSettingsFolder) {
  const fs::path data = orvtest::MakeTempDir("data");
  // Points the user data folder at a temporary one, so the test writes nothing into the real
  // account.
  orvtest::ScopedEnv dataHome("XDG_DATA_HOME", data.c_str());
  CCustomFilterPresets presets;
  // Without a registry value the path lies under the data folder, with the list's folder name and
  // then its own name as the file name.
  EXPECT_EQ(presets.GetCustomDataFolderPath(), orvtest::W(data / "Halvex/Orvella/FilterPresets/FilterPresets.xml"));
  // A fresh account: the folders are made with the first write.
  presets.SaveUserFile();
  EXPECT_TRUE(fs::exists(data / "Halvex/Orvella/FilterPresets/FilterPresets.xml"));

  const fs::path machine = orvtest::MakeTempDir("machine"), user = orvtest::MakeTempDir("user");
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, kSettings, L"strFilterPresetsFolder", orvtest::W(machine));
  // The machine-wide value replaces the default base folder; the part from FilterPresets on stays
  // the same.
  EXPECT_EQ(presets.GetCustomDataFolderPath(), orvtest::W(machine / "FilterPresets/FilterPresets.xml"));
  orvtest::SetRegistryString(HKEY_CURRENT_USER, kSettings, L"strFilterPresetsFolder", orvtest::W(user));
  // With both values set, the current user's one wins over the machine's.
  EXPECT_EQ(presets.GetCustomDataFolderPath(), orvtest::W(user / "FilterPresets/FilterPresets.xml"));
  fs::create_directories(user / "FilterPresets");
  presets.SaveUserFile();
  CCustomFilterPresets back(L"");
  ASSERT_TRUE(back.LoadFile(orvtest::W(user / "FilterPresets/FilterPresets.xml")));
  EXPECT_EQ(Labels(back), Labels(presets));
  CCustomFilterPresets unnamed(L"");
  // The entry makes sure that the missing file below comes from the missing name and not from an
  // empty list.
  unnamed.AddItem(L"x", L"<Filter name=\"x\" version=\"1\"/>");
  unnamed.SaveUserFile();  // no name: no file
  EXPECT_TRUE(fs::exists(user / "FilterPresets/FilterPresets.xml"));
  // The path that an empty name would have produced.
  EXPECT_FALSE(fs::exists(user / "FilterPresets/.xml"));
}

TEST_F(FilterPresets, BuiltPresetHoldsTheGivenParts) {
  const CHounsfieldUnits none;
  EXPECT_EQ(CCustomFilterPresets::BuildPresetXml(none, L"x", nullptr, nullptr, L"", nullptr), L"");

  // Different levels, 1000 and 2500, show which chain a part was read from.
  CImageFilters slice = Chain(1000, 400), ravo = Chain(2500, 1500);
  CMultiVOI vois, noVois;
  vois.Add(CVOI2());
  const std::wstring both = CCustomFilterPresets::BuildPresetXml(none, L"P", &slice, &ravo, RAVO_MIPS_IMAGE_FILTERS, &vois);
  EXPECT_EQ(Attribute(both, L"name"), L"P");
  EXPECT_EQ(Attribute(both, L"version"), L"1");
  const std::wstring uid = Attribute(both, L"uid");
  // Checks the form of the uid: lower-case hexadecimal digits in groups of 8, 4, 4, 4 and 12,
  // without braces.
  EXPECT_TRUE(std::regex_match(orvtest::Narrow(uid), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
      << orvtest::Narrow(uid);
  // The same name and chain built again must receive another uid.
  EXPECT_NE(Attribute(CCustomFilterPresets::BuildPresetXml(none, L"P", &slice, nullptr, L"", nullptr), L"uid"), uid);

  struct Case {
    const char* what;
    std::wstring preset;
    bool bSlice;
    std::wstring ravoName;
    bool bVois;
  };
  // Each preset goes through all three appliers, so parts that are absent are tested as well as
  // those present. The "slice" case passes an empty VOI set, which must leave no Ravo element
  // behind.
  const Case cases[] = {
      {"all", both, true, RAVO_MIPS_IMAGE_FILTERS, true},
      {"slice", CCustomFilterPresets::BuildPresetXml(none, L"P", &slice, nullptr, L"", &noVois), true, L"", false},
      {"ravo chain", CCustomFilterPresets::BuildPresetXml(none, L"P", nullptr, &ravo, RAVO_RAYSUM_IMAGE_FILTERS, nullptr),
       false, RAVO_RAYSUM_IMAGE_FILTERS, false},
      {"vois", CCustomFilterPresets::BuildPresetXml(none, L"P", nullptr, nullptr, L"", &vois), false, L"", true},
  };
  for (const Case& c : cases) {
    CImageFilters sliceBack, ravoBack;
    CMultiVOI voisBack;
    EXPECT_EQ(CCustomFilterPresets::ApplySlicePreset(c.preset, none, sliceBack) != FALSE, c.bSlice) << c.what;
    EXPECT_EQ(CCustomFilterPresets::ApplyRavoFilter(c.preset, none, ravoBack), c.ravoName) << c.what;
    EXPECT_EQ(CCustomFilterPresets::ApplyRavoPreset(c.preset, none, voisBack) != FALSE, c.bVois) << c.what;
    if (c.bSlice) {
      EXPECT_EQ(sliceBack.m_densityConversion.GetWindowLevelUnlimited(), 1000) << c.what;
    }
    if (!c.ravoName.empty()) {
      EXPECT_EQ(ravoBack.m_densityConversion.GetWindowLevelUnlimited(), 2500) << c.what;
    }
  }
  // A VOI-only rendering part has no chain name; the slice part needs its FILTER.
  CImageFilters chain;
  // The name pointer is left out here, which must work although the part has a type.
  EXPECT_TRUE(CCustomFilterPresets::ApplyFilterNode(L"<Ravo type=\"T\"><FILTER/></Ravo>", none, chain));
  std::wstring name = L"unchanged";
  // The type is present but there is no FILTER, so the call fails before the name is written.
  EXPECT_FALSE(CCustomFilterPresets::ApplyFilterNode(L"<Ravo type=\"T\"><CMultiVOI/></Ravo>", none, chain, &name));
  EXPECT_EQ(name, L"unchanged");
  EXPECT_TRUE(CCustomFilterPresets::ApplyFilterNode(L"<Ravo type=\"T\"><FILTER/></Ravo>", none, chain, &name));
  EXPECT_EQ(name, L"T");
  // An empty text, an element that is neither Slice nor Ravo, and an unclosed one.
  for (const wchar_t* bad : {L"", L"<Other><FILTER/></Other>", L"<Slice><FILTER>"}) {
    EXPECT_FALSE(CCustomFilterPresets::ApplyFilterNode(bad, none, chain)) << orvtest::Narrow(bad);
    EXPECT_FALSE(CCustomFilterPresets::ApplySlicePreset(bad, none, chain)) << orvtest::Narrow(bad);
  }
  // A bare Slice is fine for ApplyFilterNode, but ApplySlicePreset wants it inside a Filter root.
  EXPECT_FALSE(CCustomFilterPresets::ApplySlicePreset(L"<Slice><FILTER/></Slice>", none, chain));
}

TEST_F(FilterPresets, WindowsAreStoredAsDensitiesWhenCalibrated) {
  // density = 2 x data - 1000
  const CHounsfieldUnits calibrated = Calibration(2, -1000), none;
  // This one and the next have the same slope and intercept but fail one of the two conditions
  // each, so building must keep the data levels.
  CHounsfieldUnits disabled = Calibration(2, -1000);
  disabled.bEnabled = FALSE;
  CHounsfieldUnits unreliable = Calibration(2, -1000);
  unreliable.iReliability = 0;
  struct Case {
    const char* what;
    const CHounsfieldUnits& build;
    std::pair<int, int> stored;  // level, width
    const CHounsfieldUnits& apply;
    std::pair<int, int> applied;
  };
  // The chain's window is level 1000, width 400; the conversion's line moves by whole data levels,
  // so a level read back may be off by the truncation of the line's ends.
  const Case cases[] = {
      {"calibrated both ways", calibrated, {1000, 800}, calibrated, {1000, 400}},
      {"built uncalibrated, applied calibrated", none, {1000, 400}, calibrated, {1000, 200}},
      {"calibration disabled at build", disabled, {1000, 400}, none, {1000, 400}},
      {"no reliability at build", unreliable, {1000, 400}, none, {1000, 400}},
  };
  // The second case shows that applying converts whatever was stored: width 400 is taken as a
  // density and halved to 200, while level (1000 + 1000) / 2 stays 1000.
  for (const Case& c : cases) {
    // A fresh chain for each case, because building converts the one it is given.
    CImageFilters chain = Chain(1000, 400);
    const std::wstring preset = CCustomFilterPresets::BuildPresetXml(c.build, L"P", &chain, nullptr, L"", nullptr);
    const auto stored = StoredWindow(preset, L"Slice");
    EXPECT_NEAR(stored.first, c.stored.first, 3) << c.what;
    EXPECT_NEAR(stored.second, c.stored.second, 1) << c.what;
    CImageFilters back;
    ASSERT_TRUE(CCustomFilterPresets::ApplySlicePreset(preset, c.apply, back)) << c.what;
    EXPECT_NEAR(back.m_densityConversion.GetWindowLevelUnlimited(), c.applied.first, 3) << c.what;
    EXPECT_NEAR(back.m_densityConversion.GetWindowWidthLimited(), c.applied.second, 1) << c.what;
  }

  // A density width beyond 8000 is stored as 8000 (the slope), and half of it comes back.
  CImageFilters wide = Chain(4000, 6000);
  const std::wstring preset = CCustomFilterPresets::BuildPresetXml(calibrated, L"P", &wide, nullptr, L"", nullptr);
  // 2 x 6000 gives 12000, which is limited to 8000. The result can be read from the chain passed
  // in, since it was converted in place.
  EXPECT_DOUBLE_EQ(wide.m_densityConversion.fSlope, 255.0 / 8000);
  CImageFilters back;
  ASSERT_TRUE(CCustomFilterPresets::ApplySlicePreset(preset, calibrated, back));
  // 8000 / 2 is 4000, not the 6000 from the start: what the limit cuts off is lost for the way
  // back.
  EXPECT_DOUBLE_EQ(back.m_densityConversion.fSlope, 255.0 / 4000);
  // A density level beyond 16000 cannot move the line outside the data range: it stays.
  CImageFilters high = Chain(7000, 100);
  const int iLevelBefore = high.m_densityConversion.GetWindowLevelUnlimited();
  // 3 x 7000 gives a density level of 21000. The returned text is not needed; the test looks at
  // the chain itself.
  CCustomFilterPresets::BuildPresetXml(Calibration(3, 0), L"P", &high, nullptr, L"", nullptr);
  EXPECT_EQ(high.m_densityConversion.GetWindowLevelUnlimited(), iLevelBefore);
  // The point that fixes the line must stay within data levels 0 to 7999 even after the refused
  // move.
  EXPECT_GE(high.m_densityConversion.iDataLevel, 0);
  EXPECT_LE(high.m_densityConversion.iDataLevel, 7999);
}

TEST_F(FilterPresets, VoiWindowsRoundHalfAwayFromZero) {
  // density = 0.5 x data - 1000
  const CHounsfieldUnits calibrated = Calibration(0.5, -1000);
  CMultiVOI vois;
  // Chosen to hit halves on both sides of zero: 0.5 x 1001 is 500.5 for this width, and 0.5 x 1001
  // - 1000 is -499.5 for the next level.
  vois.Add(CVOI2(3000, 1001, 0.5f, 2, 0.8f, 0x0000FF, 0x00FF00, L"bone", 0, 7999));
  vois.Add(CVOI2(1001, 3, 0.5f, 3, 1.0f, 0xFF0000, 0xFFFFFF, L"air", 0, 7999));
  // Building overwrites the windows in the set it gets, so it works on a copy.
  CMultiVOI copy = vois;
  const std::wstring preset = CCustomFilterPresets::BuildPresetXml(calibrated, L"V", nullptr, nullptr, L"", &copy);
  // The list passed in holds the densities: 500 and 500.5 -> 501; -499.5 -> -500 and 1.5 -> 2.
  EXPECT_EQ(copy[0].iWindowLevel, 500);
  EXPECT_EQ(copy[0].iWindowWidth, 501);
  EXPECT_EQ(copy[1].iWindowLevel, -500);
  EXPECT_EQ(copy[1].iWindowWidth, 2);

  CMultiVOI back;
  // A VOI that is there beforehand must disappear: the count of 2 below shows that reading
  // replaces the set.
  back.Add(CVOI2());
  ASSERT_TRUE(CCustomFilterPresets::ApplyRavoPreset(preset, calibrated, back));
  ASSERT_EQ(back.GetCount(), 2u);
  EXPECT_EQ(back[0].strName, L"bone");
  // Back by (500 + 1000) / 0.5 = 3000. The width was stored as 501 and returns as 501 / 0.5 =
  // 1002, one more than the original 1001.
  EXPECT_EQ(back[0].iWindowLevel, 3000);
  EXPECT_EQ(back[0].iWindowWidth, 1002);
  // The stored -500 gives (-500 + 1000) / 0.5 = 1000 instead of 1001, and width 2 gives 4 instead
  // of 3.
  EXPECT_EQ(back[1].iWindowLevel, 1000);
  EXPECT_EQ(back[1].iWindowWidth, 4);
  CImageFilters chain;
  // The preset has a Ravo element, but with VOIs alone and no FILTER, so no chain name comes back.
  EXPECT_EQ(CCustomFilterPresets::ApplyRavoFilter(preset, calibrated, chain), L"");

  // A part with an empty VOI set applies nothing.
  CMultiVOI none;
  // The CMultiVOI element is found and read; the result is FALSE because the set holds no VOI
  // afterwards.
  EXPECT_FALSE(CCustomFilterPresets::ApplyRavoPreset(L"<Filter version=\"1\"><Ravo><CMultiVOI/></Ravo></Filter>",
                                                     calibrated, none));
}

}  // namespace filter_presets
