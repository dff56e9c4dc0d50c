// Shared helpers of the FFT engine tests: random signals, FFTW single-precision references and error
// measures.
#pragma once
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>

#include "fft/FftCpu.h"
#include "fft/FftMemory.h"
#include "fft/FftSpec1D.h"
#include "fft/FftTables.h"
#include "fft/FftTypes.h"

namespace ffttest {

using fft::FftComplex;
using Signal = std::vector<FftComplex>;

// Uniform values in [-1, 1) from a splitmix64 sequence (fast enough for 2^27 samples).
inline Signal RandomSignal(std::size_t n, unsigned seed) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
  auto next = [&state] {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  constexpr float kUnit = 1.0f / 8388608.0f;  // 2^-23
  Signal s(n);
  for (auto& v : s) {
    const std::uint64_t r = next();
    v = FftComplex{float(std::int32_t(r >> 40) - 8388608) * kUnit, float(std::int32_t((r >> 8) & 0xFFFFFF) - 8388608) * kUnit};
  }
  return s;
}

// FFTW's unnormalised transform of the input (forward: e^-, inverse: e^+).
inline Signal FftwTransform(const Signal& in, bool forward) {
  Signal out(in.size());
  Signal copy = in;  // planning may not write the input, but keep it independent anyway
  auto* i = reinterpret_cast<fftwf_complex*>(copy.data());
  auto* o = reinterpret_cast<fftwf_complex*>(out.data());
  fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(in.size()), i, o, forward ? FFTW_FORWARD : FFTW_BACKWARD,
                                      FFTW_ESTIMATE);
  fftwf_execute(plan);
  fftwf_destroy_plan(plan);
  return out;
}

// Both directions from one plan: the inverse transform of x is conj(F(conj(x))).
struct FftwBoth {
  Signal forward;
  Signal inverse;
};
inline FftwBoth FftwTransforms(const Signal& in) {
  FftwBoth out{Signal(in.size()), Signal(in.size())};
  Signal work = in;
  fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(in.size()), reinterpret_cast<fftwf_complex*>(work.data()),
                                      reinterpret_cast<fftwf_complex*>(out.forward.data()), FFTW_FORWARD,
                                      FFTW_ESTIMATE | FFTW_UNALIGNED);
  fftwf_execute(plan);
  for (std::size_t k = 0; k < in.size(); ++k) work[k] = FftComplex{in[k].re, -in[k].im};
  fftwf_execute_dft(plan, reinterpret_cast<fftwf_complex*>(work.data()),
                    reinterpret_cast<fftwf_complex*>(out.inverse.data()));
  for (auto& v : out.inverse) v.im = -v.im;
  fftwf_destroy_plan(plan);
  return out;
}

// The quarter-wave sine table a pass table of an order is built from: the engine's order-10 table
// up to order 10, a table of the order itself above.
struct SineTableFor {
  std::vector<float> store;
  const float* table = fft::FftSineTable1024;
  std::int32_t order = 10;
  explicit SineTableFor(std::int32_t transformOrder) {
    if (transformOrder > 10) {
      store.assign((std::size_t(1) << transformOrder) / 4 + 8, 0.0f);
      fft::FftBuildSineTable(transformOrder, store.data());
      table = store.data();
      order = transformOrder;
    }
  }
};

// The four-lane split layout of interleaved values (length a multiple of 4): per four values the
// four real parts, then the four imaginary parts.
inline Signal ToSplit(const Signal& s) {
  Signal out(s.size());
  auto* f = reinterpret_cast<float*>(out.data());
  for (std::size_t e = 0; e < s.size(); ++e) {
    f[8 * (e / 4) + e % 4] = s[e].re;
    f[8 * (e / 4) + 4 + e % 4] = s[e].im;
  }
  return out;
}

// ||a - b|| / ||b|| over all real and imaginary parts, in double precision.
inline double RelativeRms(const Signal& a, const Signal& b) {
  double diff = 0.0;
  double ref = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const double dr = double(a[k].re) - double(b[k].re);
    const double di = double(a[k].im) - double(b[k].im);
    diff += dr * dr + di * di;
    ref += double(b[k].re) * double(b[k].re) + double(b[k].im) * double(b[k].im);
  }
  return ref == 0.0 ? std::sqrt(diff) : std::sqrt(diff / ref);
}

inline Signal Scaled(const Signal& s, float factor) {
  Signal out = s;
  for (auto& v : out) v = FftComplex{v.re * factor, v.im * factor};
  return out;
}

