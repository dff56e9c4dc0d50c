// Twiddle tables of the DFT, the mixed-radix plan and its transforms (decimation in time; the first
// stage gathers its input in digit-reversed order through the permutation table, every later pass
// works in place on contiguous blocks). Nothing here validates its arguments.
#pragma once
#include <cstdint>

#include "fft/DftSpec1D.h"

namespace fft {

// N values e^(-2 pi i k / N) from double-precision cos and sin with octant symmetry; null when the
// allocation fails.
FftComplex* DftMakeTwiddles(std::int32_t n);
// p new values, element k = twiddles[k (n / p)]; null when the allocation fails.
FftComplex* DftRadixTable(std::int32_t p, const FftComplex* twiddles, std::int32_t n);
// Completes the plan from the radices in the spec: lengths, strides, block counts, radix tables,
// stage twiddles, the permutation table and the work size. FftErrMemory at the first failed
// allocation (what was made stays in the spec).
FftStatus DftInitMixedRadix(DftSpec1D* spec, std::int32_t n, const FftComplex* twiddles);

// Unnormalised transforms of the spec's N values from src to dst (may be the same); work holds the
// spec's work size from a 32-byte boundary.
void DftMixedRadixForward(const DftSpec1D* spec, const FftComplex* src, FftComplex* dst, void* work);
void DftMixedRadixInverse(const DftSpec1D* spec, const FftComplex* src, FftComplex* dst, void* work);
// The recursive steps: transform of the sub-sequence src[t P_depth] into out[0 .. r m - 1].
// (The forward one is also called DftMixedRadixForwardLevel.)
void DftMixedRadixStep(const DftSpec1D* spec, const FftComplex* src, FftComplex* out, std::int32_t depth,
                       FftComplex* scratch);
void DftMixedRadixInverseLevel(const DftSpec1D* spec, const FftComplex* src, FftComplex* out,
                               std::int32_t depth, FftComplex* scratch);

// First stage: for each group g < n and q < r, the 3- (5-) point DFT of
// src[perm[g] + q c + t r c], t < 3 (5), written to out[(g r + q) 3 (5) + j].
void DftGather3Forward(const FftComplex* src, std::int32_t c, FftComplex* out, std::int32_t r, std::int32_t n,
                       const std::int32_t* perm);
void DftGather3Inverse(const FftComplex* src, std::int32_t c, FftComplex* out, std::int32_t r, std::int32_t n,
                       const std::int32_t* perm);
void DftGather5Forward(const FftComplex* src, std::int32_t c, FftComplex* out, std::int32_t r, std::int32_t n,
                       const std::int32_t* perm);
void DftGather5Inverse(const FftComplex* src, std::int32_t c, FftComplex* out, std::int32_t r, std::int32_t n,
                       const std::int32_t* perm);
// One group of an odd leaf length m above 5: for q < r the m-point DFT of src[q c + t r c] written to
// out[q m + j], with the radix table of m and m - 1 values of scratch.
void DftGatherOddForward(const FftComplex* src, std::int32_t c, FftComplex* out, std::int32_t m, std::int32_t r,
                         const FftComplex* table, FftComplex* scratch);
void DftGatherOddInverse(const FftComplex* src, std::int32_t c, FftComplex* out, std::int32_t m, std::int32_t r,
                         const FftComplex* table, FftComplex* scratch);

// Twiddle passes over n blocks of r m values: y_p = src[p m + k] times its twiddle (conjugate
// inverse; none in column 0), r-point DFT, output j to dst[j m + k]. src may equal dst.
void DftPass2Forward(const FftComplex* src, FftComplex* dst, std::int32_t m, std::int32_t n, const FftComplex* tw);
void DftPass2Inverse(const FftComplex* src, FftComplex* dst, std::int32_t m, std::int32_t n, const FftComplex* tw);
void DftPass3Forward(const FftComplex* src, FftComplex* dst, std::int32_t m, std::int32_t n, const FftComplex* tw);
void DftPass3Inverse(const FftComplex* src, FftComplex* dst, std::int32_t m, std::int32_t n, const FftComplex* tw);
void DftPass4Forward(const FftComplex* src, FftComplex* dst, std::int32_t m, std::int32_t n, const FftComplex* tw);
void DftPass4Inverse(const FftComplex* src, FftComplex* dst, std::int32_t m, std::int32_t n, const FftComplex* tw);
void DftPass5Forward(const FftComplex* src, FftComplex* dst, std::int32_t m, std::int32_t n, const FftComplex* tw);
void DftPass5Inverse(const FftComplex* src, FftComplex* dst, std::int32_t m, std::int32_t n, const FftComplex* tw);
// One block of an odd radix r above 5.
void DftPassOddForward(const FftComplex* src, FftComplex* dst, std::int32_t r, std::int32_t m,
                       const FftComplex* table, const FftComplex* tw, FftComplex* scratch);
void DftPassOddInverse(const FftComplex* src, FftComplex* dst, std::int32_t r, std::int32_t m,
                       const FftComplex* table, const FftComplex* tw, FftComplex* scratch);

}  // namespace fft
