// The 1D power-of-two FFT: results against FFTW, impulses, normalisation, work buffers, spec life
// cycle and error statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "fft/FftMemory.h"
#include "fft/FftSpec1D.h"
#include "fft/tests/FftTestSupport.h"

using namespace fft;
using namespace ffttest;

namespace {

// Ties a baseline spec to a scope and checks both its creation and its release. After a failed
// creation the pointer is still null, so the destructor has nothing to release.
struct OwnedSpec {
  FftSpec1D* spec = nullptr;
  OwnedSpec(std::int32_t order, FftNorm flag) { EXPECT_EQ(FftInitSpec1DBaseline(&spec, order, flag, 0), FftOk); }
  ~OwnedSpec() {
    if (spec != nullptr) {
      EXPECT_EQ(FftFreeSpec1DBaseline(spec), FftOk);
    }
  }
  // A copy would hold the same pointer and release the spec twice.
  OwnedSpec(const OwnedSpec&) = delete;
  OwnedSpec& operator=(const OwnedSpec&) = delete;
};

// Runs one direction into a fresh signal and returns it even when the status is wrong, since
// EXPECT only records the failure. With the default null work pointer the transform has to find
// its own scratch memory.
Signal TransformOnce(const FftSpec1D* spec, const Signal& in, bool forward, void* work = nullptr) {
  Signal out(in.size());
  const FftStatus s = forward ? FftForward1DBaseline(in.data(), out.data(), spec, work)
                              : FftInverse1DBaseline(in.data(), out.data(), spec, work);
  EXPECT_EQ(s, FftOk);
  return out;
}

// The signal comes in by value, so the caller's data survives and the transform overwrites only
// the copy that is returned.
Signal TransformInPlace(const FftSpec1D* spec, Signal data, bool forward) {
  const FftStatus s = forward ? FftForward1DBaseline(data.data(), data.data(), spec, nullptr)
                              : FftInverse1DBaseline(data.data(), data.data(), spec, nullptr);
  EXPECT_EQ(s, FftOk);
  return data;
}

TEST(Fft1D, ImpulsesOfOrdersZeroToTen) {
  for (std::int32_t order = 0; order <= 10; ++order) {
    const std::size_t n = std::size_t{1} << order;
    OwnedSpec s(order, FftNormNone);
    for (bool forward : {true, false}) {
      Signal impulse(n, FftComplex{0.0f, 0.0f});
      impulse[0] = {1.0f, 0.0f};
      for (const FftComplex& v : TransformOnce(s.spec, impulse, forward)) {
        ASSERT_EQ(v.re, 1.0f) << "order " << order;
        ASSERT_EQ(v.im, 0.0f) << "order " << order;
      }
      // Order 0 has a single value, so there is no second element to place the impulse on.
      if (n < 2) continue;
      // An impulse at index 1 gives the bare factors of the transform: cos t on the real side,
      // -sin t forward and +sin t inverse. With n = 4 and m = 1 this is (0, -1) forward and (0, 1)
      // inverse, which pins down the sign convention.
      impulse[0] = {0.0f, 0.0f};
      impulse[1] = {1.0f, 0.0f};
      const Signal out = TransformOnce(s.spec, impulse, forward);
      for (std::size_t m = 0; m < n; ++m) {
        const double t = 2.0 * M_PI * double(m) / double(n);
        ASSERT_NEAR(out[m].re, std::cos(t), 2e-7) << "order " << order << " m " << m;
        ASSERT_NEAR(out[m].im, forward ? -std::sin(t) : std::sin(t), 2e-7) << "order " << order << " m " << m;
      }
    }
  }
}

// Every order 0 to 22, both directions, against FFTW; in place equals out of place bit for bit and
// an out-of-place call leaves its source alone.
TEST(Fft1D, MatchesFftwForOrdersZeroToTwentyTwo) {
  for (std::int32_t order = 0; order <= 22; ++order) {
    const std::size_t n = std::size_t{1} << order;
    const Signal in = RandomSignal(n, 100 + order);
    // Kept apart from in, which is passed as the source of each call, so that a write into the
    // source can be detected.
    const Signal original = in;
    OwnedSpec s(order, FftNormNone);
    const FftwBoth reference = FftwTransforms(in);
    for (bool forward : {true, false}) {
      const Signal out = TransformOnce(s.spec, in, forward);
      const double err = RelativeRms(out, forward ? reference.forward : reference.inverse);
      EXPECT_LT(err, FftTolerance(order)) << "order " << order << (forward ? " forward" : " inverse");
      EXPECT_TRUE(BitwiseEqual(TransformInPlace(s.spec, in, forward), out)) << "order " << order;
      EXPECT_TRUE(BitwiseEqual(in, original)) << "source changed, order " << order;
    }
  }
}

// Orders on every path: direct kernels (0-5), radix passes (6-10), blocked (11, 12), split with
// radix-4 rows (13, 16), split with blocked rows (21).
TEST(Fft1D, ForwardThenInverseUnderEveryFlag) {
  for (std::int32_t order : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 16, 21}) {
    const std::size_t n = std::size_t{1} << order;
    const Signal in = RandomSignal(n, 7 + order);
    for (FftNorm flag : {FftNormForward, FftNormInverse, FftNormSqrt, FftNormNone}) {
      OwnedSpec s(order, flag);
      const Signal spectrum = TransformOnce(s.spec, in, true);
      const Signal back = TransformInPlace(s.spec, spectrum, false);
      // Without a flag nothing is scaled and the round trip returns the input times n, for example
      // 8 times at order 3. Under the other flags the factors of both directions multiply to 1/n
      // and the input comes back.
      const Signal expected = flag == FftNormNone ? Scaled(in, float(n)) : in;
      EXPECT_LT(RelativeRms(back, expected), FftTolerance(order)) << "order " << order << " flag " << flag;
      if (flag == FftNormForward) {
        // The forward result alone carries the 1/N.
        EXPECT_LT(RelativeRms(spectrum, Scaled(FftwTransform(in, true), 1.0f / float(n))), FftTolerance(order));
      }
    }
  }
}

