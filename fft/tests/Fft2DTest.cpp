// The public 2D FFT and DFT entries: results against FFTW, round trips under every flag, row steps,
// in place and out of place, statuses, and creation failures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fft/Fft2D.h"
#include "fft/FftEngine.h"
#include "fft/FftMemory.h"
#include "fft/tests/FftTestSupport.h"

using namespace fft;
using namespace ffttest;

namespace {

// An image of width x height samples whose rows lie stepSamples apart (padding filled with a marker).
struct Image {
  std::int32_t width;
  std::int32_t height;
  std::int32_t stepSamples;
  Signal data;
  Image(std::int32_t w, std::int32_t h, std::int32_t step, const Signal& packed)
      : width(w), height(h), stepSamples(step), data(std::size_t(step) * h, FftComplex{-77.0f, 77.0f}) {
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) data[std::size_t(y) * step + x] = packed[std::size_t(y) * w + x];
  }
  std::int32_t StepBytes() const { return stepSamples * 8; }
  Signal Packed() const {
    Signal out(std::size_t(width) * height);
    for (std::int32_t y = 0; y < height; ++y)
      for (std::int32_t x = 0; x < width; ++x) out[std::size_t(y) * width + x] = data[std::size_t(y) * stepSamples + x];
    return out;
  }
  bool PaddingIntact() const {
    for (std::int32_t y = 0; y < height; ++y)
      for (std::int32_t x = width; x < stepSamples; ++x)
        if (data[std::size_t(y) * stepSamples + x].re != -77.0f) return false;
    return true;
  }
};

Signal Fftw2D(const Signal& in, std::int32_t width, std::int32_t height, bool forward) {
  Signal copy = in;
  Signal out(in.size());
  // FFTW takes the slowest-varying dimension first, hence height before width for data stored row
  // by row. FFTW_ESTIMATE plans without writing to the arrays, so copy can hold its input before
  // the plan is made.
  fftwf_plan plan = fftwf_plan_dft_2d(height, width, reinterpret_cast<fftwf_complex*>(copy.data()),
                                      reinterpret_cast<fftwf_complex*>(out.data()), forward ? FFTW_FORWARD : FFTW_BACKWARD,
                                      FFTW_ESTIMATE);
  fftwf_execute(plan);
  fftwf_destroy_plan(plan);
  return out;
}

// Owns one 2D spec of either kind and sends each call to the matching family of entries. A copy
// would hold the same pointer and free it a second time, so objects must stay where they are made.
struct Spec2D {
  bool dft;
  Fft2DSpec* spec = nullptr;
  // Power-of-two sides are given as orders for the FFT.
  Spec2D(bool isDft, std::int32_t sx, std::int32_t sy, FftNorm flag) : dft(isDft) {
    // sx and sy are lengths for the DFT but orders for the FFT: a 64x16 FFT is asked for with 6
    // and 4. EXPECT is used because gtest's ASSERT macros return from the function, which a
    // constructor does not allow.
    const FftStatus s = dft ? Dft2DInitSpec(&spec, FftSize{sx, sy}, flag, 0) : Fft2DInitSpec(&spec, sx, sy, flag, 0);
    EXPECT_EQ(s, FftOk);
  }
  ~Spec2D() {
    if (spec != nullptr) {
      EXPECT_EQ(dft ? Dft2DFreeSpec(spec) : Fft2DFreeSpec(spec), FftOk);
    }
  }
  FftStatus Run(bool forward, const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                void* work = nullptr) const {
    if (dft) {
      return forward ? Dft2DForward(src, srcStep, dst, dstStep, spec, work)
                     : Dft2DInverse(src, srcStep, dst, dstStep, spec, work);
    }
    return forward ? Fft2DForward(src, srcStep, dst, dstStep, spec, work)
                   : Fft2DInverse(src, srcStep, dst, dstStep, spec, work);
  }
};

struct SizeCase {
  bool dft;
  std::int32_t width;
  std::int32_t height;
};

// The smallest p with 2^p at least n, so 1 gives 0 and 256 gives 8. It is exact only for powers of
// two, and n must not exceed 2^30, or the shift would leave the range of int.
std::int32_t Order(std::int32_t n) {
  std::int32_t p = 0;
  while ((1 << p) < n) ++p;
  return p;
}

// Both kinds include single rows, single columns and unequal sides either way round, so a mix-up
// of width and height shows. The FFT entries must stay powers of two.
std::vector<SizeCase> Sizes() {
  return {
      {false, 1, 1},  {false, 1, 16},  {false, 16, 1},  {false, 2, 8},   {false, 4, 4},   {false, 8, 32},
      {false, 64, 16}, {false, 256, 128}, {false, 2, 2048},
      {true, 1, 1},   {true, 1, 7},    {true, 7, 1},    {true, 2, 3},    {true, 3, 2},    {true, 5, 5},
      {true, 5, 7},   {true, 13, 4},   {true, 17, 19},  {true, 30, 24},  {true, 79, 3},   {true, 100, 64},
      {true, 3, 150}, {true, 64, 64},
  };
}

