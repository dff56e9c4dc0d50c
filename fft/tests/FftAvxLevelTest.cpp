// Level 4 (AVX) of the power-of-two FFT under its own names: its tables and pass plans, sizes, small
// kernels, scaling, swap lists, planar kernels and the engine's choice of the level. The transforms
// of every order run in FftPow2LevelTest beside the other levels.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FftTestSupport.h"
#include "fft/FftCpu.h"
#include "fft/FftDispatch.h"
#include "fft/FftEngine.h"
#include "fft/FftKernels.h"
#include "fft/FftLevel.h"
#include "fft/FftSpec1D.h"
#include "fft/FftTables.h"
#include "platform/testsupport/References.h"

namespace fftavxtest {

using namespace fft;
using namespace fft::avx;
using ffttest::BitwiseEqual;
using ffttest::RandomSignal;
using ffttest::Signal;

bool HaveAvx() {
  // Both must hold, since AVX code also needs the operating system to save the wide registers,
  // which the processor's feature bit alone does not tell. The tests that ask for AVX return at
  // once when this is false.
  return ORVTEST_HAVE_REFERENCE(ffttest::ProcessorHas(CpuAvx) && IsAvxUsable() == 1, "a processor with AVX");
}

template <class T>
T* Align32(T* p) {
  // Rounds up to a multiple of 32 by adding 31 and clearing the low five bits: 0x1008 becomes
  // 0x1020. The address can only move up, so callers allocate spare elements behind the ones they
  // use.
  return reinterpret_cast<T*>((reinterpret_cast<std::uintptr_t>(p) + 31) & ~std::uintptr_t{31});
}

// Lets -0 and NaN be compared exactly: == takes -0 for 0 and holds no NaN equal to itself.
std::uint32_t Bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A spec built into vectors of the reported sizes.
struct BufferSpec {
  // The vectors own the memory that made is built in, so made is good only while this object lives
  // and needs no free call.
  std::vector<unsigned char> spec;
  std::vector<unsigned char> init;
  FftSpec1D* made = nullptr;
  BufferSpec(std::int32_t order, FftNorm flag) {
    std::int32_t specBytes = 0, initBytes = 0, workBytes = 0;
    EXPECT_EQ(FftGetSize1DAvx(order, flag, 0, &specBytes, &initBytes, &workBytes), FftOk);
    spec.assign(std::size_t(specBytes), 0);
    // One byte more keeps this vector from being empty when initBytes is 0; data() of an empty
    // vector may be null.
    init.assign(std::size_t(initBytes) + 1, 0);
    EXPECT_EQ(FftInit1DAvx(&made, order, flag, 0, spec.data(), init.data()), FftOk);
  }
};

TEST(AvxTables, OrderSixIndexAndPassTables) {
  if (!HaveAvx()) return;
  BufferSpec s(6, FftNormNone);
  // Entry i is the four bits of i reversed and then doubled: 3 is 0011, reversed 1100 or 12,
  // doubled 24. A 0 follows the 16 entries.
  const std::int32_t expected[17] = {0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30, 0};
  for (int i = 0; i < 17; ++i) EXPECT_EQ(s.made->bitReverseTable[i], expected[i]) << i;
  // 60 complex factors: 3 of pass 2 and 3 x 16 of the final radix-4 pass, no -0 among them.
  std::vector<float> table(256, -1234.5f);
  const float* end = FftBuildPassTwiddlesAvx(6, FftSineTable1024, 10, table.data());
  // end may lie beyond the last factor, so the real extent is found below as the last float that
  // lost its marker: 2 x 3 x 4 + 2 x 3 x 16 = 120.
  EXPECT_GE(end, table.data() + 120);
  std::size_t written = 0;
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] != -1234.5f) written = i + 1;
  EXPECT_EQ(written, 120u);
  for (std::size_t i = 0; i < written; ++i) EXPECT_FALSE(table[i] == 0.0f && std::signbit(table[i])) << i;
  EXPECT_EQ(std::memcmp(s.made->radixTwiddles, table.data(), 120 * 4), 0);
}

TEST(AvxTables, FixedSineTableIsTheBuiltOrderTenTable) {
  std::vector<float> built(512, 0.0f);
  FftBuildSineTable(10, built.data());
  // Index 256 is included: a quarter of 1024 steps has 257 points when both ends count.
  for (int i = 0; i <= 256; ++i) ASSERT_EQ(Bits(built[std::size_t(i)]), Bits(FftSineTable1024[i])) << i;
}

