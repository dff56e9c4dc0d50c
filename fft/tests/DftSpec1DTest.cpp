// The 1D DFT of any length: method choice and plans, twiddle and chirp tables, results against FFTW
// for every length 1 to 5000, normalisation, work buffers, statuses and failed allocations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fft/DftMixedRadix.h"
#include "fft/DftSpec1D.h"
#include "fft/FftMemory.h"
#include "fft/FftVector.h"
#include "fft/tests/FftTestSupport.h"

using namespace fft;
using namespace ffttest;

namespace {

// Ties a spec to a scope, so a test that stops early on a failed assertion still releases it. The
// constructor uses EXPECT because ASSERT returns from the function and cannot stand in a
// constructor; after a failed creation spec is still null.
struct OwnedDft {
  DftSpec1D* spec = nullptr;
  OwnedDft(std::int32_t n, FftNorm flag) { EXPECT_EQ(DftInitSpec1DBaseline(&spec, n, flag, 0), FftOk) << n; }
  ~OwnedDft() {
    // The release answers FftErrNullPointer for a null spec, which would report a second failure
    // after a failed creation.
    if (spec != nullptr) {
      EXPECT_EQ(DftFreeSpec1DBaseline(spec), FftOk);
    }
  }
  OwnedDft(const OwnedDft&) = delete;
  OwnedDft& operator=(const OwnedDft&) = delete;
};

enum class Method { Kernel, Fft, MixedRadix, Direct, Chirp };

// Reads the method back from what the plan left in the spec: two flags, then two pointers tested
// against null. A spec with none of them set is one of the fixed kernels, such as lengths 1 and
// 16.
Method MethodOf(const DftSpec1D* s) {
  if (s->usesFft) return Method::Fft;
  if (s->mixedRadix) return Method::MixedRadix;
  if (s->directTwiddles != nullptr) return Method::Direct;
  if (s->subDftSpec != nullptr) return Method::Chirp;
  return Method::Kernel;
}

// The stages stand at 0 to lastStage and the leaf in the record after them. For 150, lastStage is
// 2 and the four records give 2, 3, 5, 5.
std::vector<std::int32_t> Radices(const DftSpec1D* s) {
  std::vector<std::int32_t> r;
  for (std::int32_t i = 0; i <= s->lastStage + 1; ++i) r.push_back(s->factors[i].radix);
  return r;
}

// The expected sizes are in bytes. Direct needs 8n + 32, so 17 gives 136 + 32 = 168. Mixed radix
// needs 64 + 8n, plus 8p where the largest radix p is 7 or more, so 441 gives 56 + 64 + 3528 =
// 3648.
TEST(DftPlan, MethodChoiceFactorsAndWorkSizes) {
  struct Case {
    std::int32_t n;
    Method method;
    std::vector<std::int32_t> radices;  // mixed radix, the leaf last
    std::int32_t workSize;              // -1: not checked here
    // The convolution behind chirp-z needs at least 2n - 1 points: 79 needs 157 and gets 160,
    // while 4099 needs 8197, just above 8192, and gets 16384.
    std::int32_t paddedLength;          // chirp only
  };
  const Case cases[] = {
      {1, Method::Kernel, {}, 0, 0},
      {16, Method::Kernel, {}, 0, 0},
      {17, Method::Direct, {}, 168, 0},
      {18, Method::MixedRadix, {2, 3, 3}, 64 + 8 * 18, 0},
      {24, Method::MixedRadix, {2, 4, 3}, 64 + 8 * 24, 0},
      {36, Method::MixedRadix, {4, 3, 3}, 64 + 8 * 36, 0},
      {32, Method::Fft, {}, 0, 0},
      {1024, Method::Fft, {}, 0, 0},
      {8192, Method::Fft, {}, 1056, 0},
      {73, Method::Direct, {}, 8 * 73 + 32, 0},
      {79, Method::Chirp, {}, -1, 160},
      {158, Method::Chirp, {}, -1, 320},
      {219, Method::MixedRadix, {3, 73}, 8 * 73 + 64 + 8 * 219, 0},
      {150, Method::MixedRadix, {2, 3, 5, 5}, 64 + 8 * 150, 0},
      {441, Method::MixedRadix, {3, 3, 7, 7}, 8 * 7 + 64 + 8 * 441, 0},
      {2491, Method::MixedRadix, {47, 53}, 8 * 53 + 64 + 8 * 2491, 0},
      {4099, Method::Chirp, {}, -1, 16384},
      {2 * 3 * 5 * 7 * 11 * 13, Method::MixedRadix, {2, 3, 5, 7, 11, 13}, 8 * 13 + 64 + 8 * 30030, 0},
      {5329, Method::MixedRadix, {73, 73}, 8 * 73 + 64 + 8 * 5329, 0},  // 73^2
      {6241, Method::Chirp, {}, -1, 16384},                             // 79^2: no divisor up to 75
  };
  for (const auto& c : cases) {
    OwnedDft d(c.n, FftNormNone);
    ASSERT_NE(d.spec, nullptr);
    EXPECT_EQ(MethodOf(d.spec), c.method) << c.n;
    if (c.method == Method::MixedRadix) {
      EXPECT_EQ(Radices(d.spec), c.radices) << c.n;
    }
    if (c.workSize >= 0) {
      // Starts at -1 so that an expected 0 has to come from the call and not from the initial
      // value.
      std::int32_t work = -1;
      ASSERT_EQ(DftGetWorkSize1DBaseline(d.spec, &work), FftOk);
      EXPECT_EQ(work, c.workSize) << c.n;
    }
    if (c.method == Method::Chirp) {
      EXPECT_EQ(d.spec->paddedLength, c.paddedLength) << c.n;
      std::int32_t subWork = 0;
      ASSERT_EQ(DftGetWorkSize1DBaseline(d.spec->subDftSpec, &subWork), FftOk);
      // The chirp's work includes the inner transform's own work size, so it depends on how the
      // padded length is planned; hence the -1 in the table.
      EXPECT_EQ(d.spec->workSize, 8 * c.paddedLength + subWork + 32) << c.n;
    }
  }
}

// productBefore is the product of the radices before a stage, 1, 2, 6 for 150. blockCount equals
// it in the plans up to 2000; in the longer ones it is divided by one or more leading radices,
// with 1 as the floor: 2025 has 81 / 3 = 27 at its last stage and 12288 has 1024 / 16 = 64.
TEST(DftPlan, StridesBlockCountsAndPermutations) {
  struct Case {
    std::int32_t n;
    std::vector<std::int32_t> radices;
    std::vector<std::int32_t> strides;
    std::vector<std::int32_t> blocks;
    std::vector<std::int32_t> permStart;  // the first entries of the permutation table
  };
  const Case cases[] = {
      {24, {2, 4, 3}, {1, 2}, {1, 2}, {0, 1}},
      {150, {2, 3, 5, 5}, {1, 2, 6}, {1, 2, 6}, {0, 2, 4, 1, 3, 5}},
      {1260, {4, 3, 3, 5, 7}, {1, 4, 12, 36}, {1, 4, 12, 36}, {0, 12, 24, 4, 16, 28, 8, 20, 32, 1, 13, 25}},
      {2000, {4, 4, 5, 5, 5}, {1, 4, 16, 80}, {1, 4, 16, 80}, {0}},
      {2025, {3, 3, 3, 3, 5, 5}, {1, 3, 9, 27, 81}, {1, 1, 3, 9, 27}, {0}},
      {2400, {2, 4, 4, 3, 5, 5}, {1, 2, 8, 32, 96}, {1, 1, 4, 16, 48}, {0, 32, 64, 8, 40, 72, 16, 48}},
      {3072, {4, 4, 4, 4, 4, 3}, {1, 4, 16, 64, 256}, {1, 1, 4, 16, 64}, {0, 64, 128, 192, 16, 80}},
      {12288, {4, 4, 4, 4, 4, 4, 3}, {1, 4, 16, 64, 256, 1024}, {1, 1, 1, 4, 16, 64}, {0}},
  };
  for (const auto& c : cases) {
    OwnedDft d(c.n, FftNormNone);
    ASSERT_EQ(d.spec->mixedRadix, 1) << c.n;
    ASSERT_EQ(Radices(d.spec), c.radices) << c.n;
    const std::int32_t last = d.spec->lastStage;
    std::int32_t remaining = c.n;
    for (std::int32_t i = 0; i <= last; ++i) {
      // Leaves the length still to be transformed below the stage: 150 gives 75, 25 and 5, the
      // last being the leaf radix.
      remaining /= c.radices[i];
      EXPECT_EQ(d.spec->factors[i].productBefore, c.strides[i]) << c.n << " stage " << i;
      EXPECT_EQ(d.spec->factors[i].blockCount, c.blocks[i]) << c.n << " stage " << i;
      EXPECT_EQ(d.spec->factors[i].remainingLength, remaining) << c.n << " stage " << i;
    }
    // One entry per block of the last stage, which can be fewer than its stride: 2400 has 48
    // entries for a stride of 96, so the check below asks for distinct offsets in range and not
    // for a full permutation. For 150 the entries 0, 2, 4, 1, 3, 5 step by 2 over the radix 3
    // first, then by 1 over the radix 2.
    const std::int32_t entries = d.spec->factors[last].blockCount;
    const std::vector<std::int32_t> perm(d.spec->permutationTable, d.spec->permutationTable + entries);
    ASSERT_GE(perm.size(), c.permStart.size());
    EXPECT_EQ(std::vector<std::int32_t>(perm.begin(), perm.begin() + c.permStart.size()), c.permStart) << c.n;
    // Every entry is a distinct offset below the leaf stage's stride.
    std::vector<bool> seen(d.spec->factors[last].productBefore, false);
    for (std::int32_t e : perm) {
      // The range checks must stop the test before e is used as an index into seen.
      ASSERT_GE(e, 0);
      ASSERT_LT(e, d.spec->factors[last].productBefore);
      ASSERT_FALSE(seen[e]) << c.n;
      seen[e] = true;
    }
  }
  // Consecutive equal odd radices and the leaf share one radix table.
  OwnedDft d441(441, FftNormNone);
  // 441 is 3 x 3 x 7 x 7, so records 2 and 3 are the last stage and the leaf, both of radix 7. The
  // radix-3 record has a null table, as have the radices 2, 3 and 5 of length 150.
  EXPECT_NE(d441.spec->factors[2].factorTwiddles, nullptr);
  EXPECT_EQ(d441.spec->factors[2].factorTwiddles, d441.spec->factors[3].factorTwiddles);
  EXPECT_EQ(d441.spec->factors[0].factorTwiddles, nullptr);
  OwnedDft d150(150, FftNormNone);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d150.spec->factors[i].factorTwiddles, nullptr);
}

