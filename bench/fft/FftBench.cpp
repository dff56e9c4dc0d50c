// The FFT engine beside FFTW single precision on the same random data: 1D power-of-two transforms
// of orders 6 to 22 (forward, out of place) at every level, and 2D transforms in place as the filters
// run them: power-of-two FFTs of 256^2 to 2048^2 at every level (goal for levels 1 to 3: within 2
// times FFTW MEASURE on orders 8 to 20 and every 2D size, never slower than the baseline) and DFTs
// of arbitrary sizes. The split-array transforms of levels 2 and 3 (orders 8 to 17) run beside
// FFTW's split-array plan (goal: within 2 times FFTW MEASURE). The straight-line kernels of
// orders 0 to 5 run at every level the engine builds (goal: each level at or below the baseline),
// and the levels' block copy runs beside the C library's memcpy (goal: within 1.1 times it, 64 KiB
// to 64 MiB). The direct DFT kernels of lengths 3 to 16 run at levels 0, 2 and 3 beside FFTW of the
// same length (goal for levels 2 and 3: at or below FFTW MEASURE and the baseline). The 1D DFT of
// lengths 1000, 1009, 2100 and 4097 and the 2D DFT of the arbitrary sizes run at levels 0 to 4
// (goal for levels 2 and 3: within 2.5 times FFTW MEASURE, for level 4 within 1.5 times; never slower
// than level 0). FFTW_MEASURE plans give the figures to compare with; FFTW_ESTIMATE plans a second
// figure. Both sides run on one thread, and
// both allocate everything before the timed loop (the data, our work buffers, FFTW's plans).
// Level 4's power-of-two rows (1D orders 8 to 20 and every 2D size) aim at 1.2 times FFTW MEASURE.
//
// Each set of rows runs in a process of its own, so that what FFTW learns while planning (its
// wisdom) in one set cannot shorten the planning or change the plans of another:
//   bench_fft --rows=engine|measure|estimate [benchmark flags]   runs one set;
//   bench_fft [benchmark flags]   runs itself once per set, in that order, each time with the same
//                                 flags (a --benchmark_out file gets the set's name before its
//                                 extension), and fails when one of the runs fails.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <new>
#include <vector>

#include "fft/DftKernels.h"
#include "fft/DftSpec1D.h"
#include "fft/Fft2D.h"
#include "fft/FftCpu.h"
#include "fft/FftEngine.h"
#include "fft/FftKernels.h"
#include "fft/FftLevel.h"
#include "fft/FftSpec1D.h"
#include "fft/FftTables.h"

extern char** environ;

namespace {

using fft::FftComplex;

// Arrays at 32-byte boundaries, as fftwf_malloc gives FFTW's rows and the engine's own allocator
// gives its callers: an array 16 bytes off would cost our rows a copy through the work buffer.
template <class T>
struct Aligned32 {
  using value_type = T;
  Aligned32() = default;
  template <class U>
  explicit Aligned32(const Aligned32<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{32})); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t{32}); }
  friend bool operator==(const Aligned32&, const Aligned32&) { return true; }
};
using ComplexArray = std::vector<FftComplex, Aligned32<FftComplex>>;

ComplexArray RandomData(std::size_t n) {
  std::mt19937 gen(42);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  ComplexArray v(n);
  for (auto& c : v) c = FftComplex{dist(gen), dist(gen)};
  return v;
}

