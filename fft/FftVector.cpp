/*
 * Clears, conjugates and multiplies vectors in plain loops, keeping no state between calls. Each
 * routine tests its pointers, then its count, and returns before the first write, so a refused
 * call leaves the destination as it was. The element loops copy their inputs into locals before
 * storing, which lets ConjugateCopy and ComplexProductInPlace write over an array they read.
 */
#include "fft/FftVector.h"

#include <cstddef>
#include <cstring>

namespace fft {

FftStatus ZeroReal(float* data, std::int32_t count) {
  if (data == nullptr) return FftErrNullPointer;
  if (count <= 0) return FftErrSize;
  // The count is positive by now, so the conversion to size_t cannot turn a negative value into a
  // huge length.
  std::memset(data, 0, static_cast<std::size_t>(count) * sizeof(float));
  return FftOk;
}

FftStatus ZeroComplex(FftComplex* data, std::int32_t count) {
  if (data == nullptr) return FftErrNullPointer;
  if (count <= 0) return FftErrSize;
  std::memset(data, 0, static_cast<std::size_t>(count) * sizeof(FftComplex));
  return FftOk;
}

FftStatus ConjugateCopy(const FftComplex* src, FftComplex* dst, std::int32_t count) {
  if (src == nullptr || dst == nullptr) return FftErrNullPointer;
  if (count <= 0) return FftErrSize;
  for (std::int32_t k = 0; k < count; ++k) {
    const FftComplex v = src[k];
    dst[k] = FftComplex{v.re, 0.0f - v.im};
  }
  return FftOk;
}

FftStatus ComplexProduct(const FftComplex* a, const FftComplex* b, FftComplex* dst, std::int32_t count) {
  if (a == nullptr || b == nullptr || dst == nullptr) return FftErrNullPointer;
  if (count <= 0) return FftErrSize;
  for (std::int32_t i = 0; i < count; ++i) {
    const FftComplex x = a[i];
    const FftComplex y = b[i];
    dst[i] = FftComplex{x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
  }
  return FftOk;
}

FftStatus ComplexProductInPlace(const FftComplex* a, FftComplex* b, std::int32_t count) {
  if (a == nullptr || b == nullptr) return FftErrNullPointer;
  if (count <= 0) return FftErrSize;
  for (std::int32_t i = 0; i < count; ++i) {
    const FftComplex x = b[i];
    const FftComplex y = a[i];
    b[i] = FftComplex{x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
  }
  return FftOk;
}

}  // namespace fft
