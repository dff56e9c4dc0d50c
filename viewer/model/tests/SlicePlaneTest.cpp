/*
 * Checks a slice plane's defaults, XML form, equality, coincidence test, rescaling and coordinate
 * mappings. Expected values are literals worked out by hand or answers of a Python script, which
 * receives either a written XML file or rows of numbers. Several tests start from
 * SlicePlaneSample, whose values are far from those SetDefault gives, so a field that is lost or
 * left alone shows up. The coincidence factor is shared by all planes in the process, so the tests
 * that change it run in the SlicePlaneCoincidence fixture, which puts it back to 0.5.
 */
#include "viewer/model/SlicePlane.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ReferenceRows.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"

namespace {

// The same path is used under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, so that
// FactorFromTheRegistry can show which of the two wins.
const wchar_t kSlicePlaneSettingsKey[] = L"SOFTWARE\\Halvex\\Orvella\\Settings";

// One script serves two modes, chosen by the word after its path: "children" lists the elements of
// an XML file, "mappings" answers rows of numbers.
std::string SlicePlaneReference() {
  return orvtest::Script("model_reference.py");
}

// A plane with no field at its default.
C3DSlicePlane SlicePlaneSample() {
  C3DSlicePlane p;
  // Normal and vertical are unit vectors at right angles: 0.6 x 0.8 - 0.8 x 0.6 = 0.
  p.vectNormal = {0, 0.6, 0.8};
  p.vectCenter = {100.5, -20.25, 3};
  p.vectVertical = {0, 0.8, -0.6};
  p.iBinning = 2;
  p.fLayerThickness = 2.5;
  p.iWidthPx = 640;
  p.iHeightPx = 480;
  p.fWidthVx = 255.5;
  // This value, 1/12 and 1234567 cannot be written plainly in six significant digits, so they show
  // how the writer formats numbers.
  p.fHeightVx = 1e-5;
  p.fMMPerVoxel = 1.0 / 12;
  p.dDistanceFromEye = 1234567;
  // The markup characters here and the quotes in the metadata have to survive escaping on writing
  // and decoding on reading.
  p.szUID = L"view<&>";
  p.b2DMode = FALSE;
  p.bHighResolution = FALSE;
  p.szMetaData = L"meta \"data\"";
  p.bReverseHorizontal = TRUE;
  p.bReverseVertical = FALSE;
  return p;
}

// The children go in as they are, without escaping, so callers pass finished markup, and its order
// is the order ReadXML meets.
std::wstring SlicePlaneElement(const std::wstring& version, const std::wstring& children) {
  return L"<CrossSectionStructure version=\"" + version + L"\">" + children + L"</CrossSectionStructure>";
}

// With the default tolerance of 0 the components must be equal exactly. Checking them one by one
// lets a failure name the axis.
void SlicePlaneExpectVector(const C3DVectorD& actual, const C3DVectorD& expected, double tolerance = 0) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(SlicePlane, DefaultsAndRequestedSize) {
  C3DSlicePlane p = SlicePlaneSample();
  // The sample leaves the requested size alone, so it gets a value of its own here for SetDefault
  // to overwrite.
  p.iRequestedWidthPx = 7;
  p.SetDefault();
  EXPECT_EQ(p.vectNormal, (C3DVectorD{1, 0, 0}));
  EXPECT_EQ(p.vectVertical, (C3DVectorD{0, 1, 0}));
  EXPECT_EQ(p.vectCenter, (C3DVectorD{0, 0, 0}));
  EXPECT_EQ(p.dDistanceFromEye, 1.0);
  EXPECT_EQ(p.b2DMode, FALSE);
  EXPECT_EQ(p.bHighResolution, TRUE);
  EXPECT_EQ(p.bReverseHorizontal, FALSE);
  EXPECT_EQ(p.bReverseVertical, FALSE);
  EXPECT_EQ(p.iBinning, 0);
  EXPECT_EQ(p.fLayerThickness, 1.0);
  EXPECT_EQ(p.iWidthPx, 1);
  EXPECT_EQ(p.iHeightPx, 1);
  EXPECT_EQ(p.fWidthVx, 1.0);
  EXPECT_EQ(p.fHeightVx, 1.0);
  EXPECT_EQ(p.fMMPerVoxel, 1.0);
  EXPECT_TRUE(p.szUID.empty());
  EXPECT_TRUE(p.szMetaData.empty());
  EXPECT_EQ(p.iRequestedWidthPx, 1);
  EXPECT_EQ(p.iRequestedHeightPx, 1);
  EXPECT_FALSE(p.HasUID());
  // The centre is stored in voxels and GetCenterMM multiplies by the voxel size: 4 x 0.25 = 1, 8 x
  // 0.25 = 2, -12 x 0.25 = -3. These products are exact in binary, so plain equality holds.
  p.fMMPerVoxel = 0.25;
  p.vectCenter = {4, 8, -12};
  EXPECT_EQ(p.GetCenterMM(), (C3DVectorD{1, 2, -3}));
}

TEST(SlicePlane, WrittenElementHasTheSeventeenChildrenInOrder) {
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  ORVTEST_REQUIRE_PYTHON("xml.etree.ElementTree");
  const std::filesystem::path file = orvtest::MakeTempDir("plane") / "plane.xml";
  // The unnamed stream is closed at the end of this statement, so the whole text is on disk before
  // xmllint and the script open the file. Binary mode keeps line ends as WriteXML made them.
  std::ofstream(file, std::ios::binary) << orvtest::Narrow(SlicePlaneSample().WriteXML());
  EXPECT_EQ(orvtest::RunCommand("xmllint --noout " + orvtest::Quote(file) + " 2>&1"), 0);
  std::string output;
  // Without a successful run there is no listing to compare, so a failure ends the test here.
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(SlicePlaneReference()) +
                                    " children " + orvtest::Quote(file),
                                &output),
            0);
  // Vectors are written with 15 decimals, other numbers with six significant digits: 1/12 becomes
  // 0.0833333 and 1234567 becomes 1.23457e+06. The uid shows its plain characters because the XML
  // parser has decoded the escapes. The order of the lines matters, since ReadXML searches forward
  // only.
  EXPECT_EQ(output,
            "CrossSectionStructure version=1\n"
            "vectNormal\t0.000000000000000,0.600000000000000,0.800000000000000\n"
            "vectCenter\t100.500000000000000,-20.250000000000000,3.000000000000000\n"
            "vectVertical\t0.000000000000000,0.800000000000000,-0.600000000000000\n"
            "iBinning\t2\n"
            "fLayerThickness\t2.5\n"
            "iWidthPx\t640\n"
            "iHeightPx\t480\n"
            "fWidthVx\t255.5\n"
            "fHeightVx\t1e-05\n"
            "fMMPerVoxel\t0.0833333\n"
            "dDistanceFromEye\t1.23457e+06\n"
            "szUID\tview<&>\n"
            "b2DMode\t0\n"
            "bHighResolution\t0\n"
            "szMetaData\tmeta \"data\"\n"
            "bReverseHorizontal\t1\n"
            "bReverseVertical\t0\n");
}

