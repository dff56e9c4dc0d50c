// The cross-section view on the demo task (the dental phantom as the README's run command makes
// it, 400 x 400 x 300 voxels of 0.25 mm) through the real rendering library, libRavoE.so beside the
// program.
//
// "Grid30": one REGENERATE | RENDER | XSECTION hint from the render requests of 30 cross-sections
// (30 x 40 mm, full resolution, 1 mm slab across the lower arch) to the last window drawn: the
// images come back through the engine's event queue and the Qt event loop, are converted for
// display, laid out as a grid, and every window is painted. Goal: under 1 s on 8 cores.
//
// "Windows/N": N cross-section windows made, given an image each (no engine) and laid out, then
// deleted: time, the resident size with the windows alive ("rss_mb") and the heap they hold
// ("heap_mb") for 10 and 100 windows.
//
// Threads: the library uses the OpenMP default when the program starts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <malloc.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchCommon.h"
#include "DemoEngine.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/slices/CrossSectionView.h"

namespace {

const std::wstring kMainCurve = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";

// The application of main, which outlives every benchmark (Qt must not be torn down at exit).
QApplication* g_pApp = nullptr;

QApplication& App() { return *g_pApp; }

std::filesystem::path TempRoot() { return benchcommon::BenchTempRoot("xsec"); }

double ResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    std::getline(status, key);
  }
  return 0;
}

// The view that asks the library for its planes.
class CEngineView : public CCrossSectionView {
 public:
  BOOL RequestRender(const C3DSlicePlane& plane, const wchar_t* lpszSender) override {
    return pEngine ? pEngine->RenderSlice(plane, lpszSender, TRUE, nullptr) : FALSE;
  }
  CRenderingEngine* pEngine = nullptr;
};

// The document, its main curve with n planes across the lower arch, and a shown view of cx x cy.
struct CViewSetup {
  CSellanDoc doc;
  std::unique_ptr<CEngineView> view = std::make_unique<CEngineView>();

  CViewSetup(int n, int cx, int cy) {
    ViewerGlobals().dVoxelsPerMM = 4.0;
    CCrossSectionImageData* pData = doc.GetCrossSectionImageData(kMainCurve);
    pData->SetWidthMM(30);
    pData->SetHeightMM(40);
    pData->SetThickness(1.0);
    CCurveData* pCurve = doc.GetCurveData(kMainCurve);
    pCurve->m_bMainArch = TRUE;
    pCurve->m_arrCrossSections.assign(static_cast<std::size_t>(n), C3DSlicePlane());
    for (int i = 0; i < n; ++i) {
      // Along the front of the arch, 1 mm apart, normals along the arch.
      C3DSlicePlane& p = pCurve->m_arrCrossSections[static_cast<std::size_t>(i)];
      p.SetDefault();
      p.vectNormal = C3DVectorD(1, 0, 0);
      p.vectVertical = C3DVectorD(0, 0, 1);
      p.vectCenter = C3DVectorD(140 + 4.0 * i, 110, 110);
    }
    pCurve->m_bCalculated = TRUE;
    view->SetDocument(&doc);
    view->Create(nullptr, CRect(0, 0, cx, cy));
    doc.AddView(view.get());
    view->OnInitialUpdate();
  }
  ~CViewSetup() { view.reset(); }
};

using benchcommon::CLoadedEngine;
using benchcommon::PumpUntil;

// The library with the demo task loaded, once per program; every rendered slice goes to the view.
std::unique_ptr<CLoadedEngine> g_pEngine;

CLoadedEngine& Engine() {
  if (!g_pEngine) {
    g_pEngine = std::make_unique<CLoadedEngine>(TempRoot() / "demo");
    g_pEngine->doc.bOwnIdOnly = false;
  }
  return *g_pEngine;
}

// Heap in use (bytes), allocated blocks and mapped chunks.
double HeapMB() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void Grid30(benchmark::State& state) {
  App();
  CLoadedEngine& loaded = Engine();
  if (!loaded.bReady) {
    state.SkipWithError("the demo task did not load in libRavoE.so");
    return;
  }
  CViewSetup setup(30, 1200, 900);
  setup.view->pEngine = loaded.engine.get();
  loaded.doc.pView = setup.view.get();
  for (auto _ : state) {
    setup.view->OnUpdate(nullptr, 0x20081, nullptr);
    if (!PumpUntil([&] { return !setup.doc.isRenderingCrossSections; }, std::chrono::seconds(60))) {
      state.SkipWithError("the images did not all arrive");
      break;
    }
    for (int i = 0; i < setup.view->GetWindowCount(); ++i) setup.view->GetWindow(i)->GetWidget()->repaint();
  }
  loaded.doc.pView = nullptr;
  state.counters["windows"] = setup.view->GetWindowCount();
  state.counters["threads"] = benchcommon::Threads();
}

void Windows(benchmark::State& state) {
  App();
  const int n = static_cast<int>(state.range(0));
  double grown = 0, heap = 0;
  for (auto _ : state) {
    const double heapBefore = HeapMB();
    {
      CViewSetup setup(n, 1200, 900);
      setup.view->OnUpdate(nullptr, 0x20081, nullptr);
      CArray2D<unsigned short> image(0, 119, 0, 159);
      for (long long k = 0; k < image.m_llCount; ++k) image.m_ptData[k] = static_cast<unsigned short>(k * 37);
      for (int i = 0; i < n; ++i) {
        C3DSlicePlane plane = setup.doc.GetCurveData(kMainCurve)->m_arrCrossSections[static_cast<std::size_t>(i)];
        plane.fMMPerVoxel = 0.25;
        plane.bHighResolution = TRUE;
        setup.view->AddRawData(plane, image, nullptr, setup.view->GetViewIdText() + L"." + std::to_wstring(i));
      }
      setup.view->RecalcLayout();
      QCoreApplication::processEvents();
      grown = ResidentMB();
      heap = HeapMB() - heapBefore;
    }
  }
  // The process's resident size with the windows alive, and the heap the windows hold.
  state.counters["rss_mb"] = grown;
  state.counters["heap_mb"] = heap;
}

}  // namespace

BENCHMARK(Grid30)->Apply(benchcommon::Timing)->Iterations(3);
BENCHMARK(Windows)->Arg(10)->Arg(100)->Apply(benchcommon::Timing)->Iterations(3);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("HALVEX_REGISTRY_DIR", (TempRoot() / "registry").c_str(), 1);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  g_pApp = &app;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_pEngine.reset();
  std::error_code ignored;
  std::filesystem::remove_all(TempRoot(), ignored);
  return 0;
}
