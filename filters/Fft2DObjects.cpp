/*
 * Runs the engine's 2D transform in place on images whose index (0, 0) lies in the middle. The
 * constructors check the size and build the engine specification, which the destructors free.
 * Transform then scales the data, swaps quadrants so that the origin becomes the first element,
 * calls the engine, swaps back and rebuilds the closure. CDft2D here only creates and frees its
 * specification.
 */
#include "filters/Fft2DObjects.h"

#include <string>
#include <type_traits>
#include <utility>

#include "platform/text/NumberText.h"

namespace {

// log2 of a power of two of 1 or more; -1 for anything else.
int PowerOfTwoOrder(int n) {
  // The trial value is 64 bits wide, so doubling past the largest int cannot overflow. 8 gives 3;
  // 6 stops at 8 and gives -1; 0 stops at once at 1 and gives -1.
  int order = 0;
  long long trial = 1;
  while (trial < n) {
    trial *= 2;
    ++order;
  }
  return trial == n ? order : -1;
}

[[noreturn]] void ThrowStatus(const char* where, fft::FftStatus status) {
  throw std::string(where) + plat::FormatText(" : engine status %d!", static_cast<int>(status));
}

// Copies element (-a, y) into (a, y) for every row and row -b into row b: the periodic closure.
void WriteClosure(CArray2D<ComplexF>& image) {
  const int a = image.m_iXMax, b = image.m_iYMax;
  // The row goes first: the column loop below runs up to y = b, so the corner (a, b) is taken from
  // (-a, b), which this copy has just written.
  if (b > 0) std::copy_n(&image(-a, -b), a > 0 ? 2 * a : 1, &image(-a, b));
  if (a > 0)
    for (int y = -b; y <= b; ++y) image(a, y) = image(-a, y);
}

}  // namespace

// n may be at most 2^30, the largest power of two an int holds; 5 gives 8 and 8 stays 8.
int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

template <class T>
CFft2D<T>::CFft2D(int width, int height, float scale, float scaleFactor, int direction)
    : m_iWidth(width),
      m_iHeight(height),
      m_iDirection(direction),
      m_bSinglePrecision(std::is_same_v<T, float>),
      m_fScale(scale * scaleFactor) {
  const int orderX = PowerOfTwoOrder(width), orderY = PowerOfTwoOrder(height);
  if (orderX < 0 || orderY < 0) throw std::string("CFft2D::CFft2D : data count error!");
  if (m_bSinglePrecision) {
    const fft::FftStatus status = fft::Fft2DInitSpec(&m_pSpec, orderX, orderY, fft::FftNormNone, 0);
    if (status != fft::FftOk) {
      m_pSpec = nullptr;
      ThrowStatus("CFft2D::CFft2D", status);
    }
  }
}

template <class T>
CFft2D<T>::~CFft2D() {
  if (m_pSpec) fft::Fft2DFreeSpec(m_pSpec);
}

template <class T>
void CFft2D<T>::Transform(CArray2D<std::complex<T>>& image) const {
  const int a = m_iWidth / 2, b = m_iHeight / 2;
  // Checked before the data are touched, because the swap, the engine call and the closure all
  // index by these bounds without testing them again.
  if (image.m_iXMin != -a || image.m_iXMax != a || image.m_iYMin != -b || image.m_iYMax != b)
    throw std::string("CFft2D::Transform : the image is not in the transform layout!");
  if (!(m_fScale == 1.0f)) MultiplyBy(image, ComplexF(m_fScale, 0.0f));
  SwapQuadrants(image);
  auto* data = reinterpret_cast<fft::FftComplex*>(&image(image.m_iXMin, image.m_iYMin));
  // The step covers the closure column too: with W = 8 a row holds 9 elements, of which the engine
  // transforms 8. A step of W elements would shear the rows.
  const auto step = static_cast<std::int32_t>(image.XLen() * sizeof(fft::FftComplex));
  const fft::FftStatus status = m_iDirection == 0 ? fft::Fft2DForward(data, step, data, step, m_pSpec, nullptr)
                                                  : fft::Fft2DInverse(data, step, data, step, m_pSpec, nullptr);
  if (status != fft::FftOk) ThrowStatus("CFft2D::Transform", status);
  SwapQuadrants(image);
  // Must come last: neither the engine nor the swaps write the closure, which until now holds
  // scaled input values.
  WriteClosure(image);
}

template <class T>
void CFft2D<T>::SwapQuadrants(CArray2D<std::complex<T>>& image) {
  // With a = b = 4, (0, 0) trades places with (-4, -4) and (0, -4) with (-4, 0). The loops stop at
  // a - 1 and b - 1, which keeps the closure out.
  const int a = image.m_iXMax, b = image.m_iYMax;
  if (a > 0 && b > 0) {
    for (int i = 0; i < b; ++i)
      for (int x = 0; x < a; ++x) {
        std::swap(image(x, i), image(x - a, i - b));
        std::swap(image(x, i - b), image(x - a, i));
      }
  } else if (a > 0) {  // a single row: halves exchanged
    for (int x = 0; x < a; ++x) std::swap(image(x, 0), image(x - a, 0));
  } else if (b > 0) {  // a single column
    for (int i = 0; i < b; ++i) std::swap(image(0, i), image(0, i - b));
  }
}

template <class T>
CDft2D<T>::CDft2D(int width, int height, float scale, float scaleFactor, int direction)
    : m_iWidth(width),
      m_iHeight(height),
      m_iDirection(direction),
      m_bSinglePrecision(std::is_same_v<T, float>),
      m_fScale(scale * scaleFactor) {
  if (width < 0 || height < 0) throw std::string("CDft2D::CDft2D : data count error!");
  // A zero side leaves m_pSpec null, which the destructor accepts.
  if (m_bSinglePrecision && width > 0 && height > 0) {
    const fft::FftStatus status = fft::Dft2DInitSpec(&m_pSpec, fft::FftSize{width, height}, fft::FftNormNone, 0);
    if (status != fft::FftOk) {
      m_pSpec = nullptr;
      ThrowStatus("CDft2D::CDft2D", status);
    }
  }
}

template <class T>
CDft2D<T>::~CDft2D() {
  if (m_pSpec) fft::Dft2DFreeSpec(m_pSpec);
}

template class CFft2D<float>;
template class CDft2D<float>;