TEST(SlicePlane, ReadingBackGivesTheWrittenPlaneButNotTheEyeDistance) {
  const C3DSlicePlane written = SlicePlaneSample();
  C3DSlicePlane read;
  // 42 is neither the default 1 nor the written 1234567, so finding it again proves that ReadXML
  // leaves the eye distance alone.
  read.dDistanceFromEye = 42;
  ASSERT_EQ(read.ReadXML(written.WriteXML()), TRUE);
  EXPECT_EQ(read.fMMPerVoxel, 0.0833333);  // the six significant digits written
  EXPECT_EQ(read.dDistanceFromEye, 42.0);
  EXPECT_EQ(read.szUID, written.szUID);
  EXPECT_EQ(read.szMetaData, written.szMetaData);
  EXPECT_EQ(read.vectNormal, written.vectNormal);
  EXPECT_EQ(read.vectCenter, written.vectCenter);
  EXPECT_EQ(read.vectVertical, written.vectVertical);
  // The requested size is not an element of its own: reading sets it from the pixel size.
  EXPECT_EQ(read.iRequestedWidthPx, 640);
  EXPECT_EQ(read.iRequestedHeightPx, 480);
  // IsEqual compares the eye distance, so 42 against 1234567 would fail. The voxel size is off by
  // only about 3e-8, inside the tolerance, but is levelled as well.
  read.fMMPerVoxel = written.fMMPerVoxel;
  read.dDistanceFromEye = written.dDistanceFromEye;
  EXPECT_EQ(read.IsEqual(written), TRUE);
}

