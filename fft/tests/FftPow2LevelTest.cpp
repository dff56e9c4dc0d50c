// The power-of-two FFT of levels 1 to 4: spec tables and sizes, bit reversals, the radix-4/8 engine,
// the large orders, their bit identities across paths and levels, and the 2D entries built on them.
// Each test runs every level the processor has (a level it lacks fails under CI).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FftTestSupport.h"
#include "fft/FftCpu.h"
#include "fft/FftDispatch.h"
#include "fft/FftEngine.h"
#include "fft/FftLevel.h"
#include "fft/FftSpec1D.h"
#include "fft/FftTables.h"
#include "platform/testsupport/References.h"

namespace fftpow2test {

using namespace fft;
using ffttest::BitwiseEqual;
using ffttest::ProcessorHas;
using ffttest::FftTolerance;
using ffttest::RandomSignal;
using ffttest::RelativeRms;
using ffttest::Signal;

// One row of entry points per instruction-set level, so that a single test body can drive each
// build of the engine through plain function pointers. The pointers of a row belong together: a
// spec made by one level's init is refused by another level's transforms and release. The fields
// are filled by position, so a new one needs its counterpart at the same place in FFT_POW2_LEVEL.
struct Level {
  const char* name;
  std::int32_t level;
  std::int32_t cpuType;
  std::uint64_t feature;
  FftStatus (*sizes)(std::int32_t, FftNorm, std::int32_t, std::int32_t*, std::int32_t*, std::int32_t*);
  FftStatus (*init)(FftSpec1D**, std::int32_t, FftNorm, std::int32_t);
  FftStatus (*initInBuffer)(FftSpec1D**, std::int32_t, FftNorm, std::int32_t, void*, void*);
  FftStatus (*release)(FftSpec1D*);
  FftStatus (*forward)(const FftComplex*, FftComplex*, const FftSpec1D*, void*);
  FftStatus (*inverse)(const FftComplex*, FftComplex*, const FftSpec1D*, void*);
  float* (*radixTwiddles)(std::int32_t, const float*, std::int32_t, float*);
  void (*radix48)(const FftComplex*, FftComplex*, std::int64_t, const float*, const std::int32_t*, FftComplex*);
  void (*inPlace4)(float*, std::int64_t, const std::int32_t*);
  void (*copy4)(const float*, float*, std::int64_t, const std::int32_t*);
  void (*inPlace8)(FftComplex*, std::int64_t, const std::int32_t*);
  void (*copy8)(const FftComplex*, FftComplex*, std::int64_t, const std::int32_t*);
  void (*inPlace16)(FftComplexDouble*, std::int64_t, const std::int32_t*);
  void (*copy16)(const FftComplexDouble*, FftComplexDouble*, std::int64_t, const std::int32_t*);
  void (*swap4)(float*, std::int64_t, const std::int32_t*);
  void (*swap8)(FftComplex*, std::int64_t, const std::int32_t*);
  void (*swap16)(FftComplexDouble*, std::int64_t, const std::int32_t*);
  void (*swapCopy4)(const float*, float*, std::int64_t, const std::int32_t*);
  void (*swapCopy8)(const FftComplex*, FftComplex*, std::int64_t, const std::int32_t*);
};

// The initialisers follow the field order of Level. Most misplaced names would fail to compile,
// but forward and inverse, or swap8 and inPlace8, have the same signature and would change places
// silently. The stringised namespace becomes the level's name in messages and in the test suffix.
#define FFT_POW2_LEVEL(ns, number, type, bit)                                                                  \
  Level {                                                                                                     \
    #ns, number, type, bit, ns::FftGetSizes1D, ns::FftInitSpec1D, ns::FftInitSpecInBuffer1D, ns::FftFreeSpec1D, \
        ns::FftForward1D, ns::FftInverse1D, ns::FftBuildRadixTwiddles, ns::FftForwardRadix48,                \
        ns::FftBitReverseInPlace4, ns::FftBitReverseCopy4, ns::FftBitReverseInPlace8, ns::FftBitReverseCopy8, \
        ns::FftBitReverseInPlace16, ns::FftBitReverseCopy16, ns::FftSwapListReverse4, ns::FftSwapListReverse8, \
        ns::FftSwapListReverse16, ns::FftSwapListReverseCopy4, ns::FftSwapListReverseCopy8                   \
  }
// The order matters: tests index this table directly, with 0 for sse3, 1 for ssse3 and 2 for sse4.
// Messages that speak of levels 1, 2 and 3 mean these indices plus one.
const Level kLevels[] = {
    FFT_POW2_LEVEL(sse3, LevelSse3, 0x20, CpuSse3),
    FFT_POW2_LEVEL(ssse3, LevelSsse3, 0x21, CpuSsse3),
    FFT_POW2_LEVEL(sse4, LevelSse4, 0x26, CpuSse41),
    FFT_POW2_LEVEL(avx, LevelAvx, 0x46, CpuAvx),
};
#undef FFT_POW2_LEVEL

// Every level the tests compare; a missing one fails under CI.
bool HaveLevels() {
  // Stops at the first level the processor lacks, so a true result means that each row of kLevels
  // can be called. Tests outside the fixture must return on false before they touch a row.
  for (const Level& l : kLevels)
    if (!ORVTEST_HAVE_REFERENCE(ProcessorHas(l.feature), std::string("a processor with level ") + l.name)) return false;
  return true;
}

class Pow2 : public ::testing::TestWithParam<Level> {
 protected:
  void SetUp() override {
    // A missing level fails the test under CI and skips it elsewhere.
    static_cast<void>(HaveLevels());
  }
  // The 2D test switches the dispatch by processor type and may leave early through an ASSERT.
  // Going back to type 0 here, the setting of that test's first pass, keeps its choice from
  // leaking into later tests.
  void TearDown() override { InitDispatchLevelForCpuType(0); }
};
// The level's name becomes the suffix of the test name, so names must stay unique and purely
// alphanumeric for GoogleTest to accept them.
INSTANTIATE_TEST_SUITE_P(Fft, Pow2, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(info.param.name); });

