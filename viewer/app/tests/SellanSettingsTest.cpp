// Viewer settings: defaults, the rules of the registry values, machine and user order, the
// constructor-only values and the quick-save name template.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/testsupport/RegistryValues.h"
#include "viewer/app/SellanSettings.h"

namespace {

using orvtest::SetRegistryDword;
using orvtest::SetRegistryString;
// One key path serves both hives: the same name stored under HKEY_CURRENT_USER is the user's
// value, under HKEY_LOCAL_MACHINE the machine's.
constexpr const wchar_t* kUserSettings = CSellanSettings::kSettingsKey;

// Gives each test its own registry and a screen of fixed height. The tests store values first,
// then construct or load a record, because a record holds what it read at that moment and does not
// follow later stores.
class SellanSettingsTest : public ::testing::Test {
 protected:
  // The height source is static, so it has to be in place before a load works out a magnifier
  // radius; 1080 is what makes the expected radius 172 on any machine.
  void SetUp() override { CSellanSettings::SetScreenHeightSource([] { return 1080; }); }
  // The source outlives the settings objects, so it is reset here; gtest runs this even when a
  // fatal assertion has ended the test body.
  void TearDown() override { CSellanSettings::SetScreenHeightSource(nullptr); }
  // As a member it is constructed before SetUp and destroyed after TearDown, so it covers the
  // whole test body.
  orvtest::ScopedRegistry m_registry;
};

TEST_F(SellanSettingsTest, DefaultsWithAnEmptyRegistry) {
  CSellanSettings s;
  s.LoadRegistrySettings();
  EXPECT_EQ(s.m_ivxSliceDepthX, 1);
  EXPECT_EQ(s.m_ivxRavoZoom, 10);
  EXPECT_EQ(s.m_iWindowWidth, 20);
  EXPECT_DOUBLE_EQ(s.m_dWindowSharpness, 0.1);
  EXPECT_EQ(s.m_iMaximumDragAndDropImages, 100);
  EXPECT_EQ(s.m_eCursorViewStyle, 2);
  EXPECT_EQ(s.m_iMagnifyRadius, 172) << "1080 / 6.25 = 172.8, truncated";
  // The flag tells where the radius came from, which the number cannot: a stored 172 would look
  // the same.
  EXPECT_TRUE(s.m_bMagnifyRadiusFromScreen);
  EXPECT_DOUBLE_EQ(s.m_fRavoCarverDiameterMM, 10.0);
  EXPECT_TRUE(s.m_bSyncContrast);
  EXPECT_EQ(s.m_iBitDepthForDICOM, 8);
  EXPECT_DOUBLE_EQ(s.m_dmmMaxSliceThicknessForTube, 1.0);
  EXPECT_TRUE(s.m_bShowVolumeHierarchy);
  EXPECT_EQ(s.m_strDICOMFolderDateFormat, L"{PATIENT.ID}_%Y%m%d%H%M%S");
  EXPECT_DOUBLE_EQ(s.GetDicomRangeMultiplier(), 1.0);
  EXPECT_EQ(s.m_iSculptKeyBind, 0);
  EXPECT_EQ(s.m_imm2AirwayColorScaleMin, 2);
  EXPECT_EQ(s.m_imm2AirwayColorScaleMax, 400);
  // The default is not simply all flags off: 0 is off while 3 is on. The case that stores 0x11
  // below turns 0 on.
  EXPECT_FALSE(s.IsAdditionalLogEnabled(0));
  EXPECT_TRUE(s.IsAdditionalLogEnabled(3));
  EXPECT_EQ(s.ExpandFileNameTemplate(), L"");
}

// One registry set-up and what a loaded record shows.
struct SettingsCase {
  // Goes into the failure trace, the one thing that tells which row of the table failed.
  const char* name;
  // Runs before the record is constructed, so values read by the constructor see it too.
  std::function<void()> store;
  // Gets the record after its load, as const, so a check cannot alter what it inspects.
  std::function<void(const CSellanSettings&)> check;
};

TEST_F(SellanSettingsTest, ValueRules) {
  // The lambdas marked [&] hold a reference to this string, so it must live until the loop at the
  // end has run them. The others need no capture, as they use namespace-scope constants.
  const std::wstring wheel = CSellanSettings::kMouseWheelKey;
  const std::vector<SettingsCase> cases = {
      {"DICOM bit depth 24 keeps 8", [] { SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"iBitDepthForDICOM", 24); },
       [](const CSellanSettings& s) { EXPECT_EQ(s.m_iBitDepthForDICOM, 8); }},
      {"DICOM bit depth 16 is taken", [] { SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"iBitDepthForDICOM", 16); },
       [](const CSellanSettings& s) { EXPECT_EQ(s.m_iBitDepthForDICOM, 16); }},
      {"rendering DICOM bit depth 16 keeps 8, colour flag non-zero",
       [] {
         // 16 is accepted for iBitDepthForDICOM but not for this value; the two depths look alike
         // and follow different rules.
         SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"iBitDepthForRavoDICOM", 16);
         SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"bColorRavoDICOM", 7);
       },
       [](const CSellanSettings& s) {
         EXPECT_EQ(s.m_iBitDepthForRavoDICOM, 8);
         // Compared with TRUE, which is 1, so a flag copied raw as 7 would fail here although it
         // tests as true.
         EXPECT_EQ(s.m_bColorRavoDICOM, TRUE);
       }},
      {"magnifier radius 0 comes from the screen", [] { SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"iMagnifyRadius", 0); },
       [](const CSellanSettings& s) {
         EXPECT_EQ(s.m_iMagnifyRadius, 172);
         EXPECT_TRUE(s.m_bMagnifyRadiusFromScreen);
       }},
      {"magnifier radius 50 is taken", [] { SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"iMagnifyRadius", 50); },
       [](const CSellanSettings& s) {
         EXPECT_EQ(s.m_iMagnifyRadius, 50);
         // A radius the user stored clears the flag, unlike 0, which leaves it set.
         EXPECT_FALSE(s.m_bMagnifyRadiusFromScreen);
       }},
      {"negative magnifier radius comes from the screen",
       [] { SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"iMagnifyRadius", DWORD(-3)); },
       [](const CSellanSettings& s) { EXPECT_EQ(s.m_iMagnifyRadius, 172); }},
      {"sharpness 1.5 is clamped to 1", [&] { SetRegistryString(HKEY_CURRENT_USER, wheel, L"dWindowSharpness", L"1.5"); },
       [](const CSellanSettings& s) { EXPECT_DOUBLE_EQ(s.m_dWindowSharpness, 1.0); }},
      {"sharpness -0.2 is clamped to 0", [&] { SetRegistryString(HKEY_CURRENT_USER, wheel, L"dWindowSharpness", L"-0.2"); },
       [](const CSellanSettings& s) { EXPECT_DOUBLE_EQ(s.m_dWindowSharpness, 0.0); }},
      {"mouse-wheel values, point decimals under any locale",
       [&] {
         // Fractions are stored as text. A parser following a comma-decimal locale would stop at
         // the point and give 0 and 1 instead of 0.25 and 1.75.
         SetRegistryString(HKEY_CURRENT_USER, wheel, L"dWindowSharpness", L"0.25");
         SetRegistryString(HKEY_CURRENT_USER, wheel, L"dmmSculptRadius", L"1.75");
         SetRegistryDword(HKEY_CURRENT_USER, wheel, L"ivxSliceDepthAxial", 3);
       },
       [](const CSellanSettings& s) {
         EXPECT_DOUBLE_EQ(s.m_dWindowSharpness, 0.25);
         EXPECT_DOUBLE_EQ(s.m_dmmSculptRadius, 1.75);
         EXPECT_EQ(s.m_ivxSliceDepthAxial, 3);
       }},
      {"cursor style 8 with the device family's value 1 gives 2",
       [] {
         // A stored 8 is a request to look the style up: the family's value 1 leads to style 2,
         // and 0 to style 6.
         SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"eCursorViewStyle", 8);
         SetRegistryString(HKEY_CURRENT_USER, CSellanSettings::kDeviceFamilyKey, L"", L"1");
       },
       [](const CSellanSettings& s) {
         EXPECT_EQ(s.m_eCursorViewStyle, 2);
         EXPECT_TRUE(s.m_bCursorStyleFromDeviceFamily);
       }},
      {"cursor style 8 with the device family's value 0 gives 6",
       [] {
         SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"eCursorViewStyle", 8);
         SetRegistryString(HKEY_CURRENT_USER, CSellanSettings::kDeviceFamilyKey, L"", L"0");
       },
       [](const CSellanSettings& s) { EXPECT_EQ(s.m_eCursorViewStyle, 6); }},
      {"cursor style 8 with a family key but no value takes the fallback 1",
       [] {
         SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"eCursorViewStyle", 8);
         // Storing under another name creates the key but leaves the wanted value absent. That
         // separates a missing value, which counts as 1 and gives style 2, from a missing key,
         // which leaves 8 as in the next case.
         SetRegistryString(HKEY_CURRENT_USER, CSellanSettings::kDeviceFamilyKey, L"other", L"0");
       },
       [](const CSellanSettings& s) { EXPECT_EQ(s.m_eCursorViewStyle, 2); }},
      {"cursor style 8 without the family key stays 8",
       [] { SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"eCursorViewStyle", 8); },
       [](const CSellanSettings& s) {
         EXPECT_EQ(s.m_eCursorViewStyle, 8);
         // The flag follows the stored 8, not the success of the lookup, so it is set even though
         // no family key was found.
         EXPECT_TRUE(s.m_bCursorStyleFromDeviceFamily);
       }},
      {"cursor style 6 is its own", [] { SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"eCursorViewStyle", 6); },
       [](const CSellanSettings& s) {
         EXPECT_EQ(s.m_eCursorViewStyle, 6);
         // Style 6 can also result from a stored 8 with family value 0; the flag is what keeps the
         // two apart.
         EXPECT_FALSE(s.m_bCursorStyleFromDeviceFamily);
       }},
      {"sculpt key binding 2 becomes 0", [] { SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"iSculptKeyBind", 2); },
       [](const CSellanSettings& s) { EXPECT_EQ(s.m_iSculptKeyBind, 0); }},
      {"sculpt key binding 1 from the machine alone", [] { SetRegistryDword(HKEY_LOCAL_MACHINE, kUserSettings, L"iSculptKeyBind", 1); },
       [](const CSellanSettings& s) { EXPECT_EQ(s.m_iSculptKeyBind, 1); }},
      {"the user's DICOM folder format wins over the machine's",
       [] {
         SetRegistryString(HKEY_LOCAL_MACHINE, kUserSettings, L"strDICOMFolderDateFormat", L"M_%Y");
         SetRegistryString(HKEY_CURRENT_USER, kUserSettings, L"strDICOMFolderDateFormat", L"U_%Y");
       },
       [](const CSellanSettings& s) {
         EXPECT_EQ(s.m_strDICOMFolderDateFormat, L"U_%Y");
         // The default format stays the built-in one although both hives store another, so it must
         // not be taken from the loaded field.
         EXPECT_EQ(s.GetDefaultFileNameFormat(), L"{PATIENT.ID}_%Y%m%d%H%M%S");
       }},
      {"the machine's DICOM folder format alone, the user's key open",
       [] {
         SetRegistryString(HKEY_LOCAL_MACHINE, kUserSettings, L"strDICOMFolderDateFormat", L"M_%Y");
         // An unrelated value, stored so that the user's Settings key exists. Without that key the
         // machine's format would not be read either, as the last case shows.
         SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"iBinningLow", 0);
       },
       [](const CSellanSettings& s) { EXPECT_EQ(s.m_strDICOMFolderDateFormat, L"M_%Y"); }},
      {"negative nerve-canal slice thickness becomes 0",
       [] { SetRegistryString(HKEY_CURRENT_USER, kUserSettings, L"dmmMaxSliceThicknessForTube", L"-2.5"); },
       [](const CSellanSettings& s) { EXPECT_DOUBLE_EQ(s.m_dmmMaxSliceThicknessForTube, 0.0); }},
      {"additional log flags from the machine's Logs key",
       [] { SetRegistryDword(HKEY_LOCAL_MACHINE, CSellanSettings::kLogsKey, L"iAdditionalLog", 0x11); },
       [](const CSellanSettings& s) {
         EXPECT_EQ(s.m_iAdditionalLog, 0x11);
         EXPECT_TRUE(s.IsAdditionalLogEnabled(0));
       }},
      {"a value only in the 32-bit view is read",
       [] { SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Wow6432Node\\Halvex\\Orvella\\Settings", L"iBinningHigh", 3); },
       [](const CSellanSettings& s) { EXPECT_EQ(s.m_iBinningHigh, 3); }},
      {"colours and cursor ids as stored",
       [] {
         SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"crWindowBackground", 0x00FF8040);
         // The top bit is set, so this would turn negative if it passed through a signed int on
         // its way to a comparison.
         SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"dwMeasureCursorID", 0xFFFFFFF0u);
         SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"bSyncContrast", 0);
       },
       [](const CSellanSettings& s) {
         EXPECT_EQ(s.m_crWindowBackground, 0x00FF8040u);
         EXPECT_EQ(s.m_dwMeasureCursorID, 0xFFFFFFF0u);
         EXPECT_FALSE(s.m_bSyncContrast);
       }},
      {"without the user's Settings key its values keep their defaults, the others are read",
       [&] {
         SetRegistryDword(HKEY_LOCAL_MACHINE, kUserSettings, L"imm2AirwayColorScaleMax", 9);
         SetRegistryString(HKEY_LOCAL_MACHINE, kUserSettings, L"strDICOMFolderDateFormat", L"M_%Y");
         // Puts a sibling key under the user's hive, so that what is missing is the Settings key
         // itself and not the whole branch above it.
         SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Logs", L"unused", 0);
         SetRegistryString(HKEY_LOCAL_MACHINE, kUserSettings, L"strQuickStateSaveName", L"Q");
       },
       [](const CSellanSettings& s) {
         // The machine's 9 must not get through: this value depends on the user's key, so the
         // default 400 stays.
         EXPECT_EQ(s.m_imm2AirwayColorScaleMax, 400);
         EXPECT_EQ(s.m_strDICOMFolderDateFormat, L"{PATIENT.ID}_%Y%m%d%H%M%S") << "read only with the user's key";
         // Read from the machine although the user's key is missing, in contrast to the two values
         // above.
         EXPECT_EQ(s.m_strQuickStateSaveName, L"Q");
       }},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps the rows independent of each other. A device family key left by an earlier row, for
    // instance, would turn the expected style 8 into 2 or 6.
    orvtest::ScopedRegistry fresh;
    // Has to come before the record is constructed, since some values are read by the constructor
    // and not by the load.
    c.store();
    CSellanSettings s;
    s.LoadRegistrySettings();
    c.check(s);
  }
}

