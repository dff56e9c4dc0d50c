// Per-view image records: thickness rounding, registry defaults and limits, state elements (against
// an ElementTree generator of the child lists) and property rows.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Registry/RegistryEx.h"
#include "viewer/panels/controls/CustomItemChilds.h"
#include "viewer/panels/controls/XTPPropertyGridItemSizeF.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/uikit/PropertyGrid.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/imagedata/AxialImageData.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/PanoramaImageData.h"
#include "viewer/imagedata/RavoImageData.h"
#include "viewer/imagedata/XYZImageData.h"

namespace imagedatatest {

// Holds the precision flag. The tests write it under both HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER
// to show which of the two wins.
constexpr wchar_t kSettings[] = L"SOFTWARE\\Halvex\\Orvella\\Settings";
// The key handed to the load and store calls. The XYZ link flag does not live here but under
// Images\XYZ, so tests that need it write that path separately.
constexpr wchar_t kImages[] = L"SOFTWARE\\Halvex\\Orvella\\Images\\Test";

class ImageDataFixture : public ::testing::Test {
 protected:
  // The viewer globals are shared by the whole process, and the precision flag is cached with
  // them. Without a reset on both sides, a test would see the voxel size, extent or flag left by
  // the one before.
  void SetUp() override { ResetViewerGlobals(); }
  void TearDown() override { ResetViewerGlobals(); }
  static void WriteDword(plat::HKEY root, const wchar_t* key, const wchar_t* name, int value) {
    CRegistryEx(root, key, 1).WriteInt(name, value);
  }
  static void WriteText(const wchar_t* name, const std::wstring& value) {
    CRegistryEx(HKEY_CURRENT_USER, kImages, 1).WriteStringValue(name, value);
  }
  static std::wstring ReadText(const wchar_t* name) {
    // The fallback text keeps an absent value apart from one that is present but empty.
    return CRegistryEx(HKEY_CURRENT_USER, kImages).ReadString(name, L"<missing>");
  }
  // As a member it is built before SetUp and destroyed after TearDown, so both resets of the
  // globals run while it exists.
  orvtest::ScopedRegistry m_registry;
};

// With the flag on, a thickness is rounded to the nearest whole number of 0.125 mm voxels. 0.3 is
// 2.4 voxels and becomes 2, or 0.25; 0.1 is 0.8 voxels and becomes 1, or 0.125. A machine value
// that is present decides alone, even when it is 0; the user value counts only when the machine
// has none.
TEST_F(ImageDataFixture, ThicknessSnapsToVoxelsOnlyWithThePrecisionFlag) {
  const struct {
    const char* name;
    int machine, user;  // -1: value absent
    double value, expected;
    bool bEnabled;
  } kCases[] = {
      {"flag absent", -1, -1, 0.3, 0.3, false},
      {"user flag alone", -1, 1, 0.3, 0.25, true},
      {"machine flag alone", 1, -1, 0.3, 0.25, true},
      {"machine off over user on", 0, 1, 0.3, 0.3, false},
      {"machine on over user off", 1, 0, 0.1, 0.125, true},
      {"whole voxels", 1, -1, 1.0, 1.0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case needs a registry of its own: "machine flag alone" follows a case that wrote the
    // user flag, and that value has to be gone by then.
    orvtest::ScopedRegistry registry;
    ResetViewerGlobals();  // the flag is read once per process; Reset forgets it
    // Only -1 skips the write. A 0 is stored as an explicit "off", which the case "machine off
    // over user on" depends on.
    if (c.machine >= 0) WriteDword(HKEY_LOCAL_MACHINE, kSettings, L"bEnablePrecisionThicknessValues", c.machine);
    if (c.user >= 0) WriteDword(HKEY_CURRENT_USER, kSettings, L"bEnablePrecisionThicknessValues", c.user);
    // Built and used only after the writes, because the first query of the flag fixes the answer
    // until the next reset.
    CAxialImageData axial;
    // SetThickness returns the thickness after rounding, so the call itself gives the value to
    // compare.
    EXPECT_DOUBLE_EQ(axial.SetThickness(c.value), c.expected);
    EXPECT_EQ(IsPrecisionThicknessEnabled(), c.bEnabled ? TRUE : FALSE);
  }
  // Read once: a later change of the registry does not count.
  ResetViewerGlobals();
  // The registries of the cases ended with the loop, so this query finds no flag. It is also the
  // query that fixes the answer at FALSE for the lines below.
  EXPECT_FALSE(IsPrecisionThicknessEnabled());
  WriteDword(HKEY_LOCAL_MACHINE, kSettings, L"bEnablePrecisionThicknessValues", 1);
  EXPECT_FALSE(IsPrecisionThicknessEnabled());
  // The second argument is the voxel size to round to. With the flag on, the same call would have
  // to give 0.25.
  EXPECT_DOUBLE_EQ(RoundThicknessValue(0.3, 0.125), 0.3);
}

// Lengths read from the registry are brought into the range from one voxel to the largest extent,
// here 0.125 to 250 mm, instead of being rejected. A value inside the range, such as the thickness
// 2.5, passes unchanged.
TEST_F(ImageDataFixture, RegistryValuesAreLimitedToTheVolume) {
  WriteText(L"dWidthMM", L"400.0");
  WriteText(L"dHeightMM", L"0.01");
  WriteText(L"dInterval", L"0");
  WriteText(L"fThickness", L"2.5000000");
  CCrossSectionImageData crossSection;
  crossSection.LoadRegistrySettings(HKEY_CURRENT_USER, kImages);
  EXPECT_DOUBLE_EQ(crossSection.GetWidthMM(), 250.0);  // the largest extent
  EXPECT_DOUBLE_EQ(crossSection.GetHeightMM(), 0.125);  // one voxel
  EXPECT_DOUBLE_EQ(crossSection.GetInterval(), 0.125);
  EXPECT_DOUBLE_EQ(crossSection.GetThickness(), 2.5);
  // No row count was written to the key, so 2 is what the record holds without one.
  EXPECT_EQ(crossSection.GetRows(), 2);

  // A missing key leaves what Initialize set.
  CPanoramaImageData panorama;
  // Any value other than 8 would do here. The load has to discard it, which shows that loading
  // returns the record to its defaults before it looks at the key.
  panorama.SetThickness(3);
  panorama.LoadRegistrySettings(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images\\Missing");
  EXPECT_DOUBLE_EQ(panorama.GetThickness(), 8.0);
  // The ruler flag: HKCU over HKLM under the same subkey.
  WriteDword(HKEY_LOCAL_MACHINE, kImages, L"bScaleRulerToCrossSections", 1);
  // The flag exists only under HKEY_LOCAL_MACHINE at this point, yet the load is given
  // HKEY_CURRENT_USER, so the machine value must be found as the fallback.
  panorama.LoadRegistrySettings(HKEY_CURRENT_USER, kImages);
  EXPECT_TRUE(panorama.IsRulerScaledToCrossSections());
  // An explicit 0 for the user beats the machine's 1; a user value that is merely absent would
  // not.
  WriteDword(HKEY_CURRENT_USER, kImages, L"bScaleRulerToCrossSections", 0);
  panorama.LoadRegistrySettings(HKEY_CURRENT_USER, kImages);
  EXPECT_FALSE(panorama.IsRulerScaledToCrossSections());
}

// Each case writes one value, loads the record and reads one field back. Values past a limit come
// back as that limit, and the last case shows that 0.25, inside the range, is left alone.
TEST_F(ImageDataFixture, VolumeRenderingRegistryLimits) {
  const struct {
    const wchar_t* name;
    const wchar_t* text;  // REG_SZ when set, else the DWORD
    int dword;
    // Exactly one of the two member pointers is set in each case, matching the type of the field.
    // The check below uses pDouble when it is set and pInt otherwise.
    double CRavoImageData::*pDouble;
    int CRavoImageData::*pInt;
    double expected;
  } kCases[] = {
      {L"dCastingStep", L"0", 0, &CRavoImageData::dCastingStep, nullptr, 0.0001},
      {L"dCastingTerminationValue", L"1", 0, &CRavoImageData::dCastingTerminationValue, nullptr, 0.9999},
      {L"dCastingTerminationValue", L"-3", 0, &CRavoImageData::dCastingTerminationValue, nullptr, 0.0001},
      {L"iBinningHigh", nullptr, 5, nullptr, &CRavoImageData::iBinningHigh, 3},
      {L"iBinningLow", nullptr, -2, nullptr, &CRavoImageData::iBinningLow, 0},
      {L"dFOVAngleDegrees", L"200", 0, &CRavoImageData::dFOVAngleDegrees, nullptr, 180},
      {L"dFOVAngleDegrees", L"0.5", 0, &CRavoImageData::dFOVAngleDegrees, nullptr, 1},
      {L"iImageQuality", nullptr, 20, nullptr, &CRavoImageData::iImageQuality, 10},
      {L"iImageQuality", nullptr, 1, nullptr, &CRavoImageData::iImageQuality, 4},
      {L"dLightBlendingWeight", L"1.5", 0, &CRavoImageData::dLightBlendingWeight, nullptr, 1},
      {L"dLightAttenuation", L"5000", 0, &CRavoImageData::dLightAttenuation, nullptr, 1000},
      {L"dOverlayOpacity", L"-1", 0, &CRavoImageData::dOverlayOpacity, nullptr, 0},
      {L"dCastingStep", L"0.25", 0, &CRavoImageData::dCastingStep, nullptr, 0.25},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(orvtest::Narrow(c.name) + " " + (c.text ? orvtest::Narrow(c.text) : std::to_string(c.dword)));
    // A fresh registry leaves only the value of this case present, so the other fields load
    // without influence from earlier cases.
    orvtest::ScopedRegistry registry;
    if (c.text)
      WriteText(c.name, c.text);
    else
      WriteDword(HKEY_CURRENT_USER, kImages, c.name, c.dword);
    CRavoImageData ravo;
    // Made nonzero beforehand so that the 0 checked below can only come from the load.
    ravo.iCastingChanged = 1;
    ravo.LoadRegistrySettings(HKEY_CURRENT_USER, kImages);
    // The conditional has the common type double, so an int field is converted before the
    // comparison and small integers compare exactly.
    EXPECT_DOUBLE_EQ(c.pDouble ? ravo.*c.pDouble : ravo.*c.pInt, c.expected);
    EXPECT_EQ(ravo.iCastingChanged, 0);
  }
}

// The first half uses a record whose three thicknesses are linked, the second one whose
// thicknesses are apart. Both use the key kImages, so what the first stores is what the second
// finds there.
TEST_F(ImageDataFixture, LinkedXYZThicknessesAreWrittenAsZ) {
  CXYZImageData xyz;
  ASSERT_TRUE(xyz.IsThicknessLinked());
  xyz.SetThickness(2.5);
  xyz.SetThicknessX(4.0);  // linked: all three
  EXPECT_DOUBLE_EQ(xyz.GetThickness(), 4.0);
  EXPECT_DOUBLE_EQ(xyz.GetThicknessY(), 4.0);
  xyz.StoreRegistrySettings(HKEY_CURRENT_USER, kImages);
  // The exact text matters, not just the number: fThickness is written with 7 decimals, the X and
  // Y values with 15.
  EXPECT_EQ(ReadText(L"fThickness"), L"4.0000000");
  EXPECT_EQ(ReadText(L"fThicknessX"), L"4.000000000000000");
  EXPECT_EQ(ReadText(L"fThicknessY"), L"4.000000000000000");
  const std::wstring xml = xyz.WriteXML(L"XYZ_STATUS");
  // Only the presence of each child is checked here. The order of the children is covered by the
  // comparison in StateElementsFollowTheChildLists.
  for (const wchar_t* child : {L"<fThickness>4</fThickness>", L"<fThicknessY>4</fThicknessY>", L"<fThicknessX>4</fThicknessX>"})
    EXPECT_NE(xml.find(child), std::wstring::npos) << orvtest::Narrow(child);

  // Not linked: each its own, from the registry and the XML.
  WriteDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images\\XYZ", L"bLinkXYZThickness", 0);
  // Built after the link flag is written; the record above was built without the flag and is
  // linked.
  CXYZImageData apart;
  ASSERT_FALSE(apart.IsThicknessLinked());
  WriteText(L"fThicknessX", L"1.5");
  WriteText(L"fThicknessY", L"-2");
  apart.LoadRegistrySettings(HKEY_CURRENT_USER, kImages);
  EXPECT_DOUBLE_EQ(apart.GetThicknessX(), 1.5);
  // A thickness has the lower limit 0, unlike the width, height and interval of a cross-section,
  // which stop at one voxel.
  EXPECT_DOUBLE_EQ(apart.GetThicknessY(), 0.0);
  // This test wrote no fThickness by hand. The 4 is the one the linked record stored under the
  // same key above.
  EXPECT_DOUBLE_EQ(apart.GetThickness(), 4.0);
}

// Each record writes its element, and a script builds the same element from the class name, the
// element name and a list of values. The two must agree, so a child added, dropped or moved in a
// record needs the same change in the script and in the list given here.
TEST_F(ImageDataFixture, StateElementsFollowTheChildLists) {
  ORVTEST_REQUIRE_PYTHON("xml.etree.ElementTree");
  const std::filesystem::path dir = orvtest::MakeTempDir("elements");
  // The values are positional and must follow the order of the children. For the XYZ record that
  // puts Y before X: 3, 0.5, 1.25 are the thickness, then Y, then X.
  const auto check = [&](const char* cls, const std::wstring& name, const std::wstring& written,
                         const std::vector<double>& values) {
    SCOPED_TRACE(cls);
    {
      // The inner block ends the life of the stream, so the text is flushed and the file closed
      // before the script opens it.
      std::ofstream out(dir / "written.xml", std::ios::binary);
      out << orvtest::Narrow(written);
    }
    std::string args;
    // Seventeen significant digits carry a double through text without loss. With fewer, the
    // script could start from a slightly different number.
    for (double v : values) args += " " + plat::FormatText("%.17g", v);
    std::string out;
    // A failed ASSERT leaves only this lambda, so the checks of the remaining records still run.
    // Error output is merged into the captured text and shown with the failure.
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                      orvtest::Quote(orvtest::Script("image_data_elements.py")) + " " + cls + " " +
                                      orvtest::Narrow(name) + " " + orvtest::Quote(dir / "written.xml") + args +
                                      " 2>&1",
                                  &out),
              0)
        << out;
    EXPECT_EQ(out, "same\n");
  };
  CPanoramaImageData panorama;
  panorama.SetThickness(12.345678);
  panorama.SetScale(2);
  panorama.SetRulerPosition(3);
  check("CImageData", L"PANORAMA_STATUS", panorama.WriteXML(L"PANORAMA_STATUS"), {12.345678, 2, 3});
  CAxialImageData axial;
  axial.SetAttitudeLocked(FALSE);
  // Stays 0.3 because no precision flag is set in this test; with the flag it would be written as
  // 0.25.
  axial.SetThickness(0.3);
  check("CAxialImageData", L"AXIAL_STATUS", axial.WriteXML(L"AXIAL_STATUS"), {0.3, 1, 1, 0});
  // Has to come before the record is built. With the thicknesses linked, the three calls below
  // would overwrite one another.
  WriteDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images\\XYZ", L"bLinkXYZThickness", 0);
  CXYZImageData xyz;
  xyz.SetThickness(3);
  xyz.SetThicknessX(1.25);
  xyz.SetThicknessY(0.5);
  check("CXYZImageData", L"XYZ_STATUS", xyz.WriteXML(L"XYZ_STATUS"), {3, 0.5, 1.25, 1, 1, 0, 0, 0});
  CRavoImageData ravo;
  ravo.crBackground = 0x123456;
  ravo.dCastingTerminationValue = 0.0625;
  ravo.eCutMode = 2;
  ravo.bRemoveArtifactsBottom = TRUE;
  ravo.iSurfaceThicknessTop = 7;
  // The last five values are the children from enumRenderingMethod on, among them the image
  // quality 9 and the background 0x123456. Colours travel as doubles, which hold 24-bit integers
  // exactly.
  check("CRavoImageData", L"RAVO", ravo.WriteXML(L"RAVO"),
        {0, 2, 0.5, 0.0625, 1, 50, 1, 0, 0, 7, 0.85, 7, 0, 0, 0, 1, 0, 2, 1, 0.25, 0, 9, 0x123456, 1, 0x7F7F7F});
}

// Shows what each record does with a missing child: some fields take a fixed value, others keep
// what they had. It also shows which limits apply when a state is read rather than the registry.
TEST_F(ImageDataFixture, ReadingStateElements) {
  // An axial element without the lock flag stays locked; an explicit FALSE unlocks.
  CAxialImageData axial;
  axial.ReadXML(L"<AXIAL_STATUS><fThickness>2</fThickness><fImageScale>3</fImageScale></AXIAL_STATUS>");
  EXPECT_TRUE(axial.IsAttitudeLocked());
  EXPECT_DOUBLE_EQ(axial.GetThickness(), 2.0);
  EXPECT_DOUBLE_EQ(axial.GetScale(), 3.0);
  EXPECT_EQ(axial.GetRulerPosition(), 0);  // missing: 0
  // The element is called A here and is still read, so the reader does not depend on the name of
  // the outer element.
  axial.ReadXML(L"<A><bAttitudeLocked>false</bAttitudeLocked></A>");
  EXPECT_FALSE(axial.IsAttitudeLocked());

  // A volume-rendering element without its last five children keeps them.
  CRavoImageData ravo;
  // These five fields are given values first so that the shortened element can be seen to leave
  // them alone. The quality 7, for instance, differs from the 9 that the written record carries.
  ravo.uiRenderingMethod = 2;
  ravo.iImageQuality = 7;
  ravo.crBackground = 0x102030;
  ravo.uiOrientationIndicatorPos = 3;
  ravo.crOrientationIndicator = 0x405060;
  CRavoImageData written;
  written.dFOVAngleDegrees = 500;  // no limit on reading
  std::wstring text = written.WriteXML(L"RAVO");
  // Cuts the text just before the first of the last five children and closes the element again.
  // This relies on enumRenderingMethod being the first of them in the written order.
  text = text.substr(0, text.find(L"<enumRenderingMethod>")) + L"</RAVO>";
  ravo.ReadXML(text);
  EXPECT_EQ(ravo.uiRenderingMethod, 2u);
  EXPECT_EQ(ravo.iImageQuality, 7);
  EXPECT_EQ(ravo.crBackground, 0x102030u);
  EXPECT_EQ(ravo.uiOrientationIndicatorPos, 3u);
  EXPECT_EQ(ravo.crOrientationIndicator, 0x405060u);
  EXPECT_DOUBLE_EQ(ravo.dFOVAngleDegrees, 500);
  // The full element now replaces the quality 7 with 9, which shows that the earlier values
  // survived because their children were absent.
  ravo.ReadXML(written.WriteXML(L"RAVO"));
  EXPECT_EQ(ravo.iImageQuality, 9);

  // The casting step of a state keeps the registry's lower limit: a vanishing, negative or missing
  // step, or one that is not a number, reads as 0.0001.
  for (const auto& [step, expected] : {std::pair{L"0.25", 0.25}, {L"1e-30", 0.0001}, {L"0", 0.0001}, {L"-2", 0.0001},
                                      {L"nan", 0.0001}, {L"", 0.0001}}) {
    SCOPED_TRACE(orvtest::Narrow(step));
    ravo.ReadXML(std::wstring(L"<RAVO><iBinningHigh>0</iBinningHigh><iBinningLow>2</iBinningLow><dCastingStep>") + step +
                 L"</dCastingStep></RAVO>");
    // A NaN compares false with any bound, so it needs handling of its own to end at the limit; a
    // plain "less than" test would let it through.
    EXPECT_DOUBLE_EQ(ravo.dCastingStep, expected);
  }

  // Cross-section state: version 1 takes the lengths from "value", others from the text.
  const std::wstring state =
      L"<XSECTION><enumRulerPosition>4</enumRulerPosition><fWidth value=\"35\">20</fWidth>"
      L"<fInterval value=\"0\">3</fInterval></XSECTION>";
  CCrossSectionImageData crossSection;
  // Version 1 takes 35 and 0 from the attributes, and the 0 is then raised to one voxel, 0.125.
  // The texts 20 and 3 are ignored.
  crossSection.ReadStateXML(state, 1);
  EXPECT_DOUBLE_EQ(crossSection.GetWidthMM(), 35.0);
  EXPECT_DOUBLE_EQ(crossSection.GetInterval(), 0.125);
  EXPECT_DOUBLE_EQ(crossSection.GetHeightMM(), 250.0);  // absent: unchanged
  EXPECT_EQ(crossSection.GetRulerPosition(), 4);
  // The same element under version 9 gives 20 and 3 from the texts, so the version alone decides
  // which number counts.
  crossSection.ReadStateXML(state, 9);
  EXPECT_DOUBLE_EQ(crossSection.GetWidthMM(), 20.0);
  EXPECT_DOUBLE_EQ(crossSection.GetInterval(), 3.0);
  const std::wstring interval = crossSection.WriteIntervalXML(L"XSECTION_INTERVAL");
  EXPECT_NE(interval.find(L"<fInterval>3</fInterval>"), std::wstring::npos);
  // With FALSE the state is written without the interval, which WriteIntervalXML can write as an
  // element of its own.
  EXPECT_EQ(crossSection.WriteStateXML(L"X", FALSE).find(L"fInterval"), std::wstring::npos);
}

// Sizes of a saved state stay within one voxel and the volume's largest extent, a scale within 1
// and 4 (1 when missing): out-of-range numbers never reach the integer pixel sizes.
TEST_F(ImageDataFixture, StateSizesAreBoundedByTheVolume) {
  // Set before any record is built, and different from the defaults, so the limits 0.25 and 100
  // can only come from these globals. TearDown puts them back.
  ViewerGlobals().dVoxelsPerMM = 4;  // 0.25 mm voxels
  ViewerGlobals().dLargestExtentMM = 100;
  const struct {
    const wchar_t* state;
    double width, height, interval, thickness, scale;
  } kCases[] = {
      {L"<X><fWidth>1e12</fWidth><fHeight>-5</fHeight><fInterval>nan</fInterval><fThickness>1e30</fThickness>"
       L"<fImageScale>1e30</fImageScale></X>",
       100, 0.25, 0.25, 100, 4},
      {L"<X><fWidth>20</fWidth><fHeight>30</fHeight><fInterval>2</fInterval><fThickness>-1</fThickness>"
       L"<fImageScale>0.5</fImageScale></X>",
       20, 30, 2, 0, 1},
      {L"<X><fWidth>0</fWidth></X>", 0.25, 30, 2, 0, 1},
  };
  // One record serves all cases, so their order matters. The third gives only a width, and its
  // height 30 and interval 2 are those left by the second; its scale goes to 1 because a missing
  // scale does not keep the old value.
  CCrossSectionImageData crossSection;
  for (const auto& c : kCases) {
    SCOPED_TRACE(orvtest::Narrow(c.state));
    crossSection.ReadStateXML(c.state, 9);
    EXPECT_DOUBLE_EQ(crossSection.GetWidthMM(), c.width);
    EXPECT_DOUBLE_EQ(crossSection.GetHeightMM(), c.height);
    EXPECT_DOUBLE_EQ(crossSection.GetInterval(), c.interval);
    // The thickness is checked only from above, with a little room for rounding.
    EXPECT_LE(crossSection.GetThickness(), c.thickness + 1e-9);
    EXPECT_DOUBLE_EQ(crossSection.GetScale(), c.scale);
  }
  CAxialImageData axial;
  axial.ReadXML(L"<A><fThickness>1e30</fThickness><fImageScale>1e30</fImageScale></A>");
  EXPECT_LE(axial.GetThickness(), 100.0);
  EXPECT_DOUBLE_EQ(axial.GetScale(), 4.0);
  axial.ReadXML(L"<A></A>");
  EXPECT_DOUBLE_EQ(axial.GetScale(), 1.0);
}

// Returns the ids in the order of the rows, so comparing the result checks the order as well as
// the set.
std::vector<UINT> RowIds(const CXTPPropertyGridItem& category) {
  std::vector<UINT> ids;
  for (int i = 0; i < category.GetChildCount(); ++i) ids.push_back(category.GetChild(i)->GetID());
  return ids;
}

// Looks at direct children only and returns nullptr when none has the id. Rows nested deeper, such
// as the margins under 631, are reached through their parent.
CXTPPropertyGridItem* Row(const CXTPPropertyGridItem& category, UINT nID) {
  for (int i = 0; i < category.GetChildCount(); ++i)
    if (category.GetChild(i)->GetID() == nID) return category.GetChild(i);
  return nullptr;
}

// An edit is played in two steps: the row gets a text, then the record is told that the row
// changed. The record takes the value over and, for sizes and thickness, writes the accepted value
// back into the row.
TEST_F(ImageDataFixture, PropertyRowsShowAndTakeTheValues) {
  CCrossSectionImageData crossSection;
  CXTPPropertyGridItemCategory category(L"Cross-section");
  crossSection.FillPropertyGrid(&category);
  EXPECT_EQ(RowIds(category), (std::vector<UINT>{499, 500, 529, 497, 498}));
  EXPECT_EQ(Row(category, 499)->GetCaption(), L"Thickness [mm]");
  EXPECT_EQ(Row(category, 499)->GetValue(), L"1.000");
  EXPECT_EQ(Row(category, 500)->GetValue(), L"100%");
  EXPECT_EQ(Row(category, 529)->GetValue(), L"Bottom Left");

  // The size row holds width and height as child items. Both are edited first and the parent row
  // is passed on once.
  auto* dimensions = dynamic_cast<CXTPPropertyGridItemSizeF*>(Row(category, 497));
  ASSERT_NE(dimensions, nullptr);
  dimensions->GetWidthItem()->SetValue(L"300");
  dimensions->GetHeightItem()->SetValue(L"0.05");
  crossSection.OnPropertyItemChanged(dimensions);
  EXPECT_DOUBLE_EQ(crossSection.GetWidthMM(), 250.0);
  EXPECT_DOUBLE_EQ(crossSection.GetHeightMM(), 0.125);
  // The row itself must show the limited sizes, not the 300 and 0.05 that were typed.
  EXPECT_EQ(dimensions->GetSize(), (std::pair<double, double>{250.0, 0.125}));
  Row(category, 500)->SetValue(L"300%");
  crossSection.OnPropertyItemChanged(Row(category, 500));
  EXPECT_DOUBLE_EQ(crossSection.GetScale(), 3.0);
  Row(category, 529)->SetValue(L"Hide");
  crossSection.OnPropertyItemChanged(Row(category, 529));
  EXPECT_EQ(crossSection.GetRulerPosition(), 0);
  // The thickness row takes 0 to the largest extent (250 mm before a volume is loaded).
  struct Entry {
    const wchar_t* text;
    double thickness;
  };
  // The entries run in order on one record. A thickness out of range is refused, not limited: -4
  // and 250.5 leave the initial 1, and 1e9 leaves the 250 accepted just before it.
  for (const Entry& e : {Entry{L"-4", 1.0}, Entry{L"250.5", 1.0}, Entry{L"0", 0.0}, Entry{L"250", 250.0},
                         Entry{L"1e9", 250.0}}) {
    SCOPED_TRACE(plat::ToUtf8(e.text));
    Row(category, 499)->SetValue(e.text);
    crossSection.OnPropertyItemChanged(Row(category, 499));
    EXPECT_DOUBLE_EQ(crossSection.GetThickness(), e.thickness);
    // After a refusal the row shows the thickness still in force instead of the rejected text.
    EXPECT_EQ(Row(category, 499)->GetValue(), plat::FormatText(L"%.3f", e.thickness));
  }
  ViewerGlobals().dLargestExtentMM = 20.25;
  CXTPPropertyGridItemCategory small(L"Cross-section");
  crossSection.FillPropertyGrid(&small);
  // The record still holds 250, now above the new extent. 21 and 20.5 exceed 20.25 and are
  // refused, so the old value stays until 20 is accepted.
  for (const Entry& e : {Entry{L"21", 250.0}, Entry{L"20.5", 250.0}, Entry{L"20", 20.0}}) {
    SCOPED_TRACE(plat::ToUtf8(e.text));
    Row(small, 499)->SetValue(e.text);
    crossSection.OnPropertyItemChanged(Row(small, 499));
    EXPECT_DOUBLE_EQ(crossSection.GetThickness(), e.thickness);
  }
  ViewerGlobals().dLargestExtentMM = 250.0;
  crossSection.RefreshPropertyGrid(&category);
  EXPECT_EQ(Row(category, 500)->GetValue(), L"300%");

  // The panorama's check row shows the opposite of the ruler flag.
  CPanoramaImageData panorama;
  CXTPPropertyGridItemCategory panoramaRows(L"Panorama");
  panorama.FillPropertyGrid(&panoramaRows);
  EXPECT_EQ(RowIds(panoramaRows), (std::vector<UINT>{499, 500, 529, 342}));
  EXPECT_EQ(Row(panoramaRows, 342)->GetValue(), L"True");
  // The row is the inverse of the flag, so choosing False has to switch the ruler scaling on.
  Row(panoramaRows, 342)->SetValue(L"False");
  panorama.OnPropertyItemChanged(Row(panoramaRows, 342));
  EXPECT_TRUE(panorama.IsRulerScaledToCrossSections());

  // XYZ apart: one three-value thickness row, and the margins in their category.
  WriteDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images\\XYZ", L"bLinkXYZThickness", 0);
  CXYZImageData xyz;
  CXTPPropertyGridItemCategory xyzRows(L"XYZ");
  xyz.FillPropertyGrid(&xyzRows);
  EXPECT_EQ(RowIds(xyzRows), (std::vector<UINT>{499, 500, 529, 631}));
  auto* thickness = dynamic_cast<CCustomItemChilds*>(Row(xyzRows, 499));
  ASSERT_NE(thickness, nullptr);
  EXPECT_EQ(thickness->GetValue(), L"1.000 x 1.000 x 1.000");
  // The pads stand for X, Y and the plain thickness, in that order. Unlike the single thickness
  // row, which refuses a negative entry, this one turns -1 into 0.
  for (int i = 0; i < 3; ++i) thickness->GetPad(i)->SetValue(i == 0 ? L"2" : i == 1 ? L"3" : L"-1");
  xyz.OnPropertyItemChanged(thickness);
  EXPECT_DOUBLE_EQ(xyz.GetThicknessX(), 2.0);
  EXPECT_DOUBLE_EQ(xyz.GetThicknessY(), 3.0);
  EXPECT_DOUBLE_EQ(xyz.GetThickness(), 0.0);
  CXTPPropertyGridItem* margins = Row(xyzRows, 631);
  ASSERT_EQ(RowIds(*margins), (std::vector<UINT>{632, 633, 634}));
  margins->GetChild(2)->SetValue(L"-5");
  // Here the changed child is passed, not the margins row that holds it. The third child is the
  // side margin and the first the top one; a negative margin becomes 0.
  xyz.OnPropertyItemChanged(margins->GetChild(2));
  EXPECT_DOUBLE_EQ(xyz.GetArtifactCorrectionSide(), 0.0);
  margins->GetChild(0)->SetValue(L"2.5");
  xyz.OnPropertyItemChanged(margins->GetChild(0));
  EXPECT_DOUBLE_EQ(xyz.GetArtifactCorrectionTop(), 2.5);
}

}  // namespace imagedatatest
