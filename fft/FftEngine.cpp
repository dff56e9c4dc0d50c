// The public entries: each jumps through its table of five builds at the index ProcessorLevel.
#include "fft/FftEngine.h"

#include "fft/Fft2D.h"
#include "fft/FftDispatch.h"

namespace fft {
namespace {

using InitFftFn = FftStatus (*)(Fft2DSpec**, std::int32_t, std::int32_t, FftNorm, std::int32_t);
using InitDftFn = FftStatus (*)(Fft2DSpec**, FftSize, FftNorm, std::int32_t);
using FreeFn = FftStatus (*)(Fft2DSpec*);
using TransformFn = FftStatus (*)(const FftComplex*, std::int32_t, FftComplex*, std::int32_t, const Fft2DSpec*, void*);

// Levels 1 to 4 run the baseline build until their own builds take these slots.
const InitFftFn kFft2DInitSpec[LevelCount] = {Fft2DInitSpecBaseline, Fft2DInitSpecBaseline, Fft2DInitSpecBaseline,
                                              Fft2DInitSpecBaseline, Fft2DInitSpecBaseline};
const FreeFn kFft2DFreeSpec[LevelCount] = {Fft2DFreeSpecBaseline, Fft2DFreeSpecBaseline, Fft2DFreeSpecBaseline,
                                           Fft2DFreeSpecBaseline, Fft2DFreeSpecBaseline};
const TransformFn kFft2DForward[LevelCount] = {Fft2DForwardBaseline, Fft2DForwardBaseline, Fft2DForwardBaseline,
                                               Fft2DForwardBaseline, Fft2DForwardBaseline};
const TransformFn kFft2DInverse[LevelCount] = {Fft2DInverseBaseline, Fft2DInverseBaseline, Fft2DInverseBaseline,
                                               Fft2DInverseBaseline, Fft2DInverseBaseline};
const InitDftFn kDft2DInitSpec[LevelCount] = {Dft2DInitSpecBaseline, Dft2DInitSpecBaseline, Dft2DInitSpecBaseline,
                                              Dft2DInitSpecBaseline, Dft2DInitSpecBaseline};
const FreeFn kDft2DFreeSpec[LevelCount] = {Dft2DFreeSpecBaseline, Dft2DFreeSpecBaseline, Dft2DFreeSpecBaseline,
                                           Dft2DFreeSpecBaseline, Dft2DFreeSpecBaseline};
const TransformFn kDft2DForward[LevelCount] = {Dft2DForwardBaseline, Dft2DForwardBaseline, Dft2DForwardBaseline,
                                               Dft2DForwardBaseline, Dft2DForwardBaseline};
const TransformFn kDft2DInverse[LevelCount] = {Dft2DInverseBaseline, Dft2DInverseBaseline, Dft2DInverseBaseline,
                                               Dft2DInverseBaseline, Dft2DInverseBaseline};

}  // namespace

FftStatus Fft2DInitSpec(Fft2DSpec** spec, std::int32_t orderX, std::int32_t orderY, FftNorm flag, std::int32_t hint) {
  return kFft2DInitSpec[ProcessorLevel](spec, orderX, orderY, flag, hint);
}
FftStatus Fft2DFreeSpec(Fft2DSpec* spec) { return kFft2DFreeSpec[ProcessorLevel](spec); }
FftStatus Fft2DForward(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                       const Fft2DSpec* spec, void* work) {
  return kFft2DForward[ProcessorLevel](src, srcStep, dst, dstStep, spec, work);
}
FftStatus Fft2DInverse(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                       const Fft2DSpec* spec, void* work) {
  return kFft2DInverse[ProcessorLevel](src, srcStep, dst, dstStep, spec, work);
}
FftStatus Dft2DInitSpec(Fft2DSpec** spec, FftSize size, FftNorm flag, std::int32_t hint) {
  return kDft2DInitSpec[ProcessorLevel](spec, size, flag, hint);
}
FftStatus Dft2DFreeSpec(Fft2DSpec* spec) { return kDft2DFreeSpec[ProcessorLevel](spec); }
FftStatus Dft2DForward(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                       const Fft2DSpec* spec, void* work) {
  return kDft2DForward[ProcessorLevel](src, srcStep, dst, dstStep, spec, work);
}
FftStatus Dft2DInverse(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                       const Fft2DSpec* spec, void* work) {
  return kDft2DInverse[ProcessorLevel](src, srcStep, dst, dstStep, spec, work);
}

}  // namespace fft
