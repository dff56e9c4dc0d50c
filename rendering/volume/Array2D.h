// Two-dimensional typed array over inclusive ranges xmin..xmax, ymin..ymax; rows of constant y,
// x fastest. Its binary file form is "CArray2D" and the four bounds, then the elements.
#pragma once
#include <cstdio>

#include "foundation/BinaryStorage/ifstreamBinary.h"
#include "foundation/BinaryStorage/ofstreamBinary.h"
#include "rendering/volume/ArrayBase.h"

template <class T>
class CArray2D : public CArrayBase<T> {
 public:
  using CArrayBase<T>::m_ptData;
  using CArrayBase<T>::m_llCount;
  using CArrayBase<T>::m_tDefault;

  CArray2D() { CArray2D::SetBounds(0, 0, 0, 0); }
  CArray2D(int xmin, int xmax, int ymin, int ymax) { CArray2D::SetBounds(xmin, xmax, ymin, ymax); }
  CArray2D(int xmax, int ymax) { CArray2D::SetBounds(0, xmax, 0, ymax); }
  CArray2D(const CArray2D& other) : CArray2D() {
    Assign(other);
    m_tDefault = other.m_tDefault;
  }
  CArray2D& operator=(const CArray2D& other) { return Assign(other); }
  // Conversion assignment (a float image into 16-bit samples): ranges as SetBoundsLike, every
  // element converted; floating point truncates toward zero and then narrows.
  template <class U>
    requires(!std::is_same_v<U, T>)
  CArray2D& operator=(const CArray2D<U>& other) {
    SetBoundsLike(other);
    for (long long i = 0; i < m_llCount; ++i) m_ptData[i] = arraydetail::ConvertElement<T>(other.m_ptData[i]);
    return *this;
  }
  ~CArray2D() override = default;

  // New ranges; see CArray1D::SetBounds for the buffer rule. Throws "CArray2D : Given memory
  // size is too small!" when llMemoryBytes is given and below the need.
  virtual void SetBounds(int xmin, int xmax, int ymin, int ymax, T* pMemory = nullptr,
                         long long llMemoryBytes = 0) {
    const long long xlen = arraydetail::Extent("CArray2D", xmin, xmax);
    const long long count =
        arraydetail::CheckedCount<T>("CArray2D", {xlen, arraydetail::Extent("CArray2D", ymin, ymax)});
    this->Redimension("CArray2D", count, pMemory, llMemoryBytes);
    StoreRanges(xmin, xmax, ymin, ymax);
  }

  // Re-dimensioning with a content rule: 0 zero, 1 keep the overlap, 2 mirror the old contents
  // with the edge repeated, 3 attach the memory as it is; other values do nothing.
  void SetBoundsWithMode(int xmin, int xmax, int ymin, int ymax, int iMode, T* pMemory = nullptr,
                         long long llMemoryBytes = 0) {
    const bool same = xmin == m_iXMin && xmax == m_iXMax && ymin == m_iYMin && ymax == m_iYMax;
    switch (iMode) {
      case 0:
        SetBounds(xmin, xmax, ymin, ymax, pMemory, llMemoryBytes);
        this->Fill(T{});
        break;
      case 1: {
        if (same) return;
        const CArray2D old(*this);
        SetBounds(xmin, xmax, ymin, ymax, pMemory, llMemoryBytes);
        this->Fill(T{});
        const int x0 = std::max(xmin, old.m_iXMin), x1 = std::min(xmax, old.m_iXMax);
        const int y0 = std::max(ymin, old.m_iYMin), y1 = std::min(ymax, old.m_iYMax);
        if (x0 > x1) break;
        for (int y = y0; y <= y1; ++y) std::copy_n(&old(x0, y), x1 - x0 + 1, &(*this)(x0, y));
        break;
      }
      case 2: {
        if (same) return;
        const CArray2D old(*this);
        SetBounds(xmin, xmax, ymin, ymax, pMemory, llMemoryBytes);
        for (int y = ymin; y <= ymax; ++y) {
          const int my = Mirror(y, old.m_iYMin, old.YLen());
          for (int x = xmin; x <= xmax; ++x) (*this)(x, y) = old(Mirror(x, old.m_iXMin, old.XLen()), my);
        }
        break;
      }
      case 3:
        SetBounds(xmin, xmax, ymin, ymax, pMemory, llMemoryBytes);
        break;
      default:
        break;
    }
  }

  // The ranges of another array: a pure move when the extents match, else SetBounds.
  template <class U>
  void SetBoundsLike(const CArray2D<U>& other) {
    if (XLen() == other.XLen() && YLen() == other.YLen())
      MoveBounds(other.m_iXMin, other.m_iYMin);
    else
      SetBounds(other.m_iXMin, other.m_iXMax, other.m_iYMin, other.m_iYMax);
  }

  // Moves the ranges to new lower bounds; the elements stay where they are.
  void MoveBounds(int xmin, int ymin) {
    const long long xmax = static_cast<long long>(xmin) + XLen() - 1;
    const long long ymax = static_cast<long long>(ymin) + YLen() - 1;
    if (xmax > std::numeric_limits<int>::max() || ymax > std::numeric_limits<int>::max())
      throw std::length_error("CArray2D : invalid bounds");
    StoreRanges(xmin, static_cast<int>(xmax), ymin, static_cast<int>(ymax));
  }