// The radices of an order's passes after the first, read back from its pass table: a pass of
// radix r over spans s starts with the factor e^(-2 pi i / (r s)) in lane 1 of its first record
// (records of four factors in the second pass, of eight after it).
std::vector<int> PlanOfTable(std::int32_t order) {
  const std::int64_t n = std::int64_t{1} << order;
  std::vector<float> sine(std::size_t(n), 0.0f);
  // Up to order 10 the fixed table serves. A longer transform needs finer steps, so a table of its
  // own order is built.
  const float* table = FftSineTable1024;
  std::int32_t sineOrder = 10;
  if (order > 10) {
    FftBuildSineTable(order, sine.data());
    table = sine.data();
    sineOrder = order;
  }
  // The passes take 2 x (n - 4) floats in all, 120 for order 6, so this leaves room to spare.
  std::vector<float> twiddles(std::size_t(2 * n) + 64, 0.0f);
  FftBuildPassTwiddlesAvx(order, table, sineOrder, twiddles.data());
  std::vector<int> plan;
  std::int64_t at = 0;
  // The first pass has radix 4 and no factors in the table, so reading starts with spans of 4.
  std::int64_t span = 4;
  while (span < n) {
    int radix = 0;
    const std::int64_t lanes = span == 4 ? 4 : 8;
    for (int r : {4, 8}) {
      const double angle = -2.0 * std::numbers::pi / double(r * span);
      // Cosines come first in a record, sines lanes floats later. For radix 4 over span 4 the
      // angle is -2 pi / 16, so lane 1 must hold about 0.9239 and -0.3827. Over long spans the
      // cosines of both radices are nearly 1, and only the sine tells them apart.
      if (std::abs(twiddles[std::size_t(at + 1)] - float(std::cos(angle))) < 1e-6f &&
          std::abs(twiddles[std::size_t(at + lanes + 1)] - float(std::sin(angle))) < 1e-6f)
        radix = r;
    }
    // Without this an unmatched factor would set span to 0 and the loop would never end. The empty
    // plan makes the caller's comparison fail instead.
    if (radix == 0) return {};
    plan.push_back(radix);
    // Each of the span positions has radix - 1 factors of two floats: 24 floats for radix 4 over
    // span 4.
    at += 2 * (radix - 1) * span;
    span *= radix;
  }
  return plan;
}

TEST(AvxTables, PassPlansOfTheOrders) {
  if (!HaveAvx()) return;
  // Four times the product of a plan is 2^order: order 11 is 4 x 4 x 8 x 4 x 4 = 2048. After two
  // radix-4 passes the other order - 4 bits go to radix-8 passes, closed by one radix-4 pass if 2
  // bits are left or by two if 4 are.
  const struct {
    std::int32_t order;
    std::vector<int> plan;  // after the first radix-4 pass
  } kCases[] = {{6, {4, 4}},          {7, {4, 8}},          {8, {4, 4, 4}},          {9, {4, 8, 4}},
                {10, {4, 8, 8}},      {11, {4, 8, 4, 4}},   {12, {4, 8, 8, 4}},      {13, {4, 8, 8, 8}},
                {14, {4, 8, 8, 4, 4}}, {15, {4, 8, 8, 8, 4}}, {16, {4, 8, 8, 8, 8}}, {17, {4, 8, 8, 8, 4, 4}}};
  for (const auto& c : kCases) EXPECT_EQ(PlanOfTable(c.order), c.plan) << "order " << c.order;
}

