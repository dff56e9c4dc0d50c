// The 1D DFT of any length at levels 1 to 4: the path each length takes, the plan and its tables,
// the drivers, the odd-length and chirp-z paths, results against FFTW and the baseline, and statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "fft/Fft2D.h"
#include "fft/FftEngine.h"
#include "fft/FftDispatch.h"
#include "fft/DftSpec1D.h"
#include "fft/FftCpu.h"
#include "fft/FftLevel.h"
#include "fft/tests/FftTestSupport.h"
#include "platform/testsupport/References.h"

using namespace fft;
using namespace ffttest;

namespace {

// One row per level with the same entry points from that level's namespace, so a test can loop
// over the levels. A spec has to be used and released through the row that made it, since a spec
// of another level is refused.
struct Level {
  const char* name;
  std::int32_t level;
  std::uint64_t feature;
  FftStatus (*init)(DftSpec1D**, std::int32_t, FftNorm, std::int32_t);
  FftStatus (*release)(DftSpec1D*);
  FftStatus (*forward)(const FftComplex*, FftComplex*, const DftSpec1D*, void*);
  FftStatus (*inverse)(const FftComplex*, FftComplex*, const DftSpec1D*, void*);
  FftComplex* (*roots)(std::int32_t);
};
// Takes the namespace as a token: #ns gives the printed name and ns:: the functions, so the two
// cannot drift apart.
#define DFT_LEVEL(ns, number, bit)                                                                              \
  Level {                                                                                                       \
    #ns, number, bit, ns::DftInitSpec1D, ns::DftFreeSpec1D, ns::DftForward1D, ns::DftInverse1D, ns::DftBuildRootTable \
  }
const Level kLevels[] = {DFT_LEVEL(sse3, LevelSse3, CpuSse3), DFT_LEVEL(ssse3, LevelSsse3, CpuSsse3),
                         DFT_LEVEL(sse4, LevelSse4, CpuSse41), DFT_LEVEL(avx, LevelAvx, CpuAvx)};
#undef DFT_LEVEL
// Bound by position, so the rows of kLevels must stay in the order of the levels.
const Level& L1 = kLevels[0];
const Level& L2 = kLevels[1];
const Level& L3 = kLevels[2];
const Level& L4 = kLevels[3];

// Pairs a spec with the level that made it, so that Run and the destructor use matching entry
// points. It keeps a reference to the row, which must outlive it; the rows of kLevels are static
// and do.
struct Owned {
  const Level& l;
  DftSpec1D* spec = nullptr;
  Owned(const Level& level, std::int32_t n, FftNorm flag = FftNormNone) : l(level) {
    EXPECT_EQ(l.init(&spec, n, flag, 0), FftOk) << l.name << " " << n;
  }
  ~Owned() {
    if (spec != nullptr) {
      EXPECT_EQ(l.release(spec), FftOk);
    }
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  // Returns a copy of x that the transform has overwritten. In place, that copy is source and
  // destination at once; out of place, the source is x itself.
  Signal Run(const Signal& x, bool inverse, bool inPlace = false) const {
    Signal out = x;
    const FftComplex* src = inPlace ? out.data() : x.data();
    EXPECT_EQ((inverse ? l.inverse : l.forward)(src, out.data(), spec, nullptr), FftOk);
    return out;
  }
};

class DftSpecLevel : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing level fails the test under CI and skips it elsewhere.
    for (const Level& l : kLevels)
      if (!ORVTEST_HAVE_REFERENCE(ProcessorHas(l.feature), std::string("a processor with level ") + l.name)) return;
  }
};

std::vector<std::int32_t> PlanRadices(const DftSpec1D* s) {
  std::vector<std::int32_t> r;
  for (std::int32_t i = 0; i <= s->lastStage + 1; ++i) r.push_back(s->factors[i].radix);
  return r;
}

