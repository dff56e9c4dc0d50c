// The density conversion: the mapping, its setters and the histogram statistics against a Python
// reference written from the description.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <tuple>

#include "packageviewer/model/DensityConversion.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"

using pellar::CDensityConversion;

TEST(DensityConversion, StartsAtTheFullRangeAndMapsThroughItsWindow) {
  const CDensityConversion& shared = pellar::TheDensityConversion();
  EXPECT_EQ(shared.fSlope, 1.0);
  EXPECT_EQ(shared.iDataLevel, 128);
  EXPECT_EQ(shared.iGrayLevel, 128);
  EXPECT_EQ(shared.iMinDataLevel, 0);
  EXPECT_EQ(shared.iMaxDataLevel, 255);

  CDensityConversion c(0, 255, 0, 255);
  for (int v : {0, 100, 255}) EXPECT_EQ(c.DataToGray(v), v);
  c.fSlope = -2.0;
  c.SetMinDataLevel(100);
  c.SetMaxDataLevel(200);
  // Outside the window 0 below and 255 above, whatever the slope; inside the line, clamped.
  EXPECT_EQ(c.DataToGray(99), 0);
  EXPECT_EQ(c.DataToGray(201), 255);
  EXPECT_EQ(c.DataToGray(128), 128);
  EXPECT_EQ(c.DataToGray(129), 126);
  EXPECT_EQ(c.DataToGray(195), 0);
  EXPECT_EQ(c.DataToGray(100), 184);
  // Slopes far beyond the int range (read from a file) clamp as well, NaN to the lowest grey.
  for (const auto& [slope, below, above] : {std::tuple{-1e270, 255, 0}, std::tuple{1e270, 0, 255}}) {
    c.fSlope = slope;
    EXPECT_EQ(c.DataToGray(101), below);
    EXPECT_EQ(c.DataToGray(199), above);
  }
  c.fSlope = std::nan("");
  EXPECT_EQ(c.DataToGray(150), 0);
}

TEST(DensityConversion, SettersKeepTheWindowAndDragThePivot) {
  CDensityConversion c(0, 255, 0, 255);
  c.SetMinDataLevel(150);  // past the pivot: the pivot follows
  EXPECT_EQ(c.iMinDataLevel, 150);
  EXPECT_EQ(c.iDataLevel, 150);
  c.SetMinDataLevel(255);  // at the maximum: ignored
  c.SetMinDataLevel(-1);   // below the lower limit: ignored
  EXPECT_EQ(c.iMinDataLevel, 150);
  c.SetMaxDataLevel(150);  // not above the minimum: ignored
  c.SetMaxDataLevel(160);
  EXPECT_EQ(c.iMaxDataLevel, 160);
  c.SetPivot(170, 300);  // neither coordinate in range
  EXPECT_EQ(c.iDataLevel, 150);
  EXPECT_EQ(c.iGrayLevel, 128);
  c.SetPivot(155, 10);
  EXPECT_EQ(c.iDataLevel, 155);
  EXPECT_EQ(c.iGrayLevel, 10);
  c.SetSlopeThroughPoint(155, 99);  // at the pivot: unchanged
  EXPECT_EQ(c.fSlope, 1.0);
  c.SetSlopeThroughPoint(165, 30);
  EXPECT_EQ(c.fSlope, 2.0);
  c.SetUpperDataLimit(140);  // the window shrinks below its minimum
  EXPECT_EQ(c.iUpperDataLimit, 140);
  EXPECT_EQ(c.iMaxDataLevel, 140);
  EXPECT_EQ(c.iMinDataLevel, 139);
  c.ResetToFullRange();
  EXPECT_EQ(c.iMaxDataLevel, 140);
  EXPECT_EQ(c.iDataLevel, 70);
}