// A spec of a level; released at the end of the scope.
struct Spec {
  // Held by reference, so the Level must outlive the spec; rows of kLevels and the test parameter
  // do.
  const Level& level;
  FftSpec1D* spec = nullptr;
  // A constructor cannot hold a fatal ASSERT, so a failed init is only recorded. The spec then
  // stays null and the destructor skips the release.
  Spec(const Level& l, std::int32_t order, FftNorm flag) : level(l) {
    EXPECT_EQ(l.init(&spec, order, flag, 0), FftOk) << l.name << " order " << order;
  }
  ~Spec() {
    if (spec != nullptr) {
      // Released through the level that made it, because release checks the kind of the spec and
      // returns FftErrSpecKind for one of another level.
      EXPECT_EQ(level.release(spec), FftOk);
    }
  }
  // Always out of place, since the output is a fresh signal, and without a caller's work buffer.
  // Tests that need in-place calls, odd alignments or their own scratch call the level's pointers
  // directly.
  Signal Run(const Signal& in, bool inverse) const {
    Signal out(in.size());
    EXPECT_EQ((inverse ? level.inverse : level.forward)(in.data(), out.data(), spec, nullptr), FftOk);
    return out;
  }
};

// Takes its argument by value and flips the copy, so the caller's signal stays as it was. It
// serves the mirror identity: the inverse transform of conj(x) equals the conjugate of the forward
// transform of x.
Signal Conjugated(Signal s) {
  for (auto& v : s) v.im = -v.im;
  return s;
}

// Comparing bit patterns tells -0 from +0, which == treats as equal: +0 gives 0, -0 gives
// 0x80000000.
std::uint32_t Bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Bit b of j goes to position bits - 1 - b. With j = 3 and 4 bits, bit 0 moves to position 3 and
// bit 1 to position 2, which gives 12. Applying it twice returns j, and with 0 bits the result is
// 0.
std::int64_t Reverse(std::int64_t j, int bits) {
  std::int64_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((j >> b) & 1) << (bits - 1 - b);
  return r;
}

// --- Tables and sizes ---

// The pass table of an order written into a canary-filled buffer; returns the floats written.
std::vector<float> RadixTable(const Level& l, std::int32_t order, std::size_t* written) {
  const ffttest::SineTableFor sine(order);
  const float canary = -1234.5f;
  // Room for 2n floats plus 64 spare ones. The tables tested here need 2n - 8 floats, so a table
  // that grew a little would still land in the buffer and show up in the count.
  std::vector<float> table((std::size_t(2) << order) + 64, canary);
  l.radixTwiddles(order, sine.table, sine.order, table.data());
  *written = 0;
  // Keeps the highest index that changed, plus one. An element in the middle that happened to keep
  // the canary would not shorten the count; a table that was never written gives 0.
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] != canary) *written = i + 1;
  return table;
}

TEST_P(Pow2, PassTablesHoldTheirRecordsWithoutNegativeZeros) {
  const Level& l = GetParam();
  // Each count is 2n - 8 floats: order 4 gives 2 * 16 - 8 = 24 and order 6 gives 2 * 64 - 8 = 120.
  const struct {
    std::int32_t order;
    std::size_t floats;
  } kCases[] = {{4, 24}, {5, 56}, {6, 120}, {12, 2 * 4096 - 8}, {17, 2 * 131072 - 8}};
  for (const auto& c : kCases) {
    std::size_t written = 0;
    const std::vector<float> table = RadixTable(l, c.order, &written);
    EXPECT_EQ(written, c.floats) << "order " << c.order;
    // -0 equals 0.0f, so the sign bit has to be asked separately. A factor of -0 would turn the
    // sign of zero products, and other tests here compare results bit for bit.
    for (std::size_t i = 0; i < written; ++i)
      ASSERT_FALSE(table[i] == 0.0f && std::signbit(table[i])) << "-0 at " << i << ", order " << c.order;
    // Every pass starts with factors 1 + 0i in its first lane; the first pass's record of j = 1.
    EXPECT_EQ(table[0], 1.0f);
    // Real and imaginary parts lie in groups of four lanes, so index 4 is the imaginary part that
    // belongs to the real part at index 0. The bit comparison demands +0.
    EXPECT_EQ(Bits(table[4]), 0u);
  }
  std::size_t none = 0;
  // Order 3 has no radix pass that needs factors, so the builder must leave the whole buffer at
  // the canary.
  RadixTable(l, 3, &none);
  EXPECT_EQ(none, 0u);
}

TEST(Pow2Tables, LevelOneAndTwoTablesAgreeWhereTheirPlansDo) {
  if (!HaveLevels()) return;
  for (std::int32_t order = 6; order <= 16; ++order) {
    std::size_t a = 0;
    std::size_t b = 0;
    // The vectors are compared whole, canary tail included, so equality covers the length of the
    // tables as well as their values. The canary is an ordinary number because a NaN would make ==
    // fail even for equal tables.
    const std::vector<float> one = RadixTable(kLevels[0], order, &a);
    const std::vector<float> two = RadixTable(kLevels[1], order, &b);
    const std::vector<float> three = RadixTable(kLevels[2], order, &b);
    const bool same = order == 6 || order == 11 || order == 14 || order == 16;
    // This works in both directions: at the four listed orders the tables must agree, and at the
    // others, such as 7, they must differ. A changed plan in either level therefore shows here.
    // LevelsGiveTheSameBitsWhereTheirPlansAgree has the same four orders in its list.
    EXPECT_EQ(one == two, same) << "order " << order;
    EXPECT_EQ(two, three) << "order " << order;
  }
}