// Loads the same record twice, because a single load cannot tell "keeps the field" from "falls
// back to the default".
TEST_F(SellanSettingsTest, RejectedValuesKeepAnEarlierLoadAndAbsentValuesKeepFields) {
  SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"iBitDepthForDICOM", 16);
  CSellanSettings s;
  s.LoadRegistrySettings();
  // Fatal, because the later check means nothing unless the first load really took 16.
  ASSERT_EQ(s.m_iBitDepthForDICOM, 16);
  SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"iBitDepthForDICOM", 24);
  s.m_iBinningLow = 7;  // absent from the registry: kept
  s.LoadRegistrySettings();
  // The rejected 24 leaves the 16 of the first load; a reset to the default would show 8.
  EXPECT_EQ(s.m_iBitDepthForDICOM, 16);
  EXPECT_EQ(s.m_iBinningLow, 7);
}

// The document's carving and nerve-tracing values, each from its own registry value and rule.
TEST_F(SellanSettingsTest, ToolSettingsForTheDocument) {
  const std::wstring wheel = CSellanSettings::kMouseWheelKey;
  {
    // Checked in a scope of its own before anything is stored, so these are the defaults as they
    // reach the tool settings.
    CSellanSettings s;
    s.LoadRegistrySettings();
    const CToolSettings tools = s.ToolSettings();
    EXPECT_DOUBLE_EQ(tools.dmmCarveDiameter, 10.0);
    EXPECT_DOUBLE_EQ(tools.dmmCarveStep, 0.5);
    EXPECT_EQ(tools.iCarveTrigger, 0);
    EXPECT_DOUBLE_EQ(tools.dmmMaxSliceThicknessForTube, 1.0);
    EXPECT_DOUBLE_EQ(tools.dmmTubeRadiusStep, 0.5);
  }
  SetRegistryString(HKEY_CURRENT_USER, kUserSettings, L"fRavoCarverDiameterMM", L"12.5");
  // The two mouse-wheel radii get different numbers, since both default to 0.5: swapped fields
  // would go unnoticed with the defaults but show here as 0.75 against 0.25.
  SetRegistryString(HKEY_CURRENT_USER, wheel, L"dmmSculptRadius", L"0.75");
  SetRegistryString(HKEY_CURRENT_USER, wheel, L"dmmNerveCanalRadius", L"0.25");
  SetRegistryDword(HKEY_LOCAL_MACHINE, kUserSettings, L"iSculptKeyBind", 1);
  SetRegistryString(HKEY_LOCAL_MACHINE, kUserSettings, L"dmmMaxSliceThicknessForTube", L"2.5");
  CSellanSettings s;
  s.LoadRegistrySettings();
  CToolSettings tools = s.ToolSettings();
  EXPECT_DOUBLE_EQ(tools.dmmCarveDiameter, 12.5);
  EXPECT_DOUBLE_EQ(tools.dmmCarveStep, 0.75);
  EXPECT_EQ(tools.iCarveTrigger, 1);  // the machine's value without a user value
  EXPECT_DOUBLE_EQ(tools.dmmMaxSliceThicknessForTube, 2.5);
  EXPECT_DOUBLE_EQ(tools.dmmTubeRadiusStep, 0.25);
  // The user's values over the machine's, with their rules: a trigger of 2 and a negative
  // thickness.
  SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"iSculptKeyBind", 2);
  // The user's value is chosen first and its rule applied afterwards: -1 replaces the machine's
  // 2.5 and then becomes 0. Likewise the trigger 2 replaces the machine's 1 and becomes 0. A bad
  // user value does not bring the machine's back.
  SetRegistryString(HKEY_CURRENT_USER, kUserSettings, L"dmmMaxSliceThicknessForTube", L"-1");
  s.LoadRegistrySettings();
  // Asked for again because the earlier result is a separate object that the second load does not
  // change.
  tools = s.ToolSettings();
  EXPECT_EQ(tools.iCarveTrigger, 0);
  EXPECT_DOUBLE_EQ(tools.dmmMaxSliceThicknessForTube, 0.0);
}

