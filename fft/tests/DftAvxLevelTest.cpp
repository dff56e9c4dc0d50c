// Level 4's DFT under its own names: the tables and their arrangements, the drivers' schedules, the
// chirp-z convolution lengths, the checked products, the statuses of the entries and the scaled round
// trip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fft/DftDriverTrace.h"
#include "fft/DftSpec1D.h"
#include "fft/FftCpu.h"
#include "fft/FftLevel.h"
#include "fft/FftMemory.h"
#include "fft/FftSpec1D.h"
#include "fft/tests/FftTestSupport.h"
#include "platform/testsupport/References.h"

namespace dftavxtest {

using namespace fft;
using namespace ffttest;

// These tests drive level 4's one-dimensional DFT through its own entry points and check the
// structures behind it as well as its results. A typical test initialises a spec, looks at its
// factor records, tables or work size, runs transforms on random input, compares them with FFTW
// and frees the spec again. Two global hooks serve as probes: the engine's memory routines,
// swapped to mark unwritten table slots, and the driver trace pointer, set around a transform to
// count its passes. Both must be put back before the local objects behind them go out of scope.
// Null pointers, zero lengths and specs of the wrong kind are checked through the returned
// statuses.
class DftAvxLevel : public ::testing::Test {
 protected:
  // The return leaves only SetUp and nothing follows it, so whether the test body still runs
  // depends on what the macro reports to gtest: a skip or a fatal failure in SetUp keeps the body
  // from running.
  void SetUp() override {
    if (!ORVTEST_HAVE_REFERENCE(ProcessorHas(CpuAvx), "a processor with level avx")) return;
  }
};

// Compares representations instead of values: == would accept -0 for +0, while this tells them
// apart. It also lets a NaN equal a NaN with the same bits.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Entry k of the table is e^(-2 pi i k / n), so for n = 12 the multiples of 3 lie on the axes.
// Evaluating cos and sin there, even in double precision, leaves residues near 1e-16 instead of
// zero, which is why these four entries are checked by their bits.
TEST_F(DftAvxLevel, TwiddleTableHasExactAxisValues) {
  FftComplex* w = avx::DftBuildTwiddlesAvx(12);
  ASSERT_NE(w, nullptr);
  const struct {
    int k;
    float re, im;
  } axes[] = {{0, 1.0f, 0.0f}, {3, 0.0f, -1.0f}, {6, -1.0f, 0.0f}, {9, 0.0f, 1.0f}};
  for (const auto& a : axes) {
    EXPECT_TRUE(SameBits(w[a.k].re, a.re)) << a.k;  // +0, never -0
    EXPECT_TRUE(SameBits(w[a.k].im, a.im)) << a.k;
  }
  // The other entries: cos and sin in double precision, rounded once.
  for (int k : {1, 2, 4, 5, 7, 8, 10, 11}) {
    // EXPECT_FLOAT_EQ tolerates 4 units in the last place, so these entries are held to closeness
    // and not to exact bits.
    EXPECT_FLOAT_EQ(w[k].re, float(std::cos(2 * M_PI * k / 12))) << k;
    EXPECT_FLOAT_EQ(w[k].im, float(-std::sin(2 * M_PI * k / 12))) << k;
  }
  avx::FftFree(w);
  // A length of zero gives a null pointer, so there is nothing to free afterwards.
  EXPECT_EQ(avx::DftBuildTwiddlesAvx(0), nullptr);
}

// The small-length table copies the base table's entries (every baseLength / n-th) and ends with the
// doubled indices twice over.
TEST_F(DftAvxLevel, SmallLengthTables) {
  // Base lengths 17 and 51 cover both a step of 1 and a real step: from 51 the table takes entries
  // 0, 3, 6 and so on, so root 5 of 17 comes from base entry 15.
  FftComplex* base17 = avx::DftBuildTwiddlesAvx(17);
  FftComplex* base51 = avx::DftBuildTwiddlesAvx(51);
  ASSERT_NE(base17, nullptr);
  ASSERT_NE(base51, nullptr);
  for (const auto& [base, length] : {std::pair{base17, 17}, std::pair{base51, 51}}) {
    // The result holds 34 floats of roots followed by 34 integers. It has its own allocation,
    // freed inside the loop, and the two base tables are freed separately after it.
    float* t = avx::DftBuildSmallTableAvx(17, base, length);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 17; ++i) {
      EXPECT_TRUE(SameBits(t[2 * i], base[i * (length / 17)].re)) << length << " " << i;
      EXPECT_TRUE(SameBits(t[2 * i + 1], base[i * (length / 17)].im)) << length << " " << i;
    }
    for (int m = 0; m < 34; ++m) {
      std::int32_t entry = 0;
      // The index entries are 32-bit integers lying in a float array, so their bytes are copied
      // out; converting the float's value would give a different number. Entry m = 20 must read 2
      // * (20 % 17) = 6, the float offset of root 3's real part.
      std::memcpy(&entry, t + 34 + m, sizeof entry);
      EXPECT_EQ(entry, 2 * (m % 17)) << m;
    }
    avx::FftFree(t);
  }
  avx::FftFree(base17);
  avx::FftFree(base51);
}

