// Sizing, bit-reversal tables, sine and twiddle tables and the large-order plan of the power-of-two FFT.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "fft/FftSpec1D.h"
#include "fft/FftTables.h"
#include "fft/tests/FftTestSupport.h"

using namespace fft;

namespace {

// Expected byte counts for one order. The flag is no column here because the loop demands the same
// three sizes for every normalisation flag.
struct TableSizeCase {
  std::int32_t order;
  std::int32_t spec;
  std::int32_t init;
  std::int32_t work;
};

TEST(FftSizes, SpecInitAndWorkBytesOfTheListedOrders) {
  const TableSizeCase cases[] = {
      {0, 168, 0, 0},  {5, 168, 0, 0},         {6, 832, 0, 0},
      {10, 9472, 0, 0}, {11, 14592, 2112, 0}, {13, 76320, 9344, 1056},
  };
  for (const auto& c : cases) {
    for (FftNorm flag : {FftNormForward, FftNormInverse, FftNormSqrt, FftNormNone}) {
      std::int32_t spec = -1, init = -1, work = -1;
      ASSERT_EQ(FftGetSize1DBaseline(c.order, flag, 0, &spec, &init, &work), FftOk) << c.order;
      EXPECT_EQ(spec, c.spec) << "order " << c.order;
      EXPECT_EQ(init, c.init) << "order " << c.order;
      EXPECT_EQ(work, c.work) << "order " << c.order;
    }
  }
  // Orders 6 to 10 need 9N + 256 bytes of spec and nothing else.
  for (std::int32_t order = 6; order <= 10; ++order) {
    std::int32_t spec = 0, init = -1, work = -1;
    ASSERT_EQ(FftGetSize1DBaseline(order, FftNormNone, 0, &spec, &init, &work), FftOk);
    EXPECT_EQ(spec, 9 * (1 << order) + 256);
    EXPECT_EQ(init, 0);
    EXPECT_EQ(work, 0);
  }
}

// Rows that break two rules at once fix which error wins: order 31 with a null slot must report
// the order, while order 28 with a null slot must report the pointer.
TEST(FftSizes, ErrorsComeInTheirOrder) {
  struct ErrorCase {
    std::int32_t order;
    FftNorm flag;
    bool nullSlot;
    FftStatus expected;
  };
  const ErrorCase cases[] = {
      {-1, FftNormNone, false, FftErrOrder},  {31, FftNormNone, false, FftErrOrder},
      {28, FftNormNone, false, FftErrOrder},  {30, FftNormNone, false, FftErrOrder},
      {27, FftNormNone, false, FftOk},        {5, 0, false, FftErrFlag},
      {5, 3, false, FftErrFlag},              {5, 16, false, FftErrFlag},
      {5, FftNormNone, true, FftErrNullPointer},
      {28, FftNormNone, true, FftErrNullPointer},  // the slots are tested before 2^28
      {31, FftNormNone, true, FftErrOrder},        // the range 0..30 before the slots
      {28, 3, false, FftErrFlag},                  // the flag before 2^28
  };
  for (const auto& c : cases) {
    std::int32_t spec = -1, init = -1, work = -1;
    const FftStatus got = FftGetSize1DBaseline(c.order, c.flag, 0, c.nullSlot ? nullptr : &spec, &init, &work);
    EXPECT_EQ(got, c.expected) << "order " << c.order << " flag " << c.flag << " null " << c.nullSlot;
    // Only the spec slot is ever passed as null, so init can be read after every failure and must
    // still hold its -1.
    if (c.expected != FftOk) {
      EXPECT_EQ(init, -1);
    }
  }
}

// Builds one table over a fill of -7 and returns just its entries, 2^(order-2) + 1 of them, or
// none below order 2. The 16 spare integers leave room for the returned end pointer, which must be
// the first 32-byte boundary at or after the end of the entries.
std::vector<std::int32_t> BuildTable(std::int32_t order) {
  const std::size_t entries = order < 2 ? 0 : (std::size_t{1} << (order - 2)) + 1;
  std::vector<std::int32_t> storage(entries + 16, -7);
  void* end = FftBuildBitReverseTable(order, storage.data());
  const auto endAddress = reinterpret_cast<std::uintptr_t>(end);
  const auto tableEnd = reinterpret_cast<std::uintptr_t>(storage.data() + entries);
  EXPECT_EQ(endAddress % 32, 0u);
  EXPECT_GE(endAddress, tableEnd);
  EXPECT_LT(endAddress, tableEnd + 32);
  storage.resize(entries);
  return storage;
}

// The expected values hold index pairs to swap, a 0 that ends them, then indices that map to
// themselves, down to a final 0. Entries are multiples of 4 whose quotient is bit-reversed: in
// order 5, 4 is 1 * 4, 001 turns into 100, and the partner is 4 * 4 = 16.
TEST(FftBitReverseTable, TablesOfOrdersTwoToFive) {
  EXPECT_EQ(BuildTable(2), (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(BuildTable(3), (std::vector<std::int32_t>{0, 4, 0}));
  EXPECT_EQ(BuildTable(4), (std::vector<std::int32_t>{4, 8, 0, 12, 0}));
  EXPECT_EQ(BuildTable(5), (std::vector<std::int32_t>{4, 16, 12, 24, 0, 28, 20, 8, 0}));
}

TEST(FftBitReverseTable, OrdersBelowTwoWriteNothing) {
  for (std::int32_t order : {0, 1}) {
    std::int32_t storage[4] = {-7, -7, -7, -7};
    EXPECT_EQ(FftBuildBitReverseTable(order, storage), static_cast<void*>(storage));
    for (std::int32_t v : storage) EXPECT_EQ(v, -7);
  }
}

// Slow reference that moves bit b to bit bits-1-b, so Reverse(3, 4) is 12. With 0 bits it gives 0,
// which covers the one-element transform.
std::size_t Reverse(std::size_t i, int bits) {
  std::size_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
  return r;
}

TEST(FftBitReverse, CopyAndInPlaceGiveTheFullReversal) {
  for (std::int32_t order = 0; order <= 14; ++order) {
    const std::size_t n = std::size_t{1} << order;
    std::vector<std::int32_t> table(n / 4 + 16);
    FftBuildBitReverseTable(order, table.data());
    std::vector<FftComplex> src(n);
    // Each value carries its own source index, and integers up to 2^14 are exact in float, so an
    // exact comparison shows where every element came from.
    for (std::size_t i = 0; i < n; ++i) src[i] = FftComplex{float(i), -float(i)};

    std::vector<FftComplex> copied(n, FftComplex{-1.0f, -1.0f});
    FftBitReverseCopy(src.data(), copied.data(), static_cast<std::int32_t>(n), table.data());
    std::vector<FftComplex> inPlace = src;
    FftBitReverseInPlace(inPlace.data(), static_cast<std::int32_t>(n), table.data());
    for (std::size_t i = 0; i < n; ++i) {
      const float expected = float(Reverse(i, order));
      ASSERT_EQ(copied[i].re, expected) << "order " << order << " index " << i;
      ASSERT_EQ(copied[i].im, -expected);
      ASSERT_EQ(inPlace[i].re, expected) << "order " << order << " index " << i;
    }
  }
}

// The float nearest to sin(2 pi k / n), from long double.
float NearestSin(std::int64_t k, std::int64_t n) {
  const long double pi = 3.141592653589793238462643383279502884L;
  return static_cast<float>(std::sin(2.0L * pi * static_cast<long double>(k) / static_cast<long double>(n)));
}

TEST(FftSineTables, StoredTableAndOrderElevenTable) {
  for (int k = 0; k <= 256; ++k) EXPECT_EQ(FftSineTable1024[k], NearestSin(k, 1024)) << k;

  std::vector<float> table(513 + 8, -7.0f);
  void* end = FftBuildSineTable(11, table.data());
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(end) % 32, 0u);
  EXPECT_GE(static_cast<float*>(end), table.data() + 513);
  EXPECT_EQ(table[0], 0.0f);
  EXPECT_EQ(table[512], 1.0f);
  for (int k = 0; k <= 512; ++k) {
    const float want = NearestSin(k, 2048);
    // The bound is the gap to the next float above the reference. At k = 0 that gap is the
    // smallest denormal, so the entry has to be practically 0.
    EXPECT_LE(std::fabs(table[k] - want), std::nextafter(want, 2.0f) - want) << k;
  }
}

TEST(FftRadix4Twiddles, EveryRecordHoldsThePowersOfTheRoot) {
  // Orders up to 10 from the stored table; order 12 from its own sine table.
  std::vector<float> sine12(1024 + 1 + 8);
  FftBuildSineTable(12, sine12.data());
  for (std::int32_t order = 2; order <= 12; ++order) {
    // Order 11 has no sine table here: the stored one serves orders up to 10, and sine12 is used
    // for order 12.
    if (order == 11) continue;
    const std::int64_t n = std::int64_t{1} << order;
    std::vector<FftRadix4Record> table(n / 4 + 1 + 2);
    if (order <= 10) {
      FftBuildRadix4Twiddles(order, FftSineTable1024, 10, table.data());
    } else {
      FftBuildRadix4Twiddles(order, sine12.data(), 12, table.data());
    }
    for (const FftComplex& w : {table[0].w1, table[0].w2, table[0].w3}) {
      EXPECT_EQ(w.re, 1.0f);
      EXPECT_EQ(w.im, 0.0f);
    }
    if (order >= 3) {
      // Record n/8 has w1 at an eighth of a turn, where both parts must have the magnitude of the
      // float nearest to the root of one half. Order 2 is left out because 4 / 8 is record 0.
      EXPECT_EQ(table[n / 8].w1.re, 0.70710677f);
      EXPECT_EQ(table[n / 8].w1.im, -0.70710677f);
    }
    for (std::int64_t l = 0; l <= n / 4; ++l) {
      const FftComplex got[3] = {table[l].w1, table[l].w2, table[l].w3};
      for (int m = 1; m <= 3; ++m) {
        const double t = 2.0 * M_PI * double(m * l) / double(n);
        EXPECT_NEAR(got[m - 1].re, std::cos(t), 1e-7) << "order " << order << " l " << l << " m " << m;
        EXPECT_NEAR(got[m - 1].im, -std::sin(t), 1e-7) << "order " << order << " l " << l << " m " << m;
      }
    }
  }
}

TEST(FftLargePlan, TablesStayWithinTheReportedSizes) {
  // An ASSERT in the helper ends only that call, so the loop still goes on to the remaining
  // orders. The work size it expects for split orders is 32 * rows + 32, which for the 1056 bytes
  // of order 13 means 32 rows.
  for (std::int32_t order = 11; order <= 22; ++order) ffttest::CheckLargePlan(order);
}

}  // namespace
