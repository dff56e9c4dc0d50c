/*
 * Builds, sizes, runs and frees the plan of a one-dimensional DFT. Creation chooses a method from
 * the length and leaves its tables in the spec; Transform finds the same method again from the
 * length, usesFft and mixedRadix, so the thresholds in both places must agree. The power-of-two
 * method receives the norm flag and scales itself, the short kernels scale as they go, and the
 * other methods are scaled in a final pass. Transforms take the spec as const and put their
 * intermediate values in the work buffer.
 */
#include "fft/DftSpec1D.h"

#include <cmath>

#include "fft/DftChirp.h"
#include "fft/DftDriverTrace.h"
#include "fft/DftKernels.h"
#include "fft/DftMixedRadix.h"
#include "fft/FftMemory.h"

namespace fft {

// Each thread has its own pointer, null at first; constinit makes the compiler reject an
// initialiser that would have to run at thread start.
constinit thread_local DftDriverTrace* dftDriverTrace = nullptr;

void DftTraceSubTransform(DftDriverTrace* trace, std::int32_t length) { trace->subTransforms.push_back(length); }

namespace {

constexpr std::int32_t kLargestFactor = 75;          // trial divisors and the last factor
constexpr std::int32_t kLargestLength = (1 << 27) - 1;  // above: powers of two only
// The chirp method convolves over at least 2N - 1 points; at this limit that is 2^27 - 3, still
// within kLargestLength.
constexpr std::int32_t kLargestChirpLength = (1 << 26) - 1;

// Frees everything the record points to (shared radix tables once), not the record itself.
void ReleaseContents(DftSpec1D* spec) {
  if (spec->fftSpec != nullptr) FftFreeSpec1DBaseline(spec->fftSpec);
  FftFreeBaseline(spec->directTwiddles);
  FftFreeBaseline(spec->spareTables[0]);
  FftFreeBaseline(spec->spareTables[1]);
  FftFreeBaseline(spec->chirp);
  FftFreeBaseline(spec->chirpSpectrum);
  FftFreeBaseline(spec->permutationTable);
  if (spec->subDftSpec != nullptr) DftFreeSpec1DBaseline(spec->subDftSpec);
  // Equal radices share one table and stand next to each other in the plan, so comparing with the
  // last freed pointer is enough: radices 7, 7, 11 free two tables. The leaf sits in record
  // lastStage + 1, hence the inclusive bound.
  if (spec->mixedRadix == 1) {
    const FftComplex* lastFreed = nullptr;
    for (std::int32_t i = 0; i <= spec->lastStage + 1 && i < DftMaxFactors; ++i) {
      DftFactorLevel& f = spec->factors[i];
      FftFreeBaseline(f.stageTwiddles);
      if (f.factorTwiddles != nullptr && f.factorTwiddles != lastFreed) {
        FftFreeBaseline(f.factorTwiddles);
        lastFreed = f.factorTwiddles;
      }
    }
  }
}

FftStatus Fail(DftSpec1D* spec, FftStatus status) {
  ReleaseContents(spec);
  spec->identifier = 0;
  FftFreeBaseline(spec);
  return status;
}

// Radices of a mixed-radix plan: one 2 first when the length has an odd number of factors 2, then
// every 4, then odd trial divisors up to 75 in ascending order, the remaining factor (at most 75)
// last. False when the length has no such factorisation.
bool Factorise(DftSpec1D* spec, std::int32_t n) {
  // The caller admits lengths below 2^27 only, so at most 17 records are filled (3^17 =
  // 129140163), within DftMaxFactors.
  std::int32_t count = 0;
  std::int32_t r = n;
  while (r % 4 == 0) {
    spec->factors[count++].radix = 4;
    r /= 4;
  }
  if (r % 2 == 0) {
    // Moves the 4s up one record to put the 2 in front. For n = 120 the radices become 2, 4, then
    // 3, and the remaining 5 comes last, giving lastStage = 2.
    for (std::int32_t i = count; i > 0; --i) spec->factors[i].radix = spec->factors[i - 1].radix;
    spec->factors[0].radix = 2;
    ++count;
    r /= 2;
  }
  // d advances only when it does not divide r, so repeated factors are all collected and the r
  // left at the end is prime.
  for (std::int32_t d = 3; d * d <= r;) {
    if (r % d == 0) {
      spec->factors[count++].radix = d;
      r /= d;
    } else {
      d += 2;
      if (d > kLargestFactor) return false;
    }
  }
  // A count of 0 means a prime length such as 17, which leaves nothing to split. For 158 = 2 x 79
  // the remainder 79 is too large. Radices already written are ignored then, as mixedRadix stays
  // 0.
  if (count == 0 || r > kLargestFactor) return false;
  spec->factors[count++].radix = r;
  spec->lastStage = count - 2;
  return true;
}

template <bool Inverse>
FftStatus Transform(const FftComplex* src, FftComplex* dst, const DftSpec1D* spec, void* work) {
  if (spec == nullptr) return FftErrNullPointer;
  if (spec->identifier != SpecKindDft1D || spec->level != LevelBaseline) return FftErrSpecKind;
  if (src == nullptr || dst == nullptr) return FftErrNullPointer;
  const std::int32_t n = spec->length;
  const bool scaled = (Inverse ? spec->scaleInverse : spec->scaleForward) != 0;
  // Short lengths return before any work buffer is set up, which is why their workSize can stay 0.
  if (n <= 16) {
    DftKernelEntry(LevelBaseline, Inverse, scaled, n)(src, dst, spec->scale);
    return FftOk;
  }
  const FftWorkBuffer workBuffer(work, spec->workSize);
  if (workBuffer.Failed()) return FftErrMemory;
  void* scratch = workBuffer.Data();
  FftStatus status = FftOk;
  bool scale = scaled;
  if (spec->usesFft) {
    status = Inverse ? FftInverse1DBaseline(src, dst, spec->fftSpec, scratch)
                     : FftForward1DBaseline(src, dst, spec->fftSpec, scratch);
    scale = false;  // the FFT spec carries the scaling
  } else if (spec->mixedRadix == 1) {
    if constexpr (Inverse) {
      DftMixedRadixInverse(spec, src, dst, scratch);
    } else {
      DftMixedRadixForward(spec, src, dst, scratch);
    }
  } else if (n > kLargestFactor) {
    // Only lengths that are neither powers of two nor factorisable get here, so the size alone
    // separates chirp from direct.
    status = DftChirpTransform(spec, src, dst, n, Inverse ? -1 : 1, scratch);
  } else {
    DftDirect(src, dst, n, Inverse ? -1 : 1, spec->directTwiddles, static_cast<FftComplex*>(scratch));
  }
  if (status == FftOk && scale) FftScaleFloats(spec->scale, reinterpret_cast<float*>(dst), 2 * n);
  return status;
}

}  // namespace

FftStatus DftInitSpec1DBaseline(DftSpec1D** slot, std::int32_t n, FftNorm flag, std::int32_t hint) {
  if (slot == nullptr) return FftErrNullPointer;
  if (n <= 0) return FftErrSize;
  auto* spec = static_cast<DftSpec1D*>(FftMallocBaseline(static_cast<std::int32_t>(sizeof(DftSpec1D))));
  if (spec == nullptr) return FftErrMemory;
  // The zero fill lets Fail release a half-built spec: pointers not yet made are null, and the
  // method flags and scale flags start at 0.
  FftZeroBaseline(spec, static_cast<std::int32_t>(sizeof(DftSpec1D)));
  spec->identifier = SpecKindDft1D;
  spec->length = n;
  spec->hint = hint;
  if (!IsValidNorm(flag)) return Fail(spec, FftErrFlag);
  switch (flag) {
    // Both directions get 1 / sqrt(n), so a round trip is scaled by 1 / n in total: for n = 100,
    // 0.1 each way.
    case FftNormSqrt:
      spec->scaleForward = 1;
      spec->scaleInverse = 1;
      spec->scale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(n)));
      break;
    case FftNormForward:
      spec->scaleForward = 1;
      spec->scale = 1.0f / static_cast<float>(n);
      break;
    case FftNormInverse:
      spec->scaleInverse = 1;
      spec->scale = 1.0f / static_cast<float>(n);
      break;
    default:
      break;
  }

  if (n > 16) {
    if ((n & (n - 1)) == 0) {
      spec->usesFft = 1;
      std::int32_t order = 0;
      for (std::int64_t len = 1; len < n; len *= 2) ++order;
      FftStatus status = FftInitSpec1DBaseline(&spec->fftSpec, order, flag, hint);
      if (status != FftOk) return Fail(spec, status);
      status = FftGetWorkSize1DBaseline(spec->fftSpec, &spec->workSize);
      if (status != FftOk) return Fail(spec, status);
    } else if (n > kLargestLength) {
      return Fail(spec, FftErrSize);
    } else if (Factorise(spec, n)) {
      // The twiddle table of the length is only an input of the plan; it is made once the method is
      // known to need it.
      spec->mixedRadix = 1;
      FftComplex* twiddles = DftMakeTwiddles(n);
      if (twiddles == nullptr) return Fail(spec, FftErrMemory);
      const FftStatus status = DftInitMixedRadix(spec, n, twiddles);
      // Freed before the status is tested, so that success and failure both release the table.
      FftFreeBaseline(twiddles);
      if (status != FftOk) return Fail(spec, status);
    } else if (n <= kLargestFactor) {
      FftComplex* twiddles = DftMakeTwiddles(n);
      if (twiddles == nullptr) return Fail(spec, FftErrMemory);
      spec->directTwiddles = DftRadixTable(n, twiddles, n);
      FftFreeBaseline(twiddles);
      if (spec->directTwiddles == nullptr) return Fail(spec, FftErrMemory);
      // Room for n complex values of 8 bytes, plus 32 bytes to move up to an aligned start: 168
      // bytes for n = 17.
      spec->workSize = 8 * n + 32;
    } else if (n <= kLargestChirpLength) {
      const FftStatus status = DftInitChirp(spec, n);
      if (status != FftOk) return Fail(spec, status);
    } else {
      return Fail(spec, FftErrSize);
    }
  }
  *slot = spec;
  return FftOk;
}

