// Two-dimensional complex FFT (power-of-two sides) and DFT (any sides) of the baseline level: rows
// through the row spec, then columns gathered four at a time through the work buffer.
#pragma once
#include <cstdint>

#include "fft/FftTypes.h"

namespace fft {

// One record for both kinds. The 1D specs belong to it; specY is null when width equals height.
struct Fft2DSpec {
  std::int32_t identifier;  // SpecKindFft2D or SpecKindDft2D; 0 after release
  std::int32_t sizeX;       // FFT: order of the width; DFT: width
  std::int32_t sizeY;       // FFT: order of the height; DFT: height
  std::int32_t hint;
  std::int32_t workSize;    // bytes of work buffer a transform needs, from its first 16-byte boundary
  void* specX;              // FftSpec1D or DftSpec1D of the rows
  void* specY;              // of the columns, or null when specX serves both
  void* spareSpecs[2];      // always null; released when set
  std::int32_t level;       // the processor level that made it; the other levels refuse it
};

FftStatus Fft2DInitSpecBaseline(Fft2DSpec** spec, std::int32_t orderX, std::int32_t orderY, FftNorm flag,
                                std::int32_t hint);
FftStatus Fft2DFreeSpecBaseline(Fft2DSpec* spec);
FftStatus Fft2DForwardBaseline(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                               const Fft2DSpec* spec, void* work);
FftStatus Fft2DInverseBaseline(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                               const Fft2DSpec* spec, void* work);
FftStatus Dft2DInitSpecBaseline(Fft2DSpec** spec, FftSize size, FftNorm flag, std::int32_t hint);
FftStatus Dft2DFreeSpecBaseline(Fft2DSpec* spec);
FftStatus Dft2DForwardBaseline(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                               const Fft2DSpec* spec, void* work);
FftStatus Dft2DInverseBaseline(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                               const Fft2DSpec* spec, void* work);

}  // namespace fft
