// The routines of processor levels 1 to 3: each test runs every level the processor has (a level it
// lacks fails under CI and is skipped otherwise).
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FftTestSupport.h"
#include "fft/DftKernels.h"
#include "fft/FftCpu.h"
#include "fft/FftDispatch.h"
#include "fft/FftEngine.h"
#include "fft/FftKernels.h"
#include "fft/FftLevel.h"
#include "fft/FftMemory.h"
#include "fft/FftTables.h"
#include "platform/testsupport/References.h"

namespace fftleveltest {

using namespace fft;
using ffttest::BitwiseEqual;
using ffttest::ProcessorHas;
using ffttest::RandomSignal;
using ffttest::Signal;

// What the tests call of one level.
struct Level {
  // The namespace as text, made by #ns in FFT_TEST_LEVEL. It ends the names of the generated tests
  // and appears in the message of SetUp, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::int32_t level;
  // Given to InitDispatchLevelForCpuType to select this level. It is a different numbering from
  // level, which is what ProcessorLevel holds afterwards and what the kernel tables are asked
  // with.
  std::int32_t cpuType;
  // The processor feature that SetUp demands before a routine of the level may run.
  std::uint64_t feature;
  void (*conjugateCopyFloat)(const FftComplex*, FftComplex*, std::uint32_t);
  FftStatus (*conjugateCopy)(const FftComplex*, FftComplex*, std::int32_t);
  void (*conjugateInPlaceInt16)(FftComplexInt16*, std::uint32_t);
  void (*conjugateCopyReversedInt16)(const FftComplexInt16*, FftComplexInt16*, FftComplexInt16*, std::uint32_t);
  void (*conjugateInPlaceDouble)(FftComplexDouble*, std::uint32_t);
  void (*scaleRealKernel)(float, float*, std::int32_t);
  FftStatus (*scaleInPlace)(float, float*, std::int32_t);
  void (*complexProduct)(const FftComplex*, const FftComplex*, FftComplex*, std::int64_t);
  // The last argument selects the inverse routine. The library has separate forward and inverse
  // functions, which the lambdas in FFT_TEST_LEVEL fold into one pointer so that a test can loop
  // over both directions.
  void (*radix2)(const float*, float*, std::int32_t, std::int32_t, const float*, bool);
  void (*radix4)(const float*, float*, std::int32_t, std::int32_t, const float*, bool);
  // Takes no source pointer because the stage is run in place: the macro passes nullptr as the
  // second argument of the underlying routine, and the data is both input and output.
  void (*radix8)(float*, std::int32_t, std::int32_t, const float*, bool);
  // Fills the table from the third argument on and returns the first 32-byte aligned address
  // behind what it wrote, not the plain end.
  std::int32_t* (*blockedTable)(std::int32_t, std::int32_t, std::int32_t*);
  FftStatus (*copyBytes)(const void*, void*, std::int32_t);
  void* (*blockCopy)(const void*, void*, std::int64_t);
  // Tells whether blockCopy would take the streaming path. It has to decide from the addresses and
  // the size alone: one test passes 64-byte buffers together with a size of 524288 bytes or more.
  bool (*blockCopyStreams)(const void*, void*, std::int64_t);
  void (*gatherRows)(const FftComplex*, FftComplex*, std::int32_t, std::int32_t, std::int32_t);
  // The last argument is the interleave switch: 0 copies the values as they are, 1 turns groups of
  // four real and four imaginary parts into interleaved values.
  void (*scatterRows)(FftComplex*, const FftComplex*, std::int32_t, std::int32_t, std::int32_t, std::int32_t);
  void (*gatherSplitRows)(const float*, const float*, float*, std::int32_t, std::int32_t, std::int32_t);
  void (*scatterSplitRows)(float*, float*, const float*, std::int32_t, std::int32_t, std::int32_t);
  void (*pairsC32)(FftComplex*, std::int64_t, const std::int32_t*);
  void (*pairsCopyF32)(const float*, float*, std::int64_t, const std::int32_t*);
  void (*pairsCopyC32)(const FftComplex*, FftComplex*, std::int64_t, const std::int32_t*);
  void (*quarterInPlaceF32)(float*, std::int64_t, const std::int32_t*);
  void (*quarterCopyF32)(const float*, float*, std::int64_t, const std::int32_t*);
};

// Builds a Level by position, so the order here must match the order of the fields. Several
// neighbours share a signature, radix2 and radix4 for example, and swapping them would still
// compile and test the wrong routine. The lambdas capture nothing, which is what lets them convert
// to plain function pointers.
#define FFT_TEST_LEVEL(ns, number, type, bit)                                                                     \
  Level {                                                                                                        \
    #ns, number, type, bit, ns::ConjugateCopyFloat, ns::ConjugateCopy, ns::ConjugateInPlaceInt16,               \
        ns::ConjugateCopyReversedInt16, ns::ConjugateInPlaceDouble, ns::ScaleRealKernel, ns::FftScaleInPlace,   \
        ns::ComplexProductKernel,                                                                               \
        [](const float* s, float* d, std::int32_t m, std::int32_t b, const float* w, bool inv) {                \
          inv ? ns::FftRadix2Inverse(s, d, m, b, w) : ns::FftRadix2Forward(s, d, m, b, w);                      \
        },                                                                                                       \
        [](const float* s, float* d, std::int32_t m, std::int32_t b, const float* w, bool inv) {                \
          inv ? ns::FftRadix4Inverse(s, d, m, b, w) : ns::FftRadix4Forward(s, d, m, b, w);                      \
        },                                                                                                       \
        [](float* d, std::int32_t m, std::int32_t b, const float* w, bool inv) {                                \
          inv ? ns::FftRadix8Inverse(d, nullptr, m, b, w) : ns::FftRadix8Forward(d, nullptr, m, b, w);          \
        },                                                                                                       \
        ns::FftBuildBlockedBitReverseTable, ns::CopyBytes, ns::BlockCopy, ns::BlockCopyStreams,                 \
        ns::FftGatherRows, ns::FftScatterRows, ns::FftGatherSplitRows, ns::FftScatterSplitRows,                 \
        ns::BitReversePairsC32, ns::BitReversePairsCopyF32, ns::BitReversePairsCopyC32,                         \
        ns::BitReverseQuarterInPlaceF32, ns::BitReverseQuarterCopyF32                                           \
  }
// Each row makes one instance of every Levels test.
// KernelsAreBitExactAcrossDirectionsScalesLayoutsAndLevels also walks the table itself, so the
// kernels of a new row must give the same bits as those of the others.
const Level kLevels[] = {
    FFT_TEST_LEVEL(sse3, LevelSse3, 0x20, CpuSse3),
    FFT_TEST_LEVEL(ssse3, LevelSsse3, 0x21, CpuSsse3),
    FFT_TEST_LEVEL(sse4, LevelSse4, 0x26, CpuSse41),
};
#undef FFT_TEST_LEVEL

// Runs a test body for one row of kLevels. The cpuid reader, the feature cache and the dispatch
// level are global to the process, so the fixture resets them after each test instead of leaving
// that to the bodies, which an ASSERT can leave early.
class Levels : public ::testing::TestWithParam<Level> {
 protected:
  // Has to come before any routine of the level is called: an instruction the processor does not
  // know would end the whole test program, not just fail one test.
  void SetUp() override {
    ORVTEST_REQUIRE_REFERENCE(ProcessorHas(GetParam().feature),
                              std::string("a processor with the instruction set of level ") + GetParam().name);
  }
  // GoogleTest calls this after a failed or skipped test too. The played reader is removed first,
  // so that nothing cached after the reset can come from it, and the dispatch level is chosen
  // last. Processor type 0 selects the baseline level.
  void TearDown() override {
    SetCpuidReaderForTesting(nullptr);
    ResetCpuFeatureCacheForTesting();
    InitDispatchLevelForCpuType(0);
  }
};
// A test is named like Fft/Levels.RowMoversAndLayouts/sse3, which lets a filter pick one level.
INSTANTIATE_TEST_SUITE_P(Fft, Levels, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(info.param.name); });