TEST(DftTables, TwiddlesFollowTheRootsAndTheirSymmetries) {
  for (std::int32_t n : {1, 2, 3, 5, 6, 10, 12, 17, 24, 79, 150, 1000, 4099, 4100}) {
    FftComplex* t = DftMakeTwiddles(n);
    ASSERT_NE(t, nullptr);
    for (std::int32_t k = 0; k < n; ++k) {
      const double a = 2.0 * M_PI * double(k) / double(n);
      ASSERT_NEAR(t[k].re, std::cos(a), 1e-7) << n << " " << k;
      ASSERT_NEAR(t[k].im, -std::sin(a), 1e-7) << n << " " << k;
      // The upper half must mirror the lower exactly, not merely closely: for n = 5, entries 3 and
      // 4 are the conjugates of 2 and 1. Entry n / 2 of an even length is its own mirror and is
      // left out.
      if (k > n / 2) {
        ASSERT_EQ(t[k].re, t[n - k].re);
        ASSERT_EQ(t[k].im, -t[n - k].im);
      }
    }
    FftFreeBaseline(t);
  }
  // The entries lie 30 degrees apart. Entry 3 is the quarter turn and must be exactly -i, though
  // std::cos(M_PI / 2) gives about 6e-17. The two rules below tie together the parts -0.5, 0.5 and
  // -0.5 of entries 1, 2 and 4.
  FftComplex* t12 = DftMakeTwiddles(12);
  EXPECT_EQ(t12[3].re, 0.0f);
  EXPECT_EQ(t12[3].im, -1.0f);
  EXPECT_EQ(t12[2].re, -t12[1].im);  // octant rule
  EXPECT_EQ(t12[4].re, -t12[2].re);  // half-turn rule
  FftFreeBaseline(t12);
}