// Work counted as 5 N log2 N flops per complex transform of N values.
void SetCounters(benchmark::State& state, double n, int transforms = 1) {
  state.counters["MFlops"] = benchmark::Counter(transforms * 5.0 * n * std::log2(n) * 1e-6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// The 1D entries of one level: range(0) the level, range(1) the order.
struct Level1D {
  using Spec = fft::FftSpec1D;
  fft::FftStatus (*init)(fft::FftSpec1D**, std::int32_t, fft::FftNorm, std::int32_t);
  fft::FftStatus (*workSize)(const fft::FftSpec1D*, std::int32_t*);
  fft::FftStatus (*forward)(const FftComplex*, FftComplex*, const fft::FftSpec1D*, void*);
  fft::FftStatus (*release)(fft::FftSpec1D*);
};
const Level1D kLevels1D[5] = {
    {fft::FftInitSpec1DBaseline, fft::FftGetWorkSize1DBaseline, fft::FftForward1DBaseline, fft::FftFreeSpec1DBaseline},
    {fft::sse3::FftInitSpec1D, fft::sse3::FftGetWorkSize1D, fft::sse3::FftForward1D, fft::sse3::FftFreeSpec1D},
    {fft::ssse3::FftInitSpec1D, fft::ssse3::FftGetWorkSize1D, fft::ssse3::FftForward1D, fft::ssse3::FftFreeSpec1D},
    {fft::sse4::FftInitSpec1D, fft::sse4::FftGetWorkSize1D, fft::sse4::FftForward1D, fft::sse4::FftFreeSpec1D},
    {fft::avx::FftInitSpec1DAvx, fft::avx::FftGetWorkSize1D, fft::avx::FftForward1DAvx, fft::avx::FftFreeSpec1D}};
// The processor types the dispatch takes for levels 1 to 4 (0: the baseline).
constexpr std::int32_t kCpuTypes[5] = {0, 0x20, 0x21, 0x26, 0x46};

// The forward transform of a level's spec (created from argument) on n random values, out of place.
template <class Entries, class Argument>
void Forward1D(benchmark::State& state, const Entries& level, Argument argument, std::size_t n) {
  typename Entries::Spec* spec = nullptr;
  if (level.init(&spec, argument, fft::FftNormNone, 0) != fft::FftOk) {
    state.SkipWithError("spec creation failed");
    return;
  }
  std::int32_t workSize = 0;
  level.workSize(spec, &workSize);
  std::vector<unsigned char> work(static_cast<std::size_t>(workSize) + 32);
  const auto in = RandomData(n);
  ComplexArray out(n);
  for (auto _ : state) {
    level.forward(in.data(), out.data(), spec, work.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, double(n));
  level.release(spec);
}

void Engine1D(benchmark::State& state) {
  const auto order = static_cast<std::int32_t>(state.range(1));
  Forward1D(state, kLevels1D[state.range(0)], order, std::size_t{1} << order);
}

// The 1D DFT entries of levels 0 to 4: range(0) the level, range(1) the length.
struct LevelDft1D {
  using Spec = fft::DftSpec1D;
  fft::FftStatus (*init)(fft::DftSpec1D**, std::int32_t, fft::FftNorm, std::int32_t);
  fft::FftStatus (*workSize)(const fft::DftSpec1D*, std::int32_t*);
  fft::FftStatus (*forward)(const FftComplex*, FftComplex*, const fft::DftSpec1D*, void*);
  fft::FftStatus (*release)(fft::DftSpec1D*);
};
const LevelDft1D kLevelsDft1D[5] = {
    {fft::DftInitSpec1DBaseline, fft::DftGetWorkSize1DBaseline, fft::DftForward1DBaseline, fft::DftFreeSpec1DBaseline},
    {fft::sse3::DftInitSpec1D, fft::sse3::DftGetWorkSize1D, fft::sse3::DftForward1D, fft::sse3::DftFreeSpec1D},
    {fft::ssse3::DftInitSpec1D, fft::ssse3::DftGetWorkSize1D, fft::ssse3::DftForward1D, fft::ssse3::DftFreeSpec1D},
    {fft::sse4::DftInitSpec1D, fft::sse4::DftGetWorkSize1D, fft::sse4::DftForward1D, fft::sse4::DftFreeSpec1D},
    {fft::avx::DftInitSpec1DAvx, fft::avx::DftGetBufferSize1DAvx, fft::avx::DftForward1DAvx,
     fft::avx::DftFreeSpec1DAvx}};

void EngineDft1D(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(1));
  Forward1D(state, kLevelsDft1D[state.range(0)], n, static_cast<std::size_t>(n));
}

// FFTW of the length n, out of place.
void FftwLength(benchmark::State& state, unsigned flags, std::size_t n) {
  auto* in = static_cast<fftwf_complex*>(fftwf_malloc(n * sizeof(fftwf_complex)));
  auto* out = static_cast<fftwf_complex*>(fftwf_malloc(n * sizeof(fftwf_complex)));
  // MEASURE planning overwrites the arrays, so the data goes in after planning.
  fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(n), in, out, FFTW_FORWARD, flags);
  const auto data = RandomData(n);
  std::memcpy(in, data.data(), n * sizeof(fftwf_complex));
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  SetCounters(state, double(n));
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}
void Fftw1D(benchmark::State& state, unsigned flags) {
  FftwLength(state, flags, std::size_t{1} << state.range(0));
}
void FftwDirect(benchmark::State& state, unsigned flags) { FftwLength(state, flags, std::size_t(state.range(0))); }


// The split-array transforms of levels 2 and 3 (separate real and imaginary arrays, natural order,
// out of place): range(0) the level, range(1) the order, range(2) the kernel (0: the radix-4/8 split
// kernel, 1: level 2's planar kernel). Tables built for the order as a spec would hold them.
void EngineSplit1D(benchmark::State& state) {
  const auto level = state.range(0);
  const auto order = static_cast<std::int32_t>(state.range(1));
  using Kernel = void (*)(const float*, const float*, float*, float*, std::int32_t, const float*,
                          const std::int32_t*, float*);
  using Twiddles = float* (*)(std::int32_t, const float*, std::int32_t, float*);
  using Index = std::int32_t* (*)(std::int32_t, std::int32_t*);
  const Kernel kernel = state.range(2) == 1 ? fft::ssse3::FftForwardPlanarSsse3
                        : level == 2        ? fft::ssse3::FftForwardRadix48Split
                                            : fft::sse4::FftForwardRadix48Split;
  const Twiddles twiddles = level == 2 ? fft::ssse3::FftBuildRadixTwiddles : fft::sse4::FftBuildRadixTwiddles;
  const Index index = level == 2 ? fft::ssse3::FftBuildBitReversalTable : fft::sse4::FftBuildBitReversalTable;
  const std::size_t n = std::size_t{1} << order;
  std::vector<float> sine(n / 4 + 1);
  const float* sineTable = fft::FftSineTable1024;
  std::int32_t sineOrder = 10;
  if (order > 10) {
    fft::FftBuildSineTable(order, sine.data());
    sineTable = sine.data();
    sineOrder = order;
  }
  auto* table = static_cast<float*>(fftwf_malloc(2 * n * sizeof(float) + 64));
  auto* work = static_cast<float*>(fftwf_malloc(2 * n * sizeof(float)));
  std::vector<std::int32_t> bitReverse(n / 4 + 16);
  twiddles(order, sineTable, sineOrder, table);
  index(order, bitReverse.data());
  const auto data = RandomData(n);
  std::vector<float> re(n), im(n), outRe(n), outIm(n);
  for (std::size_t k = 0; k < n; ++k) {
    re[k] = data[k].re;
    im[k] = data[k].im;
  }
  for (auto _ : state) {
    kernel(re.data(), im.data(), outRe.data(), outIm.data(), std::int32_t(n), table, bitReverse.data(), work);
    benchmark::DoNotOptimize(outRe.data());
    benchmark::DoNotOptimize(outIm.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, double(n));
  fftwf_free(table);
  fftwf_free(work);
}

// FFTW's split-array plan of 2^range(0) values, out of place.
void FftwSplit1D(benchmark::State& state, unsigned flags) {
  const std::size_t n = std::size_t{1} << state.range(0);
  float* arrays[4];
  for (float*& a : arrays) a = static_cast<float*>(fftwf_malloc(n * sizeof(float)));
  fftwf_iodim dim{static_cast<int>(n), 1, 1};
  fftwf_plan plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, arrays[0], arrays[1], arrays[2], arrays[3], flags);
  const auto data = RandomData(n);
  for (std::size_t k = 0; k < n; ++k) {
    arrays[0][k] = data[k].re;
    arrays[1][k] = data[k].im;
  }
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(arrays[2]);
    benchmark::DoNotOptimize(arrays[3]);
    benchmark::ClobberMemory();
  }
  SetCounters(state, double(n));
  fftwf_destroy_plan(plan);
  for (float* a : arrays) fftwf_free(a);
}

