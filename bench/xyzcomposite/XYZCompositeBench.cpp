// The XYZ layout picture of four 512 x 512 windows beside OpenCV.
//
// Ours ("Composite_Ours"): an XYZ view on an offscreen display whose three slice windows hold
// 512 x 512 slices (a CT-like gradient with rings) and whose 3D window holds a 512 x 512 colour
// image; one iteration is GetXYZViewHBITMAP: each window drawn into a memory picture at its
// unbinned size (display conversion, overlays) and drawn scaled into its fitted quadrant rectangle
// of the 1024 x 1024 composite.
// OpenCV ("Composite_OpenCv"): four 512 x 512 BGRA pictures resized (cv::resize, bilinear) into the
// same quadrant rectangles of one 1024 x 1024 picture. The peer does only the scaling; ours also
// draws each window.
// Threads: the OpenMP default on both sides (OpenCV's own pool for cv::resize).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchCommon.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/xyz/XYZView.h"

namespace {

constexpr int kSize = 512;

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_xyzcomposite";
  static char* argv[] = {name, nullptr};
  static QApplication* pApp = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *pApp;
}

unsigned short Level(int x, int y) {
  const double r = std::hypot(x - kSize / 2.0, y - kSize / 2.0);
  return static_cast<unsigned short>(1000 + 3000 * (0.5 + 0.5 * std::sin(r / 9.0)) + 4 * x);
}

struct XYZSetup {
  XYZSetup() {
    App();
    CVolumeInfo info;
    info.m_dXLen = info.m_dYLen = info.m_dZLen = kSize;
    info.m_dVoxelSizeX = info.m_dVoxelSizeY = info.m_dVoxelSizeZ = 0.25;
    ViewerGlobals().SetVolume(info, 1);
    doc.m_bVolumeLoaded = TRUE;
    doc.AddView(&view);
    view.Create(nullptr, CRect(0, 0, 1030, 1030), 0, true);
    view.OnInitialUpdate();
    view.OnUpdate(nullptr, 0x10000000 | 0x4000, nullptr);
    CArray2D<unsigned short> slice(0, kSize - 1, 0, kSize - 1);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) slice(x, y) = Level(x, y);
    C3DSlicePlane plane;
    plane.fWidthVx = plane.fHeightVx = kSize, plane.fMMPerVoxel = 0.25;
    plane.vectNormal = C3DVectorD(0, 0, 1), plane.vectVertical = C3DVectorD(0, 1, 0);
    for (const wchar_t* suffix : {L".ViewU", L".ViewF", L".ViewR"})
      doc.OnSliceRendered(plane, slice, nullptr, view.GetViewIdText() + suffix);
    CArray2D<RGBQUAD> rgba(0, kSize - 1, 0, kSize - 1);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const auto v = static_cast<BYTE>(Level(x, y) / 32);
        rgba(x, y) = RGBQUAD{v, static_cast<BYTE>(255 - v), static_cast<BYTE>(x / 2), 0};
      }
    doc.OnRavoRendered(plane, rgba, view.GetViewIdText() + L".ViewRavo");
  }
  ~XYZSetup() { doc.RemoveView(&view); }
  CSellanDoc doc;
  CXYZView view;
};

void Composite_Ours(benchmark::State& state) {
  XYZSetup setup;
  for (auto _ : state) {
    QImage composite = setup.view.GetXYZViewHBITMAP();
    benchmark::DoNotOptimize(composite.constBits());
  }
}
BENCHMARK(Composite_Ours)->Apply(benchcommon::Timing);

void Composite_OpenCv(benchmark::State& state) {
  std::vector<cv::Mat> pictures;
  for (int i = 0; i < 4; ++i) {
    cv::Mat m(kSize, kSize, CV_8UC4);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) m.at<cv::Vec4b>(y, x) = cv::Vec4b(Level(x, y) / 32, i * 60, x / 2, 255);
    pictures.push_back(m);
  }
  cv::Mat composite(2 * kSize, 2 * kSize, CV_8UC4);
  // The fitted quadrants of square pictures in square quadrants: the quadrants themselves.
  const cv::Rect quadrants[] = {{0, 0, kSize, kSize}, {kSize, 0, kSize, kSize}, {0, kSize, kSize, kSize},
                                {kSize, kSize, kSize, kSize}};
  for (auto _ : state) {
    composite.setTo(cv::Scalar(0, 0, 0, 255));
    for (int i = 0; i < 4; ++i) {
      cv::Mat target = composite(quadrants[i]);
      cv::resize(pictures[static_cast<std::size_t>(i)], target, target.size(), 0, 0, cv::INTER_LINEAR);
    }
    benchmark::DoNotOptimize(composite.data);
  }
}
BENCHMARK(Composite_OpenCv)->Apply(benchcommon::Timing);

}  // namespace

BENCHMARK_MAIN();