TEST_P(Pow2, SizesAndStatuses) {
  const Level& l = GetParam();
  std::int32_t spec = 0, init = 0, work = 0;
  // Order 28 is the first one past the accepted range; -1 covers the lower end.
  for (std::int32_t order : {-1, 28, 29, 30, 31})
    EXPECT_EQ(l.sizes(order, FftNormNone, 0, &spec, &init, &work), FftErrOrder) << order;
  EXPECT_EQ(l.sizes(8, 3, 0, &spec, &init, &work), FftErrFlag);
  EXPECT_EQ(l.sizes(8, FftNormNone, 0, nullptr, &init, &work), FftErrNullPointer);
  ASSERT_EQ(l.sizes(3, FftNormNone, 0, &spec, &init, &work), FftOk);
  EXPECT_EQ(spec, 168);
  EXPECT_EQ(work, 0);

  // Starts null and must still be null after the five refused calls, which shows that a failing
  // init does not publish a half-made spec.
  FftSpec1D* made = nullptr;
  EXPECT_EQ(l.init(&made, 28, FftNormNone, 0), FftErrOrder);
  EXPECT_EQ(l.init(&made, -1, FftNormNone, 0), FftErrOrder);
  EXPECT_EQ(l.init(&made, 8, 3, 0), FftErrFlag);
  EXPECT_EQ(l.init(nullptr, 8, FftNormNone, 0), FftErrNullPointer);
  EXPECT_EQ(made, nullptr);

  // A spec of another level (or of the baseline) is refused; so are null pointers.
  Spec own(l, 8, FftNormNone);
  // Picks a row that is certain to differ from the level under test: ssse3 for sse3, and sse3 for
  // the rest.
  const Level& other = l.level == LevelSse3 ? kLevels[1] : kLevels[0];
  Spec foreign(other, 8, FftNormNone);
  FftSpec1D* baseline = nullptr;
  ASSERT_EQ(FftInitSpec1DBaseline(&baseline, 8, FftNormNone, 0), FftOk);
  Signal data = RandomSignal(256, 1);
  EXPECT_EQ(l.forward(data.data(), data.data(), foreign.spec, nullptr), FftErrSpecKind);
  EXPECT_EQ(l.inverse(data.data(), data.data(), baseline, nullptr), FftErrSpecKind);
  // The refusal holds both ways: the level rejects a baseline spec, and the baseline rejects one
  // made by the level.
  EXPECT_EQ(FftForward1DBaseline(data.data(), data.data(), own.spec, nullptr), FftErrSpecKind);
  // A refused release must leave the spec intact, because foreign's destructor releases it
  // properly at the end of the test and expects FftOk.
  EXPECT_EQ(l.release(foreign.spec), FftErrSpecKind);
  EXPECT_EQ(l.forward(data.data(), data.data(), nullptr, nullptr), FftErrNullPointer);
  EXPECT_EQ(l.forward(nullptr, data.data(), own.spec, nullptr), FftErrNullPointer);
  EXPECT_EQ(l.inverse(data.data(), nullptr, own.spec, nullptr), FftErrNullPointer);
  // The baseline spec has no Spec wrapper, which would release it through a level, so it is freed
  // by hand.
  EXPECT_EQ(FftFreeSpec1DBaseline(baseline), FftOk);
}

TEST_P(Pow2, LargeOrderPlansFitTheirSizes) {
  const Level& l = GetParam();
  for (std::int32_t order : {6, 11, 16, 17, 18, 19, 20, 21, 22}) {
    std::int32_t specBytes = 0, initBytes = 0, workBytes = 0;
    ASSERT_EQ(l.sizes(order, FftNormNone, 0, &specBytes, &initBytes, &workBytes), FftOk);
    constexpr std::size_t kGuard = 256;
    std::vector<unsigned char> block(std::size_t(specBytes) + kGuard, 0xA5);
    std::vector<unsigned char> init(std::size_t(initBytes) + kGuard, 0xA5);
    FftSpec1D* spec = nullptr;
    // The odd offsets 3 and 5 hand over misaligned memory on purpose. The reported sizes must
    // therefore include enough slack for the setup to align its data inside the blocks.
    ASSERT_EQ(l.initInBuffer(&spec, order, FftNormNone, 0, block.data() + 3, init.data() + 5), FftOk);
    // The spec block starts 3 bytes into its vector, so the memory it may use ends at specBytes +
    // 3. The guard is checked from there up to the end of the vector.
    for (std::size_t i = 3; i < kGuard; ++i) {
      ASSERT_EQ(block[std::size_t(specBytes) + i], 0xA5) << "spec overrun, order " << order;
      ASSERT_EQ(init[std::size_t(initBytes) + i], 0xA5) << "init overrun, order " << order;
    }
    // The size reported to callers is 32 bytes more than the amount kept in the spec, which leaves
    // room to move up to a 32-byte boundary inside an unaligned buffer.
    EXPECT_EQ(workBytes, spec->workSize + 32) << order;
    // The memory belongs to the vectors, so the spec must not claim it. If release freed the
    // block, the vector would free it a second time.
    EXPECT_EQ(spec->ownsBlock, 0);
    EXPECT_EQ(l.release(spec), FftOk);
  }
}

TEST(Pow2Tables, WorkSizesAndSplits) {
  if (!HaveLevels()) return;
  // In the six rows without nesting, the work buffer holds one leaf of 8-byte values: leaf order
  // 14 gives 8 << 14 = 131072 bytes. The nested row, order 22, also has leaf order 14 but needs
  // twice that, 262144.
  const struct {
    int level;  // index into kLevels
    std::int32_t order;
    std::int32_t work;
    std::int32_t leafOrder;
    bool nested;
  } kCases[] = {{1, 18, 131072, 14, false}, {1, 19, 262144, 15, false}, {1, 21, 524288, 16, false},
                {2, 20, 131072, 14, false},  {0, 17, 131072, 14, false}, {0, 20, 524288, 16, false},
                {1, 22, 262144, 14, false}};
  for (const auto& c : kCases) {
    Spec s(kLevels[c.level], c.order, FftNormNone);
    EXPECT_EQ(s.spec->workSize, c.work) << kLevels[c.level].name << " order " << c.order;
    // The leaf's pass table comes first and the depth-0 column table right after it.
    const auto leafBytes = reinterpret_cast<const char*>(s.spec->columnTwiddles[0]) -
                           reinterpret_cast<const char*>(s.spec->radixTwiddles);
    // The distance between the two tables gives the size of the leaf's table, 8 bytes per leaf
    // value, and so reveals the leaf order the plan chose. This relies on the tables lying next to
    // each other in one block.
    EXPECT_EQ(leafBytes, std::int64_t{8} << c.leafOrder) << kLevels[c.level].name << " order " << c.order;
    // A second column table exists only when the columns are split again, so a null entry at depth
    // 1 means a single split.
    EXPECT_EQ(s.spec->columnTwiddles[1] != nullptr, c.nested);
  }
}

