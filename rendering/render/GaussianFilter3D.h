// In-place Gaussian smoothing of a 3D array with a separable kernel of radius r and sigma, on the
// threads of a kept helper pool. Voxels closer than r to a face keep their values; every other
// voxel becomes the normalised Gaussian-weighted mean of its (2r+1)^3 block, truncated toward zero.
//
//   CGaussianFilter3D<short, 1> gauss;
//   gauss.m_iRadius = 5;
//   gauss.m_fSigmaLoc = 3.0f;
//   int iThreads = 0;                  // 0: the team size, written back
//   gauss.Apply(volume, iThreads);
#pragma once
#include "rendering/volume/Array3D.h"

// A filter over one array type.
template <class A>
class CFilter {
 public:
  virtual ~CFilter() = default;
  virtual bool Apply(A& array) = 0;
};

// Base of 3D filters that keep a ring of XZ planes.
template <class T>
class CFilter3D : public CFilter<CArray3D<T>> {
 public:
  // a modulo the positive count b, in 0..b-1.
  virtual int RingIndex(int a, int b) {
    int i = a % b;
    while (i < 0) i += b;
    return i;
  }
  // Copies the XZ plane at y = b of src into the XZ plane at y = a of dst, over the intersection of
  // the two arrays' x and z ranges.
  virtual void CopyPlane(CArray3D<T>& dst, int a, const CArray3D<T>& src, int b) {
    const int x0 = std::max(dst.m_iXMin, src.m_iXMin), x1 = std::min(dst.m_iXMax, src.m_iXMax);
    const int z0 = std::max(dst.m_iZMin, src.m_iZMin), z1 = std::min(dst.m_iZMax, src.m_iZMax);
    if (x0 > x1 || z0 > z1) return;
    for (int x = x0; x <= x1; ++x) std::copy_n(&src(x, b, z0), z1 - z0 + 1, &dst(x, a, z0));
  }
};

// T_iVer selects the variant that Apply runs: 1 a ring of r+1 planes, 0 a whole copy.
template <class T, int T_iVer>
class CGaussianFilter3D : public CFilter3D<T> {
 public:
  // Apply(array, 0).
  bool Apply(CArray3D<T>& array) override;
  // False, the array untouched, for r < 0, r not below every extent, a negative thread count or a
  // kernel whose weight sum is not positive. iThreadCount is the number of threads of each
  // loop; 0 means the OpenMP team size here, which is stored back.
  virtual bool Apply(CArray3D<T>& array, int& iThreadCount);
  // The two variants; they give the same values.
  virtual bool Apply0(CArray3D<T>& array, int& iThreadCount);
  virtual bool Apply1(CArray3D<T>& array, int& iThreadCount);

  int m_iRadius = 0;
  float m_fSigmaLoc = 1.0f;
};

extern template class CGaussianFilter3D<short, 1>;
