// Contrast-limited adaptive histogram equalisation over sliding contextual regions.
// Every pixel of a target area becomes the mean (truncated) of nine grey values: its own value
// mapped through the clipped and redistributed histograms of the region of (2 hX + 1) x (2 hY + 1)
// pixels centred on it and of the eight regions centred hX and / or hY away. Window positions
// outside the area count in the top bin. Pixels outside every area keep their values. Apply
// re-indexes the image so that (0, 0) is the pixel at (w / 2, h / 2); areas use those indices.
// Target areas: the whole image (mode 0), the exposed row x column bands (bit 0), cut into strips
// at strong vertical boundaries (bit 1); -1 does both. Rows of window centres run in parallel on
// OpenMP's default thread count; each pixel's nine contributions are integers, so results do not
// depend on the thread count.
#pragma once
#include <cstdint>
#include <vector>

#include "filters/OutProcessFilter.h"
#include "rendering/volume/Array1D.h"
#include "rendering/volume/Array2D.h"

struct TargetArea {
  int iXMin;
  int iYMax;
  int iXMax;
  int iYMin;
  bool operator==(const TargetArea&) const = default;
};

template <class T>
class CSdClahe : public CFilter<CArray2D<T>> {
 public:
  // Results of SDCLAHE.
  enum { kDone = 0, kOutOfRange = -5, kNoAccumulator = -8 };

  // Each row of window centres keeps three histograms of the bins on its thread: 12 bytes a bin.
  // More bins than this (12 MB a thread) are refused; more bins than grey levels only stay empty.
  static constexpr unsigned kMaxNrBins = 1u << 20;

  // uiNrBins 0 gives iGrayLevels / 2 bins.
  CSdClahe(int uiRegionXLenHalf, int uiRegionYLenHalf, unsigned uiNrBins, float fCliplimit, int iGrayLevels,
           int eDetectionTargetArea);

  // True when processed or left unchanged by rule (clip limit 1, uniform image); false on a
  // parameter error or a failed run.
  bool Apply(CArray2D<T>& rInOut) override;

  void ExtractExposureArea(const CArray2D<T>& image, std::vector<TargetArea>& out, int iXMin, int iXMax, int iYMin,
                           int iYMax) const;
  // Ranges narrower than 2 x margin + 6 columns come back whole.
  void SeparateByBoundary(const CArray2D<T>& image, std::vector<TargetArea>& out, int iRangeXMin, int iRangeXMax,
                          int iRangeYMin, int iRangeYMax, int margin) const;
  int SDCLAHE(CArray2D<T>& image, const std::vector<TargetArea>& areas) const;
  // The bin of every grey value tuiMin .. tuiMax; bin size (tuiMax - tuiMin) / bins + 1.
  void MakeLut(CArray1D<T>& lut, unsigned tuiMin, unsigned tuiMax, unsigned uiNrBins) const;

 private:
  int m_iRegionYLenHalf;
  unsigned m_uiNrBins;
  float m_fCliplimit;
  const int m_kiGrayLevels;
  int m_iRegionXLenHalf;
  int m_eDetectionTargetArea;
};

// Clips the histogram at limit and spreads the excess: evenly, then one count at a time in passes
// from bin 0, 1, 2, ... with a step of bins / excess. Counts are kept while limit x bins holds them;
// beyond that the spreading ends when every bin is at the limit.
void ClaheClipAndRedistribute(std::vector<std::uint32_t>& h, std::uint32_t limit);

// Median of the 2r + 1 values around every element at least r from both ends (read from a copy);
// the r elements at each end keep their values.
void MedianInPlace(CArray1D<double>& values, int radius);