TEST(Pow2Tables, LevelOneLargeOrderSizes) {
  // The sizes are spelled out as their parts: the leaf's pass table, 32 bytes, then one column
  // table per split depth. Order 17 gives 131072 + 32 + 1048576 = 1179680 bytes. Order 25 is split
  // twice and so adds two column tables, of 8 << 17 and 8 << 25 bytes.
  const struct {
    std::int32_t order;
    std::int32_t spec;
    std::int32_t work;
  } kCases[] = {{17, (8 << 14) + 32 + (8 << 17), 8 << 14},
                {20, (8 << 16) + 32 + (8 << 20), 8 << 16},
                {25, (8 << 14) + 32 + (8 << 17) + (8 << 25), 8 << 15}};
  for (const auto& c : kCases) {
    // init starts at -1 so that the expected 0 proves the function wrote it.
    std::int32_t spec = 0, init = -1, work = 0;
    sse3::FftLargeOrderSizesSse3(c.order, &spec, &init, &work);
    EXPECT_EQ(spec, c.spec) << c.order;
    EXPECT_EQ(init, 0) << c.order;
    EXPECT_EQ(work, c.work) << c.order;
  }
}

// --- Bit reversals ---

template <class T>
void CheckReversal(const char* what, std::int64_t n, int offsetBytes, bool copy,
                   void (*inPlace)(T*, std::int64_t, const std::int32_t*),
                   void (*copier)(const T*, T*, std::int64_t, const std::int32_t*), const std::int32_t* table) {
  // Ends at log2 of n, the number of bits that Reverse has to turn round. n must be a power of
  // two.
  int bits = 0;
  while ((std::int64_t{1} << bits) < n) ++bits;
  std::vector<char> storage(std::size_t(n) * sizeof(T) * 2 + 64);
  // Rounds up to a 16-byte boundary, so that offsetBytes alone decides the alignment under test.
  // An address ending in 9 becomes (9 + 15) & ~15 = 16. The 64 spare bytes of the storage cover
  // this rounding and the offset.
  char* base = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(storage.data()) + 15) & ~std::uintptr_t{15});
  T* a = reinterpret_cast<T*>(base + offsetBytes);
  // The second array follows the first directly. From 8 elements on, an array's length is a
  // multiple of 16 bytes, so both have the same alignment.
  T* b = reinterpret_cast<T*>(base + offsetBytes + std::size_t(n) * sizeof(T));
  // Each element carries its own index as an integer in its first four bytes, with the rest
  // zeroed. The reversals only move data, so the pattern arrives unchanged whatever type T is, and
  // item can read it back exactly.
  auto setItem = [](T* p, std::int64_t v) {
    std::memset(p, 0, sizeof(T));
    const auto i = std::int32_t(v);
    std::memcpy(p, &i, 4);
  };
  auto item = [](const T* p) {
    std::int32_t i;
    std::memcpy(&i, p, 4);
    return std::int64_t{i};
  };
  for (std::int64_t j = 0; j < n; ++j) setItem(a + j, j);
  if (copy) {
    copier(a, b, n, table);
  } else {
    inPlace(a, n, table);
    // Lets the check below read the result through b in both modes.
    b = a;
  }
  // Reversal is its own inverse, so finding the value Reverse(j) at place j is the same as element
  // j having moved to Reverse(j). With n = 8, place 1 must hold 4.
  for (std::int64_t j = 0; j < n; ++j)
    ASSERT_EQ(item(b + j), Reverse(j, bits)) << what << " n " << n << " offset " << offsetBytes << " at " << j;
  // Twice is the identity.
  if (copy) {
    copier(b, a, n, table);
  } else {
    inPlace(a, n, table);
  }
  for (std::int64_t j = 0; j < n; ++j) ASSERT_EQ(item(a + j), j) << what << " twice, n " << n;
}

