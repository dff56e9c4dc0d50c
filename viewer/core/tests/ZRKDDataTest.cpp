/*
 * Tests the reconstruction record: its reset, the check of needed memory, the filter sets and
 * their pooled parameters, the voxel size choices, and the start angle and FOV. The reset tests
 * rest on one table of member comparisons and one fixture that fills the members with unusual
 * values, so a member that a reset forgets is reported by name. The memory test takes its expected
 * byte counts from numpy and probes the limit from both sides. The remaining tests build up a
 * record step by step, so the order of their calls matters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/core/ZRKDData.h"

namespace {

// Compares the choices member by member in list order. The four-iterator form of std::equal also
// answers false when the lengths differ, instead of running past the shorter list.
bool SameChoices(const std::list<VoxelSizeChoice>& a, const std::list<VoxelSizeChoice>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.fVoxelSize == y.fVoxelSize && x.strXmlElement == y.strXmlElement && x.strText == y.strText;
  });
}

// One entry of the comparison table: the name for the failure message and the test for equality of
// that member in two records.
struct Field {
  const char* name;
  std::function<bool(const CZRKDData&, const CZRKDData&)> same;
};

// The # operator turns the member into its own name, so text and comparison cannot drift apart. It
// needs a member with operator==, which is why the voxel size list has a hand-written entry.
#define FIELD(m) Field{#m, [](const CZRKDData& a, const CZRKDData& b) { return a.m == b.m; }}

// Every member, in declaration order.
const std::vector<Field> kFields = {
    FIELD(m_astrFilterDesc),
    FIELD(m_astrFilterId),
    FIELD(m_vecVolumeFilterParams),
    Field{"m_lstVoxelSizes",
          [](const CZRKDData& a, const CZRKDData& b) { return SameChoices(a.m_lstVoxelSizes, b.m_lstVoxelSizes); }},
    FIELD(m_dVoxelSize),
    FIELD(m_strCurrentFilterDesc),
    FIELD(m_strCurrentFilterId),
    FIELD(m_vecCurrentVolumeFilterParams),
    FIELD(m_iSliceInterval),
    FIELD(m_iSliceThickness),
    FIELD(m_dmmFovDiameter),
    FIELD(m_strCtFolderPath),
    FIELD(m_strAdFolderPath),
    FIELD(m_iInitialAngleFor1PiReconstructionInDegree),
    FIELD(m_dReconstructionAngleOffsetDegree),
    FIELD(m_bForce1Pi),
    FIELD(m_dAntiAliasShiftDegree),
    FIELD(m_bAutoHorizontalShift),
    FIELD(m_dHorizontalShiftInMm),
    FIELD(m_i64VolumeHeapSize),
    FIELD(m_dmmFovHeightRootVolume),
    FIELD(m_bIsV380),
    FIELD(m_dExtendBottomMagfact),
    FIELD(m_bEnableFovExtension),
    FIELD(m_dmmFovDiameterRootVolume),
    FIELD(m_bEnableAdvancedFeatures),
    FIELD(m_bExtendBottom),
    FIELD(m_dmmDefaultXCenter),
    FIELD(m_dmmDefaultYCenter),
    FIELD(m_dmmDefaultZCenter),
    FIELD(m_dmmPanoramaLinePos),
    FIELD(m_dmmDefaultVoxelSize),
};

// A record as the host link leaves it after a full reply: every member differs from a new one.
void FillAsFromAReply(CZRKDData& d) {
  // Each value from here on must differ from that of a new record. The reset test asserts this
  // before it relies on the fixture.
  d.m_astrFilterDesc = {L"[FactoryPreset] Standard", L"Sharp"};
  d.m_astrFilterId = {L"f1+f2", L"f3"};
  d.m_vecVolumeFilterParams = {"<f1/>", "<f2/>", "<f3/>"};
  d.m_lstVoxelSizes = {{0.08f, L"<VOXEL size='0.08'/>", L"80.00um (1000voxel)"},
                     {0.16f, L"<VOXEL size='0.16'/>", L"160.00um (500voxel)"}};
  d.m_dVoxelSize = 0.16;
  d.m_strCurrentFilterDesc = L"Sharp";
  d.m_strCurrentFilterId = L"f3";
  d.m_vecCurrentVolumeFilterParams = {"<f3/>"};
  d.m_iSliceInterval = 5;
  d.m_iSliceThickness = 3;
  d.m_dmmFovDiameter = 80.0;
  d.m_strCtFolderPath = L"/data/ct/0001";
  d.m_strAdFolderPath = L"/data/ad/0001";
  d.m_iInitialAngleFor1PiReconstructionInDegree = 90;
  d.m_dReconstructionAngleOffsetDegree = 12.5;
  d.m_bForce1Pi = TRUE;
  d.m_dAntiAliasShiftDegree = 0.25;
  d.m_bAutoHorizontalShift = TRUE;
  d.m_dHorizontalShiftInMm = -1.5;
  // Needs more than 32 bits (the unsigned limit is 4,294,967,295), as a heap size may.
  d.m_i64VolumeHeapSize = 6'000'000'000;
  d.m_dmmFovHeightRootVolume = 100.0;
  d.m_bIsV380 = TRUE;
  d.m_dExtendBottomMagfact = 1.2;
  // FALSE is the unusual value here, because a new record has the extension switched on.
  d.m_bEnableFovExtension = FALSE;
  d.m_dmmFovDiameterRootVolume = 170.0;
  d.m_bEnableAdvancedFeatures = TRUE;
  d.m_bExtendBottom = TRUE;
  d.m_dmmDefaultXCenter = 1.0;
  d.m_dmmDefaultYCenter = 2.0;
  d.m_dmmDefaultZCenter = 3.0;
  d.m_dmmPanoramaLinePos = 0.5;
  d.m_dmmDefaultVoxelSize = 0.2;
}

// Uses EXPECT and not ASSERT, so one run names all members that differ. The text in what tells
// which step was being checked.
void ExpectSameFieldByField(const CZRKDData& actual, const CZRKDData& expected, const char* what) {
  for (const Field& f : kFields) EXPECT_TRUE(f.same(actual, expected)) << what << ": " << f.name;
}

}  // namespace

// Compares a used record after Clear with one that was only constructed, so defaults and reset
// cannot diverge. A new member needs an entry in kFields and an unusual value in the fixture,
// otherwise it goes unchecked.
TEST(ZRKDData, ClearEqualsANewRecordFieldByField) {
  const CZRKDData fresh;
  CZRKDData record;
  FillAsFromAReply(record);
  // Without this a member that the fixture left at its default would pass below even if Clear
  // never touched it.
  for (const Field& f : kFields) ASSERT_FALSE(f.same(record, fresh)) << "fixture leaves " << f.name;

  record.Clear();
  ExpectSameFieldByField(record, fresh, "after one reset");
  // Clear must be repeatable: a second call may not alter a record that is already empty.
  record.Clear();
  ExpectSameFieldByField(record, fresh, "after two resets");
  CZRKDData empty;
  empty.Clear();
  ExpectSameFieldByField(empty, fresh, "reset of a new record");
}

// Names the defaults that a zeroing reset would get wrong. The test above only shows that reset
// and constructor agree, so both could be wrong together without these literals.
TEST(ZRKDData, EmptyStateKeepsItsThreeNonZeroValues) {
  CZRKDData record;
  // All three are first moved to the zero that a careless reset would leave, so only a real
  // assignment of 1, 1.0 and -1.0 can pass.
  record.m_bEnableFovExtension = FALSE;
  record.m_dExtendBottomMagfact = 0.0;
  record.m_dmmPanoramaLinePos = 0.0;
  record.Clear();
  EXPECT_EQ(record.m_bEnableFovExtension, TRUE);
  EXPECT_EQ(record.m_dExtendBottomMagfact, 1.0);
  EXPECT_EQ(record.m_dmmPanoramaLinePos, -1.0);
  EXPECT_EQ(record.m_dVoxelSize, 0.0);
  EXPECT_TRUE(record.m_lstVoxelSizes.empty());
}

// Clear has to empty the members in place. Moving a new record over the old one could give the
// buffers away, and the capacities would then change.
TEST(ZRKDData, ClearKeepsTheStorageOfVectorsAndTexts) {
  CZRKDData record;
  FillAsFromAReply(record);
  const auto paramsCapacity = record.m_vecVolumeFilterParams.capacity();
  const auto currentCapacity = record.m_vecCurrentVolumeFilterParams.capacity();
  const auto pathCapacity = record.m_strCtFolderPath.capacity();
  record.Clear();
  EXPECT_EQ(record.m_vecVolumeFilterParams.capacity(), paramsCapacity);
  EXPECT_EQ(record.m_vecCurrentVolumeFilterParams.capacity(), currentCapacity);
  EXPECT_EQ(record.m_strCtFolderPath.capacity(), pathCapacity);
}

namespace {

// A pooled parameter text of a filter with its parameter-set name and id.
std::wstring Param(const char* filter, const char* name, const char* id) {
  // Param("Median", "Soft", "a") gives <Median strParamSetName="Soft" id="a"/>. The texts go in
  // unescaped, so they must not contain quotes or markup.
  return plat::FromUtf8(std::string("<") + filter + " strParamSetName=\"" + name + "\" id=\"" + id + "\"/>");
}

// The needed heap of each case, 100 + trunc(D*D*H*4), as numpy computes it in float64.
std::vector<long long> NumpyNeededHeaps(const std::string& cases) {
  // Cases are separated by semicolons and hold magnification, FOV, voxel size, height and a zoom
  // flag. For 1.2, 80, 0.125, 100, 1 the diameter is 96 / 0.125 = 768 voxels, the zoom height is
  // the same, and 768 * 768 * 768 * 4 + 100 gives 1811939428.
  const std::string script =
      "import numpy as np\n"
      "for line in '''" + cases + "'''.split(';'):\n"
      "    m, fov, vx, h, zoom = (np.float64(v) for v in line.split())\n"
      "    d = m * fov / vx\n"
      "    hh = d if zoom else h / vx\n"
      "    print(100 + int(np.trunc(d * d * hh * np.float64(4))))\n";
  std::string out;
  // A failed run answers an empty list, which the caller notices by comparing the number of
  // results with the number of cases.
  if (orvtest::RunCommand(std::string(orvtest::kPython) + " -c " + orvtest::Quote(script), &out) != 0) return {};
  std::vector<long long> heaps;
  std::istringstream in(out);
  for (long long n; in >> n;) heaps.push_back(n);
  return heaps;
}

}  // namespace

// First come the inputs for which no sensible count exists, then ordinary cases on both sides of
// the exact limit. One record is reused, so each step sets the members it depends on.
TEST(ZRKDData, MemoryCheckCountsTheHeapAsNumpyAndRefusesWhatNoCountHolds) {
  CZRKDData record;
  // No voxel size: the FOV in voxels is not finite, which never fits.
  record.m_i64VolumeHeapSize = INT64_MAX;
  EXPECT_FALSE(record.IsMemorySufficient(TRUE));
  record.m_dmmFovDiameter = 50;
  // 50 / 0 is infinite, and even the largest heap that the member can hold must be refused.
  EXPECT_FALSE(record.IsMemorySufficient(FALSE));
  // A FOV of 0 still needs 100 bytes.
  record.m_dVoxelSize = 0.2, record.m_dmmFovDiameter = 0, record.m_i64VolumeHeapSize = 0;
  EXPECT_FALSE(record.IsMemorySufficient(FALSE));
  // One byte more than the 100 needed, since an equal amount does not count as sufficient.
  record.m_i64VolumeHeapSize = 101;
  EXPECT_TRUE(record.IsMemorySufficient(TRUE));
  // Beyond 64 bits.
  record.m_dVoxelSize = 1e-9, record.m_dmmFovDiameter = 100, record.m_i64VolumeHeapSize = INT64_MAX;
  // The diameter is 100 / 1e-9 = 1e11 voxels, so the need is about 4e33 bytes against a 64-bit
  // limit near 9.2e18. Converting such a double to an integer is undefined in C++, so it has to be
  // refused beforehand.
  EXPECT_FALSE(record.IsMemorySufficient(TRUE));

  // The checks above need no Python and therefore come first.
  ORVTEST_REQUIRE_PYTHON("numpy");
  struct Case {
    double magnification, fov, voxel, height;
    BOOL extension, zoom;
  };
  // The second and third case each change one flag of the first, which lets the end of the test
  // show that both flags matter. The others use sizes that do not divide evenly, so the truncation
  // is exercised as well.
  const Case cases[] = {{1.2, 80, 0.125, 100, TRUE, TRUE},   {1.2, 80, 0.125, 100, TRUE, FALSE},
                        {1.2, 80, 0.125, 100, FALSE, TRUE},  {1.0, 40.3, 0.08, 51.7, TRUE, FALSE},
                        {1.5, 170, 0.3, 100, TRUE, TRUE},    {1.0, 0.37, 0.1, 0.5, TRUE, FALSE}};
  std::string text;
  // 17 significant digits carry a double through text without loss, so numpy starts from the same
  // values. With the extension off the script receives 1.0, while the record below still gets 1.2
  // and has to ignore it.
  for (const Case& c : cases)
    text += (text.empty() ? "" : ";") + plat::FormatText("%.17g %.17g %.17g %.17g %d", c.extension ? c.magnification : 1.0,
                                                          c.fov, c.voxel, c.height, c.zoom);
  const std::vector<long long> heaps = NumpyNeededHeaps(text);
  // An empty answer would otherwise skip the loop and leave heaps[0] below without an element.
  ASSERT_EQ(heaps.size(), std::size(cases));
  for (std::size_t i = 0; i < heaps.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    record.m_dExtendBottomMagfact = c.magnification, record.m_bEnableFovExtension = c.extension;
    record.m_dmmFovDiameter = c.fov, record.m_dVoxelSize = c.voxel, record.m_dmmFovHeightRootVolume = c.height;
    // Sufficient only strictly below the limit.
    record.m_i64VolumeHeapSize = heaps[i];
    // A heap of exactly the needed size is refused and one byte more is accepted. Together the two
    // checks fix the count to the byte.
    EXPECT_FALSE(record.IsMemorySufficient(c.zoom));
    record.m_i64VolumeHeapSize = heaps[i] + 1;
    EXPECT_TRUE(record.IsMemorySufficient(c.zoom));
  }
  // The zoom height is the magnified diameter; the normal height is not magnified.
  EXPECT_NE(heaps[0], heaps[1]);
  // 1811939428 with the magnification against 1048576100 without it, where the diameter is 640
  // voxels.
  EXPECT_NE(heaps[0], heaps[2]);
}

// Follows one record from listing the sets through choosing one to resolving its id into
// parameters. The steps build on each other: the pool must hold a and b before an id such as a+b
// can be resolved.
TEST(ZRKDData, FilterSetsSelectionAndCurrentParameters) {
  CZRKDData record;
  record.AddVolumeFilterParamSet(L"Standard", L"a+b");
  record.AddVolumeFilterParamSet(L"[FactoryPreset] Standard", L"a+b");
  // The description is the key. This one is dropped although its id is new, while the entry before
  // it stayed although its id was already listed.
  record.AddVolumeFilterParamSet(L"Standard", L"c");  // listed: dropped
  record.AddVolumeFilterParamSet(L"Sharp", L"c");
  EXPECT_EQ(record.m_astrFilterDesc, (std::vector<std::wstring>{L"Standard", L"[FactoryPreset] Standard", L"Sharp"}));
  EXPECT_EQ(record.m_astrFilterId, (std::vector<std::wstring>{L"a+b", L"a+b", L"c"}));

  EXPECT_TRUE(record.SelectVolumeFilterParamSet(L"Sharp"));
  // The comparison respects case, and a failed choice leaves the current set as it was, which the
  // next two checks confirm.
  EXPECT_FALSE(record.SelectVolumeFilterParamSet(L"sharp"));
  EXPECT_EQ(record.m_strCurrentFilterDesc, L"Sharp");
  EXPECT_EQ(record.m_strCurrentFilterId, L"c");
  // An equal id without the marker is passed over, also when another set has the marker.
  EXPECT_EQ(record.FindFactoryPresetId(L"a+b"), L"[FactoryPreset] Standard");
  EXPECT_EQ(record.FindFactoryPresetId(L"c"), L"");

  record.AddVolumeFilterParamToSet(Param("Median", "Soft", "a"));
  // The first text with an id wins, even when the filter and the name differ.
  record.AddVolumeFilterParamToSet(Param("Mean", "Other", "a"));  // pooled id: dropped
  record.AddVolumeFilterParamToSet(L"<Mean strParamSetName=\"x\"/>");  // no id: dropped
  record.AddVolumeFilterParamToSet(L"<Mean id=\"q\"");                 // does not parse: dropped
  record.AddVolumeFilterParamToSet(Param("Sharpness", "Strong", "b"));
  ASSERT_EQ(record.m_vecVolumeFilterParams.size(), 2u);
  // Copies of the pooled texts in the order they were added, used below to recognise which
  // parameters were chosen.
  const std::string a = record.m_vecVolumeFilterParams[0], b = record.m_vecVolumeFilterParams[1];

  struct Case {
    const wchar_t* id;
    BOOL result;
  };
  // The id is split at the plus signs and each part is looked up in the pool.
  EXPECT_TRUE(record.SetCurrentVolumeFilterParams(L"a+b"));
  EXPECT_EQ(record.m_vecCurrentVolumeFilterParams, (std::vector<std::string>{a, b}));
  // An empty part, at the end, at the front or as the whole id, fails just like an unknown one.
  // For a+z the first part is found, yet the previous parameters remain, so nothing may be stored
  // before all parts are resolved.
  for (const Case& c : {Case{L"a+b+", FALSE}, Case{L"", FALSE}, Case{L"+a", FALSE}, Case{L"a+z", FALSE}}) {
    EXPECT_EQ(record.SetCurrentVolumeFilterParams(c.id), c.result);
    EXPECT_EQ(record.m_vecCurrentVolumeFilterParams, (std::vector<std::string>{a, b})) << orvtest::Narrow(c.id);
  }
  // A part may repeat, and below the result follows the order of the id and not that of the pool.
  EXPECT_TRUE(record.SetCurrentVolumeFilterParams(L"a+a"));
  EXPECT_EQ(record.m_vecCurrentVolumeFilterParams, (std::vector<std::string>{a, a}));
  EXPECT_TRUE(record.SetCurrentVolumeFilterParams(L"b+a"));
  EXPECT_EQ(record.m_vecCurrentVolumeFilterParams, (std::vector<std::string>{b, a}));
  // The current set's names stay.
  EXPECT_EQ(record.m_strCurrentFilterId, L"c");
}

// Covers the sorted list of choices and the rule for which sizes may become current. Nearly equal
// sizes count as the same choice in both.
TEST(ZRKDData, VoxelSizeChoicesAndTheCurrentSize) {
  CZRKDData record;
  // Added out of order, with 0.2000005 close enough to 0.2 to be dropped as a duplicate. The list
  // ends up ascending and keeps the value that came first.
  for (float f : {0.2f, 0.1f, 0.2000005f, 0.3f})
    record.AddVoxelSize({f, plat::FormatText(L"<VOXEL size='%g'/>", f), plat::FormatText(L"%.2fum", f * 1000)});
  std::vector<float> sizes;
  for (const VoxelSizeChoice& c : record.m_lstVoxelSizes) sizes.push_back(c.fVoxelSize);
  EXPECT_EQ(sizes, (std::vector<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(record.m_lstVoxelSizes.back().strXmlElement, L"<VOXEL size='0.3'/>");

  // Without advanced features only a choice is taken, as given.
  record.SetVoxelSize(0.1000005);
  // The given number is stored and not the 0.1 of the matching choice. The XML lookup tolerates
  // the same small difference and still finds that choice.
  EXPECT_EQ(record.GetVoxelSize(), 0.1000005);
  EXPECT_EQ(record.GetVoxelSizeXml(), L"<VOXEL size='0.1'/>");
  record.SetVoxelSize(0.25);
  // 0.25 is no choice, so the call changes nothing and the earlier size stays.
  EXPECT_EQ(record.GetVoxelSize(), 0.1000005);
  record.m_bEnableAdvancedFeatures = TRUE;
  record.SetVoxelSize(0.25);
  EXPECT_EQ(record.GetVoxelSize(), 0.25);
  // A free size has no matching choice, so there is no XML element to return.
  EXPECT_EQ(record.GetVoxelSizeXml(), L"");
  CZRKDData empty;
  empty.SetVoxelSize(0.1);
  // With no choices and no advanced features every size is refused, and the record stays without
  // one.
  EXPECT_EQ(empty.GetVoxelSize(), 0.0);
}

TEST(ZRKDData, StartAngleIsClampedAndTruncatedAndTheFovCountsWholeVoxels) {
  CZRKDData record;
  // The fraction is cut off and not rounded: 12.9 becomes 12 and 359.7 becomes 359. Values outside
  // 0 to 360 go to the nearer end.
  for (auto [angle, stored] : {std::pair{400.7, 360}, {-5.0, 0}, {12.9, 12}, {359.7, 359}, {180.0, 180}}) {
    record.SetiInitialAngleFor1PiReconstructionInDegree(angle);
    EXPECT_EQ(record.m_iInitialAngleFor1PiReconstructionInDegree, stored) << angle;
  }
  // FOV / voxel rounded half away from zero, at least 1 (also without a voxel size).
  for (auto [fov, voxel, voxels] : {std::tuple{75.0, 0.125, 600}, {0.625, 0.25, 3}, {0.375, 0.25, 2}, {0.1, 0.25, 1},
                                    {80.0, 0.0, 1}, {0.0, 0.0, 1}}) {
    // 0.625 / 0.25 = 2.5 gives 3, where rounding to even would give 2. 0.1 / 0.25 = 0.4 would
    // round to 0 and is lifted to 1, and the quotients with a zero voxel size also end at 1.
    record.m_dmmFovDiameter = fov, record.m_dVoxelSize = voxel;
    EXPECT_EQ(record.GetFOVDiameterVoxels(), voxels) << fov << " " << voxel;
  }
}
