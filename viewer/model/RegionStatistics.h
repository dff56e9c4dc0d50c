// Region statistics of the area shapes (rectangle family, polygon). A shape walks the pixels it
// encloses and adds each value to a CRegionValues; Finish then fills the shape's histogram, mean
// and deviation:
//   grey (16-bit image): one count per bin of the profile's bin window (7999 after InitBinWindow);
//     a value's bin is CProfileBase::GetBin, the bin equal to the bin count going into the last
//     bin, so raw 65535 lands in bin 7998 and raw 0 to 8 in bin 0.
//   colour (32-bit image): 255 counts; the value is the third byte of a pixel's four (byte offset
//     2 of the pixel, the red channel); its bin is trunc(value x scale) limited first to the bin
//     window's lower and upper bound bins and then to 0..254, so bound bins left over from a grey
//     window never index past the counts.
//   In both, mean := sum / n and deviation := sqrt(sum of (v - mean)^2 / n), n being the number
//   of values added (not a nominal area), both then multiplied by the bin window's scale (data
//   units); with no values both are 0. Count 0 is cleared at the end. Counts are 32-bit.
// The pixel readers take x and y counted from the buffer start (buffer[y x row length + x]); the
// callers keep them inside [0, W) x [0, H), W and H being the image's column and row counts.
// UI thread only; the image buffers are only read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/model/ProfileBase.h"

namespace model {

inline int ImageWidth(const CImage16View& image) { return image.iLastColumn - image.iFirstColumn + 1; }
inline int ImageHeight(const CImage16View& image) { return image.iLastRow - image.iFirstRow + 1; }
inline int ImageWidth(const CImage32View& image) { return image.iLastColumn - image.iFirstColumn + 1; }
inline int ImageHeight(const CImage32View& image) { return image.iLastRow - image.iFirstRow + 1; }

inline std::uint16_t GreyPixel(const CImage16View& image, int x, int y) {
  return image.pBuffer[static_cast<std::ptrdiff_t>(y) * image.iRowLength + x];
}
// The third byte of the pixel's four.
inline std::uint8_t ColourPixel(const CImage32View& image, int x, int y) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.pBuffer);
  return bytes[(static_cast<std::ptrdiff_t>(y) * image.iRowLength + x) * 4 + 2];
}

// The number of bins of the colour variant.
constexpr int kColourBins = 255;

class CRegionValues {
 public:
  // dExpectedPixels: the expected pixel count, reserved ahead (negative or huge counts reserve nothing).
  explicit CRegionValues(double dExpectedPixels);

  void Add(std::uint16_t value) {
    m_values.push_back(value);
    m_dSum += value;
  }
  std::size_t GetCount() const { return m_values.size(); }
  double GetSum() const { return m_dSum; }

  // counts is resized to the bin window's bin count (at least 1) and filled.
  void FinishGrey(const CProfileBase& profile, std::vector<std::uint32_t>& counts, double& dMean,
                  double& dDeviation) const;
  // counts is resized to kColourBins and filled; window is the profile's current bin window.
  void FinishColour(const CBinWindow& window, std::vector<std::uint32_t>& counts, double& dMean,
                    double& dDeviation) const;

 private:
  // Mean and deviation in raw units.
  void RawMoments(double& dMean, double& dDeviation) const;

  std::vector<std::uint16_t> m_values;
  double m_dSum = 0;
};

}  // namespace model