TEST(Fft1D, CallerWorkBufferFromAnyAlignment) {
  for (std::int32_t order : {13, 19}) {
    const std::size_t n = std::size_t{1} << order;
    OwnedSpec s(order, FftNormSqrt);
    std::int32_t workSize = 0;
    ASSERT_EQ(FftGetWorkSize1DBaseline(s.spec, &workSize), FftOk);
    ASSERT_GT(workSize, 0);
    const Signal in = RandomSignal(n, 3);
    // Made without a caller's buffer. The runs below must reproduce its bits, so neither the
    // source of the scratch memory nor its alignment may influence the arithmetic.
    const Signal reference = TransformOnce(s.spec, in, true);
    // The 8 extra bytes match the largest offset tried, so each run still has workSize bytes
    // behind its start.
    std::vector<unsigned char> work(std::size_t(workSize) + 8);
    for (std::size_t offset : {0u, 4u, 8u}) {
      // The transform may use workSize bytes from the buffer's first 32-byte boundary on.
      const Signal out = TransformOnce(s.spec, in, true, work.data() + offset);
      EXPECT_TRUE(BitwiseEqual(out, reference)) << "order " << order << " offset " << offset;
    }
  }
}

TEST(Fft1D, WorkSizes) {
  for (std::int32_t order = 0; order <= 12; ++order) {
    OwnedSpec s(order, FftNormNone);
    // Starts at -1 so that an expected 0 proves the value was written. Orders up to 12 work
    // without scratch; 13 is the first that needs it.
    std::int32_t work = -1;
    ASSERT_EQ(FftGetWorkSize1DBaseline(s.spec, &work), FftOk);
    EXPECT_EQ(work, 0) << order;
  }
  OwnedSpec s13(13, FftNormNone);
  std::int32_t work = -1;
  ASSERT_EQ(FftGetWorkSize1DBaseline(s13.spec, &work), FftOk);
  EXPECT_EQ(work, 1056);
  EXPECT_EQ(FftGetWorkSize1DBaseline(s13.spec, nullptr), FftErrNullPointer);
  EXPECT_EQ(FftGetWorkSize1DBaseline(nullptr, &work), FftErrNullPointer);
}

