// Three-dimensional typed array over inclusive ranges; z fastest, then x, then y, so the array is
// a stack of contiguous XZ planes along y. Element (x, y, z) is at
// (y - ymin) * planeSize + (x - xmin) * ZLen() + (z - zmin).
#pragma once
#include <cstdio>

#include "foundation/BinaryStorage/ifstreamBinary.h"
#include "rendering/volume/ArrayBase.h"

template <class T>
class CArray3D : public CArrayBase<T> {
 public:
  using CArrayBase<T>::m_ptData;
  using CArrayBase<T>::m_llCount;
  using CArrayBase<T>::m_tDefault;

  CArray3D() { SetBounds(0, 0, 0, 0, 0, 0); }
  // Symmetric ranges -a..a, -b..b, -c..c (smoothing kernels), elements zeroed.
  CArray3D(int a, int b, int c) { SetBounds(-a, a, -b, b, -c, c); }
  CArray3D(const CArray3D& other) : CArray3D() {
    Assign(other);
    m_tDefault = other.m_tDefault;
  }
  CArray3D& operator=(const CArray3D& other) { return Assign(other); }
  ~CArray3D() override = default;

  // New ranges; an owned buffer of the same element count is kept with its contents, caller
  // memory is attached as it is (throws "CArray3D : Given memory size is too small!" when
  // llMemoryBytes is given and below the need), otherwise a new zeroed buffer.
  void SetBounds(int xmin, int xmax, int ymin, int ymax, int zmin, int zmax, T* pMemory = nullptr,
                 long long llMemoryBytes = 0) {
    Resize(xmin, xmax, ymin, ymax, zmin, zmax, pMemory, llMemoryBytes, true);
  }

  template <class U>
  void SetBoundsLike(const CArray3D<U>& other) {
    if (XLen() == other.XLen() && YLen() == other.YLen() && ZLen() == other.ZLen())
      MoveBounds(other.m_iXMin, other.m_iYMin, other.m_iZMin);
    else
      SetBounds(other.m_iXMin, other.m_iXMax, other.m_iYMin, other.m_iYMax, other.m_iZMin, other.m_iZMax);
  }

  // Moves the ranges to new lower bounds; the elements stay where they are.
  void MoveBounds(int xmin, int ymin, int zmin) {
    const long long xmax = static_cast<long long>(xmin) + XLen() - 1;
    const long long ymax = static_cast<long long>(ymin) + YLen() - 1;
    const long long zmax = static_cast<long long>(zmin) + ZLen() - 1;
    constexpr long long kMax = std::numeric_limits<int>::max();
    if (xmax > kMax || ymax > kMax || zmax > kMax) throw std::length_error("CArray3D : invalid bounds");
    StoreRanges(xmin, static_cast<int>(xmax), ymin, static_cast<int>(ymax), zmin, static_cast<int>(zmax));
  }

  template <class U>
  CArray3D& Assign(const CArray3D<U>& other) {
    static_assert(sizeof(U) == sizeof(T), "Assign copies elements as they are stored");
    if (static_cast<const void*>(&other) == static_cast<const void*>(this)) return *this;
    SetBoundsLike(other);
    std::memmove(static_cast<void*>(m_ptData), static_cast<const void*>(other.m_ptData),
                 static_cast<std::size_t>(m_llCount) * sizeof(T));
    return *this;
  }

  int XLen() const { return m_iXMax - m_iXMin + 1; }
  int YLen() const { return m_iYMax - m_iYMin + 1; }
  int ZLen() const { return m_iZLen; }

  T& operator()(int x, int y, int z) { return m_ptData[Index(x, y, z)]; }
  const T& operator()(int x, int y, int z) const { return m_ptData[Index(x, y, z)]; }
  bool IsInside(int x, int y, int z) const {
    return x >= m_iXMin && x <= m_iXMax && y >= m_iYMin && y <= m_iYMax && z >= m_iZMin && z <= m_iZMax;
  }
  T GetSafe(int x, int y, int z) const { return IsInside(x, y, z) ? (*this)(x, y, z) : m_tDefault; }
  void SetSafe(int x, int y, int z, T value) {
    if (IsInside(x, y, z)) (*this)(x, y, z) = value;
  }