TEST(AvxTables, SizesOfOrder18AndStatuses) {
  if (!HaveAvx()) return;
  const std::int32_t n = 1 << 18, m = 1 << 14;
  std::int32_t spec = 0, init = 0, work = 0;
  ASSERT_EQ(FftGetSize1DAvx(18, FftNormNone, 0, &spec, &init, &work), FftOk);
  // With n = 262144 and m = 16384 this is 2490624 bytes; the init buffer takes 262208 and the work
  // buffer 131104.
  EXPECT_EQ(spec, 9 * n + 8 * m + 256);
  EXPECT_EQ(init, n + 64);
  EXPECT_EQ(work, 8 * m + 32);
  for (std::int32_t order : {-1, 28, 29, 30, 31})
    EXPECT_EQ(FftGetSize1DAvx(order, FftNormNone, 0, &spec, &init, &work), FftErrOrder) << order;
  EXPECT_EQ(FftGetSize1DAvx(8, 0, 0, &spec, &init, &work), FftErrFlag);
  EXPECT_EQ(FftGetSize1DAvx(8, FftNormNone, 0, &spec, nullptr, &work), FftErrNullPointer);
  // A level-3 spec is refused.
  FftSpec1D* other = nullptr;
  // This spec is valid for its own level, so the refusal comes from the level it was made for. The
  // sse4 level also frees it in the end.
  ASSERT_EQ(sse4::FftInitSpec1D(&other, 8, FftNormNone, 0), FftOk);
  Signal data = RandomSignal(256, 5);
  EXPECT_EQ(FftForward1DAvx(data.data(), data.data(), other, nullptr), FftErrSpecKind);
  EXPECT_EQ(FftInverse1DAvx(data.data(), data.data(), other, nullptr), FftErrSpecKind);
  EXPECT_EQ(sse4::FftFreeSpec1D(other), FftOk);
}

// --- The pass engine ---

// In place, into a 32-byte aligned or an 8-byte aligned destination, and from a 4-byte aligned
// source: the same bits, the source unchanged.
TEST(AvxEngine, EveryPlacementGivesTheSameBits) {
  if (!HaveAvx()) return;
  for (std::int32_t order : {6, 7, 8, 11, 16}) {
    const std::int64_t n = std::int64_t{1} << order;
    BufferSpec s(order, FftNormNone);
    const Signal in = RandomSignal(std::size_t(n), unsigned(order));
    std::vector<unsigned char> raw(std::size_t(32 * n) + 256);
    unsigned char* base = Align32(raw.data());
    unsigned char* src = base + 4;
    // 8n and 64 are multiples of 32 for these orders, so dst is 32-byte aligned. The source ends
    // at base + 8n + 4, before dst begins.
    unsigned char* dst = base + std::size_t(8 * n) + 64;
    std::vector<FftComplex> work(std::size_t(n) + 4);
    FftComplex* aligned = Align32(work.data());
    // The work buffer is left alone exactly when the destination is another, 32-byte aligned array.
    const auto workUsed = [&](auto&& call) {
      std::fill(work.begin(), work.end(), FftComplex{-7.5f, 7.5f});
      call();
      return std::any_of(work.begin(), work.end(), [](FftComplex c) { return c.re != -7.5f || c.im != 7.5f; });
    };
    for (bool inverse : {false, true}) {
      const auto run = inverse ? FftPow2InverseAvx : FftPow2ForwardAvx;
      Signal expected(in.size());
      ASSERT_EQ((inverse ? FftInverse1DAvx : FftForward1DAvx)(in.data(), expected.data(), s.made, nullptr), FftOk);
      std::memcpy(src, in.data(), std::size_t(8 * n));
      for (std::size_t srcOffset : {4u, 0u}) {
        const auto* from = reinterpret_cast<const FftComplex*>(src - 4 + srcOffset);
        // The order 4 then 0 matters: the data is first placed at the 4-byte offset and then slid
        // down onto the aligned address. The two ranges overlap, hence memmove.
        if (srcOffset == 0) std::memmove(src - 4, src, std::size_t(8 * n));
        for (std::size_t dstOffset : {0u, 8u}) {
          auto* out = reinterpret_cast<FftComplex*>(dst + dstOffset);
          const bool used =
              workUsed([&] { run(from, out, n, s.made->radixTwiddles, s.made->bitReverseTable, aligned); });
          EXPECT_EQ(used, dstOffset != 0) << order << " src +" << srcOffset << " dst +" << dstOffset;
          EXPECT_EQ(std::memcmp(out, expected.data(), std::size_t(8 * n)), 0) << order << " dst +" << dstOffset;
        }
        EXPECT_EQ(std::memcmp(from, in.data(), std::size_t(8 * n)), 0) << "source written, order " << order;
      }
      for (std::size_t offset : {0u, 8u}) {
        auto* same = reinterpret_cast<FftComplex*>(dst + offset);
        std::memcpy(same, in.data(), std::size_t(8 * n));
        // In place the work buffer is needed even at 32-byte alignment, unlike the case of two
        // arrays above.
        EXPECT_TRUE(workUsed([&] { run(same, same, n, s.made->radixTwiddles, s.made->bitReverseTable, aligned); }))
            << "in place, order " << order;
        EXPECT_EQ(std::memcmp(same, expected.data(), std::size_t(8 * n)), 0) << "in place, order " << order;
      }
    }
  }
}

