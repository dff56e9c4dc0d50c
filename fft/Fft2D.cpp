/*
 * Provides the baseline level's two-dimensional FFT and DFT functions for creating, releasing and
 * running a spec. Each one passes its arguments unchanged to the matching static function of
 * build2d::Entries, instantiated with BaselineRoutines, and returns its status, so changes in
 * behaviour belong in that template.
 */
#include "fft/Fft2D.h"

#include "fft/Fft2DBuild.h"

namespace fft {

using BaselineEntries = build2d::Entries<build2d::BaselineRoutines>;

// The FFT takes its size as two orders, while the DFT takes an FftSize.
FftStatus Fft2DInitSpecBaseline(Fft2DSpec** slot, std::int32_t orderX, std::int32_t orderY, FftNorm flag,
                                std::int32_t hint) {
  return BaselineEntries::FftInit(slot, orderX, orderY, flag, hint);
}
FftStatus Dft2DInitSpecBaseline(Fft2DSpec** slot, FftSize size, FftNorm flag, std::int32_t hint) {
  return BaselineEntries::DftInit(slot, size, flag, hint);
}
// Both families share the type Fft2DSpec, so the compiler cannot catch a spec passed to the other
// family's release or transform.
FftStatus Fft2DFreeSpecBaseline(Fft2DSpec* spec) { return BaselineEntries::FftRelease(spec); }
FftStatus Dft2DFreeSpecBaseline(Fft2DSpec* spec) { return BaselineEntries::DftRelease(spec); }
FftStatus Fft2DForwardBaseline(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                               const Fft2DSpec* spec, void* work) {
  return BaselineEntries::FftForward(src, srcStep, dst, dstStep, spec, work);
}
FftStatus Fft2DInverseBaseline(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                               const Fft2DSpec* spec, void* work) {
  return BaselineEntries::FftInverse(src, srcStep, dst, dstStep, spec, work);
}
FftStatus Dft2DForwardBaseline(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                               const Fft2DSpec* spec, void* work) {
  return BaselineEntries::DftForward(src, srcStep, dst, dstStep, spec, work);
}
FftStatus Dft2DInverseBaseline(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                               const Fft2DSpec* spec, void* work) {
  return BaselineEntries::DftInverse(src, srcStep, dst, dstStep, spec, work);
}

}  // namespace fft
