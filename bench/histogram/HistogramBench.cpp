// The histogram control's drawing of a volume histogram (column values from the cumulative table,
// the density image with bars, window and grid) at widths 256, 1024 and 4096 and a height of 200,
// beside OpenCV resizing the 8000 level counts to the same width with INTER_AREA (the mean count
// per column, the part of the work both share). One thread; the goal is under 16 ms at 1024.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "rendering/voi/VolumeOfInterest.h"
#include "viewer/histogram/DensityConversion.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/model/HounsfieldUnits.h"
#include "viewer/panels/HistogramDocument.h"
#include "viewer/panels/HistogramWnd.h"

namespace {

// Both benchmarks start from the same 8000 pseudo-random level counts, rebuilt from a fixed seed.
// One side turns them into running totals, stores these in the object behind VolumeHistogram() and
// has a real window, attached to a stub document, draw them; the other keeps them as a one-row
// float image. Filling the histogram and creating the window happen before the timed loops. The
// window needs a live QApplication, so main builds one before it runs the benchmarks.
constexpr int kHeight = 200;

std::vector<double> Counts() {
  std::mt19937 rng(5);
  std::gamma_distribution<double> dist(2.0, 900.0);
  std::vector<double> counts(8000);
  // Rounding down leaves whole counts, so the later cast to an integer loses nothing.
  for (double& c : counts) c = std::floor(dist(rng));
  return counts;
}

void LoadHistogram(const std::vector<double>& counts) {
  std::vector<std::uint64_t> table(counts.size());
  std::uint64_t sum = 0;
  // Each entry holds the total up to and including its level: counts 3, 0, 5 become 3, 3, 8.
  for (std::size_t i = 0; i < counts.size(); ++i) table[i] = sum += static_cast<std::uint64_t>(counts[i]);
  // The second argument is the table's size in bytes, 8000 entries x 8 = 64000; the last two are
  // the first and last level.
  VolumeHistogram().SetCounts(table.data(), static_cast<int>(table.size() * 8), 0, 7999);
}

// The least document the window can be attached to: the getters hand out fixed state and the
// setters do nothing, so no call from the window changes the document through them. Colours and
// opacities hold one zero entry for each of the 8000 levels.
class CBenchDocument : public IHistogramDocument {
 public:
  CBenchDocument() : m_colors(8000, 0), m_opacities(8000, 0.0) {
    m_hu.dIntercept = -1000;
    m_chain.m_densityConversion.SetWindowWidth(1500);
    m_chain.m_densityConversion.SetWindowLevel(2500);
  }
  CImageFilters* GetCurrentImageFilters() override { return &m_chain; }
  const CHounsfieldUnits& GetHounsfieldUnits() const override { return m_hu; }
  int GetHistogramAxis() const override { return 0; }
  void SetHistogramAxis(int) override {}
  BOOL IsVolumeLoaded() const override { return TRUE; }
  const std::vector<std::uint32_t>& GetVOIColors() const override { return m_colors; }
  const std::vector<double>& GetVOIOpacities() const override { return m_opacities; }
  CMultiVOI& GetVOIs() override { return m_vois; }
  double GetWindowWidthStep() const override { return 1; }
  double GetWindowLevelStep() const override { return 1; }
  void SetInteractiveAdjustment(BOOL) override {}
  int GetVolumeDisplayType() const override { return 0; }
  void ApplyVOILut(BOOL, BOOL) override {}
  void UpdateAllViews(LPARAM) override {}
  void SetModifiedFlag(BOOL) override {}
  void AutoAdjustContrast(CDensityConversion*) override {}
  CCmdTarget* GetMainWnd() const override { return nullptr; }
  CVOI2 MakeDefaultVOI() const override { return CVOI2(); }
  void AddFilterPreset(BOOL, BOOL, CWnd*) override {}

 private:
  CImageFilters m_chain;
  CHounsfieldUnits m_hu;
  std::vector<std::uint32_t> m_colors;
  std::vector<double> m_opacities;
  CMultiVOI m_vois;
};

void Ours(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  LoadHistogram(Counts());
  // Declared before the window, which is given its address, so the document is destroyed after it.
  CBenchDocument doc;
  CHistogramWnd wnd;
  wnd.AttachDocument(&doc);
  wnd.Create(nullptr, RECT{0, 0, width, kHeight + 40}, 1067, false);
  RECT rc;
  // The area to draw is asked of the window, which is 40 taller than kHeight.
  wnd.GetItemRect(&rc);
  CArray1D<float> values;
  for (auto _ : state) {
    wnd.ResetScale(FALSE);  // the scale is found again each time
    wnd.RenderDensityImage(rc, 0);
    benchmark::DoNotOptimize(wnd.GetImage().m_ptData);
  }
  wnd.DestroyWindow();
}

void OpenCVAreaResize(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const std::vector<double> counts = Counts();
  cv::Mat source(1, 8000, CV_32F);
  for (int i = 0; i < 8000; ++i) source.at<float>(0, i) = static_cast<float>(counts[static_cast<std::size_t>(i)]);
  cv::Mat columns;
  for (auto _ : state) {
    // With INTER_AREA a column averages the levels it covers: 8000 / 1024, about 7.8 levels, at
    // width 1024, and 31.25 at 256.
    cv::resize(source, columns, cv::Size(width, 1), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(columns.data);
  }
}

}  // namespace

BENCHMARK(Ours)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCVAreaResize)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
  // before that; no display is then needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
