// One drag step of the XYZ tab and its three low-resolution slice requests, beside VTK.
//
// Ours: the demo phantom (200 x 200 x 150 voxels of 0.5 mm) loaded into the rendering library
// through the viewer's engine proxy; the XYZ view with its four windows on an offscreen display,
// synchronised (the slices follow the 3D image). A proxy seam hands every request of the view and
// the 3D window to the library synchronously and the image back through the document, so one
// iteration of "DragStep_Ours" is a whole step: a mouse move over the 3D window turns the attitude,
// the view asks for the three low slices and the low 3D image, each comes back, is made a display
// image and repainted. The view is shown and the event loop has run before any row, so a window
// that repaints at once pays its painting in every row. "DragRepaint_Ours" is a step and the event
// loop until the four windows have painted (the repaint the user waits for); "Repaint_Ours" the
// four windows' repaints alone. "Ravo_Ours" is the 3D low request of a step alone, the request
// VTK's row answers: the requests of two steps in turns, through the library, the image back
// (no hand-over, no repaint). "LowSlices_Ours" is the three low slice requests of a step alone (with
// their display images and repaints). "DragLatency_Ours" drives the same drag through the
// library's own job queue and event hand-over (asynchronous requests, as the program sends them)
// with one step right after the other's 3D image: its time is the wall time from the mouse event
// to the repainted 3D image, slices of the step before still rendering (no peer row).
//
// VTK: "DragStep_Vtk" one ray cast of vtkFixedPointVolumeRayCastMapper (compositing, linear
// interpolation, shading) over the same phantom at the 3D image's size of a step, through the
// mapper's stages of Render() that need no OpenGL (as bench_raycast does: Debian's VTK has no
// window-less OpenGL); "LowSlices_Vtk" three vtkImageReslice updates (linear, 2D) with the three
// slices' axes, as the library samples them in the voxels (turned by the header's anti-aliasing
// angle, so oblique), their sizes and their slab: the mean of the same 2n + 1 planes one voxel apart (n = 1
// for the demo's 1 mm slices of 0.5 mm voxels, "planes" in its row). The VTK rows are the peers of the rendering inside a step; ours also
// carry the viewer's own work (requests, hand-over, display images, repaints).
//
// Threads: both sides use the OpenMP default (OMP_NUM_THREADS, else the cores).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

#include "BenchCommon.h"
#include "PhantomImage.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/XYZImageData.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/xyz/RavoProxy.h"
#include "viewer/xyz/XYZSettings.h"
#include "viewer/xyz/XYZView.h"

#ifdef ORVELLA_BENCH_VTK
#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkFixedPointRayCastImage.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLight.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPointData.h>
#include <vtkRenderer.h>
#include <vtkShortArray.h>
#include <vtkSmartPointer.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>
#endif

