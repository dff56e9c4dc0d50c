// Vocabulary of the FFT engine: complex sample, status codes, normalisation flags, spec kinds and
// processor levels. Every engine routine is a plain function that returns an FftStatus and never throws.
#pragma once
#include <cstdint>

namespace fft {

// Two IEEE single-precision floats, real part first.
struct FftComplex {
  float re;
  float im;
};
static_assert(sizeof(FftComplex) == 8);

using FftStatus = std::int32_t;
constexpr FftStatus FftOk = 0;
constexpr FftStatus FftErrSize = -6;          // length or size not positive, or too large
constexpr FftStatus FftErrNullPointer = -8;   // a required pointer is null (tested before counts)
constexpr FftStatus FftErrMemory = -9;        // an allocation failed
constexpr FftStatus FftErrStep = -14;         // a row step of 0 or less
constexpr FftStatus FftErrOrder = -15;        // order outside 0..30, or 2^order above 2^28 - 1
constexpr FftStatus FftErrFlag = -16;         // normalisation flag other than 1, 2, 4, 8
constexpr FftStatus FftErrSpecKind = -17;     // the spec's identifier is not the one needed

// Normalisation flag of a specification (any other value is refused with FftErrFlag).
using FftNorm = std::int32_t;
constexpr FftNorm FftNormForward = 1;  // forward scaled by 1/N
constexpr FftNorm FftNormInverse = 2;  // inverse scaled by 1/N
constexpr FftNorm FftNormSqrt = 4;     // both scaled by 1/sqrt(N)
constexpr FftNorm FftNormNone = 8;     // nothing scaled
constexpr bool IsValidNorm(FftNorm flag) {
  return flag == FftNormForward || flag == FftNormInverse || flag == FftNormSqrt || flag == FftNormNone;
}

// The identifier in the first 32-bit word of every specification record; 0 after release.
constexpr std::int32_t SpecKindFft1D = 4;
constexpr std::int32_t SpecKindDft1D = 13;
constexpr std::int32_t SpecKindFft2D = 25;
constexpr std::int32_t SpecKindDft2D = 27;
// Kinds that nothing creates but that the release routines accept (the 2D records' spare slots).
constexpr std::int32_t SpecKindFft1DSpare = 6;
constexpr std::int32_t SpecKindDft1DSpare = 15;

// Processor levels; every level has its own build of the engine's routines.
constexpr std::int32_t LevelBaseline = 0;  // SSE2
constexpr std::int32_t LevelSse3 = 1;
constexpr std::int32_t LevelSsse3 = 2;
constexpr std::int32_t LevelSse4 = 3;
constexpr std::int32_t LevelAvx = 4;
constexpr int LevelCount = 5;

// Size of a 2D DFT image in samples.
struct FftSize {
  std::int32_t width;
  std::int32_t height;
};

}  // namespace fft