// Entry k is exp(-i pi k^2 / n). The angle grows with the square: at k = 78 it is 6084 / 79, about
// 77 half turns, and the entry must still be accurate to float rounding.
TEST(DftTables, ChirpOfLengthSeventyNine) {
  OwnedDft d(79, FftNormNone);
  for (std::int32_t k = 0; k < 79; ++k) {
    const double a = M_PI * double(k) * double(k) / 79.0;
    ASSERT_NEAR(d.spec->chirp[k].re, std::cos(a), 2e-7) << k;
    ASSERT_NEAR(d.spec->chirp[k].im, -std::sin(a), 2e-7) << k;
  }
}

// Every length 1 to 5000, both directions, against FFTW; in place equals out of place bit for bit
// and an out-of-place call leaves its source alone.
TEST(Dft1D, MatchesFftwForEveryLengthUpTo5000) {
  for (std::int32_t n = 1; n <= 5000; ++n) {
    const Signal in = RandomSignal(n, n);
    const Signal original = in;
    const FftwBoth reference = FftwTransforms(in);
    DftSpec1D* spec = nullptr;
    ASSERT_EQ(DftInitSpec1DBaseline(&spec, n, FftNormNone, 0), FftOk) << n;
    for (bool forward : {true, false}) {
      Signal out(n);
      Signal inPlace = in;
      if (forward) {
        // A null work buffer is accepted even for lengths whose work size is above 0.
        ASSERT_EQ(DftForward1DBaseline(in.data(), out.data(), spec, nullptr), FftOk) << n;
        ASSERT_EQ(DftForward1DBaseline(inPlace.data(), inPlace.data(), spec, nullptr), FftOk) << n;
      } else {
        ASSERT_EQ(DftInverse1DBaseline(in.data(), out.data(), spec, nullptr), FftOk) << n;
        ASSERT_EQ(DftInverse1DBaseline(inPlace.data(), inPlace.data(), spec, nullptr), FftOk) << n;
      }
      // The methods reach a few 1e-7; the bound leaves room and still catches a wrong twiddle.
      ASSERT_LT(RelativeRms(out, forward ? reference.forward : reference.inverse), 2e-6)
          << "length " << n << (forward ? " forward" : " inverse");
      // Comes after the accuracy bound, so equal bits carry that bound over to the in-place
      // result.
      ASSERT_TRUE(BitwiseEqual(inPlace, out)) << "length " << n;
      ASSERT_TRUE(BitwiseEqual(in, original)) << "length " << n;
    }
    ASSERT_EQ(DftFreeSpec1DBaseline(spec), FftOk);
  }
}

