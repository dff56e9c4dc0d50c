// Parallel loops of the volume conversion: one output XZ plane of a CVolumeShort from a window of
// source planes (weighted kernel, box mean, median or the plain sample, over float or 16-bit
// source planes), and the linear map of all stored samples at the end of a load.
//
// Source planes are CArray2D<S> with z as the first (contiguous) index and x as the second, one
// per source plane number; entries outside the window may be null. A sample at (plane p, z, x) is
// the volume's m_tDefault when p is outside the list (or its entry is null), the plane's
// m_tDefault when (z, x) is outside the plane, else the stored sample. Each loop is one OpenMP
// region whose x columns are split statically among the threads (small planes stay on the calling
// thread); every output voxel depends only on the source samples, so results do not depend on the
// thread count.
#pragma once
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "rendering/volume/Array2D.h"
#include "rendering/volume/ArrayBase.h"

namespace volloops {

// Below this many sample reads a region runs on the calling thread alone: waking the team costs
// more than such a plane, above all on a busy machine (results are the same either way). Tests set
// it to 0 to run every region on the whole team.
inline long long g_llMinParallelWork = 1LL << 20;

// The values a per-plane loop works with besides the volume and the planes.
struct PlaneLoopArgs {
  int iSourcePlane = 0;  // source plane of the output plane
  int iOutputPlane = 0;  // y index of the output plane in the volume
  int iBinning = 1;      // output index i samples source index i * B in x and z
  int iRadius = 0;       // the block is (2r+1)^3 source samples
  int iXUpper = 0, iXLower = 0;
  int iZUpper = 0, iZLower = 0;
  bool bTransform = false;  // map each result by the volume's m_tfTransSlopeV2Z / m_tfTransInterceptV2Z
};

// Read access to the window of source planes around one source plane.
template <class S>
class CPlaneWindow {
 public:
  CPlaneWindow(const std::vector<CArray2D<S>*>& planes, int iCentre, int iRadius, S sVolumeDefault)
      : m_planes(planes), m_iCount(static_cast<int>(planes.size())), m_sVolumeDefault(sVolumeDefault) {
    // The whole window of planes is present: then only x and z need checking per block.
    m_bPlanesInside = iCentre - iRadius >= 0 && iCentre + iRadius < m_iCount;
    for (int p = iCentre - iRadius; m_bPlanesInside && p <= iCentre + iRadius; ++p)
      m_bPlanesInside = m_planes[static_cast<std::size_t>(p)] != nullptr;
    if (m_bPlanesInside) {
      const CArray2D<S>& c = *m_planes[static_cast<std::size_t>(iCentre)];
      m_iZMin = c.m_iXMin;
      m_iZMax = c.m_iXMax;
      m_iXMin = c.m_iYMin;
      m_iXMax = c.m_iYMax;
    }
  }

  S Get(int p, int z, int x) const {
    if (p < 0 || p >= m_iCount) return m_sVolumeDefault;
    const CArray2D<S>* plane = m_planes[static_cast<std::size_t>(p)];
    return plane ? plane->GetSafe(z, x) : m_sVolumeDefault;
  }

  // Calls fn(sample) for the block of radius r around (p, z, x): plane outermost, then x, then z
  // innermost, each offset from -r to +r.
  template <class Fn>
  void ForBlock(int p, int z, int x, int r, Fn&& fn) const {
    if (m_bPlanesInside && x - r >= m_iXMin && x + r <= m_iXMax && z - r >= m_iZMin && z + r <= m_iZMax) {
      for (int dy = -r; dy <= r; ++dy) {
        const CArray2D<S>& plane = *m_planes[static_cast<std::size_t>(p + dy)];
        for (int dx = -r; dx <= r; ++dx) {
          const S* row = &plane(z - r, x + dx);
          for (int k = 0; k <= 2 * r; ++k) fn(row[k]);
        }
      }
      return;
    }
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        for (int dz = -r; dz <= r; ++dz) fn(Get(p + dy, z + dz, x + dx));
  }

