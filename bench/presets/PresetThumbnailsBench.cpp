// The presets pane's thumbnail rebuild and its three half-size slices, beside VTK.
//
// Ours: the demo task (phantom of 200 x 200 x 150 voxels of 0.5 mm, calibrated) opened by the
// viewer's document through the rendering library; the presets pane on an offscreen display with
// the three factory presets and ten VOI presets. "Rebuild_Ours" is one whole rebuild (the base
// slice, the three half-size slices, one volume rendering per VOI preset, the two fixed entries
// and the list), "HalfSlices_Ours" the three 64 x 64 slices of the composites alone, each
// rendered synchronously through the proxy.
//
// VTK: "HalfSlices_Vtk" three vtkImageReslice updates (linear, 2D) of the same phantom with the
// same planes' axes, centre and sizes.
//
// Threads: both sides use the OpenMP default (OMP_NUM_THREADS, else the cores).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "BenchCommon.h"
#include "PhantomImage.h"
#include "platform/text/Text.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/panels/FilterPresetsView.h"

#ifdef ORVELLA_BENCH_VTK
#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkSmartPointer.h>
#endif

namespace {

using benchcommon::Timing;

demo::PhantomOptions Options() {
  demo::PhantomOptions options;
  options.nx = 200, options.ny = 200, options.nz = 150, options.voxel = 0.5;
  return options;
}

const C3DVectorD kNormals[3] = {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}};
const C3DVectorD kVerticals[3] = {{0, 1, 0}, {0, 0, 1}, {0, 0, 1}};

bool Pump(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

struct OurScene {
  OurScene() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvella_bench_presets";
    if (!std::filesystem::exists(folder / "CT_0.vol")) demo::WriteDemoTask(folder.wstring(), Options(), false);
    doc.SetHostLink(std::make_unique<CStandAloneHostLink>());
    if (!doc.InitializeEngine() || !doc.LoadData(plat::FromUtf8(folder.string()), L"", L"", L"", FALSE, 0.0, 0.0) ||
        !Pump([&] { return doc.m_bVolumeLoaded && VolumeHistogram().IsValid(); })) {
      std::fprintf(stderr, "bench_presets: the demo task could not be loaded\n");
      std::exit(1);
    }
    // Ten VOI presets after the factory ones, each a different window.
    for (int i = 0; i < 10; ++i) {
      CMultiVOI vois;
      vois.Add(CVOI2(1500 + 400 * i, 800, 0.5f, 2, 0.8f, 0x0000FF, 0x00FFFF, L"VOI", 0, 7999));
      const std::wstring name = L"VOI " + std::to_wstring(i);
      doc.m_filterPresets.AddItem(
          name, CCustomFilterPresets::BuildPresetXml(doc.m_hounsfieldUnits, name, nullptr, nullptr, L"", &vois));
    }
    view.Create(nullptr, CRect(0, 0, 1000, 180), 0, true);
    doc.AddView(&view);
  }
  CSellanDoc doc;
  CFilterPresetsView view;
};

OurScene& Ours() {
  static OurScene* scene = new OurScene();
  return *scene;
}

void Rebuild_Ours(benchmark::State& state) {
  OurScene& s = Ours();
  for (auto _ : state) s.view.OnUpdate(nullptr, 0x10000000 | 0x4000, nullptr);
  state.counters["thumbnails"] = s.view.GetImageList().GetImageCount();
}
BENCHMARK(Rebuild_Ours)->Apply(Timing);

void HalfSlices_Ours(benchmark::State& state) {
  OurScene& s = Ours();
  CArray2D<unsigned short> image;
  for (auto _ : state)
    for (int i = 0; i < 3; ++i) {
      s.view.GetSliceImage(kNormals[i], kVerticals[i], 64, image);
      benchmark::DoNotOptimize(image.m_ptData);
    }
}
BENCHMARK(HalfSlices_Ours)->Apply(Timing);

#ifdef ORVELLA_BENCH_VTK

void HalfSlices_Vtk(benchmark::State& state) {
  OurScene& s = Ours();
  static vtkImageData* volume = benchcommon::NewPhantomImage(Options());
  std::vector<vtkSmartPointer<vtkImageReslice>> reslices;
  for (int i = 0; i < 3; ++i) {
    const C3DSlicePlane p = s.view.MakeSlicePlane(kNormals[i], kVerticals[i], 64);
    const C3DVectorD right = p.vectVertical.Cross(p.vectNormal).Normalized();
    const CVector3D<double> dirs[3] = {right, p.vectVertical, p.vectNormal};
    const C3DVectorD origin = p.vectCenter - right * (p.fWidthVx / 2) - p.vectVertical * (p.fHeightVx / 2);
    auto reslice = vtkSmartPointer<vtkImageReslice>::New();
    benchcommon::SetUpSlabReslice(reslice, volume, dirs, origin, p.iWidthPx, p.iHeightPx, p.fWidthVx / p.iWidthPx,
                                  p.fHeightVx / p.iHeightPx, true, 0, false);
    reslices.push_back(reslice);
  }
  for (auto _ : state)
    for (auto& reslice : reslices) {
      reslice->Modified();
      reslice->Update();
      benchmark::DoNotOptimize(reslice->GetOutput()->GetScalarPointer());
    }
}
BENCHMARK(HalfSlices_Vtk)->Apply(Timing);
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
