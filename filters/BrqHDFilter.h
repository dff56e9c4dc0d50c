// The high-definition enhancement (method "HDBRQ") on a float image.
// ApplyCore transforms the image (DFT of any size, scaled by dx dy, zero frequency in the middle),
// weights the low frequencies inside the zero-mask ellipse (z at the centre rising to 1 on the
// ellipse; the zero frequency kept) into the zero-mask spectrum A, multiplies a second copy by the
// YPX response 1 + g (exp(-q / 2) - sinc(sqrt q)), q the squared frequency in units of 1 / s, into
// Y, and blends the two inverse transforms pixel by pixel: out = A (1 - w) + Y w with
// w = 0.75 - k (e - mean e) / sigma e limited to 0 .. 1, e the Sobel magnitude of the input dilated
// n times and box-averaged over (2R + 1)^2 pixels (n and R from EdgeSizes). The result lies in
// 0 .. 65535 and keeps the input's index ranges. The registry values of the SoftwareAE key
// (numbers stored as text) reduce the centre weight, force the stretch s and set the slope k.
// Apply needs both pixel sizes above 0 and answers false otherwise, the image left as it was.
// A negative stretch counts as 0. The row loops use OpenMP's default thread count; results do not
// depend on it.
// The external run exchanges the 12 members below, one "%g" line each in the C locale, and the
// image through the work files of COutProcessFilter.
#pragma once
#include "filters/ComplexArray.h"
#include "filters/OutProcessFilter.h"

class CSobelFilter : public CFilter<CArray2D<float>> {
 public:
  explicit CSobelFilter(float upperLimit) : m_fUpperLimit(upperLimit) {}
  // Interior pixels become min(sqrt(gx^2 + gy^2), upper limit); the border keeps its values.
  bool Apply(CArray2D<float>& image) override;

 private:
  float m_fUpperLimit;
};

// Row-major complex data of w x h: element i of every row to (i + w/2) mod w, row r to
// (r + h/2) mod h; and the inverse.
void QuadrantShiftToCentre(ComplexF* data, int width, int height);
void QuadrantShiftFromCentre(ComplexF* data, int width, int height);

class CBrqHDFilter : public COutProcessFilter<CArray2D<float>> {
 public:
  CBrqHDFilter(const std::wstring& workFolder, float xPixelSizeInMm, float yPixelSizeInMm, float zeroMaskValue,
               float xZeroMaskRadiusInMm, float yZeroMaskRadiusInMm, float highLpPerMmMin, float highLpPerMmMax,
               float highBoostValue, float highBoostLpPerMmMin, float highBoostLpPerMmMax, float ypxStretch,
               float ypxGSRate);
  ~CBrqHDFilter() override = default;

  bool Apply(CArray2D<float>& image) override;
  void ReadParams(const std::wstring& path) override;
  void WriteParams(const std::wstring& path) override;
  // out receives the result over in's index ranges; in is a scratch copy.
  void ApplyCore(CArray2D<float>& out, CArray2D<float>& in) const;

  // Dilation passes n and box radius R for pixel sizes dx, dy and stretch s (each at most 20).
  static void EdgeSizes(float dx, float dy, float s, int& passes, int& radius);

  float m_tfXPixelSizeInMm;
  float m_tfYPixelSizeInMm;
  float m_tfZeroMaskValue;
  float m_tfXZeroMaskRadiusInMm;
  float m_tfYZeroMaskRadiusInMm;
  float m_tfHighLpPerMmMin;
  float m_tfHighLpPerMmMax;
  float m_tfHighBoostValue;
  float m_tfHighBoostLpPerMmMin;
  float m_tfHighBoostLpPerMmMax;
  float m_tfYPXStretch;
  float m_tfYPXGSRate;

  // The members in file order.
  static constexpr float CBrqHDFilter::*kParams[12] = {
      &CBrqHDFilter::m_tfXPixelSizeInMm,      &CBrqHDFilter::m_tfYPixelSizeInMm,
      &CBrqHDFilter::m_tfZeroMaskValue,       &CBrqHDFilter::m_tfXZeroMaskRadiusInMm,
      &CBrqHDFilter::m_tfYZeroMaskRadiusInMm, &CBrqHDFilter::m_tfHighLpPerMmMin,
      &CBrqHDFilter::m_tfHighLpPerMmMax,      &CBrqHDFilter::m_tfHighBoostValue,
      &CBrqHDFilter::m_tfHighBoostLpPerMmMin, &CBrqHDFilter::m_tfHighBoostLpPerMmMax,
      &CBrqHDFilter::m_tfYPXStretch,          &CBrqHDFilter::m_tfYPXGSRate};
};
