// The panorama job beside VTK's vtkImageReslice, on a 512^3 volume of 0.25 mm voxels: an arch of
// seven control points (about 190 mm, 760 voxels) unrolled into 800 columns, 400 rows up z, with
// slabs of 2n + 1 planes across the arch, n = 0, 5, 20, trilinear, mean of the slab.
//
// Ours: CRavoEngine::CommonInsiderRenderPanorama as the job runs it: the arch converted and built,
// the column search along its arc-length table, every column resampled, the output buffer filled
// (no event: the engine has no window). VTK: one vtkImageReslice update whose reslice transform is
// a vtkGridTransform giving, for every output point (column c, row r, slab offset k), the same
// volume position as ours. The panorama is affine in (r, k) within a column, so the displacement
// grid holds two rows and two slab planes per column (nodes at r = 0 and H - 1, k = -K' and K') and
// its linear interpolation is exact; columns lie on the grid's nodes. The column frames (points,
// tangents, slab directions) are computed before VTK's timed loop, so VTK's rows leave out the
// arch work that ours include. Mean slab over 2n + 1 slices one output z step apart, linear
// interpolation, background 0. "Panorama_VtkFlatStrip" is VTK's floor for the same pixel count
// and slab: a flat strip in the first column's plane through an affine reslice (no curve); a
// curved panorama through VTK costs at least that. After its timed loop each VTK row checks a grid of its pixels
// against the slab mean at the job's positions ("check_max_diff", in sample units; VTK writes
// the mean rounded to a short).
//
// Threads: both sides use the OpenMP default when the program starts (OMP_NUM_THREADS, else the
// cores of the affinity mask). Our job runs that many workers over columns (the engine's default
// worker count; the registry is pointed at an empty folder so no Debug value overrides it).
// vtkImageReslice runs "smp:1" through vtkSMPTools with its pool initialised to that count and
// "smp:0" through its own threader told that count. The CPU column is the process's CPU time.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "geometry/CardinalSpline.h"
#include "rendering/engine/RavoEngine.h"

#ifdef ORVELLA_BENCH_VTK
#include <vtkGridTransform.h>
#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>


#include "VtkThreads.h"
#endif