// Comparing bits is stricter than comparing floats: == takes +0 and -0 as equal and never finds a
// NaN equal to itself. The memcpy reads the representation without breaking the aliasing rules.
std::uint32_t Bits(float f) {
  std::uint32_t b = 0;
  std::memcpy(&b, &f, 4);
  return b;
}

// --- Conjugation and scaling ---

TEST_P(Levels, ConjugationFlipsSignBitsAndSaturates) {
  const Level& l = GetParam();
  // Values on which a sign flip differs from a subtraction: 0 - (+0) is +0, where the flip gives
  // -0. The value -1e-40 lies below the smallest normal float, so arithmetic that flushes such
  // values to zero would lose it.
  const Signal src = {{1.0f, 0.0f}, {2.0f, -0.0f}, {-3.0f, 4.5f}, {0.0f, -1e-40f}, {5.0f, INFINITY}};
  // A 16-byte register holds two of these values, so lengths 1 to 5 cover a lone value, full
  // pairs, and pairs with one value left over. The extra element of dst keeps its 7 unless the
  // routine writes too far.
  for (std::size_t n = 1; n <= src.size(); ++n) {
    Signal dst(n + 1, FftComplex{7.0f, 7.0f});
    l.conjugateCopyFloat(src.data(), dst.data(), std::uint32_t(n));
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(Bits(dst[k].re), Bits(src[k].re));
      EXPECT_EQ(Bits(dst[k].im), Bits(src[k].im) ^ 0x80000000u) << k;
    }
    EXPECT_EQ(dst[n].re, 7.0f) << "written past the end";
  }
  // The status-checking form: pointers first, then the count.
  Signal dst(2);
  // With both a null pointer and a count of 0, the pointer decides the status. The count is
  // reported only once both pointers are good.
  EXPECT_EQ(l.conjugateCopy(src.data(), nullptr, 0), FftErrNullPointer);
  EXPECT_EQ(l.conjugateCopy(nullptr, dst.data(), 1), FftErrNullPointer);
  EXPECT_EQ(l.conjugateCopy(src.data(), dst.data(), 0), FftErrSize);
  EXPECT_EQ(l.conjugateCopy(src.data(), dst.data(), 1), FftOk);
  EXPECT_EQ(Bits(dst[0].im), 0x80000000u);

  // 16-bit values, in place over a length that leaves a tail: -v with -32768 saturating.
  std::vector<FftComplexInt16> ints = {{1, -32768}, {-32768, 32767}, {5, 0},  {0, -7},
                                        {3, 1},      {-2, -32767},    {9, 100}};
  const auto original = ints;
  l.conjugateInPlaceInt16(ints.data(), std::uint32_t(ints.size()));
  for (std::size_t k = 0; k < ints.size(); ++k) {
    EXPECT_EQ(ints[k].re, original[k].re);
    // The negation is done in int, where -(-32768) is 32768 and does not fit 16 bits, hence the
    // separate case. The neighbour -32767 becomes 32767 by plain negation, so both end at the same
    // value.
    const int expected = original[k].im == -32768 ? 32767 : -original[k].im;
    EXPECT_EQ(ints[k].im, expected) << k;
  }
  std::vector<FftComplexInt16> copy(original.size()), reversed(original.size());
  // One call fills two outputs: a plain copy, and the conjugates in reverse order. With 7 values,
  // reversed[0] is the conjugate of original[6], {9, -100}. The expected imaginary parts come from
  // ints, which was checked just above.
  l.conjugateCopyReversedInt16(original.data(), copy.data(), reversed.data(), std::uint32_t(original.size()));
  for (std::size_t k = 0; k < original.size(); ++k) {
    EXPECT_EQ(std::memcmp(&copy[k], &original[k], 4), 0);
    EXPECT_EQ(reversed[k].re, original[original.size() - 1 - k].re);
    EXPECT_EQ(reversed[k].im, ints[original.size() - 1 - k].im);
  }

  std::vector<FftComplexDouble> doubles = {{1.0, 0.0}, {2.0, -3.0}, {-0.0, 4.0}};
  l.conjugateInPlaceDouble(doubles.data(), 3);
  // EXPECT_EQ would accept either zero, so signbit is what shows that 0.0 became -0.0 here and
  // that the real part -0.0 further down kept its sign.
  EXPECT_TRUE(std::signbit(doubles[0].im));
  EXPECT_EQ(doubles[1].im, 3.0);
  EXPECT_EQ(doubles[2].im, -4.0);
  EXPECT_TRUE(std::signbit(doubles[2].re));
}