// Bit-reversed data transformed in place: interleaved (layout 1) the entry's bits, quad-split for any
// other layout; data 8 bytes off a 32-byte boundary goes through the work buffer to the same bits.
TEST(AvxEngine, InPlaceKernelOnBitReversedData) {
  if (!HaveAvx()) return;
  for (std::int32_t order : {6, 7, 8, 17}) {
    const std::int64_t n = std::int64_t{1} << order;
    BufferSpec s(order, FftNormNone);
    const Signal in = RandomSignal(std::size_t(n), unsigned(order + 7));
    Signal reversed(in.size());
    for (std::int64_t k = 0; k < n; ++k) {
      std::int64_t r = 0;
      // Bit b of k moves to bit order - 1 - b, so for order 6 index 1 takes its value from 32 and
      // index 3 from 48.
      for (int b = 0; b < order; ++b) r |= ((k >> b) & 1) << (order - 1 - b);
      reversed[std::size_t(k)] = in[std::size_t(r)];
    }
    std::vector<FftComplex> raw(std::size_t(n) + 8);
    std::vector<FftComplex> work(std::size_t(n) + 4);
    for (bool inverse : {false, true}) {
      const auto run = inverse ? FftPow2InPlaceInverseAvx : FftPow2InPlaceForwardAvx;
      Signal expected(in.size());
      ASSERT_EQ((inverse ? FftInverse1DAvx : FftForward1DAvx)(in.data(), expected.data(), s.made, nullptr), FftOk);
      for (std::size_t offset : {0u, 1u}) {
        // The offset counts elements, so 1 means 8 bytes off the boundary. The 8 spare elements of
        // raw cover this and the alignment.
        FftComplex* data = Align32(raw.data()) + offset;
        for (std::int32_t layout : {1, 0, 2}) {
          // The kernel overwrites its data, so each layout starts from a fresh copy.
          std::copy(reversed.begin(), reversed.end(), data);
          run(data, n, s.made->radixTwiddles, Align32(work.data()), layout);
          const Signal got(data, data + n);
          EXPECT_TRUE(BitwiseEqual(got, layout == 1 ? expected : ffttest::ToSplit(expected)))
              << "order " << order << " layout " << layout << " offset " << offset << (inverse ? " inverse" : "");
        }
      }
    }
  }
}

// --- Small kernels ---

TEST(AvxKernels, FourPointsAndOnePointAndScaleOne) {
  if (!HaveAvx()) return;
  // A single 1 at index 1 makes forward output k equal to (-i)^k: 1, -i, -1, i. The inverse gives
  // the conjugates.
  const FftComplex in[4] = {{0, 0}, {1, 0}, {0, 0}, {0, 0}};
  const FftComplex forward[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
  FftComplex out[4];
  for (bool inverse : {false, true}) {
    // The third argument asks for the kernel without scaling, so the 0.0f passed as the scale does
    // not affect the values.
    FftKernelEntry(LevelAvx, inverse, false, 2)(in, out, 0.0f);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(out[k].re, forward[k].re) << k;
      // Where the forward value is 0, negating it gives -0; EXPECT_EQ on floats takes both zeros
      // as equal, so either sign passes.
      EXPECT_EQ(out[k].im, inverse ? -forward[k].im : forward[k].im) << k;
    }
  }
  // The 1-point kernel moves the bits: a NaN payload and -0 stay.
  const float nan = std::nanf("0x5a5a");
  const FftComplex one[1] = {{nan, -0.0f}};
  FftComplex moved[1] = {{1, 1}};
  FftKernelEntry(LevelAvx, false, false, 0)(one, moved, 0.0f);
  EXPECT_EQ(Bits(moved[0].re), Bits(nan));
  EXPECT_EQ(Bits(moved[0].im), Bits(-0.0f));
  // Scale 1 gives the unscaled bits at every order.
  for (std::int32_t order = 0; order <= 5; ++order) {
    const Signal x = RandomSignal(std::size_t(1) << order, unsigned(order));
    for (bool inverse : {false, true}) {
      Signal plain(x.size()), scaled(x.size());
      FftKernelEntry(LevelAvx, inverse, false, order)(x.data(), plain.data(), 0.0f);
      FftKernelEntry(LevelAvx, inverse, true, order)(x.data(), scaled.data(), 1.0f);
      EXPECT_TRUE(BitwiseEqual(plain, scaled)) << "order " << order;
    }
  }
}