namespace {

using benchcommon::Timing;

demo::PhantomOptions Options() {
  demo::PhantomOptions options;
  options.nx = 200, options.ny = 200, options.nz = 150, options.voxel = 0.5;
  return options;
}

// The engine's side of the document: the loaded volume's description.
class CBenchEngineDoc : public CEngineDocument {
 public:
  void OnVolumeLoaded(const CVolumeInfo& info, const std::wstring& strStatusID, const std::wstring& strMetaData,
                      double dHUSlope, double dHUIntercept, int iHUReliability, double dWindowWidth,
                      double dWindowCenter, bool bInformNexa, bool bInitialLutAdopted) override {
    CEngineDocument::OnVolumeLoaded(info, strStatusID, strMetaData, dHUSlope, dHUIntercept, iHUReliability,
                                    dWindowWidth, dWindowCenter, bInformNexa, bInitialLutAdopted);
    volume = info;
    ended = true;
  }
  void UpdateAllViews(void*, LPARAM lHint, void*) override {
    if (lHint == 0x70) ended = failed = true;
  }
  // Asynchronous images go on to the viewer's document while pForward is set.
  void OnSliceRendered(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                       const CArray2D<unsigned char>* pMask, const std::wstring& strUID) override {
    if (pForward) pForward->OnSliceRendered(plane, image, pMask, strUID);
  }
  void OnRavoRendered(const C3DSlicePlane& plane, const CArray2D<RGBQUAD>& image, const std::wstring& strUID) override {
    ++ravoImages;
    if (pForward) pForward->OnRavoRendered(plane, image, strUID);
  }
  CVolumeInfo volume;
  bool ended = false, failed = false;
  CSellanDoc* pForward = nullptr;
  int ravoImages = 0;
};

// Every request synchronously through the library, the image back through the viewer's document.
class CSyncProxy : public IRavoProxy {
 public:
  CSyncProxy(CRenderingEngine& engine, CSellanDoc& doc) : m_engine(engine), m_doc(doc) {}
  BOOL RenderSlice(const C3DSlicePlane& plane, const wchar_t* lpszSender) override {
    CArray2D<unsigned short> image;
    if (!m_engine.RenderSlice(plane, lpszSender, FALSE, &image)) return FALSE;
    m_doc.OnSliceRendered(plane, image, nullptr, plane.szUID);
    return TRUE;
  }
  BOOL RenderRavo(int iViewMode, const C3DSlicePlane& plane, const CRavoImageData& ravoImage) override {
    CArray2D<RGBQUAD> image;
    if (!m_engine.RenderRavo(iViewMode, plane, ravoImage, nullptr, FALSE, &image)) return FALSE;
    lastRavoWidth = image.XLen(), lastRavoHeight = image.YLen();
    lastMode = iViewMode, lastPlane = plane, lastRavo = ravoImage;
    m_doc.OnRavoRendered(plane, image, plane.szUID);
    return TRUE;
  }
  C3DVectorD PickPoint(double x, double y, int iViewMode, const C3DSlicePlane& plane, const CRavoImageData& ravoImage,
                       short* psValue) override {
    return m_engine.PickPoint(x, y, iViewMode, plane, ravoImage, psValue);
  }
  int SculptVolume(const C3DVectorD& c, double r, int t) override { return m_engine.SculptVolume(c, r, t); }
  BOOL UndoSculptVolume(BOOL bAll) override { return m_engine.UndoSculptVolume(bAll); }
  int lastRavoWidth = 0, lastRavoHeight = 0;
  // The 3D request of the last step, as the view built it.
  int lastMode = 0;
  C3DSlicePlane lastPlane;
  CRavoImageData lastRavo;

 private:
  CRenderingEngine& m_engine;
  CSellanDoc& m_doc;
};

// Every request through the library's queue, as the program sends it; the images come back as events.
class CAsyncProxy : public IRavoProxy {
 public:
  explicit CAsyncProxy(CRenderingEngine& engine) : m_engine(engine) {}
  BOOL RenderSlice(const C3DSlicePlane& plane, const wchar_t* lpszSender) override {
    return m_engine.RenderSlice(plane, lpszSender, TRUE, nullptr);
  }
  BOOL RenderRavo(int iViewMode, const C3DSlicePlane& plane, const CRavoImageData& ravoImage) override {
    return m_engine.RenderRavo(iViewMode, plane, ravoImage, nullptr, TRUE, nullptr);
  }
  C3DVectorD PickPoint(double x, double y, int iViewMode, const C3DSlicePlane& plane, const CRavoImageData& ravoImage,
                       short* psValue) override {
    return m_engine.PickPoint(x, y, iViewMode, plane, ravoImage, psValue);
  }
  int SculptVolume(const C3DVectorD& c, double r, int t) override { return m_engine.SculptVolume(c, r, t); }
  BOOL UndoSculptVolume(BOOL bAll) override { return m_engine.UndoSculptVolume(bAll); }

 private:
  CRenderingEngine& m_engine;
};

bool Pump(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Counts the paint events of the watched widgets since the last Reset.
class CPaintCounter : public QObject {
 public:
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::Paint) painted.insert(pObject);
    return false;
  }
  void Reset() { painted.clear(); }
  bool AllPainted() const { return painted.size() == 4; }
  std::set<QObject*> painted;
};