TEST_P(Levels, ScalingGivesThePlainLoopsBitsOnEveryPath) {
  const Level& l = GetParam();
  // 0.3 has no exact float form and most products with it round, so a routine that reached the
  // result by another sequence of operations would show up in the last bits.
  const float factor = 0.3f;
  // Counts on both sides of the vector path, at every float offset and off the float grid.
  for (const std::int32_t count : {1, 10, 11, 12, 19, 40, 1001}) {
    // Offsets 0 to 12 can be brought to a 16-byte boundary by handling up to three single floats
    // first. From 1 or 6 no number of whole floats gets there, so the routine has to cope with
    // unaligned data throughout.
    for (std::size_t byteOffset : {0u, 4u, 8u, 12u, 1u, 6u}) {
      const Signal s = RandomSignal(std::size_t(count), 3);
      std::vector<float> values(static_cast<std::size_t>(count));
      std::memcpy(values.data(), s.data(), values.size() * 4);
      // The 64 spare bytes cover the worst case: up to 31 bytes skipped by the alignment, an
      // offset of up to 12, and the guard byte that must still read 0xCD afterwards.
      std::vector<unsigned char> raw(values.size() * 4 + 64, 0xCD);
      unsigned char* at = AlignUp32(raw.data()) + byteOffset;
      std::memcpy(at, values.data(), values.size() * 4);
      l.scaleRealKernel(factor, reinterpret_cast<float*>(at), count);
      for (std::size_t i = 0; i < values.size(); ++i) {
        float got = 0.0f;
        // Read bytewise because at offsets 1 and 6 the address is not a valid float address.
        std::memcpy(&got, at + 4 * i, 4);
        ASSERT_EQ(Bits(got), Bits(values[i] * factor)) << count << " " << byteOffset << " " << i;
      }
      EXPECT_EQ(at[values.size() * 4], 0xCD) << "written past the end";
    }
  }
}

TEST_P(Levels, ScaleInPlaceStatusesAndSpecialFactors) {
  const Level& l = GetParam();
  const float special[4] = {NAN, INFINITY, -0.0f, 2.0f};
  float data[4];
  std::memcpy(data, special, sizeof data);
  EXPECT_EQ(l.scaleInPlace(1.0f, data, 4), FftOk);
  EXPECT_EQ(std::memcmp(data, special, sizeof data), 0);  // NaN and infinity kept as they were
  // Shows that a zero factor fills instead of multiplying. Multiplication would leave NaN for the
  // NaN and for infinity times zero, and 2.0 * -0.0 would give -0.0, whose bits are not 0.
  EXPECT_EQ(l.scaleInPlace(-0.0f, data, 4), FftOk);
  for (const float v : data) EXPECT_EQ(Bits(v), 0u);  // +0 written, no multiplication
  EXPECT_EQ(l.scaleInPlace(2.0f, data, 0), FftErrSize);
  EXPECT_EQ(l.scaleInPlace(2.0f, nullptr, 0), FftErrNullPointer);
  std::memcpy(data, special, sizeof data);
  // NaN compares unequal to both 0 and 1, so it must miss the two special cases and reach the
  // multiplication, where 2.0 turns into NaN. Only data[3] is passed, a single value.
  EXPECT_EQ(l.scaleInPlace(NAN, data + 3, 1), FftOk);
  EXPECT_TRUE(std::isnan(data[3]));
}

TEST_P(Levels, ComplexProductsRoundEveryOperation) {
  const Level& l = GetParam();
  // Short and long (past the cache-bypassing bound of 43688 values), aligned and 8 bytes off.
  for (const std::int64_t n : {std::int64_t{1}, std::int64_t{5}, std::int64_t{43700}})
    for (const int offset : {0, 1}) {
      const Signal a = RandomSignal(std::size_t(n) + 1, 1);
      const Signal b = RandomSignal(std::size_t(n) + 1, 2);
      // Two elements more than n: one for the offset and one as the guard, which sits at index n +
      // offset.
      Signal out(std::size_t(n) + 2, FftComplex{9.0f, 9.0f});
      l.complexProduct(a.data() + offset, b.data() + offset, out.data() + offset, n);
      for (std::int64_t i = 0; i < n; ++i) {
        const FftComplex x = a[std::size_t(i + offset)];
        const FftComplex y = b[std::size_t(i + offset)];
        // Both products and the subtraction round to float separately. A fused multiply-add, in
        // the kernel or in this reference, would skip one rounding and break the comparison of
        // bits, so neither side may be built to contract these expressions.
        const float re = x.re * y.re - x.im * y.im;
        const float im = x.re * y.im + x.im * y.re;
        ASSERT_EQ(Bits(out[std::size_t(i + offset)].re), Bits(re)) << n << " " << offset << " " << i;
        ASSERT_EQ(Bits(out[std::size_t(i + offset)].im), Bits(im)) << n << " " << offset << " " << i;
      }
      EXPECT_EQ(out[std::size_t(n + offset)].re, 9.0f) << "written past the end";
    }
}

// --- Split-layout butterfly stages ---

int Reverse(int k, int bits) {
  // Bit b moves to bit bits - 1 - b, so Reverse(1, 3) is 4 and Reverse(3, 3) is 6. For one bit it
  // is the identity.
  int r = 0;
  for (int b = 0; b < bits; ++b) r |= ((k >> b) & 1) << (bits - 1 - b);
  return r;
}

// Complex value j of a split-layout array.
std::complex<double> At(const std::vector<float>& a, std::int64_t j) {
  // Four real parts are followed by their four imaginary parts, eight floats to a group. Value 5
  // is lane 1 of group 1: its real part is float 9 and its imaginary part float 13.
  return {a[std::size_t(8 * (j / 4) + j % 4)], a[std::size_t(8 * (j / 4) + 4 + j % 4)]};
}

