// The exported-data viewer's reduced copies (the drag pictures and thumbnails): a 1024^2 picture
// of random colours reduced to 256^2 by the fractional-coverage box filter of ResampleImage24,
// beside OpenCV's cv::resize with INTER_AREA on the same BGR bytes and Qt's smooth QImage::scaled.
// One thread.
#include <benchmark/benchmark.h>

#include <QImage>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "packageviewer/model/BitmapFiles.h"

namespace {

constexpr int kSource = 1024, kTarget = 256;

const QImage& Picture() {
  static const QImage picture = [] {
    QImage image(kSource, kSource, QImage::Format_RGB32);
    std::mt19937 random(93);
    for (int y = 0; y < kSource; ++y)
      for (int x = 0; x < kSource; ++x) image.setPixel(x, y, 0xFF000000u | (random() & 0xFFFFFF));
    return image;
  }();
  return picture;
}

void BM_ResampleImage24(benchmark::State& state) {
  pellar::IMAGE24 source, reduced;
  pellar::BitmapToImage24(Picture(), source);
  for (auto _ : state) {
    if (!pellar::ResampleImage24(source, reduced, kTarget, kTarget)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(reduced.pixels.data());
  }
}

void BM_OpenCvResizeArea(benchmark::State& state) {
  pellar::IMAGE24 source;
  pellar::BitmapToImage24(Picture(), source);
  const cv::Mat in(kSource, kSource, CV_8UC3, source.pixels.data(), source.stride);
  cv::Mat out;
  cv::setNumThreads(1);
  for (auto _ : state) {
    cv::resize(in, out, cv::Size(kTarget, kTarget), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(out.data);
  }
}

void BM_QImageScaledSmooth(benchmark::State& state) {
  const QImage& picture = Picture();
  for (auto _ : state) {
    QImage out = picture.scaled(kTarget, kTarget, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(out.constBits());
  }
}

}  // namespace

BENCHMARK(BM_ResampleImage24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvResizeArea)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImageScaledSmooth)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
