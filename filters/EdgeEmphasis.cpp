// Sobel edge emphasis and the three-sigma stretch, in the float steps the results depend on.
#include <cmath>

#include "filters/QuillonApp.h"

// Replaces interior pixels by the sum of the absolute Sobel gradients and stretches the result to
// the bit depth. It reads from a and writes to b, so no pixel sees filtered neighbours; the border
// of b keeps source values, which enter the statistics too.
template <class T>
void CQuillonApp::EdgeEmphasis(int bits, CArray2D<T>& image) {
  CArray2D<float> a;
  a = image;
  CArray2D<float> b(a);
  for (int y = a.m_iYMin + 1; y <= a.m_iYMax - 1; ++y) {
    for (int x = a.m_iXMin + 1; x <= a.m_iXMax - 1; ++x) {
      const float p00 = a(x - 1, y - 1), p10 = a(x, y - 1), p20 = a(x + 1, y - 1);
      const float p01 = a(x - 1, y), p11 = a(x, y), p21 = a(x + 1, y);
      const float p02 = a(x - 1, y + 1), p12 = a(x, y + 1), p22 = a(x + 1, y + 1);
      float gx = 0.0f;
      gx += 1.0f * p00;
      gx += 0.0f * p10;
      gx += -1.0f * p20;
      gx += 2.0f * p01;
      gx += 0.0f * p11;
      gx += -2.0f * p21;
      gx += 1.0f * p02;
      gx += 0.0f * p12;
      gx += -1.0f * p22;
      float gy = 0.0f;
      gy += 1.0f * p00;
      gy += 2.0f * p10;
      gy += 1.0f * p20;
      gy += 0.0f * p01;
      gy += 0.0f * p11;
      gy += 0.0f * p21;
      gy += -1.0f * p02;
      gy += -2.0f * p12;
      gy += -1.0f * p22;
      b(x, y) = std::fabs(gy) + std::fabs(gx);
    }
  }
  StretchToThreeSigma(bits, b);
  image = b;
}

// The template body is visible only in this source, so another pixel type needs its own line here.
template void CQuillonApp::EdgeEmphasis<unsigned char>(int, CArray2D<unsigned char>&);
template void CQuillonApp::EdgeEmphasis<unsigned short>(int, CArray2D<unsigned short>&);

void CQuillonApp::StretchToThreeSigma(int bits, CArray2D<float>& image) {
  const long long n = image.m_llCount;
  float* data = image.m_ptData;
  // 8 bits give 255; bits must stay below 31 for the shift to fit an int.
  const float fMax = static_cast<float>((1 << bits) - 1);
  double sum = 0;
  long long k = 0;
  for (long long i = 0; i < n; ++i) {
    if (std::isnan(data[i])) continue;
    sum += static_cast<double>(data[i]);
    ++k;
  }
  const double centre = sum / static_cast<double>(n);
  const float mean = static_cast<float>(sum / static_cast<double>(k));
  double squares = 0;
  for (long long i = 0; i < n; ++i) {
    if (std::isnan(data[i])) continue;
    const double d = static_cast<double>(data[i]) - static_cast<double>(mean);
    squares += d * d;
  }
  const double sigma = std::sqrt(squares / static_cast<double>(k));
  const float hi = static_cast<float>(centre + 3 * sigma);
  const float lo = static_cast<float>(centre - 3 * sigma);
  // With centre 100 and sigma 10 the range is 70 to 130, so scale is 4.25 and offset -297.5, and
  // 100 maps to 127.5. A flat image gets scale 0 and becomes fMax / 2 throughout.
  const float scale = hi == lo ? 0.0f : fMax / (hi - lo);
  const float offset = scale == 0.0f ? static_cast<float>(static_cast<double>(fMax) * 0.5) : (-lo) * scale;
  // Multiplying and adding in separate loops stores the rounded product first; a combined step
  // could round differently.
  for (long long i = 0; i < n; ++i) data[i] = scale * data[i];
  for (long long i = 0; i < n; ++i) data[i] = offset + data[i];
  for (long long i = 0; i < n; ++i) {
    if (data[i] < 0) data[i] = 0;
    if (data[i] > fMax) data[i] = fMax;
  }
}