// The conversion moves n / 4 groups in place, on aligned data and 8 bytes off alike, and nothing after.
TEST_F(DftAvxLevel, QuadSplitConversion) {
  for (std::size_t offset : {std::size_t{0}, std::size_t{1}}) {
    // Eight values are converted and four more follow as guards holding (-5, 5). An offset of 1
    // moves the start by one complex value, which is 8 bytes.
    Signal buffer(offset + 12, FftComplex{-5.0f, 5.0f});
    float* f = reinterpret_cast<float*>(buffer.data() + offset);
    for (int e = 0; e < 8; ++e) {  // element e = (e, -e) in two groups
      // The split layout keeps four real parts and then the four matching imaginary parts. Element
      // 5 is in group 1 at place 1, so its parts go to f[9] and f[13].
      f[8 * (e / 4) + e % 4] = float(e);
      f[8 * (e / 4) + 4 + e % 4] = float(-e);
    }
    avx::DftQuadSplitToInterleavedAvx(buffer.data() + offset, 8);
    for (int e = 0; e < 8; ++e) {
      EXPECT_EQ(buffer[offset + std::size_t(e)].re, float(e)) << offset << " " << e;
      EXPECT_EQ(buffer[offset + std::size_t(e)].im, float(-e)) << offset << " " << e;
    }
    for (std::size_t k = offset + 8; k < buffer.size(); ++k) EXPECT_TRUE(buffer[k].re == -5.0f && buffer[k].im == 5.0f);
  }
}