// spans is what is left after each stage: 960 / 5 = 192, 192 / 4 = 48, 48 / 3 = 16, the leaf. The
// lengths without a plan are 47, taken directly, and 106 = 2 x 53 and 2809 = 53 x 53, which go
// through chirp-z; 596 = 149 x 4 has a plan in spite of its larger prime.
TEST_F(DftSpecLevel, PlansAndPathsOfTypicalLengths) {
  struct Case {
    std::int32_t n;
    std::vector<std::int32_t> plan;  // empty: no mixed-radix plan
    std::vector<std::int32_t> spans;
    bool chirp;
  };
  const Case cases[] = {
      {18, {3, 3, 2}, {6, 2}, false}, {48, {3, 16}, {16}, false},  {960, {5, 4, 3, 16}, {192, 48, 16}, false},
      {596, {149, 4}, {4}, false},     {106, {}, {}, true},          {2809, {}, {}, true},
      {47, {}, {}, false},             {1156, {17, 17, 4}, {68, 4}, false}, {2021, {43, 47}, {47}, false},
  };
  for (const Level& l : kLevels)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(l.name) + " N " + std::to_string(c.n));
      Owned o(l, c.n);
      const DftSpec1D* s = o.spec;
      // Without a plan, exactly one of the two pointers must be set, which rules out a spec with
      // both or neither.
      if (c.plan.empty()) {
        EXPECT_EQ(s->mixedRadix, 0);
        EXPECT_EQ(s->subDftSpec != nullptr, c.chirp);
        EXPECT_EQ(s->directTwiddles != nullptr, !c.chirp);
        continue;
      }
      ASSERT_EQ(s->mixedRadix, 1);
      EXPECT_EQ(PlanRadices(s), c.plan);
      for (std::size_t i = 0; i < c.spans.size(); ++i) EXPECT_EQ(s->factors[i].remainingLength, c.spans[i]) << i;
      // Two radices mean one stage and a leaf, so there is a single group, at offset 0.
      if (c.plan.size() == 2) {
        EXPECT_EQ(s->permutationTable[0], 0);
      }
    }
  // Groups: 2000 sweeps iteratively from stage 0, 2001 (3 x 23 x 29) recurses from stage 0 to stage 1.
  for (const auto& [n, groups] : {std::pair<std::int32_t, std::vector<std::int32_t>>{2000, {1, 5, 25}},
                                  std::pair<std::int32_t, std::vector<std::int32_t>>{2001, {1, 1}}}) {
    Owned o(L3, n);
    std::vector<std::int32_t> got;
    // blockCount shows how a stage is reached. Swept stages count the product of the radices
    // before them, 1, 5, 25 for 2000. In 2001, stage 1 follows a radix 3 and yet holds 1, because
    // the recursion enters it for one group at a time.
    for (std::int32_t i = 0; i <= o.spec->lastStage; ++i) got.push_back(o.spec->factors[i].blockCount);
    EXPECT_EQ(got, groups) << n;
  }
  // 1156: both radix-17 records share one prime table; the work covers the split-layout scratch.
  Owned o(L2, 1156);
  EXPECT_EQ(o.spec->factors[0].factorTwiddles, o.spec->factors[1].factorTwiddles);
  EXPECT_NE(o.spec->factors[0].factorTwiddles, nullptr);
  // 544 + 9248 + 64 = 9856 bytes, where 68 = 1156 / 17 is the span below the first stage.
  EXPECT_EQ(o.spec->workSize, 8 * 68 + 8 * 1156 + 64);
}