// 2D, in place, as the filters call it: forward then inverse without normalisation, so the data stay
// bounded from iteration to iteration (one iteration is two transforms).
// range(2), when present, is the processor level the public entries dispatch to.
void Engine2D(benchmark::State& state, bool dft) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
  if (fft::InitDispatchLevelForCpuType(kCpuTypes[state.range(2)]) != 0) {
    state.SkipWithError("level not available");
    return;
  }
  fft::Fft2DSpec* spec = nullptr;
  std::int32_t orderX = 0;
  std::int32_t orderY = 0;
  while ((1 << orderX) < width) ++orderX;
  while ((1 << orderY) < height) ++orderY;
  const fft::FftStatus created = dft ? fft::Dft2DInitSpec(&spec, fft::FftSize{width, height}, fft::FftNormNone, 0)
                                     : fft::Fft2DInitSpec(&spec, orderX, orderY, fft::FftNormNone, 0);
  if (created != fft::FftOk) {
    state.SkipWithError("spec creation failed");
    return;
  }
  auto data = RandomData(std::size_t(width) * height);
  // The work buffer is the caller's, as FFTW's plan holds its own; it must hold the work size from
  // its first 16-byte boundary.
  std::vector<unsigned char> work(static_cast<std::size_t>(spec->workSize) + 16);
  const float back = 1.0f / (float(width) * float(height));
  const std::int32_t step = width * 8;
  for (auto _ : state) {
    if (dft) {
      fft::Dft2DForward(data.data(), step, data.data(), step, spec, work.data());
      fft::Dft2DInverse(data.data(), step, data.data(), step, spec, work.data());
    } else {
      fft::Fft2DForward(data.data(), step, data.data(), step, spec, work.data());
      fft::Fft2DInverse(data.data(), step, data.data(), step, spec, work.data());
    }
    state.PauseTiming();
    for (auto& c : data) c = FftComplex{c.re * back, c.im * back};
    state.ResumeTiming();
  }
  SetCounters(state, double(width) * height, 2);
  if (dft) {
    fft::Dft2DFreeSpec(spec);
  } else {
    fft::Fft2DFreeSpec(spec);
  }
  fft::InitDispatchLevelForCpuType(0);
}