// The stage routine of record i: the DFT of the elements src[n delta_i] into its output, in the
// split layout when 4 divides the length.
TEST_F(DftAvxLevel, StageRoutineTransformsOneSubProblem) {
  const struct {
    std::int32_t n;
    std::int32_t record;
  } cases[] = {{2100, 1}, {2001, 1}, {4620, 1}};
  for (const auto& c : cases) {
    DftSpec1D* spec = nullptr;
    ASSERT_EQ(avx::DftInitSpec1DAvx(&spec, c.n, FftNormNone, 0), FftOk) << c.n;
    const DftFactorLevel& r = spec->factors[c.record];
    // The sub-problem of a record spans its own radix times everything after it. For 2100 = 7, 3,
    // 5, 5 | 4, record 1 gives 3 * 100 = 300; for 2001 it gives 23 * 29 = 667 and for 4620 it
    // gives 3 * 140 = 420.
    const std::int32_t length = r.radix * r.remainingLength;
    const Signal x = RandomSignal(std::size_t(c.n), unsigned(c.n));
    Signal sub(static_cast<std::size_t>(length));
    // Rebuilds the routine's input as a plain signal for FFTW: with 2100, productBefore is 7, so
    // the sub-signal is x[0], x[7], x[14] and so on. The routine itself gets the whole of x and
    // must apply that stride on its own.
    for (std::int32_t k = 0; k < length; ++k) sub[std::size_t(k)] = x[std::size_t(k) * std::size_t(r.productBefore)];
    const FftwBoth reference = FftwTransforms(sub);
    // The work size is in bytes, hence the division by 4. The 8 extra floats are 32 bytes, enough
    // for the next line to move the start up by as much as 31 bytes and still leave the full size.
    std::vector<float> scratch(std::size_t(spec->workSize) / 4 + 8);
    float* aligned = reinterpret_cast<float*>((reinterpret_cast<std::uintptr_t>(scratch.data()) + 31) & ~std::uintptr_t{31});
    for (bool inverse : {false, true}) {
      Signal out(sub.size());
      (inverse ? avx::DftMixedRadixStageInverseAvx : avx::DftMixedRadixStageForwardAvx)(
          spec, x.data(), out.data(), c.record, reinterpret_cast<FftComplex*>(aligned));
      // Lengths 300 and 420 come out in the split layout and must be converted before the
      // comparison; 667 is odd and is already interleaved.
      if (length % 4 == 0) avx::DftQuadSplitToInterleavedAvx(out.data(), length);
      EXPECT_LT(RelativeRms(out, inverse ? reference.inverse : reference.forward), 2e-6)
          << c.n << (inverse ? " inverse" : " forward");
    }
    EXPECT_EQ(avx::DftFreeSpec1DAvx(spec), FftOk);
  }
  // The chirp-z path under its own name: 53 forward and inverse.
  DftSpec1D* spec = nullptr;
  ASSERT_EQ(avx::DftInitSpec1DAvx(&spec, 53, FftNormNone, 0), FftOk);
  const Signal x = RandomSignal(53, 53u);
  const FftwBoth reference = FftwTransforms(x);
  std::vector<float> work(std::size_t(spec->workSize) / 4 + 8);
  float* aligned = reinterpret_cast<float*>((reinterpret_cast<std::uintptr_t>(work.data()) + 31) & ~std::uintptr_t{31});
  // Here the direction is a sign and not a flag: 1 is forward and -1 is inverse.
  for (std::int32_t direction : {1, -1}) {
    Signal y(x.size());
    ASSERT_EQ(avx::DftChirpZAvx(spec, x.data(), y.data(), 53, direction, aligned), FftOk);
    EXPECT_LT(RelativeRms(y, direction > 0 ? reference.forward : reference.inverse), 2e-6) << direction;
  }
  EXPECT_EQ(avx::DftFreeSpec1DAvx(spec), FftOk);
}

TEST_F(DftAvxLevel, StageTablesOfTypicalLengths) {
  struct Case {
    std::int32_t n;
    // Entry lastStage + 1 of the factor records is the leaf, so this list is one longer than the
    // list of block counts.
    std::vector<std::int32_t> radices;  // the stages', then the leaf's
    // A count is the product of the radices before the stage, restarted below a record that is run
    // depth-first. So 90 gives 1, 5, 15, while 2100 gives 1, 1, 3, 15 because its record 0 splits
    // the work into separate transforms of 300.
    std::vector<std::int32_t> blocks;   // block count of each stage
    // The offsets run through the digits of the stages before the last one, with the later digit
    // fastest. For 90 they are d0 + 5 d1, giving 0, 5, 10, 1, 6, 11; for 2100 they are 7 d1 + 21
    // d2 within one sub-transform, giving 0, 21, 42, 63, 84, 7, 28.
    std::vector<std::int32_t> index;    // the first leaf offsets
    std::int32_t work;
  };
  const Case cases[] = {
      {60, {5, 3, 4}, {1, 5}, {0, 1, 2, 3, 4}, 544},
      {90, {5, 3, 3, 2}, {1, 5, 15}, {0, 5, 10, 1, 6, 11, 2, 7, 12, 3, 8, 13, 4, 9, 14}, 784},
      {4620, {11, 3, 5, 7, 4}, {1, 1, 3, 15}, {0, 33, 66, 99, 132, 11, 44, 77, 110, 143, 22, 55, 88, 121, 154}, 37024},
      {45, {3, 3, 5}, {1, 3}, {0, 1, 2}, 424},
      {2100, {7, 3, 5, 5, 4}, {1, 1, 3, 15}, {0, 21, 42, 63, 84, 7, 28}, 16864},
      {34, {17, 2}, {1}, {0}, 472},
      {68, {17, 4}, {1}, {0}, 1152},
      {2384, {149, 16}, {1}, {0}, 23904},
  };
  for (const Case& c : cases) {
    DftSpec1D* spec = nullptr;
    ASSERT_EQ(avx::DftInitSpec1DAvx(&spec, c.n, FftNormNone, 0), FftOk) << c.n;
    ASSERT_EQ(spec->mixedRadix, 1) << c.n;
    std::vector<std::int32_t> radices, blocks, index;
    for (std::int32_t i = 0; i <= spec->lastStage + 1; ++i) radices.push_back(spec->factors[i].radix);
    for (std::int32_t i = 0; i <= spec->lastStage; ++i) blocks.push_back(spec->factors[i].blockCount);
    for (std::size_t i = 0; i < c.index.size(); ++i) index.push_back(spec->permutationTable[i]);
    EXPECT_EQ(radices, c.radices) << c.n;
    EXPECT_EQ(blocks, c.blocks) << c.n;
    EXPECT_EQ(index, c.index) << c.n;
    EXPECT_EQ(spec->workSize, c.work) << c.n;
    EXPECT_EQ(avx::DftFreeSpec1DAvx(spec), FftOk);
  }
  // 289: both radix-17 records share one roots table.
  DftSpec1D* spec = nullptr;
  ASSERT_EQ(avx::DftInitSpec1DAvx(&spec, 289, FftNormNone, 0), FftOk);
  // Without this check two null pointers would satisfy the equality below. Because both records
  // hold the same pointer, a release that went record by record would free the table twice.
  EXPECT_NE(spec->factors[0].factorTwiddles, nullptr);
  EXPECT_EQ(spec->factors[0].factorTwiddles, spec->factors[1].factorTwiddles);
  EXPECT_EQ(avx::DftFreeSpec1DAvx(spec), FftOk);
}

