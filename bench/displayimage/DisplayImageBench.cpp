// A filter chain's display image (Apply16BitLUT: data level, window line, grey to BGRA with the
// clipping colours; no filter library) beside OpenCV doing the same road in its own steps: the
// 16-bit image scaled to 8 bits through the window (convertTo), grey to BGRA (cvtColor) and the
// clipping colours by cv::LUT. Both on one thread, on 512^2, 1024^2 and 2048^2 images of CT-like
// values; the rate column is Mpixel/s.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "viewer/imagedata/ImageFilters.h"

namespace {

CArray2D<unsigned short> Slice(int side) {
  CArray2D<unsigned short> image(0, side - 1, 0, side - 1);
  std::mt19937 rng(11);
  std::normal_distribution<double> dist(20000, 9000);
  for (long long i = 0; i < image.m_llCount; ++i) {
    const double v = dist(rng);
    image.m_ptData[i] = static_cast<unsigned short>(v < 0 ? 0 : v > 65535 ? 65535 : v);
  }
  return image;
}

// Window 1000 .. 5000 data levels over the grey range, overflow shown.
void SetWindow(CImageFilters& chain) {
  chain.m_densityConversion.SetWindowWidth(4000);
  chain.m_densityConversion.SetWindowLevel(3000);
  chain.m_densityConversion.bShowOverflow = true;
}

void Rate(benchmark::State& state, int side) {
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(side) * side * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void Ours(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const CArray2D<unsigned short> input = Slice(side);
  CImageFilters chain(FALSE);
  SetWindow(chain);
  CArray2D<RGBQUAD> output;
  for (auto _ : state) {
    chain.Apply16BitLUT(input, output);
    benchmark::DoNotOptimize(output.m_ptData);
  }
  Rate(state, side);
}

void OpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  const int side = static_cast<int>(state.range(0));
  CArray2D<unsigned short> input = Slice(side);
  cv::Mat src(side, side, CV_16UC1, input.m_ptData), grey, bgra, out;
  // Data level v * 7999 / 65535, then the line over 1000 .. 5000: one scale and offset to 8 bits.
  const double alpha = 7999.0 / 65535.0 * 255.0 / 4000.0, beta = -1000.0 * 255.0 / 4000.0;
  cv::Mat lut(1, 256, CV_8UC4);
  for (int g = 0; g < 256; ++g) lut.at<cv::Vec4b>(g) = g == 255 ? cv::Vec4b(255, 170, 255, 255) : cv::Vec4b(g, g, g, 255);
  for (auto _ : state) {
    src.convertTo(grey, CV_8U, alpha, beta);
    cv::cvtColor(grey, bgra, cv::COLOR_GRAY2BGRA);
    cv::LUT(bgra, lut, out);
    benchmark::DoNotOptimize(out.data);
  }
  Rate(state, side);
}

}  // namespace

BENCHMARK(Ours)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenCV)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
