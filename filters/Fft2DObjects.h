// Transform objects over the engine's public 2D entries, one engine specification each.
//
// CFft2D<float> transforms a centred complex image of width W and height H (powers of two): the
// image has the ranges x = -W/2 .. W/2, y = -H/2 .. H/2 (a side of 1 has the single index 0); the
// transform acts on the block x = -W/2 .. W/2 - 1, y = -H/2 .. H/2 - 1 with index (0, 0) as its
// origin, in place, and the last column and row (x = W/2, y = H/2) are then rewritten as the
// periodic closure (copies of column -W/2 and row -H/2). The data are first multiplied by
// scale x scaleFactor unless that is exactly 1; the engine normalises nothing, so a forward
// transform with dx x dy and an inverse with (1/(W dx)) x (1/(H dy)) is an exact round trip.
// CDft2D<float> holds the engine's DFT specification for any non-negative size (none for a zero
// side, which has nothing to transform).
//
// Errors are thrown as narrow texts: a size the object cannot take ("CFft2D::CFft2D : data count
// error!", "CDft2D::CDft2D : data count error!"), an engine status other than success when the
// specification is created or a transform runs, and an image whose ranges are not the transform
// layout. A transform that fails leaves the image scaled and quadrant-swapped: callers treat it as
// lost. The objects release their specification when they end; each serves one thread.
#pragma once
#include <cstdint>

#include "fft/FftEngine.h"
#include "filters/ComplexArray.h"

template <class T>
class CFft2D {
 public:
  CFft2D(int width, int height, float scale, float scaleFactor, int direction);
  ~CFft2D();
  CFft2D(const CFft2D&) = delete;
  CFft2D& operator=(const CFft2D&) = delete;

  void Transform(CArray2D<std::complex<T>>& image) const;
  // Exchanges the quadrants of the W x H block in place (its own inverse); the closure row and
  // column are not touched.
  static void SwapQuadrants(CArray2D<std::complex<T>>& image);

  std::int32_t m_iWidth;
  std::int32_t m_iHeight;
  std::int32_t m_iDirection;  // 0 forward, any other value inverse
  bool m_bSinglePrecision;
  fft::Fft2DSpec* m_pSpec = nullptr;
  float m_fScale;
};

template <class T>
class CDft2D {
 public:
  CDft2D(int width, int height, float scale, float scaleFactor, int direction);
  ~CDft2D();
  CDft2D(const CDft2D&) = delete;
  CDft2D& operator=(const CDft2D&) = delete;

  std::int32_t m_iWidth;
  std::int32_t m_iHeight;
  std::int32_t m_iDirection;
  bool m_bSinglePrecision;
  fft::Fft2DSpec* m_pSpec = nullptr;
  float m_fScale;
};

// The smallest power of two not below n (1 for n <= 1).
int NextPowerOfTwo(int n);

extern template class CFft2D<float>;
extern template class CDft2D<float>;
