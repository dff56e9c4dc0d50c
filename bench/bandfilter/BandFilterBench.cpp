// The "Lowpass" preset (in process, one thread) on 1024^2 and 2048^2 16-bit images beside the same
// band filter built on FFTW single precision with MEASURE plans, in place.
// Our rows run the whole preset: 16-bit to float, the centred forward FFT scaled by dx dy, the
// cut-off band 2.5 .. 5 lp/mm at 0.15 mm, the inverse, the block-mean stretch and the three-sigma
// stretch back to 16 bits. The FFTW rows run 16-bit to complex, forward, the same band weights,
// inverse scaled by 1 / N and the truncation back to 16 bits (no stretches), with the plans made
// before the timed loop.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

#include "filters/QuillonApp.h"

namespace {

std::vector<unsigned short> Image(int n) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> dist(0, 4000);
  std::vector<unsigned short> v(static_cast<std::size_t>(n) * n);
  for (auto& p : v) p = static_cast<unsigned short>(dist(rng));
  return v;
}

void OursLowpass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<unsigned short> input = Image(n);
  std::vector<unsigned short> image(input.size());
  for (auto _ : state) {
    image = input;
    CQuillonApp app;
    app.FilterFor16bit(n, n, image.data(), L"Lowpass");
    benchmark::DoNotOptimize(image.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(n) * n);
}

void FftwBand(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::size_t count = static_cast<std::size_t>(n) * n;
  auto* data = static_cast<fftwf_complex*>(fftwf_malloc(count * sizeof(fftwf_complex)));
  const fftwf_plan forward = fftwf_plan_dft_2d(n, n, data, data, FFTW_FORWARD, FFTW_MEASURE);
  const fftwf_plan inverse = fftwf_plan_dft_2d(n, n, data, data, FFTW_BACKWARD, FFTW_MEASURE);
  const std::vector<unsigned short> input = Image(n);
  std::vector<unsigned short> image(count);
  const float df = 1.0f / 0.15f / static_cast<float>(n), lo = 2.5f, hi = 5.0f;
  for (auto _ : state) {
    for (std::size_t i = 0; i < count; ++i) {
      data[i][0] = input[i];
      data[i][1] = 0.0f;
    }
    fftwf_execute(forward);
    for (int y = 0; y < n; ++y) {
      const float fy = static_cast<float>(y < n / 2 ? y : y - n) * df;
      for (int x = 0; x < n; ++x) {
        const float fx = static_cast<float>(x < n / 2 ? x : x - n) * df;
        const float j = std::sqrt(fx * fx + fy * fy);
        const float w = j >= hi ? 0.0f : j <= lo ? 1.0f : (hi - j) / (hi - lo);
        fftwf_complex& c = data[static_cast<std::size_t>(y) * n + x];
        c[0] *= w;
        c[1] *= w;
      }
    }
    fftwf_execute(inverse);
    const float scale = 1.0f / static_cast<float>(count);
    for (std::size_t i = 0; i < count; ++i) {
      const float v = data[i][0] * scale;
      image[i] = static_cast<unsigned short>(v < 0.0f ? 0.0f : v > 65535.0f ? 65535.0f : v);
    }
    benchmark::DoNotOptimize(image.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(count));
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(inverse);
  fftwf_free(data);
}

BENCHMARK(OursLowpass)->Name("Quillon/Lowpass")->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(FftwBand)->Name("FFTW_MEASURE/band")->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
