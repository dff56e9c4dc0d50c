// Power-of-two FFT of orders 11 to 27 (baseline level): one bit reversal of the whole array, then
// either 1024-point blocks joined by radix-2 merge passes (orders 11, 12) or a split into R rows of M
// values whose columns are multiplied by twiddles and transformed four at a time through the work
// buffer. The tables come from the spec's large-order plan; nothing is validated here.
#pragma once
#include <cstdint>

#include "fft/FftSpec1D.h"

namespace fft {

// Transform of src into dst (may be the same) in natural order; scaled as the spec says. work holds
// at least 4 x R samples for the largest row count R of the order's splits (none for 11 and 12).
void FftLargeForward(const FftSpec1D* spec, const FftComplex* src, FftComplex* dst, std::int32_t order,
                     FftComplex* work);
void FftLargeInverse(const FftSpec1D* spec, const FftComplex* src, FftComplex* dst, std::int32_t order,
                     FftComplex* work);

// In place over data bit-reversed for the order; split depth 0 or 1.
void FftSplitForward(const FftSpec1D* spec, FftComplex* data, std::int32_t order, std::int32_t depth,
                     FftComplex* work);
void FftSplitInverse(const FftSpec1D* spec, FftComplex* data, std::int32_t order, std::int32_t depth,
                     FftComplex* work);

// Joins the length / firstBlock sub-transforms of a region into its transform of that length
// (2048 or 4096), with the merge table of length/4 factors e^(-2 pi i k / length).
void FftRadix2MergeForward(FftComplex* data, std::int32_t length, std::int32_t firstBlock,
                           const FftComplex* table);
void FftRadix2MergeInverse(FftComplex* data, std::int32_t length, std::int32_t firstBlock,
                           const FftComplex* table);

}  // namespace fft
