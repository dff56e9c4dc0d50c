// Analysis windows over an index range, computed in double precision and stored as float.
// CFftWindow1D::Create types: 0 rectangular, 1 Hann, 2 Hamming, 3 Blackman, 4 sinc; any other
// type leaves the window 0. With N = last - first and n = i - first the cosine windows are 0 (0.08
// for Hamming) at both ends and largest in the middle; a range of one index has the value 1.
// CFftWindow2D::Create types: 0 Hann, 1 Hamming, 2 Blackman (any other: all 0); each element is
// sqrt(wx(x) * wy(y)) in single precision.
#pragma once
#include "rendering/volume/Array1D.h"
#include "rendering/volume/Array2D.h"

template <class T>
class CFftWindow1D : public CArray1D<T> {
 public:
  CFftWindow1D() = default;
  ~CFftWindow1D() override = default;
  void Create(int first, int last, int type);
};

template <class T>
class CFftWindow2D : public CArray2D<T> {
 public:
  CFftWindow2D() = default;
  ~CFftWindow2D() override = default;
  void Create(int xFirst, int xLast, int yFirst, int yLast, int type);
};

extern template class CFftWindow1D<float>;
extern template class CFftWindow2D<float>;
