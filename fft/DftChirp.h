// The two DFT methods for lengths above 16 without a mixed-radix plan: the direct transform (odd
// lengths up to 75) and the chirp-z (Bluestein) transform over a nested spec of a fast length.
#pragma once
#include <cstdint>

#include "fft/DftSpec1D.h"

namespace fft {

// Chooses the convolution length L (a tabled length with no prime factor above 5 up to 8192, else the
// next power of two at least 2N - 1), fills chirp and chirpSpectrum, creates subDftSpec and sets the
// work size. FftErrMemory, or the status of the nested creation or transform.
FftStatus DftInitChirp(DftSpec1D* spec, std::int32_t n);
// DFT of n values; direction > 0 forward, < 0 inverse (the forward result read backwards).
FftStatus DftChirpTransform(const DftSpec1D* spec, const FftComplex* src, FftComplex* dst, std::int32_t n,
                            std::int32_t direction, void* work);
// DFT of odd length n with the length-n twiddle table; direction >= 1 forward, < 1 inverse; scratch
// holds n - 1 values. src may equal dst.
void DftDirect(const FftComplex* src, FftComplex* dst, std::int32_t n, std::int32_t direction,
               const FftComplex* twiddles, FftComplex* scratch);

}  // namespace fft