// Forward and inverse against FFTW, out of place with padded rows of different steps, and in place;
// both give the same result bit for bit, leave the source and the padding alone.
TEST(Transform2D, MatchesFftwInAndOutOfPlace) {
  for (const auto& c : Sizes()) {
    const std::int32_t sx = c.dft ? c.width : Order(c.width);
    const std::int32_t sy = c.dft ? c.height : Order(c.height);
    Spec2D spec(c.dft, sx, sy, FftNormNone);
    const Signal packed = RandomSignal(std::size_t(c.width) * c.height, c.width * 1000 + c.height);
    for (bool forward : {true, false}) {
      const std::string what = (c.dft ? "DFT " : "FFT ") + std::to_string(c.width) + "x" + std::to_string(c.height) +
                               (forward ? " forward" : " inverse");
      const Signal reference = Fftw2D(packed, c.width, c.height, forward);

      // Different padding gives different byte steps: at width 16 the source rows lie 152 bytes
      // apart and the destination rows 136. An entry that used one step for both would misplace
      // the rows after the first.
      const Image src(c.width, c.height, c.width + 3, packed);
      Image dst(c.width, c.height, c.width + 1, Signal(packed.size(), FftComplex{0.0f, 0.0f}));
      ASSERT_EQ(spec.Run(forward, src.data.data(), src.StepBytes(), dst.data.data(), dst.StepBytes()), FftOk) << what;
      const Signal out = dst.Packed();
      // FFTW rounds differently, so this check has a tolerance. The later runs are compared with
      // out bit for bit, since placement and buffer must not change the arithmetic.
      EXPECT_LT(RelativeRms(out, reference), 1e-5) << what;
      EXPECT_TRUE(BitwiseEqual(src.Packed(), packed)) << what;
      EXPECT_TRUE(dst.PaddingIntact()) << what;

      Signal inPlace = packed;
      const std::int32_t step = c.width * 8;
      ASSERT_EQ(spec.Run(forward, inPlace.data(), step, inPlace.data(), step), FftOk) << what;
      EXPECT_TRUE(BitwiseEqual(inPlace, out)) << what;

      // A caller's work buffer, used from its first 16-byte boundary.
      std::vector<unsigned char> work(std::size_t(spec.spec->workSize) + 16);
      Signal withWork(packed.size());
      // If the vector starts on a 16-byte boundary, the pointer passed lies 8 bytes past it and
      // the next boundary is 8 bytes further on: together the 16 bytes added to workSize.
      ASSERT_EQ(spec.Run(forward, packed.data(), step, withWork.data(), step, work.data() + 8), FftOk) << what;
      EXPECT_TRUE(BitwiseEqual(withWork, out)) << what;
    }
  }
}

TEST(Transform2D, ForwardThenInverseUnderEveryFlag) {
  for (const auto& c : Sizes()) {
    const std::int32_t sx = c.dft ? c.width : Order(c.width);
    const std::int32_t sy = c.dft ? c.height : Order(c.height);
    const Signal in = RandomSignal(std::size_t(c.width) * c.height, 5);
    const float n = float(c.width) * float(c.height);
    for (FftNorm flag : {FftNormForward, FftNormInverse, FftNormSqrt, FftNormNone}) {
      Spec2D spec(c.dft, sx, sy, flag);
      Signal data = in;
      const std::int32_t step = c.width * 8;
      ASSERT_EQ(spec.Run(true, data.data(), step, data.data(), step), FftOk);
      ASSERT_EQ(spec.Run(false, data.data(), step, data.data(), step), FftOk);
      // Under the three scaling flags the factors of the two directions multiply to 1/n, so the
      // input comes back. With FftNormNone the round trip multiplies by n, 1024 for 64x16.
      const Signal expected = flag == FftNormNone ? Scaled(in, n) : in;
      EXPECT_LT(RelativeRms(data, expected), 1e-5)
          << (c.dft ? "DFT " : "FFT ") << c.width << "x" << c.height << " flag " << flag;
    }
  }
}

// When both sides are equal, specY stays null and specX serves rows and columns alike, so code
// that reads specY must allow for null.
TEST(Transform2D, SquareSpecsShareTheirRowSpec) {
  Spec2D square(false, 5, 5, FftNormNone);
  EXPECT_NE(square.spec->specX, nullptr);
  EXPECT_EQ(square.spec->specY, nullptr);
  Spec2D wide(false, 5, 3, FftNormNone);
  EXPECT_NE(wide.spec->specY, nullptr);
  Spec2D dftSquare(true, 30, 30, FftNormNone);
  EXPECT_EQ(dftSquare.spec->specY, nullptr);
  EXPECT_EQ(dftSquare.spec->identifier, SpecKindDft2D);
  EXPECT_EQ(square.spec->identifier, SpecKindFft2D);
  // The column arrays and the 1D scratch: 64 x height bytes above the 1D work sizes.
  EXPECT_EQ(wide.spec->workSize, 64 * 8);
}

