// Pieces every benchmark program shares: the thread count of every side, the timing columns, a
// textured CT-like test volume and, with VTK, that volume in VTK's layout.
#pragma once
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>
#include <cstddef>

#ifdef ORVELLA_BENCH_VTK
#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>

#include "geometry/Vector3D.h"
#endif

namespace benchcommon {

// The thread count of every side: the OpenMP default when the program starts.
inline int Threads() {
  static const int n = omp_get_max_threads();
  return n;
}

// Process CPU time as the CPU column, wall time as the row's time.
inline void Timing(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

// A busy machine: as many threads as cores spinning on arithmetic, never yielding, while the
// object lives.
class BackgroundLoad {
 public:
  explicit BackgroundLoad(bool on) {
    if (!on) return;
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      m_threads.emplace_back([this] {
        volatile double x = 1.0;
        while (!m_stop.load(std::memory_order_relaxed))
          for (int k = 0; k < 100000; ++k) x = x * 1.0000001 + 1e-9;
      });
  }
  ~BackgroundLoad() {
    m_stop = true;
    for (auto& t : m_threads) t.join();
  }
  BackgroundLoad(const BackgroundLoad&) = delete;
  BackgroundLoad& operator=(const BackgroundLoad&) = delete;

 private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

// A smooth CT-like value with some texture at voxel (x, y, z), plus an offset.
inline short VoxelValue(int x, int y, int z, double offset = 0.0) {
  const double v = 800.0 * std::sin(x * 0.031) * std::cos(y * 0.027) + 600.0 * std::sin(z * 0.043 + x * 0.011) +
                   static_cast<double>((x * 73856093u ^ y * 19349663u ^ z * 83492791u) % 200u) + offset;
  return static_cast<short>(v);
}

#ifdef ORVELLA_BENCH_VTK
// VoxelValue over nx x ny x nz voxels of spacing 1 in VTK's layout (x fastest, then y, then z);
// the caller owns the image.
inline vtkImageData* NewVtkVolume(int nx, int ny, int nz, double offset = 0.0) {
  vtkImageData* im = vtkImageData::New();
  im->SetDimensions(nx, ny, nz);
  im->SetSpacing(1, 1, 1);
  im->SetOrigin(0, 0, 0);
  im->AllocateScalars(VTK_SHORT, 1);
  auto* p = static_cast<short*>(im->GetScalarPointer());
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        p[(static_cast<std::size_t>(z) * ny + y) * nx + x] = VoxelValue(x, y, z, offset);
  return im;
}

// A mean-slab reslice of 2n + 1 planes: output axes dirs (columns, rows, slab) through origin, an
// image of columns x rows pixels of the given spacing, on Threads() threads; bSmp chooses
// vtkSMPTools (its pool set up in main) over VTK's own threader.
inline void SetUpSlabReslice(vtkImageReslice* reslice, vtkImageData* volume, const CVector3D<double> dirs[3],
                             const CVector3D<double>& origin, int columns, int rows, double spacingX,
                             double spacingY, bool bLinear, int n, bool bSmp) {
  vtkNew<vtkMatrix4x4> axes;
  for (int col = 0; col < 3; ++col) {
    axes->SetElement(0, col, dirs[col].x);
    axes->SetElement(1, col, dirs[col].y);
    axes->SetElement(2, col, dirs[col].z);
  }
  axes->SetElement(0, 3, origin.x);
  axes->SetElement(1, 3, origin.y);
  axes->SetElement(2, 3, origin.z);
  reslice->SetInputData(volume);
  reslice->SetResliceAxes(axes);
  reslice->SetOutputDimensionality(2);
  reslice->SetOutputExtent(0, columns - 1, 0, rows - 1, 0, 0);
  reslice->SetOutputSpacing(spacingX, spacingY, 1.0);
  reslice->SetOutputOrigin(0, 0, 0);
  if (bLinear)
    reslice->SetInterpolationModeToLinear();
  else
    reslice->SetInterpolationModeToNearestNeighbor();
  reslice->SetSlabModeToMean();
  reslice->SetSlabNumberOfSlices(2 * n + 1);
  reslice->SetSlabSliceSpacingFraction(1.0);
  reslice->SetEnableSMP(bSmp);
  reslice->SetNumberOfThreads(Threads());
}
#endif

}  // namespace benchcommon