// The loaded phantom, the document and the XYZ view of the offscreen display, shown.
struct OurScene {
  OurScene() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvella_bench_xyz";
    if (!std::filesystem::exists(folder / "CT_0.vol")) demo::WriteDemoTask(folder.wstring(), Options(), false);
    if (!engine.Initialize_(&engineDoc) ||
        !engine.LoadVolume((folder / "CT_0.vol").wstring().c_str(), L"bench", 4000, 1000, L"") ||
        !Pump([&] { return engineDoc.ended; }) || engineDoc.failed) {
      std::fprintf(stderr, "bench_xyz: the phantom could not be loaded\n");
      std::exit(1);
    }
    ViewerGlobals().SetVolume(engineDoc.volume, 1);
    doc.m_bVolumeLoaded = TRUE;
    CAttitude& main = doc.GetAttitude(1);
    main.v3dvolumeDimensions = C3DVectorD(engineDoc.m_dXLen, engineDoc.m_dYLen, engineDoc.m_dZLen);
    main.v3dvolumeCenter = main.v3dpoi = main.v3dvolumeDimensions * 0.5;
    main.fDistanceToEye = std::max({engineDoc.m_dXLen, engineDoc.m_dYLen, engineDoc.m_dZLen});
    main.ComputeBoundingBox();
    for (int i : {2, 5}) doc.GetAttitude(i) = main;
    doc.m_bSyncRavo = TRUE;
    SetRavoProxyOverride(&proxy);
    doc.AddView(&view);
    view.Create(nullptr, CRect(0, 0, 1000, 800), 0, true);
    view.OnInitialUpdate();
    view.OnUpdate(nullptr, 0x10000000 | 0x4000, nullptr);
    // On screen, as the user sees it: every row pays the repaints the program does.
    for (CWnd* pWnd : Windows()) pWnd->GetWidget()->installEventFilter(&paints);
    view.GetWidget()->show();
    if (!Pump([&] { return paints.AllPainted(); })) {
      std::fprintf(stderr, "bench_xyz: the view's windows were not painted\n");
      std::exit(1);
    }
    // The drag starts: a press and a first move that turns nothing.
    QWidget* pWidget = view.m_pRavoWnd->GetWidget();
    centre = pWidget->rect().center();
    Mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    Mouse(QEvent::MouseMove, centre, Qt::LeftButton);
  }
  void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button) {
    QWidget* pWidget = view.m_pRavoWnd->GetWidget();
    QMouseEvent event(type, QPointF(p), QPointF(pWidget->mapToGlobal(p)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &event);
  }
  std::vector<CWnd*> Windows() const { return {view.m_pWndX, view.m_pWndY, view.m_pWndZ, view.m_pRavoWnd}; }
  // The images of the last requests have come (the synchronous hand-over delivers them before
  // the view marks its requests outstanding).
  void ImagesArrived() {
    doc.m_bRavoImageArrived = true;
    view.m_bLowResReadyX = view.m_bLowResReadyY = view.m_bLowResReadyZ = TRUE;
  }
  // One step of the drag: 8 pixels to the side and back in turns.
  void Step() {
    step = !step;
    ImagesArrived();
    Mouse(QEvent::MouseMove, centre + QPoint(step ? 8 : 0, 0), Qt::LeftButton);
  }
  // The pixels of the three slice windows' raw images.
  double SlicePixels() const {
    double n = 0;
    for (const CBitmapWnd* p : {view.m_pWndX, view.m_pWndY, view.m_pWndZ})
      n += static_cast<double>(p->m_a2dRawImage.XLen()) * p->m_a2dRawImage.YLen();
    return n;
  }
  CBenchEngineDoc engineDoc;
  CRenderingEngine engine;
  CSellanDoc doc;
  CSyncProxy proxy{engine, doc};
  CXYZView view;
  CPaintCounter paints;
  QPoint centre;
  bool step = false;
};

OurScene& Ours() {
  static OurScene* scene = new OurScene();
  return *scene;
}

void DragStep_Ours(benchmark::State& state) {
  OurScene& s = Ours();
  for (auto _ : state) s.Step();
  state.counters["ravo_px"] = s.proxy.lastRavoWidth * s.proxy.lastRavoHeight;
  state.counters["slice_px"] = s.SlicePixels();
}
BENCHMARK(DragStep_Ours)->Apply(Timing);

// A step and the event loop until the four windows have repainted, as the user sees it.
void DragRepaint_Ours(benchmark::State& state) {
  OurScene& s = Ours();
  bool ok = true;
  for (auto _ : state) {
    s.paints.Reset();
    s.Step();
    ok = ok && Pump([&] { return s.paints.AllPainted(); });
  }
  if (!ok) state.SkipWithError("a window was not repainted");
}
BENCHMARK(DragRepaint_Ours)->Apply(Timing);

// The painting alone: the four windows invalidated and repainted with the images of a step.
void Repaint_Ours(benchmark::State& state) {
  OurScene& s = Ours();
  s.Step();  // the images of a drag step
  for (auto _ : state)
    for (CWnd* pWnd : s.Windows()) {
      pWnd->Invalidate();
      pWnd->UpdateWindow();
    }
}
BENCHMARK(Repaint_Ours)->Apply(Timing);

