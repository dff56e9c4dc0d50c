/*
 * Computes DFTs of lengths that have no factor plan, in two ways. For the chirp way, an init step
 * stores in the spec a chirp, the spectrum of its conjugate and a nested spec of a longer length;
 * the transform then only reads them, multiplying by the chirp, convolving through the nested spec
 * and multiplying by the chirp again. The direct way needs no spec: it folds opposite inputs into
 * sums and differences and adds them up against a twiddle table supplied by the caller, at a cost
 * that grows with n^2.
 */
#include "fft/DftChirp.h"

#include <limits>
#include <utility>

#include "fft/DftMixedRadix.h"
#include "fft/FftKernels.h"
#include "fft/FftMemory.h"
#include "fft/FftVector.h"

namespace fft {
namespace {

// Convolution lengths with no prime factor above 5: each power of two 2^a from 128 to 4096 followed by
// 9/8, 5/4, 3/2 and 25/16 of it, then 8192.
constexpr std::int32_t kConvolutionLengths[31] = {
    128,  144,  160,  192,  200,  256,  288,  320,  384,  400,  512,  576,  640,  768,  800,  1024,
    1152, 1280, 1536, 1600, 2048, 2304, 2560, 3072, 3200, 4096, 4608, 5120, 6144, 6400, 8192,
};

// A cyclic convolution needs at least 2n - 1 points to keep its n wanted outputs free of
// wrap-around. n = 100 needs 199 and gets 200; n = 4097 needs 8193, past the table, and gets
// 16384.
std::int32_t ConvolutionLength(std::int32_t n) {
  const std::int64_t need = 2 * std::int64_t{n} - 1;
  if (need > kConvolutionLengths[30]) {
    std::int64_t l = 1;
    while (l < need) l *= 2;
    return static_cast<std::int32_t>(l);
  }
  for (std::int32_t l : kConvolutionLengths)
    if (l >= need) return l;
  return kConvolutionLengths[30];
}

}  // namespace

FftStatus DftInitChirp(DftSpec1D* spec, std::int32_t n) {
  const std::int32_t l = ConvolutionLength(n);
  spec->paddedLength = l;
  // Tested before allocating, since the byte counts below are 32-bit products at 8 bytes a value:
  // 2^27 passes, 2^28 does not.
  if (l > std::numeric_limits<std::int32_t>::max() / 8) return FftErrSize;
  spec->chirp = static_cast<FftComplex*>(FftMallocBaseline(8 * n));
  if (spec->chirp == nullptr) return FftErrMemory;
  spec->chirpSpectrum = static_cast<FftComplex*>(FftMallocBaseline(8 * l));
  if (spec->chirpSpectrum == nullptr) return FftErrMemory;

  // chirp[k] = e^(-i pi k^2 / n) = T[k^2 mod 2n] of the length-2n twiddle table.
  FftComplex* t = DftMakeTwiddles(2 * n);
  if (t == nullptr) return FftErrMemory;
  std::int64_t idx = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    spec->chirp[k] = t[idx];
    // Adding 2k + 1 steps k^2 to (k + 1)^2. The step is below 2n, so one subtraction restores the
    // range: for n = 20 and k = 6, 36 + 13 - 40 = 9 = 49 mod 40.
    idx += 2 * std::int64_t{k} + 1;
    if (idx >= 2 * std::int64_t{n}) idx -= 2 * std::int64_t{n};
  }
  FftFreeBaseline(t);

  // The filter: the conjugated chirp, zeros, and the conjugated chirp mirrored to the end.
  FftComplex* filter = spec->chirpSpectrum;
  ConjugateCopy(spec->chirp, filter, n);
  ZeroComplex(filter + n, l - n);
  // Negative lags wrap to the end. For n = 100 and l = 200 the two parts fill 0..99 and 101..199
  // without meeting.
  for (std::int32_t i = 1; i < n; ++i) filter[l - i] = filter[i];

