// The public entries: each makes sure the level is chosen, then jumps to its entry in the build of the
// level ProcessorLevel names.
#include "fft/FftEngine.h"

#include "fft/Fft2D.h"
#include "fft/Fft2DLevels.h"
#include "fft/FftDispatch.h"

namespace fft {
namespace {

// The level 0 table. Its entries are matched by position, FFT before DFT and each as init, free,
// forward, inverse, so a swapped pair with equal signatures would still compile.
const Fft2DLevelEntries kBaselineEntries = {Fft2DInitSpecBaseline, Fft2DFreeSpecBaseline, Fft2DForwardBaseline,
                                           Fft2DInverseBaseline,  Dft2DInitSpecBaseline, Dft2DFreeSpecBaseline,
                                           Dft2DForwardBaseline,  Dft2DInverseBaseline};

// The builds of levels 0 to 4.
const Fft2DLevelEntries* const kLevels[LevelCount] = {&kBaselineEntries, &Fft2DEntriesSse3, &Fft2DEntriesSsse3,
                                                       &Fft2DEntriesSse4, &Fft2DEntriesAvx};

}  // namespace

// The level has to be chosen before it is read, or a first call would run with the initial 0. It
// indexes kLevels directly and so must lie within 0 to 4.
FftStatus Fft2DInitSpec(Fft2DSpec** spec, std::int32_t orderX, std::int32_t orderY, FftNorm flag, std::int32_t hint) {
  ChooseProcessorLevel();
  return kLevels[ProcessorLevel]->fftInit(spec, orderX, orderY, flag, hint);
}
// The level is read afresh on each call, so a spec is freed by the build that created it only
// while the level stays the same.
FftStatus Fft2DFreeSpec(Fft2DSpec* spec) {
  ChooseProcessorLevel();
  return kLevels[ProcessorLevel]->fftFree(spec);
}
// Arguments are passed on as they came, and the status is whatever the level's build returns.
FftStatus Fft2DForward(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                       const Fft2DSpec* spec, void* work) {
  ChooseProcessorLevel();
  return kLevels[ProcessorLevel]->fftForward(src, srcStep, dst, dstStep, spec, work);
}
// The direction is set by the table slot alone; the arguments have the same form as for the
// forward transform.
FftStatus Fft2DInverse(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                       const Fft2DSpec* spec, void* work) {
  ChooseProcessorLevel();
  return kLevels[ProcessorLevel]->fftInverse(src, srcStep, dst, dstStep, spec, work);
}
// FFT and DFT specs share one type, so the compiler cannot tell which family a spec was created
// for.
FftStatus Dft2DInitSpec(Fft2DSpec** spec, FftSize size, FftNorm flag, std::int32_t hint) {
  ChooseProcessorLevel();
  return kLevels[ProcessorLevel]->dftInit(spec, size, flag, hint);
}
FftStatus Dft2DFreeSpec(Fft2DSpec* spec) {
  ChooseProcessorLevel();
  return kLevels[ProcessorLevel]->dftFree(spec);
}
FftStatus Dft2DForward(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                       const Fft2DSpec* spec, void* work) {
  ChooseProcessorLevel();
  return kLevels[ProcessorLevel]->dftForward(src, srcStep, dst, dstStep, spec, work);
}
FftStatus Dft2DInverse(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                       const Fft2DSpec* spec, void* work) {
  ChooseProcessorLevel();
  return kLevels[ProcessorLevel]->dftInverse(src, srcStep, dst, dstStep, spec, work);
}

}  // namespace fft
