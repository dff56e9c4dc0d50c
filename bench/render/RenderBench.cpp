// Volume algorithms beside peer libraries on the same data and geometry:
// - slab resampling of a panorama strip (800 x 400 pixels) from a 512 x 512 x 400 volume with
//   2n + 1 planes, n = 0, 5, 20, nearest and trilinear, beside vtkImageReslice with a mean slab;
// - an oblique slice (512 x 512 pixels, trilinear, 2n + 1 planes, n = 0 and 2) of a 512^3 volume
//   through CCrossSection::CommonRenderCrossSectionDiagram, beside vtkImageReslice with the same
//   plane, pixel pitch and mean slab;
// - face-connected labelling of a 256^3 mask beside itk::ConnectedComponentImageFilter;
// - Gaussian smoothing (radius 5, sigma 3) of a 256^3 volume beside ITK's recursive Gaussian
//   (itk::SmoothingRecursiveGaussianImageFilter, sigma 3) and itk::DiscreteGaussianImageFilter
//   (variance 9, kernel width 11).
//
// Threads: every side runs on the same number of threads, the OpenMP default when the program
// starts (OMP_NUM_THREADS, else the cores of the affinity mask; "threads" in the context and in
// each row). Our slab, labelling and smoothing loops run on a kept pool of that many threads
// (the caller one of them). vtkImageReslice runs both ways VTK 9.1
// threads it: "smp:1" through vtkSMPTools (EnableSMP) with the backend's pool initialised to that
// many threads (the backend is named in the context; VTK_SMP_BACKEND_IN_USE picks another), and
// "smp:0" through its own threader told that many threads. ITK's global maximum and default
// thread counts are set to it before any ITK object exists (its pool threader takes that many
// threads), and each filter gets as many work units (the inner filters of the discrete Gaussian
// keep ITK's own split, on the same pool). ITK's labelling runs at one work unit ("one_thread:1")
// as well as at the common count. For a serial comparison of
// everything, run with OMP_NUM_THREADS=1. The CPU column is the process's CPU time, so
// CPU / Time shows how many cores a row kept busy (waiting threads that spin included).
// Rows with "load:1" run beside as many spinning threads as there are cores (started by the row
// itself), for the time on a busy machine; Copy_Bandwidth is the memory bound of one pass over the
// smoothing's volume, and the Identity rows check that labels and images do not depend on the
// thread count or the load.
//
// Outputs: the slab and slice rows allocate their output image in every iteration on both sides
// (VTK's pipeline allocates a new output at every update; ours comes zero-filled). Labelling and
// smoothing reuse an output allocated before the timed loop on both sides: ours work in place
// on an array made once (the input copied in with the timer paused), and each ITK filter is made
// and run once before the loop, then re-run, which refills the output it already holds (checked
// after the loop).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "BenchCommon.h"
#include "rendering/render/CrossSection.h"
#include "rendering/render/GaussianFilter3D.h"
#include "rendering/render/Labeling3D.h"
#include "rendering/render/SlabResampling.h"

#ifdef ORVELLA_BENCH_VTK
#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>

#include "VtkThreads.h"
#endif
#ifdef ORVELLA_BENCH_ITK
#include <itkConnectedComponentImageFilter.h>
#include <itkDiscreteGaussianImageFilter.h>
#include <itkImage.h>
#include <itkImportImageFilter.h>
#include <itkMultiThreaderBase.h>
#include <itkSmoothingRecursiveGaussianImageFilter.h>
#endif

