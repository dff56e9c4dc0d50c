// The airway slice view's presentation image beside OpenCV.
//
// Ours: CAirwayYView::MakePresentationImage on its Y window (offscreen, hidden): the slice through
// the view's filter chain (Apply16BitLUT: data level, window line, grey to BGRA) and every marked
// pixel blended 70 % with 30 % of the document's 200-level marking table, then the window's bitmap
// rebuilt. About a third of the pixels are marked, as in an airway slice close to the pharynx.
// OpenCV: the same road in its steps: the 16-bit slice scaled to 8 bits through the window
// (convertTo), grey to BGRA (cvtColor), the marks to table colours (cv::LUT), the blend
// (cv::addWeighted) copied in where marked (copyTo with the mask).
// One thread on both sides; the rate column is Mpixel/s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "viewer/airway/AirwaySliceView.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"

namespace {

struct Input {
  CArray2D<unsigned short> slice;
  CArray2D<unsigned char> marks;
};

Input MakeInput(int side) {
  Input in{CArray2D<unsigned short>(0, side - 1, 0, side - 1), CArray2D<unsigned char>(0, side - 1, 0, side - 1)};
  std::mt19937 rng(5);
  std::normal_distribution<double> dist(20000, 9000);
  for (long long i = 0; i < in.slice.m_llCount; ++i) {
    const double v = dist(rng);
    in.slice.m_ptData[i] = static_cast<unsigned short>(v < 0 ? 0 : v > 65535 ? 65535 : v);
  }
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int dx = x - side / 2, dy = y - side / 2;
      in.marks(x, y) = dx * dx + dy * dy < side * side / 10 ? static_cast<unsigned char>(1 + (x * 199) / side) : 0;
    }
  return in;
}

void Rate(benchmark::State& state, int side) {
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(side) * side * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void Ours(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const Input in = MakeInput(side);
  CVolumeInfo info;
  info.m_dXLen = info.m_dYLen = info.m_dZLen = side;
  info.m_dVoxelSizeX = info.m_dVoxelSizeY = info.m_dVoxelSizeZ = 0.25;
  ViewerGlobals().SetVolume(info, 1);
  CSellanDoc doc;
  doc.m_bVolumeLoaded = TRUE;
  CAirwayYView view;
  doc.AddView(&view);
  view.Create(nullptr, CRect(0, 0, side, side), 0, false);
  view.OnInitialUpdate();
  view.OnUpdate(nullptr, 0x10004000, nullptr);
  CPosBitmapWnd* pWnd = view.m_pWndY;
  C3DSlicePlane plane;
  plane.fWidthVx = plane.fHeightVx = side, plane.fMMPerVoxel = 0.25;
  plane.vectNormal = C3DVectorD(0, -1, 0), plane.vectVertical = C3DVectorD(0, 0, 1);
  pWnd->AddRawImage(plane, in.slice, &in.marks);
  for (auto _ : state) {
    view.MakePresentationImage(pWnd);
    benchmark::DoNotOptimize(pWnd->m_a2dRGBImage.m_ptData);
  }
  doc.RemoveView(&view);
  Rate(state, side);
}

void OpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  const int side = static_cast<int>(state.range(0));
  Input in = MakeInput(side);
  cv::Mat src(side, side, CV_16UC1, in.slice.m_ptData), marks(side, side, CV_8UC1, in.marks.m_ptData);
  cv::Mat grey, bgra, colours, blended, mask;
  const double alpha = 7999.0 / 65535.0 * 255.0 / 4000.0, beta = -1000.0 * 255.0 / 4000.0;
  CSellanDoc doc;
  std::vector<RGBQUAD> table;
  MarkingColourTable(doc, table);
  cv::Mat lut(1, 256, CV_8UC4);
  for (int m = 0; m < 256; ++m)
    lut.at<cv::Vec4b>(m) = cv::Vec4b(table[std::size_t(m)].rgbBlue, table[std::size_t(m)].rgbGreen,
                                     table[std::size_t(m)].rgbRed, 0);
  cv::Mat marks4;
  for (auto _ : state) {
    src.convertTo(grey, CV_8U, alpha, beta);
    cv::cvtColor(grey, bgra, cv::COLOR_GRAY2BGRA);
    cv::cvtColor(marks, marks4, cv::COLOR_GRAY2BGRA);
    cv::LUT(marks4, lut, colours);
    cv::addWeighted(bgra, 0.7, colours, 0.3, 0, blended);
    cv::compare(marks, 0, mask, cv::CMP_NE);
    blended.copyTo(bgra, mask);
    benchmark::DoNotOptimize(bgra.data);
  }
  Rate(state, side);
}

}  // namespace

BENCHMARK(Ours)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenCV)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
