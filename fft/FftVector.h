// Complex and real vector helpers of the transforms (baseline level).
#pragma once
#include <cstdint>

#include "fft/FftTypes.h"

namespace fft {

// Sets count floats to +0.0 (also called FftZeroFloats). FftErrNullPointer for null data (tested
// first), FftErrSize for a count of 0 or less; nothing is written then.
FftStatus ZeroReal(float* data, std::int32_t count);
// Sets count complex values to zero (also called ComplexZero); the same statuses.
FftStatus ZeroComplex(FftComplex* data, std::int32_t count);
// dst[k] = (src[k].re, 0 - src[k].im), so both signed zeros become +0 (also called ComplexConjugate).
// src and dst may be the same array. FftErrNullPointer when either is null, then FftErrSize.
FftStatus ConjugateCopy(const FftComplex* src, FftComplex* dst, std::int32_t count);
// dst[i] = a[i] b[i] (also called ComplexMultiply); dst must not overlap a or b.
// FftErrNullPointer when any pointer is null (tested first), FftErrSize for a count of 0 or less.
FftStatus ComplexProduct(const FftComplex* a, const FftComplex* b, FftComplex* dst, std::int32_t count);
// b[i] = b[i] a[i] (also called ComplexMultiplyInPlace); the same statuses.
FftStatus ComplexProductInPlace(const FftComplex* a, FftComplex* b, std::int32_t count);

}  // namespace fft
