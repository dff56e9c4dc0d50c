// Grid-line suppression. Apply looks for the strongest peak of the log-magnitude spectrum of a
// Hann-windowed central block (about a quarter of the image in each direction, power-of-two sides
// c x d) inside the ring m_fRangeMin .. m_fRangeMax percent of c / 2, scales the peak to the
// full spectrum by the size ratios (U / c, V / d; U x V the image's power-of-two padding), zeroes
// two discs of radius m_fMaskRadius around it and its mirror, transforms back and stretches the
// image onto 0 .. 255. The image comes back with centred index ranges (CentreOrigin).
// Nothing happens unless both pixel sizes and the three tuning values are non-zero and
// m_fRangeMin < m_fRangeMax; Apply divides the ring bounds by 100 when it runs.
// The normalised log-magnitude block is written as the grey bitmap "Out3.bmp" in the data folder
// ($XDG_DATA_HOME/halvex), through a temporary file renamed over it; a failed write is ignored.
#pragma once
#include <string>

#include "rendering/volume/Array2D.h"

template <class T>
class CEliminateGrid {
 public:
  CEliminateGrid(float xPixelSizeInMm, float yPixelSizeInMm, float rangeMin, float rangeMax, float maskRadius)
      : m_fXPixelSizeInMm(xPixelSizeInMm),
        m_fYPixelSizeInMm(yPixelSizeInMm),
        m_fRangeMin(rangeMin),
        m_fRangeMax(rangeMax),
        m_fMaskRadius(maskRadius) {}
  virtual ~CEliminateGrid() = default;

  bool Apply(CArray2D<T>& image);

  // Where the debug bitmap goes.
  static std::wstring DebugBitmapPath();

  float m_fXPixelSizeInMm;
  float m_fYPixelSizeInMm;
  float m_fRangeMin;
  float m_fRangeMax;
  float m_fMaskRadius;
};

extern template class CEliminateGrid<float>;
