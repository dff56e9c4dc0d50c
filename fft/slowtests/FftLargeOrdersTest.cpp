// Orders 23 to 27 of the power-of-two FFT (two-level splits; up to 2^27 samples, gigabytes of memory):
// the plan fits its reported sizes, the forward transform matches FFTW, in place equals out of place,
// and the inverse with 1/N scaling returns the input. Also the longest chirp-z DFT.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "fft/DftSpec1D.h"
#include "fft/FftCpu.h"
#include "fft/FftLevel.h"
#include "fft/FftSpec1D.h"
#include "fft/tests/FftTestSupport.h"
#include "platform/testsupport/References.h"

using namespace fft;
using namespace ffttest;

namespace {

class FftLargeOrders : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(FftLargeOrders, PlanFitsItsSizes) { CheckLargePlan(GetParam()); }

TEST_P(FftLargeOrders, MatchesFftwAndRoundTrips) {
  const std::int32_t order = GetParam();
  const std::size_t n = std::size_t{1} << order;
  FftSpec1D* spec = nullptr;
  ASSERT_EQ(FftInitSpec1DBaseline(&spec, order, FftNormInverse, 0), FftOk);
  const Signal in = RandomSignal(n, 500 + order);

  Signal out(n);
  ASSERT_EQ(FftForward1DBaseline(in.data(), out.data(), spec, nullptr), FftOk);
  EXPECT_LT(RelativeRms(out, FftwTransform(in, true)), FftTolerance(order));

  Signal inPlace = in;
  ASSERT_EQ(FftForward1DBaseline(inPlace.data(), inPlace.data(), spec, nullptr), FftOk);
  EXPECT_TRUE(BitwiseEqual(inPlace, out));
  inPlace = Signal();

  ASSERT_EQ(FftInverse1DBaseline(out.data(), out.data(), spec, nullptr), FftOk);
  EXPECT_LT(RelativeRms(out, in), FftTolerance(order));
  EXPECT_EQ(FftFreeSpec1DBaseline(spec), FftOk);
}

INSTANTIATE_TEST_SUITE_P(Orders, FftLargeOrders, ::testing::Range(23, 28));

// The same orders at levels 1 to 3: FFTW within the tolerance, in place equal to out of place, the
// inverse the mirror of the forward transform, levels 1 and 2 alike where their leaves are (orders 24
// and 26), level 2 alike with the baseline nowhere but close everywhere.
struct Level {
  const char* name;
  std::uint64_t feature;
  FftStatus (*init)(FftSpec1D**, std::int32_t, FftNorm, std::int32_t);
  FftStatus (*release)(FftSpec1D*);
  FftStatus (*forward)(const FftComplex*, FftComplex*, const FftSpec1D*, void*);
  FftStatus (*inverse)(const FftComplex*, FftComplex*, const FftSpec1D*, void*);
};
#define FFT_SLOW_LEVEL(ns, bit) \
  Level { #ns, bit, ns::FftInitSpec1D, ns::FftFreeSpec1D, ns::FftForward1D, ns::FftInverse1D }
const Level kLevels[] = {FFT_SLOW_LEVEL(sse3, CpuSse3), FFT_SLOW_LEVEL(ssse3, CpuSsse3),
                         FFT_SLOW_LEVEL(sse4, CpuSse41), FFT_SLOW_LEVEL(avx, CpuAvx)};
#undef FFT_SLOW_LEVEL

bool HaveLevels() {
  for (const Level& l : kLevels)
    if (!ORVTEST_HAVE_REFERENCE(ProcessorHas(l.feature), std::string("a processor with level ") + l.name))
      return false;
  return true;
}

TEST_P(FftLargeOrders, LevelsMatchFftwOnEveryPath) {
  if (!HaveLevels()) return;
  const std::int32_t order = GetParam();
  const std::size_t n = std::size_t{1} << order;
  const Signal in = RandomSignal(n, 700 + order);
  Signal firstLevel;
  {
    const Signal reference = FftwTransform(in, true);
    for (const Level& l : kLevels) {
      FftSpec1D* spec = nullptr;
      ASSERT_EQ(l.init(&spec, order, FftNormNone, 0), FftOk);
      Signal out(n);
      ASSERT_EQ(l.forward(in.data(), out.data(), spec, nullptr), FftOk);
      EXPECT_LT(RelativeRms(out, reference), FftTolerance(order)) << l.name;
      if (&l == &kLevels[0]) {
        // Level 1 nests from order 25 (rows of order 17 and more split once more).
        EXPECT_EQ(spec->columnTwiddles[1] != nullptr, order >= 25);
      }
      if (&l == &kLevels[0] && (order == 24 || order == 26)) {
        firstLevel = out;
      } else if (&l == &kLevels[1] && (order == 24 || order == 26)) {
        EXPECT_TRUE(BitwiseEqual(out, firstLevel)) << "levels 1 and 2";
      }
      Signal data = in;
      ASSERT_EQ(l.forward(data.data(), data.data(), spec, nullptr), FftOk);
      EXPECT_TRUE(BitwiseEqual(data, out)) << l.name << " in place";
      if (&l == &kLevels[1] || &l == &kLevels[3]) {
        // Conjugated input through the inverse gives the conjugated forward result.
        for (std::size_t k = 0; k < n; ++k) data[k] = FftComplex{in[k].re, -in[k].im};
        ASSERT_EQ(l.inverse(data.data(), data.data(), spec, nullptr), FftOk);
        // Equal values: an exact cancellation gives +0 in both directions, so a zero may differ in sign.
        std::size_t differing = 0;
        for (std::size_t k = 0; k < n; ++k)
          if (data[k].re != out[k].re || -data[k].im != out[k].im) ++differing;
        EXPECT_EQ(differing, 0u) << l.name << " mirror";
        // Order 25 runs 256 leaves of order 17 without a nested split; 26 and 27 nest once.
        EXPECT_EQ(spec->columnTwiddles[1] != nullptr, order >= 26);
      }
      EXPECT_EQ(l.release(spec), FftOk);
    }
  }
}

// Level 4 splits order 26 into columns of 2^8 over rows of order 18, which split once more: the
// rows' column factors equal those of an order-18 spec bit for bit, though built from another sine
// table.
TEST(FftLargeOrderPlans, DepthOneOfOrder26IsTheOrder18Table) {
  if (!ORVTEST_HAVE_REFERENCE(ProcessorHas(CpuAvx), "a processor with level 4")) return;
  FftSpec1D* big = nullptr;
  FftSpec1D* small = nullptr;
  ASSERT_EQ(avx::FftInitSpec1DAvx(&big, 26, FftNormNone, 0), FftOk);
  ASSERT_EQ(avx::FftInitSpec1DAvx(&small, 18, FftNormNone, 0), FftOk);
  ASSERT_NE(big->columnTwiddles[1], nullptr);
  EXPECT_EQ(std::memcmp(big->columnTwiddles[1], small->columnTwiddles[0], 8u << 18), 0);
  EXPECT_EQ(avx::FftFreeSpec1D(big), FftOk);
  EXPECT_EQ(avx::FftFreeSpec1D(small), FftOk);
}

// 2^26 - 1 is the longest chirp-z length: its convolution runs on the 2^27-point FFT, at the
// baseline and at levels 2 and 3 (which give the same bits).
TEST(DftLongest, ChirpOverTheLargestFft) {
  struct Entries {
    std::int32_t level;
    FftStatus (*init)(DftSpec1D**, std::int32_t, FftNorm, std::int32_t);
    FftStatus (*forward)(const FftComplex*, FftComplex*, const DftSpec1D*, void*);
    FftStatus (*release)(DftSpec1D*);
  };
  const Entries levels[] = {{LevelBaseline, DftInitSpec1DBaseline, DftForward1DBaseline, DftFreeSpec1DBaseline},
                            {LevelSsse3, ssse3::DftInitSpec1D, ssse3::DftForward1D, ssse3::DftFreeSpec1D},
                            {LevelSse4, sse4::DftInitSpec1D, sse4::DftForward1D, sse4::DftFreeSpec1D}};
  constexpr std::int32_t n = (1 << 26) - 1;
  const Signal in = RandomSignal(n, 77);
  const Signal reference = FftwTransform(in, true);
  Signal levelTwo;
  for (const Entries& l : levels) {
    if (l.level == LevelSsse3 && !ORVTEST_HAVE_REFERENCE(ProcessorHas(CpuSsse3), "a processor with level 2")) continue;
    if (l.level == LevelSse4 && !ORVTEST_HAVE_REFERENCE(ProcessorHas(CpuSse41), "a processor with level 3")) continue;
    SCOPED_TRACE("level " + std::to_string(l.level));
    DftSpec1D* spec = nullptr;
    ASSERT_EQ(l.init(&spec, n, FftNormNone, 0), FftOk);
    ASSERT_NE(spec->subDftSpec, nullptr);
    EXPECT_EQ(spec->paddedLength, 1 << 27);
    EXPECT_EQ(spec->subDftSpec->usesFft, 1);
    Signal out(n);
    ASSERT_EQ(l.forward(in.data(), out.data(), spec, nullptr), FftOk);
    EXPECT_LT(RelativeRms(out, reference), 2e-6);
    EXPECT_EQ(l.release(spec), FftOk);
    if (l.level == LevelSsse3) levelTwo = std::move(out);
    if (l.level == LevelSse4) {
      EXPECT_TRUE(BitwiseEqual(out, levelTwo));
    }
  }
}

}  // namespace
