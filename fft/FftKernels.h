// Power-of-two FFT kernels of the baseline level: straight-line kernels for 1 to 32 points, the
// bit-reversal reorderings, the radix-4 passes up to 1024 points and the float scaling routine.
// Forward transforms use e^(-2 pi i k m / N), inverse ones e^(+2 pi i k m / N), unnormalised.
// The kernels test nothing: the 1D drivers validate first.
#pragma once
#include <cstdint>

#include "fft/FftTypes.h"

namespace fft {

// One record of a radix-4 twiddle table for a length n: w^l, w^2l, w^3l with w = e^(-2 pi i / n).
// A table for n holds n/4 + 1 records; the same (forward) table serves both directions.
struct FftRadix4Record {
  FftComplex w1;
  FftComplex w2;
  FftComplex w3;
};
static_assert(sizeof(FftRadix4Record) == 24);

// Straight-line kernels: natural order in and out; source and destination may be the same array.
// Lengths 1 and 2 serve both directions.
void FftDirectForward1(const FftComplex* src, FftComplex* dst);
void FftDirectForward2(const FftComplex* src, FftComplex* dst);
void FftDirectForward4(const FftComplex* src, FftComplex* dst);
void FftDirectForward8(const FftComplex* src, FftComplex* dst);
void FftDirectForward16(const FftComplex* src, FftComplex* dst);
void FftDirectForward32(const FftComplex* src, FftComplex* dst);
void FftDirectInverse4(const FftComplex* src, FftComplex* dst);
void FftDirectInverse8(const FftComplex* src, FftComplex* dst);
void FftDirectInverse16(const FftComplex* src, FftComplex* dst);
void FftDirectInverse32(const FftComplex* src, FftComplex* dst);
// The same, multiplied by the factor (applied to the first butterfly stage).
void FftDirectForwardScaled1(const FftComplex* src, FftComplex* dst, float factor);
void FftDirectForwardScaled2(const FftComplex* src, FftComplex* dst, float factor);
void FftDirectForwardScaled4(const FftComplex* src, FftComplex* dst, float factor);
void FftDirectForwardScaled8(const FftComplex* src, FftComplex* dst, float factor);
void FftDirectForwardScaled16(const FftComplex* src, FftComplex* dst, float factor);
void FftDirectForwardScaled32(const FftComplex* src, FftComplex* dst, float factor);
void FftDirectInverseScaled4(const FftComplex* src, FftComplex* dst, float factor);
void FftDirectInverseScaled8(const FftComplex* src, FftComplex* dst, float factor);
void FftDirectInverseScaled16(const FftComplex* src, FftComplex* dst, float factor);
void FftDirectInverseScaled32(const FftComplex* src, FftComplex* dst, float factor);

// Every entry of a kernel table is called as (source, destination, factor); plain kernels ignore
// the factor.
using FftKernel = void (*)(const FftComplex* src, FftComplex* dst, float factor);

// Direct FFT kernels of orders 0 to 5: entry 12 x level + j is the forward kernel, entry
// 60 + 12 x level + j the inverse one; j = 0..5 plain kernel of order j, j = 6..11 scaled kernel of
// order j - 6.
constexpr int FftKernelTableSize = 120;
extern const FftKernel fftKernelTable[FftKernelTableSize];
inline const FftKernel& FftKernelEntry(int level, bool inverse, bool scaled, int order) {
  return fftKernelTable[(inverse ? 60 : 0) + 12 * level + (scaled ? 6 : 0) + order];
}

// dst[rev(i)] = src[i] for the n-element bit reversal (n a power of two; src and dst distinct),
// driven by the bit-reversal pair table of order log2 n; for n < 8 the table is not read.
void FftBitReverseCopy(const FftComplex* src, FftComplex* dst, std::int32_t n, const std::int32_t* table);
// The same permutation in place by exchanges; nothing happens for n < 4.
void FftBitReverseInPlace(FftComplex* data, std::int32_t n, const std::int32_t* table);

// Radix-4 passes in place over data in bit-reversed order, n = 2^p with 2 <= p <= 10, and a twiddle
// table built for exactly n; the result is in natural order and unscaled.
void FftRadix4Forward(FftComplex* data, std::int32_t n, const FftRadix4Record* twiddles);
void FftRadix4Inverse(FftComplex* data, std::int32_t n, const FftRadix4Record* twiddles);

// Multiplies count floats in place by the factor: 1.0 leaves them untouched, 0.0 (either sign) writes
// +0.0 through ZeroReal. FftErrNullPointer for null data, FftErrSize for a count of 0 or less.
FftStatus FftScaleFloats(float factor, float* data, std::int32_t count);

}  // namespace fft
