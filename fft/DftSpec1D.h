// One-dimensional complex DFT of any length N >= 1 (baseline level). The creation picks the method:
// straight-line kernels up to 16, the power-of-two FFT above, a mixed-radix plan for lengths whose
// prime factors are at most 75, a direct transform for the primes 17 to 73 and a chirp-z transform
// for the rest up to 2^26 - 1.
#pragma once
#include <cstdint>

#include "fft/FftSpec1D.h"
#include "fft/FftTypes.h"

namespace fft {

constexpr int DftMaxFactors = 20;

// One factor of a mixed-radix plan (stage i, or the leaf in record lastStage + 1).
struct DftFactorLevel {
  std::int32_t radix;            // r_i
  std::int32_t remainingLength;  // m_i = N / (r_0 ... r_i)
  std::int32_t productBefore;    // P_i = r_0 ... r_(i-1): input distance of a stage-i sub-sequence
  std::int32_t blockCount;       // blocks the breadth-first pass of the stage runs over
  FftComplex* factorTwiddles;    // e^(-2 pi i k / r) of an odd radix above 5; shared by equal radices
  FftComplex* stageTwiddles;     // the stage's twiddles; null for the leaf
};

struct DftSpec1D {
  std::int32_t identifier;    // SpecKindDft1D; 0 after release
  std::int32_t length;
  std::int32_t scaleForward;
  std::int32_t scaleInverse;
  float scale;
  std::int32_t hint;
  std::int32_t workSize;      // scratch bytes a transform needs, as stored; 0 for none
  std::int32_t usesFft;       // power of two above 16
  std::int32_t permutationMode;  // stays 0
  std::int32_t paddedLength;  // chirp-z: convolution length L >= 2N - 1
  FftComplex* directTwiddles; // direct method: e^(-2 pi i k / N), k < N
  void* spareTables[2];       // never filled; released when set
  FftComplex* chirp;          // chirp-z: e^(-i pi n^2 / N), n < N
  FftComplex* chirpSpectrum;  // chirp-z: forward DFT of the padded filter, divided by L
  FftSpec1D* fftSpec;         // power-of-two method
  DftSpec1D* subDftSpec;      // chirp-z: the spec of length L
  std::int32_t mixedRadix;    // 1 for the mixed-radix method
  std::int32_t lastStage;     // mixed radix: number of factors - 2
  std::int32_t* permutationTable;  // mixed radix: input offset of each leaf block
  DftFactorLevel factors[DftMaxFactors];
  std::int32_t level;         // processor level whose routines built the spec and transform with it
};

// Creates a spec that owns everything it points to; the slot is written only on success.
// FftErrNullPointer, FftErrSize (N <= 0, or no method), FftErrFlag, FftErrOrder (powers of two from
// 2^28), FftErrMemory.
FftStatus DftInitSpec1DBaseline(DftSpec1D** spec, std::int32_t length, FftNorm flag, std::int32_t hint);
FftStatus DftFreeSpec1DBaseline(DftSpec1D* spec);
FftStatus DftGetWorkSize1DBaseline(const DftSpec1D* spec, std::int32_t* workSize);
// Transforms; source and destination may be the same. A null work buffer makes the transform
// allocate one; a caller's buffer is used from its first 32-byte boundary.
FftStatus DftForward1DBaseline(const FftComplex* src, FftComplex* dst, const DftSpec1D* spec, void* work);
FftStatus DftInverse1DBaseline(const FftComplex* src, FftComplex* dst, const DftSpec1D* spec, void* work);

}  // namespace fft
