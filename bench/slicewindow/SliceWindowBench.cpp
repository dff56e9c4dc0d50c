// A slice window showing a new slice: the 512^2 slice copied into the display, handed to the
// parent, which applies a grey look-up table and a 3x3 sharpening kernel to it (as the main view
// filters it), then the window repainted at 1024^2 (smooth enlargement). Beside it OpenCV doing
// the same steps: copy, cv::LUT, cv::filter2D and cv::resize (bilinear). One thread; the goal is
// under 10 ms per slice.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "packageviewer/windows/BitmapWnd.h"
#include "packageviewer/windows/PellarMessages.h"

namespace {

constexpr int kSide = 512;
constexpr int kWindow = 1024;

std::uint8_t Lut(int g) { return static_cast<std::uint8_t>(std::min(255, g * 3 / 2)); }

QImage Slice(int slice) {
  QImage image(kSide, kSide, QImage::Format_RGB32);
  std::mt19937 rng(static_cast<unsigned>(slice));
  std::uniform_int_distribution<int> grey(0, 200);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int g = grey(rng);
      image.setPixel(x, y, qRgb(g, g, g));
    }
  return image;
}

// The parent: LUT and sharpening of the image handed over, per channel.
class CFilterParent : public CWnd {
 public:
  const UINT m_nApply = RegisterWindowMessageW(pellar::kApplyFiltersText);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != m_nApply) return CWnd::WindowProc(message, wParam, lParam);
    QImage& image = *reinterpret_cast<QImage*>(lParam);
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<std::uint8_t*>(image.scanLine(y));
      for (int i = 0; i < w * 4; ++i) row[i] = Lut(row[i]);
    }
    m_copy = image.copy();
    for (int y = 1; y + 1 < h; ++y) {
      const auto* up = m_copy.constScanLine(y - 1);
      const auto* mid = m_copy.constScanLine(y);
      const auto* down = m_copy.constScanLine(y + 1);
      auto* out = image.scanLine(y);
      for (int i = 4; i < (w - 1) * 4; ++i) {
        const int v = 9 * mid[i] - up[i - 4] - up[i] - up[i + 4] - mid[i - 4] - mid[i + 4] - down[i - 4] - down[i] -
                      down[i + 4];
        out[i] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      }
    }
    return 1;
  }
  QImage m_copy;
};

void Rate(benchmark::State& state) {
  state.counters["slices/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void Ours(benchmark::State& state) {
  CFilterParent parent;
  parent.Create(nullptr, RECT{0, 0, kWindow + 40, kWindow + 40});
  pellar::CBitmapWnd wnd(0, 0);
  wnd.Create(&parent, RECT{0, 0, kWindow, kWindow}, 0);
  wnd.SetSliceCount(2);
  wnd.SetSlice(0, Slice(0), L"a.bmp");
  wnd.SetSlice(1, Slice(1), L"b.bmp");
  wnd.InitSize(0);
  wnd.m_nWidthVx = wnd.m_nHeightVx = kSide;
  wnd.SetWindowSize(kWindow, kWindow);
  int i = 0;
  for (auto _ : state) {
    wnd.SetCurrentSlice(i++ & 1);
    wnd.UpdateWindow();
    benchmark::DoNotOptimize(wnd.BackingImage().constBits());
  }
  Rate(state);
}

void OpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  const QImage slices[2] = {Slice(0), Slice(1)};
  cv::Mat lut(1, 256, CV_8U);
  for (int g = 0; g < 256; ++g) lut.at<std::uint8_t>(g) = Lut(g);
  const cv::Mat kernel = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 9, -1, -1, -1, -1);
  cv::Mat copy, mapped, filtered, shown;
  int i = 0;
  for (auto _ : state) {
    const QImage& s = slices[i++ & 1];
    cv::Mat(kSide, kSide, CV_8UC4, const_cast<uchar*>(s.constBits()), static_cast<size_t>(s.bytesPerLine())).copyTo(copy);
    cv::LUT(copy, lut, mapped);
    cv::filter2D(mapped, filtered, -1, kernel);
    cv::resize(filtered, shown, cv::Size(kWindow, kWindow), 0, 0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(shown.data);
  }
  Rate(state);
}

}  // namespace

BENCHMARK(Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCV)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