TEST(Fft1D, TransformChecksLeaveTheDataAlone) {
  OwnedSpec s(6, FftNormNone);
  // A stand-alone block whose first four bytes carry another spec kind. That is enough here,
  // because the kind is expected to be refused before the rest of the spec matters.
  std::vector<unsigned char> foreign(256, 0);
  const std::int32_t otherKind = SpecKindDft1D;
  std::memcpy(foreign.data(), &otherKind, sizeof otherKind);
  const auto* wrongKind = reinterpret_cast<const FftSpec1D*>(foreign.data());

  const Signal in = RandomSignal(64, 1);
  struct Case {
    const FftSpec1D* spec;
    bool nullSrc;
    bool nullDst;
    FftStatus expected;
  };
  // The second row gives a wrong kind together with a null source and expects the kind error,
  // which fixes the order of the checks: spec pointer, kind, then data pointers.
  const Case cases[] = {
      {nullptr, true, true, FftErrNullPointer},  // the spec is tested first
      {wrongKind, true, false, FftErrSpecKind},  // then its kind
      {s.spec, true, false, FftErrNullPointer},
      {s.spec, false, true, FftErrNullPointer},
  };
  for (const auto& c : cases) {
    for (bool forward : {true, false}) {
      Signal out(64, FftComplex{5.0f, 5.0f});
      const FftComplex* src = c.nullSrc ? nullptr : in.data();
      FftComplex* dst = c.nullDst ? nullptr : out.data();
      const FftStatus got = forward ? FftForward1DBaseline(src, dst, c.spec, nullptr)
                                    : FftInverse1DBaseline(src, dst, c.spec, nullptr);
      EXPECT_EQ(got, c.expected);
      for (const FftComplex& v : out) ASSERT_EQ(v.re, 5.0f);
    }
  }
  EXPECT_EQ(FftFreeSpec1DBaseline(const_cast<FftSpec1D*>(wrongKind)), FftErrSpecKind);
  // The refused release must not clear the identifier of a spec that is not its own.
  EXPECT_EQ(foreign[0], SpecKindDft1D);
  EXPECT_EQ(FftFreeSpec1DBaseline(nullptr), FftErrNullPointer);
}

TEST(Fft1D, SpecInCallerMemory) {
  std::int32_t specSize = 0, initSize = 0, workSize = 0;
  ASSERT_EQ(FftGetSize1DBaseline(11, FftNormInverse, 5, &specSize, &initSize, &workSize), FftOk);
  // Exactly the reported sizes, at whatever alignment the vectors have.
  std::vector<unsigned char> block(specSize), init(initSize);
  FftSpec1D* spec = nullptr;

  EXPECT_EQ(FftSetupSpec1DBaseline(nullptr, 11, FftNormInverse, 0, block.data(), init.data()), FftErrNullPointer);
  EXPECT_EQ(FftSetupSpec1DBaseline(&spec, 28, FftNormInverse, 0, block.data(), init.data()), FftErrOrder);
  EXPECT_EQ(FftSetupSpec1DBaseline(&spec, 11, FftNormInverse, 0, nullptr, init.data()), FftErrNullPointer);
  EXPECT_EQ(FftSetupSpec1DBaseline(&spec, 11, FftNormInverse, 0, block.data(), nullptr), FftErrNullPointer);
  EXPECT_EQ(FftSetupSpec1DBaseline(&spec, 11, 3, 0, block.data(), init.data()), FftErrFlag);
  // None of the refused calls above may have stored a pointer.
  EXPECT_EQ(spec, nullptr);

  ASSERT_EQ(FftSetupSpec1DBaseline(&spec, 11, FftNormInverse, 5, block.data(), init.data()), FftOk);
  ASSERT_NE(spec, nullptr);
  // The spec sits on a 32-byte boundary inside the caller's block and need not start at its first
  // byte, so use the returned pointer and not block.data().
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(spec) % 32, 0u);
  EXPECT_EQ(spec->identifier, SpecKindFft1D);
  EXPECT_EQ(spec->hint, 5);
  // The inverse flag marks that direction alone, with the factor 1 / 2048 for order 11.
  EXPECT_EQ(spec->scaleForward, 0);
  EXPECT_EQ(spec->scaleInverse, 1);
  EXPECT_EQ(spec->scale, 1.0f / 2048.0f);
  const Signal in = RandomSignal(2048, 9);
  const Signal back = TransformInPlace(spec, TransformOnce(spec, in, true), false);
  EXPECT_LT(RelativeRms(back, in), FftTolerance(11));

  // Release marks the caller's memory and frees nothing; a second release sees no spec.
  EXPECT_EQ(FftFreeSpec1DBaseline(spec), FftOk);
  // Reading the spec after its release is valid here because the block belongs to the test. For a
  // spec made by FftInitSpec1DBaseline the memory would be gone.
  EXPECT_EQ(spec->identifier, 0);
  EXPECT_EQ(FftFreeSpec1DBaseline(spec), FftErrSpecKind);
}

