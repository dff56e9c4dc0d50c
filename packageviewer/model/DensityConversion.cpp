/*
 * Maps data values to grey levels along a line through a pivot and derives an automatic window
 * from a histogram. SetHistogram has to run before ApplyAutoWindow, which turns the peak and width
 * left by it into a window, a slope and a pivot. DataToGray then reads that shared state for each
 * value. SetPivot checks against the current window, so a window change must come before the pivot
 * that belongs to it.
 */
#include "packageviewer/model/DensityConversion.h"

#include <algorithm>
#include <cmath>

namespace pellar {

namespace {
// Only the low 32 bits count, read as signed: 4294967301 becomes 5, and 3000000000 becomes
// negative.
std::int32_t Low32(std::uint64_t count) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(count)); }
}  // namespace

CDensityConversion::CDensityConversion(int minGrayLevel, int maxGrayLevel, int lowerDataLimit, int upperDataLimit)
    : iLowerDataLimit(lowerDataLimit),
      iUpperDataLimit(upperDataLimit),
      iMinGrayLevel(minGrayLevel),
      iMaxGrayLevel(maxGrayLevel) {
  ResetToFullRange();
}

void CDensityConversion::ResetToFullRange() {
  iMinDataLevel = iLowerDataLimit;
  iMaxDataLevel = iUpperDataLimit;
  eConvertMode = 0;
  bShowUnderflow = bShowOverflow = false;
  fSlope = double(iMaxGrayLevel - iMinGrayLevel) / double(iUpperDataLimit - iLowerDataLimit);
  // Comes last because SetPivot tests against the window set above. With all ranges 0 to 255 the
  // pivot is (128, 128) at slope 1, so 100 maps to 100.
  SetPivot((iUpperDataLimit - iLowerDataLimit + 1) / 2, (iMaxGrayLevel - iMinGrayLevel + 1) / 2);
}

int CDensityConversion::DataToGray(int value) const {
  if (value < iMinDataLevel) return 0;
  if (value > iMaxDataLevel) return 255;
  // Clamped before the conversion: a slope read from a file may put the line far outside int.
  const double gray = double(value - iDataLevel) * fSlope + double(iGrayLevel) + 0.5;
  // Written as a negation so that a NaN also ends at the minimum grey level.
  if (!(gray > iMinGrayLevel)) return iMinGrayLevel;
  if (gray >= iMaxGrayLevel) return iMaxGrayLevel;
  return static_cast<int>(gray);
}

void CDensityConversion::SetPivot(int dataLevel, int grayLevel) {
  if (dataLevel >= iMinDataLevel && dataLevel <= iMaxDataLevel) iDataLevel = dataLevel;
  if (grayLevel >= iMinGrayLevel && grayLevel <= iMaxGrayLevel) iGrayLevel = grayLevel;
}

void CDensityConversion::SetSlopeThroughPoint(int dataLevel, int grayLevel) {
  // A point at the pivot's own data level would divide by zero, so it leaves the slope alone.
  if (dataLevel != iDataLevel) fSlope = double(grayLevel - iGrayLevel) / double(dataLevel - iDataLevel);
}

void CDensityConversion::SetMinDataLevel(int value) {
  if (value < iLowerDataLimit || value >= iMaxDataLevel) return;
  iMinDataLevel = value;
  // A pivot left below the window is pulled to its edge; its grey level stays.
  if (iDataLevel < value) SetPivot(value, iGrayLevel);
}

void CDensityConversion::SetMaxDataLevel(int value) {
  if (value <= iMinDataLevel || value > iUpperDataLimit) return;
  iMaxDataLevel = value;
  if (iDataLevel > value) SetPivot(value, iGrayLevel);
}

void CDensityConversion::SetUpperDataLimit(int value) {
  if (value <= iLowerDataLimit) return;
  iUpperDataLimit = value;
  if (iMaxDataLevel > value) iMaxDataLevel = value;
  if (iMinDataLevel >= iMaxDataLevel) SetMinDataLevel(iMaxDataLevel - 1);
}

void CDensityConversion::SetHistogram(const std::uint64_t* counts) {
  iSecondMaxCount = iPeakLevel = iMeanCount = iPeakWidth = 0;
  dCountDeviation = 0;
  std::copy(counts, counts + 256, ullCounts);

  std::int32_t sorted[256];
  for (int i = 0; i < 256; ++i) sorted[i] = Low32(ullCounts[i]);
  std::sort(sorted, sorted + 256);
  std::int64_t sum = 0;
  // The largest count is left out of mean and deviation, so one dominant bin cannot distort them.
  // That leaves 255 values, hence the sample divisor 254 below.
  for (int i = 0; i < 255; ++i) sum += sorted[i];
  iMeanCount = static_cast<int>(sum / 255);
  double squares = 0;
  for (int i = 0; i < 255; ++i) {
    const double d = double(sorted[i]) - double(iMeanCount);
    squares += d * d;
  }
  const double deviation = std::sqrt(squares / 254.0);
  dCountDeviation = std::isfinite(deviation) ? deviation : 0.0;
  iSecondMaxCount = sorted[254];

  if (ullCounts[0] > static_cast<std::uint64_t>(static_cast<std::int64_t>(iSecondMaxCount))) ullCounts[0] = 0;
  const auto second = static_cast<std::uint64_t>(static_cast<std::int64_t>(iSecondMaxCount));
  // The last bin from 1 on that reaches the second-largest count becomes the peak.
  for (int i = 1; i < 256; ++i) {
    if (ullCounts[i] > second) {
      iPeakLevel = i;
      const int left = i == 255 ? 254 : i - 1;
      const int right = i == 255 ? 253 : i + 1;
      const std::int64_t mean = (std::int64_t(Low32(ullCounts[left])) + std::int64_t(Low32(ullCounts[right]))) / 2;
      ullCounts[i] = static_cast<std::uint64_t>(mean);
    } else if (ullCounts[i] == second) {
      iPeakLevel = i;
    }
  }
  const auto limit = static_cast<std::int64_t>(dCountDeviation);
  // Walks up from the peak to the first bin below the deviation: peak 100 and bin 110 give width
  // 20. If no bin is below it, the width stays 0.
  for (int j = iPeakLevel; j < 256; ++j) {
    if (static_cast<std::int64_t>(ullCounts[j]) < limit) {
      iPeakWidth = 2 * (j - iPeakLevel);
      break;
    }
  }
}

void CDensityConversion::ApplyAutoWindow() {
  if (iSecondMaxCount <= 0) return;
  const int iMax = std::min(iUpperDataLimit, iPeakLevel + iPeakWidth), iMin = std::max(0, iPeakLevel - iPeakWidth);
  // The maximum first, unless it lies at or below the present minimum, which would refuse it.
  if (iMax > iMinDataLevel) {
    SetMaxDataLevel(iMax);
    SetMinDataLevel(iMin);
  } else {
    SetMinDataLevel(iMin);
    SetMaxDataLevel(iMax);
  }
  // For peak 100 and width 20 the window is 80 to 120, the slope 255 / 40 = 6.375, and the pivot's
  // grey level 20 * 6.375 = 127.5, cut to 127.
  fSlope = double(iMaxGrayLevel - iMinGrayLevel) / double(iMaxDataLevel - iMinDataLevel);
  SetPivot(iPeakLevel, static_cast<int>(double(iPeakLevel - iMinDataLevel) * fSlope));
}

CDensityConversion& TheDensityConversion() {
  static CDensityConversion conversion(0, 255, 0, 255);
  return conversion;
}

}  // namespace pellar