// Level 1's tables of typical lengths: records, work sizes, groups and the leaf-offset table, the
// shared prime table, the chirp-z convolution lengths and the chirp.
TEST_F(DftSpecLevel, LevelOneTablesOfTypicalLengths) {
  // The eight roots lie 45 degrees apart, so each part must be exactly 0, 1 or the float nearest
  // to the square root of one half, in either sign.
  FftComplex* w8 = L1.roots(8);
  ASSERT_NE(w8, nullptr);
  const float c = 0.707106769f;
  const FftComplex want8[] = {{1, 0}, {c, -c}, {0, -1}, {-c, -c}, {-1, 0}, {-c, c}, {0, 1}, {c, c}};
  for (int j = 0; j < 8; ++j) EXPECT_TRUE(w8[j].re == want8[j].re && w8[j].im == want8[j].im) << j;
  // The == above takes -0 for 0, so the sign of the zero needs its own check.
  EXPECT_FALSE(std::signbit(w8[2].re));
  ssse3::FftFree(w8);

  struct Case {
    std::int32_t n;
    std::vector<std::int32_t> plan;
    std::int32_t work;                  // 0: not checked
    std::vector<std::int32_t> groups;   // empty: not checked
    std::vector<std::int32_t> offsets;  // leading entries of the leaf-offset table
  };
  // Work for 24 is 8 x 24 + 64 = 256; 51 adds 8 x 17 for its radix-17 leaf, 408 + 136 + 64 = 608.
  // For 2100 the products before the stages are 1, 7, 21, 105, and the groups are those divided by
  // the leading 7, with 1 as the floor. Its offsets step by 21 over a radix 5 first, then by 7
  // over the radix 3, hence 84 followed by 7.
  const Case cases[] = {
      {24, {3, 8}, 256, {}, {}},
      {51, {3, 17}, 608, {}, {}},
      {68, {17, 4}, 1152, {}, {}},
      {2100, {7, 3, 5, 5, 4}, 0, {1, 1, 3, 15}, {0, 21, 42, 63, 84, 7, 28}},
      {15015, {3, 5, 7, 11, 13}, 0, {1, 1, 1, 7}, {0, 15, 30, 45, 60, 75, 90}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("N " + std::to_string(k.n));
    Owned o(L1, k.n);
    ASSERT_EQ(o.spec->mixedRadix, 1);
    EXPECT_EQ(PlanRadices(o.spec), k.plan);
    if (k.work != 0) {
      EXPECT_EQ(o.spec->workSize, k.work);
    }
    std::vector<std::int32_t> groups;
    for (std::int32_t i = 0; i <= o.spec->lastStage; ++i) groups.push_back(o.spec->factors[i].blockCount);
    if (!k.groups.empty()) {
      EXPECT_EQ(groups, k.groups);
    }
    for (std::size_t i = 0; i < k.offsets.size(); ++i) EXPECT_EQ(o.spec->permutationTable[i], k.offsets[i]) << i;
  }
  Owned shared(L1, 1156);
  EXPECT_NE(shared.spec->factors[0].factorTwiddles, nullptr);
  EXPECT_EQ(shared.spec->factors[0].factorTwiddles, shared.spec->factors[1].factorTwiddles);

  // A chirp-z convolution needs at least 2n - 1 points: 105 for 53, which gets 128, and 133 for
  // 67, which gets 144 instead of the next power of two, 256.
  for (const auto& [n, m] : {std::pair{53, 128}, std::pair{67, 144}}) {
    Owned o(L1, n);
    ASSERT_NE(o.spec->subDftSpec, nullptr) << n;
    EXPECT_EQ(o.spec->paddedLength, m) << n;
    // Entry k of the chirp has the angle pi k^2 / n, so entry 2 has 4 pi / n.
    EXPECT_NEAR(o.spec->chirp[2].re, std::cos(M_PI * 4 / n), 1e-7) << n;
    EXPECT_NEAR(o.spec->chirp[2].im, -std::sin(M_PI * 4 / n), 1e-7) << n;
  }
}

TEST_F(DftSpecLevel, RootTableIsExactlySymmetric) {
  for (std::int32_t n : {1, 2, 3, 12, 18, 47, 96, 1156}) {
    FftComplex* w = L2.roots(n);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[0].re, 1.0f);
    EXPECT_FALSE(std::signbit(w[0].im));
    // The quarter turn falls on an entry when 4 divides n, for n = 12 on entry 3. It must be
    // exactly -i with a positive zero, where a computed cosine would leave about 6e-17.
    if (n % 4 == 0) {
      EXPECT_EQ(w[n / 4].re, 0.0f);
      EXPECT_FALSE(std::signbit(w[n / 4].re));
      EXPECT_EQ(w[n / 4].im, -1.0f);
    }
    // Entry 0 has no partner inside the table, so j starts at 1. At j = n / 2 an even length
    // compares an entry with itself, and im == -im then holds only for a zero.
    for (std::int32_t j = 1; j < n; ++j) {
      EXPECT_EQ(w[j].re, w[n - j].re) << n << " " << j;
      EXPECT_EQ(w[j].im, -w[n - j].im) << n << " " << j;
      EXPECT_NEAR(w[j].re, std::cos(2.0 * M_PI * j / n), 1e-7);
      EXPECT_NEAR(w[j].im, -std::sin(2.0 * M_PI * j / n), 1e-7);
    }
    ssse3::FftFree(w);
  }
}