TEST_P(Pow2, EveryReversalMemberMovesEachElementToItsReversedPlace) {
  const Level& l = GetParam();
  for (std::int32_t order = 3; order <= 17; ++order) {
    const std::int64_t n = std::int64_t{1} << order;
    std::vector<std::int32_t> index(std::size_t(n / 4) + 8);
    // The two tables are different formats for two families of routines: this index table drives
    // the inPlace and copy members, the list built below drives the swap members. They are not
    // interchangeable.
    sse3::FftBuildBitReversalTable(order, index.data());
    std::vector<std::int32_t> list(std::size_t(n / 4) + 8);
    fft::FftBuildBitReverseTable(order, list.data());
    // Offset 1 shifts the arrays by 4 bytes for floats and by 8 for both complex types, so each
    // routine also runs away from a 16-byte boundary.
    for (int offset : {0, 1}) {
      CheckReversal<float>("index 4", n, 4 * offset, false, l.inPlace4, l.copy4, index.data());
      CheckReversal<float>("index copy 4", n, 4 * offset, true, l.inPlace4, l.copy4, index.data());
      CheckReversal<FftComplex>("index 8", n, 8 * offset, false, l.inPlace8, l.copy8, index.data());
      CheckReversal<FftComplex>("index copy 8", n, 8 * offset, true, l.inPlace8, l.copy8, index.data());
      CheckReversal<FftComplexDouble>("index 16", n, 8 * offset, false, l.inPlace16, l.copy16, index.data());
      CheckReversal<FftComplexDouble>("index copy 16", n, 8 * offset, true, l.inPlace16, l.copy16, index.data());
      CheckReversal<float>("list 4", n, 4 * offset, false, l.swap4, l.swapCopy4, list.data());
      CheckReversal<float>("list copy 4", n, 4 * offset, true, l.swap4, l.swapCopy4, list.data());
      CheckReversal<FftComplex>("list 8", n, 8 * offset, false, l.swap8, l.swapCopy8, list.data());
      CheckReversal<FftComplex>("list copy 8", n, 8 * offset, true, l.swap8, l.swapCopy8, list.data());
      // Level has no copying swap routine for 16-byte elements. The null pointer is never called
      // because copy is false.
      CheckReversal<FftComplexDouble>("list 16", n, 8 * offset, false, l.swap16, nullptr, list.data());
    }
  }
  // The swap list of order 2 is (0, 0): elements 1 and 2 change places, nothing else moves.
  const std::int32_t list[2] = {0, 0};
  FftComplex four[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  l.swap8(four, 4, list);
  EXPECT_EQ(four[0].re, 0.0f);
  EXPECT_EQ(four[1].re, 2.0f);
  EXPECT_EQ(four[2].re, 1.0f);
  EXPECT_EQ(four[3].re, 3.0f);
}

// --- The radix-4/8 engine ---

TEST_P(Pow2, EngineReadsExactlyItsPlansTable) {
  const Level& l = GetParam();
  // Orders 6 and 17 consume 480 and 1,048,544 bytes: NaN past them changes nothing.
  for (std::int32_t order : {6, 17}) {
    const std::int64_t n = std::int64_t{1} << order;
    std::size_t written = 0;
    std::vector<float> table = RadixTable(l, order, &written);
    // If a float past the table reached the result, the error would become NaN. NaN is not less
    // than the tolerance, so the EXPECT_LT below would fail.
    for (std::size_t i = written; i < table.size(); ++i) table[i] = std::nanf("");
    EXPECT_EQ(written * 4, order == 6 ? 480u : 1048544u);
    std::vector<std::int32_t> index(std::size_t(n / 4) + 8);
    sse3::FftBuildBitReversalTable(order, index.data());
    const Signal in = RandomSignal(std::size_t(n), unsigned(order));
    Signal out(in.size());
    // Tables and the work buffer start on 32-byte boundaries, as the spec's and the entries' do.
    std::vector<float> tableStore(table.size() + 8);
    // Steps forward to the next 32-byte boundary, counted in floats: a remainder of 16 gives (32 -
    // 16) / 4 = 4. The outer % 32 turns a full step of 32 into 0 when the address is already
    // aligned. The 8 spare floats cover the largest step.
    float* aligned = tableStore.data() + (32 - reinterpret_cast<std::uintptr_t>(tableStore.data()) % 32) % 32 / 4;
    std::memcpy(aligned, table.data(), table.size() * 4);
    Signal work(in.size() + 4);
    FftComplex* workStart = work.data() + (32 - reinterpret_cast<std::uintptr_t>(work.data()) % 32) % 32 / 8;
    // Calls the engine without a spec, so even order 17 runs as one sequence of radix passes and
    // is not split into a smaller leaf with column tables.
    l.radix48(in.data(), out.data(), n, aligned, index.data(), workStart);
    EXPECT_LT(RelativeRms(out, ffttest::FftwTransform(in, true)), FftTolerance(order)) << order;
  }
}

TEST_P(Pow2, FactorOneIsMultipliedAndImpulsesAndConstantsAreExact) {
  const Level& l = GetParam();
  {
    // (inf, 0) meets the factor 1 + 0i of a twiddled sub-block: 0 * inf makes a NaN.
    Spec s(l, 6, FftNormNone);
    Signal in(64, FftComplex{0, 0});
    in[1] = FftComplex{INFINITY, 0.0f};
    const Signal out = s.Run(in, false);
    EXPECT_TRUE(std::isnan(out[0].im));
  }
  for (std::int32_t order : {6, 7, 8, 13, 16, 17, 18, 19, 20}) {
    Spec s(l, order, FftNormNone);
    const std::size_t n = std::size_t(1) << order;
    Signal impulse(n, FftComplex{0, 0});
    impulse[0] = FftComplex{1, 0};
    // Both parts are powers of two, so their sums are exact: at order 6 the first output must be
    // (32, -16), and the remaining ones must cancel to exactly zero.
    Signal constant(n, FftComplex{0.5f, -0.25f});
    for (bool inverse : {false, true}) {
      const Signal a = s.Run(impulse, inverse);
      for (std::size_t k = 0; k < n; ++k) {
        ASSERT_EQ(Bits(a[k].re), Bits(1.0f)) << order << " at " << k;
        // Demands +0, whereas the comparison for the constant signal further down accepts a zero
        // of either sign.
        ASSERT_EQ(Bits(a[k].im), 0u) << order << " at " << k;
      }
      const Signal b = s.Run(constant, inverse);
      EXPECT_EQ(b[0].re, 0.5f * float(n));
      EXPECT_EQ(b[0].im, -0.25f * float(n));
      for (std::size_t k = 1; k < n; ++k) {
        ASSERT_EQ(b[k].re, 0.0f) << order << " at " << k;
        ASSERT_EQ(b[k].im, 0.0f) << order << " at " << k;
      }
    }
  }
}

TEST_P(Pow2, OutOfPlaceIntoAnAlignedDestinationLeavesTheWorkBufferAlone) {
  const Level& l = GetParam();
  const std::int32_t lastMid = l.level == LevelSse3 ? 15 : 16;
  for (std::int32_t order : {6, 9, lastMid}) {
    Spec s(l, order, FftNormNone);
    const std::size_t n = std::size_t(1) << order;
    const Signal in = RandomSignal(n, 3);
    Signal out(n + 4);
    FftComplex* aligned = out.data() + (32 - reinterpret_cast<std::uintptr_t>(out.data()) % 32) % 32 / 8;
    // A destination 32-byte aligned leaves the work buffer alone; level 4 uses it for one 16 bytes off.
    for (std::size_t shift : {0, 2}) {
      std::vector<unsigned char> work(n * 8 + 64, 0x5A);
      ASSERT_EQ(l.forward(in.data(), aligned + shift, s.spec, work.data()), FftOk);
      const bool untouched = std::all_of(work.begin(), work.end(), [](unsigned char b) { return b == 0x5A; });
      // The expectation is an equality, so it binds both ways: for avx with shift 2 the buffer
      // must have been written, and in the other cases not a single byte may have changed.
      EXPECT_EQ(untouched, shift == 0 || l.level != LevelAvx) << "order " << order << " shift " << shift;
    }
  }
}

// The routines the entries do not call: planar transforms, radix-2 joining stages, the level-1
// mid-order transform of 8 to 32 values.
TEST(Pow2Levels, PlanarTransformsGiveTheInterleavedBits) {
  if (!HaveLevels()) return;
  for (std::int32_t order : {3, 4, 6, 9, 14}) {
    const std::int64_t n = std::int64_t{1} << order;
    std::size_t written = 0;
    const std::vector<float> table = RadixTable(kLevels[0], order, &written);
    std::vector<std::int32_t> index(std::size_t(n / 4) + 8);
    sse3::FftBuildBitReversalTable(order, index.data());
    const Signal in = RandomSignal(std::size_t(n), unsigned(order));
    const auto count = static_cast<std::size_t>(n);
    std::vector<float> re(count), im(count);
    for (std::size_t k = 0; k < in.size(); ++k) {
      re[k] = in[k].re;
      im[k] = in[k].im;
    }
    Signal work(count);
    // The same buffer serves both forms: n complex values are 2n floats.
    auto* w = reinterpret_cast<float*>(work.data());
    for (bool inverse : {false, true}) {
      Signal interleaved(in.size());
      (inverse ? sse3::FftInverseMidOrderSse3 : sse3::FftForwardMidOrderSse3)(
          in.data(), interleaved.data(), std::int32_t(n), table.data(), index.data(), work.data());
      const ffttest::FftwBoth reference = ffttest::FftwTransforms(in);
      // Only the interleaved result is measured against FFTW. The planar ones are then held to its
      // exact bits, which is the stricter demand and ties them to the same reference.
      EXPECT_LT(RelativeRms(interleaved, inverse ? reference.inverse : reference.forward), FftTolerance(order)) << order;
      std::vector<float> outRe(re.size()), outIm(im.size());
      (inverse ? sse3::FftInversePlanarSse3 : sse3::FftForwardPlanarSse3)(
          re.data(), im.data(), outRe.data(), outIm.data(), std::int32_t(n), table.data(), index.data(), w);
      // In place from bit-reversed order.
      std::vector<float> revRe(re.size()), revIm(im.size());
      // The bit-reversed routines skip the reordering step, so the input is put into that order
      // here: value k goes to place Reverse(k).
      for (std::int64_t k = 0; k < n; ++k) {
        revRe[std::size_t(Reverse(k, order))] = re[std::size_t(k)];
        revIm[std::size_t(Reverse(k, order))] = im[std::size_t(k)];
      }
      if (order >= 6)
        (inverse ? sse3::FftInversePlanarBitReversedSse3 : sse3::FftForwardPlanarBitReversedSse3)(
            revRe.data(), revIm.data(), std::int32_t(n), table.data(), w);
      for (std::size_t k = 0; k < in.size(); ++k) {
        ASSERT_EQ(Bits(outRe[k]), Bits(interleaved[k].re)) << order << " at " << k;
        ASSERT_EQ(Bits(outIm[k]), Bits(interleaved[k].im)) << order << " at " << k;
        // Must match the condition of the call above. Below order 6 the bit-reversed routine does
        // not run, and revRe and revIm still hold the input.
        if (order >= 6) {
          ASSERT_EQ(Bits(revRe[k]), Bits(interleaved[k].re)) << order << " at " << k;
          ASSERT_EQ(Bits(revIm[k]), Bits(interleaved[k].im)) << order << " at " << k;
        }
      }
    }
  }
}

TEST(Pow2Levels, RadixTwoStagesJoinBlockTransforms) {
  if (!HaveLevels()) return;
  const std::int32_t total = 4096;
  const Signal x = RandomSignal(total, 5);
  // One quarter of the circle is enough: 1024 pairs of cosine and negated sine, with angles from 0
  // to just under pi / 2. The inverse stages get the same forward-signed table.
  std::vector<float> twiddles(total / 2);
  for (std::int32_t k = 0; k < total / 4; ++k) {
    twiddles[2 * std::size_t(k)] = float(std::cos(2 * M_PI * k / total));
    twiddles[2 * std::size_t(k) + 1] = float(-std::sin(2 * M_PI * k / total));
  }
  for (std::int32_t blockLength : {256, 1024}) {
    // Ends at log2 of the number of blocks: 4 for the 16 blocks of 256 values, 2 for the 4 blocks
    // of 1024.
    int blockBits = 0;
    while ((blockLength << blockBits) < total) ++blockBits;
    for (bool inverse : {false, true}) {
      // Block b holds the transform of the sub-sequence x[c + t total / blockLength], c = rev(b).
      Signal data(total);
      for (std::int32_t b = 0; b < total / blockLength; ++b) {
        Signal sub(static_cast<std::size_t>(blockLength));
        // The stages expect decimated sub-sequences in bit-reversed block order. With blocks of
        // 1024, block 1 has c = 2 and collects x[2], x[6], x[10] and so on with a stride of 4. In
        // natural block order the joined result would be wrong.
        const auto c = Reverse(b, blockBits);
        for (std::int32_t t = 0; t < blockLength; ++t) sub[std::size_t(t)] = x[std::size_t(c + t * (total / blockLength))];
        const Signal transformed = ffttest::FftwTransform(sub, !inverse);
        std::copy(transformed.begin(), transformed.end(), data.begin() + std::ptrdiff_t(b) * blockLength);
      }
      for (const Level* l : {&kLevels[0], &kLevels[1]}) {
        // The stages work in place, so each level gets its own copy of the prepared blocks.
        Signal joined = data;
        const auto stages = l == &kLevels[0] ? (inverse ? sse3::FftInverseRadix2StagesSse3 : sse3::FftForwardRadix2StagesSse3)
                                             : (inverse ? ssse3::FftInverseRadix2StagesSsse3 : ssse3::FftForwardRadix2StagesSsse3);
        stages(joined.data(), total, blockLength, twiddles.data(), 0, 64);
        EXPECT_LT(RelativeRms(joined, ffttest::FftwTransform(x, !inverse)), FftTolerance(12))
            << l->name << " blocks of " << blockLength;
      }
    }
  }
}

// --- Transforms of orders 0 to 22 ---

// An order's results at a level: FFTW and the baseline within the tolerance; in place, out of place
// and 8-byte offsets the same bits; the inverse the mirror of the forward transform; scaling once.
TEST_P(Pow2, OrdersUpTo22MatchFftwAndTheBaselineOnEveryPath) {
  const Level& l = GetParam();
  for (std::int32_t order = 0; order <= 22; ++order) {
    const std::size_t n = std::size_t(1) << order;
    const Signal in = RandomSignal(n, unsigned(100 + order));
    const ffttest::FftwBoth reference = ffttest::FftwTransforms(in);
    Spec s(l, order, FftNormNone);
    const Signal forward = s.Run(in, false);
    const Signal inverse = s.Run(in, true);
    EXPECT_LT(RelativeRms(forward, reference.forward), FftTolerance(order)) << l.name << " order " << order;
    EXPECT_LT(RelativeRms(inverse, reference.inverse), FftTolerance(order)) << l.name << " order " << order;
    // The comparison is bitwise, so the inverse has to mirror the forward arithmetic step by step,
    // rounding included; agreement within the tolerance would not do.
    EXPECT_TRUE(BitwiseEqual(s.Run(Conjugated(in), true), Conjugated(forward))) << "mirror, order " << order;

    FftSpec1D* base = nullptr;
    ASSERT_EQ(FftInitSpec1DBaseline(&base, order, FftNormNone, 0), FftOk);
    Signal baseline(n);
    ASSERT_EQ(FftForward1DBaseline(in.data(), baseline.data(), base, nullptr), FftOk);
    EXPECT_LT(RelativeRms(forward, baseline), FftTolerance(order)) << "baseline, order " << order;
    EXPECT_EQ(FftFreeSpec1DBaseline(base), FftOk);

    // In place, and 8 bytes off a 16-byte boundary in and out, with a caller's work buffer.
    Signal inPlace = in;
    ASSERT_EQ(l.forward(inPlace.data(), inPlace.data(), s.spec, nullptr), FftOk);
    EXPECT_TRUE(BitwiseEqual(inPlace, forward)) << "in place, order " << order;
    std::int32_t specBytes = 0, initBytes = 0, workBytes = 0;
    ASSERT_EQ(l.sizes(order, FftNormNone, 0, &specBytes, &initBytes, &workBytes), FftOk);
    std::vector<unsigned char> work(std::size_t(workBytes) + 16);
    Signal shiftedIn(n + 2);
    Signal shiftedOut(n + 2);
    // Aims at an address 8 bytes off a 16-byte boundary. When the vector starts on such a
    // boundary, one element of 8 bytes is skipped; otherwise it is already off. The two spare
    // elements leave room for the step.
    FftComplex* src = shiftedIn.data() + ((reinterpret_cast<std::uintptr_t>(shiftedIn.data()) & 15u) == 0 ? 1 : 0);
    FftComplex* dst = shiftedOut.data() + ((reinterpret_cast<std::uintptr_t>(shiftedOut.data()) & 15u) == 0 ? 1 : 0);
    std::memcpy(src, in.data(), n * 8);
    ASSERT_EQ(l.forward(src, dst, s.spec, work.data() + 8), FftOk);
    // Has to come before the in-place call below, which overwrites src.
    EXPECT_EQ(std::memcmp(src, in.data(), n * 8), 0) << "source written, order " << order;
    EXPECT_EQ(std::memcmp(dst, forward.data(), n * 8), 0) << "offset, order " << order;
    ASSERT_EQ(l.forward(src, src, s.spec, work.data()), FftOk);
    EXPECT_EQ(std::memcmp(src, forward.data(), n * 8), 0) << "offset in place, order " << order;
  }
}

TEST_P(Pow2, EachDirectionScalesOnlyWhenItsFlagSaysSo) {
  const Level& l = GetParam();
  for (std::int32_t order : {3, 6, 12, 16, 17, 18, 19, 21}) {
    const std::size_t n = std::size_t(1) << order;
    const Signal in = RandomSignal(n, unsigned(order));
    Spec plain(l, order, FftNormNone);
    const Signal forward = plain.Run(in, false);
    const Signal inverse = plain.Run(in, true);
    Spec forwardScaled(l, order, FftNormForward);
    Spec inverseScaled(l, order, FftNormInverse);
    // n is a power of two, so the factor is exact (order 3 gives 0.125) and scaling changes only
    // the exponent. That is why the scaled results can be compared bit for bit.
    const float factor = 1.0f / float(n);
    EXPECT_TRUE(BitwiseEqual(forwardScaled.Run(in, false), ffttest::Scaled(forward, factor))) << order;
    EXPECT_TRUE(BitwiseEqual(forwardScaled.Run(in, true), inverse)) << order;
    EXPECT_TRUE(BitwiseEqual(inverseScaled.Run(in, true), ffttest::Scaled(inverse, factor))) << order;
    EXPECT_TRUE(BitwiseEqual(inverseScaled.Run(in, false), forward)) << order;
    // The square-root factor applies in both directions and is inexact at odd orders, such as 1 /
    // sqrt(8), so the round trip is held to the tolerance only.
    Spec root(l, order, FftNormSqrt);
    const Signal back = root.Run(root.Run(in, false), true);
    EXPECT_LT(RelativeRms(back, in), FftTolerance(order)) << order;
  }
}

TEST(Pow2Levels, LevelsGiveTheSameBitsWhereTheirPlansAgree) {
  if (!HaveLevels()) return;
  for (std::int32_t order = 0; order <= 22; ++order) {
    const std::size_t n = std::size_t(1) << order;
    const Signal in = RandomSignal(n, unsigned(order + 40));
    Signal results[3];
    // Covers sse3, ssse3 and sse4; avx is left out of the bit comparison.
    for (int i = 0; i < 3; ++i) {
      Spec s(kLevels[i], order, FftNormNone);
      results[i] = s.Run(in, false);
    }
    // Levels 2 and 3 are compared up to order 19 only. From order 20 on this test asks nothing of
    // that pair.
    if (order <= 19) {
      EXPECT_TRUE(BitwiseEqual(results[1], results[2])) << "levels 2 and 3, order " << order;
    }
    // Unlike the table test, this list only says where the bits must agree; at the remaining
    // orders the results are free to differ.
    const bool oneIsTwo = order <= 5 || order == 6 || order == 11 || order == 14 || order == 16 || order == 18 ||
                          order == 20 || order == 21 || order == 22;
    if (oneIsTwo) {
      EXPECT_TRUE(BitwiseEqual(results[0], results[1])) << "levels 1 and 2, order " << order;
    }
  }
}

TEST(Pow2Levels, LevelTwoReadsTheSourceTilesOfOrders19And20) {
  if (!HaveLevels()) return;
  for (std::int32_t order : {19, 20}) {
    const std::size_t n = std::size_t(1) << order;
    const Signal in = RandomSignal(n, unsigned(order));
    Spec s(kLevels[1], order, FftNormNone);
    // A separate copy is handed to the transform, so that a write into the source would show
    // against in.
    Signal src = in;
    Signal out(n);
    ASSERT_EQ(kLevels[1].forward(src.data(), out.data(), s.spec, nullptr), FftOk);
    EXPECT_TRUE(BitwiseEqual(src, in)) << order;
  }
}

TEST_P(Pow2, ThreadsShareOneSpec) {
  const Level& l = GetParam();
  const std::int32_t order = 18;
  const std::size_t n = std::size_t(1) << order;
  Spec s(l, order, FftNormForward);
  const Signal in = RandomSignal(n, 9);
  const Signal expected = s.Run(in, false);
  for (int threads : {1, 2, 8}) {
    std::vector<Signal> outs(static_cast<std::size_t>(threads));
    // The outputs get their full size before a thread starts, so no vector is reallocated while
    // the threads write. Each thread has its own output and passes no work buffer; what they share
    // is the input and the spec.
    for (Signal& o : outs) o.resize(n);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] { l.forward(in.data(), outs[std::size_t(t)].data(), s.spec, nullptr); });
    // The outputs are read only after the join. The threads do not look at the returned status, so
    // a failing call has to show itself in the comparison that follows.
    for (auto& t : pool) t.join();
    for (const Signal& out : outs) EXPECT_TRUE(BitwiseEqual(out, expected)) << threads << " threads";
  }
}