// One length per method and kernel, under every flag: forward then inverse returns the input (times N
// without normalisation), and the forward alone carries its factor.
TEST(Dft1D, ForwardThenInverseUnderEveryFlag) {
  std::vector<std::int32_t> lengths;
  for (std::int32_t n = 1; n <= 16; ++n) lengths.push_back(n);
  for (std::int32_t n : {17, 18, 24, 32, 36, 73, 79, 150, 158, 441, 1024, 2025, 2400, 2491, 4099, 8192, 12288})
    lengths.push_back(n);
  for (std::int32_t n : lengths) {
    const Signal in = RandomSignal(n, 3 * n);
    const Signal reference = FftwTransform(in, true);
    for (FftNorm flag : {FftNormForward, FftNormInverse, FftNormSqrt, FftNormNone}) {
      OwnedDft d(n, flag);
      Signal spectrum(n);
      ASSERT_EQ(DftForward1DBaseline(in.data(), spectrum.data(), d.spec, nullptr), FftOk);
      // For n = 16 the forward factor is 1/16 under FftNormForward, 1/4 under FftNormSqrt and 1
      // under the other two flags.
      const float forwardFactor = flag == FftNormForward ? 1.0f / float(n)
                                  : flag == FftNormSqrt  ? float(1.0 / std::sqrt(double(n)))
                                                         : 1.0f;
      EXPECT_LT(RelativeRms(spectrum, Scaled(reference, forwardFactor)), 1e-5) << n << " flag " << flag;
      Signal back = spectrum;
      ASSERT_EQ(DftInverse1DBaseline(back.data(), back.data(), d.spec, nullptr), FftOk);
      // Forward and inverse together multiply by n, which each flag but FftNormNone cancels: under
      // FftNormSqrt with n = 16, 1/4 x 1/4 x 16 = 1.
      const Signal expected = flag == FftNormNone ? Scaled(in, float(n)) : in;
      EXPECT_LT(RelativeRms(back, expected), 1e-5) << n << " flag " << flag;
    }
  }
}