TEST_F(DftSpecLevel, OddLengthAndChirpPathsInverseIsReversedForward) {
  // M 0: the odd-length direct path (17: pairs in whole steps; 19: one pair left over).
  const std::pair<std::int32_t, std::int32_t> cases[] = {{17, 0}, {19, 0}, {53, 128}, {67, 144}, {97, 200}, {101, 256}, {4097, 16384}};
  for (const Level& l : kLevels)
    for (auto [n, m] : cases) {
      Owned o(l, n);
      // 97 needs 193 points and gets 200, 101 needs 201 and gets 256, and 4097 needs 8193, one
      // more than 8192, and gets 16384.
      EXPECT_EQ(o.spec->paddedLength, m) << n;
      EXPECT_EQ(o.spec->directTwiddles != nullptr, m == 0) << n;
      const Signal x = RandomSignal(std::size_t(n), unsigned(n));
      const Signal f = o.Run(x, false);
      Signal reversed = f;
      // The inverse has the opposite sign in its exponent, which amounts to reading the forward
      // result at -i modulo n: entry 0 stays, and with n = 17 inverse entry 1 is forward entry 16.
      for (std::int32_t i = 1; i < n; ++i) reversed[std::size_t(i)] = f[std::size_t(n - i)];
      EXPECT_TRUE(BitwiseEqual(o.Run(x, true), reversed)) << n;
      // A unit impulse at 0 has the spectrum 1 + 0i at each frequency, which checks the scale
      // without a reference.
      Signal impulse(std::size_t(n), FftComplex{0.0f, 0.0f});
      impulse[0] = FftComplex{1.0f, 0.0f};
      for (const FftComplex& v : o.Run(impulse, false)) {
        EXPECT_NEAR(v.re, 1.0f, 1e-5);
        EXPECT_NEAR(v.im, 0.0f, 1e-5);
      }
    }
}