TEST(Transform2D, CreationStatuses) {
  struct Case {
    bool dft;
    bool nullSlot;
    std::int32_t sx;
    std::int32_t sy;
    FftNorm flag;
    FftStatus expected;
  };
  // Entries with several bad arguments fix the order of the checks: in the first one the orders
  // and the flag are wrong too, yet the null slot is reported. For orders 0 and 25, 64 x 2^25 is
  // 2^31, one more than a signed 32-bit size holds.
  const Case cases[] = {
      {false, true, 31, -1, 3, FftErrNullPointer},  // the slot before everything
      {false, false, -1, 0, FftNormNone, FftErrOrder},
      {false, false, 0, 31, FftNormNone, FftErrOrder},
      {false, false, 28, 0, FftNormNone, FftErrOrder},
      {false, false, 0, 30, FftNormNone, FftErrOrder},
      {false, false, 3, 3, 3, FftErrFlag},
      {false, false, 3, 4, 0, FftErrFlag},
      {false, false, 0, 25, FftNormNone, FftErrSize},  // 64 x 2^25 bytes of columns: beyond 32 bits
      {true, true, 0, 0, FftNormNone, FftErrNullPointer},
      {true, false, 0, 5, FftNormNone, FftErrSize},
      {true, false, 5, 0, FftNormNone, FftErrSize},
      {true, false, -3, 5, FftNormNone, FftErrSize},
      {true, false, 5, 5, 3, FftErrFlag},
      {true, false, 5, 1 << 25, FftNormNone, FftErrSize},
      {true, false, (1 << 27) + 1, 1, FftNormNone, FftErrSize},
  };
  for (const auto& c : cases) {
    // A marker that is never dereferenced. Null would not do, because a slot cleared by a failing
    // creation could not be told from an untouched one.
    Fft2DSpec* spec = reinterpret_cast<Fft2DSpec*>(0x1);
    Fft2DSpec** slot = c.nullSlot ? nullptr : &spec;
    const FftStatus got = c.dft ? Dft2DInitSpec(slot, FftSize{c.sx, c.sy}, c.flag, 0) : Fft2DInitSpec(slot, c.sx, c.sy, c.flag, 0);
    EXPECT_EQ(got, c.expected) << (c.dft ? "DFT " : "FFT ") << c.sx << " " << c.sy << " flag " << c.flag;
    EXPECT_EQ(spec, reinterpret_cast<Fft2DSpec*>(0x1));
  }
}

TEST(Transform2D, TransformChecksLeaveTheDataAlone) {
  // Orders 2 and 2 make a 4x4 FFT, so both specs fit the same 16 samples and the same row step of
  // 4 x 8 = 32 bytes.
  Spec2D fftSpec(false, 2, 2, FftNormNone);
  Spec2D dftSpec(true, 4, 4, FftNormNone);
  const Signal in = RandomSignal(16, 2);
  struct Case {
    bool dftEntry;
    const Fft2DSpec* spec;
    bool nullSrc;
    bool nullDst;
    std::int32_t srcStep;
    std::int32_t dstStep;
    FftStatus expected;
  };
  // Entries with several bad arguments pin the order of the checks: null spec, spec kind, data
  // pointers, steps. Zero and negative steps are both refused.
  const Case cases[] = {
      {false, nullptr, true, true, 0, 0, FftErrNullPointer},  // the spec first
      {false, dftSpec.spec, true, false, 32, 32, FftErrSpecKind},
      {true, fftSpec.spec, false, false, 32, 32, FftErrSpecKind},
      {false, fftSpec.spec, true, false, 0, 32, FftErrNullPointer},  // pointers before steps
      {false, fftSpec.spec, false, true, 32, 32, FftErrNullPointer},
      {false, fftSpec.spec, false, false, 0, 32, FftErrStep},
      {false, fftSpec.spec, false, false, 32, -32, FftErrStep},
      {true, dftSpec.spec, false, false, -8, 32, FftErrStep},
      {true, nullptr, false, false, 32, 32, FftErrNullPointer},
  };
  for (const auto& c : cases) {
    for (bool forward : {true, false}) {
      Signal out(16, FftComplex{6.0f, 6.0f});
      const FftComplex* src = c.nullSrc ? nullptr : in.data();
      FftComplex* dst = c.nullDst ? nullptr : out.data();
      FftStatus got;
      if (c.dftEntry) {
        got = forward ? Dft2DForward(src, c.srcStep, dst, c.dstStep, c.spec, nullptr)
                      : Dft2DInverse(src, c.srcStep, dst, c.dstStep, c.spec, nullptr);
      } else {
        got = forward ? Fft2DForward(src, c.srcStep, dst, c.dstStep, c.spec, nullptr)
                      : Fft2DInverse(src, c.srcStep, dst, c.dstStep, c.spec, nullptr);
      }
      EXPECT_EQ(got, c.expected);
      for (const FftComplex& v : out) ASSERT_EQ(v.re, 6.0f);
    }
  }
  // A free through the wrong entry must leave the spec whole: the identifier is read just below,
  // and the destructors of fftSpec and dftSpec still free both and expect FftOk.
  EXPECT_EQ(Fft2DFreeSpec(dftSpec.spec), FftErrSpecKind);
  EXPECT_EQ(Dft2DFreeSpec(fftSpec.spec), FftErrSpecKind);
  EXPECT_EQ(Fft2DFreeSpec(nullptr), FftErrNullPointer);
  EXPECT_EQ(Dft2DFreeSpec(nullptr), FftErrNullPointer);
  EXPECT_EQ(dftSpec.spec->identifier, SpecKindDft2D);
}