TEST(Dft1D, CallerWorkBufferForEveryMethod) {
  for (std::int32_t n : {17, 150, 2400, 2491, 79, 4099, 8192}) {
    OwnedDft d(n, FftNormNone);
    std::int32_t workSize = 0;
    ASSERT_EQ(DftGetWorkSize1DBaseline(d.spec, &workSize), FftOk);
    // With a size of 0 the buffer would go unused and the comparisons would show nothing for this
    // length.
    ASSERT_GT(workSize, 0) << n;
    const Signal in = RandomSignal(n, 11);
    Signal reference(n);
    // The reference comes from the same spec with a null buffer, so equal bits below show that the
    // caller's buffer changes where the scratch lies and not the arithmetic.
    ASSERT_EQ(DftForward1DBaseline(in.data(), reference.data(), d.spec, nullptr), FftOk);
    // The transform uses workSize bytes from the buffer's first 32-byte boundary.
    std::vector<unsigned char> work(std::size_t(workSize) + 32);
    for (std::size_t offset : {0u, 8u, 24u}) {
      Signal out(n);
      ASSERT_EQ(DftForward1DBaseline(in.data(), out.data(), d.spec, work.data() + offset), FftOk);
      EXPECT_TRUE(BitwiseEqual(out, reference)) << n << " offset " << offset;
      Signal inPlace = in;
      ASSERT_EQ(DftForward1DBaseline(inPlace.data(), inPlace.data(), d.spec, work.data() + offset), FftOk);
      EXPECT_TRUE(BitwiseEqual(inPlace, reference)) << n << " in place, offset " << offset;
    }
  }
}

TEST(Dft1D, CreationStatuses) {
  struct Case {
    std::int32_t n;
    FftNorm flag;
    FftStatus expected;
  };
  // A power of two beyond the range answers FftErrOrder, other lengths FftErrSize. For 2^26 + 1 a
  // chirp-z convolution would need at least 2n - 1 = 2^27 + 1 points. The last three rows give a
  // bad flag to a mixed-radix, a chirp-z and an FFT length.
  const Case cases[] = {
      {0, FftNormNone, FftErrSize},
      {-5, FftNormNone, FftErrSize},
      {(1 << 27) + 1, FftNormNone, FftErrSize},  // not a power of two, above 2^27 - 1
      {(1 << 26) + 1, FftNormNone, FftErrSize},  // 5 x 53 x 157 x 1613: beyond the chirp range
      {1 << 28, FftNormNone, FftErrOrder},
      {1 << 30, FftNormNone, FftErrOrder},
      {12, 3, FftErrFlag},
      {79, 0, FftErrFlag},
      {1 << 20, 16, FftErrFlag},
  };
  for (const auto& c : cases) {
    // A slot with a recognisable non-null value shows either kind of stray write, a new spec or a
    // null. The pointer is compared and not followed.
    DftSpec1D* spec = reinterpret_cast<DftSpec1D*>(0x1);
    EXPECT_EQ(DftInitSpec1DBaseline(&spec, c.n, c.flag, 0), c.expected) << c.n;
    EXPECT_EQ(spec, reinterpret_cast<DftSpec1D*>(0x1)) << c.n;
  }
  EXPECT_EQ(DftInitSpec1DBaseline(nullptr, 12, FftNormNone, 0), FftErrNullPointer);
}