TEST(AvxKernels, ScaleInPlace) {
  if (!HaveAvx()) return;
  float data[4] = {std::nanf(""), -0.0f, 2.0f, -3.0f};
  ASSERT_EQ(FftScaleInPlaceAvx(1.0f, data, 4), FftOk);
  EXPECT_TRUE(std::isnan(data[0]));
  EXPECT_EQ(Bits(data[1]), Bits(-0.0f));
  // Plain multiplication by 0 would keep the NaN and turn -3 into -0, so +0 in each place shows
  // that factor 0 clears the array instead.
  ASSERT_EQ(FftScaleInPlaceAvx(0.0f, data, 4), FftOk);
  for (float v : data) EXPECT_EQ(Bits(v), 0u);
  float more[3] = {1.0f, 2.0f, 3.0f};
  ASSERT_EQ(FftScaleInPlaceAvx(std::nanf(""), more, 3), FftOk);
  for (float v : more) EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(FftScaleInPlaceAvx(2.0f, more, 0), FftErrSize);
  EXPECT_EQ(FftScaleInPlaceAvx(2.0f, nullptr, 3), FftErrNullPointer);
}

// --- Reversals ---

TEST(AvxReversals, SwapListsAndTheirReversal) {
  if (!HaveAvx()) return;
  std::vector<std::int32_t> table(64, -7);
  FftBuildBlockedBitReverseTable(6, 3, table.data());
  // The list starts one past the table's first entry. Six pairs come first, each 4 x i with 4 x
  // rev(i) over four bits: i = 1 and 8 give 4 and 32. A 0 ends the pairs. Then come the blocks
  // that map to themselves, 60, 36 and 24 for i = 15, 9 and 6, and a last 0.
  const std::int32_t expected[17] = {4, 32, 8, 16, 12, 48, 20, 40, 28, 56, 44, 52, 0, 60, 36, 24, 0};
  for (int i = 0; i < 17; ++i) EXPECT_EQ(table[std::size_t(1 + i)], expected[i]) << i;
  // Applied to 64 values it reverses 6 bits; twice is the identity; 8- and 4-byte offsets agree.
  Signal values(72);
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = FftComplex{float(k), -float(k)};
  for (std::size_t offsetBytes : {0u, 4u, 8u}) {
    std::vector<unsigned char> raw(64 * 8 + 64);
    // Rounds up to a 16-byte boundary, the outer % 16 adding nothing when the vector is already
    // aligned, so offsetBytes is the exact distance from that boundary.
    auto* base = raw.data() + ((16 - reinterpret_cast<std::uintptr_t>(raw.data()) % 16) % 16) + offsetBytes;
    std::memcpy(base, values.data(), 64 * 8);
    FftBitReverseSwapListAvx(reinterpret_cast<FftComplex*>(base), 64, table.data() + 1);
    for (std::int64_t k = 0; k < 64; ++k) {
      FftComplex v;
      std::memcpy(&v, base + 8 * k, 8);
      std::int64_t r = 0;
      for (int b = 0; b < 6; ++b) r |= ((k >> b) & 1) << (5 - b);
      ASSERT_EQ(v.re, float(r)) << "offset " << offsetBytes << " at " << k;
    }
    FftBitReverseSwapListAvx(reinterpret_cast<FftComplex*>(base), 64, table.data() + 1);
    EXPECT_EQ(std::memcmp(base, values.data(), 64 * 8), 0) << offsetBytes;
  }
}

// The members for other element types move element k to rev(k) as well.
template <class T, class Permute>
void ExpectReversal(std::int32_t order, Permute permute, const char* what) {
  const std::int64_t n = std::int64_t{1} << order;
  std::vector<T> values(std::size_t(n) + 4);
  T* data = Align32(values.data());
  // memset keeps only the low byte of k, so the elements are all different only up to 256 of them;
  // the order 6 used here needs 64.
  for (std::int64_t k = 0; k < n; ++k) std::memset(&data[k], int(k), sizeof(T));
  std::vector<T> before(data, data + n);
  permute(data, n);
  for (std::int64_t k = 0; k < n; ++k) {
    std::int64_t r = 0;
    for (int b = 0; b < order; ++b) r |= ((k >> b) & 1) << (order - 1 - b);
    ASSERT_EQ(std::memcmp(&data[k], &before[std::size_t(r)], sizeof(T)), 0) << what << " at " << k;
  }
}