// --- The 2D entries ---

TEST_P(Pow2, TwoDimensionalTransformsMatchTheBaseline) {
  const Level& l = GetParam();
  const struct {
    std::int32_t x;
    std::int32_t y;
  } kSizes[] = {{0, 0}, {0, 6}, {1, 7}, {2, 5}, {6, 0}, {7, 7}, {8, 8}, {9, 6}, {10, 10}, {11, 11}, {2, 11}};
  for (const auto& size : kSizes) {
    const std::int64_t w = std::int64_t{1} << size.x;
    const std::int64_t h = std::int64_t{1} << size.y;
    const Signal image = RandomSignal(std::size_t(w * h), unsigned(w + 3 * h));
    // Indexed by pass, then direction: pass 0 holds the results under processor type 0, which
    // serves as the baseline, and pass 1 those of the level.
    Signal results[2][2];
    for (int pass = 0; pass < 2; ++pass) {
      // The dispatch is set before the spec is made and stays put until the spec is freed. This
      // order matters because the 1D specs of one level are refused by the functions of another.
      ASSERT_EQ(InitDispatchLevelForCpuType(pass == 0 ? 0 : l.cpuType), 0);
      Fft2DSpec* spec = nullptr;
      ASSERT_EQ(Fft2DInitSpec(&spec, size.x, size.y, FftNormNone, 0), FftOk);
      for (int dir = 0; dir < 2; ++dir) {
        results[pass][dir] = Signal(image.size());
        // The distance between rows in bytes, 8 per value with no padding: a width of 512 gives
        // 4096.
        const auto step = std::int32_t(8 * w);
        ASSERT_EQ((dir == 0 ? Fft2DForward : Fft2DInverse)(image.data(), step, results[pass][dir].data(), step,
                                                           spec, nullptr),
                  FftOk);
      }
      EXPECT_EQ(Fft2DFreeSpec(spec), FftOk);
    }
    // The number of values is 2^(x + y), so a 512 x 64 image counts as order 15. The tolerance is
    // doubled because both sides carry rounding errors of their own.
    const std::int32_t order = size.x + size.y;
    for (int dir = 0; dir < 2; ++dir)
      EXPECT_LT(RelativeRms(results[1][dir], results[0][dir]), 2 * FftTolerance(order))
          << w << " x " << h << (dir == 0 ? " forward" : " inverse");
  }
}

}  // namespace fftpow2test
