// Orders 23 to 27 of the power-of-two FFT (two-level splits; up to 2^27 samples, gigabytes of memory):
// the plan fits its reported sizes, the forward transform matches FFTW, in place equals out of place,
// and the inverse with 1/N scaling returns the input. Also the longest chirp-z DFT.
#include <gtest/gtest.h>

#include "fft/DftSpec1D.h"
#include "fft/FftSpec1D.h"
#include "fft/tests/FftTestSupport.h"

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

// 2^26 - 1 is the longest chirp-z length: its convolution runs on the 2^27-point FFT.
TEST(DftLongest, ChirpOverTheLargestFft) {
  constexpr std::int32_t n = (1 << 26) - 1;
  DftSpec1D* spec = nullptr;
  ASSERT_EQ(DftInitSpec1DBaseline(&spec, n, FftNormNone, 0), FftOk);
  ASSERT_NE(spec->subDftSpec, nullptr);
  EXPECT_EQ(spec->paddedLength, 1 << 27);
  EXPECT_EQ(spec->subDftSpec->usesFft, 1);
  const Signal in = RandomSignal(n, 77);
  Signal out(n);
  ASSERT_EQ(DftForward1DBaseline(in.data(), out.data(), spec, nullptr), FftOk);
  EXPECT_LT(RelativeRms(out, FftwTransform(in, true)), 2e-6);
  EXPECT_EQ(DftFreeSpec1DBaseline(spec), FftOk);
}

}  // namespace