// The direct body for every form: complex against FFTW both ways and in place, planar equal to
// interleaved bit for bit, real forward equal to the complex spectrum's packed parts, and real
// forward then real inverse giving n times the input.
TEST_F(DftSpecLevel, DirectBodyOfEveryForm) {
  std::vector<float> work(4 * 64);
  for (std::int32_t n : {1, 2, 3, 4, 7, 8, 13, 49, 50}) {
    SCOPED_TRACE("N " + std::to_string(n));
    // The prime table is built from the root table of the same length; both belong to the test and
    // are freed at the end of the round.
    FftComplex* roots = ssse3::DftBuildRootTable(n);
    float* table = ssse3::DftBuildPrimeTable(n, roots, n);
    const Signal x = RandomSignal(std::size_t(n), unsigned(n + 7));
    const FftwBoth reference = FftwTransforms(x);
    // 1 selects the forward transform; -1 and 0 are both held to the inverse reference.
    for (std::int32_t direction : {1, -1, 0}) {
      Signal y(x.size());
      ssse3::DftDirectSsse3(x.data(), y.data(), n, direction, table, work.data());
      EXPECT_LT(RelativeRms(y, direction == 1 ? reference.forward : reference.inverse), 2e-6) << direction;
      Signal inPlace = x;
      // The sse4 body runs in place here, so one comparison covers both the other level and a
      // shared source and destination.
      sse4::DftDirect(inPlace.data(), inPlace.data(), n, direction, table, work.data());
      EXPECT_TRUE(BitwiseEqual(inPlace, y));
      std::vector<float> re(x.size()), im(x.size());
      for (std::size_t i = 0; i < x.size(); ++i) {
        re[i] = x[i].re;
        im[i] = x[i].im;
      }
      ssse3::DftDirectOddLengthSplit(re.data(), im.data(), re.data(), im.data(), n, direction, table, work.data());
      Signal planar(x.size());
      for (std::size_t i = 0; i < x.size(); ++i) planar[i] = FftComplex{re[i], im[i]};
      EXPECT_TRUE(BitwiseEqual(planar, y));
    }
    std::vector<float> real(static_cast<std::size_t>(n));
    Signal asComplex(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < real.size(); ++i) asComplex[i] = FftComplex{real[i] = x[i].re, 0.0f};
    const Signal spectrum = FftwTransforms(asComplex).forward;
    std::vector<float> packed(real.size());
    sse4::DftDirectOddLengthReal(real.data(), packed.data(), n, table, work.data());
    // The packed layout is X0, then X(n / 2) for even n, then real and imaginary parts in turn
    // from X1. So n = 4 gives {X0, X2, re X1, im X1} and n = 3 gives {X0, re X1, im X1}. The
    // imaginary parts left out are zero for real input.
    std::vector<float> expected{spectrum[0].re};
    if (n % 2 == 0 && n > 1) expected.push_back(spectrum[std::size_t(n / 2)].re);
    for (std::size_t k = 1; expected.size() < real.size(); ++k) {
      expected.push_back(spectrum[k].re);
      expected.push_back(spectrum[k].im);
    }
    for (std::size_t i = 0; i < real.size(); ++i) EXPECT_NEAR(packed[i], expected[i], 2e-5 * n) << i;
    std::vector<float> back(real.size());
    ssse3::DftDirectRealInverseSsse3(packed.data(), back.data(), n, table, work.data());
    // The round trip is unscaled, so the values grow by n, and the bound takes one more factor n
    // than the one for the spectrum.
    for (std::size_t i = 0; i < real.size(); ++i) EXPECT_NEAR(back[i], float(n) * real[i], 2e-5 * n * n) << i;
    ssse3::FftFree(table);
    ssse3::FftFree(roots);
  }
}