TEST(AvxReversals, MembersOfOtherElementTypes) {
  if (!HaveAvx()) return;
  std::vector<std::int32_t> list(64);
  FftBuildBlockedBitReverseTable(6, 3, list.data());
  // The swap-list members take this pointer past the first entry, while the in-place and copy
  // members for double types take the other table from its start.
  const std::int32_t* swaps = list.data() + 1;
  std::vector<std::int32_t> index(32);
  FftBuildBitReversalTableAvx(6, index.data());
  const std::int32_t* tiles = index.data();
  ExpectReversal<float>(6, [&](float* d, std::int64_t n) { FftBitReverseSwapListRealAvx(d, n, swaps); }, "real");
  ExpectReversal<FftComplex>(6, [&](FftComplex* d, std::int64_t n) { FftBitReverseSwapListAltAvx(d, n, swaps); },
                             "alt");
  ExpectReversal<FftComplexDouble>(
      6, [&](FftComplexDouble* d, std::int64_t n) { FftBitReverseSwapListComplexDoubleAvx(d, n, swaps); }, "c64 list");
  ExpectReversal<double>(6, [&](double* d, std::int64_t n) { FftBitReverseInPlaceDoubleAvx(d, n, tiles); }, "f64");
  ExpectReversal<FftComplexDouble>(
      6, [&](FftComplexDouble* d, std::int64_t n) { FftBitReverseInPlaceComplexDoubleAvx(d, n, tiles); }, "c64");
  ExpectReversal<double>(6, [&](double* d, std::int64_t n) {
    // The copy members get a separate source, so the data is copied first and the result written
    // back to where ExpectReversal looks for it.
    std::vector<double> copy(d, d + n);
    FftBitReverseCopyDoubleAvx(copy.data(), d, n, tiles);
  }, "f64 copy");
  ExpectReversal<FftComplexDouble>(6, [&](FftComplexDouble* d, std::int64_t n) {
    std::vector<FftComplexDouble> copy(d, d + n);
    FftBitReverseCopyComplexDoubleAvx(copy.data(), d, n, tiles);
  }, "c64 copy");
}

TEST(AvxReversals, TilesOfEightSixteenAndTheLargeCopies) {
  if (!HaveAvx()) return;
  for (std::int32_t order : {3, 4, 16, 17, 18}) {
    const std::int64_t n = std::int64_t{1} << order;
    std::vector<std::int32_t> index(std::size_t(n / 4) + 8);
    FftBuildBitReversalTableAvx(order, index.data());
    // The cast is spelled out because Signal in(std::size_t(n)) would declare a function.
    Signal in(static_cast<std::size_t>(n));
    // Indices below 2^18 are exact in a float, so the real part names the place an element started
    // from.
    for (std::int64_t k = 0; k < n; ++k) in[std::size_t(k)] = FftComplex{float(k), 0.5f};
    Signal copy(in.size());
    FftBitReverseCopyAvx(in.data(), copy.data(), n, index.data());
    Signal inPlace = in;
    FftBitReverseInPlaceAvx(inPlace.data(), n, index.data());
    EXPECT_TRUE(BitwiseEqual(copy, inPlace)) << order;
    for (std::int64_t k = 0; k < n; ++k) {
      std::int64_t r = 0;
      for (int b = 0; b < order; ++b) r |= ((k >> b) & 1) << (order - 1 - b);
      ASSERT_EQ(copy[std::size_t(k)].re, float(r)) << "order " << order << " at " << k;
    }
    FftBitReverseInPlaceAvx(inPlace.data(), n, index.data());
    EXPECT_TRUE(BitwiseEqual(inPlace, in)) << "twice, order " << order;
  }
}

// --- Planar kernels ---

