// The power-of-two kernels of levels 2 and 3 that take other layouts than the interleaved radix-4/8
// transform: separate real and imaginary arrays, four columns of rows of eight values, and the
// stand-alone radix-8 pass over eight legs. Each gives its interleaved counterpart's bits.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FftTestSupport.h"
#include "fft/FftCpu.h"
#include "fft/FftLevel.h"
#include "fft/FftTables.h"
#include "platform/testsupport/References.h"

namespace fftsplittest {

using namespace fft;
using ffttest::BitwiseEqual;
using ffttest::FftTolerance;
using ffttest::ProcessorHas;
using ffttest::RandomSignal;
using ffttest::RelativeRms;
using ffttest::Signal;
using ffttest::ToSplit;

using Radix48Fn = void (*)(const FftComplex*, FftComplex*, std::int64_t, const float*, const std::int32_t*,
                           FftComplex*);
using PermutedFn = void (*)(FftComplex*, std::int64_t, const float*, FftComplex*, std::int32_t);
using SplitFn = void (*)(const float*, const float*, float*, float*, std::int32_t, const float*, const std::int32_t*,
                         float*);
using PermutedSplitFn = void (*)(float*, float*, std::int64_t, const float*, float*);
using ColumnsSplitFn = void (*)(const float*, const float*, float*, std::int64_t, const float*, const std::int32_t*);
using Final8Fn = void (*)(const float*, FftComplex*, std::int64_t, std::int64_t, const float*);
using Final8SplitFn = void (*)(const float*, float*, float*, std::int64_t, std::int32_t, const float*);

// One level's kernels, [0] forward and [1] inverse; level 2 through its own names.
struct Level {
  const char* name;
  std::uint64_t feature;
  // The interleaved transform, which most tests take as the expected result. All arrays of
  // function pointers here are subscripted with a bool, so false picks the forward kernel and true
  // the inverse one.
  Radix48Fn radix48[2];
  PermutedFn permuted[2];
  SplitFn split[2];
  PermutedSplitFn permutedSplit[2];
  // Shares the type of radix48, but its length counts rows: for n it is handed rows of eight
  // complex values and writes 4n complex values, one area of n per column.
  Radix48Fn columns[2];
  // Unlike columns it takes no work buffer, so the tests give it an aligned destination apart from
  // the source.
  ColumnsSplitFn columnsSplit[2];
  // Takes the split layout as source, four real parts followed by four imaginary parts, then the
  // leg length h, the number of positions to process and the twiddle records.
  Final8Fn final8[2];
  Final8SplitFn final8Split[2];
  // Fills the last argument with the pass table of an order, from a sine table and that table's
  // own order.
  float* (*twiddles)(std::int32_t, const float*, std::int32_t, float*);
  std::int32_t* (*index)(std::int32_t, std::int32_t*);
};
// The entries are positional and must follow the field order of Level. Forward and inverse kernels
// have the same type, so the compiler would accept a swapped pair.
const Level kLevels[] = {
    {"ssse3",
     CpuSsse3,
     {ssse3::FftForwardRadix48, ssse3::FftInverseRadix48},
     {ssse3::FftForwardRadix48Permuted, ssse3::FftInverseRadix48Permuted},
     {ssse3::FftForwardPlanarSsse3, ssse3::FftInversePlanarSsse3},
     {ssse3::FftForwardPlanarBitReversedSsse3, ssse3::FftInversePlanarBitReversedSsse3},
     {ssse3::FftForwardFourSequencesSsse3, ssse3::FftInverseFourSequencesSsse3},
     {ssse3::FftForwardFourSequencesPlanarSsse3, ssse3::FftInverseFourSequencesPlanarSsse3},
     {ssse3::FftForwardFinalRadix8Ssse3, ssse3::FftInverseFinalRadix8Ssse3},
     {ssse3::FftForwardFinalRadix8PlanarSsse3, ssse3::FftInverseFinalRadix8PlanarSsse3},
     ssse3::FftBuildRadixTwiddles,
     ssse3::FftBuildBitReversalTable},
    {"sse4",
     CpuSse41,
     {sse4::FftForwardRadix48, sse4::FftInverseRadix48},
     {sse4::FftForwardRadix48Permuted, sse4::FftInverseRadix48Permuted},
     {sse4::FftForwardRadix48Split, sse4::FftInverseRadix48Split},
     {sse4::FftForwardRadix48PermutedSplit, sse4::FftInverseRadix48PermutedSplit},
     {sse4::FftForwardRadix48Columns4, sse4::FftInverseRadix48Columns4},
     {sse4::FftForwardRadix48Columns4Split, sse4::FftInverseRadix48Columns4Split},
     {sse4::FftRadix8FinalPassForward, sse4::FftRadix8FinalPassInverse},
     {sse4::FftRadix8FinalPassForwardSplit, sse4::FftRadix8FinalPassInverseSplit},
     sse4::FftBuildRadixTwiddles,
     sse4::FftBuildBitReversalTable},
};

// GoogleTest finds this by argument-dependent lookup and prints the level's name for a parameter;
// without it the struct would be shown as raw bytes.
void PrintTo(const Level& l, std::ostream* os) { *os << l.name; }

class SplitKernels : public ::testing::TestWithParam<Level> {
 protected:
  // Runs before each test body, so the processor check comes ahead of the first kernel call.
  void SetUp() override {
    // A missing level fails the test under CI and skips it elsewhere.
    static_cast<void>(ORVTEST_HAVE_REFERENCE(ProcessorHas(GetParam().feature),
                                             std::string("a processor with level ") + GetParam().name));
  }
};
// The generator turns the level name into the last part of the test name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fft, SplitKernels, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(info.param.name); });

// Floats at a chosen distance past a 32-byte boundary.
struct Floats {
  // Owns the memory that p points into. A copied Floats would keep the p of its source, so objects
  // are built where they are used and not copied.
  std::vector<float> store;
  float* p;
  // Reaching the boundary skips at most 7 floats, so the 16 spare ones leave at least 9 behind the
  // n usable floats. The fill value also covers this padding, which lets a test look for writes
  // outside the range.
  Floats(std::size_t n, std::size_t shift, float fill = 0.0f) : store(n + shift + 16, fill) {
    const auto a = reinterpret_cast<std::uintptr_t>(store.data());
    // With an address 16 past a boundary, (32 - 16) % 32 = 16 bytes, or 4 floats, are skipped. The
    // outer remainder turns the 32 of an already aligned address into 0. The shift is then added
    // in floats, so a shift of 2 means 8 bytes.
    p = store.data() + ((32 - a % 32) % 32) / 4 + shift;
  }
};

// The pass table and index table of an order, 32-byte aligned.
struct Tables {
  Floats twiddles;
  std::vector<std::int32_t> index;
  // For order 4 this reserves 32 twiddle floats and 4 + 16 index entries. The extra entries leave
  // room beyond N/4, since entry N/4, the end, is read as well.
  Tables(const Level& l, std::int32_t order)
      : twiddles(std::size_t(2) << order, 0), index((std::size_t(1) << order) / 4 + 16) {
    // Needed only while the pass table is built; it is gone when the constructor returns, and the
    // kernels get only the two finished tables.
    const ffttest::SineTableFor sine(order);
    l.twiddles(order, sine.table, sine.order, twiddles.p);
    l.index(order, index.data());
  }
};

// Comparing bit patterns tells +0 from -0, which == treats as equal.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }
// Works on its own copy, so the caller's signal stays as it was. Negation also flips the sign of a
// zero, which matters because the results are compared bit for bit.
Signal Conj(Signal s) {
  for (auto& v : s) v.im = -v.im;
  return s;
}
// Copies the values out, so the result stays valid when the arrays are later overwritten by an
// in-place call.
Signal Join(const float* re, const float* im, std::size_t n) {
  Signal out(n);
  for (std::size_t k = 0; k < n; ++k) out[k] = FftComplex{re[k], im[k]};
  return out;
}
// The counterpart's result into an aligned destination.
Signal Interleaved(const Level& l, bool inverse, const Signal& in, const Tables& t) {
  // Runs the level's own interleaved kernel with aligned buffers. The tests compare other layouts
  // with this result bitwise, so both sides must use the same level and the same tables.
  const std::size_t n = in.size();
  Floats out(2 * n, 0);
  Floats work(2 * n, 0);
  l.radix48[inverse](in.data(), reinterpret_cast<FftComplex*>(out.p), std::int64_t(n), t.twiddles.p, t.index.data(),
                     reinterpret_cast<FftComplex*>(work.p));
  // The values are copied because out is released on return.
  return Signal(reinterpret_cast<FftComplex*>(out.p), reinterpret_cast<FftComplex*>(out.p) + n);
}

// --- Separate real and imaginary arrays ---

TEST_P(SplitKernels, SplitTransformsGiveTheInterleavedBitsWhateverTheArrays) {
  const Level& l = GetParam();
  // Even and odd orders from 16 to 131072 values.
  for (std::int32_t order : {4, 5, 6, 7, 8, 9, 12, 17}) {
    const std::size_t n = std::size_t(1) << order;
    const Tables t(l, order);
    const Signal in = RandomSignal(n, unsigned(order));
    for (bool inverse : {false, true}) {
      SCOPED_TRACE(std::string("order ") + std::to_string(order) + (inverse ? " inverse" : " forward"));
      const Signal want = Interleaved(l, inverse, in, t);
      if (order <= 9) {
        // Up to 512 values the interleaved result is itself held against FFTW. The bitwise
        // comparison below then carries that accuracy over to the split kernel; longer lengths
        // rely on the bitwise comparison alone.
        EXPECT_LT(RelativeRms(want, inverse ? ffttest::FftwTransforms(in).inverse : ffttest::FftwTransforms(in).forward),
                  FftTolerance(order));
      }
      // Out of place with the arrays 0 .. 3 floats past a boundary, in place, and crossed.
      enum Kind { Apart, InPlace, Crossed };
      // Twelve layouts per direction. The arrays are rebuilt for each one because the in-place and
      // crossed calls overwrite their source.
      for (Kind kind : {Apart, InPlace, Crossed})
        for (std::size_t shift : {0, 1, 2, 3}) {
          // The offsets keep partner arrays at different alignments: shift 0 puts re at 0, im at
          // 3, outRe at 0 and outIm at 2; shift 3 gives 3, 0, 3 and 1. A kernel that assumed a
          // common alignment of the arrays would show up here.
          Floats re(n, shift), im(n, 3 - shift), outRe(n, shift), outIm(n, (shift + 2) % 4);
          for (std::size_t k = 0; k < n; ++k) {
            re.p[k] = in[k].re;
            im.p[k] = in[k].im;
          }
          // The fill is a marker that shows below whether the kernel wrote to the buffer.
          Floats work(2 * n, 0, -5.0f);
          // In the crossed case real parts land in the im array and imaginary parts in the re
          // array, so the kernel must not overwrite a source value it still has to read.
          float* dstRe = kind == Apart ? outRe.p : kind == InPlace ? re.p : im.p;
          float* dstIm = kind == Apart ? outIm.p : kind == InPlace ? im.p : re.p;
          l.split[inverse](re.p, im.p, dstRe, dstIm, std::int32_t(n), t.twiddles.p, t.index.data(), work.p);
          EXPECT_TRUE(BitwiseEqual(Join(dstRe, dstIm, n), want)) << "kind " << kind << " shift " << shift;
          // The passes run in the work buffer, whatever the destination.
          if (kind == Apart && shift == 0) {
            EXPECT_FALSE(std::all_of(work.p, work.p + 2 * n, [](float f) { return f == -5.0f; }));
          }
        }
    }
  }
}

TEST_P(SplitKernels, SixteenValuesReadOneIndexEntryAndThreeRecords) {
  const Level& l = GetParam();
  const Tables t(l, 4);
  // Only entry 4 (the end) and the first 24 floats of the table may be read: the other entries point
  // at wrong but valid places, the rest of the table is NaN.
  std::vector<std::int32_t> index = {6, 6, 6, 6, 0, 6, 6, 6};
  // Any NaN read past the three records would spread into the output and fail the bitwise
  // comparison.
  Floats twiddles(64, 0, std::nanf(""));
  // A record is eight floats, four real parts and four imaginary parts, so three records are 24
  // floats.
  std::copy(t.twiddles.p, t.twiddles.p + 24, twiddles.p);
  const Signal in = RandomSignal(16, 16u);
  for (bool inverse : {false, true}) {
    Floats re(16, 0), im(16, 0), work(32, 0);
    for (std::size_t k = 0; k < 16; ++k) {
      re.p[k] = in[k].re;
      im.p[k] = in[k].im;
    }
    l.split[inverse](re.p, im.p, re.p, im.p, 16, twiddles.p, index.data(), work.p);
    // The expected bits come from the complete tables in t, while the split call saw only the
    // poisoned copies. Equality therefore shows that the masked entries had no influence.
    EXPECT_TRUE(BitwiseEqual(Join(re.p, im.p, 16), Interleaved(l, inverse, in, t))) << inverse;
  }
}

// Length 8 is called with null tables and a null work buffer, so the kernel must handle it without
// touching any of the three.
TEST_P(SplitKernels, EightValuesNeedNoTablesAndMirrorTheirInverse) {
  const Level& l = GetParam();
  const Signal in = RandomSignal(8, 8u);
  const ffttest::FftwBoth reference = ffttest::FftwTransforms(in);
  // Holds two forward transforms: [0] of the input and [1] of its conjugate. The second serves
  // further down as the expected value for the inverse kernel.
  Signal first[2];
  for (bool inverse : {false, true})
    for (std::size_t shift : {0, 1, 2, 3}) {
      Floats re(8, shift), im(8, (shift + 1) % 4), outRe(8, 3 - shift), outIm(8, shift);
      const Signal x = inverse ? Conj(in) : in;
      for (std::size_t k = 0; k < 8; ++k) {
        re.p[k] = x[k].re;
        im.p[k] = x[k].im;
      }
      // The forward kernel is used for both loop values; here the flag inverse only chooses
      // whether the input is conjugated.
      l.split[0](re.p, im.p, outRe.p, outIm.p, 8, nullptr, nullptr, nullptr);
      const Signal y = Join(outRe.p, outIm.p, 8);
      // Shift 0 comes first and sets the bits that the other alignments must reproduce.
      if (shift == 0) first[inverse] = y;
      EXPECT_TRUE(BitwiseEqual(y, first[inverse])) << shift;
      // In place gives the same bits.
      l.split[0](re.p, im.p, re.p, im.p, 8, nullptr, nullptr, nullptr);
      EXPECT_TRUE(BitwiseEqual(Join(re.p, im.p, 8), y)) << shift;
    }
  EXPECT_LT(RelativeRms(first[0], reference.forward), FftTolerance(3));
  // The inverse of x is the conjugate of the forward transform of conj(x), bit for bit.
  Floats re(8, 0), im(8, 0);
  for (std::size_t k = 0; k < 8; ++k) {
    re.p[k] = in[k].re;
    im.p[k] = in[k].im;
  }
  l.split[1](re.p, im.p, re.p, im.p, 8, nullptr, nullptr, nullptr);
  const Signal inverse = Join(re.p, im.p, 8);
  // Conjugating input and output reverses the sign of the exponent, which makes a forward
  // transform an unscaled inverse. Demanding equal bits means the two kernels must round alike at
  // each step.
  EXPECT_TRUE(BitwiseEqual(inverse, Conj(first[1])));
  EXPECT_LT(RelativeRms(inverse, reference.inverse), FftTolerance(3));
  // A unit impulse at 0 gives (1, +0) everywhere, both directions and lengths.
  for (std::int32_t order : {3, 6})
    for (bool inv : {false, true}) {
      const std::size_t n = std::size_t(1) << order;
      const Tables t(l, order);
      // All values start as +0, so the loop below only has to set the impulse.
      Floats r(n, 0), i(n, 0), work(2 * n, 0);
      r.p[0] = 1.0f;
      l.split[inv](r.p, i.p, r.p, i.p, std::int32_t(n), t.twiddles.p, t.index.data(), work.p);
      for (std::size_t k = 0; k < n; ++k) {
        EXPECT_EQ(Bits(r.p[k]), Bits(1.0f)) << k;
        // The pattern 0 accepts only +0; a -0 has its sign bit set and would fail.
        EXPECT_EQ(Bits(i.p[k]), 0u) << k;
      }
    }
}

// These kernels take input already in bit-reversed order and work in place, so they have no index
// parameter. Random values serve as such input without being reordered, as both sides read them
// the same way.
TEST_P(SplitKernels, PermutedSplitGivesTheInterleavedPermutedBits) {
  const Level& l = GetParam();
  for (std::int32_t order : {6, 7, 11, 17}) {
    const std::size_t n = std::size_t(1) << order;
    const Tables t(l, order);
    const Signal in = RandomSignal(n, unsigned(order + 40));  // already in bit-reversed order
    for (bool inverse : {false, true}) {
      Floats buffer(2 * n, 0), work(2 * n, 0);
      auto* data = reinterpret_cast<FftComplex*>(buffer.p);
      std::copy(in.begin(), in.end(), data);
      l.permuted[inverse](data, std::int64_t(n), t.twiddles.p, reinterpret_cast<FftComplex*>(work.p), 1);
      // Copied out before the split calls, which reuse the work buffer.
      const Signal want(data, data + n);
      for (std::size_t shift : {0, 1, 2}) {
        // Refilled for each shift, since the kernel replaces its input. The pairs of offsets are 0
        // and 2, 1 and 1, 2 and 0.
        Floats re(n, shift), im(n, 2 - shift);
        for (std::size_t k = 0; k < n; ++k) {
          re.p[k] = in[k].re;
          im.p[k] = in[k].im;
        }
        l.permutedSplit[inverse](re.p, im.p, std::int64_t(n), t.twiddles.p, work.p);
        EXPECT_TRUE(BitwiseEqual(Join(re.p, im.p, n), want)) << order << " shift " << shift;
      }
    }
  }
}

// --- Four columns of rows of eight values ---

// Column t of rows of eight values.
Signal Column(const Signal& rows, std::size_t t) {
  // With 512 values there are 64 rows; column 2 gathers values 2, 10, 18 and so on.
  Signal out(rows.size() / 8);
  for (std::size_t z = 0; z < out.size(); ++z) out[z] = rows[8 * z + t];
  return out;
}

TEST_P(SplitKernels, FourColumnsGiveEachColumnsInterleavedTransformInTheSplitLayout) {
  const Level& l = GetParam();
  for (std::int32_t order : {6, 8, 11}) {
    const std::size_t n = std::size_t(1) << order;
    const Tables t(l, order);
    // The rows are eight values wide, though only columns 0 to 3 are transformed by one call.
    const Signal rows = RandomSignal(8 * n, unsigned(order));
    for (bool inverse : {false, true}) {
      SCOPED_TRACE(std::string("order ") + std::to_string(order) + (inverse ? " inverse" : " forward"));
      Signal want;
      for (std::size_t c = 0; c < 4; ++c) {
        // Areas follow each other in column order, n complex values each. For n = 64 the area of
        // column 2 starts at complex value 128, and each area is in blocks of four real and four
        // imaginary parts.
        const Signal area = ToSplit(Interleaved(l, inverse, Column(rows, c), t));
        want.insert(want.end(), area.begin(), area.end());
      }
      // Source 0, 4 or 8 bytes off; dst aligned apart, 8 bytes off, or the source itself.
      for (std::size_t srcShift : {0, 1, 2})
        for (int where : {0, 1, 2}) {
          // Holds 8n complex values, twice the size of the result. It is rebuilt for each case
          // because with where = 2 the result overwrites its first half.
          Floats src(16 * n, srcShift);
          std::memcpy(src.p, rows.data(), rows.size() * sizeof(FftComplex));
          // Two floats are the 8 bytes of the misaligned case; with where = 2 this buffer stays
          // unused.
          Floats dst(8 * n, where == 1 ? 2 : 0);
          Floats work(8 * n, 0, -5.0f);
          auto* d = reinterpret_cast<FftComplex*>(where == 2 ? src.p : dst.p);
          l.columns[inverse](reinterpret_cast<const FftComplex*>(src.p), d, std::int64_t(n), t.twiddles.p,
                             t.index.data(), reinterpret_cast<FftComplex*>(work.p));
          EXPECT_TRUE(BitwiseEqual(Signal(d, d + 4 * n), want)) << srcShift << " " << where;
          // Computed for all destinations but required only for the aligned separate one.
          const bool untouched = std::all_of(work.p, work.p + 8 * n, [](float f) { return f == -5.0f; });
          // An aligned destination apart from the source holds the passes itself.
          if (where == 0) {
            EXPECT_TRUE(untouched) << srcShift;
          }
        }
      // Split sources at any float alignment give the same bits.
      for (std::size_t shift : {0, 1, 3}) {
        Floats re(8 * n, shift), im(8 * n, 3 - shift), dst(8 * n, 0);
        for (std::size_t k = 0; k < 8 * n; ++k) {
          re.p[k] = rows[k].re;
          im.p[k] = rows[k].im;
        }
        // The row stride is eight floats in each array here, as real and imaginary parts are
        // apart.
        l.columnsSplit[inverse](re.p, im.p, dst.p, std::int64_t(n), t.twiddles.p, t.index.data());
        const auto* d = reinterpret_cast<const FftComplex*>(dst.p);
        EXPECT_TRUE(BitwiseEqual(Signal(d, d + 4 * n), want)) << "split " << shift;
      }
    }
  }
}

TEST_P(SplitKernels, FourColumnsNeverMixColumnsNorReadValuesFourToSeven) {
  const Level& l = GetParam();
  const std::int32_t order = 7;
  const std::size_t n = std::size_t(1) << order;
  const Tables t(l, order);
  for (bool inverse : {false, true})
    for (std::size_t c = 0; c < 4; ++c) {
      // An impulse at value c of row 0; values 4 .. 7 of every row hold large noise.
      Signal rows(8 * n, FftComplex{0.0f, 0.0f});
      // Scaled by a million in the real parts, so that even a slight leak from values 4 to 7 would
      // change the exact ones and zeros expected below.
      const Signal noise = RandomSignal(8 * n, 9u);
      for (std::size_t z = 0; z < n; ++z)
        for (std::size_t v = 4; v < 8; ++v) rows[8 * z + v] = FftComplex{1e6f * noise[8 * z + v].re, noise[8 * z + v].im};
      // An impulse in row 0 transforms to 1 at each frequency of its own column and to 0 in the
      // other three, in both directions.
      rows[c] = FftComplex{1.0f, 0.0f};
      Floats dst(8 * n, 0), work(8 * n, 0);
      l.columns[inverse](rows.data(), reinterpret_cast<FftComplex*>(dst.p), std::int64_t(n), t.twiddles.p,
                         t.index.data(), reinterpret_cast<FftComplex*>(work.p));
      for (std::size_t area = 0; area < 4; ++area)
        for (std::size_t e = 0; e < n; ++e) {
          // An area takes 2n floats and a block of four values takes 8. For n = 128, area 1 and e
          // = 6 the block starts at 256 + 8 = 264, with the real part at 266 and the imaginary
          // part at 270.
          const float* block = dst.p + 2 * n * area + 8 * (e / 4);
          const float want = area == c ? 1.0f : 0.0f;
          ASSERT_EQ(Bits(block[e % 4]), Bits(want)) << c << " area " << area << " at " << e;
          ASSERT_EQ(Bits(block[4 + e % 4]), 0u) << c << " area " << area << " at " << e;
        }
    }
}

// --- The stand-alone radix-8 pass ---

// Twiddle records of a radix-8 pass over legs of h values: seven factors per four positions.
std::vector<float> Records(std::size_t h, bool ones) {
  // There are h / 4 groups of seven records with eight floats each, which makes 14h floats; h must
  // be a multiple of 4. Leg 0 has no record because its factor is 1.
  std::vector<float> r(14 * h);
  for (std::size_t g = 0; g < h / 4; ++g)
    for (std::size_t j = 1; j < 8; ++j)
      for (std::size_t lane = 0; lane < 4; ++lane) {
        // The factor for leg j at position u = 4g + lane is e^(-2 pi i j u / 8h). For h = 16, g =
        // 1, lane = 2 and j = 3, u is 6 and the angle is -2 pi 18 / 128; the cosine goes to float
        // 74 and the sine to 78.
        const double a = -2.0 * std::numbers::pi * double(j * (4 * g + lane)) / double(8 * h);
        float* rec = r.data() + 56 * g + 8 * (j - 1);
        rec[lane] = ones ? 1.0f : float(std::cos(a));
        rec[4 + lane] = ones ? 0.0f : float(std::sin(a));
      }
  return r;
}

TEST_P(SplitKernels, FinalRadix8PassesAgreeKeepTheirSourceAndMirror) {
  const Level& l = GetParam();
  for (std::size_t h : {4, 16, 64})
    for (std::size_t count : {std::size_t{4}, h}) {
      SCOPED_TRACE("h " + std::to_string(h) + " count " + std::to_string(count));
      const Signal values = RandomSignal(8 * h, unsigned(h + count));
      Floats src(16 * h, 0);
      // As h is a multiple of 4, leg j starts on a block boundary, at float 2jh.
      std::memcpy(src.p, ToSplit(values).data(), 8 * h * sizeof(FftComplex));
      const std::vector<float> before(src.p, src.p + 16 * h);
      // The forward records are passed to both directions, since the inverse kernel conjugates
      // them itself.
      const std::vector<float> records = Records(h, false);
      Floats aligned(16 * h, 0);
      Signal results[2];
      for (bool inverse : {false, true}) {
        l.final8[inverse](src.p, reinterpret_cast<FftComplex*>(aligned.p), std::int64_t(h), std::int64_t(count),
                          records.data());
        const auto* a = reinterpret_cast<const FftComplex*>(aligned.p);
        // Copied because the inverse call writes to the same buffer. When count is below h, only
        // the first count positions of each of the eight outputs are compared.
        results[inverse] = Signal(a, a + 8 * h);
        for (std::size_t shift : {1, 2, 3}) {
          // Unaligned interleaved output and planar output give the same bits; src stays as it was.
          Floats off(16 * h, shift);
          l.final8[inverse](src.p, reinterpret_cast<FftComplex*>(off.p), std::int64_t(h), std::int64_t(count),
                            records.data());
          const auto* o = reinterpret_cast<const FftComplex*>(off.p);
          Floats re(8 * h, shift), im(8 * h, 3 - shift);
          l.final8Split[inverse](src.p, re.p, im.p, std::int64_t(h), std::int32_t(count), records.data());
          for (std::size_t q = 0; q < 8; ++q)
            for (std::size_t u = 0; u < count; ++u) {
              // Output q occupies its own run of h values: for h = 16, q = 3 and u = 2 the index
              // is 50. The legs keep this spacing even when count is smaller than h.
              const std::size_t e = q * h + u;
              ASSERT_EQ(Bits(o[e].re), Bits(a[e].re)) << e;
              ASSERT_EQ(Bits(o[e].im), Bits(a[e].im)) << e;
              ASSERT_EQ(Bits(re.p[e]), Bits(a[e].re)) << e;
              ASSERT_EQ(Bits(im.p[e]), Bits(a[e].im)) << e;
            }
        }
        // Checked after the interleaved and planar calls of a direction, so a write to the source
        // by any of them is found.
        EXPECT_EQ(std::memcmp(before.data(), src.p, before.size() * sizeof(float)), 0);
      }
      // Output q of position u: sum over legs j of w_j(u) x_j[u] e^(-+2 pi i j q / 8).
      for (bool inverse : {false, true}) {
        Signal got;
        Signal want;
        for (std::size_t u = 0; u < count; ++u)
          for (std::size_t q = 0; q < 8; ++q) {
            // The sum is formed in double, so its own rounding stays far below the bound of 1e-6.
            double re = 0.0, im = 0.0;
            for (std::size_t j = 0; j < 8; ++j) {
              // The two fractions add up to j (u + qh) / 8h, so index qh + u is also the frequency
              // in the full transform. For h = 16, u = 2 and q = 3 the angle is 2 pi times 50j /
              // 128.
              const double a = (inverse ? 1.0 : -1.0) * 2.0 * std::numbers::pi *
                               (double(j * u) / double(8 * h) + double(j * q) / 8.0);
              re += values[j * h + u].re * std::cos(a) - values[j * h + u].im * std::sin(a);
              im += values[j * h + u].re * std::sin(a) + values[j * h + u].im * std::cos(a);
            }
            want.push_back(FftComplex{float(re), float(im)});
            got.push_back(results[inverse][q * h + u]);
          }
        EXPECT_LT(RelativeRms(got, want), 1e-6) << inverse;
      }
    }
}

TEST_P(SplitKernels, FinalRadix8OverNoPositionsWritesNothing) {
  const Level& l = GetParam();
  const std::size_t h = 16;
  Floats src(16 * h, 0, 0.5f);
  const std::vector<float> records = Records(h, false);
  for (bool inverse : {false, true}) {
    Floats out(16 * h, 0, -3.0f), re(8 * h, 0, -3.0f), im(8 * h, 0, -3.0f);
    l.final8[inverse](src.p, reinterpret_cast<FftComplex*>(out.p), std::int64_t(h), 0, records.data());
    l.final8Split[inverse](src.p, re.p, im.p, std::int64_t(h), 0, records.data());
    // Looks at the whole store, padding included, so a write just before or after the usable range
    // is caught too.
    EXPECT_TRUE(std::all_of(out.store.begin(), out.store.end(), [](float f) { return f == -3.0f; })) << inverse;
    EXPECT_TRUE(std::all_of(re.store.begin(), re.store.end(), [](float f) { return f == -3.0f; })) << inverse;
    EXPECT_TRUE(std::all_of(im.store.begin(), im.store.end(), [](float f) { return f == -3.0f; })) << inverse;
  }
}

TEST_P(SplitKernels, FinalRadix8WithUnitFactorsIsThePlainEightPointTransform) {
  const Level& l = GetParam();
  const std::size_t h = 8;
  const Signal values = RandomSignal(8 * h, 77u);
  Floats src(16 * h, 0);
  std::memcpy(src.p, ToSplit(values).data(), 8 * h * sizeof(FftComplex));
  const std::vector<float> ones = Records(h, true);
  for (bool inverse : {false, true}) {
    Floats out(16 * h, 0);
    l.final8[inverse](src.p, reinterpret_cast<FftComplex*>(out.p), std::int64_t(h), std::int64_t(h), ones.data());
    const auto* o = reinterpret_cast<const FftComplex*>(out.p);
    // With all factors equal to 1 the positions are independent, and each is an eight-point
    // transform across the legs with stride h.
    for (std::size_t u = 0; u < h; ++u) {
      Signal legs(8), got(8);
      for (std::size_t j = 0; j < 8; ++j) {
        legs[j] = values[j * h + u];
        got[j] = o[j * h + u];
      }
      const ffttest::FftwBoth reference = ffttest::FftwTransforms(legs);
      EXPECT_LT(RelativeRms(got, inverse ? reference.inverse : reference.forward), FftTolerance(3)) << u;
    }
  }
  // The inverse of conjugated input, with the same records, is the conjugate of the forward result.
  const std::vector<float> records = Records(h, false);
  Floats conjSrc(16 * h, 0);
  std::memcpy(conjSrc.p, ToSplit(Conj(values)).data(), 8 * h * sizeof(FftComplex));
  Floats forward(8 * h, 0), forwardIm(8 * h, 0), inverse(8 * h, 0), inverseIm(8 * h, 0);
  l.final8Split[0](src.p, forward.p, forwardIm.p, std::int64_t(h), std::int32_t(h), records.data());
  // Only the input is conjugated; the records are the same as for the forward call, because the
  // kernel conjugates those itself.
  l.final8Split[1](conjSrc.p, inverse.p, inverseIm.p, std::int64_t(h), std::int32_t(h), records.data());
  EXPECT_TRUE(BitwiseEqual(Join(inverse.p, inverseIm.p, 8 * h), Conj(Join(forward.p, forwardIm.p, 8 * h))));
}

TEST_P(SplitKernels, TwoFourColumnCallsAndTheRadix8PassGiveTheLongTransform) {
  const Level& l = GetParam();
  for (std::int32_t order : {6, 9}) {
    const std::size_t n = std::size_t(1) << order;
    const Tables small(l, order);
    // The radix-8 pass completes a transform of 8n values, so its factors come from the table
    // three orders up.
    const Tables large(l, order + 3);
    const Signal x = RandomSignal(8 * n, unsigned(order));
    const ffttest::FftwBoth reference = ffttest::FftwTransforms(x);
    for (bool inverse : {false, true}) {
      // Rows t = 0 .. 3 from the source, rows 4 .. 7 from the source four values on.
      Floats rows(16 * n + 8, 0), work(8 * n, 0);
      auto* r = reinterpret_cast<FftComplex*>(rows.p);
      // Writes areas 0 to 3; the next call puts areas 4 to 7 behind them, so rows holds the eight
      // legs of n values the last pass expects.
      l.columns[inverse](x.data(), r, std::int64_t(n), small.twiddles.p, small.index.data(),
                         reinterpret_cast<FftComplex*>(work.p));
      // Shifted by four, values 4 to 7 of the last row would lie past the end of x. The call
      // depends on the kernel not reading them, which the test with the noise checks.
      l.columns[inverse](x.data() + 4, r + 4 * n, std::int64_t(n), small.twiddles.p, small.index.data(),
                         reinterpret_cast<FftComplex*>(work.p));
      // Skips the n / 4 - 1 records of the earlier passes. For n = 64 that is 120 floats; the 14n
      // = 896 floats of the last pass follow and end at 1016, within the 1024 of the table.
      const float* lastSection = large.twiddles.p + 8 * (n / 4 - 1);
      Signal y(8 * n);
      l.final8[inverse](rows.p, y.data(), std::int64_t(n), std::int64_t(n), lastSection);
      EXPECT_LT(RelativeRms(y, inverse ? reference.inverse : reference.forward), FftTolerance(order + 3)) << order;
      Floats re(8 * n, 1), im(8 * n, 2);
      l.final8Split[inverse](rows.p, re.p, im.p, std::int64_t(n), std::int32_t(n), lastSection);
      EXPECT_TRUE(BitwiseEqual(Join(re.p, im.p, 8 * n), y)) << order;
    }
  }
}

// The inverse kernels conjugate the records they are given, so the forward tables serve both ways:
// the inverse of the forward transform is N x, for the whole split transform and for the long
// transform of two four-column calls and the radix-8 pass (interleaved and planar alike).
TEST_P(SplitKernels, InverseWithTheForwardTablesUndoesTheForward) {
  const Level& l = GetParam();
  for (std::int32_t order : {6, 9}) {
    SCOPED_TRACE("order " + std::to_string(order));
    const std::size_t n = std::size_t(1) << order;
    const std::size_t total = 8 * n;
    const Tables small(l, order);
    const Tables large(l, order + 3);
    const float* lastSection = large.twiddles.p + 8 * (n / 4 - 1);
    const Signal x = RandomSignal(total, unsigned(order + 40));
    Signal scaled = x;
    // Neither direction scales, so a round trip multiplies by the length. At most this is 4096, a
    // power of two, and the multiplication adds no rounding.
    for (auto& v : scaled) v = FftComplex{v.re * float(total), v.im * float(total)};

    // The work buffer is shared with the four-column calls below, which use 8n floats of its 16n.
    Floats re(total, 0), im(total, 0), work(2 * total, 0);
    for (std::size_t k = 0; k < total; ++k) {
      re.p[k] = x[k].re;
      im.p[k] = x[k].im;
    }
    // The order of the loop matters: the forward result is left in re and im and is the input of
    // the inverse.
    for (bool inverse : {false, true})
      l.split[inverse](re.p, im.p, re.p, im.p, std::int32_t(total), large.twiddles.p, large.index.data(), work.p);
    // Two transforms add their rounding errors, hence twice the tolerance of one.
    EXPECT_LT(RelativeRms(Join(re.p, im.p, total), scaled), 2 * FftTolerance(order + 3));

    // Interleaved: rows from the values and the values four on, then the radix-8 pass, both ways.
    Signal y = x;
    Floats rows(16 * n + 8, 0);
    auto* r = reinterpret_cast<FftComplex*>(rows.p);
    for (bool inverse : {false, true}) {
      for (std::size_t half : {0, 1})
        l.columns[inverse](y.data() + 4 * half, r + 4 * n * half, std::int64_t(n), small.twiddles.p,
                           small.index.data(), reinterpret_cast<FftComplex*>(work.p));
      // Writes back to y, from which the inverse round then takes its rows. This works because
      // both halves have been moved to rows before y is overwritten.
      l.final8[inverse](rows.p, y.data(), std::int64_t(n), std::int64_t(n), lastSection);
    }
    EXPECT_LT(RelativeRms(y, scaled), 2 * FftTolerance(order + 3));

    // Planar: the same through the planar four-column kernel and the planar radix-8 pass.
    for (std::size_t k = 0; k < total; ++k) {
      // The split round trip left its scaled result in these arrays, so the input must be put
      // back.
      re.p[k] = x[k].re;
      im.p[k] = x[k].im;
    }
    for (bool inverse : {false, true}) {
      // The second half starts four floats on in each source array and 8n floats on in rows, which
      // is the same place as 4n complex values and keeps the 32-byte alignment.
      for (std::size_t half : {0, 1})
        l.columnsSplit[inverse](re.p + 4 * half, im.p + 4 * half, rows.p + 8 * n * half, std::int64_t(n),
                                small.twiddles.p, small.index.data());
      l.final8Split[inverse](rows.p, re.p, im.p, std::int64_t(n), std::int32_t(n), lastSection);
    }
    EXPECT_LT(RelativeRms(Join(re.p, im.p, total), scaled), 2 * FftTolerance(order + 3));
  }
}

}  // namespace fftsplittest