TEST(Dft1D, TransformAndReleaseChecks) {
  OwnedDft d(12, FftNormNone);
  FftSpec1D* fftSpec = nullptr;
  ASSERT_EQ(FftInitSpec1DBaseline(&fftSpec, 3, FftNormNone, 0), FftOk);
  // A spec of another record type under a DFT pointer. The calls have to judge it by its
  // identifier before they use its other fields.
  const auto* wrongKind = reinterpret_cast<const DftSpec1D*>(fftSpec);
  const Signal in = RandomSignal(12, 1);
  struct Case {
    const DftSpec1D* spec;
    bool nullSrc;
    bool nullDst;
    FftStatus expected;
  };
  // The rows fix the order of the checks: the wrong kind comes with a null source and still
  // answers FftErrSpecKind, so the spec is judged before the signal pointers.
  const Case cases[] = {
      {nullptr, true, true, FftErrNullPointer},
      {wrongKind, true, false, FftErrSpecKind},
      {d.spec, true, false, FftErrNullPointer},
      {d.spec, false, true, FftErrNullPointer},
  };
  for (const auto& c : cases) {
    for (bool forward : {true, false}) {
      // Filled with 4 so that a write by a refused call shows in the loop below.
      Signal out(12, FftComplex{4.0f, 4.0f});
      const FftComplex* src = c.nullSrc ? nullptr : in.data();
      FftComplex* dst = c.nullDst ? nullptr : out.data();
      EXPECT_EQ(forward ? DftForward1DBaseline(src, dst, c.spec, nullptr) : DftInverse1DBaseline(src, dst, c.spec, nullptr),
                c.expected);
      for (const FftComplex& v : out) ASSERT_EQ(v.re, 4.0f);
    }
  }
  std::int32_t work = 0;
  EXPECT_EQ(DftGetWorkSize1DBaseline(wrongKind, &work), FftErrSpecKind);
  EXPECT_EQ(DftGetWorkSize1DBaseline(d.spec, nullptr), FftErrNullPointer);
  EXPECT_EQ(DftFreeSpec1DBaseline(const_cast<DftSpec1D*>(wrongKind)), FftErrSpecKind);
  EXPECT_EQ(fftSpec->identifier, SpecKindFft1D);
  EXPECT_EQ(DftFreeSpec1DBaseline(nullptr), FftErrNullPointer);
  EXPECT_EQ(FftFreeSpec1DBaseline(fftSpec), FftOk);
}

// Every allocation of a creation may fail: the creation answers FftErrMemory, leaves the slot alone
// and frees everything it had made.
TEST(Dft1D, EveryFailedAllocationIsCleanedUp) {
  FailingAllocator allocator;
  // A refused flag gives back the record it had allocated.
  allocator.Reset(-1);
  DftSpec1D* refused = nullptr;
  EXPECT_EQ(DftInitSpec1DBaseline(&refused, 79, 3, 0), FftErrFlag);
  EXPECT_EQ(FailingAllocator::frees, FailingAllocator::calls);
  EXPECT_EQ(refused, nullptr);
  for (std::int32_t n : {17, 441, 2400, 79, 8192}) {
    int failures = 0;
    // Fails allocation 0, then 1 and so on, until a creation gets through and ends the loop. A
    // creation with three allocations fails for 0, 1 and 2 and succeeds at 3.
    for (int fail = 0;; ++fail) {
      allocator.Reset(fail);
      DftSpec1D* spec = nullptr;
      const FftStatus status = DftInitSpec1DBaseline(&spec, n, FftNormSqrt, 0);
      if (status == FftOk) {
        EXPECT_EQ(DftFreeSpec1DBaseline(spec), FftOk);
        EXPECT_EQ(FailingAllocator::frees, FailingAllocator::calls) << n;
        break;
      }
      ++failures;
      EXPECT_EQ(status, FftErrMemory) << n << " failing allocation " << fail;
      EXPECT_EQ(spec, nullptr);
      // calls includes the allocation that failed, which leaves nothing to free, hence one free
      // fewer.
      EXPECT_EQ(FailingAllocator::frees, FailingAllocator::calls - 1) << n << " failing allocation " << fail;
    }
    EXPECT_GT(failures, 1) << n;
  }
}

