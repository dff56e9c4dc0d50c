// One-dimensional typed array over an inclusive index range xmin..xmax.
#pragma once
#include "rendering/volume/ArrayBase.h"

template <class T>
class CArray1D : public CArrayBase<T> {
 public:
  using CArrayBase<T>::m_ptData;
  using CArrayBase<T>::m_llCount;
  using CArrayBase<T>::m_tDefault;

  CArray1D() { SetBounds(0, 0); }
  // Elements zeroed; allocation failure propagates (std::bad_alloc, std::length_error).
  CArray1D(int xmin, int xmax) { SetBounds(xmin, xmax); }
  CArray1D(const CArray1D& other) : CArray1D() {
    SetBounds(other.m_iXMin, other.m_iXMax);
    std::copy_n(other.m_ptData, m_llCount, m_ptData);
    m_tDefault = other.m_tDefault;
  }
  CArray1D& operator=(const CArray1D& other) {
    if (this != &other) {
      SetBounds(other.m_iXMin, other.m_iXMax);
      std::copy_n(other.m_ptData, m_llCount, m_ptData);
    }
    return *this;
  }
  ~CArray1D() override = default;

  // New range. A buffer of the same extent is kept with its contents; caller memory is attached
  // as it is; otherwise a new zeroed buffer.
  void SetBounds(int xmin, int xmax, T* pMemory = nullptr, long long llMemoryBytes = 0) {
    const long long count = arraydetail::CheckedCount<T>("CArray1D", {arraydetail::Extent("CArray1D", xmin, xmax)});
    this->Redimension("CArray1D", count, pMemory, llMemoryBytes);
    m_iXMin = xmin;
    m_iXMax = xmax;
    this->m_llBase = xmin;
  }

  int XLen() const { return m_iXMax - m_iXMin + 1; }

  T& operator()(int x) { return m_ptData[x - this->m_llBase]; }
  const T& operator()(int x) const { return m_ptData[x - this->m_llBase]; }
  T GetSafe(int x) const { return x >= m_iXMin && x <= m_iXMax ? (*this)(x) : m_tDefault; }
  void SetSafe(int x, T value) {
    if (x >= m_iXMin && x <= m_iXMax) (*this)(x) = value;
  }

  int m_iXMin = 0;
  int m_iXMax = 0;
};
