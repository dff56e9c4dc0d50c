/*
 * Checks the slice-series record and its reslice variant: how a series is fitted into an extent
 * and turned into positions, which values the setters accept, and where defaults come from. The
 * folder default is read from the registry while a record is constructed, so tests create the
 * scoped registry first and write settings before the record they should affect. Expected numbers
 * are small enough to recompute by hand.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/registry/WinReg.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/core/SeriesData.h"

namespace {

// The tests write strSliceFolder under this key, which has to be the one the records read.
const wchar_t* const kSettings = L"SOFTWARE\\Halvex\\Orvella\\Settings";

TEST(SeriesDataTest, FitRangeMovesTheSeriesInsideTheExtentUnlessOutsideIsAllowed) {
  orvtest::ScopedRegistry registry;
  CSeriesData series;
  series.SetCount(3);
  series.SetInterval(10);
  struct Case {
    double offset;
    BOOL allowOutside;
    double expectOffset;
  };
  // Centre 95 of 100 with a span of 20 moves to 90; -45 (centre 5) moves up to 10.
  for (const Case& c : {Case{45, FALSE, 40}, Case{45, TRUE, 45}, Case{-45, FALSE, -40}, Case{10, FALSE, 10}}) {
    // FitRange changes its first argument, so each call gets a copy.
    double offset = c.offset;
    // The span counts the gaps between slices, not the slices: (3 - 1) * 10 = 20.
    EXPECT_DOUBLE_EQ(series.FitRange(offset, 100, c.allowOutside), 20) << c.offset;
    EXPECT_DOUBLE_EQ(offset, c.expectOffset) << c.offset << " " << c.allowOutside;
  }
  // Without slices the whole extent is returned and the offset goes back to 0.
  series.SetCount(0);
  double offset = 17;
  EXPECT_DOUBLE_EQ(series.FitRange(offset, 100, FALSE), 100);
  EXPECT_DOUBLE_EQ(offset, 0);
}

TEST(SeriesDataTest, PositionsAreCentredOnTheMiddleSliceAndPixelsRoundHalfAwayFromZero) {
  orvtest::ScopedRegistry registry;
  CSeriesData series;
  series.SetInterval(0.5);
  series.SetCount(3);
  // Five stale entries show that the call replaces the contents and shrinks the vector.
  std::vector<std::int32_t> pixels{99, 99, 99, 99, 99};
  // Three slices 0.5 apart around 0 lie at -0.5, 0 and 0.5. At 3 pixels per unit that is -1.5, 0
  // and 1.5, which round to -2, 0 and 2.
  EXPECT_EQ(series.GetPixelPositions(pixels, 0, 3), 3);
  EXPECT_EQ(pixels, (std::vector<std::int32_t>{-2, 0, 2}));
  series.SetCount(4);
  series.SetInterval(1);
  std::vector<double> mm;
  series.GetPositions(mm, 10);
  // With an even count the slice at index 4 / 2 = 2 sits on the centre, so the positions are not
  // symmetric about 10.
  EXPECT_EQ(mm, (std::vector<double>{8, 9, 10, 11}));
  series.SetCount(0);
  EXPECT_EQ(series.GetPixelPositions(pixels, 0, 3), 0);
  EXPECT_TRUE(pixels.empty());
}

TEST(SeriesDataTest, FindNearestValueTakesTheCloserNeighbourAndTheLargerOnATie) {
  const std::set<double> values{1, 2};
  struct Case {
    double x;
    double expect;
  };
  for (const Case& c : {Case{1.5, 2}, Case{0.2, 1}, Case{7, 2}, Case{1.4, 1}, Case{1.0000005, 1}, Case{2, 2}})
    EXPECT_DOUBLE_EQ(CSeriesData::FindNearestValue(values, c.x), c.expect) << c.x;
  // An empty set has no neighbour to offer, and -1 reports that.
  EXPECT_DOUBLE_EQ(CSeriesData::FindNearestValue({}, 1.5), -1.0);
}

TEST(SeriesDataTest, ResliceRecordTakesOnlyAllowedValues) {
  orvtest::ScopedRegistry registry;
  CZRKDResliceData record;
  EXPECT_FALSE(record.IsValid());
  // An empty set of allowed values refuses everything, so the sets must be filled before the
  // setters are used.
  EXPECT_FALSE(record.SetThickness(0.2));
  record.m_setThicknesses = {0.1, 0.2};
  // 0.2000005 differs from the allowed 0.2 by 5e-7, which still counts as equal.
  EXPECT_TRUE(record.SetThickness(0.2000005));
  EXPECT_DOUBLE_EQ(record.m_dThickness, 0.2000005);  // the value as given, not the allowed one
  // A refused value leaves the previous one in place.
  EXPECT_FALSE(record.SetThickness(0.25));
  EXPECT_DOUBLE_EQ(record.m_dThickness, 0.2000005);
  EXPECT_FALSE(record.SetInterval(1));
  EXPECT_DOUBLE_EQ(record.m_dInterval, -1.0);
  record.m_setIntervals = {0.5, 1};
  EXPECT_TRUE(record.SetInterval(1));
  // Valid with both sets filled, whatever the values.
  record.m_dInterval = -1.0;
  EXPECT_TRUE(record.IsValid());
  CSeriesData plain;
  EXPECT_FALSE(plain.IsValid());
  plain.SetInterval(0.5);
  // A thickness of 0 counts as set for the plain record, which has no value sets to check.
  plain.SetThickness(0);
  EXPECT_TRUE(plain.IsValid());
}

TEST(SeriesDataTest, DefaultsComeFromTheRegistryAndCopiesKeepWhatTheyShould) {
  orvtest::ScopedRegistry registry;
  orvtest::ScopedEnv env("ORV_SERIES_ROOT", "/data/series");
  // Must precede the construction of the record, which expands the variable and keeps the
  // backslash as it is.
  orvtest::SetRegistryString(HKEY_CURRENT_USER, kSettings, L"strSliceFolder", L"%ORV_SERIES_ROOT%\\dicom");
  CZRKDResliceData record;
  EXPECT_EQ(record.m_strFolder, L"/data/series\\dicom");
  EXPECT_DOUBLE_EQ(record.m_dPitch, 1.0);
  record.m_setIntervals = {1};
  record.m_setThicknesses = {0.5};
  record.SetInterval(1);
  record.SetThickness(0.5);
  record.SetPitch(0.3);
  record.SetCount(7);
  record.SetComments(L"c");
  record.SetSeries(L"[1,2]");
  record.SetFolder(L"other");

  CZRKDResliceData copy;
  // Pitch and series text get values of their own first, so that CopyFrom leaving them alone
  // becomes visible.
  copy.SetPitch(2);
  copy.SetSeries(L"kept");
  copy.CopyFrom(record);
  EXPECT_EQ(copy.m_setIntervals, record.m_setIntervals);
  EXPECT_DOUBLE_EQ(copy.m_dInterval, 1);
  EXPECT_DOUBLE_EQ(copy.m_dThickness, 0.5);
  EXPECT_EQ(copy.m_iCount, 7);
  EXPECT_EQ(copy.m_strFolder, L"other");
  EXPECT_EQ(copy.m_strComments, L"c");
  EXPECT_DOUBLE_EQ(copy.m_dPitch, 2);
  EXPECT_EQ(copy.m_strSeries, L"kept");

  CSeriesData assigned;
  // Unlike CopyFrom, assignment takes the pitch and the series text too.
  assigned = record;
  EXPECT_DOUBLE_EQ(assigned.m_dPitch, 0.3);
  EXPECT_EQ(assigned.m_strSeries, L"[1,2]");

  // LoadDefaults returns folder, comments, count and series text; the rest stays.
  record.LoadDefaults();
  EXPECT_EQ(record.m_strFolder, L"/data/series\\dicom");
  EXPECT_TRUE(record.m_strComments.empty());
  EXPECT_EQ(record.m_iCount, 0);
  EXPECT_TRUE(record.m_strSeries.empty());
  EXPECT_DOUBLE_EQ(record.m_dPitch, 0.3);
  EXPECT_EQ(record.m_setThicknesses.size(), 1u);
  // Reset empties the value sets as well.
  record.Reset();
  EXPECT_TRUE(record.m_setIntervals.empty());
  EXPECT_DOUBLE_EQ(record.m_dThickness, -1.0);
}

TEST(SeriesDataTest, LongFolderSettingExpandsWhole) {
  orvtest::ScopedRegistry registry;
  // 300 characters exceed MAX_PATH (260), so expansion into a buffer of that size would lose the
  // end. The full result has 302.
  const std::string root(300, 'r');
  orvtest::ScopedEnv env("ORV_SERIES_LONG", root.c_str());
  orvtest::SetRegistryString(HKEY_CURRENT_USER, kSettings, L"strSliceFolder", L"%ORV_SERIES_LONG%/x");
  CSeriesData series;
  EXPECT_EQ(series.m_strFolder, std::wstring(300, L'r') + L"/x");
}

}  // namespace