TEST_P(Levels, RadixStagesComputeTheirDefinition) {
  // Recomputes each stage in double from its formula: output q is the sum over k of a[k] times
  // e^(-2 pi i k q / radix), with a plus sign for the inverse, where a[k] is an input already
  // multiplied by its twiddle factor.
  const Level& l = GetParam();
  for (const int radix : {2, 4, 8}) {
    for (const bool inverse : {false, true}) {
      const int bits = radix == 2 ? 1 : radix == 4 ? 2 : 3;
      const std::int32_t m = 8;
      const std::int32_t blocks = 3;
      const std::size_t floats = std::size_t(2 * radix * m * blocks);
      std::vector<float> src(floats);
      // Each group of four j has radix - 1 records of 8 floats, four real and four imaginary
      // parts. Input 0 has no record because its factor is 1. Radix 4 with m = 8 needs 2 * 3 * 8 =
      // 48 floats.
      std::vector<float> twiddles(std::size_t(m / 4 * (radix - 1) * 8));
      const Signal s = RandomSignal(floats, 11 + radix);
      std::memcpy(src.data(), s.data(), floats * 4);
      // Random factors instead of roots of unity: the formula holds for any factor, and a stage
      // that took the wrong record or lane would give a clearly different sum.
      const Signal w = RandomSignal(twiddles.size(), 5);
      std::memcpy(twiddles.data(), w.data(), twiddles.size() * 4);
      std::vector<float> dst(floats, 0.0f);
      if (radix == 2) l.radix2(src.data(), dst.data(), m, blocks, twiddles.data(), inverse);
      if (radix == 4) l.radix4(src.data(), dst.data(), m, blocks, twiddles.data(), inverse);
      if (radix == 8) {
        // The stage overwrites its input, so it works on a copy and src stays available for the
        // check.
        dst = src;
        l.radix8(dst.data(), m, blocks, twiddles.data(), inverse);
      }
      const std::vector<float> in(src.begin(), src.end());
      const std::vector<float> out(dst.begin(), dst.end());
      const std::vector<float> tw(twiddles.begin(), twiddles.end());
      double worst = 0.0;
      for (std::int32_t b = 0; b < blocks; ++b)
        for (std::int32_t j = 0; j < m; ++j) {
          std::complex<double> a[8];
          for (int k = 0; k < radix; ++k) {
            const std::int64_t base = std::int64_t{b} * radix * m;
            std::complex<double> factor = 1.0;
            if (k > 0) {
              // Example for radix 4, j = 6, k = 2: group 1 starts at 24, the record of input 2
              // adds 8 and lane 2 adds 2, so the real part is float 34 and the imaginary part
              // float 38.
              const std::size_t rec = std::size_t((j / 4) * (radix - 1) * 8 + (k - 1) * 8 + j % 4);
              factor = {tw[rec], tw[rec + 4]};
              // Both directions use the same table; the inverse stage conjugates the factors
              // itself.
              if (inverse) factor = std::conj(factor);
            }
            // The inputs lie in bit-reversed order: for radix 8, input 1 is read from 4m and input
            // 3 from 6m. The outputs are compared in natural order, output q at q * m.
            a[k] = At(in, base + j + std::int64_t{Reverse(k, bits)} * m) * factor;
          }
          for (int q = 0; q < radix; ++q) {
            std::complex<double> y = 0.0;
            for (int k = 0; k < radix; ++k)
              y += a[k] * std::polar(1.0, (inverse ? 2.0 : -2.0) * M_PI * k * q / radix);
            worst = std::max(worst, std::abs(y - At(out, std::int64_t{b} * radix * m + j + std::int64_t{q} * m)));
          }
        }
      EXPECT_LT(worst, 1e-5) << "radix " << radix << (inverse ? " inverse" : " forward");
    }
  }
}

TEST_P(Levels, RadixEightUsesItsOwnRootOfOneHalf) {
  const Level& l = GetParam();
  const std::int32_t m = 4;
  std::vector<float> data(2 * 8 * m, 0.0f);
  std::vector<float> ones(7 * 8, 0.0f);
  // Seven records with real part 1 and imaginary part 0 make the twiddle multiplication change
  // nothing, so the output shows the constants of the butterfly itself.
  for (int k = 0; k < 7; ++k)
    for (int lane = 0; lane < 4; ++lane) ones[std::size_t(8 * k + lane)] = 1.0f;
  // Input 1 sits at 4m: y_q = e^(-2 pi i q / 8), y_1 = (c, -c).
  data[std::size_t(8 * (4 * m / 4))] = 1.0f;
  l.radix8(data.data(), m, 1, ones.data(), false);
  const std::vector<float> out(data.begin(), data.end());
  // This is one unit in the last place above 0x3F3504F3, the float nearest to the square root of
  // one half. A stage using the nearest value would pass the tolerance of
  // RadixStagesComputeTheirDefinition but fail here, so the constant must not be tidied up.
  EXPECT_EQ(Bits(float(At(out, m).real())), 0x3F3504F4u);
  EXPECT_EQ(Bits(float(At(out, m).imag())), 0xBF3504F4u);
}

// --- Tables and data movement ---

