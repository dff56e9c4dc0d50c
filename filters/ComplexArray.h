// Array operations of the frequency-domain filters on CArray2D images: complex scaling, copies
// between real and complex images over the common index range, re-indexing about the centre and
// a linear stretch onto an output range. Complex elements are std::complex<float> (real part
// first, 8 bytes, the engine's FftComplex layout). Products are formed in single precision,
// component by component, with no special handling of infinities.
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>

#include "rendering/volume/Array2D.h"

using ComplexF = std::complex<float>;

// Every element of the storage, closure row and column included, multiplied by z.
inline void MultiplyBy(CArrayBase<ComplexF>& array, ComplexF z) {
  const float zr = z.real(), zi = z.imag();
  for (long long i = 0; i < array.m_llCount; ++i) {
    const float er = array.m_ptData[i].real(), ei = array.m_ptData[i].imag();
    array.m_ptData[i] = ComplexF(er * zr - ei * zi, ei * zr + er * zi);
  }
}

// destination(x, y) = real part of source(x, y) over the intersection of the ranges; nothing else
// changes and neither array is re-dimensioned.
inline void CopyRealPart(CArray2D<float>& destination, const CArray2D<ComplexF>& source) {
  const int x0 = std::max(destination.m_iXMin, source.m_iXMin), x1 = std::min(destination.m_iXMax, source.m_iXMax);
  const int y0 = std::max(destination.m_iYMin, source.m_iYMin), y1 = std::min(destination.m_iYMax, source.m_iYMax);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) destination(x, y) = source(x, y).real();
}

// destination(x, y) = (source(x, y), 0) over the intersection of the ranges.
inline void CopyOverlap(CArray2D<ComplexF>& destination, const CArray2D<float>& source) {
  const int x0 = std::max(destination.m_iXMin, source.m_iXMin), x1 = std::min(destination.m_iXMax, source.m_iXMax);
  const int y0 = std::max(destination.m_iYMin, source.m_iYMin), y1 = std::min(destination.m_iYMax, source.m_iYMax);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) destination(x, y) = ComplexF(source(x, y), 0.0f);
}

// Re-indexes the array so that the element at (xmin + W/2, ymin + H/2) (W, H its extents, halves
// rounded down) gets index (0, 0); no element moves.
template <class T>
void CentreOrigin(CArray2D<T>& array) {
  array.MoveBounds(-(array.XLen() / 2), -(array.YLen() / 2));
}

// Maps the value range linearly onto outMin .. outMax in place, in double precision. Mode 0 takes
// -m .. m with m the larger magnitude of the extremes, mode 1 the smallest .. largest element. A
// zero range sends elements above it to outMax, below it to outMin and equal to the middle.
inline void StretchToRange(CArray2D<float>& array, float outMin, float outMax, int mode) {
  if (array.m_llCount <= 0) return;
  const auto [pMin, pMax] = std::minmax_element(array.m_ptData, array.m_ptData + array.m_llCount);
  double lo = *pMin, hi = *pMax;
  if (mode == 0) {
    const double m = std::max(std::fabs(lo), std::fabs(hi));
    lo = -m;
    hi = m;
  }
  const double range = hi - lo;
  for (long long i = 0; i < array.m_llCount; ++i) {
    float& v = array.m_ptData[i];
    if (range != 0.0)
      v = static_cast<float>((static_cast<double>(outMax) - outMin) / range * v +
                             (static_cast<double>(outMin) * hi - static_cast<double>(outMax) * lo) / range);
    else
      v = v > lo ? outMax : v < lo ? outMin : static_cast<float>((static_cast<double>(outMin) + outMax) * 0.5);
  }
}