// The 3D requests of two steps alone, in turns, the peer of the VTK row: through the library,
// the image back.
void Ravo_Ours(benchmark::State& state) {
  OurScene& s = Ours();
  CSyncProxy& p = s.proxy;
  struct Request {
    int mode;
    C3DSlicePlane plane;
    CRavoImageData ravo;
  } requests[2];
  for (Request& r : requests) {
    s.Step();
    r = Request{p.lastMode, p.lastPlane, p.lastRavo};
  }
  int i = 0;
  for (auto _ : state) {
    const Request& r = requests[i ^= 1];
    CArray2D<RGBQUAD> image;
    if (!s.engine.RenderRavo(r.mode, r.plane, r.ravo, nullptr, FALSE, &image)) {
      state.SkipWithError("the 3D request failed");
      break;
    }
    benchmark::DoNotOptimize(image.XLen());
  }
  state.counters["ravo_px"] = p.lastRavoWidth * p.lastRavoHeight;
}
BENCHMARK(Ravo_Ours)->Apply(Timing);

void LowSlices_Ours(benchmark::State& state) {
  OurScene& s = Ours();
  for (auto _ : state) {
    s.ImagesArrived();
    s.view.OnUpdate(nullptr, 0x101F0, nullptr);  // X, Y, Z, RENDER, LOWQUALITY
  }
  state.counters["slice_px"] = s.SlicePixels();
}
BENCHMARK(LowSlices_Ours)->Apply(Timing);

void DragLatency_Ours(benchmark::State& state) {
  OurScene& s = Ours();
  CAsyncProxy async(s.engine);
  SetRavoProxyOverride(&async);
  s.engineDoc.pForward = &s.doc;
  s.ImagesArrived();
  const auto slicesIn = [&s] { return s.view.m_bLowResReadyX && s.view.m_bLowResReadyY && s.view.m_bLowResReadyZ; };
  bool ok = true;
  for (auto _ : state) {
    const int before = s.engineDoc.ravoImages;
    s.step = !s.step;
    s.Mouse(QEvent::MouseMove, s.centre + QPoint(s.step ? 8 : 0, 0), Qt::LeftButton);
    ok = ok && Pump([&] { return s.engineDoc.ravoImages > before; });
    s.doc.m_bRavoImageArrived = true;  // as the engine's event sets it after the hand-over
  }
  ok = ok && Pump(slicesIn);  // the last step's slices
  if (!ok) state.SkipWithError("an image did not come");
  s.engineDoc.pForward = nullptr;
  SetRavoProxyOverride(&s.proxy);
}
BENCHMARK(DragLatency_Ours)->Apply(Timing);

#ifdef ORVELLA_BENCH_VTK
// The phantom's samples in VTK's layout (x fastest), spacing 1 voxel.
vtkImageData* NewPhantomImage() { return benchcommon::NewPhantomImage(Options()); }

// The mapper over the phantom, bone opaque, seen as our 3D window sees it, at our image size.
struct VtkRavo {
  explicit VtkRavo(int width, int height) {
    image.TakeReference(NewPhantomImage());
    opacity->AddPoint(-2000, 0), opacity->AddPoint(1200, 0), opacity->AddPoint(2400, 0.8), opacity->AddPoint(8000, 1);
    colours->AddRGBPoint(-2000, 0, 0, 0), colours->AddRGBPoint(2400, 0.9, 0.85, 0.8);
    property->SetScalarOpacity(opacity);
    property->SetColor(colours);
    property->SetInterpolationTypeToLinear();
    property->ShadeOn();
    mapper->SetInputData(image);
    mapper->SetBlendModeToComposite();
    mapper->AutoAdjustSampleDistancesOff();
    mapper->SetSampleDistance(1.0f);
    mapper->SetImageSampleDistance(1.0f);
    mapper->IntermixIntersectingGeometryOff();
    mapper->SetNumberOfThreads(benchcommon::Threads());
    volume->SetMapper(mapper);
    volume->SetProperty(property);
    renderer->AddVolume(volume);
    const demo::PhantomOptions o = Options();
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->ParallelProjectionOn();
    camera->SetFocalPoint(o.nx / 2.0, o.ny / 2.0, o.nz / 2.0);
    camera->SetPosition(o.nx / 2.0, o.ny / 2.0 - 1000, o.nz / 2.0);
    camera->SetViewUp(0, 0, 1);
    camera->SetParallelScale(std::max({o.nx, o.ny, o.nz}) / 2.0);
    renderer->ResetCameraClippingRange();
    light->SetPosition(camera->GetPosition());
    light->SetFocalPoint(camera->GetFocalPoint());
    renderer->AddLight(light);
    window->SetSize(width, height);  // never rendered: the renderer's size
    window->AddRenderer(renderer);
    Cast();
  }
  void Cast() {
    double origin[3] = {0, 0, 0}, spacing[3] = {0, 0, 0};
    int extent[6] = {0, 1, 0, 1, 0, 1};
    mapper->PerImageInitialization(renderer, volume, 0, origin, spacing, extent);
    mapper->PerVolumeInitialization(renderer, volume);
    mapper->PerSubVolumeInitialization(renderer, volume, 0);
    mapper->RenderSubVolume();
  }
  vtkSmartPointer<vtkImageData> image;
  vtkNew<vtkPiecewiseFunction> opacity;
  vtkNew<vtkColorTransferFunction> colours;
  vtkNew<vtkVolumeProperty> property;
  vtkNew<vtkFixedPointVolumeRayCastMapper> mapper;
  vtkNew<vtkVolume> volume;
  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkLight> light;
  vtkNew<vtkGenericOpenGLRenderWindow> window;
};

