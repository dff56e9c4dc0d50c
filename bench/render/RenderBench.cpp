// Volume algorithms beside peer libraries on the same data and geometry:
// - slab resampling of a panorama strip (800 x 400 pixels) from a 512 x 512 x 400 volume with
//   2n + 1 planes, n = 0, 5, 20, nearest and trilinear, beside vtkImageReslice with a mean slab;
// - face-connected labelling of a 256^3 mask beside itk::ConnectedComponentImageFilter;
// - Gaussian smoothing (radius 5, sigma 3) of a 256^3 volume beside itk::DiscreteGaussianImageFilter.
// All runs use every core the OpenMP runtime offers (the peers their own default thread counts).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "rendering/render/GaussianFilter3D.h"
#include "rendering/render/Labeling3D.h"
#include "rendering/render/SlabResampling.h"

#ifdef ORVELLA_BENCH_VTK
#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#endif
#ifdef ORVELLA_BENCH_ITK
#include <itkConnectedComponentImageFilter.h>
#include <itkDiscreteGaussianImageFilter.h>
#include <itkImage.h>
#include <itkImportImageFilter.h>
#include <itkMultiThreaderBase.h>
#endif

namespace {

// A smooth CT-like value with some texture at voxel (x, y, z).
short VoxelValue(int x, int y, int z) {
  const double v = 800.0 * std::sin(x * 0.031) * std::cos(y * 0.027) + 600.0 * std::sin(z * 0.043 + x * 0.011) +
                   static_cast<double>((x * 73856093u ^ y * 19349663u ^ z * 83492791u) % 200u);
  return static_cast<short>(v);
}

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

void SlabOurs(benchmark::State& state, bool trilinear) {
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
  CArray2D<unsigned short> image(0, kColumns - 1, 0, kRows - 1);
  for (auto _ : state) {
    if (trilinear)
      ResamplePanoramaSlabTrilinear(s, image, volume.data(), ctx);
    else
      ResamplePanoramaSlabNearest(s, image, volume.data(), ctx);
    benchmark::DoNotOptimize(image.m_ptData);
  }
  state.counters["Mpixel/s"] = benchmark::Counter(kRows * kColumns * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
void Slab_Ours_Nearest(benchmark::State& state) { SlabOurs(state, false); }
void Slab_Ours_Trilinear(benchmark::State& state) { SlabOurs(state, true); }
BENCHMARK(Slab_Ours_Nearest)->Arg(0)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Slab_Ours_Trilinear)->Arg(0)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ORVELLA_BENCH_VTK
// VTK's layout: x fastest, then y, then z; the same values at the same positions.
vtkImageData* VtkVolume() {
  static vtkImageData* image = [] {
    vtkImageData* im = vtkImageData::New();
    im->SetDimensions(kVolX, kVolY, kVolZ);
    im->SetSpacing(1, 1, 1);
    im->SetOrigin(0, 0, 0);
    im->AllocateScalars(VTK_SHORT, 1);
    auto* p = static_cast<short*>(im->GetScalarPointer());
    for (int z = 0; z < kVolZ; ++z)
      for (int y = 0; y < kVolY; ++y)
        for (int x = 0; x < kVolX; ++x) p[(static_cast<std::size_t>(z) * kVolY + y) * kVolX + x] = VoxelValue(x, y, z);
    return im;
  }();
  return image;
}

void SlabVtk(benchmark::State& state, bool linear) {
  const Strip g;
  const int n = static_cast<int>(state.range(0));
  vtkNew<vtkMatrix4x4> axes;
  const CVector3D<double> dirs[3] = {g.column / 0.5, g.row, g.slab};
  for (int col = 0; col < 3; ++col) {
    axes->SetElement(0, col, dirs[col].x);
    axes->SetElement(1, col, dirs[col].y);
    axes->SetElement(2, col, dirs[col].z);
  }
  axes->SetElement(0, 3, g.origin.x);
  axes->SetElement(1, 3, g.origin.y);
  axes->SetElement(2, 3, g.origin.z);
  vtkNew<vtkImageReslice> reslice;
  reslice->SetInputData(VtkVolume());
  reslice->SetResliceAxes(axes);
  reslice->SetOutputDimensionality(2);
  reslice->SetOutputExtent(0, kColumns - 1, 0, kRows - 1, 0, 0);
  reslice->SetOutputSpacing(0.5, 1.0, 1.0);
  reslice->SetOutputOrigin(0, 0, 0);
  if (linear)
    reslice->SetInterpolationModeToLinear();
  else
    reslice->SetInterpolationModeToNearestNeighbor();
  reslice->SetSlabModeToMean();
  reslice->SetSlabNumberOfSlices(2 * n + 1);
  reslice->SetSlabSliceSpacingFraction(1.0);
  reslice->SetNumberOfThreads(omp_get_max_threads());
  for (auto _ : state) {
    reslice->Modified();
    reslice->Update();
    benchmark::DoNotOptimize(reslice->GetOutput()->GetScalarPointer());
  }
  state.counters["Mpixel/s"] = benchmark::Counter(kRows * kColumns * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
void Slab_Vtk_Nearest(benchmark::State& state) { SlabVtk(state, false); }
void Slab_Vtk_Linear(benchmark::State& state) { SlabVtk(state, true); }
BENCHMARK(Slab_Vtk_Nearest)->Arg(0)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Slab_Vtk_Linear)->Arg(0)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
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
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(Mask().begin(), Mask().end(), field.m_ptData);
    state.ResumeTiming();
    CLabeling3D<unsigned short> labeling(&field, 65535);
    labeling.pa3dtuiField = &field;
    regions = labeling.Do(&field) - 1;
    if (!labeling.m_bSucceeded) state.SkipWithError("labelling failed");
  }
  state.counters["regions"] = regions;
  state.counters["Mvoxel/s"] = benchmark::Counter(kVoxels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Label_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void Gauss_Ours(benchmark::State& state) {
  CArray3D<short> volume;
  volume.SetBounds(0, kCube - 1, 0, kCube - 1, 0, kCube - 1);
  CGaussianFilter3D<short, 1> gauss;
  gauss.m_iRadius = 5;
  gauss.m_fSigmaLoc = 3.0f;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(Cube().begin(), Cube().end(), volume.m_ptData);
    state.ResumeTiming();
    int threads = 0;
    gauss.Apply(volume, threads);
    benchmark::DoNotOptimize(volume.m_ptData);
  }
  state.counters["Mvoxel/s"] = benchmark::Counter(kVoxels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Gauss_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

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

void Label_Itk(benchmark::State& state) {
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(omp_get_max_threads());
  auto input = ItkImage(Mask());
  using Filter = itk::ConnectedComponentImageFilter<Image3<unsigned short>, Image3<unsigned short>>;
  std::size_t regions = 0;
  for (auto _ : state) {
    auto filter = Filter::New();
    filter->SetInput(input);
    filter->FullyConnectedOff();  // face connectivity
    filter->Update();
    regions = filter->GetObjectCount();
  }
  state.counters["regions"] = static_cast<double>(regions);
  state.counters["Mvoxel/s"] = benchmark::Counter(kVoxels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Label_Itk)->Unit(benchmark::kMillisecond)->UseRealTime();

void Gauss_Itk(benchmark::State& state) {
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(omp_get_max_threads());
  itk::Object::GlobalWarningDisplayOff();
  auto input = ItkImage(Cube());
  using Filter = itk::DiscreteGaussianImageFilter<Image3<short>, Image3<short>>;
  for (auto _ : state) {
    auto filter = Filter::New();
    filter->SetInput(input);
    filter->SetVariance(9.0);          // sigma 3
    filter->SetMaximumKernelWidth(11);  // radius 5
    filter->SetMaximumError(0.01);
    filter->SetUseImageSpacing(false);
    filter->Update();
    benchmark::DoNotOptimize(filter->GetOutput()->GetBufferPointer());
  }
  state.counters["Mvoxel/s"] = benchmark::Counter(kVoxels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Gauss_Itk)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