// Every length against FFTW and the baseline, in place equal to out of place, levels 1, 2 and 3
// equal bit for bit; level 4 holds to the references.
void CheckLength(std::int32_t n) {
  const Signal x = RandomSignal(std::size_t(n), unsigned(n));
  const FftwBoth reference = FftwTransforms(x);
  DftSpec1D* base = nullptr;
  ASSERT_EQ(DftInitSpec1DBaseline(&base, n, FftNormNone, 0), FftOk);
  Owned a(L2, n);
  Owned b(L3, n);
  Owned c(L1, n);
  Owned d(L4, n);
  // The owners report a failed creation without stopping, so these checks end the length before a
  // null spec is read.
  ASSERT_NE(a.spec, nullptr);
  ASSERT_NE(b.spec, nullptr);
  ASSERT_NE(c.spec, nullptr);
  ASSERT_NE(d.spec, nullptr);
  for (bool inverse : {false, true}) {
    const Signal y = a.Run(x, inverse);
    ASSERT_LT(RelativeRms(y, inverse ? reference.inverse : reference.forward), 2e-6)
        << "length " << n << (inverse ? " inverse" : " forward");
    Signal y0(x.size());
    ASSERT_EQ((inverse ? DftInverse1DBaseline : DftForward1DBaseline)(x.data(), y0.data(), base, nullptr), FftOk);
    ASSERT_LT(RelativeRms(y, y0), 2e-6) << "length " << n;
    ASSERT_TRUE(BitwiseEqual(b.Run(x, inverse), y)) << "length " << n;
    // Level 1 plans some power-of-two orders apart from level 2: the paths that use them (the FFT and
    // chirp-z) are held to the references only.
    const Signal y1 = c.Run(x, inverse);
    // Null in both pointers means that neither an FFT nor an inner transform takes part, and then
    // level 1 must agree with level 2 to the bit.
    if (c.spec->fftSpec == nullptr && c.spec->subDftSpec == nullptr)
      ASSERT_TRUE(BitwiseEqual(y1, y)) << "length " << n;
    else
      ASSERT_LT(RelativeRms(y1, inverse ? reference.inverse : reference.forward), 2e-6) << "length " << n;
    ASSERT_TRUE(BitwiseEqual(c.Run(x, inverse, true), y1)) << "length " << n;
    ASSERT_TRUE(BitwiseEqual(a.Run(x, inverse, true), y)) << "length " << n;
    const Signal y4 = d.Run(x, inverse);
    ASSERT_LT(RelativeRms(y4, inverse ? reference.inverse : reference.forward), 2e-6) << "level 4 length " << n;
    ASSERT_LT(RelativeRms(y4, y0), 2e-6) << "level 4 length " << n;
    ASSERT_TRUE(BitwiseEqual(d.Run(x, inverse, true), y4)) << "level 4 length " << n;
  }
  DftFreeSpec1DBaseline(base);
  // Level 1 under the scaling flags.
  for (FftNorm flag : {FftNormForward, FftNormInverse, FftNormSqrt}) {
    Owned scaled(L1, n, flag);
    for (bool inverse : {false, true}) {
      // FftNormForward scales when inverse is false, FftNormInverse when it is true, FftNormSqrt
      // both times. For n = 16 the factor is 1/16 for the first two where it applies and 1/4 each
      // way for the third.
      const bool applies = flag == FftNormSqrt || (flag == FftNormForward) != inverse;
      const float factor = !applies ? 1.0f : flag == FftNormSqrt ? 1.0f / std::sqrt(float(n)) : 1.0f / float(n);
      ASSERT_LT(RelativeRms(scaled.Run(x, inverse), Scaled(inverse ? reference.inverse : reference.forward, factor)),
                2e-6)
          << "length " << n << " flag " << flag << (inverse ? " inverse" : " forward");
    }
  }
}

TEST_F(DftSpecLevel, EveryLengthMatchesFftwAndTheBaseline) {
  for (std::int32_t n = 1; n <= 5000; ++n) {
    CheckLength(n);
    // An ASSERT in CheckLength returns from that function alone, so the loop has to stop itself or
    // one cause could be reported for thousands of lengths.
    if (HasFatalFailure()) return;
  }
  // The primes next to 2^16 on either side: a chirp-z convolution needs at least 131041 points for
  // the first, below 2^17 = 131072, and 131073 for the second, just above it.
  CheckLength(65521);
  CheckLength(65537);
}