// Every allocation of the engine starts filled with one byte pattern while the object lives.
struct PatternedAllocations {
  static constexpr std::uint32_t kPattern = 0xA5A5A5A5u;
  // The member initialiser runs before the constructor's body, so it captures the routines as they
  // were before the swap.
  FftMemoryTable saved = EngineMemoryRoutines;
  // Only the allocate routine is replaced and the rest of the table stays. The lambda captures
  // nothing, which is what lets it convert to a plain function pointer.
  PatternedAllocations() {
    EngineMemoryRoutines.allocate = [](std::size_t size) -> void* {
      void* p = std::malloc(size);
      if (p != nullptr) std::memset(p, 0xA5, size);
      return p;
    };
  }
  ~PatternedAllocations() { EngineMemoryRoutines = saved; }
  // A copy would restore the saved routines when it is destroyed, ending the pattern while the
  // first object is still alive.
  PatternedAllocations(const PatternedAllocations&) = delete;
  PatternedAllocations& operator=(const PatternedAllocations&) = delete;
  static bool Unwritten(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u == kPattern;
  }
};

// The stage twiddle tables in the arrangement their column count selects: quads (A, D with row 0),
// pairs (B), pairs from column 1 after two unwritten slots (C), one run per column (E). Every factor
// is the base table's entry, bit for bit; the slots of no factor keep the allocation's bytes.
TEST_F(DftAvxLevel, StageTwiddleArrangements) {
  // The lengths are picked by the column counts of their records: 60 has 12 and 4, 90 has 18, 6
  // and 2, 45 has 15 and 5. The radix-17 records of 68 and 34 have 4 and 2 columns and belong to
  // the generic pass, which also stores row 0.
  const struct {
    std::int32_t n;
    char arrangement;  // of every record
  } cases[] = {{60, 'A'}, {90, 'B'}, {45, 'C'}, {68, 'D'}, {34, 'E'}};
  for (const auto& c : cases) {
    SCOPED_TRACE("N " + std::to_string(c.n));
    // It must exist before the spec is initialised, or the stage tables would be allocated without
    // the pattern. Being local to the loop body, it also outlives both the spec and the base
    // table.
    const PatternedAllocations patterned;
    DftSpec1D* spec = nullptr;
    ASSERT_EQ(avx::DftInitSpec1DAvx(&spec, c.n, FftNormNone, 0), FftOk);
    FftComplex* base = avx::DftBuildTwiddlesAvx(c.n);
    ASSERT_NE(base, nullptr);
    for (std::int32_t i = 0; i <= spec->lastStage; ++i) {
      const DftFactorLevel& r = spec->factors[i];
      const std::int32_t p = r.radix;
      const std::int32_t m = r.remainingLength;
      const float* t = reinterpret_cast<const float*>(r.stageTwiddles);
      const bool allRows = c.arrangement == 'D' || c.arrangement == 'E';
      const std::int32_t rows = allRows ? p : p - 1;
      // Sized for p rows even where only p - 1 are stored, so the tail is checked as well: with p
      // = 5 and m = 12 the factors fill 96 of 120 floats and the other 24 must still hold the
      // pattern.
      std::vector<bool> seen(std::size_t(2 * p * m), false);
      for (std::int32_t j = 0; j < m; ++j)
        for (std::int32_t u = allRows ? 0 : 1; u < p; ++u) {
          const std::int32_t row = allRows ? u : u - 1;
          std::int32_t re = 0;
          std::int32_t im = 0;
          switch (c.arrangement) {
            case 'A':
            case 'D':
              // A record covers four columns and takes 8 floats per row. In 60's first record rows
              // is 4, so column 6 and u = 2 give 32 + 8 + 2 = 42 for the real part and 46 for the
              // imaginary one.
              re = 8 * rows * (j / 4) + 8 * row + j % 4;
              im = re + 4;
              break;
            case 'B':
              // Here a record covers two columns with interleaved values. In 90's first record
              // column 3 and u = 1 give 16 + 0 + 2 = 18, with the imaginary part at 19.
              re = 4 * rows * (j / 2) + 4 * row + 2 * (j % 2);
              im = re + 1;
              break;
            case 'C':
              if (j == 0) continue;
              // The 2 * rows leading floats stand for column 0, and pairs start at column 1. In
              // 45's first record rows is 2, so column 4 and u = 2 give 4 + 8 + 4 + 2 = 18.
              re = 2 * rows + 4 * rows * ((j - 1) / 2) + 4 * row + 2 * ((j - 1) % 2);
              im = re + 1;
              break;
            default:
              re = 2 * (p * j + u);
              im = re + 1;
          }
          // No reduction modulo N is needed, since productBefore * p * m = N keeps the index below
          // N. In 60's record 1, u = 2 and j = 3 give 5 * 6 = 30.
          const FftComplex want = base[std::int64_t(r.productBefore) * u * j];
          EXPECT_TRUE(SameBits(t[re], want.re) && SameBits(t[im], want.im)) << i << " " << j << " " << u;
          seen[std::size_t(re)] = seen[std::size_t(im)] = true;
        }
      for (std::size_t f = 0; f < seen.size(); ++f)
        if (!seen[f]) {
          EXPECT_TRUE(PatternedAllocations::Unwritten(t[f])) << i << " float " << f;
        }
      if (c.arrangement == 'C') {  // column 0's slots
        for (std::int32_t f = 0; f < 2 * (p - 1); ++f) EXPECT_TRUE(PatternedAllocations::Unwritten(t[f])) << f;
      }
    }
    avx::FftFree(base);
    EXPECT_EQ(avx::DftFreeSpec1DAvx(spec), FftOk);
  }
}