// Checks the fields straight after construction, without a load, and then shows that a load leaves
// them alone.
TEST_F(SellanSettingsTest, ConstructorOnlyValues) {
  // Machine-only value: a user value is not seen.
  SetRegistryDword(HKEY_CURRENT_USER, kUserSettings, L"bShowVolumeHierarchy", 0);
  SetRegistryString(HKEY_CURRENT_USER, kUserSettings, L"dExtendedDicomRangeMultiplier", L"0.5");
  {
    CSellanSettings s;
    EXPECT_TRUE(s.m_bShowVolumeHierarchy);
    EXPECT_DOUBLE_EQ(s.m_dExtendedDicomRangeMultiplier, 1.0) << "below 1 becomes 1";
  }
  SetRegistryDword(HKEY_LOCAL_MACHINE, kUserSettings, L"bShowVolumeHierarchy", 0);
  SetRegistryString(HKEY_LOCAL_MACHINE, kUserSettings, L"dExtendedDicomRangeMultiplier", L"3.5");
  // Both hives now hold a multiplier and the user's 2.5 wins over 3.5, whereas the hierarchy flag
  // follows the machine alone.
  SetRegistryString(HKEY_CURRENT_USER, kUserSettings, L"dExtendedDicomRangeMultiplier", L"2.5");
  CSellanSettings s;
  EXPECT_FALSE(s.m_bShowVolumeHierarchy);
  EXPECT_DOUBLE_EQ(s.m_dExtendedDicomRangeMultiplier, 2.5);
  // The field already holds 2.5, but the getter answers 1 as long as bExtendDicomRange is not set.
  EXPECT_DOUBLE_EQ(s.GetDicomRangeMultiplier(), 1.0) << "the range is not extended";
  SetRegistryDword(HKEY_LOCAL_MACHINE, kUserSettings, L"bExtendDicomRange", 1);
  s.LoadRegistrySettings();
  EXPECT_DOUBLE_EQ(s.GetDicomRangeMultiplier(), 1.0) << "loading does not read the constructor's values";
  // A record constructed after the store sees the extension flag, so the getter now passes on the
  // 2.5.
  EXPECT_DOUBLE_EQ(CSellanSettings().GetDicomRangeMultiplier(), 2.5);
}