  FftStatus status = DftInitSpec1DBaseline(&spec->subDftSpec, l, FftNormNone, 0);
  if (status != FftOk) return status;
  status = DftForward1DBaseline(filter, filter, spec->subDftSpec, nullptr);
  if (status != FftOk) return status;
  // The nested transforms are unnormalised, so forward and inverse together gain a factor l; it is
  // taken out once here.
  FftScaleFloats(1.0f / static_cast<float>(l), reinterpret_cast<float*>(filter), 2 * l);

  std::int32_t subWork = 0;
  status = DftGetWorkSize1DBaseline(spec->subDftSpec, &subWork);
  if (status != FftOk) return status;
  const std::int64_t work = 8 * std::int64_t{l} + subWork + 32;
  if (work > std::numeric_limits<std::int32_t>::max()) return FftErrSize;
  spec->workSize = static_cast<std::int32_t>(work);
  return FftOk;
}

FftStatus DftChirpTransform(const DftSpec1D* spec, const FftComplex* src, FftComplex* dst, std::int32_t n,
                            std::int32_t direction, void* work) {
  const std::int32_t l = spec->paddedLength;
  auto* y = static_cast<FftComplex*>(work);
  FftComplex* subWork = y + l;
  // Writing jk as (j^2 + k^2 - (k - j)^2) / 2 makes the DFT a convolution. src is read only here,
  // before dst is written, so the two may be equal.
  ComplexProduct(spec->chirp, src, y, n);
  ZeroComplex(y + n, l - n);
  FftStatus status = DftForward1DBaseline(y, y, spec->subDftSpec, subWork);
  if (status != FftOk) return status;
  ComplexProductInPlace(spec->chirpSpectrum, y, l);
  status = DftInverse1DBaseline(y, y, spec->subDftSpec, subWork);
  if (status != FftOk) return status;
  ComplexProduct(spec->chirp, y, dst, n);
  if (direction < 0) {
    // Inverse output k is forward output n - k. Entry 0 stays, and so does the middle one of an
    // even n: n = 6 swaps 1 with 5 and 2 with 4.
    for (std::int32_t k = 1; k <= (n - 1) / 2; ++k) std::swap(dst[k], dst[n - k]);
  }
  return FftOk;
}

void DftDirect(const FftComplex* src, FftComplex* dst, std::int32_t n, std::int32_t direction,
               const FftComplex* twiddles, FftComplex* scratch) {
  const std::int32_t h = (n - 1) / 2;
  const FftComplex x0 = src[0];
  for (std::int32_t k = 1; k <= h; ++k) {
    const FftComplex a = src[k];
    const FftComplex b = src[n - k];
    scratch[2 * (k - 1)] = FftComplex{a.re + b.re, a.im + b.im};
    scratch[2 * (k - 1) + 1] = FftComplex{a.re - b.re, a.im - b.im};
  }
  FftComplex total = x0;
  for (std::int32_t k = 1; k <= h; ++k) {
    total.re = total.re + scratch[2 * (k - 1)].re;
    total.im = total.im + scratch[2 * (k - 1)].im;
  }
  for (std::int32_t l = 1; l <= h; ++l) {
    FftComplex a = x0;
    float bre = 0.0f;
    float bim = 0.0f;
    std::int32_t idx = l;
    for (std::int32_t k = 1; k <= h; ++k) {
      const FftComplex w = twiddles[idx];
      const FftComplex s = scratch[2 * (k - 1)];
      const FftComplex d = scratch[2 * (k - 1) + 1];
      a.re = a.re + s.re * w.re;
      a.im = a.im + s.im * w.re;
      bre = k == 1 ? d.im * w.im : bre + d.im * w.im;
      bim = k == 1 ? d.re * w.im : bim + d.re * w.im;
      // idx is l k mod n; l is below n, so one subtraction is enough.
      idx += l;
      if (idx >= n) idx -= n;
    }
    if (direction >= 1) {
      dst[l] = FftComplex{a.re - bre, a.im + bim};
      dst[n - l] = FftComplex{a.re + bre, a.im - bim};
    } else {
      dst[l] = FftComplex{a.re + bre, a.im - bim};
      dst[n - l] = FftComplex{a.re - bre, a.im + bim};
    }
  }
  dst[0] = total;
}

}  // namespace fft