// The passes each plan shape runs, from the drivers' trace; both directions run the same schedule.
TEST_F(DftAvxLevel, DriversRunTheirPlansSchedule) {
  struct Case {
    std::int32_t n;
    std::int32_t first, twiddled, genericFirstBlocks, genericTwiddledBlocks, conversions;
    std::vector<std::int32_t> subTransforms;
  };
  const std::vector<std::int32_t> sevenOf300(7, 300);
  // The counts follow from the factors. For 2100 seven sub-transforms of 300 each run one first
  // pass and three twiddled ones, and record 0 adds the final pass: 7 * 3 + 1 = 22. For 2001 the
  // sum is 3 * 1 + 1 = 4.
  const Case cases[] = {
      {2384, 1, 1, 0, 1, 1, {}},               // 149 | 16: two factors, no recursion above 2000
      {2000, 1, 3, 0, 0, 1, {}},               // 5, 5, 5 | 16: breadth-first
      {2001, 3, 4, 3, 3, 0, {667, 667, 667}},  // 3, 23 | 29: depth-first
      {2100, 7, 22, 0, 0, 1, sevenOf300},      // 7, 3, 5, 5 | 4: breadth-first below record 0
      {51, 1, 1, 1, 0, 0, {}},                 // 3 | 17: generic first pass
      {212, 1, 1, 0, 1, 1, {}},                // 53 | 4: generic twiddled pass
      {90, 1, 3, 0, 0, 0, {}},                 // 5, 3, 3 | 2: no conversion
  };
  for (const Case& c : cases) {
    DftSpec1D* spec = nullptr;
    ASSERT_EQ(avx::DftInitSpec1DAvx(&spec, c.n, FftNormNone, 0), FftOk) << c.n;
    const Signal x = RandomSignal(std::size_t(c.n), unsigned(c.n));
    const FftwBoth reference = FftwTransforms(x);
    for (bool inverse : {false, true}) {
      SCOPED_TRACE("N " + std::to_string(c.n) + (inverse ? " inverse" : " forward"));
      DftDriverTrace trace;
      dftDriverTrace = &trace;
      Signal y(x.size());
      const FftStatus status = (inverse ? avx::DftInverse1DAvx : avx::DftForward1DAvx)(x.data(), y.data(), spec, nullptr);
      // The global pointer is cleared before the assertion below, because a failing ASSERT returns
      // from the test and would leave it pointing at a dead local.
      dftDriverTrace = nullptr;
      ASSERT_EQ(status, FftOk);
      EXPECT_EQ(trace.firstPasses, c.first);
      EXPECT_EQ(trace.twiddledPasses, c.twiddled);
      EXPECT_EQ(trace.genericFirstBlocks, c.genericFirstBlocks);
      EXPECT_EQ(trace.genericTwiddledBlocks, c.genericTwiddledBlocks);
      EXPECT_EQ(trace.conversions, c.conversions);
      EXPECT_EQ(trace.subTransforms, c.subTransforms);
      EXPECT_EQ(trace.chirpTransforms, 0);
      EXPECT_LT(RelativeRms(y, inverse ? reference.inverse : reference.forward), 2e-6);
    }
    EXPECT_EQ(avx::DftFreeSpec1DAvx(spec), FftOk);
  }
  // Prime lengths above 50 take the chirp-z path, in place as out of place.
  for (std::int32_t n : {67, 73, 83, 97}) {
    DftSpec1D* spec = nullptr;
    ASSERT_EQ(avx::DftInitSpec1DAvx(&spec, n, FftNormNone, 0), FftOk) << n;
    EXPECT_EQ(spec->mixedRadix, 0);
    const Signal x = RandomSignal(std::size_t(n), unsigned(n));
    const FftwBoth reference = FftwTransforms(x);
    for (bool inverse : {false, true}) {
      // One trace covers both the out-of-place and the in-place run, which is why two chirp
      // transforms are expected.
      DftDriverTrace trace;
      dftDriverTrace = &trace;
      Signal y(x.size());
      Signal inPlace = x;
      const auto run = inverse ? avx::DftInverse1DAvx : avx::DftForward1DAvx;
      const FftStatus outOfPlace = run(x.data(), y.data(), spec, nullptr);
      const FftStatus inPlaceStatus = run(inPlace.data(), inPlace.data(), spec, nullptr);
      dftDriverTrace = nullptr;
      ASSERT_EQ(outOfPlace, FftOk);
      ASSERT_EQ(inPlaceStatus, FftOk);
      EXPECT_EQ(trace.chirpTransforms, 2) << n;
      EXPECT_LT(RelativeRms(y, inverse ? reference.inverse : reference.forward), 2e-6) << n;
      EXPECT_TRUE(BitwiseEqual(inPlace, y)) << n;
    }
    EXPECT_EQ(avx::DftFreeSpec1DAvx(spec), FftOk);
  }
}

