// One-dimensional complex FFT of a power-of-two length N = 2^order (orders 0 to 27): the
// specification record, its sizing, set-up and release, and the forward and inverse drivers of the
// baseline level.
#pragma once
#include <cstdint>

#include "fft/FftKernels.h"
#include "fft/FftTypes.h"

namespace fft {

// Split depths the large-order plan has room for (orders up to 27 use 0 and 1).
constexpr int FftPlanDepths = 3;

struct FftSpec1D {
  std::int32_t identifier;    // SpecKindFft1D; 0 after release
  std::int32_t order;
  std::int32_t scaleForward;  // 1: the forward transform multiplies by scale
  std::int32_t scaleInverse;  // 1: the inverse transform multiplies by scale
  float scale;                // 1/N or 1/sqrt(N); 0 under FftNormNone
  std::int32_t hint;          // stored, never read
  std::int32_t workSize;      // scratch bytes a transform needs (before alignment slack); 0 for none
  std::int32_t ownsBlock;     // 1 when the release frees the block
  std::int32_t* bitReverseTable;     // pair table of the full order, right after the header
  FftRadix4Record* twiddleTable;     // radix-4 table of the innermost transforms
  // Large-order plan.
  FftComplex* mergeTable;            // N_b/4 factors e^(-2 pi i k / N_b) of a blocked length N_b
  FftRadix4Record* columnTables[FftPlanDepths];  // radix-4 table of each depth's column length
  FftComplex* columnMultipliers[FftPlanDepths];  // each depth's column multiplier records
  // Levels 1 to 3: the level that built the spec (0 at the baseline), the radix-4/8 pass table of
  // the innermost transforms and the column-pass tables of split depths 0 and 1.
  std::int32_t level;
  const float* radixTwiddles;
  const float* columnTwiddles[2];
};

// Bytes the header occupies in the spec's block; the bit-reversal table follows it.
constexpr std::int32_t FftSpecHeaderBytes = 136;
static_assert(sizeof(FftSpec1D) <= FftSpecHeaderBytes);

// Sets the scale flags and factor of a valid normalisation flag for a length of n.
void FftSetScaling(FftSpec1D* spec, FftNorm flag, std::int64_t n);

// Spec, initialisation-buffer and work sizes in bytes of an order (also called FftSpecSizes1D).
// FftErrOrder for an order outside 0..30 or above 27, FftErrNullPointer for a null slot,
// FftErrFlag for a bad flag, FftErrSize when a size would not fit 32 bits.
FftStatus FftGetSize1DBaseline(std::int32_t order, FftNorm flag, std::int32_t hint, std::int32_t* specSize,
                               std::int32_t* initSize, std::int32_t* workSize);
// Sets a spec up inside caller memory (at least the spec size; init buffer of the init size, may be
// null when that is 0). The spec does not own its block.
FftStatus FftSetupSpec1DBaseline(FftSpec1D** spec, std::int32_t order, FftNorm flag, std::int32_t hint,
                                 void* specBlock, void* initBuffer);
// Sizes, allocates and sets up a spec that owns its block; the slot is written only on success.
FftStatus FftInitSpec1DBaseline(FftSpec1D** spec, std::int32_t order, FftNorm flag, std::int32_t hint);
FftStatus FftFreeSpec1DBaseline(FftSpec1D* spec);
// The scratch a transform needs: workSize + 32 bytes when workSize is above 0, else 0.
FftStatus FftGetWorkSize1DBaseline(const FftSpec1D* spec, std::int32_t* workSize);
// Transforms; source and destination may be the same. A null work buffer makes the transform
// allocate its scratch when it needs one; a caller's buffer is used from its first 32-byte boundary.
FftStatus FftForward1DBaseline(const FftComplex* src, FftComplex* dst, const FftSpec1D* spec, void* work);
FftStatus FftInverse1DBaseline(const FftComplex* src, FftComplex* dst, const FftSpec1D* spec, void* work);

}  // namespace fft
