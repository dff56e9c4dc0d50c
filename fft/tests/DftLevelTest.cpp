// The mixed-radix DFT butterflies of levels 1 to 3: direct kernels through the levels' rows of the
// direct-kernel table, gathering first passes, twiddled passes, the generic odd radix and the
// split-layout conversion. Checked against FFTW or a double-precision DFT, and for the exact values
// their fixed order of operations gives; the levels must agree bit for bit and every inverse
// routine must be the conjugate mirror of its forward twin. A level the processor lacks fails under CI.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FftTestSupport.h"
#include "fft/DftKernels.h"
#include "fft/FftCpu.h"
#include "fft/FftLevel.h"
#include "platform/testsupport/References.h"

namespace dftleveltest {

using namespace fft;
using ffttest::BitwiseEqual;
using ffttest::ProcessorHas;
using ffttest::RandomSignal;
using ffttest::RelativeRms;
using ffttest::Signal;
using ffttest::ToSplit;
using ssse3::DftFirstPassKernel;
using ssse3::DftPassRadixLimit;
using ssse3::DftTwiddledPassKernel;

using FirstGeneric = void (*)(const FftComplex*, std::int32_t, FftComplex*, std::int32_t, std::int32_t, const float*,
                              float*);
using TwiddledGeneric = void (*)(const FftComplex*, FftComplex*, std::int32_t, std::int32_t, const float*,
                                 const float*, float*);

// These tests check the DFT passes of four instruction levels by treating each level as a row of
// function pointers, so that one test body can run them all. Helpers build input, twiddle tables
// and exact references, run a pass on a guarded buffer and undo the split layout, so results can
// be compared in plain order. A result is checked for accuracy against FFTW or a double-precision
// DFT, then bit for bit against another level, against the conjugated forward pass, and across
// alignments and in-place use. Planar passes are compared with the interleaved passes of their own
// level. The split layout, four real parts followed by four imaginary parts, applies wherever a
// radix or span is a multiple of four, and the helpers depend on that rule.
struct Level {
  const char* name;
  std::int32_t level;
  std::uint64_t feature;
  // Points at a two-row table, read as first[inverse][radix]; the bool picks row 0 for forward and
  // row 1 for inverse. The twiddled table is read in the same way.
  const DftFirstPassKernel (*first)[DftPassRadixLimit];
  const DftTwiddledPassKernel (*twiddled)[DftPassRadixLimit];
  // Index 0 is forward and 1 is inverse. These passes take the radix as an argument along with a
  // table of its roots, so they have no slot per radix.
  FirstGeneric firstGeneric[2];
  TwiddledGeneric twiddledGeneric[2];
  void (*convert)(float*, std::int32_t);
};
// Builds a row for a namespace that uses the common function names, with the namespace itself
// turned into the level's name. Level 4's generic passes have different names, so its row is
// written out by hand.
#define DFT_LEVEL(ns, number, bit)                                                                            \
  Level {                                                                                                     \
    #ns, number, bit, ns::dftFirstPassTable, ns::dftTwiddledPassTable,                                       \
        {ns::DftFirstPassForwardGeneric, ns::DftFirstPassInverseGeneric},                                     \
        {ns::DftTwiddledPassForwardGeneric, ns::DftTwiddledPassInverseGeneric}, ns::DftQuadSplitToInterleaved \
  }
// Level 4's generic passes under their own names.
const Level kLevels[] = {DFT_LEVEL(sse3, LevelSse3, CpuSse3), DFT_LEVEL(ssse3, LevelSsse3, CpuSsse3),
                         DFT_LEVEL(sse4, LevelSse4, CpuSse41),
                         Level{"avx", LevelAvx, CpuAvx, avx::dftFirstPassTable, avx::dftTwiddledPassTable,
                               {avx::DftGenericFirstPassForwardAvx, avx::DftGenericFirstPassInverseAvx},
                               {avx::DftGenericTwiddlePassForwardAvx, avx::DftGenericTwiddlePassInverseAvx},
                               avx::DftQuadSplitToInterleaved}};
#undef DFT_LEVEL
// These are references to the array's own elements, so a test can ask whether its loop variable is
// a given level by comparing addresses, as in &l != &L4. Copies would break those comparisons.
const Level& L1 = kLevels[0];
const Level& L2 = kLevels[1];
const Level& L3 = kLevels[2];
const Level& L4 = kLevels[3];

// Stops at the first level the processor lacks, so the message names that level only.
bool HaveLevels() {
  for (const Level& l : kLevels)
    if (!ORVTEST_HAVE_REFERENCE(ProcessorHas(l.feature), std::string("a processor with level ") + l.name)) return false;
  return true;
}

// The gap between 1 and the next larger float. The gap just below 1 is half as wide, and several
// expected values rely on that difference.
constexpr float kEps23 = 1.0f / 8388608.0f;  // 2^-23

// Works on its own copy, so the argument is left alone. The tests use it for the identity
// inverse(x) = conj(forward(conj(x))), which must hold to the last bit here.
Signal Conj(Signal s) {
  for (auto& v : s) v.im = -v.im;
  return s;
}
Signal Filled(std::size_t n, FftComplex v) { return Signal(n, v); }
// An impulse at position 0 has a transform of all ones, while one at position 1 turns the
// transform into the list of roots the kernel uses.
Signal Impulse(std::size_t n, std::size_t at) {
  Signal s(n, FftComplex{0.0f, 0.0f});
  s[at] = FftComplex{1.0f, 0.0f};
  return s;
}
// Bitwise equality of both parts: it tells -0 from +0 and lets a NaN match itself.
bool Same(FftComplex a, FftComplex b) {
  return std::bit_cast<std::uint32_t>(a.re) == std::bit_cast<std::uint32_t>(b.re) &&
         std::bit_cast<std::uint32_t>(a.im) == std::bit_cast<std::uint32_t>(b.im);
}

// Naive DFT in double precision of the values x (forward sign -, inverse +).
Signal ExactDft(const Signal& x, bool inverse) {
  const std::size_t n = x.size();
  Signal out(n);
  for (std::size_t k = 0; k < n; ++k) {
    double re = 0.0;
    double im = 0.0;
    for (std::size_t m = 0; m < n; ++m) {
      // Reducing m * k modulo n before the multiplication keeps the angle within one turn, so cos
      // and sin lose no accuracy to large arguments. With n = 16 and m = k = 15 the product 225
      // becomes 1.
      const double a = (inverse ? 2.0 : -2.0) * std::numbers::pi * double((m * k) % n) / double(n);
      re += x[m].re * std::cos(a) - x[m].im * std::sin(a);
      im += x[m].re * std::sin(a) + x[m].im * std::cos(a);
    }
    out[k] = FftComplex{float(re), float(im)};
  }
  return out;
}

// The four-lane split layout back to interleaved values.
Signal FromSplit(const Signal& s) {
  Signal out(s.size());
  const auto* f = reinterpret_cast<const float*>(s.data());
  // Element 6 is in group 1 at place 2, so its real part is f[10] and its imaginary part f[14].
  // The length has to be a multiple of four, or the last group would reach past the end of the
  // data.
  for (std::size_t e = 0; e < s.size(); ++e) out[e] = FftComplex{f[8 * (e / 4) + e % 4], f[8 * (e / 4) + 4 + e % 4]};
  return out;
}

// --- Direct kernels ---

constexpr int kOtherLengths[] = {3, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};

// The signal's size picks the kernel, so it must be a length the kernel table has. The scale is
// passed in either case; an unscaled kernel does not use it, as runs with 0 still give the full
// transform.
Signal Direct(const Level& l, bool inverse, const Signal& x, float scale = 0.0f, bool scaled = false) {
  Signal out(x.size());
  DftKernelEntry(l.level, inverse, scaled, int(x.size()))(x.data(), out.data(), scale);
  return out;
}

class DftLevel : public ::testing::Test {
 protected:
  // The result is dropped on purpose: a missing level is reported by the macro inside HaveLevels,
  // and that report decides whether the test body runs.
  void SetUp() override {
    // A missing level fails the test under CI and skips it elsewhere.
    static_cast<void>(HaveLevels());
  }
};

TEST_F(DftLevel, DirectKernelsOfEveryLengthMatchFftwAndTheBaseline) {
  for (const Level& l : kLevels)
    for (int n = 1; n <= 16; ++n) {
      const Signal x = RandomSignal(std::size_t(n), unsigned(n));
      const auto ref = ffttest::FftwTransforms(x);
      for (bool inverse : {false, true}) {
        SCOPED_TRACE(std::string(l.name) + " length " + std::to_string(n) + (inverse ? " inverse" : " forward"));
        const Signal y = Direct(l, inverse, x);
        EXPECT_LT(RelativeRms(y, inverse ? ref.inverse : ref.forward), 1e-6);
        Signal base(x.size());
        // The baseline kernel rounds in its own way, so it is compared within a tolerance and not
        // by bits.
        DftKernelEntry(LevelBaseline, inverse, false, n)(x.data(), base.data(), 0.0f);
        EXPECT_LT(RelativeRms(y, base), 1e-6);
        // Scale 1 reproduces, 0.5 halves exactly.
        EXPECT_TRUE(BitwiseEqual(Direct(l, inverse, x, 1.0f, true), y));
        // Halving a float only changes its exponent, so the scaled kernel must match the halved
        // result exactly, wherever in the butterfly it applies the factor.
        EXPECT_TRUE(BitwiseEqual(Direct(l, inverse, x, 0.5f, true), ffttest::Scaled(y, 0.5f)));
        // In place.
        Signal inPlace = x;
        // Source and destination are the same memory here, so a kernel that stored an output
        // before it had loaded the input underneath would fail.
        DftKernelEntry(l.level, inverse, false, n)(inPlace.data(), inPlace.data(), 0.0f);
        EXPECT_TRUE(BitwiseEqual(inPlace, y));
      }
    }
}

TEST_F(DftLevel, DirectKernelsAreMirroredAndEqualAtEveryLevel) {
  for (int n : kOtherLengths) {
    SCOPED_TRACE("length " + std::to_string(n));
    const Signal x = RandomSignal(std::size_t(n), 40u + unsigned(n));
    for (bool scaled : {false, true}) {
      // This factor is no power of two, so multiplying by it rounds. The place where a kernel
      // applies the scale then shows in the last bits, which 0.5 could not reveal.
      const float f = 0.3711f;
      // Level 2's two results serve as the reference for the other three levels.
      const Signal fwd = Direct(L2, false, x, f, scaled);
      const Signal inv = Direct(L2, true, x, f, scaled);
      EXPECT_TRUE(BitwiseEqual(Direct(L3, false, x, f, scaled), fwd));
      EXPECT_TRUE(BitwiseEqual(Direct(L3, true, x, f, scaled), inv));
      EXPECT_TRUE(BitwiseEqual(inv, Conj(Direct(L2, false, Conj(x), f, scaled))));
      for (const Level* l : {&L1, &L4}) {
        // Scaled lengths 6, 10 and 14 are left out of the comparison with level 2. Levels 1 and 4
        // multiply the finished outputs, as checked further down, and for these lengths equality
        // with level 2 is not claimed. Unscaled, they must still agree.
        if (!scaled || (n != 6 && n != 10 && n != 14)) {
          EXPECT_TRUE(BitwiseEqual(Direct(*l, false, x, f, scaled), fwd)) << l->name;
          EXPECT_TRUE(BitwiseEqual(Direct(*l, true, x, f, scaled), inv)) << l->name;
        }
        // The mirror property is checked for scaled lengths 6, 10 and 14 too, because it compares
        // a level only with itself.
        EXPECT_TRUE(BitwiseEqual(Direct(*l, true, x, f, scaled), Conj(Direct(*l, false, Conj(x), f, scaled))));
      }
    }
    // Levels 1 and 4 scale the outputs of every length after the last butterfly.
    for (const Level* l : {&L1, &L4})
      for (bool inverse : {false, true})
        EXPECT_TRUE(BitwiseEqual(Direct(*l, inverse, x, 0.3711f, true), ffttest::Scaled(Direct(*l, inverse, x), 0.3711f)))
            << l->name;
  }
  // Lengths 9, 12 and 15 scale their final outputs: scaled = unscaled x scale bit for bit.
  for (int n : {9, 12, 15}) {
    const Signal x = RandomSignal(std::size_t(n), unsigned(n));
    for (bool inverse : {false, true})
      EXPECT_TRUE(BitwiseEqual(Direct(L2, inverse, x, 0.3711f, true), ffttest::Scaled(Direct(L2, inverse, x), 0.3711f)))
          << n;
  }
}

// An impulse at x_1 gives W^k forward and W^-k inverse; buffers 8 bytes off a 16-byte boundary and
// src equal to dst give the same bits, and exactly N values are written.
TEST_F(DftLevel, DirectKernelsTakeAnyElementAlignmentAndWriteNValues) {
  const FftComplex sentinel{-5.0f, 3.0f};
  for (const Level& l : kLevels)
    for (int n : kOtherLengths)
      for (bool inverse : {false, true}) {
        SCOPED_TRACE(std::string(l.name) + " length " + std::to_string(n) + (inverse ? " inverse" : " forward"));
        // With an impulse at position 1 output k is the bare root W^k, so a wrong constant or a
        // swapped output shows directly.
        const Signal w = Direct(l, inverse, Impulse(std::size_t(n), 1));
        for (int k = 0; k < n; ++k) {
          const double a = 2.0 * std::numbers::pi * k / n;
          EXPECT_NEAR(w[k].re, std::cos(a), 2e-7) << k;
          EXPECT_NEAR(w[k].im, inverse ? std::sin(a) : -std::sin(a), 2e-7) << k;
        }
        const Signal x = RandomSignal(std::size_t(n), 70u + unsigned(n));
        const Signal y = Direct(l, inverse, x);
        for (bool scaled : {false, true}) {
          const Signal want = scaled ? Direct(l, inverse, x, 0.25f, true) : y;
          // One sentinel lies before the n values and two after, so a store that runs over on
          // either side is seen.
          Signal buffer(std::size_t(n) + 3, sentinel);  // element 1 lies 8 bytes off 16
          std::copy(x.begin(), x.end(), buffer.begin() + 1);
          Signal out(buffer.size(), sentinel);
          // The out-of-place run must come first, because the next line transforms the same buffer
          // in place and destroys the input.
          DftKernelEntry(l.level, inverse, scaled, n)(buffer.data() + 1, out.data() + 1, 0.25f);
          DftKernelEntry(l.level, inverse, scaled, n)(buffer.data() + 1, buffer.data() + 1, 0.25f);
          for (const Signal* s : {&out, &buffer}) {
            EXPECT_TRUE(BitwiseEqual(Signal(s->begin() + 1, s->begin() + 1 + n), want));
            EXPECT_TRUE(Same((*s)[0], sentinel));
            for (std::size_t k = std::size_t(n) + 1; k < s->size(); ++k) EXPECT_TRUE(Same((*s)[k], sentinel));
          }
        }
      }
}

TEST_F(DftLevel, DirectKernelsGiveTheValuesOfTheirOrderOfOperations) {
  struct Case {
    int n;
    // The listed outputs are rounding residue left by the fixed order of additions, not a true
    // part of the transform, whose exact value there is zero. Reordering a kernel's operations can
    // change them.
    float value;          // of the listed outputs; every other output but X_0 is exactly zero
    // For real input, outputs k and n - k are conjugates, so the positions come in pairs that add
    // up to n: 2 and 5 for length 7, and 2 with 11, 3 with 10, 4 with 9 and 6 with 7 for length
    // 13.
    std::vector<int> at;  // outputs that hold (value, 0)
  };
  const Case cases[] = {
      {3, 0.0f, {}},
      {5, 0.0f, {}},
      {6, 0.0f, {}},
      {7, kEps23, {2, 5}},
      {9, 0.0f, {}},
      {10, 0.0f, {}},
      {11, kEps23, {1, 10}},
      {12, 0.0f, {}},
      {13, -kEps23, {2, 3, 4, 6, 7, 9, 10, 11}},
      {14, 2 * kEps23, {2, 12}},
      {15, 0.0f, {}},
  };
  for (const Level& l : kLevels)
    for (const Case& c : cases)
      for (bool inverse : {false, true}) {
        SCOPED_TRACE(std::string(l.name) + " length " + std::to_string(c.n) + (inverse ? " inverse" : " forward"));
        const Signal y = Direct(l, inverse, Filled(std::size_t(c.n), FftComplex{1.0f, 0.0f}));
        Signal want(std::size_t(c.n), FftComplex{0.0f, 0.0f});
        want[0] = FftComplex{float(c.n), 0.0f};
        for (int k : c.at) want[std::size_t(k)] = FftComplex{c.value, 0.0f};
        for (int k = 0; k < c.n; ++k) {
          // The absolute difference is compared with zero, so the magnitude must be exact while a
          // zero may have either sign.
          EXPECT_EQ(std::fabs(y[k].re - want[k].re), 0.0f) << k;
          EXPECT_EQ(std::fabs(y[k].im - want[k].im), 0.0f) << k;
        }
        // An impulse at a_0 gives (1, 0) everywhere.
        for (const FftComplex& v : Direct(l, inverse, Impulse(std::size_t(c.n), 0)))
          EXPECT_TRUE(Same(v, FftComplex{1.0f, 0.0f}));
      }
  // An impulse at a_1 of a prime length gives the nearest floats of cos and -/+ sin of 2 pi k / p.
  for (int p : {3, 5, 7, 11, 13})
    for (bool inverse : {false, true}) {
      // Only level 3 is run, since the kernels of these lengths are compared bit for bit between
      // the levels in an earlier test.
      const Signal y = Direct(L3, inverse, Impulse(std::size_t(p), 1));
      for (int k = 0; k < p; ++k) {
        const double a = 2.0 * std::numbers::pi * k / p;
        const float c = k == 0 ? 1.0f : float(std::cos(a));
        const float s = k == 0 ? 0.0f : float(std::sin(a));
        EXPECT_EQ(y[k].re, c) << p << " " << k;
        EXPECT_EQ(y[k].im, inverse ? s : -s) << p << " " << k;
      }
    }
}

// --- Gathering first passes ---

struct Geometry {
  // The distance between the first elements of neighbouring columns. Successive elements of one
  // column are columns * stride apart, so the columns of a group interleave.
  std::int32_t stride;
  std::int32_t columns;
  // Holds the source index at which each group starts, and its size is the number of groups. With
  // radix 2, stride 3, 5 columns and offset 1, column 4 reads 1 + 12 = 13 and 13 + 15 = 28.
  std::vector<std::int32_t> perm;
};

// The source for a geometry: every gathered position inside, with room around.
std::size_t SourceSize(int radix, const Geometry& g) {
  std::int32_t top = 0;
  for (std::int32_t p : g.perm) top = std::max(top, p);
  // The last element read is top + radix * columns * stride - stride, so this bound covers every
  // read. For radix 2 with stride 3, 4 columns and a top offset of 40 it gives 72, and the highest
  // read is 61.
  return std::size_t(top) + std::size_t(radix * g.columns * g.stride) + 8;
}

// The pass's output as interleaved values (split layouts converted back).
Signal RunFirst(DftFirstPassKernel pass, int radix, const Signal& src, const Geometry& g, std::size_t dstOffset = 0) {
  // Radix outputs for each column of each group, which is exactly what the pass has to write. The
  // four extra values hold (-7, -7) and reveal any store beyond that.
  const std::size_t n = std::size_t(radix) * std::size_t(g.columns) * g.perm.size();
  Signal buffer(n + dstOffset + 4, FftComplex{-7.0f, -7.0f});
  // An offset of one float puts dst 4 bytes off; the tests use whole values (8 bytes).
  FftComplex* dst = buffer.data() + dstOffset;
  pass(src.data(), g.stride, dst, g.columns, std::int32_t(g.perm.size()), g.perm.data());
  for (std::size_t k = n + dstOffset; k < buffer.size(); ++k) EXPECT_TRUE(Same(buffer[k], FftComplex{-7.0f, -7.0f}));
  Signal out(dst, dst + n);
  // A pass whose radix is a multiple of four writes the split layout, so its output is put back in
  // plain order here. Callers can then compare all radices in the same way.
  return radix % 4 == 0 ? FromSplit(out) : out;
}

Signal GatherExact(int radix, const Signal& src, const Geometry& g, bool inverse) {
  Signal out;
  for (std::int32_t p : g.perm)
    for (std::int32_t j = 0; j < g.columns; ++j) {
      Signal column(static_cast<std::size_t>(radix));
      // Element m of column j is p + j * stride + m * columns * stride. The transforms are
      // appended group by group in the order of perm and column by column within a group, which is
      // the order the pass writes.
      for (int m = 0; m < radix; ++m) column[m] = src[std::size_t(p + j * g.stride + m * g.columns * g.stride)];
      const Signal y = ExactDft(column, inverse);
      out.insert(out.end(), y.begin(), y.end());
    }
  return out;
}

constexpr int kFirstRadices[] = {2, 3, 4, 5, 7, 8, 11, 13, 16};

TEST_F(DftLevel, FirstPassesTransformEveryGatheredColumnInPermutationOrder) {
  // Odd column counts for radix 5; stride 3 with four columns and offsets out of order.
  const Geometry geometries[] = {{1, 1, {0}}, {3, 4, {40, 0, 17}}, {2, 3, {5, 90, 3}}, {1, 5, {11, 0}}};
  for (const Level& l : kLevels)
    for (int radix : kFirstRadices)
      for (const Geometry& g : geometries) {
        // The radix-5 pass is run only with odd column counts, so the geometry with four columns
        // is passed over.
        if (radix == 5 && g.columns % 2 == 0) continue;
        const Signal src = RandomSignal(SourceSize(radix, g), unsigned(radix));
        for (bool inverse : {false, true}) {
          SCOPED_TRACE(std::string(l.name) + " radix " + std::to_string(radix) + " columns " +
                       std::to_string(g.columns) + (inverse ? " inverse" : " forward"));
          const DftFirstPassKernel pass = l.first[inverse][radix];
          ASSERT_NE(pass, nullptr);
          const Signal y = RunFirst(pass, radix, src, g);
          EXPECT_LT(RelativeRms(y, GatherExact(radix, src, g, inverse)), 1e-6);
          // Level 4 takes radix 8's column pairs by its own form.
          if (&l != &L4 || radix != 8) {
            // Level 3 is the reference, and level 4's radix 8 is exempt because its rounding
            // differs. Accuracy and the mirror property are still checked for that case.
            EXPECT_TRUE(BitwiseEqual(RunFirst(L3.first[inverse][radix], radix, src, g), y));
          }
          if (inverse) {
            // Here the level's own forward pass is the reference, so the check also holds where
            // level 4 rounds differently from level 3.
            EXPECT_TRUE(BitwiseEqual(y, Conj(RunFirst(l.first[0][radix], radix, Conj(src), g))));
          }
          // A destination 8 bytes off a 16-byte boundary gives the same bits.
          EXPECT_TRUE(BitwiseEqual(RunFirst(pass, radix, src, g, 1), y));
        }
      }
}

TEST_F(DftLevel, FirstPassesFollowTheirButterflies) {
  // A single column from offset 0 with stride 1 makes a first pass an ordinary transform of
  // consecutive values, so it can be compared with the direct kernel.
  const Geometry one{1, 1, {0}};
  for (const Level& l : kLevels) {
    // One column of radix 3, 7, 11, 13 is the direct kernel bit for bit.
    for (int p : {3, 7, 11, 13})
      for (bool inverse : {false, true}) {
        const Signal x = RandomSignal(std::size_t(p), 70u + unsigned(p));
        EXPECT_TRUE(BitwiseEqual(RunFirst(l.first[inverse][p], p, x, one), Direct(l, inverse, x))) << p;
      }
    // Radix 5 adds a_0 first: (1, 0), (2^-25, 0) x 4 gives X_0 = (1, 0), X_1..4 = (1 - 2^-24, 0).
    Signal x5 = Filled(5, FftComplex{kEps23 / 4, 0.0f});
    // Adding 2^-25 or 2^-24 to 1 rounds back to 1, so X_0 stays 1 when a_0 goes in first. Summing
    // the four small values beforehand would give 2^-23, and X_0 would become 1 + 2^-23. The exact
    // value of the other outputs is 1 - 2^-25.
    x5[0] = FftComplex{1.0f, 0.0f};
    for (bool inverse : {false, true}) {
      const Signal y = RunFirst(l.first[inverse][5], 5, x5, one);
      EXPECT_TRUE(Same(y[0], FftComplex{1.0f, 0.0f}));
      for (int k = 1; k < 5; ++k) EXPECT_TRUE(Same(y[k], FftComplex{1.0f - kEps23 / 2, 0.0f})) << k;
    }
    // Radix 8 with three columns: levels 1 to 3 take the first two by the pair form, the last by the
    // table form, which a lone column gets too; the two forms round differently on some data. Level
    // 4 takes every column by the table form.
    const Signal src = RandomSignal(24 * 8, 8u);
    bool differs = false;
    for (int t = 0; t < 8; ++t) {
      // The three runs read the same elements in two ways: column j of the wide pass takes 24t + j
      // + 3m, and a lone column with stride 3 and offset 24t + j takes the same positions.
      const Signal y = RunFirst(l.first[0][8], 8, src, Geometry{1, 3, {24 * t}});
      const Signal column0 = RunFirst(l.first[0][8], 8, src, Geometry{3, 1, {24 * t}});
      const Signal column2 = RunFirst(l.first[0][8], 8, src, Geometry{3, 1, {24 * t + 2}});
      // Outputs 16 to 23 are the third column, which has no partner for a pair and must equal the
      // lone run exactly.
      EXPECT_TRUE(BitwiseEqual(Signal(y.begin() + 16, y.end()), column2));
      // The two forms can agree by chance on some data, so the difference is collected over eight
      // trials and judged once after the loop.
      differs |= !BitwiseEqual(Signal(y.begin(), y.begin() + 8), column0);
    }
    // Levels 1 to 3 must show at least one difference, which proves that the pair form really is
    // in use, and level 4 must show none.
    EXPECT_EQ(differs, &l != &L4) << l.name;
    // Level 4: seven columns in each of two groups, each as it comes alone.
    if (&l == &L4) {
      const Signal wide = RandomSignal(56 * 3, 9u);
      for (bool inverse : {false, true}) {
        const Signal y = RunFirst(l.first[inverse][8], 8, wide, Geometry{1, 7, {0, 3}});
        for (int g = 0; g < 2; ++g)
          for (int c = 0; c < 7; ++c) {
            // Group g starts at 3g and its column c reads 3g + c + 7m, so a one-column pass with
            // stride 7 gathers the same eight values. Its outputs lie at 8 * (7g + c) in the wide
            // result.
            const Signal alone = RunFirst(l.first[inverse][8], 8, wide, Geometry{7, 1, {3 * g + c}});
            const auto at = y.begin() + 8 * (7 * g + c);
            EXPECT_TRUE(BitwiseEqual(Signal(at, at + 8), alone)) << inverse << " group " << g << " column " << c;
          }
      }
    }
    // All ones in a column: X_0 = (R, 0), every other output exactly zero (radix 8 in both forms).
    for (int radix : {2, 3, 4, 5, 8, 16})
      for (bool inverse : {false, true}) {
        const Geometry three{1, 3, {0}};
        const Signal y = RunFirst(l.first[inverse][radix], radix, Filled(std::size_t(3 * radix), FftComplex{1.0f, 0.0f}),
                                  radix == 5 || radix == 8 ? three : one);
        for (std::size_t e = 0; e < y.size(); ++e) {
          // The outputs of a column are consecutive, so X_0 of each column falls on a multiple of
          // the radix and the remaining positions must be zero.
          const float want = e % std::size_t(radix) == 0 ? float(radix) : 0.0f;
          EXPECT_EQ(y[e].re, want) << radix << " " << e;
          EXPECT_EQ(y[e].im, 0.0f) << radix << " " << e;
        }
      }
    // No groups: nothing written.
    for (int radix : {7, 8, 11, 13, 16}) {
      // The group count is 0 in these calls, so the sentinel must survive in all 32 values. The
      // offset passed is valid but should not matter.
      Signal dst(32, FftComplex{-3.0f, 5.0f});
      const std::int32_t perm = 0;
      l.first[0][radix](src.data(), 1, dst.data(), 1, 0, &perm);
      l.first[1][radix](src.data(), 1, dst.data(), 1, 0, &perm);
      for (const FftComplex& v : dst) EXPECT_TRUE(Same(v, FftComplex{-3.0f, 5.0f})) << radix;
    }
  }
}

// Only the listed source elements are nonzero: the butterfly that gathers them writes their DFT to
// its consecutive outputs, and every other output is zero.
TEST_F(DftLevel, FirstPassesReadAndWriteTheirButterflysElements) {
  struct Case {
    int radix;
    Geometry g;
    std::vector<std::size_t> reads;  // in row order
    // Outputs are ordered by group and then column, so group 1, column 2 of three starts at (3 +
    // 2) * radix: 40 for radix 8, 25 for radix 5 and 65 for radix 13. Radix 2 with five columns
    // gives (5 + 4) * 2 = 18.
    std::size_t firstOutput;
  };
  const Case cases[] = {
      // Stride 2, count 3, offsets (0, 7): block 1 butterfly 2 reads 7 + 4 + 6 j.
      {8, {2, 3, {0, 7}}, {11, 17, 23, 29, 35, 41, 47, 53}, 40},
      {5, {2, 3, {0, 7}}, {11, 17, 23, 29, 35}, 25},
      {13, {2, 3, {0, 7}}, {11, 17, 23, 29, 35, 41, 47, 53, 59, 65, 71, 77, 83}, 65},
      // Radix 2, stride 3, count 5, offsets (0, 1): block 1 butterfly 4 reads 13 and 28, writes 18 and 19.
      {2, {3, 5, {0, 1}}, {13, 28}, 18},
  };
  for (const Level& l : kLevels)
    for (const Case& c : cases) {
      // The other source values are zero, so a read from a wrong position loses part of the
      // expected sum, and an output written by the wrong butterfly is nonzero where zero is
      // expected.
      Signal src(SourceSize(c.radix, c.g), FftComplex{0.0f, 0.0f});
      const Signal values = RandomSignal(c.reads.size(), unsigned(c.radix));
      for (std::size_t i = 0; i < c.reads.size(); ++i) src[c.reads[i]] = values[i];
      for (bool inverse : {false, true}) {
        SCOPED_TRACE(std::string(l.name) + " radix " + std::to_string(c.radix) + (inverse ? " inverse" : " forward"));
        const Signal y = RunFirst(l.first[inverse][c.radix], c.radix, src, c.g);
        const Signal want = ExactDft(values, inverse);
        for (std::size_t e = 0; e < y.size(); ++e) {
          if (e >= c.firstOutput && e < c.firstOutput + std::size_t(c.radix)) {
            EXPECT_NEAR(y[e].re, want[e - c.firstOutput].re, 1e-5) << e;
            EXPECT_NEAR(y[e].im, want[e - c.firstOutput].im, 1e-5) << e;
          } else {
            EXPECT_TRUE(y[e].re == 0.0f && y[e].im == 0.0f) << e;
          }
        }
      }
    }
}

// --- Twiddled passes ---

// The stage table of radix P and span a: T(j, m) = e^(-2 pi i j m / (P a)) for m = 1..P-1 (rows
// 0..P-1 when allRows, for the generic pass), by column quad, pair or (odd a, P - 1 slots first)
// pair from column 1, or per column for the generic pass. fill replaces every factor (NaN for the
// unread slots, 1 for a plain DFT).
struct Table {
  // Plain floats and not complex values, because a factor's two parts are four floats apart in the
  // quad arrangement.
  std::vector<float> f;
};
Table StageTable(int P, int a, bool generic, float unread = std::nanf("")) {
  // The specialised passes leave out row 0, whose factors are all 1, and the generic pass keeps a
  // place for it. This shifts every offset below, so a table built for one kind does not suit the
  // other.
  const int rows = generic ? P : P - 1;
  const int first = generic ? 0 : 1;
  Table t;
  // Slots start as the unread marker, normally NaN. A pass that uses a slot it should not read
  // carries the NaN into its output, and the comparisons fail.
  t.f.assign(std::size_t(2 * rows * std::max(a, 4) + 2 * rows), unread);
  auto factor = [&](int j, int m) {
    const double angle = -2.0 * std::numbers::pi * double(j * m) / double(P * a);
    return FftComplex{float(std::cos(angle)), float(std::sin(angle))};
  };
  for (int j = 0; j < a; ++j)
    for (int m = first; m < P; ++m) {
      const FftComplex w = factor(j, m);
      const int r = m - first;
      std::size_t re;
      std::size_t im;
      if (a % 4 == 0) {
        // One record serves four columns with 8 floats per row. For P = 3 and a = 8, factor j = 5,
        // m = 2 has its real part at 16 + 8 + 1 = 25 and its imaginary part at 29.
        re = std::size_t(8 * rows * (j / 4) + 8 * r + j % 4);
        im = re + 4;
      } else if (generic) {
        // Column 0 has only unit factors. Its run is left as NaN, which checks that the generic
        // pass does not look at it.
        if (j == 0) continue;
        re = std::size_t(2 * rows * j + 2 * r);
        im = re + 1;
      } else if (a % 2 == 0) {
        re = std::size_t(4 * rows * (j / 2) + 4 * r + 2 * (j % 2));
        im = re + 1;
      } else {
        if (j == 0) continue;
        // Column 0 keeps 2 * rows floats of space but no values, and pairs follow from column 1.
        // For P = 3 and a = 5, factor j = 4, m = 2 is at 4 + 8 + 4 + 2 = 18.
        re = std::size_t(2 * rows + 4 * rows * ((j - 1) / 2) + 4 * r + 2 * ((j - 1) % 2));
        im = re + 1;
      }
      t.f[re] = w.re;
      t.f[im] = w.im;
    }
  // The loop above filled in row 0 for the quads, so its 8 floats at the start of each record of 8
  // * P floats are set back to NaN.
  if (generic && a % 4 == 0)  // row 0 of every record is never read
    for (std::size_t g = 0; g < std::size_t(a / 4); ++g)
      for (int k = 0; k < 8; ++k) t.f[g * 8 * std::size_t(P) + std::size_t(k)] = unread;
  return t;
}
Table OnesTable(int P, int a) {
  Table t = StageTable(P, a, false);
  // Takes over the NaN slots of the real table and clears the rest. The loops below then set only
  // the real parts to 1, so each factor reads (1, 0) and the passes reduce to plain butterflies.
  for (float& v : t.f) v = std::isnan(v) ? v : 0.0f;
  for (int j = 0; j < a; ++j)
    for (int m = 1; m < P; ++m) {
      if (a % 4 == 0)
        t.f[std::size_t(8 * (P - 1) * (j / 4) + 8 * (m - 1) + j % 4)] = 1.0f;
      else if (a % 2 == 0)
        t.f[std::size_t(4 * (P - 1) * (j / 2) + 4 * (m - 1) + 2 * (j % 2))] = 1.0f;
      else if (j > 0)
        t.f[std::size_t(2 * (P - 1) + 4 * (P - 1) * ((j - 1) / 2) + 4 * (m - 1) + 2 * ((j - 1) % 2))] = 1.0f;
    }
  return t;
}

// Runs a twiddled pass on logical (interleaved) data of blocks x P x a values; the data go through
// the split layout when 4 divides a. offset shifts src and dst by whole values; inPlace runs on src.
Signal RunTwiddled(DftTwiddledPassKernel pass, int a, int blocks, const Signal& x, const float* table,
                   std::size_t offset = 0, bool inPlace = false) {
  // Callers pass and receive plain order; the layout switch depends on the span alone. FromSplit
  // and ToSplit work in groups of four, which fits because the data length is a multiple of a.
  const Signal in = a % 4 == 0 ? ToSplit(x) : x;
  Signal src(in.size() + offset + 2, FftComplex{-9.0f, -9.0f});
  // Both buffers are shifted by the same offset, so source and destination have the same alignment
  // in every run.
  std::copy(in.begin(), in.end(), src.begin() + std::ptrdiff_t(offset));
  Signal dst(src.size(), FftComplex{-9.0f, -9.0f});
  // In place, the result and the guard values are looked up in src, and dst stays unused.
  Signal& out = inPlace ? src : dst;
  pass(src.data() + offset, out.data() + offset, a, blocks, table);
  Signal y(out.begin() + std::ptrdiff_t(offset), out.begin() + std::ptrdiff_t(offset + in.size()));
  for (std::size_t k = offset + in.size(); k < out.size(); ++k) EXPECT_TRUE(Same(out[k], FftComplex{-9.0f, -9.0f}));
  return a % 4 == 0 ? FromSplit(y) : y;
}

Signal TwiddledExact(int P, int a, int blocks, const Signal& x, bool inverse, bool onesTable = false) {
  Signal out(x.size());
  for (int b = 0; b < blocks; ++b)
    for (int j = 0; j < a; ++j) {
      Signal column(static_cast<std::size_t>(P));
      for (int m = 0; m < P; ++m) {
        const FftComplex v = x[std::size_t(b * P * a + m * a + j)];
        // Element m of column j is first turned by j * m / (P * a) of a circle, forward clockwise
        // and inverse the other way, and the column is then transformed. With unit factors the
        // angle is zero and only the transform is left.
        const double angle = onesTable ? 0.0 : (inverse ? 2.0 : -2.0) * std::numbers::pi * j * m / double(P * a);
        column[m] = FftComplex{float(v.re * std::cos(angle) - v.im * std::sin(angle)),
                               float(v.re * std::sin(angle) + v.im * std::cos(angle))};
      }
      const Signal y = ExactDft(column, inverse);
      // Output k goes to k * a + j within the block, so a column keeps its stride of a from input
      // to output.
      for (int k = 0; k < P; ++k) out[std::size_t(b * P * a + k * a + j)] = y[k];
    }
  return out;
}

constexpr int kTwiddledRadices[] = {2, 3, 4, 5, 7, 11, 13};

TEST_F(DftLevel, TwiddledPassesCombineEveryColumnOnEveryPath) {
  for (const Level& l : kLevels)
    for (int P : kTwiddledRadices)
      for (int a : {1, 2, 3, 4, 6, 8}) {
        // These two conditions keep to the spans the passes are run with: multiples of four for
        // radices 2 and 4, and at least 2 for radices 3 and 5. Radices 7, 11 and 13 are also run
        // with span 1.
        if ((P == 2 || P == 4) && a % 4 != 0) continue;
        if ((P == 3 || P == 5) && a < 2) continue;
        const Table table = StageTable(P, a, false);  // NaN in every slot never read
        // Three blocks share one stage table, so a pass has to return to the table's start for
        // each block.
        const Signal x = RandomSignal(std::size_t(3 * P * a), unsigned(P * a));
        for (bool inverse : {false, true}) {
          SCOPED_TRACE(std::string(l.name) + " radix " + std::to_string(P) + " span " + std::to_string(a) +
                       (inverse ? " inverse" : " forward"));
          const DftTwiddledPassKernel pass = l.twiddled[inverse][P];
          ASSERT_NE(pass, nullptr);
          const Signal y = RunTwiddled(pass, a, 3, x, table.f.data());
          EXPECT_LT(RelativeRms(y, TwiddledExact(P, a, 3, x, inverse)), 1e-6);
          // Level 4's radix 5 adds a_0 early on the split layout too.
          if (&l != &L4 || P != 5 || a % 4 != 0) {
            // Radix 5 of level 4 is exempt on split data because it adds a_0 at a different point
            // and so rounds differently. Its accuracy, its mirror property and its agreement
            // across alignments are still checked.
            EXPECT_TRUE(BitwiseEqual(RunTwiddled(L3.twiddled[inverse][P], a, 3, x, table.f.data()), y));
          }
          EXPECT_TRUE(BitwiseEqual(RunTwiddled(pass, a, 3, x, table.f.data(), 1), y));
          EXPECT_TRUE(BitwiseEqual(RunTwiddled(pass, a, 3, x, table.f.data(), 0, true), y));
          EXPECT_TRUE(BitwiseEqual(RunTwiddled(pass, a, 3, x, table.f.data(), 1, true), y));
          if (inverse) {
            EXPECT_TRUE(BitwiseEqual(y, Conj(RunTwiddled(l.twiddled[0][P], a, 3, Conj(x), table.f.data()))));
          }
          // The blocks are independent: the last block alone gives the same bits.
          const Signal last(x.end() - P * a, x.end());
          // P * a values form one block, and on split data that is a whole number of groups, so
          // the last block can be cut out and run alone.
          EXPECT_TRUE(BitwiseEqual(RunTwiddled(pass, a, 1, last, table.f.data()), Signal(y.end() - P * a, y.end())));
        }
      }
}

TEST_F(DftLevel, TwiddledPassesWithUnitFactorsAreThePlainButterflies) {
  for (const Level& l : kLevels) {
    // Radix 3 on every path, and 7, 11, 13 with span 1 (no table at all), equal the direct kernel.
    for (int P : {3, 7, 11, 13})
      for (int a : {1, 2, 3, 4}) {
        if (P == 3 && a == 1) continue;
        if (P != 3 && a != 1) continue;
        const Table ones = OnesTable(P, a);
        const Signal x = RandomSignal(std::size_t(P * a), unsigned(P));
        for (bool inverse : {false, true})
          for (std::size_t offset : {std::size_t{0}, std::size_t{1}}) {
            // With span 1 there is only column 0, which has no stored factors, and a null table
            // shows that the pass does not touch it.
            const Signal y =
                RunTwiddled(l.twiddled[inverse][P], a, 1, x, a == 1 ? nullptr : ones.f.data(), offset);
            for (int j = 0; j < a; ++j) {
              Signal column(static_cast<std::size_t>(P));
              Signal got(static_cast<std::size_t>(P));
              for (int m = 0; m < P; ++m) {
                column[m] = x[std::size_t(m * a + j)];
                got[m] = y[std::size_t(m * a + j)];
              }
              EXPECT_TRUE(BitwiseEqual(got, Direct(l, inverse, column))) << P << " span " << a << " column " << j;
            }
          }
      }
    // Radix 5: (1, 0), (2^-25, 0) x 4 in a column gives (1 + 2^-23, 0)/(1, 0) on the split layout of
    // levels 1 to 3 and (1, 0)/(1 - 2^-24, 0) on the pair and generic paths and every path of level 4.
    struct Path {
      // The span picks the path: 4 uses the split layout, 2 a pair of columns, and 3 has an odd
      // column besides its pair. The offset of one value moves the data by 8 bytes.
      int span;
      std::size_t offset;
      bool early;
    };
    for (const Path& path : {Path{4, 0, false}, Path{4, 1, false}, Path{2, 0, true}, Path{2, 1, true}, Path{3, 0, true}})
      for (bool inverse : {false, true}) {
        const int a = path.span;
        Signal x(std::size_t(5 * a), FftComplex{0.0f, 0.0f});
        // Only the last column holds data, so the path that deals with column a - 1 is the one
        // being measured, and the other columns are zero.
        for (int m = 0; m < 5; ++m) x[std::size_t(m * a + a - 1)] = FftComplex{m == 0 ? 1.0f : kEps23 / 4, 0.0f};
        const Table ones = OnesTable(5, a);
        const Signal y = RunTwiddled(l.twiddled[inverse][5], a, 1, x, ones.f.data(), path.offset);
        const bool early = path.early || &l == &L4;
        // Adding a_0 early loses the small terms one at a time, because 1 + 2^-24 is a tie that
        // rounds to 1. Adding their full sum late gives 1 + 2^-23, which a float can hold.
        const float x0 = early ? 1.0f : 1.0f + kEps23;
        // The exact value is 1 - 2^-25. It lies midway between 1 and the next float below, 1 -
        // 2^-24, so adding one combined term late rounds to the even neighbour 1, while separate
        // steps can end on the lower one.
        const float xk = early ? 1.0f - kEps23 / 2 : 1.0f;
        EXPECT_TRUE(Same(y[std::size_t(a - 1)], FftComplex{x0, 0.0f})) << a << " " << path.offset;
        for (int k = 1; k < 5; ++k)
          EXPECT_TRUE(Same(y[std::size_t(k * a + a - 1)], FftComplex{xk, 0.0f})) << a << " " << path.offset << " " << k;
      }
  }
}

// The separate bodies of levels 1, 3 and 4: each gives its entry's bits and level 2's on its own path.
TEST_F(DftLevel, SeparateBodiesGiveTheirEntrysBits) {
  struct Body {
    int radix;
    bool inverse;
    // A body is called directly, without the entry that would normally choose it. The span and
    // offset in its row must therefore be ones it accepts: pair bodies get spans 2 or 6, quad
    // bodies 4 or 8, and the unaligned ones an offset of 1.
    DftTwiddledPassKernel body;
    DftTwiddledPassKernel entry;
    int span;
    std::size_t offset;
  };
  const Body bodies[] = {
      {13, true, sse4::DftRadix13TwiddlePairsInverseSse4, sse4::DftRadix13TwiddlePassInverseSse4, 6, 0},
      {13, true, sse4::DftRadix13TwiddleQuadsAlignedInverseSse4, sse4::DftRadix13TwiddlePassInverseSse4, 8, 0},
      {13, true, sse4::DftRadix13TwiddleQuadsUnalignedInverseSse4, sse4::DftRadix13TwiddlePassInverseSse4, 8, 1},
      {11, true, sse4::DftRadix11TwiddlePairsInverseSse4, sse4::DftRadix11TwiddlePassInverseSse4, 2, 0},
      {11, true, sse4::DftRadix11TwiddleQuadsAlignedInverseSse4, sse4::DftRadix11TwiddlePassInverseSse4, 4, 0},
      {11, true, sse4::DftRadix11TwiddleQuadsUnalignedInverseSse4, sse4::DftRadix11TwiddlePassInverseSse4, 4, 1},
      {7, true, sse4::DftRadix7TwiddlePairsInverseSse4, sse4::DftRadix7TwiddlePassInverseSse4, 2, 0},
      {7, false, sse3::DftForwardTwiddlePassRadix7PairsAlignedSse3, sse3::DftForwardTwiddlePassRadix7Sse3, 6, 0},
      {11, false, sse3::DftForwardTwiddlePassRadix11Split4AlignedSse3, sse3::DftForwardTwiddlePassRadix11Sse3, 4, 0},
      {11, false, sse3::DftForwardTwiddlePassRadix11Split4UnalignedSse3, sse3::DftForwardTwiddlePassRadix11Sse3, 8, 1},
      {13, false, sse3::DftForwardTwiddlePassRadix13PairsAlignedSse3, sse3::DftForwardTwiddlePassRadix13Sse3, 2, 0},
      {13, false, sse3::DftForwardTwiddlePassRadix13Split4AlignedSse3, sse3::DftForwardTwiddlePassRadix13Sse3, 8, 0},
      {13, false, sse3::DftForwardTwiddlePassRadix13Split4UnalignedSse3, sse3::DftForwardTwiddlePassRadix13Sse3, 4, 1},
      {7, true, sse3::DftInverseTwiddlePassRadix7PairsAlignedSse3, sse3::DftInverseTwiddlePassRadix7Sse3, 2, 0},
      {11, true, sse3::DftInverseTwiddlePassRadix11PairsAlignedSse3, sse3::DftInverseTwiddlePassRadix11Sse3, 6, 0},
      {11, true, sse3::DftInverseTwiddlePassRadix11Split4AlignedSse3, sse3::DftInverseTwiddlePassRadix11Sse3, 8, 0},
      {11, true, sse3::DftInverseTwiddlePassRadix11Split4UnalignedSse3, sse3::DftInverseTwiddlePassRadix11Sse3, 4, 1},
      {13, true, sse3::DftInverseTwiddlePassRadix13PairsAlignedSse3, sse3::DftInverseTwiddlePassRadix13Sse3, 2, 0},
      {13, true, sse3::DftInverseTwiddlePassRadix13Split4AlignedSse3, sse3::DftInverseTwiddlePassRadix13Sse3, 4, 0},
      {13, true, sse3::DftInverseTwiddlePassRadix13Split4UnalignedSse3, sse3::DftInverseTwiddlePassRadix13Sse3, 8, 1},
      {7, false, avx::DftRadix7TwiddlePairsForwardAvx, avx::DftRadix7TwiddlePassForwardAvx, 2, 0},
      {7, false, avx::DftRadix7TwiddleQuadsAlignedForwardAvx, avx::DftRadix7TwiddlePassForwardAvx, 4, 0},
      {7, false, avx::DftRadix7TwiddleQuadsUnalignedForwardAvx, avx::DftRadix7TwiddlePassForwardAvx, 8, 1},
      {11, false, avx::DftRadix11TwiddlePairsForwardAvx, avx::DftRadix11TwiddlePassForwardAvx, 6, 0},
      {11, false, avx::DftRadix11TwiddleQuadsAlignedForwardAvx, avx::DftRadix11TwiddlePassForwardAvx, 8, 0},
      {11, false, avx::DftRadix11TwiddleQuadsUnalignedForwardAvx, avx::DftRadix11TwiddlePassForwardAvx, 4, 1},
      {13, false, avx::DftRadix13TwiddlePairsForwardAvx, avx::DftRadix13TwiddlePassForwardAvx, 2, 0},
      {13, false, avx::DftRadix13TwiddleQuadsAlignedForwardAvx, avx::DftRadix13TwiddlePassForwardAvx, 4, 0},
      {13, false, avx::DftRadix13TwiddleQuadsUnalignedForwardAvx, avx::DftRadix13TwiddlePassForwardAvx, 8, 1},
      {7, true, avx::DftRadix7TwiddlePairsInverseAvx, avx::DftRadix7TwiddlePassInverseAvx, 6, 0},
      {7, true, avx::DftRadix7TwiddleQuadsAlignedInverseAvx, avx::DftRadix7TwiddlePassInverseAvx, 8, 0},
      {7, true, avx::DftRadix7TwiddleQuadsUnalignedInverseAvx, avx::DftRadix7TwiddlePassInverseAvx, 4, 1},
      {11, true, avx::DftRadix11TwiddlePairsInverseAvx, avx::DftRadix11TwiddlePassInverseAvx, 2, 0},
      {11, true, avx::DftRadix11TwiddleQuadsAlignedInverseAvx, avx::DftRadix11TwiddlePassInverseAvx, 4, 0},
      {11, true, avx::DftRadix11TwiddleQuadsUnalignedInverseAvx, avx::DftRadix11TwiddlePassInverseAvx, 8, 1},
      {13, true, avx::DftRadix13TwiddlePairsInverseAvx, avx::DftRadix13TwiddlePassInverseAvx, 6, 0},
      {13, true, avx::DftRadix13TwiddleQuadsAlignedInverseAvx, avx::DftRadix13TwiddlePassInverseAvx, 8, 0},
      {13, true, avx::DftRadix13TwiddleQuadsUnalignedInverseAvx, avx::DftRadix13TwiddlePassInverseAvx, 4, 1},
  };
  for (const Body& b : bodies) {
    SCOPED_TRACE("radix " + std::to_string(b.radix) + " span " + std::to_string(b.span) +
                 (b.inverse ? " inverse" : " forward") + " offset " + std::to_string(b.offset));
    const Table table = StageTable(b.radix, b.span, false);
    const Signal x = RandomSignal(std::size_t(2 * b.radix * b.span), unsigned(b.radix + b.span));
    const Signal y = RunTwiddled(b.body, b.span, 2, x, table.f.data(), b.offset);
    // The entry gets the same span and offset, so equal bits show that going through it gives the
    // same result as calling the body directly.
    EXPECT_TRUE(BitwiseEqual(RunTwiddled(b.entry, b.span, 2, x, table.f.data(), b.offset), y));
    EXPECT_TRUE(BitwiseEqual(RunTwiddled(b.body, b.span, 2, x, table.f.data(), b.offset, true), y));
    // Level 2 is the common reference for the bodies of levels 1, 3 and 4, so they also agree with
    // one another.
    EXPECT_TRUE(BitwiseEqual(RunTwiddled(ssse3::dftTwiddledPassTable[b.inverse][b.radix], b.span, 2, x,
                                         table.f.data(), b.offset), y));
  }
  // Level 4's first passes of radix 8 and 16: the aligned worker on an aligned destination and the
  // unaligned one on a destination 8 bytes off give the entry's bits.
  struct FirstBody {
    int radix;
    DftFirstPassKernel aligned;
    DftFirstPassKernel unaligned;
    DftFirstPassKernel entry;
  };
  const FirstBody firstBodies[] = {
      {8, avx::DftRadix8FirstPassAlignedForwardAvx, avx::DftRadix8FirstPassUnalignedForwardAvx,
       avx::DftRadix8FirstPassForwardAvx},
      {8, avx::DftRadix8FirstPassAlignedInverseAvx, avx::DftRadix8FirstPassUnalignedInverseAvx,
       avx::DftRadix8FirstPassInverseAvx},
      {16, avx::DftRadix16FirstPassAlignedForwardAvx, avx::DftRadix16FirstPassUnalignedForwardAvx,
       avx::DftRadix16FirstPassForwardAvx},
      {16, avx::DftRadix16FirstPassAlignedInverseAvx, avx::DftRadix16FirstPassUnalignedInverseAvx,
       avx::DftRadix16FirstPassInverseAvx},
  };
  for (const FirstBody& b : firstBodies) {
    // Offsets out of order and a stride of 3 make sure that the workers use perm and the stride
    // and do not simply read consecutive data.
    const Geometry g{3, 3, {40, 0, 17}};
    const Signal src = RandomSignal(SourceSize(b.radix, g), unsigned(b.radix));
    const Signal y = RunFirst(b.entry, b.radix, src, g);
    EXPECT_TRUE(BitwiseEqual(RunFirst(b.aligned, b.radix, src, g), y)) << b.radix;
    EXPECT_TRUE(BitwiseEqual(RunFirst(b.unaligned, b.radix, src, g, 1), y)) << b.radix;
    EXPECT_TRUE(BitwiseEqual(RunFirst(b.entry, b.radix, src, g, 1), y)) << b.radix;
  }
  // Level 1's tables hold its entries; its radix-2 gather is the same in both directions.
  EXPECT_EQ(sse3::dftTwiddledPassTable[0][13], sse3::DftForwardTwiddlePassRadix13Sse3);
  EXPECT_EQ(sse3::dftTwiddledPassTable[1][7], sse3::DftInverseTwiddlePassRadix7Sse3);
  const Geometry g{3, 4, {40, 0, 17}};
  const Signal src = RandomSignal(SourceSize(2, g), 2u);
  // The only roots of radix 2 are 1 and -1, which are their own conjugates, so the direction
  // cannot change the result.
  EXPECT_TRUE(BitwiseEqual(RunFirst(sse3::DftInverseFirstPassRadix2Sse3, 2, src, g),
                           RunFirst(sse3::DftForwardFirstPassRadix2Sse3, 2, src, g)));
  // The level's inverse table holds these passes; an impulse at x_1 gives e^(+2 pi i q / p).
  EXPECT_EQ(sse4::dftFirstPassTable[1][13], sse4::DftRadix13FirstPassInverseSse4);
  EXPECT_EQ(sse4::dftTwiddledPassTable[1][13], sse4::DftRadix13TwiddlePassInverseSse4);
  for (int p : {7, 8, 11, 13, 16}) {
    // RunFirst converts the output for radices 8 and 16, so the index q means the same thing for
    // all five radices.
    const Signal y = RunFirst(sse4::dftFirstPassTable[1][p], p, Impulse(std::size_t(p), 1), Geometry{1, 1, {0}});
    for (int q = 0; q < p; ++q) {
      EXPECT_NEAR(y[q].re, std::cos(2.0 * std::numbers::pi * q / p), 1e-6) << p << " " << q;
      EXPECT_NEAR(y[q].im, std::sin(2.0 * std::numbers::pi * q / p), 1e-6) << p << " " << q;
    }
  }
}

// --- Generic odd radix ---

std::vector<float> PrimeTable(int P) {
  // The first 2 * P floats are the roots as pairs and the next 2 * P slots are integers. This is
  // the arrangement the generic passes take as their table of roots.
  std::vector<float> t(std::size_t(4 * P));
  for (int e = 0; e < P; ++e) {
    const double angle = -2.0 * std::numbers::pi * e / P;
    t[std::size_t(2 * e)] = float(std::cos(angle));
    t[std::size_t(2 * e + 1)] = float(std::sin(angle));
  }
  for (int j = 0; j < 2 * P; ++j) {
    // The entry is the float offset of root j mod P, so an index up to 2P - 1 needs no division.
    // For P = 17, entry 20 holds 2 * 3 = 6. It is stored by its bytes, since converting it to a
    // float would change the bits.
    const std::int32_t v = 2 * (j % P);
    std::memcpy(&t[std::size_t(2 * P + j)], &v, sizeof v);
  }
  return t;
}

TEST_F(DftLevel, GenericPassesServeAnyOddRadix) {
  std::vector<float> scratch(64 * 40);
  for (const Level& l : kLevels)
    for (int P : {3, 17, 19, 23}) {
      const std::vector<float> primes = PrimeTable(P);
      for (bool inverse : {false, true}) {
        SCOPED_TRACE(std::string(l.name) + " radix " + std::to_string(P) + (inverse ? " inverse" : " forward"));
        // First pass: columns j of stride 2.
        const Geometry g{2, 3, {0}};
        const Signal src = RandomSignal(SourceSize(P, g), unsigned(P));
        Signal y(std::size_t(3 * P));
        // The generic first pass takes no permutation: it handles one group that starts at the
        // source pointer, here three columns with stride 2. The two columns in between are not
        // part of the group.
        l.firstGeneric[inverse](src.data(), 2, y.data(), P, 3, primes.data(), scratch.data());
        EXPECT_LT(RelativeRms(y, GatherExact(P, src, g, inverse)), 1e-6);
        Signal other(y.size());
        L3.firstGeneric[inverse](src.data(), 2, other.data(), P, 3, primes.data(), scratch.data());
        EXPECT_TRUE(BitwiseEqual(other, y));
        if (inverse) {
          const Signal cs = Conj(src);
          l.firstGeneric[0](cs.data(), 2, other.data(), P, 3, primes.data(), scratch.data());
          EXPECT_TRUE(BitwiseEqual(y, Conj(other)));
        }
        // All ones: X_0 = (P, 0) exactly.
        const Signal ones = Filled(std::size_t(P), FftComplex{1.0f, 0.0f});
        // Only the first P values of the result buffer are rewritten here. The sum of P ones is a
        // small integer, so X_0 has to be exact.
        l.firstGeneric[inverse](ones.data(), 1, other.data(), P, 1, primes.data(), scratch.data());
        EXPECT_TRUE(Same(other[0], FftComplex{float(P), 0.0f}));
        // Twiddled pass, column path (unread column-0 record and row 0 hold NaN) and split path, in
        // place and out of place.
        for (int a : {2, 3, 4, 8}) {
          const Table table = StageTable(P, a, true);
          const Signal x = RandomSignal(std::size_t(P * a), unsigned(P + a));
          // The generic pass follows the same layout rule as the others, so spans 4 and 8 need
          // split data, and spans 2 and 3 take the values as they are.
          const Signal in = a % 4 == 0 ? ToSplit(x) : x;
          Signal out(in.size());
          l.twiddledGeneric[inverse](in.data(), out.data(), P, a, primes.data(), table.f.data(), scratch.data());
          const Signal got = a % 4 == 0 ? FromSplit(out) : out;
          EXPECT_LT(RelativeRms(got, TwiddledExact(P, a, 1, x, inverse)), 1e-6) << a;
          Signal inPlace = in;
          // One comparison covers two properties: level 3 runs in place and the level under test
          // runs out of place, and the raw outputs must have the same bits.
          L3.twiddledGeneric[inverse](inPlace.data(), inPlace.data(), P, a, primes.data(), table.f.data(),
                                      scratch.data());
          EXPECT_TRUE(BitwiseEqual(inPlace, out)) << a;
          if (inverse) {
            // Conjugation has to come before the change of layout, since Conj negates the second
            // float of each pair and in split data that would hit the wrong values.
            const Signal cin = a % 4 == 0 ? ToSplit(Conj(x)) : Conj(x);
            Signal mirror(in.size());
            l.twiddledGeneric[0](cin.data(), mirror.data(), P, a, primes.data(), table.f.data(), scratch.data());
            EXPECT_TRUE(BitwiseEqual(got, Conj(a % 4 == 0 ? FromSplit(mirror) : mirror))) << a;
          }
        }
      }
    }
}

// --- Planar outer passes ---

using PlanarFirst = void (*)(const float*, const float*, std::int32_t, FftComplex*, std::int32_t, std::int32_t,
                             const std::int32_t*);
using PlanarLast = void (*)(const FftComplex*, float*, float*, std::int32_t, const float*);
using PlanarFirstGeneric = void (*)(const float*, const float*, std::int32_t, FftComplex*, std::int32_t, std::int32_t,
                                    const float*, float*);
using PlanarLastGeneric = void (*)(const FftComplex*, float*, float*, std::int32_t, std::int32_t, const float*,
                                   const float*, float*);

// The planar passes of one level beside the level's interleaved passes; index [inverse][radix].
struct PlanarSet {
  const Level* level;
  // Only radices 2 to 5 have planar passes of their own. Slots 0 and 1 remain null so that the
  // radix can be used directly as the index.
  PlanarFirst first[2][6];
  PlanarLast last[2][6];
  PlanarFirstGeneric firstGeneric[2];
  PlanarLastGeneric lastGeneric[2];
};
#define L1_FIRST(dir, r) sse3::Dft##dir##FirstPassFromPlanarRadix##r##Sse3
#define L1_LAST(dir, r) sse3::Dft##dir##TwiddlePassToPlanarRadix##r##Sse3
#define SPLIT_FIRST(ns, dir, r) ns::DftFirstPass##dir##r##Split
#define SPLIT_LAST(ns, dir, r) ns::DftTwiddledPass##dir##r##Split
#define L2_FIRST(dir, r) SPLIT_FIRST(ssse3, dir, r)
#define L2_LAST(dir, r) SPLIT_LAST(ssse3, dir, r)
#define L3_FIRST(dir, r) SPLIT_FIRST(sse4, dir, r)
#define L3_LAST(dir, r) SPLIT_LAST(sse4, dir, r)
// The lists are flat: radices 2 to 5 forward and then 2 to 5 inverse. The iterators are not
// checked against the end, so both lists need exactly eight entries in that order.
PlanarSet MakeSet(const Level& level, std::initializer_list<PlanarFirst> first, std::initializer_list<PlanarLast> last,
                  PlanarFirstGeneric fg0, PlanarFirstGeneric fg1, PlanarLastGeneric lg0, PlanarLastGeneric lg1) {
  PlanarSet set{&level, {}, {}, {fg0, fg1}, {lg0, lg1}};
  auto f = first.begin();
  auto l = last.begin();
  for (int inverse = 0; inverse < 2; ++inverse)
    for (int radix = 2; radix <= 5; ++radix) {
      set.first[inverse][radix] = *f++;
      set.last[inverse][radix] = *l++;
    }
  return set;
}
#define FOUR(m, dir) m(dir, 2), m(dir, 3), m(dir, 4), m(dir, 5)
// Leaves out radix 2, because level 4 has a single planar radix-2 first pass, which its set lists
// once for each direction.
#define FOUR3(m, dir) m(dir, 3), m(dir, 4), m(dir, 5)
#define L4_FIRST(dir, r) avx::DftRadix##r##FirstPassPlanar##dir##Avx
#define L4_LAST(dir, r) avx::DftRadix##r##LastPassPlanar##dir##Avx
const PlanarSet kPlanarSets[] = {
    MakeSet(L1, {FOUR(L1_FIRST, Forward), FOUR(L1_FIRST, Inverse)}, {FOUR(L1_LAST, Forward), FOUR(L1_LAST, Inverse)},
            sse3::DftForwardFirstPassFromPlanarAnyRadixSse3, sse3::DftInverseFirstPassFromPlanarAnyRadixSse3,
            sse3::DftForwardTwiddlePassToPlanarAnyRadixSse3, sse3::DftInverseTwiddlePassToPlanarAnyRadixSse3),
    MakeSet(L2, {FOUR(L2_FIRST, Forward), FOUR(L2_FIRST, Inverse)}, {FOUR(L2_LAST, Forward), FOUR(L2_LAST, Inverse)},
            ssse3::DftFirstPassForwardGenericSplit, ssse3::DftFirstPassInverseGenericSplit,
            ssse3::DftTwiddledPassForwardGenericSplit, ssse3::DftTwiddledPassInverseGenericSplit),
    MakeSet(L3, {FOUR(L3_FIRST, Forward), FOUR(L3_FIRST, Inverse)}, {FOUR(L3_LAST, Forward), FOUR(L3_LAST, Inverse)},
            sse4::DftFirstPassForwardGenericSplit, sse4::DftFirstPassInverseGenericSplit,
            sse4::DftTwiddledPassForwardGenericSplit, sse4::DftTwiddledPassInverseGenericSplit),
    MakeSet(L4,
            {avx::DftRadix2FirstPassPlanarAvx, FOUR3(L4_FIRST, Forward), avx::DftRadix2FirstPassPlanarAvx,
             FOUR3(L4_FIRST, Inverse)},
            {FOUR(L4_LAST, Forward), FOUR(L4_LAST, Inverse)}, avx::DftGenericFirstPassPlanarForwardAvx,
            avx::DftGenericFirstPassPlanarInverseAvx, avx::DftGenericLastPassPlanarForwardAvx,
            avx::DftGenericLastPassPlanarInverseAvx),
};
#undef FOUR3
#undef L4_FIRST
#undef L4_LAST
#undef FOUR
#undef L1_FIRST
#undef L1_LAST
#undef SPLIT_FIRST
#undef SPLIT_LAST
#undef L2_FIRST
#undef L2_LAST
#undef L3_FIRST
#undef L3_LAST

// Separate real and imaginary arrays of a signal, each starting `shift` floats into its buffer.
struct Planar {
  std::vector<float> re;
  std::vector<float> im;
  std::size_t shift;
  // The arrays are larger than the shift plus n by four floats, which keep the fill value and act
  // as guards after the data. The shift counts floats, so it gives alignments in steps of 4 bytes.
  Planar(std::size_t n, std::size_t at, float fill) : re(n + at + 4, fill), im(n + at + 4, fill), shift(at) {}
  explicit Planar(const Signal& x, std::size_t at = 0) : Planar(x.size(), at, 0.0f) {
    for (std::size_t k = 0; k < x.size(); ++k) {
      re[at + k] = x[k].re;
      im[at + k] = x[k].im;
    }
  }
  // Passes get pointers that already include the shift, while direct access to re and im has to
  // add it, as Values does.
  float* Re() { return re.data() + shift; }
  float* Im() { return im.data() + shift; }
  Signal Values(std::size_t n) const {
    Signal out(n);
    for (std::size_t k = 0; k < n; ++k) out[k] = FftComplex{re[shift + k], im[shift + k]};
    return out;
  }
};

// A planar last pass's output; the floats after the block stay as they were.
Signal RunPlanarLast(const std::function<void(const FftComplex*, float*, float*)>& pass, int P, int m,
                     const Signal& x, std::size_t shift) {
  // Only the input depends on the span. The output is two plain arrays in natural order for any
  // span, so there is no FromSplit at the end.
  const Signal in = m % 4 == 0 ? ToSplit(x) : x;
  // Filled with -9 first, so the loop below can tell whether the pass wrote beyond P * m floats in
  // either array.
  Planar out(in.size(), shift, -9.0f);
  pass(in.data(), out.Re(), out.Im());
  for (std::size_t k = shift + std::size_t(P * m); k < out.re.size(); ++k) {
    EXPECT_EQ(out.re[k], -9.0f);
    EXPECT_EQ(out.im[k], -9.0f);
  }
  return out.Values(x.size());
}

TEST_F(DftLevel, PlanarFirstPassesGiveTheInterleavedPassesBits) {
  const Geometry geometries[] = {{1, 1, {0}}, {3, 7, {2, 0, 1}}, {3, 3, {40, 0, 17}}, {2, 5, {5, 90}}, {1, 4, {11, 0}}};
  std::vector<float> scratch(64 * 20);
  for (const PlanarSet& set : kPlanarSets)
    for (const Geometry& g : geometries)
      for (int radix : {2, 3, 4, 5, 7, 9, 17}) {
        // Radix 5 is run with odd column counts from 3 upwards, so its single-column geometry is
        // left out here too.
        if (radix == 5 && (g.columns % 2 == 0 || g.columns < 3)) continue;
        const bool generic = radix > 5;
        const Signal src = RandomSignal(SourceSize(radix, g), unsigned(radix + g.columns));
        const std::vector<float> primes = PrimeTable(radix);
        for (bool inverse : {false, true})
          for (std::size_t shift : {0, 1, 2, 3}) {  // the planar arrays 0, 4, 8 or 12 bytes off
            SCOPED_TRACE(std::string(set.level->name) + " radix " + std::to_string(radix) + " columns " +
                         std::to_string(g.columns) + " shift " + std::to_string(shift) +
                         (inverse ? " inverse" : " forward"));
            Planar planar(src, shift);
            // A generic pass handles one group per call, so it produces radix * columns values
            // however many offsets the geometry lists.
            const std::size_t n = std::size_t(radix * g.columns) * (generic ? 1 : g.perm.size());
            Signal want(n);
            Signal got(n);
            if (generic) {
              // Without a permutation argument, the group's offset is added to the source
              // pointers. The planar call does the same to both of its arrays.
              set.level->firstGeneric[inverse](src.data() + g.perm[0], g.stride, want.data(), radix, g.columns,
                                               primes.data(), scratch.data());
              set.firstGeneric[inverse](planar.Re() + g.perm[0], planar.Im() + g.perm[0], g.stride, got.data(), radix,
                                        g.columns, primes.data(), scratch.data());
            } else {
              set.level->first[inverse][radix](src.data(), g.stride, want.data(), g.columns,
                                               std::int32_t(g.perm.size()), g.perm.data());
              set.first[inverse][radix](planar.Re(), planar.Im(), g.stride, got.data(), g.columns,
                                        std::int32_t(g.perm.size()), g.perm.data());
            }
            // Both outputs are still in the layout the passes wrote, so this also checks that
            // planar input leads to the same interleaved or split arrangement.
            EXPECT_TRUE(BitwiseEqual(got, want));
            const Signal gathered = radix % 4 == 0 ? FromSplit(got) : got;
            Geometry one = g;
            // The reference must cover the first offset only, to match the single group a generic
            // pass has run.
            if (generic) one.perm.resize(1);
            EXPECT_LT(RelativeRms(gathered, GatherExact(radix, src, one, inverse)), 1e-6);
          }
      }
  // One group of R values with m = 1 is the unscaled R-point DFT.
  for (const PlanarSet& set : kPlanarSets)
    for (int radix : {2, 3, 4})
      for (bool inverse : {false, true}) {
        const Signal x = RandomSignal(std::size_t(radix), 3u);
        Planar planar(x);
        Signal y(static_cast<std::size_t>(radix));
        const std::int32_t zero = 0;
        set.first[inverse][radix](planar.Re(), planar.Im(), 1, y.data(), 1, 1, &zero);
        EXPECT_LT(RelativeRms(radix == 4 ? FromSplit(y) : y, ExactDft(x, inverse)), 1e-6) << radix;
      }
}

TEST_F(DftLevel, PlanarLastPassesGiveTheInterleavedPassesBits) {
  std::vector<float> scratch(64 * 20);
  for (const PlanarSet& set : kPlanarSets)
    for (int P : {2, 3, 4, 5, 7, 9})
      for (int m : {1, 2, 3, 4, 5, 6, 7, 8, 12}) {
        const bool generic = P > 5;
        if ((P == 2 || P == 4) && m % 4 != 0) continue;
        if ((P == 3 || P == 5) && m < 2) continue;
        // The flag selects the table's row count as well, so it must agree with the kind of pass
        // that reads the table below.
        const Table table = StageTable(P, m, generic);  // NaN in every slot never read
        const std::vector<float> primes = PrimeTable(P);
        const Signal x = RandomSignal(std::size_t(P * m), unsigned(P * m));
        for (bool inverse : {false, true}) {
          SCOPED_TRACE(std::string(set.level->name) + " radix " + std::to_string(P) + " m " + std::to_string(m) +
                       (inverse ? " inverse" : " forward"));
          Signal want;
          if (generic) {
            const Signal in = m % 4 == 0 ? ToSplit(x) : x;
            Signal out(in.size());
            set.level->twiddledGeneric[inverse](in.data(), out.data(), P, m, primes.data(), table.f.data(),
                                                scratch.data());
            // The interleaved reference is brought to plain order because the planar pass writes
            // its two arrays in that order already.
            want = m % 4 == 0 ? FromSplit(out) : out;
          } else {
            want = RunTwiddled(set.level->twiddled[inverse][P], m, 1, x, table.f.data());
          }
          EXPECT_LT(RelativeRms(want, TwiddledExact(P, m, 1, x, inverse)), 1e-6);
          for (std::size_t shift : {0, 1, 2, 3}) {  // destinations 0, 4, 8 or 12 bytes off
            // The lambda hides the two argument lists, since the generic pass also needs the
            // radix, the roots and a scratch buffer. RunPlanarLast can then do the layout change
            // and the guard check for both kinds.
            const Signal got = RunPlanarLast(
                [&](const FftComplex* src, float* re, float* im) {
                  if (generic)
                    set.lastGeneric[inverse](src, re, im, P, m, primes.data(), table.f.data(), scratch.data());
                  else
                    set.last[inverse][P](src, re, im, m, table.f.data());
                },
                P, m, x, shift);
            EXPECT_TRUE(BitwiseEqual(got, want)) << "shift " << shift;
          }
        }
      }
}

TEST_F(DftLevel, PlanarFirstThenLastPassIsTheWholeDft) {
  // A first pass of radix a over R columns, then a last pass of radix R on the block of span a.
  struct Case {
    int a;
    int R;
  };
  std::vector<float> scratch(64 * 20);
  for (const PlanarSet& set : kPlanarSets)
    for (const Case c : {Case{2, 3}, Case{3, 5}, Case{4, 2}, Case{4, 3}, Case{4, 4}, Case{5, 3}, Case{5, 5},
                         Case{7, 3}, Case{3, 7}})
      for (bool inverse : {false, true}) {
        SCOPED_TRACE(std::string(set.level->name) + " " + std::to_string(c.a) + " x " + std::to_string(c.R) +
                     (inverse ? " inverse" : " forward"));
        const Signal x = RandomSignal(std::size_t(c.a * c.R), unsigned(c.a + 10 * c.R));
        Planar in(x, 1);
        // The first pass writes this block and the last pass reads it with no conversion between
        // them. Their layouts fit, because the first pass splits when its radix a is a multiple of
        // four and the last one expects that when its span, again a, is.
        Signal middle(x.size());
        const std::int32_t zero = 0;
        if (c.a > 5) {
          const std::vector<float> primes = PrimeTable(c.a);
          set.firstGeneric[inverse](in.Re(), in.Im(), 1, middle.data(), c.a, c.R, primes.data(), scratch.data());
        } else {
          // With stride 1 and R columns, column j gathers x[j], x[j + R] and so on, a values in
          // all. For a = 4 and R = 3 that makes three transforms of 4 points, which the radix-3
          // pass then combines with span 4.
          set.first[inverse][c.a](in.Re(), in.Im(), 1, middle.data(), c.R, 1, &zero);
        }
        // The roles change here: R is now the radix and a the span, so the factors are e^(-2 pi i
        // j m / (a R)), the ones that join R transforms of a points.
        const Table table = StageTable(c.R, c.a, c.R > 5);
        const std::vector<float> primes = PrimeTable(c.R);
        Planar out(x.size(), 3, 0.0f);
        if (c.R > 5)
          set.lastGeneric[inverse](middle.data(), out.Re(), out.Im(), c.R, c.a, primes.data(), table.f.data(),
                                   scratch.data());
        else
          set.last[inverse][c.R](middle.data(), out.Re(), out.Im(), c.a, table.f.data());
        EXPECT_LT(RelativeRms(out.Values(x.size()), ExactDft(x, inverse)), 2e-6);
      }
}

// --- Conversion ---

TEST_F(DftLevel, SplitLayoutConversionMovesEveryFloatUnchanged) {
  const float nan1 = std::bit_cast<float>(0x7FC12345u);
  // The top mantissa bit is clear, which makes this a signalling NaN on x86. Arithmetic on it
  // would set that bit, so it comes through unchanged only if the conversion purely moves data.
  const float nan2 = std::bit_cast<float>(0xFFA00001u);
  for (const Level& l : kLevels)
    for (std::size_t offset : {std::size_t{0}, std::size_t{2}}) {  // floats: 0 or 8 bytes off
      alignas(16) float buffer[2 + 8 + 8 + 4];
      for (float& f : buffer) f = 77.0f;
      const float group[8] = {1.0f, -0.0f, nan1, 4.0f, 0.0f, nan2, -7.0f, 8.0f};
      std::memcpy(buffer + offset, group, sizeof group);
      float copy[std::size(buffer)];
      // Taken after the group is in place and before the conversion, so the floats around the
      // group have something to be compared with.
      std::memcpy(copy, buffer, sizeof buffer);
      l.convert(buffer + offset, 4);
      // Says where each output float comes from: real and imaginary parts alternate, so output 5
      // is group[6] = -7, the imaginary part of the third value.
      const int order[8] = {0, 4, 1, 5, 2, 6, 3, 7};
      for (int k = 0; k < 8; ++k)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(buffer[offset + std::size_t(k)]), std::bit_cast<std::uint32_t>(group[order[k]]))
            << k;
      for (std::size_t k = 0; k < std::size(buffer); ++k)
        if (k < offset || k >= offset + 8) {
          // Covers the floats before the group as well as those after it, so a write in either
          // direction is noticed.
          EXPECT_EQ(buffer[k], copy[k]) << k;
        }
      // Twelve values: three groups in ascending order.
      const Signal x = RandomSignal(12, 5u);
      Signal split = ToSplit(x);
      l.convert(reinterpret_cast<float*>(split.data()), 12);
      EXPECT_TRUE(BitwiseEqual(split, x));
    }
}

}  // namespace dftleveltest
