// The FFT engine beside FFTW single precision (ESTIMATE and MEASURE plans) on the same random data:
// 1D power-of-two transforms of orders 6 to 22 (forward, out of place), and 2D transforms in place as
// the filters run them: power-of-two FFTs of 256^2 to 2048^2 and DFTs of arbitrary sizes.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fft/FftEngine.h"
#include "fft/FftSpec1D.h"

namespace {

using fft::FftComplex;

std::vector<FftComplex> RandomData(std::size_t n) {
  std::mt19937 gen(42);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<FftComplex> v(n);
  for (auto& c : v) c = FftComplex{dist(gen), dist(gen)};
  return v;
}

// Work counted as 5 N log2 N flops per complex transform of N values.
void SetCounters(benchmark::State& state, double n, int transforms = 1) {
  state.counters["MFlops"] = benchmark::Counter(transforms * 5.0 * n * std::log2(n) * 1e-6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void Engine1D(benchmark::State& state) {
  const auto order = static_cast<std::int32_t>(state.range(0));
  const std::size_t n = std::size_t{1} << order;
  fft::FftSpec1D* spec = nullptr;
  if (fft::FftInitSpec1DBaseline(&spec, order, fft::FftNormNone, 0) != fft::FftOk) {
    state.SkipWithError("spec creation failed");
    return;
  }
  std::int32_t workSize = 0;
  fft::FftGetWorkSize1DBaseline(spec, &workSize);
  std::vector<unsigned char> work(static_cast<std::size_t>(workSize) + 32);
  const auto in = RandomData(n);
  std::vector<FftComplex> out(n);
  for (auto _ : state) {
    fft::FftForward1DBaseline(in.data(), out.data(), spec, work.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, double(n));
  fft::FftFreeSpec1DBaseline(spec);
}

void Fftw1D(benchmark::State& state, unsigned flags) {
  const auto order = static_cast<int>(state.range(0));
  const std::size_t n = std::size_t{1} << order;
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

void FftwEstimate1D(benchmark::State& state) { Fftw1D(state, FFTW_ESTIMATE); }
void FftwMeasure1D(benchmark::State& state) { Fftw1D(state, FFTW_MEASURE); }

// 2D, in place, as the filters call it: forward then inverse without normalisation, so the data stay
// bounded from iteration to iteration (one iteration is two transforms).
void Engine2D(benchmark::State& state, bool dft) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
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
  const float back = 1.0f / (float(width) * float(height));
  const std::int32_t step = width * 8;
  for (auto _ : state) {
    if (dft) {
      fft::Dft2DForward(data.data(), step, data.data(), step, spec, nullptr);
      fft::Dft2DInverse(data.data(), step, data.data(), step, spec, nullptr);
    } else {
      fft::Fft2DForward(data.data(), step, data.data(), step, spec, nullptr);
      fft::Fft2DInverse(data.data(), step, data.data(), step, spec, nullptr);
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

void EngineFft2D(benchmark::State& state) { Engine2D(state, false); }
void EngineDft2D(benchmark::State& state) { Engine2D(state, true); }
void FftwEstimate2D(benchmark::State& state) { Fftw2D(state, FFTW_ESTIMATE); }
void FftwMeasure2D(benchmark::State& state) { Fftw2D(state, FFTW_MEASURE); }

void PowerOfTwoSizes(benchmark::internal::Benchmark* b) {
  for (int side : {256, 512, 1024, 2048}) b->Args({side, side});
}
void ArbitrarySizes(benchmark::internal::Benchmark* b) {
  b->Args({1000, 800});
  b->Args({1009, 1013});
  b->Args({640, 480});
}

}  // namespace

BENCHMARK(Engine1D)->DenseRange(6, 22)->Unit(benchmark::kMicrosecond);
BENCHMARK(FftwEstimate1D)->DenseRange(6, 22)->Unit(benchmark::kMicrosecond);
BENCHMARK(FftwMeasure1D)->DenseRange(6, 22)->Unit(benchmark::kMicrosecond);

BENCHMARK(EngineFft2D)->Apply(PowerOfTwoSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(FftwEstimate2D)->Apply(PowerOfTwoSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(FftwMeasure2D)->Apply(PowerOfTwoSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineDft2D)->Apply(ArbitrarySizes)->Unit(benchmark::kMillisecond);
BENCHMARK(FftwEstimate2D)->Apply(ArbitrarySizes)->Unit(benchmark::kMillisecond);
BENCHMARK(FftwMeasure2D)->Apply(ArbitrarySizes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