  // Reads the identifier and the six bounds of the binary form and leaves the stream at the first
  // element; nothing is re-dimensioned. Bounds that hold no element, or more elements of
  // iBytesPerElement bytes than the rest of the file, are refused with a text.
  void GetIndicesFromBinaryFile(CifstreamBinary_<0>& in, int& xmin, int& xmax, int& ymin, int& ymax,
                                int& zmin, int& zmax, int iBytesPerElement = sizeof(T)) const {
    std::string id;
    in.ReadString(id);
    if (id != "CArray3D")
      throw std::string("CArray3D::GetIndicesFromBinaryFile : illegal ID ") + id + " in Binary file " +
          in.GetFileName();
    std::int32_t b[6] = {0, 0, 0, 0, 0, 0};
    in.ReadInt32(b[0]).ReadInt32(b[1]).ReadInt32(b[2]).ReadInt32(b[3]).ReadInt32(b[4]).ReadInt32(b[5]);
    char bounds[128];
    std::snprintf(bounds, sizeof bounds, "%d..%d, %d..%d, %d..%d", b[0], b[1], b[2], b[3], b[4], b[5]);
    const long long len[3] = {static_cast<long long>(b[1]) - b[0] + 1, static_cast<long long>(b[3]) - b[2] + 1,
                              static_cast<long long>(b[5]) - b[4] + 1};
    if (len[0] < 1 || len[1] < 1 || len[2] < 1)
      throw std::string("CArray3D::GetIndicesFromBinaryFile : illegal bounds ") + bounds + " in Binary file " +
          in.GetFileName();
    const long long left = in.BytesLeft() / std::max(1, iBytesPerElement);
    long long count = 1;
    for (long long l : len) {
      if (l > left || count * l > left)
        throw std::string("CArray3D::GetIndicesFromBinaryFile : bounds ") + bounds +
            " exceed the size of Binary file " + in.GetFileName();
      count *= l;
    }
    xmin = b[0];
    xmax = b[1];
    ymin = b[2];
    ymax = b[3];
    zmin = b[4];
    zmax = b[5];
  }

  int m_iXMin = 0;
  int m_iXMax = 0;
  int m_iYMin = 0;
  int m_iYMax = 0;
  int m_iZMin = 0;
  int m_iZMax = 0;
  int m_iZLen = 1;
  long long m_llPlaneSize = 1;  // x extent * z extent: one XZ plane

 protected:
  // SetBounds for a caller that writes every element next: a new buffer is left unset.
  void SetBoundsForOverwrite(int xmin, int xmax, int ymin, int ymax, int zmin, int zmax) {
    Resize(xmin, xmax, ymin, ymax, zmin, zmax, nullptr, 0, false);
  }

 private:
  void Resize(int xmin, int xmax, int ymin, int ymax, int zmin, int zmax, T* pMemory, long long llMemoryBytes,
              bool bZero) {
    const long long xlen = arraydetail::Extent("CArray3D", xmin, xmax);
    const long long ylen = arraydetail::Extent("CArray3D", ymin, ymax);
    const long long zlen = arraydetail::Extent("CArray3D", zmin, zmax);
    const long long count = arraydetail::CheckedCount<T>("CArray3D", {xlen, ylen, zlen});
    this->Redimension("CArray3D", count, pMemory, llMemoryBytes, bZero);
    StoreRanges(xmin, xmax, ymin, ymax, zmin, zmax);
  }
  long long Index(int x, int y, int z) const {
    return static_cast<long long>(y) * m_llPlaneSize + static_cast<long long>(x) * m_iZLen + z - this->m_llBase;
  }
  void StoreRanges(int xmin, int xmax, int ymin, int ymax, int zmin, int zmax) {
    m_iXMin = xmin;
    m_iXMax = xmax;
    m_iYMin = ymin;
    m_iYMax = ymax;
    m_iZMin = zmin;
    m_iZMax = zmax;
    m_iZLen = zmax - zmin + 1;
    m_llPlaneSize = static_cast<long long>(xmax - xmin + 1) * m_iZLen;
    this->m_llBase = static_cast<long long>(ymin) * m_llPlaneSize + static_cast<long long>(xmin) * m_iZLen + zmin;
  }
};
