// The mapping of the slices' data values (0 to 255) to grey levels: a line through a pivot with a
// slope inside a data window (0 below it, 255 above it, whatever the slope's sign; then clamped to
// the grey range), and the statistics of the loaded slices' histogram that the automatic window
// uses. The program has one instance (TheDensityConversion), grey range and data limits 0 to 255.
// Setters ignore requests that would break lower limit <= window minimum < window maximum <=
// upper limit, or move the pivot outside the window and the grey range. User-interface thread only.
#pragma once
#include <cstdint>

namespace pellar {

class CDensityConversion {
 public:
  CDensityConversion(int minGrayLevel, int maxGrayLevel, int lowerDataLimit, int upperDataLimit);
  virtual ~CDensityConversion() = default;

  // Data window = data limits, mode 0, slope = grey range / data range, pivot at the middles.
  void ResetToFullRange();
  int DataToGray(int value) const;
  // Each coordinate replaces the pivot's own only when it lies in the window (d) or the grey range (g).
  void SetPivot(int dataLevel, int grayLevel);
  void SetSlopeThroughPoint(int dataLevel, int grayLevel);
  void SetMinDataLevel(int value);
  void SetMaxDataLevel(int value);
  void SetUpperDataLimit(int value);
  // Takes the 256 counts and derives the statistics; the largest bin is flattened (bin 0 to 0,
  // another to the mean of its neighbours; bin 255 takes bins 254 and 253).
  void SetHistogram(const std::uint64_t* counts);
  // The window around the histogram's peak; nothing for an empty histogram.
  void ApplyAutoWindow();

  int iDataLevel = 0;
  int iGrayLevel = 0;
  double fSlope = 1.0;
  int iMinDataLevel = 0;
  int iMaxDataLevel = 0;
  int iLowerDataLimit = 0;
  int iUpperDataLimit = 0;
  int iMinGrayLevel = 0;
  int iMaxGrayLevel = 0;
  int eConvertMode = 0;
  bool bShowUnderflow = false;
  bool bShowOverflow = false;
  int iSecondMaxCount = 0;
  int iPeakLevel = 0;
  int iMeanCount = 0;
  double dCountDeviation = 0;
  int iPeakWidth = 0;
  std::uint64_t ullCounts[256] = {};
};

// The program's one conversion, grey levels and data limits 0 to 255.
CDensityConversion& TheDensityConversion();

}  // namespace pellar