TEST(Fft1D, ScaleUnderSqrtIsComputedInDoublePrecision) {
  for (std::int32_t order : {1, 3, 7, 13}) {
    OwnedSpec s(order, FftNormSqrt);
    // The square root and the division are done in double and rounded to float once. Working in
    // float would round twice and could miss the last bit.
    EXPECT_EQ(s.spec->scale, static_cast<float>(1.0 / std::sqrt(double(std::int64_t{1} << order))));
    OwnedSpec none(order, FftNormNone);
    // With no scaling the factor is stored as 0 and both direction marks are clear, so it must not
    // be multiplied in without looking at the marks.
    EXPECT_EQ(none.spec->scale, 0.0f);
    EXPECT_EQ(none.spec->scaleForward + none.spec->scaleInverse, 0);
  }
}

// Counts and optionally refuses the engine's allocations.
struct AllocationProbe {
  // The counters are static because the replacement routines are lambdas without captures, as
  // plain function pointers require. Probes therefore share their state, and only one should be
  // alive at a time.
  static inline int calls = 0;
  static inline int frees = 0;
  static inline int failAt = -1;  // the call number that fails, -1 for none
  static inline void* lastRaw = nullptr;
  // Initialised before the constructor body runs, so it holds the original routines, which the
  // destructor puts back.
  FftMemoryTable saved = EngineMemoryRoutines;
  AllocationProbe() {
    calls = frees = 0;
    failAt = -1;
    EngineMemoryRoutines.allocate = [](std::size_t size) -> void* {
      // Calls are numbered from 0, and a refused call is counted too.
      if (calls++ == failAt) return nullptr;
      lastRaw = std::malloc(size);
      return lastRaw;
    };
    EngineMemoryRoutines.free = [](void* p) {
      ++frees;
      std::free(p);
    };
  }
  ~AllocationProbe() { EngineMemoryRoutines = saved; }
};

TEST(Fft1D, CreationFailuresAllocateOrLeakNothing) {
  AllocationProbe probe;
  // A marker that is never dereferenced. Failing calls must leave it alone, which is checked after
  // the loop.
  FftSpec1D* spec = reinterpret_cast<FftSpec1D*>(0x1);
  EXPECT_EQ(FftInitSpec1DBaseline(&spec, 8, 0, 0), FftErrFlag);
  EXPECT_EQ(FftInitSpec1DBaseline(&spec, 8, 3, 0), FftErrFlag);
  EXPECT_EQ(FftInitSpec1DBaseline(&spec, 28, FftNormNone, 0), FftErrOrder);
  EXPECT_EQ(FftInitSpec1DBaseline(&spec, -1, FftNormNone, 0), FftErrOrder);
  EXPECT_EQ(FftInitSpec1DBaseline(nullptr, 8, FftNormNone, 0), FftErrNullPointer);
  // The arguments are checked before memory is requested, so refused ones cost no allocation.
  EXPECT_EQ(AllocationProbe::calls, 0);

  // Order 11 allocates the block and the init buffer; either failing frees the other.
  for (int failAt : {0, 1}) {
    AllocationProbe::calls = AllocationProbe::frees = 0;
    AllocationProbe::failAt = failAt;
    EXPECT_EQ(FftInitSpec1DBaseline(&spec, 11, FftNormNone, 0), FftErrMemory);
    // Each call but the refused one must have been freed: with failAt 1 there are 2 calls and 1
    // free.
    EXPECT_EQ(AllocationProbe::frees, AllocationProbe::calls - 1) << failAt;
  }
  EXPECT_EQ(spec, reinterpret_cast<FftSpec1D*>(0x1));

  // A transform that must allocate its scratch reports the failure and leaves the data alone.
  AllocationProbe::failAt = -1;
  ASSERT_EQ(FftInitSpec1DBaseline(&spec, 13, FftNormNone, 0), FftOk);
  // Resets the numbering after the spec's own allocations, so that call 0 is the scratch request
  // of the transform. Order 13 is used because smaller orders need no scratch.
  AllocationProbe::calls = 0;
  AllocationProbe::failAt = 0;
  Signal data(8192, FftComplex{2.0f, 3.0f});
  EXPECT_EQ(FftForward1DBaseline(data.data(), data.data(), spec, nullptr), FftErrMemory);
  for (const FftComplex& v : data) ASSERT_EQ(v.re, 2.0f);
  AllocationProbe::failAt = -1;
  EXPECT_EQ(FftFreeSpec1DBaseline(spec), FftOk);
}

