// The adaptive filters of the filter library on their default thread counts.
// SDCLAHE (contextual regions of 65 x 65 pixels, 256 bins, clip 2, whole image) beside
// cv::createCLAHE (clip 2, tiles of about 64 pixels) on 8- and 16-bit images of 512^2 to 2048^2;
// OpenCV interpolates between tile mappings, ours averages nine sliding-window mappings per pixel.
// AdaDRC (weight 0.5) and HDBRQ (0.1 mm pixels, stretch 1) on 16-bit 1024^2 and 2048^2 images.
// HDBRQ's forward and inverse 2D DFT (the engine's mixed-radix DFT, unnormalised, in place) beside
// FFTW's single-precision 2D DFT of the same size (ESTIMATE plans made outside the timing).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "fft/FftEngine.h"
#include "filters/AnalysisFilterCommand.h"
#include "filters/BrqHDFilter.h"
#include "filters/QuillonApp.h"

namespace {

// The fixed seed gives every row of the same side and pixel type the same pixels. The wave stays
// between 0.2 and 0.8; noise is added and the sum clamped to 0..1 before scaling, so the cast
// cannot leave the range of T. At x = 0 the sine is 0, so without noise the pixel is 0.5 * 255 =
// 127.5, stored as 127 in 8 bits.
template <class T>
std::vector<T> Image(int side) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 0.03);
  // 16-bit images use only 0..4095 of the 65536 possible values.
  const double top = sizeof(T) == 1 ? 255.0 : 4095.0;
  std::vector<T> v(static_cast<std::size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      v[static_cast<std::size_t>(y) * side + x] = static_cast<T>(
          std::clamp(0.5 + 0.3 * std::sin(x * 0.01) * std::cos(y * 0.013) + noise(rng), 0.0, 1.0) * top);
  return v;
}

// The benchmarks call this before their timed loops, so parsing the text is not part of a row's
// time.
CAnalysisFilterCommand Command(const wchar_t* text) {
  CAnalysisFilterCommand c;
  c.Parse(text);
  return c;
}

template <class T>
void OursClahe(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::vector<T> input = Image<T>(side);
  const CAnalysisFilterCommand command = Command(L"SDCLAHE,ContextualRegionX=64,ContextualRegionY=64,Bins=256,Clip=2");
  std::vector<T> image;
  for (auto _ : state) {
    // The filter gets this buffer as its working image, so it is restored each time; otherwise
    // later iterations would filter an earlier result. The copy is timed.
    image = input;
    CQuillonApp::SDCLAHE(side, side, sizeof(T) * 8, image.data(), command);
    benchmark::DoNotOptimize(image.data());
  }
}

template <class T>
void CvClahe(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  std::vector<T> input = Image<T>(side);
  // The Mat header wraps the vector's memory without copying it, so input must outlive src.
  const cv::Mat src(side, side, sizeof(T) == 1 ? CV_8UC1 : CV_16UC1, input.data());
  cv::Mat dst;
  // OpenCV takes the number of tiles per axis, not their size: 512 / 64 = 8 tiles, 2048 / 64 = 32
  // tiles.
  const cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(2.0, cv::Size(side / 64, side / 64));
  for (auto _ : state) {
    clahe->apply(src, dst);
    benchmark::DoNotOptimize(dst.data);
  }
}

void OursAdaDRC(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::vector<unsigned short> input = Image<unsigned short>(side);
  const CAnalysisFilterCommand command = Command(L"AdaDRC,5");
  std::vector<unsigned short> image;
  for (auto _ : state) {
    image = input;
    CQuillonApp::AdaDRC(side, side, 16, image.data(), command);
    benchmark::DoNotOptimize(image.data());
  }
}

void OursHDBRQ(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::vector<unsigned short> input = Image<unsigned short>(side);
  // The bounds are first and last index, both inclusive, hence side - 1.
  CArray2D<float> image(0, side - 1, 0, side - 1);
  CBrqHDFilter filter(std::wstring(), 0.1f, 0.1f, 0.3f, 4.0f, 4.0f, 0, 0, 0, 0, 0, 1.0f, 1.0f);
  for (auto _ : state) {
    // Refilling converts each 16-bit pixel to float inside the timing.
    for (long long i = 0; i < image.m_llCount; ++i) image.m_ptData[i] = input[static_cast<std::size_t>(i)];
    filter.Apply(image);
    benchmark::DoNotOptimize(image.m_ptData);
  }
}

// Despite the name, nothing is transformed here: each pixel becomes the real part of a complex
// number with imaginary part 0, the input of both DFT rows.
std::vector<std::complex<float>> Spectrum(int side) {
  const std::vector<unsigned short> input = Image<unsigned short>(side);
  return std::vector<std::complex<float>>(input.begin(), input.end());
}

void OursDft(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  std::vector<std::complex<float>> data = Spectrum(side);
  fft::Fft2DSpec* spec = nullptr;
  // Returning here keeps the loop from running transforms without a specification.
  if (fft::Dft2DInitSpec(&spec, fft::FftSize{side, side}, fft::FftNormNone, 0) != fft::FftOk) {
    state.SkipWithError("no DFT specification");
    return;
  }
  auto* p = reinterpret_cast<fft::FftComplex*>(data.data());
  // The row step is in bytes: a complex value is two 4-byte floats, so 1024 columns give 8192.
  const std::int32_t step = side * 8;
  for (auto _ : state) {
    fft::Dft2DForward(p, step, p, step, spec, nullptr);
    fft::Dft2DInverse(p, step, p, step, spec, nullptr);
    benchmark::DoNotOptimize(data.data());
  }
  fft::Dft2DFreeSpec(spec);
}

void FftwDft(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  std::vector<std::complex<float>> data = Spectrum(side);
  auto* p = reinterpret_cast<fftwf_complex*>(data.data());
  // Planning with ESTIMATE leaves the array untouched, so the data can be filled first; MEASURE
  // would overwrite it. Both plans are bound to p, so the vector must not reallocate before the
  // last execution.
  const fftwf_plan forward = fftwf_plan_dft_2d(side, side, p, p, FFTW_FORWARD, FFTW_ESTIMATE);
  const fftwf_plan inverse = fftwf_plan_dft_2d(side, side, p, p, FFTW_BACKWARD, FFTW_ESTIMATE);
  for (auto _ : state) {
    fftwf_execute(forward);
    fftwf_execute(inverse);
    benchmark::DoNotOptimize(data.data());
  }
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(inverse);
}

}  // namespace

// Wall time is reported because CPU time of the main thread alone would miss work done on other
// threads.
BENCHMARK(OursClahe<unsigned char>)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CvClahe<unsigned char>)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OursClahe<unsigned short>)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CvClahe<unsigned short>)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OursAdaDRC)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OursHDBRQ)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
// 1009 is prime: the chirp path of the engine.
BENCHMARK(OursDft)->Arg(1009)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
// The sizes match those of OursDft, so each engine row has an FFTW row to compare with.
BENCHMARK(FftwDft)->Arg(1009)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