TEST(SlicePlane, ReadingSizesFlagsAndMissingChildren) {
  // What a case leaves out of its children is expected at the default: 1 x 1 pixel, high
  // resolution, no vertical flip, binning 0.
  struct Case {
    const char* name;
    std::wstring children;
    int widthPx, heightPx;
    BOOL highResolution, reverseVertical;
    int binning;
  };
  // The imaged area replaces the pixel size only when both pixel sizes are 1: 255.5 gives 256 and
  // -2.5 gives -3, while 300 x 1 pixels ignore the area width of 7.5. Pixel sizes are cut toward
  // zero before the range counts, so 2147483647.5 still fits as INT_MAX, but -2147483649 does not
  // fit. A flag text of 7 reads as TRUE.
  const Case cases[] = {
      // 1 x 1 pixel: the imaged area rounded half away from zero.
      {"one pixel", L"<iWidthPx>1</iWidthPx><iHeightPx>1</iHeightPx><fWidthVx>255.5</fWidthVx><fHeightVx>-2.5</fHeightVx>",
       256, -3, TRUE, FALSE, 0},
      {"pixel sizes truncated", L"<iWidthPx>300.9</iWidthPx><iHeightPx>1</iHeightPx><fWidthVx>7.5</fWidthVx>", 300, 1,
       TRUE, FALSE, 0},
      // Numbers outside int and NaN read as INT_MIN, as the processor converts them.
      {"pixel sizes outside int", L"<iWidthPx>1e300</iWidthPx><iHeightPx>-2147483649</iHeightPx>", INT_MIN, INT_MIN,
       TRUE, FALSE, 0},
      {"pixel sizes at the int limits", L"<iWidthPx>2147483647.5</iWidthPx><iHeightPx>-2147483648.9</iHeightPx>",
       INT_MAX, INT_MIN, TRUE, FALSE, 0},
      {"pixel size not a number", L"<iWidthPx>nan</iWidthPx>", INT_MIN, 1, TRUE, FALSE, 0},
      {"flags", L"<bHighResolution>0</bHighResolution><bReverseVertical>7</bReverseVertical>", 1, 1, FALSE, TRUE, 0},
      // The search goes on after the last child found: iBinning before vectNormal is not seen.
      {"out of order", L"<iBinning>5</iBinning><vectNormal>0,0,1</vectNormal><iWidthPx>20</iWidthPx>", 20, 1, TRUE,
       FALSE, 0},
      {"in order", L"<vectNormal>0,0,1</vectNormal><iBinning>5</iBinning><iWidthPx>20</iWidthPx>", 20, 1, TRUE, FALSE, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new plane for each case, because ReadXML keeps the fields whose elements are missing and
    // one case would leak into the next.
    C3DSlicePlane p;
    ASSERT_EQ(p.ReadXML(SlicePlaneElement(L"1", c.children)), TRUE);
    EXPECT_EQ(p.iWidthPx, c.widthPx);
    EXPECT_EQ(p.iHeightPx, c.heightPx);
    // The requested size follows the final pixel size, also where that was derived from the imaged
    // area, as in the first case.
    EXPECT_EQ(p.iRequestedWidthPx, c.widthPx);
    EXPECT_EQ(p.iRequestedHeightPx, c.heightPx);
    EXPECT_EQ(p.bHighResolution, c.highResolution);
    EXPECT_EQ(p.bReverseVertical, c.reverseVertical);
    EXPECT_EQ(p.iBinning, c.binning);
  }
  // Children missing: their fields stay; a short vector text fills with 0.
  C3DSlicePlane p = SlicePlaneSample();
  // Version 2 is accepted like version 1. The two numbers given fill x and y.
  ASSERT_EQ(p.ReadXML(SlicePlaneElement(L"2", L"<vectCenter>4,5</vectCenter>")), TRUE);
  EXPECT_EQ(p.vectCenter, (C3DVectorD{4, 5, 0}));
  EXPECT_EQ(p.vectNormal, SlicePlaneSample().vectNormal);
  EXPECT_EQ(p.szUID, L"view<&>");
  // The sample is not 1 x 1 pixel, so its imaged area does not take over the pixel size.
  EXPECT_EQ(p.iWidthPx, 640);
}

TEST(SlicePlane, ReadingVersionsAndForeignText) {
  const C3DSlicePlane sample = SlicePlaneSample();
  struct Case {
    const char* name;
    std::wstring text;
    BOOL result;
  };
  // The binning of 9 differs from the sample's 2, so a refused text that was still partly read
  // would show. The foreign root is the odd one: it returns TRUE, yet the element nested inside it
  // is not looked for and nothing changes.
  const Case cases[] = {
      {"version 0", SlicePlaneElement(L"0", L"<iBinning>9</iBinning>"), FALSE},
      {"no version", L"<CrossSectionStructure><iBinning>9</iBinning></CrossSectionStructure>", FALSE},
      {"not XML", L"<CrossSectionStructure version=\"1\"><iBinning>9</iBinn", FALSE},
      {"empty", L"", FALSE},
      {"foreign root", L"<Other><CrossSectionStructure version=\"1\"><iBinning>9</iBinning></CrossSectionStructure></Other>",
       TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    C3DSlicePlane p = sample;
    EXPECT_EQ(p.ReadXML(c.text), c.result);
    EXPECT_EQ(p.iBinning, sample.iBinning);
    EXPECT_EQ(p.IsEqual(sample), TRUE);
    // Checked apart from IsEqual, which ignores the uid.
    EXPECT_EQ(p.szUID, sample.szUID);
  }
}

TEST(SlicePlane, IsEqualAtSinglePrecisionTolerances) {
  C3DSlicePlane base;
  // With these fields at 0 the difference IsEqual sees is the changed value itself, free of the
  // rounding a subtraction from 1 would bring.
  base.fLayerThickness = 0;
  base.fMMPerVoxel = 0;
  base.dDistanceFromEye = 0;
  base.fWidthVx = 0;
  base.fHeightVx = 0;
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer. Apart from the last case,
    // each changes a single field, so a failure points at that field's comparison.
    void (*change)(C3DSlicePlane&);
    BOOL equal;
  };
  // The limits are single-precision constants widened to double, and the values are chosen to fall
  // between such a constant and its decimal form. For vectors, 1 + 4e-16 still prints as
  // 1.000000000000000 and counts as equal, while 2e-15 prints as 0.000000000000002 and does not.
  const Case cases[] = {
      // 0.999999998e-6 lies between the single-precision 1e-6 (0.99999999747e-6) and 1e-6 itself.
      {"thickness below", [](C3DSlicePlane& p) { p.fLayerThickness = 0.99999999e-6; }, TRUE},
      {"thickness at", [](C3DSlicePlane& p) { p.fLayerThickness = 0.999999998e-6; }, FALSE},
      {"voxel size at", [](C3DSlicePlane& p) { p.fMMPerVoxel = -0.999999998e-6; }, FALSE},
      {"eye distance below", [](C3DSlicePlane& p) { p.dDistanceFromEye = 0.99999999e-6; }, TRUE},
      {"eye distance at", [](C3DSlicePlane& p) { p.dDistanceFromEye = 0.999999998e-6; }, FALSE},
      // 0.00050000001 lies between 0.0005 and its single-precision value.
      {"width below", [](C3DSlicePlane& p) { p.fWidthVx = 0.00050000001; }, TRUE},
      {"width over", [](C3DSlicePlane& p) { p.fWidthVx = 0.0005001; }, FALSE},
      {"height below", [](C3DSlicePlane& p) { p.fHeightVx = -0.00050000001; }, TRUE},
      {"height over", [](C3DSlicePlane& p) { p.fHeightVx = -0.0005001; }, FALSE},
      // Vectors compare by their 15-decimal text.
      {"normal below text", [](C3DSlicePlane& p) { p.vectNormal.x += 4e-16; }, TRUE},
      {"normal in text", [](C3DSlicePlane& p) { p.vectNormal.y = 2e-15; }, FALSE},
      {"centre", [](C3DSlicePlane& p) { p.vectCenter.z = 1e-9; }, FALSE},
      {"vertical", [](C3DSlicePlane& p) { p.vectVertical.x = -1e-12; }, FALSE},
      {"binning", [](C3DSlicePlane& p) { p.iBinning = 1; }, FALSE},
      {"width px", [](C3DSlicePlane& p) { p.iWidthPx = 2; }, FALSE},
      {"height px", [](C3DSlicePlane& p) { p.iHeightPx = 0; }, FALSE},
      {"2D mode", [](C3DSlicePlane& p) { p.b2DMode = TRUE; }, FALSE},
      {"high resolution", [](C3DSlicePlane& p) { p.bHighResolution = FALSE; }, FALSE},
      {"horizontal flip", [](C3DSlicePlane& p) { p.bReverseHorizontal = TRUE; }, FALSE},
      {"vertical flip", [](C3DSlicePlane& p) { p.bReverseVertical = TRUE; }, FALSE},
      {"uid, text and request ignored",
       [](C3DSlicePlane& p) {
         // These four fields together show what IsEqual leaves out: both texts and the requested
         // size.
         p.szUID = L"x";
         p.szMetaData = L"y";
         p.iRequestedWidthPx = 9;
         p.iRequestedHeightPx = 9;
       },
       TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    C3DSlicePlane other = base;
    c.change(other);
    // Asked both ways round, the sign of the difference flips, so a comparison that forgot the
    // absolute value would fail one of the two.
    EXPECT_EQ(base.IsEqual(other), c.equal);
    EXPECT_EQ(other.IsEqual(base), c.equal);
  }
}

// Fixture for tests that change the coincidence factor, which belongs to the class and not to a
// plane.
class SlicePlaneCoincidence : public ::testing::Test {
 protected:
  // Runs even when an ASSERT has ended the test body early, so later tests find the factor at 0.5.
  void TearDown() override { C3DSlicePlane::CoincidenceThresholdModifier(0.5); }
  orvtest::ScopedRegistry m_registry;
};

TEST_F(SlicePlaneCoincidence, ContainsPlaneWithinTheFactorsShareOfAVoxel) {
  // A value of 0 or more is stored and returned. Setting it here makes the test independent of
  // what ran before.
  ASSERT_EQ(C3DSlicePlane::CoincidenceThresholdModifier(0.5), 0.5);
  C3DSlicePlane p;
  p.vectNormal = {0, 0.6, 0.8};
  p.vectVertical = {0, 0.8, -0.6};
  p.vectCenter = {50, 100, 150};  // voxels: (10, 20, 30) mm
  // The allowed distance is the factor times the voxel size, 0.5 x 0.2 mm = 0.1 mm, hence the
  // cases at 0.09 and 0.11 mm.
  p.fMMPerVoxel = 0.2;
  // ContainsPlane takes its point in millimetres, so this starts from GetCenterMM. The shift has
  // no part along the normal: 0.8 x 0.6 - 0.6 x 0.8 = 0.
  const C3DVectorD onPlane = p.GetCenterMM() + C3DVectorD{7, 0.8, -0.6} * 3.0;  // moved within the plane
  const C3DVectorD n = p.vectNormal;
  const double tilt = 0.01;  // 1 - cos(0.01) = 5e-5, within the parallel tolerance
  // The normal turned by the angle about the x axis. Its dot product with n is the cosine of the
  // angle, which is what the parallel check depends on.
  const C3DVectorD tilted{0, 0.6 * std::cos(tilt) - 0.8 * std::sin(tilt), 0.8 * std::cos(tilt) + 0.6 * std::sin(tilt)};
  const double steep = 0.02;  // 1 - cos(0.02) = 2e-4
  const C3DVectorD steeper{0, 0.6 * std::cos(steep) - 0.8 * std::sin(steep), 0.8 * std::cos(steep) + 0.6 * std::sin(steep)};
  struct Case {
    const char* name;
    C3DVectorD normal, point;
    BOOL contained;
  };
  // Distance counts on both sides of the plane, and a normal pointing the other way is still
  // parallel. The tilted cases use a point on the plane, so the angle alone decides them.
  const Case cases[] = {
      {"on the plane", n, onPlane, TRUE},
      {"0.09 mm in front", n, onPlane + n * 0.09, TRUE},
      {"0.09 mm behind", n, onPlane - n * 0.09, TRUE},
      {"0.11 mm in front", n, onPlane + n * 0.11, FALSE},
      {"0.11 mm behind", n, onPlane - n * 0.11, FALSE},
      {"negated normal", -n, onPlane + n * 0.09, TRUE},
      {"slightly tilted", tilted, onPlane, TRUE},
      {"tilted beyond", steeper, onPlane, FALSE},
      {"perpendicular", p.vectVertical, onPlane, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(p.ContainsPlane(c.normal, c.point), c.contained);
  }
  // A factor of 0 contains nothing, not even the plane itself.
  C3DSlicePlane::CoincidenceThresholdModifier(0);
  EXPECT_EQ(p.ContainsPlane(n, onPlane), FALSE);
}

TEST_F(SlicePlaneCoincidence, FactorFromTheRegistry) {
  // Nothing stored: 0.5.
  C3DSlicePlane::CoincidenceThresholdModifier(2);
  // A negative argument makes the function look up the stored factor. Having set 2 first shows
  // that 0.5 is the fallback and not a leftover.
  EXPECT_EQ(C3DSlicePlane::CoincidenceThresholdModifier(-1), 0.5);
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, kSlicePlaneSettingsKey, L"dCoincidenceThresholdModifier", L"0.8");
  EXPECT_EQ(C3DSlicePlane::CoincidenceThresholdModifier(-1), 0.8);
  // The user's value wins over the machine's 0.8, which is still stored. The argument -0.5 shows
  // that -1 is not a special value.
  orvtest::SetRegistryString(HKEY_CURRENT_USER, kSlicePlaneSettingsKey, L"dCoincidenceThresholdModifier", L"0.25");
  EXPECT_EQ(C3DSlicePlane::CoincidenceThresholdModifier(-0.5), 0.25);
  // The factor read is the one ContainsPlane uses: 0.25 of a 1 mm voxel.
  C3DSlicePlane p;
  // The default plane passes through the origin with normal x and 1 mm voxels, so the x coordinate
  // is the distance and 0.25 mm the limit.
  EXPECT_EQ(p.ContainsPlane({1, 0, 0}, {0.24, 0, 0}), TRUE);
  EXPECT_EQ(p.ContainsPlane({1, 0, 0}, {0.26, 0, 0}), FALSE);
  orvtest::SetRegistryString(HKEY_CURRENT_USER, kSlicePlaneSettingsKey, L"dCoincidenceThresholdModifier", L"-3");
  // A stored negative factor is raised to 0.
  EXPECT_EQ(C3DSlicePlane::CoincidenceThresholdModifier(-1), 0.0);
  // The point lies exactly on the plane, and a limit of 0 still shuts it out.
  EXPECT_EQ(p.ContainsPlane({1, 0, 0}, {0, 0, 0}), FALSE);
  // A value given is taken as it is.
  EXPECT_EQ(C3DSlicePlane::CoincidenceThresholdModifier(0.95), 0.95);
  EXPECT_EQ(p.ContainsPlane({1, 0, 0}, {0.9, 0, 0}), TRUE);
}

TEST(SlicePlane, RescaleToVoxelSize) {
  C3DSlicePlane p;
  p.fMMPerVoxel = 0.375;
  p.vectCenter = {100, 51, -25};
  p.iWidthPx = 401;
  p.iHeightPx = 300;
  p.fWidthVx = 401;
  p.fHeightVx = 255;
  p.vectNormal = {0, 0, 1};
  // 0.375 / 0.25 = 1.5 exactly: 401.0 x 1.5 = 601.5 rounds away from zero.
  EXPECT_EQ(p.RescaleToVoxelSize(0.25), 383.0);
  // The centre is scaled without rounding: 51 x 1.5 = 76.5. Only the pixel size and the imaged
  // area become whole numbers.
  EXPECT_EQ(p.vectCenter, (C3DVectorD{150, 76.5, -37.5}));
  EXPECT_EQ(p.iWidthPx, 602);
  EXPECT_EQ(p.iHeightPx, 450);
  EXPECT_EQ(p.fWidthVx, 602.0);
  // 255 x 1.5 = 382.5, rounded away from zero. The same 383 is what the call returned.
  EXPECT_EQ(p.fHeightVx, 383.0);
  EXPECT_EQ(p.fMMPerVoxel, 0.25);
  EXPECT_EQ(p.vectNormal, (C3DVectorD{0, 0, 1}));
  // The centre in millimetres does not move.
  EXPECT_EQ(p.GetCenterMM(), (C3DVectorD{37.5, 19.125, -9.375}));

  // 1e-6 in single precision, widened to double. RescaleToVoxelSize returns it when it refuses a
  // size.
  const double kSingle1e6 = 9.999999974752427e-7;
  // Zero, a negative size and a size so large that the scale would be 2.5e-10 are refused, and the
  // plane must come out unchanged.
  for (double size : {0.0, -0.25, 1e9}) {
    SCOPED_TRACE(size);
    C3DSlicePlane q = p;
    EXPECT_EQ(q.RescaleToVoxelSize(size), kSingle1e6);
    EXPECT_EQ(q.IsEqual(p), TRUE);
    EXPECT_EQ(q.fMMPerVoxel, 0.25);
  }
}

TEST(SlicePlane, MappingsOfAnAxisAlignedPlane) {
  C3DSlicePlane p;
  p.vectNormal = {0, 0, 1};
  p.vectVertical = {0, 1, 0};  // right = vertical x normal = (1, 0, 0)
  p.vectCenter = {10, 20, 30};
  p.fMMPerVoxel = 0.5;
  struct Case {
    BOOL h, v;
    C3DVectorD toVolume, toPlane;
  };
  // Plane points are millimetres from the centre, which lies at (5, 10, 15) mm. Unflipped, (3, 4)
  // gives 5 + 3 = 8 and 10 + 4 = 14; the horizontal flip gives 5 - 3 = 2, the vertical one 10 - 4
  // = 6. Back the other way, (3, 7, 40) minus the centre is (-2, -3, 25): the depth of 25 is
  // dropped to 0 and each flip negates its own axis.
  const Case cases[] = {
      {FALSE, FALSE, {8, 14, 15}, {-2, -3, 0}},
      {TRUE, FALSE, {2, 14, 15}, {2, -3, 0}},
      {FALSE, TRUE, {8, 6, 15}, {-2, 3, 0}},
      {TRUE, TRUE, {2, 6, 15}, {2, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << c.v);
    p.bReverseHorizontal = c.h;
    p.bReverseVertical = c.v;
    // Declared inside the loop because the in-place call below overwrites it.
    C3DVectorD point{3, 4, 99};  // z is not used
    EXPECT_EQ(p.PlaneToVolume(point), c.toVolume);
    p.PlaneToVolumeInPlace(point);
    EXPECT_EQ(point, c.toVolume);
    C3DVectorD volumePoint{3, 7, 40};
    EXPECT_EQ(p.VolumeToPlane(volumePoint), c.toPlane);
    p.VolumeToPlaneInPlace(volumePoint);
    EXPECT_EQ(volumePoint, c.toPlane);
  }
  // 2D mode: both leave the point as it is.
  p.b2DMode = TRUE;
  // The plane still has both flips set from the last case, and 2D mode overrides them along with
  // the centre and the scale.
  EXPECT_EQ(p.PlaneToVolume({3, 4, 99}), (C3DVectorD{3, 4, 99}));
  EXPECT_EQ(p.VolumeToPlane({3, 7, 40}), (C3DVectorD{3, 7, 40}));
}

TEST(SlicePlane, MappingsEqualNumpyOnRandomPlanes) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  // A fixed seed gives the same planes on every run of one build, so a failure can be repeated.
  std::mt19937 gen(102);
  std::uniform_real_distribution<double> coord(-60, 60), unit(-1, 1), size(0.08, 0.6), scale(0.5, 2);
  struct Row {
    C3DSlicePlane plane;
    C3DVectorD point;
  };
  std::vector<Row> rows;
  std::ostringstream input;
  // 17 significant digits bring a double back unchanged, so the script computes with the very
  // numbers the plane holds.
  input.precision(17);
  for (int i = 0; i < 40; ++i) {
    Row row;
    C3DVectorD n{unit(gen), unit(gen), unit(gen)};
    n = n.Normalized();
    C3DVectorD u{unit(gen), unit(gen), unit(gen)};
    // Perpendicular to n; its length is kept as stored (not unit) on purpose.
    row.plane.vectVertical = (u - n * u.Dot(n)).Normalized() * scale(gen);
    row.plane.vectNormal = n;
    row.plane.vectCenter = {coord(gen) + 100, coord(gen) + 100, coord(gen) + 100};
    row.plane.fMMPerVoxel = size(gen);
    // The two low bits of i go through the four flip combinations, ten rows for each over the 40
    // rows.
    row.plane.bReverseHorizontal = (i & 1) ? TRUE : FALSE;
    row.plane.bReverseVertical = (i & 2) ? TRUE : FALSE;
    row.point = {coord(gen), coord(gen), coord(gen)};
    const C3DSlicePlane& p = row.plane;
    // Fifteen numbers a row: normal, vertical, centre, voxel size, the two flips as 0 or 1, and
    // the point. The script reads them by position, so a change here needs the same change there.
    input << p.vectNormal.x << ' ' << p.vectNormal.y << ' ' << p.vectNormal.z << ' ' << p.vectVertical.x << ' '
          << p.vectVertical.y << ' ' << p.vectVertical.z << ' ' << p.vectCenter.x << ' ' << p.vectCenter.y << ' '
          << p.vectCenter.z << ' ' << p.fMMPerVoxel << ' ' << p.bReverseHorizontal << ' ' << p.bReverseVertical << ' '
          << row.point.x << ' ' << row.point.y << ' ' << row.point.z << '\n';
    rows.push_back(row);
  }
  const std::vector<std::vector<double>> answers =
      modeltest::ReferenceRows(SlicePlaneReference(), "mappings", input.str());
  // ReferenceRows returns no rows when the script fails. Stopping here keeps the loop from
  // indexing past the end.
  ASSERT_EQ(answers.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(answers[i].size(), 6u);
    // Both answers of a row belong to the same input point: the first three numbers map it to the
    // volume, the last three to the plane.
    const C3DVectorD toVolume{answers[i][0], answers[i][1], answers[i][2]};
    const C3DVectorD toPlane{answers[i][3], answers[i][4], answers[i][5]};
    // The two sides may add and multiply in a different order, so rounding differs in the last
    // digits and exact equality would be too strict.
    SlicePlaneExpectVector(rows[i].plane.PlaneToVolume(rows[i].point), toVolume, 1e-9);
    SlicePlaneExpectVector(rows[i].plane.VolumeToPlane(rows[i].point), toPlane, 1e-9);
  }
}

TEST(SlicePlane, VectorText) {
  // Without further arguments the separator is a comma and each number has 15 decimals, the form
  // IsEqual compares and WriteXML writes.
  EXPECT_EQ(FormatVectorText({0, 1, 0}), L"0.000000000000000,1.000000000000000,0.000000000000000");
  EXPECT_EQ(FormatVectorText({-1.5, 2, 1e-3}, L";", L"%g"), L"-1.5;2;0.001");
  struct Case {
    const char* text;
    C3DVectorD v;
  };
  // Missing or empty parts read as 0 and spaces around a number are ignored, so " 2 ,, 4" gives 2,
  // 0, 4.
  const Case cases[] = {
      {"1.5,-2,3e2", {1.5, -2, 300}},
      {"1.5", {1.5, 0, 0}},
      {"", {0, 0, 0}},
      {"1,x,3,4", {1, 0, 3}},  // not a number reads as 0, the fourth part is ignored
      {" 2 ,, 4", {2, 0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The narrow and the wide parser have to agree on the same text.
    EXPECT_EQ(ParseVectorTextA(c.text), c.v);
    EXPECT_EQ(ParseVectorText(orvtest::W(c.text)), c.v);
  }
  EXPECT_EQ(ParseVectorText(L"1; 2;3", L";"), (C3DVectorD{1, 2, 3}));
}

}  // namespace