void Fftw2D(benchmark::State& state, unsigned flags) {
  const auto width = static_cast<int>(state.range(0));
  const auto height = static_cast<int>(state.range(1));
  const std::size_t n = std::size_t(width) * height;
  auto* data = static_cast<fftwf_complex*>(fftwf_malloc(n * sizeof(fftwf_complex)));
  fftwf_plan forward = fftwf_plan_dft_2d(height, width, data, data, FFTW_FORWARD, flags);
  fftwf_plan inverse = fftwf_plan_dft_2d(height, width, data, data, FFTW_BACKWARD, flags);
  const auto values = RandomData(n);
  std::memcpy(data, values.data(), n * sizeof(fftwf_complex));
  const float back = 1.0f / float(n);
  for (auto _ : state) {
    fftwf_execute(forward);
    fftwf_execute(inverse);
    state.PauseTiming();
    for (std::size_t i = 0; i < n; ++i) {
      data[i][0] *= back;
      data[i][1] *= back;
    }
    state.ResumeTiming();
  }
  SetCounters(state, double(n), 2);
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(inverse);
  fftwf_free(data);
}


// One straight-line kernel, in place as the 1D drivers run it: range(0) the level, range(1) the order.
void EngineKernel(benchmark::State& state) {
  const auto level = static_cast<int>(state.range(0));
  const auto order = static_cast<int>(state.range(1));
  const std::size_t n = std::size_t{1} << order;
  const fft::FftKernel kernel = fft::FftKernelEntry(level, false, false, order);
  auto data = RandomData(n);
  for (auto _ : state) {
    kernel(data.data(), data.data(), 1.0f);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, double(n > 1 ? n : 2));
}