// A zero count of columns, groups or blocks writes nothing on any pass.
TEST_F(DftAvxLevel, EmptyPassesWriteNothing) {
  const Signal src = RandomSignal(256, 5);
  const Signal untouched = RandomSignal(256, 6);
  std::vector<float> twiddles(4096, 0.5f);
  const std::int32_t perm[4] = {0, 0, 0, 0};
  for (int inverse = 0; inverse < 2; ++inverse)
    for (int radix = 2; radix < avx::DftPassRadixLimit; ++radix) {
      // A radix without a kernel has a null entry in the table and is passed over.
      if (const avx::DftFirstPassKernel first = avx::dftFirstPassTable[inverse][radix]) {
        for (const auto& [columns, groups] : {std::pair{0, 1}, std::pair{1, 0}}) {
          Signal dst = untouched;
          first(src.data(), 1, dst.data(), columns, groups, perm);
          EXPECT_TRUE(BitwiseEqual(dst, untouched)) << radix << " " << inverse << " " << columns << " " << groups;
        }
      }
      if (const avx::DftTwiddledPassKernel twiddled = avx::dftTwiddledPassTable[inverse][radix]) {
        // The zero-block case uses four columns and the zero-column case one block, so in both
        // calls exactly one of the two counts is zero.
        for (const auto& [columns, blocks] : {std::pair{4, 0}, std::pair{0, 1}}) {
          Signal dst = untouched;
          twiddled(src.data(), dst.data(), columns, blocks, twiddles.data());
          EXPECT_TRUE(BitwiseEqual(dst, untouched)) << radix << " " << inverse << " " << columns << " " << blocks;
        }
      }
    }
  // The generic passes with no columns.
  std::vector<float> scratch(64 * 20);
  Signal dst = untouched;
  avx::DftGenericFirstPassForwardAvx(src.data(), 1, dst.data(), 17, 0, twiddles.data(), scratch.data());
  avx::DftGenericFirstPassInverseAvx(src.data(), 1, dst.data(), 17, 0, twiddles.data(), scratch.data());
  avx::DftGenericTwiddlePassForwardAvx(src.data(), dst.data(), 17, 0, twiddles.data(), twiddles.data(), scratch.data());
  avx::DftGenericTwiddlePassInverseAvx(src.data(), dst.data(), 17, 0, twiddles.data(), twiddles.data(), scratch.data());
  EXPECT_TRUE(BitwiseEqual(dst, untouched));
}

