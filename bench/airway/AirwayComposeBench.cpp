// The airway window's composed picture beside OpenCV.
//
// Ours: CAirwayFrame::GetAirwayViewHBITMAP on a hidden offscreen frame whose views hold 512^2
// images: in the drawing layout the Z, Y and X slices, in the result layout the Z and X slices, the
// 512^2 volume rendering and the legend. Each window draws its picture at full size and the frame
// stretches it smoothly into its rectangle of the 1024^2 canvas (the legend is drawn at its size).
// OpenCV: the same pictures, already drawn, resized with bilinear interpolation (cv::resize) into
// the same rectangles of a black canvas (and the legend copied in). One thread on both sides; the
// rate column is composed Mpixel/s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <memory>
#include <vector>

#include "viewer/airway/AirwayFrame.h"
#include "viewer/airway/AirwayRavoView.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"

namespace {

constexpr int kSide = 512;

// Accepts the airway marking, so that the volume view makes its window.
class MarkingEngine : public IDocumentEngine {
 public:
  BOOL Initialize(CEngineDocument*) override { return TRUE; }
  BOOL FinalizeEngine() override { return TRUE; }
  BOOL ReleaseVolume() override { return TRUE; }
  BOOL LoadVolume(const std::wstring&, const std::wstring&, double, double, const std::wstring&) override { return TRUE; }
  void RequestCumulativeFrequencyTable() override {}
  void Shutdown() override {}
  BOOL MakeAirwayMarking(const C3DVectorD&, const C3DVectorD&, const C3DVectorD&, const C3DVectorD&,
                         const std::vector<C3DVectorD>&, int, double, double, BOOL) override {
    return TRUE;
  }
};

struct Scene {
  CSellanDoc doc;
  CAirwayFrame frame;
  explicit Scene(int nLayout) {
    CVolumeInfo info;
    info.m_dXLen = info.m_dYLen = info.m_dZLen = kSide;
    info.m_dVoxelSizeX = info.m_dVoxelSizeY = info.m_dVoxelSizeZ = 0.25;
    ViewerGlobals().SetVolume(info, 1);
    doc.m_bVolumeLoaded = TRUE;
    doc.SetEngine(std::make_unique<MarkingEngine>());
    doc.AddView(&frame);
    frame.Create(nullptr, CRect(0, 0, 1200, 1000), 0xE903, false);
    frame.OnInitialUpdate();
    frame.SetPaneLayout(nLayout);
    doc.MakeAirwayMarkingRavo({{-16, 0, 0}, {16, 0, 0}, {0, -12, 0}, {0, 12, 0}, {0, 0, 4}, {0, 0, 28}});
    doc.UpdateAllViews(nullptr, 0x10004000, nullptr);
    CArray2D<unsigned short> slice(0, kSide - 1, 0, kSide - 1);
    for (long long i = 0; i < slice.m_llCount; ++i) slice.m_ptData[i] = static_cast<unsigned short>((i * 37) % 40000);
    C3DSlicePlane plane;
    plane.fWidthVx = plane.fHeightVx = kSide, plane.fMMPerVoxel = 0.25;
    plane.vectNormal = C3DVectorD(0, -1, 0), plane.vectVertical = C3DVectorD(0, 0, 1);
    const std::pair<CAirwaySliceView*, const wchar_t*> slices[] = {
        {frame.m_pZView, L".ViewU"}, {frame.m_pYView, L".ViewF"}, {frame.m_pLeftXView, L".ViewR"}};
    for (const auto& [pView, suffix] : slices) doc.OnSliceRendered(plane, slice, nullptr, pView->GetViewIdText() + suffix);
    CArray2D<RGBQUAD> rgb(0, kSide - 1, 0, kSide - 1);
    for (long long i = 0; i < rgb.m_llCount; ++i) rgb.m_ptData[i] = RGBQUAD{BYTE(i), BYTE(i >> 3), 90, 0};
    plane.bHighResolution = TRUE;
    doc.OnRavoRendered(plane, rgb, frame.m_pRavoView->GetViewIdText() + L".ViewRavo");
  }
  ~Scene() { doc.RemoveView(&frame); }
};

void Ours(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  QImage picture = scene.frame.GetAirwayViewHBITMAP();
  if (picture.isNull()) {
    state.SkipWithError("no composed picture");
    return;
  }
  for (auto _ : state) {
    picture = scene.frame.GetAirwayViewHBITMAP();
    benchmark::DoNotOptimize(picture.constBits());
  }
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(picture.width()) * picture.height() * 1e-6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void OpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  const bool bResult = state.range(0) == 2;
  const int W = 2 * kSide, H = 2 * kSide;
  std::vector<cv::Mat> pictures;
  for (int i = 0; i < 3; ++i) pictures.emplace_back(kSide, kSide, CV_8UC4, cv::Scalar(30 * i, 90, 200, 255));
  cv::Mat legend(H, W / 10, CV_8UC4, cv::Scalar(40, 80, 160, 255));
  // Target rectangles as the frame places them.
  std::vector<cv::Rect> targets;
  if (bResult)
    targets = {{0, H / 2, W / 2, H / 2}, {0, 0, W / 2, H / 2}, {W / 2, H / 4, W / 2, H / 2}};
  else
    targets = {{0, 0, W / 2, H / 2}, {0, H / 2, W / 2, H / 2}, {W / 2, H / 4, W / 2, H / 2}};
  const int width = bResult ? W + W / 10 : W;
  cv::Mat canvas;
  for (auto _ : state) {
    canvas.create(H, width, CV_8UC4);
    canvas.setTo(cv::Scalar(0, 0, 0, 255));
    for (std::size_t i = 0; i < targets.size(); ++i) {
      cv::Mat target = canvas(targets[i]);
      cv::resize(pictures[i], target, target.size(), 0, 0, cv::INTER_LINEAR);
    }
    if (bResult) legend.copyTo(canvas(cv::Rect(W, 0, W / 10, H)));
    benchmark::DoNotOptimize(canvas.data);
  }
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(width) * H * 1e-6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(Ours)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCV)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