TEST_P(Levels, BlockedTableGivesTheFullReversal) {
  const Level& l = GetParam();
  constexpr int kWidth = 6;
  // The inner swap table's permutation of 2w-bit indices, applied by the baseline permutation.
  for (std::int32_t order = 20; order <= 24; ++order) {
    // An index is split into 6 high bits, order - 12 middle bits and 6 low bits. The outer table
    // has one entry for each middle value: 256 at order 20 and 4096 at order 24.
    const std::int32_t outer = std::int32_t{1} << (order - 2 * kWidth);
    // The outer entries come first, then the inner swap table of 1024 + 1 entries. The last 8
    // entries are room for rounding the returned end up to 32 bytes.
    std::vector<std::int32_t> table(std::size_t(outer + (1 << (2 * kWidth - 2)) + 1 + 8), -1);
    std::int32_t* end = l.blockedTable(order, kWidth, table.data());
    const auto inner = reinterpret_cast<std::uintptr_t>(table.data() + outer + (1 << (2 * kWidth - 2)) + 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(end), (inner + 31) & ~std::uintptr_t{31});
    Signal tile(std::size_t(1) << (2 * kWidth));
    // Each value carries its own index, so after the permutation tile[x] tells which 12-bit index
    // belongs at x. Indices below 4096 are exact in a float.
    for (std::size_t t = 0; t < tile.size(); ++t) tile[t] = FftComplex{float(t), 0.0f};
    FftBitReverseInPlace(tile.data(), std::int32_t(tile.size()), table.data() + outer);
    const std::int64_t lowMask = (1 << kWidth) - 1;
    for (std::int64_t e = 0; e < (std::int64_t{1} << order); ++e) {
      const std::int64_t top = e >> (order - kWidth);
      const std::int64_t mid = (e >> kWidth) & (outer - 1);
      const std::int64_t bottom = e & lowMask;
      const auto t = std::int64_t(tile[std::size_t((top << kWidth) | bottom)].re);
      // The outer entry is already shifted into the middle position. At order 20, e = 1 finds t =
      // 2048, whose high half 32 shifted by 14 gives 524288, which is bit 19. For e = 64 the
      // middle value is 1, so table[1] must be 8192, which is bit 13.
      const std::int64_t reversed = ((t >> kWidth) << (order - kWidth)) | (std::int64_t{table[std::size_t(mid)]}) |
                                    (t & lowMask);
      std::int64_t expected = 0;
      for (int b = 0; b < order; ++b) expected |= ((e >> b) & 1) << (order - 1 - b);
      ASSERT_EQ(reversed, expected) << "order " << order << " index " << e;
    }
  }
}

TEST_P(Levels, RowMoversAndLayouts) {
  const Level& l = GetParam();
  // The stride exceeds the row length by 5, which leaves a gap behind each row. Because it is odd,
  // successive rows also start at different alignments.
  const std::int32_t rows = 3, length = 16, stride = 21;
  for (const int offset : {0, 1}) {  // 16-byte and 8-byte aligned matrices
    std::vector<FftComplex> matrix(std::size_t(rows * stride + 2), FftComplex{-1.0f, -1.0f});
    const Signal s = RandomSignal(matrix.size(), 2);
    std::copy(s.begin(), s.end(), matrix.begin());
    std::vector<FftComplex> buffer(std::size_t(rows * length));
    l.gatherRows(matrix.data() + offset, buffer.data(), stride, rows, length);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < length; ++c)
        ASSERT_EQ(std::memcmp(&buffer[std::size_t(r * length + c)], &matrix[std::size_t(offset + r * stride + c)], 8), 0);
    // Back unchanged into a cleared matrix; the gaps between rows stay untouched.
    std::vector<FftComplex> back(matrix.size(), FftComplex{-1.0f, -1.0f});
    l.scatterRows(back.data() + offset, buffer.data(), stride, rows, length, 0);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < stride; ++c) {
        const std::size_t i = std::size_t(offset + r * stride + c);
        if (c < length)
          ASSERT_EQ(std::memcmp(&back[i], &matrix[i], 8), 0);
        else
          ASSERT_EQ(back[i].re, -1.0f);
      }
    // With interleave 1 each split group becomes four interleaved values.
    l.scatterRows(back.data() + offset, buffer.data(), stride, rows, length, 1);
    const auto* split = reinterpret_cast<const float*>(buffer.data());
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < length; ++c) {
        // c / 4 * 4 rounds down to the start of the group, and each complex value takes two
        // floats. For r = 1, c = 6 the group starts at float 40, so the real part is float 42 and
        // the imaginary part float 46.
        const float* group = split + 2 * (r * length + c / 4 * 4);
        const FftComplex got = back[std::size_t(offset + r * stride + c)];
        ASSERT_EQ(got.re, group[c % 4]);
        ASSERT_EQ(got.im, group[4 + c % 4]);
      }
  }
  // Separate real and imaginary rows to the split layout and back.
  std::vector<float> re(std::size_t(rows * stride)), im(re.size());
  for (std::size_t i = 0; i < re.size(); ++i) {
    // Each value names its own position, and the sign tells real from imaginary, so a misplaced
    // value cannot match.
    re[i] = float(i);
    im[i] = -float(i);
  }
  std::vector<float> split(std::size_t(2 * rows * length));
  // Starting one float in, the rows begin at floats 1, 22 and 43, which are 1, 2 and 3 past a
  // multiple of four, so three different misalignments are met in one call.
  l.gatherSplitRows(re.data() + 1, im.data() + 1, split.data(), stride, rows, length);
  const std::vector<float> flat(split.begin(), split.end());
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < length; ++c) {
      const std::complex<double> v = At(flat, r * length + c);
      ASSERT_EQ(v.real(), re[std::size_t(1 + r * stride + c)]);
      ASSERT_EQ(v.imag(), im[std::size_t(1 + r * stride + c)]);
    }
  // The sources hold whole numbers, so a place left unwritten keeps 0.5 and cannot compare equal.
  std::vector<float> re2(re.size(), 0.5f), im2(re.size(), 0.5f);
  l.scatterSplitRows(re2.data() + 1, im2.data() + 1, split.data(), stride, rows, length);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < length; ++c) {
      ASSERT_EQ(re2[std::size_t(1 + r * stride + c)], re[std::size_t(1 + r * stride + c)]);
      ASSERT_EQ(im2[std::size_t(1 + r * stride + c)], im[std::size_t(1 + r * stride + c)]);
    }
}