TEST(AvxPlanar, PlanarKernelsGiveTheInterleavedBits) {
  if (!HaveAvx()) return;
  for (std::int32_t order : {6, 9, 12, 17}) {
    const std::int64_t n = std::int64_t{1} << order;
    BufferSpec s(order, FftNormNone);
    const Signal in = RandomSignal(std::size_t(n), unsigned(order));
    for (bool inverse : {false, true}) {
      Signal expected(in.size());
      ASSERT_EQ((inverse ? FftInverse1DAvx : FftForward1DAvx)(in.data(), expected.data(), s.made, nullptr), FftOk);
      for (std::size_t offset : {4u, 8u, 12u}) {
        std::vector<float> raw(std::size_t(8 * n) + 64);
        unsigned char* start = reinterpret_cast<unsigned char*>(Align32(raw.data())) + offset;
        auto* re = reinterpret_cast<float*>(start);
        // n + 8 floats is a multiple of 32 bytes for these orders, so all four arrays share the
        // misalignment of re, with 8 floats between them.
        float* im = re + n + 8;
        float* outRe = im + n + 8;
        float* outIm = outRe + n + 8;
        for (std::int64_t k = 0; k < n; ++k) {
          re[k] = in[std::size_t(k)].re;
          im[k] = in[std::size_t(k)].im;
        }
        std::vector<float> work(std::size_t(2 * n) + 16);
        float* aligned = Align32(work.data());
        (inverse ? FftPow2PlanarInverseAvx : FftPow2PlanarForwardAvx)(re, im, outRe, outIm, std::int32_t(n),
                                                                      s.made->radixTwiddles, s.made->bitReverseTable,
                                                                      aligned);
        for (std::int64_t k = 0; k < n; ++k) {
          ASSERT_EQ(Bits(outRe[k]), Bits(expected[std::size_t(k)].re)) << order << " offset " << offset << " at " << k;
          ASSERT_EQ(Bits(outIm[k]), Bits(expected[std::size_t(k)].im)) << order << " offset " << offset << " at " << k;
        }
        // The in-place pair on bit-reversed arrays gives the same bits.
        for (std::int64_t k = 0; k < n; ++k) {
          // The in-place kernels expect input already in bit-reversed order, so re and im are
          // filled again from in, element k from rev(k).
          std::int64_t r = 0;
          for (int b = 0; b < order; ++b) r |= ((k >> b) & 1) << (order - 1 - b);
          re[k] = in[std::size_t(r)].re;
          im[k] = in[std::size_t(r)].im;
        }
        (inverse ? FftPow2PlanarInPlaceInverseAvx : FftPow2PlanarInPlaceForwardAvx)(re, im, n, s.made->radixTwiddles,
                                                                                    aligned);
        for (std::int64_t k = 0; k < n; ++k) {
          ASSERT_EQ(Bits(re[k]), Bits(expected[std::size_t(k)].re)) << order << " in place, offset " << offset;
          ASSERT_EQ(Bits(im[k]), Bits(expected[std::size_t(k)].im)) << order << " in place, offset " << offset;
        }
      }
    }
  }
}

// --- The engine's choice ---

TEST(AvxDispatch, TheAvxLevelRunsItsOwnBuild) {
  if (!HaveAvx()) return;
  // The level is shared by the whole engine, so it is checked before any spec is made and chosen
  // again with 0 at the end.
  ASSERT_EQ(InitDispatchLevelForCpuType(0x46), 0);
  EXPECT_EQ(ProcessorLevel, LevelAvx);
  Fft2DSpec* spec = nullptr;
  ASSERT_EQ(Fft2DInitSpec(&spec, 6, 5, FftNormNone, 0), FftOk);
  const Signal image = RandomSignal(64 * 32, 4);
  Signal out(image.size());
  ASSERT_EQ(Fft2DForward(image.data(), 8 * 64, out.data(), 8 * 64, spec, nullptr), FftOk);
  // Row 0 of a 2D transform of a single row of data is that row's 1D transform.
  Signal row(image.begin(), image.begin() + 64);
  // Only row 0 is nonzero, so each column is one value followed by zeros, and its transform
  // repeats that value in every row. Row 0 of the output is therefore the 1D transform of the row.
  Signal single(image.size(), FftComplex{0, 0});
  std::copy(row.begin(), row.end(), single.begin());
  ASSERT_EQ(Fft2DForward(single.data(), 8 * 64, out.data(), 8 * 64, spec, nullptr), FftOk);
  BufferSpec oneD(6, FftNormNone);
  Signal rowOut(64);
  ASSERT_EQ(FftForward1DAvx(row.data(), rowOut.data(), oneD.made, nullptr), FftOk);
  for (std::size_t k = 0; k < 64; ++k) {
    EXPECT_EQ(out[k].re, rowOut[k].re) << k;
    EXPECT_EQ(out[k].im, rowOut[k].im) << k;
  }
  EXPECT_EQ(Fft2DFreeSpec(spec), FftOk);
  InitDispatchLevelForCpuType(0);
}

}  // namespace fftavxtest
