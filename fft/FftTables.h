// Table builders of the power-of-two FFT: the quarter-wave sine tables, the bit-reversal pair table,
// the radix-4 twiddle tables, and the sizing and set-up of the large-order plan (orders 11 to 27).
#pragma once
#include <cstdint>

#include "fft/FftKernels.h"
#include "fft/FftSpec1D.h"

namespace fft {

// sin(2 pi k / 1024) for k = 0..256; the base table of every order up to 10.
extern const float FftSineTable1024[257];

// For orders 0 to 30: log2 of the row count R of the large-order split; 0 means not split (orders
// up to 12).
extern const std::int32_t FftSplitOrderTable[31];

// Quarter-wave sine table of an order: N/4 + 1 floats sin(2 pi k / N). Returns the first 32-byte
// boundary at or after its end.
void* FftBuildSineTable(std::int32_t order, float* table);

// The next value of a counter that counts in reversed bit order below count (a power of two):
// rev(k) to rev(k + 1).
inline std::int32_t AdvanceReversed(std::int32_t reversed, std::int32_t count) {
  std::int32_t e = count / 2;
  while (e <= reversed) {
    reversed -= e;
    e /= 2;
  }
  return reversed + e;
}

// Bit-reversal pair table of an order (p >= 2; Q = 2^(p-2), Q + 1 entries): the pairs 4k, 4 rev(k)
// for k < rev(k) in increasing k; 0; the fixed points 4k in decreasing k; 0 (rev reverses the p - 2
// middle bits). Returns the first 32-byte boundary at or after its end; for p < 2 writes nothing and
// returns the table address.
void* FftBuildBitReverseTable(std::int32_t order, std::int32_t* table);

// Radix-4 twiddle table of an order from a sine table of an equal or higher order. Returns the first
// 32-byte boundary at or after its end.
void* FftBuildRadix4Twiddles(std::int32_t order, const float* sineTable, std::int32_t sineOrder,
                             FftRadix4Record* table);

// Spec storage, init and work bytes of the large-order plan of an order 11..27 (also called
// FftLargeOrderGetSize); the spec sizing adds the header, the bit-reversal table and the sine table.
void FftLargeOrderSizes(std::int32_t order, std::int64_t* specBytes, std::int64_t* initBytes,
                        std::int64_t* workBytes);
// The same for a split order at a depth of the plan.
void FftLargeOrderSizesStep(std::int32_t order, std::int32_t depth, std::int64_t* specBytes,
                            std::int64_t* initBytes, std::int64_t* workBytes);

// Builds the large-order tables of a spec: the bit-reversal table at spec->bitReverseTable, then the
// plan's tables from storage on; scratch is set-up memory behind the sine table. Returns the end of
// the storage used.
void* FftLargeOrderSetup(FftSpec1D* spec, std::int32_t order, const float* sineTable, std::int32_t sineOrder,
                         void* storage, void* scratch);
// The tables of one split depth and, recursively, of the deeper ones.
void* FftLargeOrderSetupStep(FftSpec1D* spec, std::int32_t order, const float* sineTable,
                             std::int32_t sineOrder, std::int32_t depth, void* storage, void* scratch);

}  // namespace fft