TEST_P(Levels, BitReversalsMoveEveryItemToItsReversedPlace) {
  const Level& l = GetParam();
  for (int order = 0; order <= 18; ++order) {
    const std::int64_t n = std::int64_t{1} << order;
    auto rev = [order](std::int64_t x) {
      std::int64_t r = 0;
      for (int b = 0; b < order; ++b) r |= ((x >> b) & 1) << (order - 1 - b);
      return r;
    };
    std::vector<std::int32_t> pairs(std::size_t(n / 4 + 16));
    // The pair routines of each level are given a table from this one builder, so they have to
    // read the same table format.
    FftBuildBitReverseTable(order, pairs.data());
    // The extra entry keeps the table from being empty when n is below 16, where the loop writes
    // nothing and entry 0 stays 0.
    std::vector<std::int32_t> quarter(std::size_t(n / 16 + 1));
    // Quarter entries: twice rev_(m-2)(k), which for k below n/16 is 4 rev_(m-4)(k).
    for (std::int64_t k = 0; k < n / 16; ++k) {
      std::int64_t r = 0;
      for (int b = 0; b < order - 2; ++b) r |= ((k >> b) & 1) << (order - 3 - b);
      // At order 6 there are four entries: k = 1 reverses in 4 bits to 8 and is stored as 16, k =
      // 2 gives 8 and k = 3 gives 24.
      quarter[std::size_t(k)] = std::int32_t(2 * r);
    }
    Signal complexes(static_cast<std::size_t>(n));
    std::vector<float> floats(static_cast<std::size_t>(n));
    for (std::int64_t x = 0; x < n; ++x) {
      // The largest index, 2^18 - 1, is still exact in a float, so plain equality identifies each
      // item.
      complexes[std::size_t(x)] = FftComplex{float(x), -float(x)};
      floats[std::size_t(x)] = float(x);
    }
    auto checkFloats = [&](const std::vector<float>& out, const char* what) {
      // Bit reversal is one-to-one, so running x over all items checks each output place exactly
      // once.
      for (std::int64_t x = 0; x < n; ++x)
        ASSERT_EQ(out[std::size_t(rev(x))], float(x)) << what << " order " << order << " item " << x;
    };
    Signal c = complexes;
    l.pairsC32(c.data(), n, pairs.data());
    for (std::int64_t x = 0; x < n; ++x) ASSERT_EQ(c[std::size_t(rev(x))].im, -float(x)) << order;
    Signal cc(static_cast<std::size_t>(n));
    l.pairsCopyC32(complexes.data(), cc.data(), n, pairs.data());
    EXPECT_TRUE(BitwiseEqual(cc, c)) << order;
    std::vector<float> f(static_cast<std::size_t>(n));
    l.pairsCopyF32(floats.data(), f.data(), n, pairs.data());
    checkFloats(f, "pair copy");
    if (order >= 3) {  // the quarter forms take 8 items or 16 and more
      std::vector<float> q = floats;
      l.quarterInPlaceF32(q.data(), n, quarter.data());
      checkFloats(q, "quarter in place");
      std::vector<float> qc(static_cast<std::size_t>(n));
      l.quarterCopyF32(floats.data(), qc.data(), n, quarter.data());
      checkFloats(qc, "quarter copy");
    }
  }
}

// A played GenuineIntel processor whose leaf 2 reports the 512 KiB descriptor 0x43, or another vendor.
bool playIntel = true;
// The reader is a plain function and cannot carry state, so the vendor comes from the global
// playIntel. Leaves other than 0 and 2 read as zeros.
void PlayedCpuid(CpuidRecord* r, std::uint32_t leaf, std::uint32_t) {
  *r = CpuidRecord{};
  if (leaf == 0) {
    const char* vendor = playIntel ? "GenuineIntel" : "AuthenticAMD";
    // Announces 2 as the highest leaf, so that a caller who checks the limit may go on to ask for
    // leaf 2.
    r->eax = 2;
    std::memcpy(&r->ebx, vendor, 4);
    // The cpuid instruction returns the vendor text in the order ebx, edx, ecx, so the middle four
    // letters belong in edx.
    std::memcpy(&r->edx, vendor + 4, 4);
    std::memcpy(&r->ecx, vendor + 8, 4);
  } else if (leaf == 2) {
    r->eax = 0x00000001u;
    r->edx = 0x00000043u;
  }
}

TEST_P(Levels, CopiesEqualMemcpyAndStreamOnlyOnIntel) {
  const Level& l = GetParam();
  std::vector<unsigned char> dst(std::size_t(1) << 21), src(dst.size());
  // i * 131 alone would repeat every 256 bytes. The i >> 9 term changes the pattern every 512
  // bytes, so a block taken from 512 bytes too far on is noticed.
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
  unsigned char* s0 = AlignUp32(src.data());
  unsigned char* d0 = AlignUp32(dst.data());

  // Here a size of 0 is an error, reported after the pointer checks. blockCopy below accepts 0 and
  // copies nothing.
  EXPECT_EQ(l.copyBytes(s0, d0, 0), FftErrSize);
  EXPECT_EQ(l.copyBytes(nullptr, d0, 0), FftErrNullPointer);
  EXPECT_EQ(l.copyBytes(s0, nullptr, 5), FftErrNullPointer);

  // The bound is the played cache size of 512 KiB for the first level and twice that for the
  // others.
  const std::int64_t threshold = l.level == LevelSse3 ? 524288 : 1048576;
  for (const bool intel : {true, false}) {
    playIntel = intel;
    SetCpuidReaderForTesting(PlayedCpuid);
    // At the threshold with an aligned destination: streams on the played Intel processor only.
    EXPECT_EQ(l.blockCopyStreams(s0, d0, threshold), intel);
    // One byte below the bound is already too short, which makes the bound inclusive.
    EXPECT_FALSE(l.blockCopyStreams(s0, d0, threshold - 1));
    // A destination that needed aligning, with the source aligned afterwards, never streams.
    EXPECT_FALSE(l.blockCopyStreams(s0 + 3, d0 + 3, threshold));
    // A misaligned source does not prevent streaming as long as the destination is aligned from
    // the start.
    EXPECT_EQ(l.blockCopyStreams(s0 + 1, d0, threshold), intel);
    for (const std::int64_t size : {std::int64_t{0}, std::int64_t{1}, std::int64_t{7}, std::int64_t{63},
                                    std::int64_t{64}, std::int64_t{1000}, std::int64_t{524287},
                                    std::int64_t{524288}, std::int64_t{524288 + 77}, std::int64_t{1048575},
                                    std::int64_t{1048576}, std::int64_t{1048576 + 33}})
      for (const int so : {0, 1, 8})
        for (const int dof : {0, 5, 8}) {
          // Refilled for each combination, since the previous copy has overwritten the guard bytes
          // on both sides.
          std::memset(dst.data(), 0xEE, dst.size());
          unsigned char* d = d0 + dof;
          // Like memcpy, the routine returns the destination it was given.
          EXPECT_EQ(l.blockCopy(s0 + so, d, size), d);
          ASSERT_EQ(std::memcmp(d, s0 + so, std::size_t(size)), 0) << size << " " << so << " " << dof;
          ASSERT_EQ(d[size], 0xEE) << "written past the end";
          // At offset 0 the byte before d may lie outside the vector, namely when AlignUp32 had
          // nothing to skip.
          if (dof > 0) {
            ASSERT_EQ(d[-1], 0xEE) << "written before the start";
          }
        }
  }
}