TEST(DensityConversion, FlattensTheLargestBin) {
  struct Case {
    const char* what;
    int bin;
    std::uint64_t expected;
  } cases[] = {{"bin 0", 0, 0}, {"a middle bin", 100, (99 + 101) / 2}, {"bin 255", 255, (254 + 253) / 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::uint64_t counts[256];
    for (int i = 0; i < 256; ++i) counts[i] = static_cast<std::uint64_t>(i);
    counts[k.bin] = 100000;
    CDensityConversion c(0, 255, 0, 255);
    c.SetHistogram(counts);
    EXPECT_EQ(c.ullCounts[k.bin], k.expected);
    EXPECT_EQ(c.iSecondMaxCount, 255 - (k.bin == 255 ? 1 : 0));
  }
  CDensityConversion empty(0, 255, 0, 255);
  const std::uint64_t zeros[256] = {};
  empty.SetHistogram(zeros);
  empty.ApplyAutoWindow();  // an empty histogram changes nothing
  EXPECT_EQ(empty.iMinDataLevel, 0);
  EXPECT_EQ(empty.iMaxDataLevel, 255);
  EXPECT_EQ(empty.fSlope, 1.0);
}

TEST(DensityConversion, StatisticsAndAutoWindowMatchTheReferenceOnRandomHistograms) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  std::mt19937_64 random(92);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::uint64_t counts[256];
    // A soft-tissue peak over a noisy floor, sometimes with a large air bin 0.
    const int peak = 20 + static_cast<int>(random() % 200);
    for (int i = 0; i < 256; ++i) {
      const double d = (i - peak) / 12.0;
      counts[i] = random() % 500 + static_cast<std::uint64_t>(40000.0 * std::exp(-d * d));
    }
    if (round % 3 == 0) counts[0] = 900000;
    if (round % 4 == 1) counts[255] = 700000;
    std::string command = std::string(orvtest::kPython) + " " + orvtest::Quote(PELLAR_SCRIPTS "/density_ref.py");
    for (std::uint64_t count : counts) command += " " + std::to_string(count);
    std::string output;
    ASSERT_EQ(orvtest::RunCommand(command, &output), 0);
    std::istringstream in(output);
    int mean = 0, second = 0, peakLevel = 0, width = 0;
    std::string deviation;
    in >> mean >> deviation >> second >> peakLevel >> width;
    CDensityConversion c(0, 255, 0, 255);
    c.SetHistogram(counts);
    EXPECT_EQ(c.iMeanCount, mean);
    EXPECT_NEAR(c.dCountDeviation, plat::ParseDouble(deviation), 1e-9);
    EXPECT_EQ(c.iSecondMaxCount, second);
    EXPECT_EQ(c.iPeakLevel, peakLevel);
    EXPECT_EQ(c.iPeakWidth, width);
    for (int i = 0; i < 256; ++i) {
      std::uint64_t flattened = 0;
      in >> flattened;
      EXPECT_EQ(c.ullCounts[i], flattened) << "bin " << i;
    }
    int lo = 0, hi = 0, pivotData = 0, pivotGray = 0;
    std::string slope;
    in >> lo >> hi >> slope >> pivotData >> pivotGray;
    c.ApplyAutoWindow();
    EXPECT_EQ(c.iMinDataLevel, lo);
    EXPECT_EQ(c.iMaxDataLevel, hi);
    EXPECT_DOUBLE_EQ(c.fSlope, plat::ParseDouble(slope));
    EXPECT_EQ(c.iDataLevel, pivotData);
    EXPECT_EQ(c.iGrayLevel, pivotGray);
  }
}

// Auto ends with the window around the peak from wherever the window stood: above the peak, below
// it, around it, inside it or over the full range.
TEST(DensityConversion, AutoWindowsThePeakFromAnyWindow) {
  std::uint64_t counts[256];
  for (int i = 0; i < 256; ++i) {
    const double d = (i - 89) / 6.0;
    counts[i] = 50 + static_cast<std::uint64_t>(40000.0 * std::exp(-d * d));
  }
  CDensityConversion probe(0, 255, 0, 255);
  probe.SetHistogram(counts);
  const int peak = probe.iPeakLevel, width = probe.iPeakWidth;
  ASSERT_NEAR(peak, 89, 1);
  ASSERT_GT(width, 4);
  const int lo = peak - width, hi = peak + width;
  const struct {
    const char* name;
    int from, to;
  } windows[] = {{"full", 0, 255}, {"above", 119, 199}, {"just above", hi, 255}, {"below", 3, 40},
                 {"just below", 0, lo}, {"around", 50, 150}, {"inside", peak - 1, peak + 1}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    CDensityConversion c(0, 255, 0, 255);
    c.SetHistogram(counts);
    c.SetMaxDataLevel(w.to);
    c.SetMinDataLevel(w.from);
    ASSERT_EQ(c.iMinDataLevel, w.from);
    ASSERT_EQ(c.iMaxDataLevel, w.to);
    c.ApplyAutoWindow();
    EXPECT_EQ(c.iMinDataLevel, lo);
    EXPECT_EQ(c.iMaxDataLevel, hi);
    EXPECT_DOUBLE_EQ(c.fSlope, 255.0 / (hi - lo));
    EXPECT_EQ(c.iDataLevel, peak);
    EXPECT_EQ(c.iGrayLevel, static_cast<int>((peak - lo) * 255.0 / (hi - lo)));
  }
}