FftStatus DftFreeSpec1DBaseline(DftSpec1D* spec) {
  if (spec == nullptr) return FftErrNullPointer;
  // Release accepts the spare kind as well, while the size query and the transforms take
  // SpecKindDft1D only.
  if (spec->identifier != SpecKindDft1D && spec->identifier != SpecKindDft1DSpare) return FftErrSpecKind;
  if (spec->level != LevelBaseline) return FftErrSpecKind;
  ReleaseContents(spec);
  spec->identifier = 0;
  FftFreeBaseline(spec);
  return FftOk;
}

FftStatus DftGetWorkSize1DBaseline(const DftSpec1D* spec, std::int32_t* workSize) {
  if (spec == nullptr || workSize == nullptr) return FftErrNullPointer;
  if (spec->identifier != SpecKindDft1D) return FftErrSpecKind;
  *workSize = spec->workSize;
  return FftOk;
}

FftStatus DftForward1DBaseline(const FftComplex* src, FftComplex* dst, const DftSpec1D* spec, void* work) {
  return Transform<false>(src, dst, spec, work);
}

FftStatus DftInverse1DBaseline(const FftComplex* src, FftComplex* dst, const DftSpec1D* spec, void* work) {
  return Transform<true>(src, dst, spec, work);
}

}  // namespace fft