  // Ranges as SetBoundsLike, then every element copied as stored (same element size);
  // m_tDefault is not copied.
  template <class U>
  CArray2D& Assign(const CArray2D<U>& other) {
    static_assert(sizeof(U) == sizeof(T), "Assign copies elements as they are stored");
    if (static_cast<const void*>(&other) == static_cast<const void*>(this)) return *this;
    SetBoundsLike(other);
    std::memmove(static_cast<void*>(m_ptData), static_cast<const void*>(other.m_ptData),
                 static_cast<std::size_t>(m_llCount) * sizeof(T));
    return *this;
  }

  int XLen() const { return m_iXLen; }
  int YLen() const { return m_iYMax - m_iYMin + 1; }

  T& operator()(int x, int y) { return m_ptData[static_cast<long long>(y) * m_iXLen + x - this->m_llBase]; }
  const T& operator()(int x, int y) const {
    return m_ptData[static_cast<long long>(y) * m_iXLen + x - this->m_llBase];
  }
  bool IsInside(int x, int y) const { return x >= m_iXMin && x <= m_iXMax && y >= m_iYMin && y <= m_iYMax; }
  T GetSafe(int x, int y) const { return IsInside(x, y) ? (*this)(x, y) : m_tDefault; }
  void SetSafe(int x, int y, T value) {
    if (IsInside(x, y)) (*this)(x, y) = value;
  }

  // Binary file form. SaveBinary throws the stream's open text, or "CArray2D::SaveBinary : can't
  // write file " + path when a write or the close fails.
  void SaveBinary(const std::wstring& wstrPath) const {
    CofstreamBinary_<0> out(wstrPath);
    const std::int32_t header[5] = {8, m_iXMin, m_iXMax, m_iYMin, m_iYMax};
    bool ok = out.Write(&header[0], 4) && out.Write("CArray2D", 8) && out.Write(&header[1], 16);
    for (long long done = 0; ok && done < m_llCount; done += arraydetail::kFileChunkElements) {
      const long long n = std::min(arraydetail::kFileChunkElements, m_llCount - done);
      ok = out.Write(m_ptData + done, static_cast<std::size_t>(n) * sizeof(T));
    }
    if (!out.Close() || !ok)
      throw std::string("CArray2D::SaveBinary : can't write file ") + binstore::WideToAnsi(wstrPath);
  }

  void LoadBinary(const std::wstring& wstrPath) {
    CifstreamBinary_<0> in(wstrPath);
    LoadBinary(in);
    in.Close();
  }

  // Reads the binary form from the stream's position. Bounds that hold no element, or more
  // elements than the rest of the file, are refused with a text before anything is allocated.
  void LoadBinary(CifstreamBinary_<0>& in) {
    std::string id;
    in.ReadString(id);
    if (id != "CArray2D")
      throw std::string("CArray2D::LoadBinary : illegal ID ") + id + " in Binary file " + in.GetFileName();
    std::int32_t b[4] = {0, 0, 0, 0};
    in.ReadInt32(b[0]).ReadInt32(b[1]).ReadInt32(b[2]).ReadInt32(b[3]);
    const long long xlen = static_cast<long long>(b[1]) - b[0] + 1;
    const long long ylen = static_cast<long long>(b[3]) - b[2] + 1;
    char bounds[96];
    std::snprintf(bounds, sizeof bounds, "%d..%d, %d..%d", b[0], b[1], b[2], b[3]);
    if (xlen < 1 || ylen < 1)
      throw std::string("CArray2D::LoadBinary : illegal bounds ") + bounds + " in Binary file " + in.GetFileName();
    const long long left = in.BytesLeft() / static_cast<long long>(sizeof(T));
    if (xlen > left || ylen > left || xlen * ylen > left)
      throw std::string("CArray2D::LoadBinary : bounds ") + bounds + " exceed the size of Binary file " +
          in.GetFileName();
    SetBounds(b[0], b[1], b[2], b[3]);
    this->Fill(T{});
    for (long long done = 0; done < m_llCount; done += arraydetail::kFileChunkElements) {
      const long long n = std::min(arraydetail::kFileChunkElements, m_llCount - done);
      if (std::fread(m_ptData + done, sizeof(T), static_cast<std::size_t>(n), in.m_pFile) !=
          static_cast<std::size_t>(n))
        break;  // a file that shrank meanwhile leaves the rest at 0
    }
  }

  int m_iXMin = 0;
  int m_iXMax = 0;
  int m_iYMin = 0;
  int m_iYMax = 0;
  int m_iXLen = 1;

 private:
  void StoreRanges(int xmin, int xmax, int ymin, int ymax) {
    m_iXMin = xmin;
    m_iXMax = xmax;
    m_iYMin = ymin;
    m_iYMax = ymax;
    m_iXLen = xmax - xmin + 1;
    this->m_llBase = static_cast<long long>(ymin) * m_iXLen + xmin;
  }

  // Index into an old range min..min+n-1 reflected at its ends with the edge element repeated.
  static int Mirror(int v, int min, int n) {
    long long a = (static_cast<long long>(v) - min) % (2LL * n);
    if (a < 0) a += 2LL * n;
    return static_cast<int>(a < n ? min + a : min + 2LL * n - 1 - a);
  }
};