// Counts the engine's allocations and refuses the one with the given number.
struct CountingAllocator {
  static inline int calls = 0;
  static inline int frees = 0;
  static inline int failAt = -1;
  // Initialised before the constructor body replaces the routines, so it holds the previous ones
  // for the destructor to put back.
  FftMemoryTable saved = EngineMemoryRoutines;
  CountingAllocator() {
    EngineMemoryRoutines.allocate = [](std::size_t size) -> void* {
      // The number compared is the count before this call, so failAt 0 refuses the first
      // allocation. A refused call is counted too.
      return calls++ == failAt ? nullptr : std::malloc(size);
    };
    EngineMemoryRoutines.free = [](void* p) {
      ++frees;
      std::free(p);
    };
  }
  ~CountingAllocator() { EngineMemoryRoutines = saved; }
  void Reset(int fail) {
    calls = frees = 0;
    failAt = fail;
  }
};

TEST(Transform2D, FailedCreationsReleaseEverything) {
  CountingAllocator allocator;
  // Refused sizes allocate nothing.
  allocator.Reset(-1);
  Fft2DSpec* spec = nullptr;
  EXPECT_EQ(Fft2DInitSpec(&spec, 0, 25, FftNormNone, 0), FftErrSize);
  EXPECT_EQ(Fft2DInitSpec(&spec, 31, 0, FftNormNone, 0), FftErrOrder);
  EXPECT_EQ(Dft2DInitSpec(&spec, FftSize{3, 1 << 25}, FftNormNone, 0), FftErrSize);
  EXPECT_EQ(CountingAllocator::calls, 0);

  for (bool dft : {false, true}) {
    // Refuses the first allocation, then the second, and so on. A creation that makes k
    // allocations gets through when fail reaches k, which ends the loop.
    for (int fail = 0;; ++fail) {
      allocator.Reset(fail);
      spec = nullptr;
      const FftStatus status = dft ? Dft2DInitSpec(&spec, FftSize{79, 12}, FftNormNone, 0)
                                   : Fft2DInitSpec(&spec, 11, 13, FftNormNone, 0);
      if (status == FftOk) {
        ASSERT_GT(fail, 2);
        EXPECT_EQ(dft ? Dft2DFreeSpec(spec) : Fft2DFreeSpec(spec), FftOk);
        EXPECT_EQ(CountingAllocator::frees, CountingAllocator::calls);
        break;
      }
      EXPECT_EQ(status, FftErrMemory) << fail;
      EXPECT_EQ(spec, nullptr);
      // The refused call counts in calls but gave nothing to release, so a failure that releases
      // everything shows one free fewer.
      EXPECT_EQ(CountingAllocator::frees, CountingAllocator::calls - 1) << (dft ? "DFT " : "FFT ") << fail;
    }
  }

  // A transform whose work buffer cannot be allocated leaves the data alone.
  allocator.Reset(-1);
  // Created with nothing refused; the counter is then restarted so that the first allocation of
  // the transform itself fails. The image is 6x5: 30 samples in rows of 48 bytes.
  ASSERT_EQ(Dft2DInitSpec(&spec, FftSize{6, 5}, FftNormNone, 0), FftOk);
  allocator.Reset(0);
  Signal data(30, FftComplex{1.0f, 2.0f});
  EXPECT_EQ(Dft2DForward(data.data(), 48, data.data(), 48, spec, nullptr), FftErrMemory);
  for (const FftComplex& v : data) ASSERT_EQ(v.im, 2.0f);
  allocator.Reset(-1);
  EXPECT_EQ(Dft2DFreeSpec(spec), FftOk);
}

}  // namespace
