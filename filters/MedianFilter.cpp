/*
 * Replaces interior pixels by the median of their square neighbourhood, reading from a copy so
 * that results never feed later windows. Radius 1 goes to a fast path built on sorted column
 * triples; larger radii gather the whole window and select its middle element.
 */
#include "filters/MedianFilter.h"

#include <algorithm>
#include <vector>

namespace {

template <class T>
T Median3(T a, T b, T c) {
  // For (5, 1, 3) the smaller of the first two is 1, the larger capped by the third is 3, and the
  // greater of these, 3, is the median.
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

}  // namespace

template <class T>
CArray2D<T>& MedianFilter3x3(CArray2D<T>& image) {
  if (image.XLen() < 3 || image.YLen() < 3) return image;
  const CArray2D<T> copy(image);
  const std::size_t w = static_cast<std::size_t>(image.XLen());
  std::vector<T> lo(w), mid(w), hi(w);
  for (int y = image.m_iYMin + 1; y <= image.m_iYMax - 1; ++y) {
    const T* __restrict up = &copy(image.m_iXMin, y - 1);
    const T* __restrict centre = &copy(image.m_iXMin, y);
    const T* __restrict down = &copy(image.m_iXMin, y + 1);
    T* __restrict pLo = lo.data();
    T* __restrict pMid = mid.data();
    T* __restrict pHi = hi.data();
    // Branch-free sorting network, so the compiler can take several columns at once.
    for (std::size_t i = 0; i < w; ++i) {
      const T a = up[i], b = centre[i], c = down[i];
      const T ab = std::min(a, b), ba = std::max(a, b);
      pLo[i] = std::min(ab, c);
      pHi[i] = std::max(ba, c);
      pMid[i] = std::max(ab, std::min(ba, c));
    }
    // The median of nine is the median of the largest low, the middle mid and the smallest high.
    T* __restrict out = &image(image.m_iXMin, y);
    for (std::size_t i = 1; i + 1 < w; ++i) {
      // Columns (1, 5, 9), (2, 3, 4) and (6, 7, 8) give largest low 6, middle mid 5 and smallest
      // high 4, whose median 5 is that of all nine.
      const T maxLo = std::max(std::max(pLo[i - 1], pLo[i]), pLo[i + 1]);
      const T midMid = Median3(pMid[i - 1], pMid[i], pMid[i + 1]);
      const T minHi = std::min(std::min(pHi[i - 1], pHi[i]), pHi[i + 1]);
      out[i] = Median3(maxLo, midMid, minHi);
    }
  }
  return image;
}

template <class T>
CArray2D<T>& MedianFilter(CArray2D<T>& image, int radius) {
  if (radius == 1) return MedianFilter3x3(image);
  if (radius <= 0) return image;
  // Computed in 64 bits, since 2 * radius + 1 could overflow an int.
  const long long side = 2LL * radius + 1;
  if (image.XLen() < side || image.YLen() < side) return image;
  const std::size_t count = static_cast<std::size_t>(side * side);
  std::vector<T> window(count);
  const CArray2D<T> copy(image);
  for (int x = image.m_iXMin + radius; x <= image.m_iXMax - radius; ++x) {
    for (int y = image.m_iYMin + radius; y <= image.m_iYMax - radius; ++y) {
      std::size_t n = 0;
      for (int k = -radius; k <= radius; ++k)
        for (int l = -radius; l <= radius; ++l) window[n++] = copy(x + k, y + l);
      // Only the middle element has to be in place. The count is odd, 25 for radius 2, so index 12
      // has 12 values on either side; the reordered window is refilled for the next pixel.
      std::nth_element(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(count / 2), window.end());
      image(x, y) = window[count / 2];
    }
  }
  return image;
}

template CArray2D<unsigned char>& MedianFilter3x3(CArray2D<unsigned char>&);
template CArray2D<unsigned short>& MedianFilter3x3(CArray2D<unsigned short>&);
template CArray2D<unsigned char>& MedianFilter(CArray2D<unsigned char>&, int);
template CArray2D<unsigned short>& MedianFilter(CArray2D<unsigned short>&, int);