TEST_F(DftSpecLevel, NormalisationFlagsAndThreads) {
  for (std::int32_t n : {7, 17, 19, 64, 600, 2001, 4097}) {
    const Signal x = RandomSignal(std::size_t(n), unsigned(n + 1));
    for (FftNorm flag : {FftNormForward, FftNormInverse, FftNormSqrt, FftNormNone}) {
      Owned o(L2, n, flag);
      const Signal back = o.Run(o.Run(x, false), true);
      const float factor = flag == FftNormNone ? float(n) : 1.0f;
      EXPECT_LT(RelativeRms(back, Scaled(x, factor)), 2e-6) << n << " flag " << flag;
      const Signal f = o.Run(x, false);
      // An unscaled level 3 spec gives the reference for the forward factor alone; a factor
      // applied in the wrong direction would still pass the round trip above.
      Owned plain(L3, n);
      const float expected = flag == FftNormForward ? 1.0f / float(n) : flag == FftNormSqrt ? 1.0f / std::sqrt(float(n)) : 1.0f;
      EXPECT_LT(RelativeRms(f, Scaled(plain.Run(x, false), expected)), 2e-6) << n << " flag " << flag;
    }
    // One spec serves all the threads at once: the transform takes it as const, and each call has
    // a null work buffer and an output of its own.
    Owned o(L3, n);
    const Signal y = o.Run(x, false);
    for (int threads : {2, 8}) {
      std::vector<Signal> outs(std::size_t(threads), Signal(x.size()));
      std::vector<std::thread> pool;
      // Each thread captures t by value, because the loop goes on changing it while the thread
      // runs.
      for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] { L3.forward(x.data(), outs[std::size_t(t)].data(), o.spec, nullptr); });
      for (auto& th : pool) th.join();
      for (const Signal& out : outs) EXPECT_TRUE(BitwiseEqual(out, y)) << n;
    }
  }
}

TEST_F(DftSpecLevel, BadInputStatuses) {
  for (const Level& l : kLevels) {
    DftSpec1D* spec = nullptr;
    EXPECT_EQ(l.init(&spec, 0, FftNormNone, 0), FftErrSize);
    EXPECT_EQ(l.init(&spec, -1, FftNormNone, 0), FftErrSize);
    EXPECT_EQ(l.init(&spec, (1 << 26) + 1, FftNormNone, 0), FftErrSize);  // 5 x 13421773, unfactorable
    EXPECT_EQ(l.init(&spec, (1 << 27) + 2, FftNormNone, 0), FftErrSize);  // above 2^27 - 1
    EXPECT_EQ(l.init(&spec, 100, 3, 0), FftErrFlag);
    EXPECT_EQ(l.init(nullptr, 100, FftNormNone, 0), FftErrNullPointer);
    EXPECT_EQ(spec, nullptr);
    FftSpec1D* fftSpec = nullptr;
    ASSERT_EQ(FftInitSpec1DBaseline(&fftSpec, 5, FftNormNone, 0), FftOk);
    Signal x(32);
    EXPECT_EQ(l.forward(x.data(), x.data(), reinterpret_cast<const DftSpec1D*>(fftSpec), nullptr), FftErrSpecKind);
    FftFreeSpec1DBaseline(fftSpec);
    // A spec of another level is refused by the transforms and the release.
    Owned other(&l == &L2 ? L3 : L2, 30);
    EXPECT_EQ(l.forward(x.data(), x.data(), other.spec, nullptr), FftErrSpecKind);
    EXPECT_EQ(l.release(other.spec), FftErrSpecKind);
    Owned own(l, 30);
    EXPECT_EQ(l.forward(nullptr, x.data(), own.spec, nullptr), FftErrNullPointer);
  }
  // The chirp-z products: null pointers first, then the count; nothing touched.
  Signal a(4, FftComplex{2.0f, 1.0f});
  Signal b(4, FftComplex{3.0f, -1.0f});
  const Signal untouched = b;
  // A null pointer together with a count of 0 shows which check comes first.
  EXPECT_EQ(ssse3::DftComplexMultiply(a.data(), nullptr, b.data(), 0), FftErrNullPointer);
  EXPECT_EQ(sse4::DftComplexMultiply(a.data(), a.data(), b.data(), 0), FftErrSize);
  EXPECT_EQ(ssse3::DftComplexMultiplyInPlace(nullptr, b.data(), -1), FftErrNullPointer);
  EXPECT_EQ(sse4::DftComplexMultiplyInPlace(a.data(), b.data(), 0), FftErrSize);
  EXPECT_TRUE(BitwiseEqual(b, untouched));
  EXPECT_EQ(sse3::ComplexVectorMultiplySse3(a.data(), a.data(), b.data(), 0), FftErrSize);
  EXPECT_EQ(sse3::ComplexVectorMultiplySse3(a.data(), a.data(), nullptr, 0), FftErrNullPointer);
  EXPECT_EQ(sse3::ComplexVectorMultiplyInPlaceSse3(a.data(), nullptr, 4), FftErrNullPointer);
  EXPECT_TRUE(BitwiseEqual(b, untouched));
  EXPECT_EQ(ssse3::DftComplexMultiplyInPlace(a.data(), b.data(), 4), FftOk);
  for (const FftComplex& v : b) EXPECT_TRUE(v.re == 7.0f && v.im == 1.0f);
}