namespace {

constexpr int kVol = 512;
constexpr float kVoxel = 0.25f;
constexpr int kColumns = 800;
constexpr int kRows = 400;

using benchcommon::Threads;
using benchcommon::Timing;

short VoxelValue(int x, int y, int z) { return benchcommon::VoxelValue(x, y, z, 1500.0); }

// A dental arch in millimetres (the viewer's frame, no turn): a U opening towards -y at z 64 mm.
std::vector<CVector3D<double>> ArchMm() {
  return {{22, 30, 64}, {30, 70, 64}, {45, 95, 64}, {64, 102, 64}, {83, 95, 64}, {98, 70, 64}, {106, 30, 64}};
}

// Slab thickness (mm) that gives n planes on each side with 0.25 mm voxels.
double ThicknessFor(int n) { return n == 0 ? 0.0 : (2 * n + 0.4) * kVoxel; }

// The engine with the volume loaded into its slice volume and panorama section.
CRavoEngine& Engine() {
  static CRavoEngine* engine = [] {
    auto* e = new CRavoEngine(nullptr);
    CVolumeShort<>& v = *e->m_pvssVolumeForSlice;
    v.SetBounds(-kVol / 2, kVol / 2 - 1, -kVol / 2, kVol / 2 - 1, 0, kVol - 1);
    for (int y = 0; y < kVol; ++y)
      for (int x = 0; x < kVol; ++x)
        for (int z = 0; z < kVol; ++z)
          v.m_ptData[z + static_cast<std::size_t>(kVol) * (x + static_cast<std::size_t>(kVol) * y)] =
              VoxelValue(x, y, z);
    v.m_tfXGridSize = v.m_tfYGridSize = v.m_tfZGridSize = kVoxel;
    v.m_tfXLen = v.m_tfYLen = v.m_tfZLen = kVol * kVoxel;
    v.m_tfAntiAliasAngleInDegree = 0;
    v.m_tfInitialAngleInRadian = 0;
    e->m_aCrossSection[3].InitCrossSection(&v, 8000);
    e->m_aCrossSection[3].SetSlopeAndIntercept(0, 7999);
    e->m_bVolumeLoaded = true;
    e->m_bDrawOutsideCylinder = true;
    e->m_iDefaultThreadCount = Threads();
    return e;
  }();
  return *engine;
}

// The arch in voxels (what the job builds) and its length.
const CCardinalSpline3D& ArchVoxels() {
  static const CCardinalSpline3D arch = [] {
    CCardinalSpline3D a;
    // No turn; minimum bounds (-256, -256, 0): the voxel frame is mm / 0.25.
    for (const CVector3D<double>& p : ArchMm()) a.m_vecv3ddControlPoints.push_back(p / static_cast<double>(kVoxel));
    a.Rebuild(0.1, 0.5);
    return a;
  }();
  return arch;
}

// Height in mm that gives kRows rows (a little above, so the truncation lands on kRows).
double HeightMm() {
  const double v = ArchVoxels().m_vecdArcLength.back() / kColumns;
  return (kRows + 0.5) * v * kVoxel;
}

void Panorama_Ours(benchmark::State& state) {
  CRavoEngine& engine = Engine();
  CCardinalSpline3D arch;
  arch.m_vecv3ddControlPoints = ArchMm();
  const double dmmThickness = ThicknessFor(static_cast<int>(state.range(0)));
  const double dmmHeight = HeightMm();
  std::atomic<std::int32_t> stop{0};
  int result = 0;
  for (auto _ : state) {
    result = engine.CommonInsiderRenderPanorama(arch, {0, 0, 1}, dmmHeight, dmmThickness, kColumns, "RenderPanorama_0",
                                                "", &stop);
  }
  if (result != 0) state.SkipWithError("the panorama did not render");
  state.counters["threads"] = Threads();
  state.counters["rows"] = engine.m_aCrossSection[3].m_iImagePixelHeight;
  state.counters["Mpixel/s"] =
      benchmark::Counter(kRows * kColumns * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Panorama_Ours)->ArgName("n")->Arg(0)->Arg(5)->Arg(20)->Apply(Timing);

#ifdef ORVELLA_BENCH_VTK
// The same values at the same voxel positions in VTK's layout.
vtkImageData* VtkVolume() {
  static vtkImageData* image = benchcommon::NewVtkVolume(kVol, kVol, kVol, 1500.0);
  return image;
}

// Column frames of the panorama, as the job computes them: the corner of column c's first row,
// the row step and the slab direction.
struct ColumnFrame {
  CVector3D<double> corner, rowStep, normal;
};
std::vector<ColumnFrame> ColumnFrames(int& H) {
  const CCardinalSpline3D& arch = ArchVoxels();
  const double v = arch.m_vecdArcLength.back() / kColumns;
  H = static_cast<int>(HeightMm() / v / kVoxel);
  const double vlen = HeightMm() / kVoxel;
  const CVector3D<double> up(0, 0, 1);
  std::vector<ColumnFrame> frames;
  for (int c = 0; c < kColumns; ++c) {
    const double t = arch.GetParameterAtLength(c * v);
    CVector3D<double> tangent = arch.GetTangent(t);
    tangent = tangent / tangent.Length();
    CVector3D<double> normal = tangent.Cross(up);
    normal = normal / normal.Length();
    frames.push_back({arch.GetPoint(t) - tangent * (v / 2) - up * (vlen / 2), up * (vlen / H), normal});
  }
  return frames;
}

// Trilinear value of the volume at a voxel position (inside, away from the border).
double Trilinear(const CVector3D<double>& p) {
  const int x0 = static_cast<int>(std::floor(p.x)), y0 = static_cast<int>(std::floor(p.y)),
            z0 = static_cast<int>(std::floor(p.z));
  const double wx = p.x - x0, wy = p.y - y0, wz = p.z - z0;
  double sum = 0;
  for (int dz = 0; dz < 2; ++dz)
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx)
        sum += VoxelValue(x0 + dx, y0 + dy, z0 + dz) * (dx ? wx : 1 - wx) * (dy ? wy : 1 - wy) * (dz ? wz : 1 - wz);
  return sum;
}

// The displacement grid: for column c, row r in {0, H - 1}, slab offset k in {-K', K'}, the volume
// position of that sample minus the output point (c, r, k).
vtkImageData* DisplacementGrid(int n) {
  int H = 0;
  const std::vector<ColumnFrame> frames = ColumnFrames(H);
  const int Kp = std::max(static_cast<int>(ThicknessFor(n) * 0.5 / kVoxel), 1);
  vtkImageData* grid = vtkImageData::New();
  grid->SetDimensions(kColumns, 2, 2);
  grid->SetSpacing(1, H - 1, 2 * Kp);
  grid->SetOrigin(0, 0, -Kp);
  grid->AllocateScalars(VTK_DOUBLE, 3);
  auto* d = static_cast<double*>(grid->GetScalarPointer());
  for (int c = 0; c < kColumns; ++c)
    for (int kz = 0; kz < 2; ++kz)
      for (int ry = 0; ry < 2; ++ry) {
        const double r = ry * (H - 1), k = kz ? Kp : -Kp;
        const ColumnFrame& f = frames[static_cast<std::size_t>(c)];
        const CVector3D<double> target = f.corner + f.rowStep * r + f.normal * k;
        double* out = d + 3 * ((static_cast<std::size_t>(kz) * 2 + static_cast<std::size_t>(ry)) * kColumns +
                               static_cast<std::size_t>(c));
        out[0] = target.x - c;
        out[1] = target.y - r;
        out[2] = target.z - k;
      }
  return grid;
}

void Panorama_Vtk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  vtkImageData* gridData = DisplacementGrid(n);
  vtkNew<vtkGridTransform> transform;
  transform->SetDisplacementGridData(gridData);
  transform->SetInterpolationModeToLinear();
  const double v = ArchVoxels().m_vecdArcLength.back() / kColumns;
  const int H = static_cast<int>(HeightMm() / v / kVoxel);
  vtkNew<vtkImageReslice> reslice;
  reslice->SetInputData(VtkVolume());
  reslice->SetResliceTransform(transform);
  reslice->SetOutputDimensionality(2);
  reslice->SetOutputExtent(0, kColumns - 1, 0, H - 1, 0, 0);
  reslice->SetOutputSpacing(1, 1, 1);
  reslice->SetOutputOrigin(0, 0, 0);
  reslice->SetInterpolationModeToLinear();
  reslice->SetBackgroundLevel(0);
  reslice->SetSlabModeToMean();
  reslice->SetSlabNumberOfSlices(2 * n + 1);
  reslice->SetSlabSliceSpacingFraction(1.0);
  reslice->SetEnableSMP(state.range(1) != 0);
  reslice->SetNumberOfThreads(Threads());
  for (auto _ : state) {
    reslice->Modified();
    reslice->Update();
    benchmark::DoNotOptimize(reslice->GetOutput()->GetScalarPointer());
  }
  gridData->Delete();
  // VTK's pixels against the slab mean at the job's positions, over a grid of pixels: the two
  // sides compute the same panorama.
  int H2 = 0;
  const std::vector<ColumnFrame> frames = ColumnFrames(H2);
  const auto* out = static_cast<const short*>(reslice->GetOutput()->GetScalarPointer());
  const int K = static_cast<int>(ThicknessFor(n) * 0.5 / kVoxel);
  double worst = 0;
  for (int c = 0; c < kColumns; c += 37)
    for (int r = 0; r < H; r += 23) {
      double sum = 0;
      for (int k = -K; k <= K; ++k) sum += Trilinear(frames[c].corner + frames[c].rowStep * r + frames[c].normal * k);
      worst = std::max(worst, std::fabs(out[static_cast<std::size_t>(r) * kColumns + c] - sum / (2 * K + 1)));
    }
  state.counters["check_max_diff"] = worst;
  state.counters["threads"] = Threads();
  state.counters["rows"] = H;
  state.counters["Mpixel/s"] =
      benchmark::Counter(kRows * kColumns * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Panorama_Vtk)->ArgNames({"n", "smp"})->ArgsProduct({{0, 5, 20}, {1, 0}})->Apply(Timing);

// VTK's floor for the same image: a flat strip of the same size, pitch and slab in the first
// column's plane (an affine reslice, no curve to follow).
void Panorama_VtkFlatStrip(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  int H = 0;
  const ColumnFrame f = ColumnFrames(H).front();
  const double v = ArchVoxels().m_vecdArcLength.back() / kColumns;
  const CVector3D<double> tangent = (ArchVoxels().GetTangent(0.0)) / ArchVoxels().GetTangent(0.0).Length();
  const CVector3D<double> dirs[3] = {tangent, f.rowStep / f.rowStep.Length(), f.normal};
  vtkNew<vtkImageReslice> reslice;
  benchcommon::SetUpSlabReslice(reslice, VtkVolume(), dirs, f.corner, kColumns, H, v, f.rowStep.Length(), true, n,
                                state.range(1) != 0);
  reslice->SetBackgroundLevel(0);
  for (auto _ : state) {
    reslice->Modified();
    reslice->Update();
    benchmark::DoNotOptimize(reslice->GetOutput()->GetScalarPointer());
  }
  state.counters["threads"] = Threads();
  state.counters["rows"] = H;
  state.counters["Mpixel/s"] =
      benchmark::Counter(kRows * kColumns * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Panorama_VtkFlatStrip)->ArgNames({"n", "smp"})->ArgsProduct({{0, 5, 20}, {1, 0}})->Apply(Timing);
#endif

}  // namespace

int main(int argc, char** argv) {
  // No Debug value of the user's registry changes the job's worker count.
  const std::filesystem::path registry = std::filesystem::temp_directory_path() / "orvella-bench-engine-registry";
  std::filesystem::create_directories(registry);
  ::setenv("HALVEX_REGISTRY_DIR", registry.c_str(), 1);
  benchmark::AddCustomContext("threads", std::to_string(Threads()));
#ifdef ORVELLA_BENCH_VTK
  int vtkThreads = 0;
  benchmark::AddCustomContext("vtk_smp_backend", benchvtk::InitializeSmp(Threads(), vtkThreads));
  benchmark::AddCustomContext("vtk_smp_threads", std::to_string(vtkThreads));
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