namespace {

using benchcommon::BackgroundLoad;
using benchcommon::Threads;
using benchcommon::Timing;
using benchcommon::VoxelValue;

// --- Slab resampling ---

constexpr int kVolX = 512, kVolY = 512, kVolZ = 400;
constexpr int kColumns = 800, kRows = 400;

// Samples in our order: z fastest, then x, then y.
const std::vector<short>& OurVolume() {
  static const std::vector<short> v = [] {
    std::vector<short> s(static_cast<std::size_t>(kVolX) * kVolY * kVolZ);
    for (int y = 0; y < kVolY; ++y)
      for (int x = 0; x < kVolX; ++x)
        for (int z = 0; z < kVolZ; ++z) s[(static_cast<std::size_t>(y) * kVolX + x) * kVolZ + z] = VoxelValue(x, y, z);
    return s;
  }();
  return v;
}

// The strip: columns every half voxel along a horizontal direction at 20 degrees, rows up z,
// the slab across the strip one voxel per plane.
struct Strip {
  double c = std::cos(20.0 * M_PI / 180.0), s = std::sin(20.0 * M_PI / 180.0);
  CVector3D<double> origin{60.0, 100.0, 0.0};
  CVector3D<double> column{0.5 * c, 0.5 * s, 0.0};
  CVector3D<double> row{0.0, 0.0, 1.0};
  CVector3D<double> slab{-s, c, 0.0};
};

void SlabOurs(benchmark::State& state, bool trilinear, bool vector = true) {
  const std::vector<short>& volume = OurVolume();
  const Strip g;
  CSlabSampling s;
  s.v3dtfWorldImageLeftBottom = g.origin;
  s.v3ddColumnStep = g.column;
  s.v3ddRowStep = g.row;
  s.v3ddSlabStep = g.slab;
  s.iPlaneNumberHalf = static_cast<int>(state.range(0));
  s.iXCount = kVolX, s.iYCount = kVolY, s.iZCount = kVolZ;
  s.iImagePixelVLen = kRows, s.iImagePixelHLen = kColumns;
  s.bDrawOutsideCylinder = true;
  CSlabRenderContext ctx;
  ctx.iVolumeXLen = kVolX, ctx.iVolumeZLen = kVolZ;
  ctx.dOutputB = 2000.0;
  ctx.iThreadCount = Threads();
  const BackgroundLoad load(state.range(1) != 0);
  SetSlabVectorLoops(vector);
  for (auto _ : state) {
    CArray2D<unsigned short> image(0, kColumns - 1, 0, kRows - 1);
    if (trilinear)
      ResamplePanoramaSlabTrilinear(s, image, volume.data(), ctx);
    else
      ResamplePanoramaSlabNearest(s, image, volume.data(), ctx);
    benchmark::DoNotOptimize(image.m_ptData);
  }
  SetSlabVectorLoops(true);
  state.counters["threads"] = Threads();
  state.counters["Mpixel/s"] = benchmark::Counter(kRows * kColumns * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
void Slab_Ours_Nearest(benchmark::State& state) { SlabOurs(state, false); }
void Slab_Ours_Trilinear(benchmark::State& state) { SlabOurs(state, true); }
// The trilinear loop's one-pixel-at-a-time form, which processors without AVX-512 run.
void Slab_Ours_TrilinearOneAtATime(benchmark::State& state) { SlabOurs(state, true, false); }
// Argument load 1: as many spinning threads as cores run beside it.
BENCHMARK(Slab_Ours_Nearest)->ArgNames({"n", "load"})->Args({0, 0})->Args({5, 0})->Args({20, 0})->Args({20, 1})->Apply(Timing);
BENCHMARK(Slab_Ours_Trilinear)->ArgNames({"n", "load"})->Args({0, 0})->Args({5, 0})->Args({20, 0})->Args({20, 1})->Apply(Timing);
BENCHMARK(Slab_Ours_TrilinearOneAtATime)->ArgNames({"n", "load"})->Args({20, 0})->Apply(Timing);

#ifdef ORVELLA_BENCH_VTK
// The same values at the same positions in VTK's layout.
vtkImageData* VtkVolume() {
  static vtkImageData* image = benchcommon::NewVtkVolume(kVolX, kVolY, kVolZ);
  return image;
}

void SlabVtk(benchmark::State& state, bool linear) {
  const Strip g;
  const int n = static_cast<int>(state.range(0));
  const CVector3D<double> dirs[3] = {g.column / 0.5, g.row, g.slab};
  vtkNew<vtkImageReslice> reslice;
  // smp 1: vtkSMPTools, its backend initialised to Threads() in main; smp 0: VTK's own threader.
  benchcommon::SetUpSlabReslice(reslice, VtkVolume(), dirs, g.origin, kColumns, kRows, 0.5, 1.0, linear, n,
                                state.range(1) != 0);
  for (auto _ : state) {
    reslice->Modified();
    reslice->Update();
    benchmark::DoNotOptimize(reslice->GetOutput()->GetScalarPointer());
  }
  state.counters["threads"] = Threads();
  state.counters["Mpixel/s"] = benchmark::Counter(kRows * kColumns * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
void Slab_Vtk_Nearest(benchmark::State& state) { SlabVtk(state, false); }
void Slab_Vtk_Linear(benchmark::State& state) { SlabVtk(state, true); }
BENCHMARK(Slab_Vtk_Nearest)->ArgNames({"n", "smp"})->ArgsProduct({{0, 5, 20}, {1, 0}})->Apply(Timing);
BENCHMARK(Slab_Vtk_Linear)->ArgNames({"n", "smp"})->ArgsProduct({{0, 5, 20}, {1, 0}})->Apply(Timing);
#endif

// --- An oblique slice of a 512^3 volume ---

constexpr int kCubeSide = 512, kSliceSide = 512;

// The slice: through the volume centre, tilted about two axes, pixels 0.8 voxel apart (most of
// the slice inside the volume), the slab along the unit normal.
struct ObliqueSlice {
  CVector3D<double> centre{256.0, 256.0, 256.0};
  CVector3D<double> horizontal = CVector3D<double>(1.0, 0.35, -0.2).Normalized();
  CVector3D<double> vertical = horizontal.Cross(CVector3D<double>(0.25, -0.3, 1.0)).Cross(horizontal).Normalized();
  CVector3D<double> normal = horizontal.Cross(vertical);
  double worldSize = 0.8 * kSliceSide;
};

// Our volume at 0.25 mm, z fastest, then x, then y.
CVolumeShort<>& OurCube() {
  static CVolumeShort<>* volume = [] {
    auto* v = new CVolumeShort<>();
    v->SetBounds(0, kCubeSide - 1, 0, kCubeSide - 1, 0, kCubeSide - 1);
    v->m_tfXGridSize = v->m_tfYGridSize = v->m_tfZGridSize = 0.25f;
    v->m_tfXLen = v->m_tfYLen = v->m_tfZLen = 0.25f * kCubeSide;
    for (int y = 0; y < kCubeSide; ++y)
      for (int x = 0; x < kCubeSide; ++x)
        for (int z = 0; z < kCubeSide; ++z) (*v)(x, y, z) = VoxelValue(x, y, z);
    return v;
  }();
  return *volume;
}

// Argument n: 2n + 1 planes (the thickness gives n: thickness / 2 / 0.25 mm, truncated).
void Slice_Ours(benchmark::State& state) {
  const ObliqueSlice g;
  CVolumeShort<>& volume = OurCube();
  CCrossSection section;
  section.InitCrossSection(&volume, 8000);
  section.SetPlane(g.centre, g.horizontal, g.vertical);
  section.m_vec3ddPlaneStep = g.normal;
  section.m_iImagePixelWidth = section.m_iImagePixelHeight = kSliceSide;
  section.m_tfImageWorldHLen = section.m_tfImageWorldVLen = g.worldSize;
  section.m_iThreadCount = Threads();
  const double thickness = (static_cast<double>(state.range(0)) + 0.5) * 2 * 0.25;
  for (auto _ : state) {
    CArray2D<unsigned short> image;
    section.CommonRenderCrossSectionDiagram(&image, volume.m_ptData, 1, nullptr, true, thickness);
    benchmark::DoNotOptimize(image.m_ptData);
  }
  state.counters["threads"] = Threads();
  state.counters["Mpixel/s"] =
      benchmark::Counter(kSliceSide * kSliceSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Slice_Ours)->ArgName("n")->Arg(0)->Arg(2)->Apply(Timing);

#ifdef ORVELLA_BENCH_VTK
vtkImageData* VtkCube() {
  static vtkImageData* image = benchcommon::NewVtkVolume(kCubeSide, kCubeSide, kCubeSide);
  return image;
}

// Arguments n (2n + 1 planes one voxel apart) and smp, as for the strip.
void Slice_Vtk(benchmark::State& state) {
  const ObliqueSlice g;
  const int n = static_cast<int>(state.range(0));
  const CVector3D<double> dirs[3] = {g.horizontal, g.vertical, g.normal};
  const double pitch = g.worldSize / kSliceSide;
  vtkNew<vtkImageReslice> reslice;
  benchcommon::SetUpSlabReslice(reslice, VtkCube(), dirs, g.centre, kSliceSide, kSliceSide, pitch, pitch, true, n,
                                state.range(1) != 0);
  reslice->SetOutputOrigin(-g.worldSize / 2, -g.worldSize / 2, 0);  // pixel (0, 0) on the corner, as ours
  for (auto _ : state) {
    reslice->Modified();
    reslice->Update();
    benchmark::DoNotOptimize(reslice->GetOutput()->GetScalarPointer());
  }
  state.counters["threads"] = Threads();
  state.counters["Mpixel/s"] =
      benchmark::Counter(kSliceSide * kSliceSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Slice_Vtk)->ArgNames({"n", "smp"})->ArgsProduct({{0, 2}, {1, 0}})->Apply(Timing);
#endif

// --- Labelling and smoothing of a 256^3 volume ---

constexpr int kCube = 256;

// Blobs of a smooth field above a level (a few hundred regions), in storage order (y, x, z).
const std::vector<unsigned short>& Mask() {
  static const std::vector<unsigned short> m = [] {
    std::vector<unsigned short> v(static_cast<std::size_t>(kCube) * kCube * kCube);
    std::size_t i = 0;
    for (int y = 0; y < kCube; ++y)
      for (int x = 0; x < kCube; ++x)
        for (int z = 0; z < kCube; ++z)
          v[i++] = std::sin(x * 0.21) + std::sin(y * 0.17) + std::sin(z * 0.13 + x * 0.05) > 1.2 ? 1 : 0;
    return v;
  }();
  return m;
}

const std::vector<short>& Cube() {
  static const std::vector<short> c = [] {
    std::vector<short> v(static_cast<std::size_t>(kCube) * kCube * kCube);
    std::size_t i = 0;
    for (int y = 0; y < kCube; ++y)
      for (int x = 0; x < kCube; ++x)
        for (int z = 0; z < kCube; ++z) v[i++] = VoxelValue(x, y, z);
    return v;
  }();
  return c;
}

constexpr double kVoxels = static_cast<double>(kCube) * kCube * kCube;

void Label_Ours(benchmark::State& state) {
  CArray3D<unsigned short> field;
  field.SetBounds(0, kCube - 1, 0, kCube - 1, 0, kCube - 1);
  unsigned regions = 0;
  const BackgroundLoad load(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(Mask().begin(), Mask().end(), field.m_ptData);
    state.ResumeTiming();
    CLabeling3D<unsigned short> labeling(&field, 65535);
    labeling.pa3dtuiField = &field;
    regions = labeling.Do(&field) - 1;
    if (!labeling.m_bSucceeded) state.SkipWithError("labelling failed");
  }
  state.counters["threads"] = Threads();
  state.counters["regions"] = regions;
  state.counters["Mvoxel/s"] = benchmark::Counter(kVoxels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Label_Ours)->ArgName("load")->Arg(0)->Arg(1)->Apply(Timing);

void Gauss_Ours(benchmark::State& state) {
  CArray3D<short> volume;
  volume.SetBounds(0, kCube - 1, 0, kCube - 1, 0, kCube - 1);
  CGaussianFilter3D<short, 1> gauss;
  gauss.m_iRadius = 5;
  gauss.m_fSigmaLoc = 3.0f;
  const BackgroundLoad load(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(Cube().begin(), Cube().end(), volume.m_ptData);
    state.ResumeTiming();
    int threads = Threads();
    if (!gauss.Apply(volume, threads)) state.SkipWithError("smoothing refused");
    benchmark::DoNotOptimize(volume.m_ptData);
  }
  state.counters["threads"] = Threads();
  state.counters["Mvoxel/s"] = benchmark::Counter(kVoxels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Gauss_Ours)->ArgName("load")->Arg(0)->Arg(1)->Apply(Timing);

// The memory-bandwidth bound of a pass over the smoothing's volume: a parallel copy of its 256^3
// samples into a second array (GB/s counts the bytes read and written).
void Copy_Bandwidth(benchmark::State& state) {
  const std::vector<short>& from = Cube();
  std::vector<short> to(from.size());
  const long long count = static_cast<long long>(from.size());
  for (auto _ : state) {
#pragma omp parallel for schedule(static) num_threads(Threads())
    for (int t = 0; t < Threads(); ++t) {
      const long long b = count * t / Threads(), e = count * (t + 1) / Threads();
      std::copy(from.data() + b, from.data() + e, to.data() + b);
    }
    benchmark::DoNotOptimize(to.data());
  }
  state.counters["threads"] = Threads();
  state.counters["GB/s"] =
      benchmark::Counter(2.0 * static_cast<double>(count) * sizeof(short) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Copy_Bandwidth)->Apply(Timing);

// Labels, smoothed volume and slab image for 1, 3 and 8 threads, quiet and under load, each
// compared with the one-thread quiet result ("same" 1); timed once, not a speed row.
void Identity(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  static const auto run = [](int t) {
    CArray3D<unsigned short> field;
    field.SetBounds(0, kCube - 1, 0, kCube - 1, 0, kCube - 1);
    std::copy(Mask().begin(), Mask().end(), field.m_ptData);
    CLabeling3D<unsigned short> labeling(&field, 65535);
    labeling.pa3dtuiField = &field;
    labeling.m_iThreadCount = t;
    labeling.Do(&field);
    CArray3D<short> volume;
    volume.SetBounds(0, kCube - 1, 0, kCube - 1, 0, kCube - 1);
    std::copy(Cube().begin(), Cube().end(), volume.m_ptData);
    CGaussianFilter3D<short, 1> gauss;
    gauss.m_iRadius = 5;
    gauss.m_fSigmaLoc = 3.0f;
    int count = t;
    gauss.Apply(volume, count);
    const Strip g;
    CSlabSampling s;
    s.v3dtfWorldImageLeftBottom = g.origin;
    s.v3ddColumnStep = g.column;
    s.v3ddRowStep = g.row;
    s.v3ddSlabStep = g.slab;
    s.iPlaneNumberHalf = 20;
    s.iXCount = kVolX, s.iYCount = kVolY, s.iZCount = kVolZ;
    s.iImagePixelVLen = kRows, s.iImagePixelHLen = kColumns;
    s.bDrawOutsideCylinder = true;
    CSlabRenderContext ctx;
    ctx.iVolumeXLen = kVolX, ctx.iVolumeZLen = kVolZ;
    ctx.dOutputB = 2000.0;
    ctx.iThreadCount = t;
    CArray2D<unsigned short> nearest(0, kColumns - 1, 0, kRows - 1), trilinear(0, kColumns - 1, 0, kRows - 1);
    ResamplePanoramaSlabNearest(s, nearest, OurVolume().data(), ctx);
    ResamplePanoramaSlabTrilinear(s, trilinear, OurVolume().data(), ctx);
    return std::make_tuple(std::vector<unsigned short>(field.m_ptData, field.m_ptData + field.m_llCount),
                           std::vector<short>(volume.m_ptData, volume.m_ptData + volume.m_llCount),
                           std::vector<unsigned short>(nearest.m_ptData, nearest.m_ptData + nearest.m_llCount),
                           std::vector<unsigned short>(trilinear.m_ptData, trilinear.m_ptData + trilinear.m_llCount));
  };
  static const auto reference = run(1);
  bool same = true;
  for (auto _ : state) {
    const BackgroundLoad load(state.range(1) != 0);
    same = run(threads) == reference;
  }
  state.counters["threads"] = threads;
  state.counters["same"] = same ? 1 : 0;
  if (!same) state.SkipWithError("a result differs from the one-thread quiet result");
}
BENCHMARK(Identity)->ArgNames({"threads", "load"})->ArgsProduct({{1, 3, 8}, {0, 1}})->Iterations(1)->Apply(Timing);

#ifdef ORVELLA_BENCH_ITK
template <class T>
using Image3 = itk::Image<T, 3>;

// An ITK image over a copy of the data (ITK's x is our z, fastest in memory either way).
template <class T>
typename Image3<T>::Pointer ItkImage(const std::vector<T>& data) {
  auto image = Image3<T>::New();
  typename Image3<T>::RegionType region;
  region.SetSize({kCube, kCube, kCube});
  image->SetRegions(region);
  image->Allocate();
  std::copy(data.begin(), data.end(), image->GetBufferPointer());
  return image;
}

// Runs a configured filter once untimed, so that its output exists, then once per iteration (the
// input marked as changed, so that the whole filter, inner filters included, runs again); each run
// refills the output the filter already holds, which is checked at the end.
template <class Filter, class Image>
void RunItk(benchmark::State& state, Filter* filter, Image* input, int workUnits) {
  filter->SetInput(input);
  filter->SetNumberOfWorkUnits(static_cast<itk::ThreadIdType>(workUnits));
  filter->Update();
  const auto container = filter->GetOutput()->GetPixelContainer();
  const auto* buffer = filter->GetOutput()->GetBufferPointer();
  for (auto _ : state) {
    input->Modified();
    filter->Update();
    benchmark::DoNotOptimize(filter->GetOutput()->GetBufferPointer());
  }
  if (filter->GetOutput()->GetPixelContainer() != container || filter->GetOutput()->GetBufferPointer() != buffer)
    state.SkipWithError("ITK allocated a new output while running");
  state.counters["threads"] = workUnits;
  state.counters["Mvoxel/s"] = benchmark::Counter(kVoxels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// Argument: 1 for one work unit, 0 for Threads().
void Label_Itk(benchmark::State& state) {
  auto input = ItkImage(Mask());
  using Filter = itk::ConnectedComponentImageFilter<Image3<unsigned short>, Image3<unsigned short>>;
  auto filter = Filter::New();
  filter->FullyConnectedOff();  // face connectivity
  RunItk(state, filter.GetPointer(), input.GetPointer(), state.range(0) == 1 ? 1 : Threads());
  state.counters["regions"] = static_cast<double>(filter->GetObjectCount());
}
BENCHMARK(Label_Itk)->ArgName("one_thread")->Arg(1)->Arg(0)->Apply(Timing);

void Gauss_Itk_Recursive(benchmark::State& state) {
  auto input = ItkImage(Cube());
  using Filter = itk::SmoothingRecursiveGaussianImageFilter<Image3<short>, Image3<short>>;
  auto filter = Filter::New();
  filter->SetSigma(3.0);  // voxel units: the image spacing is 1
  filter->SetNormalizeAcrossScale(false);
  RunItk(state, filter.GetPointer(), input.GetPointer(), Threads());
}
BENCHMARK(Gauss_Itk_Recursive)->Apply(Timing);

void Gauss_Itk_Discrete(benchmark::State& state) {
  auto input = ItkImage(Cube());
  using Filter = itk::DiscreteGaussianImageFilter<Image3<short>, Image3<short>>;
  auto filter = Filter::New();
  filter->SetVariance(9.0);           // sigma 3
  filter->SetMaximumKernelWidth(11);  // radius 5
  filter->SetMaximumError(0.01);
  filter->SetUseImageSpacing(false);
  RunItk(state, filter.GetPointer(), input.GetPointer(), Threads());
}
BENCHMARK(Gauss_Itk_Discrete)->Apply(Timing);
#endif

}  // namespace

int main(int argc, char** argv) {
  const int threads = Threads();
  benchmark::AddCustomContext("threads", std::to_string(threads));
#ifdef ORVELLA_BENCH_VTK
  int vtkThreads = 0;
  benchmark::AddCustomContext("vtk_smp_backend", benchvtk::InitializeSmp(threads, vtkThreads));
  benchmark::AddCustomContext("vtk_smp_threads", std::to_string(vtkThreads));
#endif
#ifdef ORVELLA_BENCH_ITK
  // Before any ITK object: the pool threader takes its size from the default.
  itk::MultiThreaderBase::SetGlobalMaximumNumberOfThreads(static_cast<itk::ThreadIdType>(threads));
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(static_cast<itk::ThreadIdType>(threads));
  itk::Object::GlobalWarningDisplayOff();
  benchmark::AddCustomContext(
      "itk_threader", itk::MultiThreaderBase::ThreaderTypeToString(itk::MultiThreaderBase::GetGlobalDefaultThreader()));
  benchmark::AddCustomContext("itk_threads", std::to_string(itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads()));
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