// The played processor again, counting its reads.
int playedReads = 0;
void CountedCpuid(CpuidRecord* r, std::uint32_t leaf, std::uint32_t subleaf) {
  ++playedReads;
  PlayedCpuid(r, leaf, subleaf);
}

TEST_P(Levels, CopyReadsTheCacheSizeOncePerInstalledReader) {
  const Level& l = GetParam();
  std::vector<unsigned char> srcBuffer(64), dstBuffer(64);
  unsigned char* src = AlignUp32(srcBuffer.data());
  unsigned char* dst = AlignUp32(dstBuffer.data());
  const std::int64_t threshold = l.level == LevelSse3 ? 524288 : 1048576;
  // Going back to the first vendor at the end shows that each installation drops the earlier
  // answer; a result kept from the other vendor would be wrong in the second and third rounds.
  for (const bool intel : {true, false, true}) {
    playIntel = intel;
    SetCpuidReaderForTesting(CountedCpuid);  // the same reader again still asks anew
    playedReads = 0;
    EXPECT_EQ(l.blockCopyStreams(src, dst, threshold), intel);
    // The number of reads for one answer is left open; what counts is that the first question
    // after an installation reaches the reader and that the next three do not.
    EXPECT_GT(playedReads, 0);
    playedReads = 0;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(l.blockCopyStreams(src, dst, threshold), intel);
    EXPECT_EQ(playedReads, 0) << "asked the processor again";
  }
}

// --- Kernels of orders 0 to 5 ---

FftKernel KernelOf(int level, bool inverse, bool scaled, int order) {
  return FftKernelEntry(level, inverse, scaled, order);
}

Signal RunKernel(FftKernel k, const Signal& in, float scale, std::size_t floatOffset = 0, bool inPlace = false) {
  const std::size_t n = in.size();
  // The output buffer is filled with a recognisable pair, so a kernel that writes a value past n
  // is caught by the check behind the call.
  std::vector<FftComplex> buffer(2 * n + 4, FftComplex{123.0f, 456.0f});
  std::vector<FftComplex> source(n + 2);
  // Offsets in whole samples from a 16-byte boundary: 0 or 1 (8 bytes).
  FftComplex* src = source.data() + floatOffset;
  // The kernel works on this copy, so the caller's signal survives an in-place run and can be used
  // again.
  std::copy(in.begin(), in.end(), src);
  FftComplex* dst = inPlace ? src : buffer.data() + floatOffset;
  k(src, dst, scale);
  // Left out in place, where dst lies in source, which was not filled with the guard values.
  if (!inPlace) {
    EXPECT_EQ(dst[n].re, 123.0f) << "written past the end";
    EXPECT_EQ(dst[n].im, 456.0f) << "written past the end";
  }
  return Signal(dst, dst + n);
}

Signal Conjugated(Signal s) {
  for (auto& v : s) v.im = -v.im;
  return s;
}

TEST_P(Levels, KernelsImpulsesAndReferences) {
  const Level& l = GetParam();
  for (int order = 0; order <= 5; ++order) {
    const std::size_t n = std::size_t(1) << order;
    Signal impulse(n, FftComplex{0.0f, 0.0f});
    // An impulse at index 1 turns the output into the roots of unity themselves, which shows both
    // direction and order: forward with n = 4 gives 1, -i, -1, i. At index 0 it would give only
    // ones. A single point has no index 1, so the check below is skipped for n = 1.
    if (n > 1) impulse[1] = FftComplex{1.0f, 0.0f};
    for (const bool inverse : {false, true}) {
      const Signal out = RunKernel(KernelOf(l.level, inverse, false, order), impulse, 1.0f);
      for (std::size_t k = 0; k < n && n > 1; ++k) {
        const double angle = (inverse ? 2.0 : -2.0) * M_PI * double(k) / double(n);
        EXPECT_NEAR(out[k].re, std::cos(angle), 1e-6) << order << " " << k;
        EXPECT_NEAR(out[k].im, std::sin(angle), 1e-6) << order << " " << k;
      }
      const Signal x = RandomSignal(n, unsigned(order));
      const auto reference = ffttest::FftwTransforms(x);
      EXPECT_LT(ffttest::RelativeRms(RunKernel(KernelOf(l.level, inverse, false, order), x, 1.0f),
                                     inverse ? reference.inverse : reference.forward),
                ffttest::FftTolerance(order));
    }
  }
}

