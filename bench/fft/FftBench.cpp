// 1D power-of-two transforms of orders 6 to 22: the engine beside FFTW single precision with
// ESTIMATE and MEASURE plans, forward, out of place, on the same random data.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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

// Work counted as 5 N log2 N flops per complex transform.
void SetCounters(benchmark::State& state, double n) {
  state.counters["MFlops"] = benchmark::Counter(5.0 * n * std::log2(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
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

}  // namespace

BENCHMARK(Engine1D)->DenseRange(6, 22)->Unit(benchmark::kMicrosecond);
BENCHMARK(FftwEstimate1D)->DenseRange(6, 22)->Unit(benchmark::kMicrosecond);
BENCHMARK(FftwMeasure1D)->DenseRange(6, 22)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
