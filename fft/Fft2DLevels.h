// The eight 2D entries of a processor level, as the dispatch tables take them.
#pragma once
#include <cstdint>

#include "fft/Fft2D.h"

namespace fft {

// EntriesOf fills these fields by position, so a change of their order has to be made there too.
struct Fft2DLevelEntries {
  FftStatus (*fftInit)(Fft2DSpec**, std::int32_t, std::int32_t, FftNorm, std::int32_t);
  FftStatus (*fftFree)(Fft2DSpec*);
  // Both steps count bytes from one row to the next, and a null work pointer makes the transform
  // allocate its own buffer.
  FftStatus (*fftForward)(const FftComplex*, std::int32_t, FftComplex*, std::int32_t, const Fft2DSpec*, void*);
  FftStatus (*fftInverse)(const FftComplex*, std::int32_t, FftComplex*, std::int32_t, const Fft2DSpec*, void*);
  FftStatus (*dftInit)(Fft2DSpec**, FftSize, FftNorm, std::int32_t);
  FftStatus (*dftFree)(Fft2DSpec*);
  FftStatus (*dftForward)(const FftComplex*, std::int32_t, FftComplex*, std::int32_t, const Fft2DSpec*, void*);
  FftStatus (*dftInverse)(const FftComplex*, std::int32_t, FftComplex*, std::int32_t, const Fft2DSpec*, void*);
};

// Definitions must see this extern, or their const would make them local to one source file.
extern const Fft2DLevelEntries Fft2DEntriesSse3;
extern const Fft2DLevelEntries Fft2DEntriesSsse3;
extern const Fft2DLevelEntries Fft2DEntriesSse4;
extern const Fft2DLevelEntries Fft2DEntriesAvx;

}  // namespace fft