// Every allocation of a creation of every path may fail: FftErrMemory, the slot untouched, everything
// made so far freed.
TEST_F(DftSpecLevel, EveryFailedAllocationIsCleanedUp) {
  FailingAllocator allocator;
  for (const Level& l : kLevels)
    for (std::int32_t n : {17, 64, 1156, 2400, 101}) {
      int failures = 0;
      // Each round fails one allocation later than the round before; once the index passes the
      // last allocation, the creation succeeds and ends the loop.
      for (int fail = 0;; ++fail) {
        allocator.Reset(fail);
        DftSpec1D* spec = nullptr;
        const FftStatus status = l.init(&spec, n, FftNormSqrt, 0);
        if (status == FftOk) {
          EXPECT_EQ(l.release(spec), FftOk);
          EXPECT_EQ(FailingAllocator::frees, FailingAllocator::calls) << n;
          break;
        }
        ++failures;
        EXPECT_EQ(status, FftErrMemory) << l.name << " " << n << " failing allocation " << fail;
        EXPECT_EQ(spec, nullptr);
        EXPECT_EQ(FailingAllocator::frees, FailingAllocator::calls - 1) << n << " failing allocation " << fail;
      }
      EXPECT_GT(failures, 1) << n;
    }
}

// The public 2D DFT at levels 1 to 4 against level 0.
TEST_F(DftSpecLevel, TwoDimensionalDftMatchesTheBaseline) {
  const FftSize sizes[] = {{1000, 800}, {1009, 1013}, {1, 7}, {2, 9}, {3, 5}, {5, 24}, {9, 17}};
  ChooseProcessorLevel();  // the first public call's choice, done before the levels are set here
  // ProcessorLevel is shared by the whole process, so it is put back at the end for the tests that
  // follow.
  const std::int32_t saved = ProcessorLevel;
  for (const FftSize size : sizes) {
    const Signal x = RandomSignal(std::size_t(size.width) * std::size_t(size.height), unsigned(size.width));
    const std::int32_t step = size.width * std::int32_t(sizeof(FftComplex));
    // Indexed by inverse: 0 holds the forward spectrum and 1 the inverse. The baseline pass fills
    // both, so LevelBaseline has to come first in the list below.
    Signal expected[2];
    for (std::int32_t level : {LevelBaseline, LevelSse3, LevelSsse3, LevelSse4, LevelAvx}) {
      // Set before the spec is made and left until it is freed, so creation, both transforms and
      // release run at one level.
      ProcessorLevel = level;
      Fft2DSpec* spec = nullptr;
      ASSERT_EQ(Dft2DInitSpec(&spec, size, FftNormNone, 0), FftOk);
      for (bool inverse : {false, true}) {
        Signal y(x.size());
        ASSERT_EQ((inverse ? Dft2DInverse : Dft2DForward)(x.data(), step, y.data(), step, spec, nullptr), FftOk);
        if (level == LevelBaseline)
          expected[inverse] = y;
        else
          EXPECT_LT(RelativeRms(y, expected[inverse]), 2e-6) << size.width << "x" << size.height << " level " << level;
      }
      EXPECT_EQ(Dft2DFreeSpec(spec), FftOk);
    }
  }
  ProcessorLevel = saved;
}

}  // namespace
