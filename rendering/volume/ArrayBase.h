// Storage and statistics shared by the typed arrays CArray1D, CArray2D and CArray3D: one
// contiguous buffer, owned by the array or lent by the caller, over inclusive index ranges.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace arraydetail {

// Pieces in which the binary file form moves elements.
inline constexpr long long kFileChunkElements = 10485760;

// Float to integer as the compiler of the original system does it: toward zero; NaN and values
// outside the 32-bit range give INT_MIN.
inline std::int32_t TruncToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Element conversion: floating point to integer truncates toward zero and then narrows.
template <class T, class U>
T ConvertElement(U v) {
  if constexpr (std::is_floating_point_v<U> && std::is_integral_v<T>)
    return static_cast<T>(TruncToInt32(static_cast<double>(v)));
  else
    return static_cast<T>(v);
}

// Extent max - min + 1 of an axis; a range that holds no element or more than INT_MAX elements
// is an impossible count.
inline long long Extent(const char* cls, int min, int max) {
  const long long len = static_cast<long long>(max) - min + 1;
  if (len < 1 || len > std::numeric_limits<int>::max())
    throw std::length_error(std::string(cls) + " : invalid bounds");
  return len;
}

// Product of the extents, checked against what one buffer of T can hold.
template <class T>
long long CheckedCount(const char* cls, std::initializer_list<long long> extents) {
  const long long limit = std::numeric_limits<std::ptrdiff_t>::max() / static_cast<long long>(sizeof(T));
  long long count = 1;
  for (long long e : extents) {
    if (count > limit / e) throw std::length_error(std::string(cls) + " : too many elements");
    count *= e;
  }
  return count;
}

}  // namespace arraydetail

template <class T>
class CArrayBase {
 public:
  virtual ~CArrayBase() { FreeBuffer(); }

  // Frees the owned buffer; caller memory is never freed.
  void FreeBuffer() {
    if (m_ptBuffer) {
      std::allocator<T>().deallocate(m_ptBuffer, static_cast<std::size_t>(m_llBufferCount));
      m_ptBuffer = nullptr;
      m_llBufferCount = 0;
    }
  }

  // Smallest and largest element, compared as unsigned 16-bit values.
  void FindMinMax16(unsigned short& usMin, unsigned short& usMax) const {
    static_assert(sizeof(T) == 2 && std::is_integral_v<T>, "16-bit elements only");
    usMin = 0xFFFF;
    usMax = 0;
    for (long long i = 0; i < m_llCount; ++i) {
      const auto v = static_cast<unsigned short>(m_ptData[i]);
      usMin = std::min(usMin, v);
      usMax = std::max(usMax, v);
    }
  }

  // Arithmetic mean, truncated toward zero to the element type.
  T Mean() const {
    if (m_llCount <= 0) return T{};
    if constexpr (std::is_integral_v<T>) {
      long long sum = 0;
      for (long long i = 0; i < m_llCount; ++i) sum += static_cast<long long>(m_ptData[i]);
      return static_cast<T>(sum / m_llCount);
    } else {
      double sum = 0;
      for (long long i = 0; i < m_llCount; ++i) sum += static_cast<double>(m_ptData[i]);
      return arraydetail::ConvertElement<T>(sum / static_cast<double>(m_llCount));
    }
  }

  // Population variance around Mean().
  double Variance() const {
    if (m_llCount <= 0) return 0.0;
    const double mean = static_cast<double>(Mean());
    double sum = 0;
    for (long long i = 0; i < m_llCount; ++i) {
      const double d = static_cast<double>(m_ptData[i]) - mean;
      sum += d * d;
    }
    return sum / static_cast<double>(m_llCount);
  }