TEST(ComplexVectors, StatusesAndValues) {
  // These values are exact in binary, so the results can be compared for equality: (1 + 2i)(0.5 -
  // i) = 2.5 + 0i and (-3 + 0.5i)(2 + 2i) = -7 - 5i.
  const Signal a = {{1.0f, 2.0f}, {-3.0f, 0.5f}, {0.0f, -0.0f}};
  const Signal b = {{0.5f, -1.0f}, {2.0f, 2.0f}, {7.0f, 0.0f}};
  Signal out(3);
  ASSERT_EQ(ComplexProduct(a.data(), b.data(), out.data(), 3), FftOk);
  EXPECT_EQ(out[0].re, 2.5f);
  EXPECT_EQ(out[0].im, 0.0f);
  EXPECT_EQ(out[1].re, -7.0f);
  EXPECT_EQ(out[1].im, -5.0f);
  Signal inPlace = b;
  ASSERT_EQ(ComplexProductInPlace(a.data(), inPlace.data(), 3), FftOk);
  EXPECT_TRUE(BitwiseEqual(inPlace, out));

  Signal conj(3);
  ASSERT_EQ(ConjugateCopy(a.data(), conj.data(), 3), FftOk);
  EXPECT_EQ(conj[0].im, -2.0f);
  EXPECT_EQ(conj[1].im, -0.5f);
  EXPECT_FALSE(std::signbit(conj[2].im));  // -0 and +0 both become +0
  // A plain negation would turn this +0 into -0; subtracting from 0 gives +0 for either sign.
  const Signal plusZero = {{1.0f, 0.0f}};
  ASSERT_EQ(ConjugateCopy(plusZero.data(), conj.data(), 1), FftOk);
  EXPECT_FALSE(std::signbit(conj[0].im));

  Signal untouched(3, FftComplex{9.0f, 9.0f});
  struct Case {
    FftStatus got;
    FftStatus expected;
  };
  // The calls run while the array is being built, so the loops below look at finished results.
  const Case cases[] = {
      {ComplexProduct(a.data(), b.data(), untouched.data(), 0), FftErrSize},
      {ComplexProduct(a.data(), nullptr, untouched.data(), 0), FftErrNullPointer},  // pointers first
      {ComplexProduct(nullptr, b.data(), untouched.data(), 3), FftErrNullPointer},
      {ComplexProductInPlace(a.data(), untouched.data(), -1), FftErrSize},
      {ComplexProductInPlace(nullptr, untouched.data(), 3), FftErrNullPointer},
      {ConjugateCopy(a.data(), nullptr, 0), FftErrNullPointer},
      {ConjugateCopy(a.data(), untouched.data(), 0), FftErrSize},
      {ZeroComplex(nullptr, 3), FftErrNullPointer},
      {ZeroComplex(untouched.data(), 0), FftErrSize},
      {ZeroReal(nullptr, 0), FftErrNullPointer},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  for (const FftComplex& v : untouched) EXPECT_EQ(v.re, 9.0f);
  // Clears two of the three elements; the third shows that the count is respected.
  ASSERT_EQ(ZeroComplex(untouched.data(), 2), FftOk);
  EXPECT_EQ(untouched[1].im, 0.0f);
  EXPECT_EQ(untouched[2].re, 9.0f);
}

}  // namespace