inline bool BitwiseEqual(const Signal& a, const Signal& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(FftComplex)) == 0;
}

// Whether the processor has a feature bit of the engine's feature mask.
inline bool ProcessorHas(std::uint64_t feature) {
  std::uint64_t mask = 0;
  return fft::ReadCpuFeatureMask(&mask) == 1 && (mask & feature) != 0;
}

// The accuracy the power-of-two FFT must reach against FFTW: 1e-7 times log2 N.
inline double FftTolerance(int order) { return 1e-7 * (order < 1 ? 1 : order); }

// Sets a large-order spec up in caller memory of exactly the reported sizes, followed by guard bytes
// that must stay untouched, and checks what the transforms rely on in the plan.
inline void CheckLargePlan(std::int32_t order) {
  std::int32_t specSize = 0, initSize = 0, workSize = 0;
  ASSERT_EQ(fft::FftGetSize1DBaseline(order, fft::FftNormNone, 0, &specSize, &initSize, &workSize), fft::FftOk);
  constexpr std::size_t kGuard = 256;
  std::vector<unsigned char> block(std::size_t(specSize) + kGuard, 0xA5);
  std::vector<unsigned char> init(std::size_t(initSize) + kGuard, 0xA5);
  fft::FftSpec1D* spec = nullptr;
  ASSERT_EQ(fft::FftSetupSpec1DBaseline(&spec, order, fft::FftNormNone, 0, block.data(), init.data()), fft::FftOk);
  for (std::size_t i = 0; i < kGuard; ++i) {
    ASSERT_EQ(block[std::size_t(specSize) + i], 0xA5) << "spec storage overrun, order " << order;
    ASSERT_EQ(init[std::size_t(initSize) + i], 0xA5) << "init buffer overrun, order " << order;
  }
  ASSERT_EQ(spec->identifier, fft::SpecKindFft1D);
  EXPECT_EQ(spec->ownsBlock, 0);
  const std::int32_t split = fft::FftSplitOrderTable[order];
  std::int32_t reported = 0;
  ASSERT_EQ(fft::FftGetWorkSize1DBaseline(spec, &reported), fft::FftOk);
  EXPECT_EQ(reported, workSize);
  if (split == 0) {
    EXPECT_EQ(workSize, 0);
    EXPECT_NE(spec->mergeTable, nullptr);
    return;
  }
  // Depth by depth: row 0 of every group is all ones (rev(0) = 0), and so is column 0 of group 0.
  std::int32_t depthOrder = order;
  std::int32_t largestRows = 0;
  for (int depth = 0; depth < fft::FftPlanDepths && fft::FftSplitOrderTable[depthOrder] != 0; ++depth) {
    const std::int32_t r = fft::FftSplitOrderTable[depthOrder];
    const std::int64_t rows = std::int64_t{1} << r;
    const std::int64_t m = std::int64_t{1} << (depthOrder - r);
    const FftComplex* matrix = spec->columnMultipliers[depth];
    ASSERT_NE(matrix, nullptr);
    for (std::int64_t g = 0; g < m / 4; ++g)
      for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(matrix[g * rows * 4 + c].re, 1.0f);
        ASSERT_EQ(matrix[g * rows * 4 + c].im, 0.0f);
      }
    for (std::int64_t j = 0; j < rows; ++j) ASSERT_EQ(matrix[j * 4].re, 1.0f);
    largestRows = std::max<std::int32_t>(largestRows, std::int32_t(rows));
    depthOrder -= r;
  }
  EXPECT_EQ(workSize, 32 * largestRows + 32);
}

// Refuses the allocation with the given number; counts allocations and frees.
struct FailingAllocator {
  static inline int calls = 0;
  static inline int frees = 0;
  static inline int failAt = -1;
  fft::FftMemoryTable saved = fft::EngineMemoryRoutines;
  FailingAllocator() {
    fft::EngineMemoryRoutines.allocate = [](std::size_t size) -> void* {
      return calls++ == failAt ? nullptr : std::malloc(size);
    };
    fft::EngineMemoryRoutines.free = [](void* p) {
      ++frees;
      std::free(p);
    };
  }
  ~FailingAllocator() { fft::EngineMemoryRoutines = saved; }
  void Reset(int fail) {
    calls = frees = 0;
    failAt = fail;
  }
};

}  // namespace ffttest