TEST_F(SellanSettingsTest, QuickSaveNameTemplateAndSculptKeySetter) {
  CSellanSettings s;
  std::tm at{};  // 15 November 2022, 10:59:48
  // std::tm counts years from 1900 and months from 0, so 122 and 10 stand for 2022 and November.
  at.tm_year = 122;
  at.tm_mon = 10;
  at.tm_mday = 15;
  at.tm_hour = 10;
  at.tm_min = 59;
  at.tm_sec = 48;
  s.m_strQuickStateSaveName = L"Scan_{now14}";
  EXPECT_EQ(s.ExpandFileNameTemplate(at), L"Scan_20221115105948");
  // Two complete placeholders and an unclosed one: both complete ones are replaced, and the tail
  // without its brace is copied as it is.
  s.m_strQuickStateSaveName = L"{now14}-{now14}{now1";
  EXPECT_EQ(s.ExpandFileNameTemplate(at), L"20221115105948-20221115105948{now1");
  std::tm early{};  // 2 January 2001, 03:04:05: every field keeps its zeros
  // The month is left at 0, which is January and has to print as 01. The template is still the one
  // set above.
  early.tm_year = 101;
  early.tm_mday = 2;
  early.tm_hour = 3;
  early.tm_min = 4;
  early.tm_sec = 5;
  EXPECT_EQ(s.ExpandFileNameTemplate(early), L"20010102030405-20010102030405{now1");
  s.m_strQuickStateSaveName = L"A{now14}";
  const std::wstring now = s.ExpandFileNameTemplate();
  // The current time cannot be compared exactly, so the shape is checked: the letter A and 14
  // digits make 15 characters. Fatal, since the next check relies on that length.
  ASSERT_EQ(now.size(), 15u);
  // The search starts at index 1 to skip the A; npos means that nothing but digits follows.
  EXPECT_EQ(now.find_first_not_of(L"0123456789", 1), std::wstring::npos) << std::string(now.begin(), now.end());
  s.m_strQuickStateSaveName.clear();
  EXPECT_EQ(s.ExpandFileNameTemplate(at), L"");

  // The setter applies the same rule as the load: 1 is kept, while 2 and -1 become 0.
  for (const auto& [value, stored] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 0}, {-1, 0}}) {
    s.SetSculptKeyBind(value);
    EXPECT_EQ(s.m_iSculptKeyBind, stored) << value;
  }
}

TEST_F(SellanSettingsTest, MagnifierRadiusFollowsTheScreenSource) {
  // Heights are divided by 6.25 and cut down: 768 gives 122.88 and so 122, while 1000 and 1200
  // divide evenly into 160 and 192. A height of 0 gives radius 0, with no minimum put in its
  // place.
  for (const auto& [height, radius] : std::vector<std::pair<int, int>>{{1080, 172}, {1000, 160}, {1200, 192}, {768, 122}, {0, 0}}) {
    // The height is copied into the lambda because the static source keeps it beyond this pass of
    // the loop, until the next one or TearDown replaces it.
    CSellanSettings::SetScreenHeightSource([h = height] { return h; });
    // A new record for each height, so that a radius from the pass before cannot be mistaken for
    // this one's.
    CSellanSettings s;
    s.LoadRegistrySettings();
    EXPECT_EQ(s.m_iMagnifyRadius, radius) << height;
  }
}

}  // namespace
