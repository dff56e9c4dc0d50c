// The FFT engine's public interface: 2D complex single-precision FFT (power-of-two sides) and DFT
// (any sides). Each entry dispatches on ProcessorLevel to its build for that level. Images are rows of
// FftComplex samples with a row step in bytes; source and destination may be the same image. Every
// entry returns an FftStatus and never throws; a failed creation leaves the result slot untouched.
#pragma once
#include <cstdint>

#include "fft/FftTypes.h"

namespace fft {

struct Fft2DSpec;

// Spec of a 2^orderX x 2^orderY FFT (orders 0..30; sides above 2^27 answer FftErrOrder).
FftStatus Fft2DInitSpec(Fft2DSpec** spec, std::int32_t orderX, std::int32_t orderY, FftNorm flag,
                        std::int32_t hint);
FftStatus Fft2DFreeSpec(Fft2DSpec* spec);
// A null work buffer makes the transform allocate one for the call; a caller's buffer must hold the
// spec's work size from its first 16-byte boundary.
FftStatus Fft2DForward(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                       const Fft2DSpec* spec, void* work);
FftStatus Fft2DInverse(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                       const Fft2DSpec* spec, void* work);

// Spec of a width x height DFT of any positive size.
FftStatus Dft2DInitSpec(Fft2DSpec** spec, FftSize size, FftNorm flag, std::int32_t hint);
FftStatus Dft2DFreeSpec(Fft2DSpec* spec);
FftStatus Dft2DForward(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                       const Fft2DSpec* spec, void* work);
FftStatus Dft2DInverse(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                       const Fft2DSpec* spec, void* work);

}  // namespace fft