TEST(FftAlignedMemory, BlocksAreAlignedAndRememberTheirAllocation) {
  AllocationProbe probe;
  EXPECT_EQ(FftAlignedMalloc(0), nullptr);
  EXPECT_EQ(FftAlignedMalloc(-5), nullptr);
  EXPECT_EQ(FftMallocBaseline(0), nullptr);
  EXPECT_EQ(AllocationProbe::calls, 0);
  FftAlignedFree(nullptr);
  EXPECT_EQ(AllocationProbe::frees, 0);

  for (std::int32_t size : {1, 31, 1000}) {
    void* block = FftAlignedMalloc(size);
    ASSERT_NE(block, nullptr);
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const auto raw = reinterpret_cast<std::uintptr_t>(AllocationProbe::lastRaw);
    EXPECT_EQ(address % 32, 0u);
    // At least 8 bytes must lie before the block to hold the raw pointer that the free routine
    // needs. A raw address 16 past a boundary gives raw + 16; one on a boundary has to move on to
    // raw + 32.
    EXPECT_GE(address, raw + 8);
    EXPECT_LE(address, raw + 32);
    void* stored = nullptr;
    std::memcpy(&stored, static_cast<char*>(block) - 8, sizeof stored);
    EXPECT_EQ(stored, AllocationProbe::lastRaw);
    std::memset(block, 0x5A, std::size_t(size));  // all of it is ours
    FftAlignedFree(block);
  }
  EXPECT_EQ(AllocationProbe::frees, 3);

  // The next call gets the current count as its number, so this makes exactly that one fail.
  AllocationProbe::failAt = AllocationProbe::calls;
  EXPECT_EQ(FftAlignedMalloc(64), nullptr);
}

TEST(FftZeroBaseline, ClearsBytesAndChecksItsArguments) {
  unsigned char bytes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(FftZeroBaseline(nullptr, 4), FftErrNullPointer);
  EXPECT_EQ(FftZeroBaseline(bytes, 0), FftErrSize);
  EXPECT_EQ(FftZeroBaseline(bytes, -1), FftErrSize);
  EXPECT_EQ(bytes[0], 1);
  // Five of the eight bytes are cleared, so index 4 is the last zero and index 5 keeps its 1.
  EXPECT_EQ(FftZeroBaseline(bytes, 5), FftOk);
  EXPECT_EQ(bytes[4], 0);
  EXPECT_EQ(bytes[5], 1);
}

TEST(FftScaleFloats, FactorsCountsAndSpecialValues) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  struct Case {
    float factor;
    std::vector<float> in;
    std::vector<float> expected;  // NaN compares as "is NaN"
    FftStatus status;
  };
  // The special factors are not plain multiplications. A zero factor writes +0 even over NaN and
  // infinity, where a product would be NaN. -0 is treated the same, although 5 * -0 would give -0.
  // A factor of 1 leaves the data as it is, while a NaN factor spreads to each value.
  const Case cases[] = {
      {1.0f, {nan, -0.0f, 3.0f}, {nan, -0.0f, 3.0f}, FftOk},          // untouched, NaN and -0 kept
      {0.0f, {nan, inf, -2.0f}, {0.0f, 0.0f, 0.0f}, FftOk},            // +0 over everything
      {-0.0f, {nan, -inf, 5.0f}, {0.0f, 0.0f, 0.0f}, FftOk},
      {2.0f, {1.5f, -inf, 0.25f}, {3.0f, -inf, 0.5f}, FftOk},
      {nan, {1.0f, 2.0f, 3.0f}, {nan, nan, nan}, FftOk},               // a NaN factor multiplies
  };
  for (const auto& c : cases) {
    std::vector<float> data = c.in;
    EXPECT_EQ(FftScaleFloats(c.factor, data.data(), std::int32_t(data.size())), c.status);
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (std::isnan(c.expected[i])) {
        EXPECT_TRUE(std::isnan(data[i])) << c.factor << " " << i;
      } else {
        EXPECT_EQ(data[i], c.expected[i]) << c.factor << " " << i;
        // -0 and +0 compare equal above, so the sign is checked on its own.
        EXPECT_EQ(std::signbit(data[i]), std::signbit(c.expected[i])) << c.factor << " " << i;
      }
    }
  }
  float one = 1.0f;
  EXPECT_EQ(FftScaleFloats(2.0f, &one, 0), FftErrSize);
  EXPECT_EQ(FftScaleFloats(2.0f, &one, -3), FftErrSize);
  // Both arguments are bad here, and the null pointer is the error reported, so it takes
  // precedence over the size.
  EXPECT_EQ(FftScaleFloats(2.0f, nullptr, 0), FftErrNullPointer);
  EXPECT_EQ(one, 1.0f);
}

}  // namespace