TEST_F(DftAvxLevel, ChirpConvolutionLengths) {
  // A chirp-z convolution of length n needs at least 2n - 1 points: 53 needs 105 and gets 128, 67
  // needs 133 and gets 144, 97 needs 193 and gets 200. 4093 needs 8185 and just fits 8192, while
  // 4099 needs 8197 and moves on to 16384.
  const struct {
    std::int32_t n, m;
  } cases[] = {{53, 128}, {67, 144}, {97, 200}, {101, 256}, {4093, 8192}, {4099, 16384}};
  for (const auto& c : cases) {
    DftSpec1D* spec = nullptr;
    ASSERT_EQ(avx::DftInitSpec1DAvx(&spec, c.n, FftNormNone, 0), FftOk) << c.n;
    EXPECT_EQ(spec->paddedLength, c.m) << c.n;
    EXPECT_EQ(spec->level, LevelAvx);
    // The chirp-z result against FFTW.
    const Signal x = RandomSignal(std::size_t(c.n), unsigned(c.n));
    Signal y(x.size());
    ASSERT_EQ(avx::DftForward1DAvx(x.data(), y.data(), spec, nullptr), FftOk);
    EXPECT_LT(RelativeRms(y, FftwTransform(x, true)), 2e-6) << c.n;
    EXPECT_EQ(avx::DftFreeSpec1DAvx(spec), FftOk);
  }
}

