// A window/level drag step of an image window, from the mouse move to the repainted picture: the
// right-button move in the select tool changes the document's window (AdjustWindowLevelByDrag),
// the chain makes the display image of the 16-bit slice (Apply16BitLUT), the window takes the new
// image and draws its picture with 20 length lines at 1024 x 1024. OpenCV does the same road in its
// own steps: the slice through the window to 8 bits, grey to BGRA, the same 20 polylines. The goal
// for ours is under 5 ms a step.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/windows/BitmapWnd.h"

namespace {

constexpr int kSide = 1024;
constexpr int kAnnotations = 20;

CArray2D<unsigned short> Slice() {
  CArray2D<unsigned short> image(0, kSide - 1, 0, kSide - 1);
  std::mt19937 rng(5);
  std::normal_distribution<double> dist(20000, 9000);
  for (long long i = 0; i < image.m_llCount; ++i) {
    const double v = dist(rng);
    image.m_ptData[i] = static_cast<unsigned short>(v < 0 ? 0 : v > 65535 ? 65535 : v);
  }
  return image;
}

// The document's current chain: a window change makes the window's display image again.
class CChainFilters : public IDocumentImageFilters {
 public:
  CImageFilters chain{FALSE};
  CBitmapWnd* pWnd = nullptr;
  bool GetCurrentWindow(CDensityWindow& w) const override {
    w.iLowerDataLimit = 0, w.iUpperDataLimit = 7999;
    w.iWindowWidth = chain.m_densityConversion.GetWindowWidth();
    w.iWindowLevelUnlimited = chain.m_densityConversion.GetWindowLevel();
    return true;
  }
  void SetCurrentWindowLevel(int iLevel) override { chain.m_densityConversion.SetWindowLevel(iLevel); }
  void SetCurrentWindowWidth(int iWidth) override { chain.m_densityConversion.SetWindowWidth(iWidth); }
  BOOL SelectByName(const std::wstring&, BOOL) override { return TRUE; }
  void NotifyViews(BOOL) override {
    chain.Apply16BitLUT(pWnd->m_a2dRawImage, pWnd->m_a2dRGBImage);
    pWnd->OnImageChanged();
  }
};

std::vector<std::pair<CPoint, CPoint>> Lines() {
  std::vector<std::pair<CPoint, CPoint>> lines;
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> pos(20, kSide - 20);
  for (int i = 0; i < kAnnotations; ++i) lines.push_back({CPoint(pos(rng), pos(rng)), CPoint(pos(rng), pos(rng))});
  return lines;
}

void Ours(benchmark::State& state) {
  ResetViewerGlobals();
  CSellanDoc doc;
  CChainFilters filters;
  filters.chain.m_densityConversion.SetWindowWidth(4000);
  filters.chain.m_densityConversion.SetWindowLevel(3000);
  doc.SetImageFilters(&filters);
  doc.m_iToolMode = 1;
  CBitmapWnd wnd(1, L"Bench", &doc);
  filters.pWnd = &wnd;
  C3DSlicePlane plane;
  plane.fWidthVx = kSide, plane.fHeightVx = kSide, plane.fMMPerVoxel = 0.2;
  plane.bHighResolution = FALSE;
  plane.vectNormal = C3DVectorD(0, 0, 1), plane.vectVertical = C3DVectorD(0, 1, 0);
  plane.vectCenter = C3DVectorD(kSide / 2.0, kSide / 2.0, 0);
  wnd.AddRawImage(plane, Slice(), nullptr);
  filters.chain.Apply16BitLUT(wnd.m_a2dRawImage, wnd.m_a2dRGBImage);
  wnd.m_dAspectRatio = 1.0;
  wnd.LayoutImage(kSide, kSide, TRUE);
  wnd.m_bStateApplied = TRUE;
  for (const auto& [a, b] : Lines()) {
    auto* pLine = new CLine2D(plane.vectNormal, plane.GetCenterMM(), L"", L"");
    pLine->AddPoint(wnd.ClientToVolume(a));
    pLine->AddPoint(wnd.ClientToVolume(b));
    pLine->CompleteShape();
    doc.m_annotations.AddObject(pLine, TRUE, FALSE);
  }
  // The drag is past its threshold: every move changes the window.
  doc.SetContextMenuArmed(FALSE);
  wnd.RButtonDownSelect(MK_RBUTTON, CPoint(500, 500));
  doc.SetContextMenuArmed(FALSE);
  int step = 0;
  QImage picture;
  for (auto _ : state) {
    const int dx = (step++ % 2) ? -7 : 7;
    wnd.OnMouseMove(MK_RBUTTON, CPoint(500 + dx, 500 + dx));
    picture = wnd.RenderToBitmap(CRect(0, 0, kSide, kSide), FALSE);
    benchmark::DoNotOptimize(picture.constBits());
  }
  wnd.RButtonUpSelect(0, CPoint(500, 500));
}

void OpenCV(benchmark::State& state) {
  cv::setNumThreads(0);
  CArray2D<unsigned short> input = Slice();
  cv::Mat src(kSide, kSide, CV_16UC1, input.m_ptData), grey, bgra;
  const auto lines = Lines();
  int step = 0;
  for (auto _ : state) {
    const double width = (step++ % 2) ? 4000 : 3900, level = 3000;
    const double alpha = 7999.0 / 65535.0 * 255.0 / width, beta = -(level - width / 2) * 255.0 / width;
    src.convertTo(grey, CV_8U, alpha, beta);
    cv::cvtColor(grey, bgra, cv::COLOR_GRAY2BGRA);
    for (const auto& [a, b] : lines)
      cv::line(bgra, cv::Point(a.x, a.y), cv::Point(b.x, b.y), cv::Scalar(0, 255, 255, 255), 1, cv::LINE_8);
    benchmark::DoNotOptimize(bgra.data);
  }
}

BENCHMARK(Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCV)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