// One direct DFT kernel out of place: range(0) the level, range(1) the length.
void EngineDirect(benchmark::State& state) {
  const auto level = static_cast<int>(state.range(0));
  const auto n = static_cast<int>(state.range(1));
  const fft::FftKernel kernel = fft::DftKernelEntry(level, false, false, n);
  const auto in = RandomData(std::size_t(n));
  ComplexArray out(static_cast<std::size_t>(n));
  for (auto _ : state) {
    kernel(in.data(), out.data(), 1.0f);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, double(n));
}

// Copies range(1) bytes with level range(0)'s block copy, or with memcpy for level 0.
void EngineBlockCopy(benchmark::State& state) {
  const auto level = static_cast<int>(state.range(0));
  const auto bytes = static_cast<std::size_t>(state.range(1));
  std::vector<unsigned char> src(bytes + 64, 1), dst(bytes + 64, 0);
  using Copy = void* (*)(const void*, void*, std::int64_t);
  const Copy copies[4] = {nullptr, fft::sse3::BlockCopy, fft::ssse3::BlockCopy, fft::sse4::BlockCopy};
  for (auto _ : state) {
    if (level == 0)
      std::memcpy(dst.data(), src.data(), bytes);
    else
      copies[level](src.data(), dst.data(), static_cast<std::int64_t>(bytes));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// Levels 2 and 3 of the split kernel and level 2's planar kernel, orders 8 to 17.
void SplitRows(benchmark::internal::Benchmark* b) {
  for (int order = 8; order <= 17; ++order) {
    b->Args({2, order, 0});
    b->Args({3, order, 0});
    b->Args({2, order, 1});
  }
}
void KernelRows(benchmark::internal::Benchmark* b) {
  for (int level = 0; level <= 4; ++level)
    for (int order = 0; order <= 5; ++order) b->Args({level, order});
}
void DirectRows(benchmark::internal::Benchmark* b) {
  for (int level = 0; level <= 3; ++level)
    for (int n = 3; n <= 16; ++n) b->Args({level, n});
}
void CopyRows(benchmark::internal::Benchmark* b) {
  for (int level = 0; level <= 3; ++level)
    for (std::int64_t bytes = 64 << 10; bytes <= (std::int64_t{64} << 20); bytes *= 4) b->Args({level, bytes});
}

void PowerOfTwoSizes(benchmark::internal::Benchmark* b) {
  for (int side : {256, 512, 1024, 2048}) b->Args({side, side});
}
void LevelOrders(benchmark::internal::Benchmark* b) {
  for (int level = 0; level <= 4; ++level)
    for (int order = 6; order <= 22; ++order) b->Args({level, order});
}
void LevelPowerOfTwoSizes(benchmark::internal::Benchmark* b) {
  for (int level = 0; level <= 4; ++level)
    for (int side : {256, 512, 1024, 2048}) b->Args({side, side, level});
}
void ArbitrarySizes(benchmark::internal::Benchmark* b) {
  b->Args({1000, 800});
  b->Args({1009, 1013});
  b->Args({640, 480});
}
void LevelArbitrarySizes(benchmark::internal::Benchmark* b) {
  for (int level = 0; level <= 4; ++level) {
    b->Args({1000, 800, level});
    b->Args({1009, 1013, level});
    b->Args({640, 480, level});
  }
}
constexpr int kDftLengths[] = {1000, 1009, 2100, 4097};
void LevelDftLengths(benchmark::internal::Benchmark* b) {
  for (int level = 0; level <= 4; ++level)
    for (int n : kDftLengths) b->Args({level, n});
}
void DftLengths(benchmark::internal::Benchmark* b) {
  for (int n : kDftLengths) b->Arg(n);
}

// Registers the rows of one set; false for an unknown set.
bool RegisterSet(const std::string& set) {
  using benchmark::RegisterBenchmark;
  if (set == "engine") {
    RegisterBenchmark("Engine1D", Engine1D)->Apply(LevelOrders)->ArgNames({"level", "order"})->Unit(benchmark::kMicrosecond);
    RegisterBenchmark("EngineFft2D", Engine2D, false)
        ->Apply(LevelPowerOfTwoSizes)
        ->ArgNames({"width", "height", "level"})
        ->Unit(benchmark::kMillisecond);
    RegisterBenchmark("EngineDft2D", Engine2D, true)
        ->Apply(LevelArbitrarySizes)
        ->ArgNames({"width", "height", "level"})
        ->Unit(benchmark::kMillisecond);
    RegisterBenchmark("EngineSplit1D", EngineSplit1D)
        ->Apply(SplitRows)
        ->ArgNames({"level", "order", "kernel"})
        ->Unit(benchmark::kMicrosecond);
    RegisterBenchmark("EngineDft1D", EngineDft1D)
        ->Apply(LevelDftLengths)
        ->ArgNames({"level", "length"})
        ->Unit(benchmark::kMicrosecond);
    // Level 0 of the copy rows is the C library's memcpy.
    RegisterBenchmark("EngineKernel", EngineKernel)->Apply(KernelRows)->ArgNames({"level", "order"});
    RegisterBenchmark("EngineDirect", EngineDirect)->Apply(DirectRows)->ArgNames({"level", "length"});
    RegisterBenchmark("EngineBlockCopy", EngineBlockCopy)->Apply(CopyRows)->ArgNames({"level", "bytes"});
    return true;
  }
  if (set != "measure" && set != "estimate") return false;
  const unsigned flags = set == "measure" ? FFTW_MEASURE : FFTW_ESTIMATE;
  const std::string prefix = set == "measure" ? "FftwMeasure" : "FftwEstimate";
  RegisterBenchmark((prefix + "1D").c_str(), Fftw1D, flags)->DenseRange(6, 22)->Unit(benchmark::kMicrosecond);
  RegisterBenchmark((prefix + "Split1D").c_str(), FftwSplit1D, flags)->DenseRange(8, 17)->Unit(benchmark::kMicrosecond);
  RegisterBenchmark((prefix + "Kernel").c_str(), Fftw1D, flags)->DenseRange(0, 5);
  RegisterBenchmark((prefix + "Direct").c_str(), FftwDirect, flags)->DenseRange(3, 16);
  RegisterBenchmark((prefix + "Dft1D").c_str(), FftwDirect, flags)->Apply(DftLengths)->Unit(benchmark::kMicrosecond);
  RegisterBenchmark((prefix + "2D").c_str(), Fftw2D, flags)->Apply(PowerOfTwoSizes)->Unit(benchmark::kMillisecond);
  RegisterBenchmark((prefix + "2D").c_str(), Fftw2D, flags)->Apply(ArbitrarySizes)->Unit(benchmark::kMillisecond);
  return true;
}

// "out.json" for the set "measure" becomes "out_measure.json".
std::string WithSetName(const std::string& path, const std::string& set) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot < slash + 2))
    return path + "_" + set;
  return path.substr(0, dot) + "_" + set + path.substr(dot);
}

