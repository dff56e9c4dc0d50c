// Level 4's power-of-two FFT under its own names: the entries, the table builders, the pass engine,
// the bit reversals and the large-order drivers of the level's build.
#include "fft/FftLevel.h"
#include "fft/FftSpec1D.h"

#if FFT_LEVEL != 4
#error "level 4 only"
#endif

namespace fft::avx {

// Forwards each call to the shared or level routine that does the work, so sizes, status codes and
// returned pointers come back unchanged and no state is kept here. Data flows in two stages: the
// size and init entries prepare a spec, which the 1D and large-order transforms then read, while
// the pass entries take bare twiddle and index tables instead. The argument rules are therefore
// those of the routine called.
FftStatus FftGetSize1DAvx(std::int32_t order, FftNorm flag, std::int32_t hint, std::int32_t* specBytes,
                          std::int32_t* initBytes, std::int32_t* workBytes) {
  return FftGetSizes1D(order, flag, hint, specBytes, initBytes, workBytes);
}
FftStatus FftInit1DAvx(FftSpec1D** out, std::int32_t order, FftNorm flag, std::int32_t hint, void* specBuffer,
                       void* initBuffer) {
  return FftInitSpecInBuffer1D(out, order, flag, hint, specBuffer, initBuffer);
}
FftStatus FftInitSpec1DAvx(FftSpec1D** out, std::int32_t order, FftNorm flag, std::int32_t hint) {
  return FftInitSpec1D(out, order, flag, hint);
}
FftStatus FftForward1DAvx(const FftComplex* src, FftComplex* dst, const FftSpec1D* spec, void* work) {
  return FftForward1D(src, dst, spec, work);
}
FftStatus FftInverse1DAvx(const FftComplex* src, FftComplex* dst, const FftSpec1D* spec, void* work) {
  return FftInverse1D(src, dst, spec, work);
}

std::int32_t* FftBuildBitReversalTableAvx(std::int32_t order, std::int32_t* table) {
  return FftBuildBitReversalTable(order, table);
}
float* FftBuildPassTwiddlesAvx(std::int32_t order, const float* sine, std::int32_t sineOrder, float* table) {
  return FftBuildRadixTwiddles(order, sine, sineOrder, table);
}
void FftLargeOrderGetSizesAvx(std::int32_t order, std::int64_t* specBytes, std::int64_t* workBytes) {
  // The sizing routine reports three sizes through pointers; this local takes the init size, which
  // this entry's callers do not receive.
  std::int64_t initBytes = 0;
  FftLargeOrderSizes(order, specBytes, &initBytes, workBytes);
}
float* FftInitLargeOrderPlanAvx(FftSpec1D* spec, std::int32_t order, const float* sine, std::int32_t sineOrder,
                                float* area) {
  return FftBuildLargeOrderPlan(spec, order, sine, sineOrder, area);
}

void FftPow2ForwardAvx(const FftComplex* src, FftComplex* dst, std::int64_t n, const float* twiddles,
                       const std::int32_t* index, FftComplex* work) {
  FftForwardRadix48(src, dst, n, twiddles, index, work);
}
void FftPow2InverseAvx(const FftComplex* src, FftComplex* dst, std::int64_t n, const float* twiddles,
                       const std::int32_t* index, FftComplex* work) {
  FftInverseRadix48(src, dst, n, twiddles, index, work);
}
void FftPow2InPlaceForwardAvx(FftComplex* data, std::int64_t n, const float* twiddles, FftComplex* work,
                              std::int32_t layout) {
  FftForwardRadix48Permuted(data, n, twiddles, work, layout);
}
void FftPow2InPlaceInverseAvx(FftComplex* data, std::int64_t n, const float* twiddles, FftComplex* work,
                              std::int32_t layout) {
  FftInverseRadix48Permuted(data, n, twiddles, work, layout);
}
void FftPow2PlanarForwardAvx(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, std::int32_t n,
                             const float* twiddles, const std::int32_t* index, float* work) {
  FftForwardPlanar(srcRe, srcIm, dstRe, dstIm, n, twiddles, index, work);
}
void FftPow2PlanarInverseAvx(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, std::int32_t n,
                             const float* twiddles, const std::int32_t* index, float* work) {
  FftInversePlanar(srcRe, srcIm, dstRe, dstIm, n, twiddles, index, work);
}
void FftPow2PlanarInPlaceForwardAvx(float* re, float* im, std::int64_t n, const float* twiddles, float* work) {
  // The length narrows from 64 to 32 bits here, so n must not exceed 2147483647; an order of 31
  // would already be out of range.
  FftForwardPlanarBitReversed(re, im, static_cast<std::int32_t>(n), twiddles, work);
}
void FftPow2PlanarInPlaceInverseAvx(float* re, float* im, std::int64_t n, const float* twiddles, float* work) {
  FftInversePlanarBitReversed(re, im, static_cast<std::int32_t>(n), twiddles, work);
}
void FftLargeOrderForwardAvx(const FftSpec1D* spec, const FftComplex* src, FftComplex* dst, std::int32_t order,
                             FftComplex* work) {
  FftForwardLargeOrder(spec, src, dst, order, work);
}
void FftLargeOrderInverseAvx(const FftSpec1D* spec, const FftComplex* src, FftComplex* dst, std::int32_t order,
                             FftComplex* work) {
  FftInverseLargeOrder(spec, src, dst, order, work);
}
// A null pointer or a count below 1 returns an error, and a factor of 1 returns without touching
// the data. The count is in floats, so 8 complex values need 16.
FftStatus FftScaleInPlaceAvx(float factor, float* data, std::int32_t count) {
  return FftScaleInPlace(factor, data, count);
}

// Entry k is twice the item where block k's partner starts: for n = 64, block 1 starts at item 4,
// its partner at 8, so index[1] is 16. A length of 8 ignores the table; otherwise n must be at
// least 16.
void FftBitReverseInPlaceAvx(FftComplex* data, std::int64_t n, const std::int32_t* index) {
  FftBitReverseInPlace8(data, n, index);
}
// From n = 16 on, src and dst must not overlap, because tiles are written while later ones are
// still unread.
void FftBitReverseCopyAvx(const FftComplex* src, FftComplex* dst, std::int64_t n, const std::int32_t* index) {
  FftBitReverseCopy8(src, dst, n, index);
}
// The list differs from the index table: doubled item pairs up to a 0, then doubled fixed points
// up to another 0, with item 0 implied. For n = 16 it is 4, 8, 0, 12, 0.
void FftBitReverseSwapListAvx(FftComplex* data, std::int64_t n, const std::int32_t* list) {
  FftSwapListReverse8(data, n, list);
}

}  // namespace fft::avx
