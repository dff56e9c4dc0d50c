// Pellar's main view on the demo phantom's export of 256 x 256 x 256 voxels fitted to a 1200 x 900
// view. One step of a cursor-line drag: the Z window reports the new X position and
// its moved line; the view shows the X slice at that position (copied, grey-mapped by the
// document), moves the Y window's twin line, tells the position overview, and the slice windows
// repaint (smooth enlargement). Beside it QImage::scaled (smooth) of the three slices to their
// windows' sizes, the redraw alone. One thread, offscreen; the goal is under 30 ms per step.
// The slice export: all 3 x 256 slices rendered by their windows (filter, annotations) and written
// as bitmap files by the export dialog's worker, beside cv::imwrite of the same renderings (made
// once beforehand) as BMP files.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "packageviewer/windows/BitmapWnd.h"
#include "packageviewer/windows/ExportFilesDialog.h"
#include "packageviewer/windows/PellarApp.h"
#include "packageviewer/windows/PellarMessages.h"
#include "packageviewer/windows/PellarView.h"
#include "platform/text/Text.h"
#include "platform/ui/widgets/FrameWnd.h"
#include "tools/demo/DemoExport.h"

namespace {

// The export and a registry folder of its own, made once in a temporary folder that goes at exit.
struct Session {
  Session() {
    char pattern[] = "/tmp/bench_pellarview_XXXXXX";
    const char* made = ::mkdtemp(pattern);
    root = made ? made : "/tmp/bench_pellarview";
    std::filesystem::create_directories(root + "/registry");
    ::setenv("HALVEX_REGISTRY_DIR", (root + "/registry").c_str(), 1);
    demo::PhantomOptions options;
    options.nx = options.ny = 256;
    options.nz = 256;
    options.voxel = 100.0 / 256;
    demo::WriteDemoExport(plat::FromUtf8(root + "/export"), options);
    app = std::make_unique<pellar::CPellarApp>(plat::FromUtf8(root + "/bin/Pellar"),
                                               std::vector<std::wstring>{plat::FromUtf8(root + "/export")});
    if (!app->InitInstance()) return;
    auto* frame = dynamic_cast<CFrameWnd*>(app->m_pMainWnd);
    view = frame ? dynamic_cast<pellar::CPellarView*>(frame->GetActiveView()) : nullptr;
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    if (frame) {
      frame->GetWidget()->showNormal();
      frame->GetWidget()->resize(1200, 900);
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  ~Session() {
    app.reset();
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }
  std::string root;
  std::unique_ptr<pellar::CPellarApp> app;
  pellar::CPellarView* view = nullptr;
};

Session& TheSession() {
  static Session session;
  return session;
}

void BM_CursorLineDragStep(benchmark::State& state) {
  Session& s = TheSession();
  if (!s.view) {
    state.SkipWithError("the viewer did not start");
    return;
  }
  const UINT mmPos = RegisterWindowMessageW(pellar::kUpdateMmPosText);
  const UINT moveLine = RegisterWindowMessageW(pellar::kMoveCursorLineText);
  pellar::CBitmapWnd* pZ = s.view->GetSliceWindow(0);
  RECT client;
  pZ->GetClientRect(&client);
  int x = 1;
  for (auto _ : state) {
    x = x % (client.right - 2) + 1;
    double mm = 0;
    pZ->PixelToMm(x, &mm, 1);
    s.view->SendMessage(mmPos, pellar::MmToMessageValue(mm), 1);
    pZ->SendMessage(moveLine, 1, x);
    s.view->SendMessage(moveLine, 1, x);
    QCoreApplication::processEvents();
  }
  state.counters["view_px"] = client.right;
}

void BM_QImageScaled(benchmark::State& state) {
  Session& s = TheSession();
  if (!s.view) {
    state.SkipWithError("the viewer did not start");
    return;
  }
  QImage slices[3];
  QSize sizes[3];
  for (int i = 0; i < 3; ++i) {
    pellar::CBitmapWnd* p = s.view->GetSliceWindow(i);
    slices[i] = *p->GetSlot(p->m_nCurrentSlice)->pImage;
    RECT rc;
    p->GetClientRect(&rc);
    sizes[i] = QSize(rc.right, rc.bottom);
  }
  for (auto _ : state)
    for (int i = 0; i < 3; ++i)
      benchmark::DoNotOptimize(slices[i].scaled(sizes[i], Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void BM_ExportSlices(benchmark::State& state) {
  Session& s = TheSession();
  if (!s.view) {
    state.SkipWithError("the viewer did not start");
    return;
  }
  const std::string folder = s.root + "/exported";
  std::filesystem::create_directories(folder);
  for (auto _ : state) {
    pellar::CExportFilesDialog dialog;
    dialog.m_strFolder = plat::FromUtf8(folder);
    for (int i = 0; i < 3; ++i) dialog.m_pWindows[i] = s.view->GetSliceWindow(i);
    dialog.DoModal();
  }
  state.counters["files"] = static_cast<double>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

void BM_OpenCvImwrite(benchmark::State& state) {
  Session& s = TheSession();
  if (!s.view) {
    state.SkipWithError("the viewer did not start");
    return;
  }
  std::vector<QImage> renderings;
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    pellar::CBitmapWnd* p = s.view->GetSliceWindow(i);
    for (int j = 0; j < p->GetSliceCount(); ++j) {
      renderings.push_back(p->GetSliceBitmap(j).convertToFormat(QImage::Format_RGB888));
      names.push_back(plat::ToUtf8(p->GetSliceName(j)));
    }
  }
  const std::string folder = s.root + "/opencv";
  std::filesystem::create_directories(folder);
  for (auto _ : state)
    for (std::size_t k = 0; k < renderings.size(); ++k) {
      const QImage& image = renderings[k];
      const cv::Mat mat(image.height(), image.width(), CV_8UC3, const_cast<uchar*>(image.constBits()),
                        static_cast<std::size_t>(image.bytesPerLine()));
      cv::imwrite(folder + "/" + names[k], mat);
    }
  state.counters["files"] = static_cast<double>(renderings.size());
}

BENCHMARK(BM_CursorLineDragStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSlices)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenCvImwrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QImageScaled)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qapp(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
