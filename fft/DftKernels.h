// Straight-line DFT kernels for the lengths 3, 5, 6, 7, 9, 10, 11, 12, 13, 14 and 15 (the other
// lengths up to 16 are the FFT kernels) and the direct-kernel table of the 1D DFT.
// Forward: dst[k] = sum src[n] e^(-2 pi i n k / N); inverse with e^(+...); unnormalised. Scaled forms
// multiply the first-stage terms by the factor. Source and destination may be the same array.
#pragma once

#include "fft/FftKernels.h"
#include "fft/FftTypes.h"

namespace fft {

void DftForward3(const FftComplex* src, FftComplex* dst);
void DftForward5(const FftComplex* src, FftComplex* dst);
void DftForward6(const FftComplex* src, FftComplex* dst);
void DftForward7(const FftComplex* src, FftComplex* dst);
void DftForward9(const FftComplex* src, FftComplex* dst);
void DftForward10(const FftComplex* src, FftComplex* dst);
void DftForward11(const FftComplex* src, FftComplex* dst);
void DftForward12(const FftComplex* src, FftComplex* dst);
void DftForward13(const FftComplex* src, FftComplex* dst);
void DftForward14(const FftComplex* src, FftComplex* dst);
void DftForward15(const FftComplex* src, FftComplex* dst);
void DftForwardScaled3(const FftComplex* src, FftComplex* dst, float scale);
void DftForwardScaled5(const FftComplex* src, FftComplex* dst, float scale);
void DftForwardScaled6(const FftComplex* src, FftComplex* dst, float scale);
void DftForwardScaled7(const FftComplex* src, FftComplex* dst, float scale);
void DftForwardScaled9(const FftComplex* src, FftComplex* dst, float scale);
void DftForwardScaled10(const FftComplex* src, FftComplex* dst, float scale);
void DftForwardScaled11(const FftComplex* src, FftComplex* dst, float scale);
void DftForwardScaled12(const FftComplex* src, FftComplex* dst, float scale);
void DftForwardScaled13(const FftComplex* src, FftComplex* dst, float scale);
void DftForwardScaled14(const FftComplex* src, FftComplex* dst, float scale);
void DftForwardScaled15(const FftComplex* src, FftComplex* dst, float scale);

// The inverse kernels.
void DftSmallInverse3(const FftComplex* src, FftComplex* dst);
void DftSmallInverse5(const FftComplex* src, FftComplex* dst);
void DftSmallInverse6(const FftComplex* src, FftComplex* dst);
void DftSmallInverse7(const FftComplex* src, FftComplex* dst);
void DftSmallInverse9(const FftComplex* src, FftComplex* dst);
void DftSmallInverse10(const FftComplex* src, FftComplex* dst);
void DftSmallInverse11(const FftComplex* src, FftComplex* dst);
void DftSmallInverse12(const FftComplex* src, FftComplex* dst);
void DftSmallInverse13(const FftComplex* src, FftComplex* dst);
void DftSmallInverse14(const FftComplex* src, FftComplex* dst);
void DftSmallInverse15(const FftComplex* src, FftComplex* dst);
void DftSmallInverseScaled3(const FftComplex* src, FftComplex* dst, float scale);
void DftSmallInverseScaled5(const FftComplex* src, FftComplex* dst, float scale);
void DftSmallInverseScaled6(const FftComplex* src, FftComplex* dst, float scale);
void DftSmallInverseScaled7(const FftComplex* src, FftComplex* dst, float scale);
void DftSmallInverseScaled9(const FftComplex* src, FftComplex* dst, float scale);
void DftSmallInverseScaled10(const FftComplex* src, FftComplex* dst, float scale);
void DftSmallInverseScaled11(const FftComplex* src, FftComplex* dst, float scale);
void DftSmallInverseScaled12(const FftComplex* src, FftComplex* dst, float scale);
void DftSmallInverseScaled13(const FftComplex* src, FftComplex* dst, float scale);
void DftSmallInverseScaled14(const FftComplex* src, FftComplex* dst, float scale);
void DftSmallInverseScaled15(const FftComplex* src, FftComplex* dst, float scale);

// Straight-line kernels by length: per direction (forward first) and level, 32 entries, entry n - 1
// the plain and entry 16 + n - 1 the scaled kernel of length n = 1..16.
constexpr int DftKernelTableSize = 2 * LevelCount * 32;
extern const FftKernel dftKernelTable[DftKernelTableSize];
inline const FftKernel& DftKernelEntry(int level, bool inverse, bool scaled, int length) {
  return dftKernelTable[(inverse ? LevelCount * 32 : 0) + 32 * level + (scaled ? 16 : 0) + length - 1];
}

}  // namespace fft
