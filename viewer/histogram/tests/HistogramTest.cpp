/*
 * Checks that the table and its level range change together and that validity depends on both.
 * Each test fills a histogram through SetCounts, whose length is in bytes, so the entry counts
 * expected here are the bytes plus one and not the number of values passed in.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "viewer/histogram/Histogram.h"

namespace {

TEST(HistogramTest, StartsAndResetsEmptyAndInvalid) {
  CHistogram h("no such channel");
  EXPECT_EQ(h.GetCounts().XLen(), 2);
  EXPECT_EQ(h.GetCounts()(0), 0u);
  EXPECT_EQ(h.GetCounts()(1), 0u);
  EXPECT_EQ(h.sMinLevel, 0);
  EXPECT_EQ(h.sMaxLevel, 0);
  EXPECT_FALSE(h.IsValid());
  EXPECT_EQ(h.GetUpperPlotRatio(), 0.95);
  EXPECT_EQ(h.GetLowerPlotRatio(), 0.0);

  const std::uint64_t counts[] = {3, 5};
  h.SetCounts(counts, sizeof counts, -1000, 3000);
  EXPECT_TRUE(h.IsValid());
  h.Reset();
  EXPECT_EQ(h.GetCounts().XLen(), 2);
  EXPECT_EQ(h.GetCounts()(0), 0u);
  EXPECT_EQ(h.sMinLevel, 0);
  EXPECT_FALSE(h.IsValid());
  // Filled again so that Initialize has something to clear; Reset has emptied the table above.
  h.SetCounts(counts, sizeof counts, 0, 1);
  h.Initialize();
  EXPECT_FALSE(h.IsValid());
  EXPECT_EQ(h.GetCounts()(1), 0u);
}

TEST(HistogramTest, EngineTableFillsTheStartAndTheRestReadsZero) {
  std::vector<std::uint64_t> table(8000);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = 1000 + 3 * i;  // cumulative
  CHistogram h("");
  // 64000 is 8000 entries of eight bytes, so the table gets 64001 entries and those from 8000 on
  // stay at zero.
  h.SetCounts(table.data(), 64000, 0, 7999);
  const CArray1D<std::uint64_t>& counts = h.GetCounts();
  ASSERT_EQ(counts.XLen(), 64001);
  EXPECT_EQ(counts.m_iXMin, 0);
  for (int i = 0; i < 8000; ++i) ASSERT_EQ(counts(i), table[static_cast<std::size_t>(i)]) << i;
  for (int i = 8000; i <= 64000; ++i) ASSERT_EQ(counts(i), 0u) << i;
  EXPECT_EQ(h.sMaxLevel, 7999);
  EXPECT_TRUE(h.IsValid());
}

TEST(HistogramTest, ValidityNeedsAPositiveUpperLevelAndTwoEntries) {
  const std::uint64_t counts[] = {1, 2, 3};
  struct Case {
    int length;
    short sMax;
    int entries;
    bool valid;
  };
  // A length of 1 copies a single byte yet gives two entries, which is enough to be valid. With 24
  // bytes the table is long enough, so the upper level alone decides: 0 and -5 fail, 1 passes.
  const Case cases[] = {
      {24, 0, 25, false}, {24, -5, 25, false}, {24, 1, 25, true}, {1, 1, 2, true},
      {0, 1, 1, false},  // one entry
      {-8, 1, 1, false},  // a negative length counts as 0
  };
  for (const Case& c : cases) {
    CHistogram h("");
    h.SetCounts(counts, c.length, 0, c.sMax);
    EXPECT_EQ(h.GetCounts().XLen(), c.entries) << c.length;
    EXPECT_EQ(h.IsValid(), c.valid) << c.length << " " << c.sMax;
  }
  CHistogram none("");
  none.SetCounts(nullptr, 16, 0, 10);  // no table: zeros
  EXPECT_EQ(none.GetCounts().XLen(), 17);
  EXPECT_EQ(none.GetCounts()(0), 0u);
}

TEST(HistogramTest, AssignmentCopiesLevelsAndTable) {
  const std::uint64_t counts[] = {7, 8, 9};
  CHistogram source("");
  source.SetCounts(counts, sizeof counts, -3, 2000);
  CHistogram target("");
  target = source;
  EXPECT_EQ(target.sMinLevel, -3);
  EXPECT_EQ(target.sMaxLevel, 2000);
  ASSERT_EQ(target.GetCounts().XLen(), 25);
  EXPECT_EQ(target.GetCounts()(2), 9u);
  EXPECT_EQ(target.GetUpperPlotRatio(), 0.95);
  source.Reset();  // the copy is its own
  EXPECT_EQ(target.GetCounts()(2), 9u);
  CHistogram& global = VolumeHistogram();
  EXPECT_EQ(&global, &VolumeHistogram());
  global.Assign(target);
  EXPECT_TRUE(global.IsValid());
  // The global instance outlives this test, so it is emptied again for whatever runs next in the
  // same process.
  global.Reset();
  EXPECT_FALSE(VolumeHistogram().IsValid());
}

}  // namespace
