// The axial and panorama views on the demo task (the dental phantom as the README's run command
// makes it, 400 x 400 x 300 voxels of 0.25 mm) through the real rendering library, libRavoE.so
// beside the program.
//
// "AxialTiltStep": one advanced mouse event of a tilt drag on the axial view, from the event to
// the low-binning image painted in the axial window (the attitude turned, the slice requested,
// the image back through the engine's event queue and the Qt event loop, converted and painted).
// Goal: 33 ms a step on 8 cores.
//
// "PanoramaRenderDraw": one PANORAMA | RENDER hint on the panorama view of an arch curve across
// the lower jaw, from the request to the painted panorama window. Goal: 33 ms on 8 cores.
//
// Each step ends with the paints still pending done. The event loop sleeps while it waits, as the
// program's does, so the CPU column is the work of the step; the counter mainCpuMs is the main
// thread's share (the views, their windows and the event handling), which the machine's load
// disturbs far less than the wall time of the library's parallel rendering.
//
// Threads: the library uses the OpenMP default when the program starts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchCommon.h"
#include "DemoEngine.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/PanoramaImageData.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/PanoramaView.h"

namespace {

const std::wstring kMainCurve = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";

// The application of main, which outlives every benchmark (Qt must not be torn down at exit).
QApplication* g_pApp = nullptr;

QApplication& App() { return *g_pApp; }

std::filesystem::path TempRoot() { return benchcommon::BenchTempRoot("slices"); }

// The axial view that asks the library for its slices and counts the images it takes.
class CEngineAxialView : public CAxialView {
 public:
  BOOL RequestSlice(const C3DSlicePlane& plane, const wchar_t* lpszSender) override {
    return pEngine ? pEngine->RenderSlice(plane, lpszSender, TRUE, nullptr) : FALSE;
  }
  void AddRawData(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                  const CArray2D<unsigned char>* pMask, const std::wstring& strMessageID) override {
    CAxialView::AddRawData(plane, image, pMask, strMessageID);
    ++images;
  }
  CRenderingEngine* pEngine = nullptr;
  int images = 0;
};

class CEnginePanoramaView : public CPanoramaView {
 public:
  BOOL RequestPanorama(const C3DSlicePlane& plane, const CCurveData& curve) override {
    return pEngine ? pEngine->RenderPanorama(plane, curve) : FALSE;
  }
  void AddRawData(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                  const CArray2D<unsigned char>* pMask, const std::wstring& strMessageID) override {
    CPanoramaView::AddRawData(plane, image, pMask, strMessageID);
    ++images;
  }
  CRenderingEngine* pEngine = nullptr;
  int images = 0;
};

// The main thread's CPU time in milliseconds.
double MainThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The slice attitude of the demo volume: axial, through the middle, the whole field of view.
void SetDemoAttitude(CAttitude& a) {
  a.SetDefault();
  a.v3dup = C3DVectorD(0, 0, 1);
  a.v3dfore = C3DVectorD(0, 1, 0);
  a.UpdateRight();
  a.v3dvolumeDimensions = C3DVectorD(400, 400, 300);
  a.v3dvolumeCenter = C3DVectorD(200, 200, 150);
  a.v3dpoi = C3DVectorD(200, 200, 110);
  a.v3dcuboid = C3DVectorD(400, 400, 400);
  a.fDistanceToEye = 30;
  a.fVoxelRatio = 1;
}

using benchcommon::CLoadedEngine;
using benchcommon::PumpUntil;

// The library with the demo task loaded, once per program.
std::unique_ptr<CLoadedEngine> g_pEngine;

CLoadedEngine& Engine() {
  if (!g_pEngine) g_pEngine = std::make_unique<CLoadedEngine>(TempRoot() / "demo");
  return *g_pEngine;
}

void AxialTiltStep(benchmark::State& state) {
  App();
  CLoadedEngine& loaded = Engine();
  if (!loaded.bReady) {
    state.SkipWithError("the demo task did not load in libRavoE.so");
    return;
  }
  ViewerGlobals().dVoxelsPerMM = 4.0;
  CSellanDoc doc;
  doc.m_iBinningHigh = 1;
  SetDemoAttitude(doc.GetAttitude(1));
  auto view = std::make_unique<CEngineAxialView>();
  view->SetDocument(&doc);
  view->Create(nullptr, CRect(0, 0, 800, 800));
  doc.AddView(view.get());
  view->OnInitialUpdate();
  view->pEngine = loaded.engine.get();
  loaded.doc.pView = view.get();
  view->OnUpdate(nullptr, 0x10004000, nullptr);
  if (!PumpUntil([&] { return view->images > 0; }, std::chrono::seconds(60))) {
    state.SkipWithError("the first axial image did not arrive");
    loaded.doc.pView = nullptr;
    return;
  }
  CMouseEventInfo info;
  info.m_bLeftDrag = true;
  info.m_dX = 0.5, info.m_dY = 0.5;
  double sign = 1, mainCpu = 0;
  for (auto _ : state) {
    const double cpu0 = MainThreadCpuMs();
    const int before = view->images;
    info.m_dDX = 0.0, info.m_dDY = 0.01 * sign;
    sign = -sign;
    view->OnAdvancedMouseEvent(0x1, reinterpret_cast<LPARAM>(&info));
    if (!PumpUntil([&] { return view->images > before; }, std::chrono::seconds(30))) {
      state.SkipWithError("a drag image did not arrive");
      break;
    }
    view->m_pWnd->GetWidget()->repaint();
    QCoreApplication::processEvents();
    mainCpu += MainThreadCpuMs() - cpu0;
  }
  state.counters["mainCpuMs"] = mainCpu / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  loaded.doc.pView = nullptr;
  state.counters["threads"] = benchcommon::Threads();
}

void PanoramaRenderDraw(benchmark::State& state) {
  App();
  CLoadedEngine& loaded = Engine();
  if (!loaded.bReady) {
    state.SkipWithError("the demo task did not load in libRavoE.so");
    return;
  }
  ViewerGlobals().dVoxelsPerMM = 4.0;
  CSellanDoc doc;
  SetDemoAttitude(doc.GetAttitude(3));
  CCurveData* pCurve = doc.GetCurveData(kMainCurve);
  pCurve->m_bMainArch = TRUE;
  pCurve->SetAttitude(&doc.GetAttitude(3));
  // An arch across the lower jaw on the axial plane through the point of interest.
  for (double t : {-1.0, -0.5, 0.0, 0.5, 1.0})
    pCurve->AddPoint(C3DVectorD(200 + 110 * t, 140 + 90 * t * t, 110));
  pCurve->UpdateValidity();
  auto view = std::make_unique<CEnginePanoramaView>();
  view->SetDocument(&doc);
  view->m_strCurveKey = kMainCurve;
  view->Create(nullptr, CRect(0, 0, 1200, 500));
  doc.AddView(view.get());
  view->OnInitialUpdate();
  view->pEngine = loaded.engine.get();
  loaded.doc.pView = view.get();
  double mainCpu = 0;
  for (auto _ : state) {
    const double cpu0 = MainThreadCpuMs();
    const int before = view->images;
    view->OnUpdate(nullptr, 0x82, nullptr);
    if (!view->m_pWnd || !PumpUntil([&] { return view->images > before; }, std::chrono::seconds(30))) {
      state.SkipWithError("the panorama did not arrive");
      break;
    }
    view->m_pWnd->GetWidget()->repaint();
    QCoreApplication::processEvents();
    mainCpu += MainThreadCpuMs() - cpu0;
  }
  state.counters["mainCpuMs"] = mainCpu / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  loaded.doc.pView = nullptr;
  state.counters["threads"] = benchcommon::Threads();
}

}  // namespace

BENCHMARK(AxialTiltStep)->Apply(benchcommon::Timing)->Iterations(20);
BENCHMARK(PanoramaRenderDraw)->Apply(benchcommon::Timing)->Iterations(5);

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