  // Counts of the elements v with lo <= v < hi in nBins equal bins; lo and hi are first
  // converted to the element type.
  template <class L>
  std::vector<long long> Histogram(L lo, L hi, int nBins) const {
    std::vector<long long> bins(nBins > 0 ? static_cast<std::size_t>(nBins) : 0, 0);
    const T tLo = static_cast<T>(lo);
    const T tHi = static_cast<T>(hi);
    if (!(tHi > tLo) || nBins <= 0 || m_llCount <= 0) return bins;
    const double width = (static_cast<double>(tHi) - static_cast<double>(tLo)) / nBins;
    for (long long i = 0; i < m_llCount; ++i) {
      const T v = m_ptData[i];
      if (!(v >= tLo && v < tHi)) continue;
      long long k = static_cast<long long>((static_cast<double>(v) - static_cast<double>(tLo)) / width);
      if (k >= nBins) k = nBins - 1;  // rounding just below hi
      ++bins[static_cast<std::size_t>(k)];
    }
    return bins;
  }

  // Lower edge of the first most populated bin, truncated toward zero.
  template <class L>
  T Mode(L lo, L hi, int nBins) const {
    const T tLo = static_cast<T>(lo);
    const T tHi = static_cast<T>(hi);
    if (nBins <= 0) return tLo;
    const std::vector<long long> bins = Histogram(lo, hi, nBins);
    const long long k = std::max_element(bins.begin(), bins.end()) - bins.begin();
    const double edge = static_cast<double>(tLo) +
        static_cast<double>(k) * (static_cast<double>(tHi) - static_cast<double>(tLo)) / nBins;
    return arraydetail::ConvertElement<T>(edge);
  }

  template <class L>
  std::vector<long long> CumulativeHistogram(L lo, L hi, int nBins) const {
    std::vector<long long> bins = Histogram(lo, hi, nBins);
    for (std::size_t i = 1; i < bins.size(); ++i) bins[i] += bins[i - 1];
    return bins;
  }

  T* m_ptBuffer = nullptr;   // owned buffer; null while the elements live in caller memory
  long long m_llCount = 0;   // number of elements
  T* m_ptData = nullptr;     // first element
  T m_tDefault{};            // what a bounds-checked read returns outside the ranges

 protected:
  CArrayBase() = default;
  CArrayBase(const CArrayBase&) = delete;
  CArrayBase& operator=(const CArrayBase&) = delete;

  // A buffer of count elements, zeroed unless bZero is false (elements of a trivial type left
  // unset, for a caller that writes every one); the old one stays until Adopt.
  static T* Allocate(long long count, bool bZero = true) {
    T* p = std::allocator<T>().allocate(static_cast<std::size_t>(count));
    if (bZero || !std::is_trivially_default_constructible_v<T>)
      std::uninitialized_fill_n(p, static_cast<std::size_t>(count), T{});
    return p;
  }
  void AdoptBuffer(T* p, long long count) {
    FreeBuffer();
    m_ptBuffer = p;
    m_llBufferCount = count;
    m_ptData = p;
  }
  void AttachMemory(T* p) {
    FreeBuffer();
    m_ptData = p;
  }
  // Storage for count elements by the re-dimensioning rule: an owned buffer of the same count is
  // kept as it is; caller memory is attached (checked against llMemoryBytes unless that is 0);
  // otherwise a new buffer, zeroed unless bZero is false. Nothing changes when it throws.
  void Redimension(const char* cls, long long count, T* pMemory, long long llMemoryBytes, bool bZero = true) {
    if (!pMemory && m_ptBuffer && count == m_llCount) return;
    if (pMemory) {
      if (llMemoryBytes != 0 && llMemoryBytes / static_cast<long long>(sizeof(T)) < count)
        throw std::string(cls) + " : Given memory size is too small!";
      AttachMemory(pMemory);
    } else {
      AdoptBuffer(Allocate(count, bZero), count);
    }
    m_llCount = count;
  }

  void Fill(T value) { std::fill_n(m_ptData, static_cast<std::size_t>(m_llCount), value); }

  long long m_llBase = 0;  // linear index of the lower bounds, so an element costs one multiply-add per axis

 private:
  long long m_llBufferCount = 0;
};