TEST_F(DftAvxLevel, CheckedProducts) {
  // i (x, y) = (-y, x) exactly, in both forms.
  const std::vector<FftComplex> a(5, FftComplex{0.0f, 1.0f});
  std::vector<FftComplex> b = {{1, 2}, {-3, 4}, {0.5f, -0.25f}, {7, 0}, {0, -9}};
  std::vector<FftComplex> out(b.size());
  ASSERT_EQ(avx::DftMultiplyComplexAvx(a.data(), b.data(), out.data(), 5), FftOk);
  for (std::size_t k = 0; k < b.size(); ++k) {
    // The factors are 0 and 1, so nothing is rounded and (1, 2) becomes (-2, 1). EXPECT_EQ ignores
    // the sign of zero, which matters for (7, 0), where the negated part is -0.
    EXPECT_EQ(out[k].re, -b[k].im) << k;
    EXPECT_EQ(out[k].im, b[k].re) << k;
  }
  // This overwrites b, so it has to come after the loop that compares out with the original b.
  ASSERT_EQ(avx::DftMultiplyComplexInPlaceAvx(a.data(), b.data(), 5), FftOk);
  EXPECT_TRUE(std::memcmp(b.data(), out.data(), sizeof(FftComplex) * b.size()) == 0);
  // A null pointer is reported before the count.
  EXPECT_EQ(avx::DftMultiplyComplexAvx(a.data(), b.data(), out.data(), 0), FftErrSize);
  EXPECT_EQ(avx::DftMultiplyComplexInPlaceAvx(a.data(), b.data(), 0), FftErrSize);
  // Both arguments are wrong here, a null pointer and a count of zero, and the status shows which
  // check comes first.
  EXPECT_EQ(avx::DftMultiplyComplexAvx(a.data(), nullptr, out.data(), 0), FftErrNullPointer);
  EXPECT_EQ(avx::DftMultiplyComplexInPlaceAvx(a.data(), nullptr, 0), FftErrNullPointer);
}

TEST_F(DftAvxLevel, StatusesAndScaledRoundTrip) {
  DftSpec1D* spec = nullptr;
  EXPECT_EQ(avx::DftInitSpec1DAvx(&spec, 0, FftNormNone, 0), FftErrSize);
  EXPECT_EQ(spec, nullptr);
  // A power-of-two FFT spec is not a DFT spec.
  FftSpec1D* fftSpec = nullptr;
  // The 6 is an exponent, so this spec is for 64 points, matching the 64 values of x. The cast
  // below hands it over as a DFT spec, and the entry has to recognise the kind from the spec
  // itself.
  ASSERT_EQ(avx::FftInitSpec1DAvx(&fftSpec, 6, FftNormNone, 0), FftOk);
  Signal x = RandomSignal(64, 3);
  Signal y(x.size());
  EXPECT_EQ(avx::DftForward1DAvx(x.data(), y.data(), reinterpret_cast<const DftSpec1D*>(fftSpec), nullptr),
            FftErrSpecKind);
  EXPECT_EQ(avx::FftFreeSpec1D(fftSpec), FftOk);
  // A spec of another level is refused.
  ASSERT_EQ(sse4::DftInitSpec1D(&spec, 30, FftNormNone, 0), FftOk);
  EXPECT_EQ(avx::DftForward1DAvx(x.data(), y.data(), spec, nullptr), FftErrSpecKind);
  EXPECT_EQ(sse4::DftFreeSpec1D(spec), FftOk);
  // Flag 4 (1/sqrt(N) both ways) brings the input back on every path.
  for (std::int32_t n : {15, 34, 45, 60, 68, 90, 289, 2001, 2100, 2384}) {
    // The two factors 1/sqrt(N) multiply to 1/N, which cancels the N that an unscaled forward and
    // inverse pair produces. The pointer still holds the freed spec's address here and is replaced
    // by this call.
    ASSERT_EQ(avx::DftInitSpec1DAvx(&spec, n, FftNormSqrt, 0), FftOk) << n;
    x = RandomSignal(std::size_t(n), unsigned(n));
    y.assign(x.size(), FftComplex{});
    Signal back(x.size());
    ASSERT_EQ(avx::DftForward1DAvx(x.data(), y.data(), spec, nullptr), FftOk);
    ASSERT_EQ(avx::DftInverse1DAvx(y.data(), back.data(), spec, nullptr), FftOk);
    EXPECT_LT(RelativeRms(back, x), 2e-6) << n;
    EXPECT_EQ(avx::DftFreeSpec1DAvx(spec), FftOk);
  }
}

}  // namespace dftavxtest