 private:
  const std::vector<CArray2D<S>*>& m_planes;
  int m_iCount;
  S m_sVolumeDefault;
  bool m_bPlanesInside = false;
  int m_iZMin = 0, m_iZMax = -1, m_iXMin = 0, m_iXMax = -1;
};

// Runs one output plane: eval(window, x, z) gives the float value at source position
// (x = i * B, plane, z = z * B); makeEval builds one evaluator per thread.
template <class V, class S, class MakeEval>
void RunPlaneLoop(V& volume, const std::vector<CArray2D<S>*>& planes, const PlaneLoopArgs& a, MakeEval makeEval) {
  using T = std::remove_cvref_t<decltype(volume.m_tDefault)>;
  const CPlaneWindow<S> window(planes, a.iSourcePlane, a.iRadius, static_cast<S>(volume.m_tDefault));
  const float slope = volume.m_tfTransSlopeV2Z;
  const float intercept = volume.m_tfTransInterceptV2Z;
  const long long side = 2LL * a.iRadius + 1;
  const long long work = (static_cast<long long>(a.iXUpper) - a.iXLower + 1) *
                         (static_cast<long long>(a.iZUpper) - a.iZLower + 1) * side * side * side;
#pragma omp parallel if (work >= g_llMinParallelWork)
  {
    auto eval = makeEval();
#pragma omp for schedule(static)
    for (int i = a.iXLower; i <= a.iXUpper; ++i) {
      for (int z = a.iZLower; z <= a.iZUpper; ++z) {
        float v = eval(window, i * a.iBinning, z * a.iBinning);
        if (a.bTransform) {
          v = v * slope + intercept;
          if (v > 32767.0f) v = 32767.0f;
          if (v < -32768.0f) v = -32768.0f;
        }
        volume(i, a.iOutputPlane, z) = static_cast<T>(arraydetail::TruncToInt32(v));
      }
    }
  }
}

// Weighted kernel sum: samples times m_pConvolutionMatrix (ranges -r..r), divided by
// m_tfConvolutionWeightSum. Samples outside the volume enter with their weight.
template <class V, class S>
void ConvolveXZPlane(V& volume, const std::vector<CArray2D<S>*>& planes, const PlaneLoopArgs& a) {
  const float* weights = volume.m_pConvolutionMatrix->m_ptData;
  const float weightSum = volume.m_tfConvolutionWeightSum;
  const int p = a.iSourcePlane, r = a.iRadius;
  RunPlaneLoop(volume, planes, a, [&] {
    return [=](const CPlaneWindow<S>& w, int x, int z) {
      float sum = 0.0f;
      const float* m = weights;
      w.ForBlock(p, z, x, r, [&](S s) { sum += static_cast<float>(s) * *m++; });
      return sum / weightSum;
    };
  });
}

// Box mean: the plain sum of the (2r+1)^3 samples divided by their count.
template <class V, class S>
void MeanXZPlane(V& volume, const std::vector<CArray2D<S>*>& planes, const PlaneLoopArgs& a) {
  const int p = a.iSourcePlane, r = a.iRadius;
  const float count = static_cast<float>((2 * r + 1) * (2 * r + 1) * (2 * r + 1));
  RunPlaneLoop(volume, planes, a, [&] {
    return [=](const CPlaneWindow<S>& w, int x, int z) {
      float sum = 0.0f;
      w.ForBlock(p, z, x, r, [&](S s) { sum += static_cast<float>(s); });
      return sum / count;
    };
  });
}

// Median of the (2r+1)^3 samples (an odd count); one value vector per thread.
template <class V, class S>
void MedianXZPlane(V& volume, const std::vector<CArray2D<S>*>& planes, const PlaneLoopArgs& a) {
  const int p = a.iSourcePlane, r = a.iRadius;
  const std::size_t count = static_cast<std::size_t>(2 * r + 1) * (2 * r + 1) * (2 * r + 1);
  RunPlaneLoop(volume, planes, a, [&] {
    std::vector<S> values;
    values.reserve(count);
    return [values = std::move(values), p, r](const CPlaneWindow<S>& w, int x, int z) mutable {
      values.clear();
      w.ForBlock(p, z, x, r, [&](S s) { values.push_back(s); });
      const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
      std::nth_element(values.begin(), mid, values.end());
      return static_cast<float>(*mid);
    };
  });
}

// The sample itself.
template <class V, class S>
void CopyXZPlane(V& volume, const std::vector<CArray2D<S>*>& planes, const PlaneLoopArgs& a) {
  const int p = a.iSourcePlane;
  RunPlaneLoop(volume, planes, a, [&] {
    return [=](const CPlaneWindow<S>& w, int x, int z) { return static_cast<float>(w.Get(p, z, x)); };
  });
}

// Every sample s becomes s * slope + intercept (single precision), truncated toward zero and
// limited to the volume's m_tsSMin..m_tsSMax. Results beyond the 16-bit range are limited too
// (they are not wrapped to their low 16 bits first).
template <class V, class T>
void MapLinear(T* ptSamples, long long llCount, float fIntercept, float fSlope, const V& volume) {
  const T lo = volume.m_tsSMin;
  const T hi = volume.m_tsSMax;
  const float fLo = static_cast<float>(lo);
  const float fHi = static_cast<float>(hi);
#pragma omp parallel for schedule(static) if (llCount >= g_llMinParallelWork)
  for (long long i = 0; i < llCount; ++i) {
    const float f = static_cast<float>(ptSamples[i]) * fSlope + fIntercept;
    // Between the limits truncation toward zero; at or beyond them (and NaN) the limit.
    ptSamples[i] = f >= fHi ? hi : f > fLo ? static_cast<T>(static_cast<int>(f)) : lo;
  }
}

}  // namespace volloops
