// The filter library beside OpenCV, both on one thread (our filters start none): the 3 x 3 median
// (MedianFilter3x3 through the dispatch's array copy, as "Median" runs) beside cv::medianBlur;
// the rapid sharpening (2 x image - floor of the box mean, in place) beside 2 x image - cv::blur
// (a box of the same side, saturated); both on 8- and 16-bit images of 512^2, 1024^2 and 2048^2.
// The 16-bit gamma table (curve in double, float, rounded) beside cv::pow on a 65536 float ramp
// scaled back to 16 bits.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "filters/QuillonApp.h"

namespace {

template <class T>
std::vector<T> Image(int side) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> dist(0, sizeof(T) == 1 ? 255 : 4095);
  std::vector<T> v(static_cast<std::size_t>(side) * side);
  for (T& p : v) p = static_cast<T>(dist(rng));
  return v;
}

template <class T>
constexpr int CvType() {
  return sizeof(T) == 1 ? CV_8UC1 : CV_16UC1;
}

template <class T>
void OursMedian(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  std::vector<T> image = Image<T>(side);
  CQuillonApp app;
  const int bits = sizeof(T) == 1 ? 8 : 16;
  for (auto _ : state) {
    if constexpr (sizeof(T) == 1)
      app.FilterFor8bit(side, side, side, image.data(), L"Median");
    else
      app.FilterFor16bit(side, side, image.data(), L"Median");
    benchmark::DoNotOptimize(image.data());
  }
  state.counters["bits"] = bits;
}

template <class T>
void CvMedian(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  std::vector<T> image = Image<T>(side);
  cv::Mat src(side, side, CvType<T>(), image.data()), dst;
  for (auto _ : state) {
    cv::medianBlur(src, dst, 3);
    benchmark::DoNotOptimize(dst.data);
  }
}

template <class T>
void OursSharp(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int level = static_cast<int>(state.range(1));
  const std::vector<T> input = Image<T>(side);
  std::vector<T> image = input;
  for (auto _ : state) {
    CQuillonApp::RapidSharp(side, side, sizeof(T) == 1 ? 8 : 16, image.data(), level);
    benchmark::DoNotOptimize(image.data());
  }
}

template <class T>
void CvSharp(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int g = 2 * ((static_cast<int>(state.range(1)) - 1) / 2) + 1;
  std::vector<T> image = Image<T>(side);
  cv::Mat src(side, side, CvType<T>(), image.data()), blurred, dst;
  for (auto _ : state) {
    cv::blur(src, blurred, cv::Size(g, g));
    cv::addWeighted(src, 2.0, blurred, -1.0, 0.0, dst);
    benchmark::DoNotOptimize(dst.data);
  }
}

void OursGamma16(benchmark::State& state) {
  std::vector<unsigned short> table(65536);
  CQuillonApp app;
  for (auto _ : state) {
    app.GammaFor16bit(table.data(), L"Gamma=0.50");
    benchmark::DoNotOptimize(table.data());
  }
}

void CvPowGamma16(benchmark::State& state) {
  cv::Mat ramp(1, 65536, CV_32FC1), curve, table;
  for (int i = 0; i < 65536; ++i) ramp.at<float>(0, i) = static_cast<float>(i / 65535.0);
  for (auto _ : state) {
    cv::pow(ramp, 0.5, curve);
    curve.convertTo(table, CV_16UC1, 65535.0);
    benchmark::DoNotOptimize(table.data);
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int side : {512, 1024, 2048}) b->Arg(side);
  b->Unit(benchmark::kMillisecond);
}

void SharpSizes(benchmark::internal::Benchmark* b) {
  for (int side : {512, 1024, 2048})
    for (int level : {3, 9}) b->Args({side, level});
  b->Unit(benchmark::kMillisecond);
}

const bool kOneThread = [] {
  cv::setNumThreads(1);
  return true;
}();

}  // namespace

BENCHMARK(OursMedian<unsigned char>)->Apply(Sizes);
BENCHMARK(CvMedian<unsigned char>)->Apply(Sizes);
BENCHMARK(OursMedian<unsigned short>)->Apply(Sizes);
BENCHMARK(CvMedian<unsigned short>)->Apply(Sizes);
BENCHMARK(OursSharp<unsigned char>)->Apply(SharpSizes);
BENCHMARK(CvSharp<unsigned char>)->Apply(SharpSizes);
BENCHMARK(OursSharp<unsigned short>)->Apply(SharpSizes);
BENCHMARK(CvSharp<unsigned short>)->Apply(SharpSizes);
BENCHMARK(OursGamma16)->Unit(benchmark::kMicrosecond);
BENCHMARK(CvPowGamma16)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