void DragStep_Vtk(benchmark::State& state) {
  OurScene& s = Ours();
  s.Step();  // the size of a step's 3D image
  static VtkRavo* ravo = new VtkRavo(s.proxy.lastRavoWidth, s.proxy.lastRavoHeight);
  for (auto _ : state) {
    ravo->Cast();
    benchmark::DoNotOptimize(ravo->mapper->GetRayCastImage()->GetImage());
  }
  state.counters["ravo_px"] = s.proxy.lastRavoWidth * s.proxy.lastRavoHeight;
}
BENCHMARK(DragStep_Vtk)->Apply(Timing);

void LowSlices_Vtk(benchmark::State& state) {
  OurScene& s = Ours();
  static vtkImageData* volume = NewPhantomImage();
  // The slab of our slices: the thickness the view asks for (one for the three windows while the
  // thicknesses are linked), half of it over the voxel size planes to each side, one voxel apart.
  const CXYZImageData& data = s.doc.m_xyzImageData;
  if (!data.IsThicknessLinked()) {
    state.SkipWithError("the slice thicknesses are not linked");
    return;
  }
  const demo::PhantomOptions o = Options();
  const int n = static_cast<int>(data.GetThickness() * 0.5 / o.voxel);
  // The library samples the voxels in the viewer's frame turned back by the header's anti-aliasing
  // angle about the centre of the field of view, so the view's slices are oblique in the voxels.
  const double angle = -demo::kAntiAliasAngleDegrees * std::numbers::pi / 180.0;
  const C3DVectorD centre(o.nx / 2.0, o.ny / 2.0, 0.0);
  const auto turn = [c = std::cos(angle), s = std::sin(angle)](const C3DVectorD& v) {
    return C3DVectorD(c * v.x - s * v.y, s * v.x + c * v.y, v.z);
  };
  std::vector<vtkSmartPointer<vtkImageReslice>> reslices;
  for (int win : {CXYZView::WND_X, CXYZView::WND_Y, CXYZView::WND_Z}) {
    C3DSlicePlane p;
    s.view.BuildSlicePlane(win, XYZSettings().iBinningLow, data.GetThickness(), data.GetScale(), FALSE, p);
    const C3DVectorD right = p.vectVertical.Cross(p.vectNormal).Normalized();
    const CVector3D<double> dirs[3] = {turn(right), turn(p.vectVertical), turn(p.vectNormal)};
    const int w = p.iWidthPx >> p.iBinning, h = p.iHeightPx >> p.iBinning;
    const C3DVectorD origin =
        turn(p.vectCenter - right * (p.fWidthVx / 2) - p.vectVertical * (p.fHeightVx / 2) - centre) + centre;
    auto reslice = vtkSmartPointer<vtkImageReslice>::New();
    benchcommon::SetUpSlabReslice(reslice, volume, dirs, origin, w, h, p.fWidthVx / w, p.fHeightVx / h, true, n, false);
    reslices.push_back(reslice);
  }
  for (auto _ : state)
    for (auto& reslice : reslices) {
      reslice->Modified();
      reslice->Update();
      benchmark::DoNotOptimize(reslice->GetOutput()->GetScalarPointer());
    }
  state.counters["planes"] = 2 * n + 1;
}
BENCHMARK(LowSlices_Vtk)->Apply(Timing);
#endif

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