// Runs this program once per set, with the given arguments; 0 when every run succeeded.
int RunEachSet(const char* program, const std::vector<std::string>& args) {
  const std::string outFlag = "--benchmark_out=";
  int result = 0;
  for (const std::string set : {"engine", "measure", "estimate"}) {
    std::vector<std::string> childArgs{program};
    for (const std::string& a : args)
      childArgs.push_back(a.rfind(outFlag, 0) == 0 ? outFlag + WithSetName(a.substr(outFlag.size()), set) : a);
    childArgs.push_back("--rows=" + set);
    std::vector<char*> argv;
    for (std::string& a : childArgs) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "bench_fft: the run of --rows=%s failed\n", set.c_str());
      result = 1;
    }
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::string set;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rows=", 7) == 0)
      set = argv[i] + 7;
    else
      args.emplace_back(argv[i]);
  }
  if (set.empty()) return RunEachSet(argv[0], args);
  if (!RegisterSet(set)) {
    std::fprintf(stderr, "bench_fft: --rows=%s: expected engine, measure or estimate\n", set.c_str());
    return 2;
  }
  std::vector<char*> benchArgv{argv[0]};
  for (std::string& a : args) benchArgv.push_back(a.data());
  int benchArgc = static_cast<int>(benchArgv.size());
  benchArgv.push_back(nullptr);
  benchmark::AddCustomContext("rows", set);
  benchmark::Initialize(&benchArgc, benchArgv.data());
  if (benchmark::ReportUnrecognizedArguments(benchArgc, benchArgv.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