TEST_P(Levels, KernelsAreBitExactAcrossDirectionsScalesLayoutsAndLevels) {
  const Level& l = GetParam();
  for (int order = 0; order <= 5; ++order) {
    const std::size_t n = std::size_t(1) << order;
    const Signal x = RandomSignal(n, 40u + unsigned(order));
    for (const bool inverse : {false, true}) {
      // The yardstick for the comparisons below. They are exact, so the variants must do the same
      // roundings and not merely come close.
      const Signal plain = RunKernel(KernelOf(l.level, inverse, false, order), x, 1.0f);
      // The inverse is the forward transform's mirror.
      const Signal mirrored =
          Conjugated(RunKernel(KernelOf(l.level, !inverse, false, order), Conjugated(x), 1.0f));
      EXPECT_TRUE(BitwiseEqual(plain, mirrored)) << "order " << order;
      // Scaled = unscaled times the scale, part by part.
      const float scale = 1.0f / 3.0f;
      // Only holds if the scaled kernel multiplies each finished part once. Folding the scale into
      // earlier factors would round differently, as 1/3 is not exact in a float.
      EXPECT_TRUE(BitwiseEqual(RunKernel(KernelOf(l.level, inverse, true, order), x, scale), ffttest::Scaled(plain, scale)))
          << "order " << order;
      // 8 bytes past a 16-byte boundary, and in place.
      EXPECT_TRUE(BitwiseEqual(RunKernel(KernelOf(l.level, inverse, false, order), x, 1.0f, 1), plain));
      EXPECT_TRUE(BitwiseEqual(RunKernel(KernelOf(l.level, inverse, false, order), x, 1.0f, 1, true), plain));
      // Every level computes the same bits.
      for (const Level& other : kLevels)
        EXPECT_TRUE(BitwiseEqual(RunKernel(KernelOf(other.level, inverse, false, order), x, 1.0f), plain))
            << l.name << " against " << other.name << " order " << order;
    }
  }
}

TEST_P(Levels, DftTableHoldsTheLevelsPowerOfTwoKernels) {
  const Level& l = GetParam();
  for (const int length : {1, 2, 4, 8, 16}) {
    const Signal x = RandomSignal(std::size_t(length), 9);
    // The DFT table is asked by length and the FFT table by order, so the order is searched first:
    // length 16 gives 4.
    int order = 0;
    while ((1 << order) < length) ++order;
    for (const bool inverse : {false, true})
      for (const bool scaled : {false, true})
        EXPECT_TRUE(BitwiseEqual(RunKernel(DftKernelEntry(l.level, inverse, scaled, length), x, 0.25f),
                                 RunKernel(KernelOf(l.level, inverse, scaled, order), x, 0.25f)))
            << length;
  }
}

// --- The 2D entries of the level ---

TEST_P(Levels, TwoDimensionalBuildMatchesTheBaseline) {
  const Level& l = GetParam();
  struct Size {
    bool fft;
    std::int32_t x;  // order or width
    std::int32_t y;
  };
  // The sizes include single points, single rows and columns and odd lengths, up to an FFT of 2048
  // x 2048 values.
  const Size kSizes[] = {{true, 0, 0},  {true, 0, 3},  {true, 3, 0},  {true, 1, 4},  {true, 2, 2},
                         {true, 3, 5},  {true, 5, 3},  {true, 11, 11}, {false, 1, 1}, {false, 1, 6},
                         {false, 2, 5}, {false, 3, 7}, {false, 4, 4}, {false, 5, 3}, {false, 8, 9},
                         {false, 9, 1}, {false, 9, 2}};
  for (const Size& size : kSizes) {
    const std::int64_t w = size.fft ? std::int64_t{1} << size.x : size.x;
    const std::int64_t h = size.fft ? std::int64_t{1} << size.y : size.y;
    const Signal image = RandomSignal(std::size_t(w * h), unsigned(w + 7 * h));
    Signal results[2][2];  // [baseline, level][forward, inverse]
    for (int pass = 0; pass < 2; ++pass) {
      // A return of 0 means the type was accepted. The level has to be set before the spec is
      // made, because a spec belongs to the level it was made at.
      ASSERT_EQ(InitDispatchLevelForCpuType(pass == 0 ? 0 : l.cpuType), 0);
      ASSERT_EQ(ProcessorLevel, pass == 0 ? LevelBaseline : l.level);
      Fft2DSpec* spec = nullptr;
      const FftStatus made = size.fft ? Fft2DInitSpec(&spec, size.x, size.y, FftNormNone, 0)
                                      : Dft2DInitSpec(&spec, FftSize{size.x, size.y}, FftNormNone, 0);
      ASSERT_EQ(made, FftOk);
      for (int dir = 0; dir < 2; ++dir) {
        Signal data = image;
        // The step is counted in bytes, 8 for each complex value; a width of 2048 gives 16384.
        const std::int32_t step = std::int32_t(8 * w);
        const FftStatus status =
            size.fft ? (dir == 0 ? Fft2DForward : Fft2DInverse)(data.data(), step, data.data(), step, spec, nullptr)
                     : (dir == 0 ? Dft2DForward : Dft2DInverse)(data.data(), step, data.data(), step, spec, nullptr);
        ASSERT_EQ(status, FftOk);
        results[pass][dir] = data;
      }
      // Used at another level, the spec is refused.
      ASSERT_EQ(InitDispatchLevelForCpuType(pass == 0 ? l.cpuType : 0), 0);
      Signal data = image;
      // A step of 8 bytes is too short for rows wider than one value, yet the mismatch of the spec
      // is still the status expected.
      EXPECT_EQ(size.fft ? Fft2DForward(data.data(), 8, data.data(), 8, spec, nullptr)
                         : Dft2DForward(data.data(), 8, data.data(), 8, spec, nullptr),
                FftErrSpecKind);
      // The refused call must leave the spec allocated, because it is freed for real once its own
      // level is back.
      EXPECT_EQ(size.fft ? Fft2DFreeSpec(spec) : Dft2DFreeSpec(spec), FftErrSpecKind);
      ASSERT_EQ(InitDispatchLevelForCpuType(pass == 0 ? 0 : l.cpuType), 0);
      EXPECT_EQ(size.fft ? Fft2DFreeSpec(spec) : Dft2DFreeSpec(spec), FftOk);
    }
    // The FFT and DFT rows run the level's own transforms and kernels.
    const double tolerance = size.fft ? 2 * ffttest::FftTolerance(size.x + size.y) : 2e-6;
    for (int dir = 0; dir < 2; ++dir)
      EXPECT_LT(ffttest::RelativeRms(results[1][dir], results[0][dir]), tolerance)
          << (size.fft ? "FFT " : "DFT ") << w << " x " << h << (dir == 0 ? " forward" : " inverse");
  }
}

}  // namespace fftleveltest
