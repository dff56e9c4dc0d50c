// The ray caster beside VTK's CPU ray caster vtkFixedPointVolumeRayCastMapper: a 512 x 512 image of a
// 512^3 16-bit phantom (a textured bone sphere and a denser small sphere inside a sphere of soft
// tissue, in air, with noise), front-to-back compositing with shading, the same camera on both sides.
//
// Camera: parallel projection looking along an oblique direction through the volume centre, the
// image 512 voxels across (one voxel per pixel). Ours: Organ::RenderDispatch with method 0
// (compositing), projection method 1 (parallel), fovy 90 and the zoom that gives that width. VTK:
// a parallel camera with the same direction, view up and parallel scale (half height), image sample
// distance 1, no automatic adjustment; the two centres differ by half a pixel so that both sides
// cast the same rays (VTK's through pixel centres, ours through pixel corners).
//
// Classification: one piecewise-linear opacity and colour function (kTransfer) written entry by
// entry into our look-up table and given to VTK as vtkPiecewiseFunction and
// vtkColorTransferFunction; soft tissue and air are fully transparent. Trilinear samples one voxel
// apart on both sides (our casting step 1; VTK's sample distance 1, its opacity unit distance 1, so
// neither side rescales the opacities). Both stop a ray once its transmittance falls below 255 /
// 32767, VTK's fixed-point limit (our castingTerminationValue; the engine's default is 0.1).
// Shading: ours takes the value gradient at every sample under a light at the eye, 0.8 of it
// diffuse, 0.2 ambient, specular d^64; VTK shades through its encoded normals (computed once, at
// the first render, outside the timed loop) with ambient 0.2, diffuse 0.8, specular 1 of power 64
// and one light at the eye shining along the view.
//
// Empty space: "skip:0" crosses empty space in our fixed coarse steps of two voxels (no distance
// table); "skip:1" also leaps by the distance table of 4-voxel blocks, built by genDistTable
// before the timed loop (about what the engine's distance thread leaves ready). VTK always leaps
// over empty space with its min-max blocks, built at the first render, outside the timed loop.
//
// What is timed: ours, one RenderDispatch per iteration into the same colour and depth buffers (no
// window; the worker threads are started per render, as the engine does). VTK: the stages of the
// mapper's Render() that need no OpenGL, called one after the other as Render() calls them (image,
// volume and sub-volume set-up, then the threaded ray cast into the mapper's ray-cast image, reused
// between renders); only the display of that image as a texture is left out. VTK has no render
// window here: Debian 12's VTK 9.1 is built for X only (no EGL or OSMesa window class), and a
// vtkGenericOpenGLRenderWindow over an EGL surfaceless context fails in its GLEW set-up, which asks
// GLX for a display. So VTK runs as its own vtkFixedPointVolumeRayCastMapper::CreateCanonicalView
// does (a window that is never rendered gives the renderer its size; the light is added by hand).
//
// Threads: both sides use the OpenMP default when the program starts (OMP_NUM_THREADS, else the
// cores of the affinity mask): our cpuNums, and the mapper's SetNumberOfThreads (its vtkMultiThreader
// starts that many threads per render). Our workers raise their priority (nice -20 when allowed,
// as in the engine); VTK's threads keep the process's, so on a busy machine run the program under
// `nice -n -20` to give both the same. The CPU column is the process's CPU time. Rows with "load:1"
// run beside as many spinning threads as there are cores (started by the row itself, at the
// process's priority), for the time on a busy machine.
//
// Counter "covered": the share of the image's pixels whose ray met something visible (ours: the
// depth buffer holds a hit; VTK: the ray-cast image's alpha is above 0). The two sides agree but for
// grazing rays on the silhouette (VTK finds a little more there: ours tests for visible cells every
// two voxels in empty space); the colours differ (the two composite and shade differently). With ORVELLA_RAYCAST_PPM set to a folder the program writes the
// images it made there (ours_skip0.ppm, ours_skip1.ppm, vtk.ppm) so that a person can compare them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchCommon.h"
#include "rendering/engine/DistanceTable.h"
#include "rendering/render/Organ.h"
#include "rendering/render/RavoLutBank.h"
#include "rendering/render/RayCaster.h"
#include "rendering/render/RenderBuffer.h"
#include "rendering/render/TeskRavoParam.h"
#include "rendering/render/VolumeView.h"

#ifdef ORVELLA_BENCH_VTK
#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkFixedPointRayCastImage.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkLight.h>
#include <vtkNew.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPointData.h>
#include <vtkRenderer.h>
#include <vtkShortArray.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>
#endif

namespace {

using benchcommon::BackgroundLoad;
using benchcommon::Threads;
using benchcommon::Timing;

constexpr int kSide = 512;   // volume edge, voxels
constexpr int kImage = 512;  // image edge, pixels
constexpr double kCentre = (kSide - 1) / 2.0;
constexpr double kTermination = 255.0 / 32767.0;

// Runs f with the standard output sent to /dev/null (the holder prints as it installs and goes).
template <class F>
void Quietly(F f) {
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  if (saved >= 0 && null >= 0) ::dup2(null, STDOUT_FILENO);
  f();
  std::fflush(stdout);
  if (saved >= 0 && null >= 0) ::dup2(saved, STDOUT_FILENO);
  if (null >= 0) ::close(null);
  if (saved >= 0) ::close(saved);
}

// The phantom's value at voxel (x, y, z): a bone sphere textured by VoxelValue (about 2050..2800),
// a small dense sphere (3500..3700), soft tissue (950..1150) and air (0..50).
short PhantomValue(int x, int y, int z) {
  const auto inside = [&](double cx, double cy, double cz, double r) {
    const double dx = x - cx, dy = y - cy, dz = z - cz;
    return dx * dx + dy * dy + dz * dz <= r * r;
  };
  const unsigned noise = (static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^
                          static_cast<unsigned>(z) * 83492791u) %
                         200u;
  if (inside(400, 300, 220, 50)) return static_cast<short>(3500 + noise);
  if (inside(230, 256, 256, 140)) return static_cast<short>(2400 + benchcommon::VoxelValue(x, y, z) / 4);
  if (inside(kCentre, kCentre, kCentre, 240)) return static_cast<short>(950 + noise);
  return static_cast<short>(noise / 4);
}

// The voxels of both sides, x fastest (the holder's first axis is VTK's x).
short* Voxels() {
  static short* voxels = [] {
    auto* v = new short[static_cast<std::size_t>(kSide) * kSide * kSide];
#pragma omp parallel for
    for (int z = 0; z < kSide; ++z)
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
          v[(static_cast<std::size_t>(z) * kSide + y) * kSide + x] = PhantomValue(x, y, z);
    return v;
  }();
  return voxels;
}

// The transfer function: value, opacity, red, green, blue; linear between the points, the last
// point's values above it.
struct TransferPoint {
  double value, opacity, r, g, b;
};
constexpr TransferPoint kTransfer[] = {{0, 0, 0, 0, 0},
                                       {1400, 0, 0.6, 0.3, 0.2},
                                       {2000, 0.25, 0.85, 0.7, 0.55},
                                       {2800, 0.8, 1.0, 0.95, 0.85},
                                       {4000, 0.95, 1.0, 1.0, 1.0},
                                       {29999, 0.95, 1.0, 1.0, 1.0}};

TransferPoint TransferAt(double v) {
  constexpr std::size_t n = std::size(kTransfer);
  for (std::size_t i = 1; i < n; ++i) {
    const TransferPoint& a = kTransfer[i - 1];
    const TransferPoint& b = kTransfer[i];
    if (v <= b.value) {
      const double f = (v - a.value) / (b.value - a.value);
      const auto mix = [f](double p, double q) { return p + f * (q - p); };
      return {v, mix(a.opacity, b.opacity), mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
    }
  }
  return kTransfer[n - 1];
}

// The camera: looking along dir through the volume centre, up orthogonal to it, right = dir x up
// (the image's x axis on both sides).
struct Camera {
  double dir[3], up[3], right[3];
  Camera() {
    const double d[3] = {0.62, -0.45, -0.64};
    const double u[3] = {0.2, 0.3, 1.0};
    const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) dir[i] = d[i] / dl;
    const double k = u[0] * dir[0] + u[1] * dir[1] + u[2] * dir[2];
    double ul = 0;
    for (int i = 0; i < 3; ++i) {
      up[i] = u[i] - k * dir[i];
      ul += up[i] * up[i];
    }
    for (double& c : up) c /= std::sqrt(ul);
    right[0] = dir[1] * up[2] - dir[2] * up[1];
    right[1] = dir[2] * up[0] - dir[0] * up[2];
    right[2] = dir[0] * up[1] - dir[1] * up[0];
  }
  static constexpr double kHalfWidth = kImage / 2.0;  // world units (voxels) from the centre to the image's edge
};

// Writes an RGB image (rgb(x, y) gives three bytes; row 0 at the bottom) upright as a binary PPM
// into the folder ORVELLA_RAYCAST_PPM names; nothing without it.
template <class Pixel>
void WritePpm(const std::string& name, int width, int height, Pixel rgb) {
  const char* folder = std::getenv("ORVELLA_RAYCAST_PPM");
  if (!folder || !*folder) return;
  std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary);
  out << "P6\n" << width << ' ' << height << "\n255\n";
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      unsigned char px[3] = {0, 0, 0};
      rgb(x, y, px);
      out.write(reinterpret_cast<const char*>(px), 3);
    }
}

// --- Ours ---

// A holder over the phantom with a built ray volume, the look-up-table bank holding kTransfer, the
// two images, the distance table (built once) and a request for the camera. Made once, kept until
// the program ends.
struct OurScene {
  OurScene() {
    const auto n = static_cast<std::uint64_t>(kSide);
    Quietly([&] {
      organ->InstallVolume(Voxels(), n, n, n, 0.25, 0.25, 0.25);
      if (organ->ResizeMist(n, n, n, 0.25, 0.25, 0.25) != 0 || organ->FinishInstall() != 0) failed = true;
      if (colour.allocBuffer() == 0 || depth.allocBuffer() == 0) failed = true;
    });
    organ->bricks = new CRayVolume(n, n, n);
    organ->BuildRayVolume();
    organ->bricks->ready = 1;

    bank.StepVersion();
    for (int v = 0; v < 30000; ++v) {
      const TransferPoint t = TransferAt(v);
      const double rgb[3] = {t.r, t.g, t.b};
      bank.CurrentLut().SetRange(v, v, rgb, rgb, t.opacity);
    }

    cells.assign(static_cast<std::size_t>(DistGridCells(kSide)) * DistGridCells(kSide) * DistGridCells(kSide), 0);
    SDistDataThreadParam d;
    d.version = [this] { return static_cast<std::int32_t>(bank.getVersion()); };
    d.pfOpacity = bank.CurrentOpacity();
    d.piMarking = bank.CurrentVisible();
    d.grid = {cells.data(), DistGridCells(kSide), DistGridCells(kSide), DistGridCells(kSide)};
    d.volume = {Voxels(), kSide, kSide, kSide};
    d.iThreadCount = Threads();
    genDistTable(d);
    distView.data = cells.data();
    distView.nx = distView.ny = distView.nz = static_cast<std::uint64_t>(DistGridCells(kSide));

    const Camera camera;
    // Our pixel (x, y) looks through offset (x - 256, y - 256) from pos, VTK's through its centre
    // (x - 255.5, y - 255.5) from the focal point: pos sits half a pixel up and right of it.
    for (int i = 0; i < 3; ++i) {
      p.pos[i] = kCentre + 0.5 * (camera.right[i] + camera.up[i]);
      p.dir[i] = camera.dir[i];
      p.up[i] = camera.up[i];
    }
    p.organ = organ.get();
    p.fovy = 90;
    p.zoom = Camera::kHalfWidth / std::tan(p.fovy * 3.141592 * 0.5 / 180.0);  // as the caster takes the angle
    p.winSize = {1, 1};
    p.resolFlag = 1;
    p.highResSize = p.lowResSize = kImage;
    p.ravoprojectionMethod = 1;
    p.ravoctValInterpMethod = 0;
    p.ravospecular = 1;
    p.castingStep = 1;
    p.castingTerminationValue = kTermination;
    p.aspectX = p.aspectY = p.aspectZ = 1;
    p.cpuNums = Threads();
    p.rgbSetting = &bank;
    p.drawBuffer = &colour;
    p.depthBuffer = &depth;
  }
  OurScene(const OurScene&) = delete;
  OurScene& operator=(const OurScene&) = delete;

  // The request for one row: with the distance table or without.
  void UseDistanceTable(bool use) {
    p.distData = use ? &distView : nullptr;
    p.distDataReadyFlag = use ? 1 : 0;
    p.ravoskipMethod = use ? 1 : 0;
  }

  // Share of the image's pixels whose depth is not the depth of a ray that met nothing.
  double Covered() const {
    constexpr float kNoHit = -100000.0f;
    const auto* d = reinterpret_cast<const float*>(depth.data);
    long hits = 0;
    for (int y = 0; y < kImage; ++y)
      for (int x = 0; x < kImage; ++x) hits += d[static_cast<std::size_t>(y) * RenderBuffer::kSide + x] != kNoHit;
    return static_cast<double>(hits) / (kImage * kImage);
  }

  std::unique_ptr<Organ> organ = std::make_unique<Organ>();
  RenderBuffer colour;
  RenderBuffer depth;
  CRavoLutBank bank;
  std::vector<std::uint8_t> cells;
  VolumeView<unsigned char> distView;
  TeskRavoParam p;
  bool failed = false;
};

OurScene& Ours() {
  static OurScene* scene = new OurScene();
  return *scene;
}

// Argument skip: 1 with the distance table, 0 without; load 1: as many spinning threads as cores
// run beside it.
void RayCast_Ours(benchmark::State& state) {
  OurScene& s = Ours();
  if (s.failed) {
    state.SkipWithError("the holder could not be set up");
    return;
  }
  const bool skip = state.range(0) != 0;
  s.UseDistanceTable(skip);
  int result = 0;
  const BackgroundLoad load(state.range(1) != 0);
  for (auto _ : state) {
    result = s.organ->RenderDispatch(s.p);
    benchmark::DoNotOptimize(s.colour.data);
  }
  if (result != 0) state.SkipWithError("RenderDispatch refused the request");
  state.counters["threads"] = Threads();
  state.counters["covered"] = s.Covered();
  state.counters["Mpixel/s"] =
      benchmark::Counter(kImage * kImage * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  WritePpm(skip ? "ours_skip1.ppm" : "ours_skip0.ppm", kImage, kImage, [&](int x, int y, unsigned char* px) {
    const unsigned char* q = s.colour.data + (static_cast<std::size_t>(y) * RenderBuffer::kSide + x) * 4;
    px[0] = q[0], px[1] = q[1], px[2] = q[2];
  });
}
BENCHMARK(RayCast_Ours)->ArgNames({"skip", "load"})->ArgsProduct({{0, 1}, {0, 1}})->Apply(Timing);

// Our image (colours and depths, skip 1) for 1, 3 and 8 threads, quiet and under load, compared
// with the one-thread quiet image ("same" 1); timed once, not a speed row.
void Identity(benchmark::State& state) {
  OurScene& s = Ours();
  if (s.failed) {
    state.SkipWithError("the holder could not be set up");
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  const auto run = [&s](int t) {
    s.UseDistanceTable(true);
    s.p.cpuNums = t;
    std::fill_n(s.colour.data, s.colour.size, 0);
    std::fill_n(s.depth.data, s.depth.size, 0);
    const int result = s.organ->RenderDispatch(s.p);
    s.p.cpuNums = Threads();
    std::vector<unsigned char> image(s.colour.data, s.colour.data + s.colour.size);
    image.insert(image.end(), s.depth.data, s.depth.data + s.depth.size);
    return std::make_pair(result, image);
  };
  static const auto reference = run(1);
  bool same = true;
  for (auto _ : state) {
    const BackgroundLoad load(state.range(1) != 0);
    const auto got = run(threads);
    same = got.first == 0 && got == reference;
  }
  state.counters["threads"] = threads;
  state.counters["same"] = same ? 1 : 0;
  if (!same) state.SkipWithError("the image differs from the one-thread quiet image");
}
BENCHMARK(Identity)->ArgNames({"threads", "load"})->ArgsProduct({{1, 3, 8}, {0, 1}})->Iterations(1)->Apply(Timing);

#ifdef ORVELLA_BENCH_VTK
// The phantom as a VTK image over the same voxels (not copied), the mapper, the volume with
// kTransfer and the renderer with the camera, set up by a first cast (encoded normals, min-max
// blocks, tables).
struct VtkScene {
  VtkScene() {
    vtkNew<vtkShortArray> scalars;
    scalars->SetArray(Voxels(), static_cast<vtkIdType>(kSide) * kSide * kSide, 1);  // 1: VTK does not free them
    image->SetDimensions(kSide, kSide, kSide);
    image->SetSpacing(1, 1, 1);
    image->SetOrigin(0, 0, 0);
    image->GetPointData()->SetScalars(scalars);

    for (const TransferPoint& t : kTransfer) {
      opacity->AddPoint(t.value, t.opacity);
      colours->AddRGBPoint(t.value, t.r, t.g, t.b);
    }
    property->SetScalarOpacity(opacity);
    property->SetColor(colours);
    property->SetInterpolationTypeToLinear();
    property->SetScalarOpacityUnitDistance(1.0);
    property->ShadeOn();
    property->SetAmbient(0.2);
    property->SetDiffuse(0.8);
    property->SetSpecular(1.0);
    property->SetSpecularPower(64.0);

    mapper->SetInputData(image);
    mapper->SetBlendModeToComposite();
    mapper->AutoAdjustSampleDistancesOff();
    mapper->LockSampleDistanceToInputSpacingOff();
    mapper->SetSampleDistance(1.0f);
    mapper->SetImageSampleDistance(1.0f);
    mapper->IntermixIntersectingGeometryOff();
    mapper->SetNumberOfThreads(Threads());
    volume->SetMapper(mapper);
    volume->SetProperty(property);

    renderer->AddVolume(volume);
    renderer->SetBackground(0, 0, 0);
    const Camera c;
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->ParallelProjectionOn();
    camera->SetFocalPoint(kCentre, kCentre, kCentre);
    camera->SetPosition(kCentre - 1500 * c.dir[0], kCentre - 1500 * c.dir[1], kCentre - 1500 * c.dir[2]);
    camera->SetViewUp(c.up);
    camera->SetParallelScale(Camera::kHalfWidth);
    renderer->ResetCameraClippingRange();
    // The light at the eye, along the view (the headlight a rendered window would make).
    light->SetPosition(camera->GetPosition());
    light->SetFocalPoint(camera->GetFocalPoint());
    renderer->AddLight(light);

    window->SetSize(kImage, kImage);  // never rendered: the renderer's size
    window->AddRenderer(renderer);
    Cast();
  }
  VtkScene(const VtkScene&) = delete;
  VtkScene& operator=(const VtkScene&) = delete;

  // One ray cast into the mapper's ray-cast image, through the mapper's stages of Render() that
  // need no OpenGL (the display of the image left out).
  void Cast() {
    double origin[3] = {0, 0, 0}, spacing[3] = {0, 0, 0};
    int extent[6] = {0, 1, 0, 1, 0, 1};
    mapper->PerImageInitialization(renderer, volume, 0, origin, spacing, extent);
    mapper->PerVolumeInitialization(renderer, volume);
    mapper->PerSubVolumeInitialization(renderer, volume, 0);
    mapper->RenderSubVolume();
  }

  // Share of the viewport's pixels with alpha above 0 in the ray-cast image.
  double Covered() const {
    vtkFixedPointRayCastImage* im = mapper->GetRayCastImage();
    const int* memory = im->GetImageMemorySize();
    const int* used = im->GetImageInUseSize();
    const unsigned short* data = im->GetImage();
    long hits = 0;
    for (int y = 0; y < used[1]; ++y)
      for (int x = 0; x < used[0]; ++x) hits += data[(static_cast<std::size_t>(y) * memory[0] + x) * 4 + 3] != 0;
    return static_cast<double>(hits) / (kImage * kImage);
  }

  // The ray-cast image placed in the viewport (15-bit channels to bytes).
  void Write() const {
    vtkFixedPointRayCastImage* im = mapper->GetRayCastImage();
    const int* memory = im->GetImageMemorySize();
    const int* used = im->GetImageInUseSize();
    const int* origin = im->GetImageOrigin();
    const unsigned short* data = im->GetImage();
    WritePpm("vtk.ppm", kImage, kImage, [&](int x, int y, unsigned char* px) {
      const int u = x - origin[0], v = y - origin[1];
      if (u < 0 || v < 0 || u >= used[0] || v >= used[1]) return;
      const unsigned short* q = data + (static_cast<std::size_t>(v) * memory[0] + u) * 4;
      for (int c = 0; c < 3; ++c) px[c] = static_cast<unsigned char>(std::min(q[c] >> 7, 255));
    });
  }

  vtkNew<vtkImageData> image;
  vtkNew<vtkPiecewiseFunction> opacity;
  vtkNew<vtkColorTransferFunction> colours;
  vtkNew<vtkVolumeProperty> property;
  vtkNew<vtkFixedPointVolumeRayCastMapper> mapper;
  vtkNew<vtkVolume> volume;
  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkLight> light;
  vtkNew<vtkGenericOpenGLRenderWindow> window;
};

VtkScene& Vtk() {
  static VtkScene* scene = new VtkScene();
  return *scene;
}

// Argument load, as for ours.
void RayCast_Vtk(benchmark::State& state) {
  VtkScene& s = Vtk();
  const BackgroundLoad load(state.range(0) != 0);
  for (auto _ : state) {
    s.Cast();
    benchmark::DoNotOptimize(s.mapper->GetRayCastImage()->GetImage());
  }
  state.counters["threads"] = s.mapper->GetNumberOfThreads();
  state.counters["covered"] = s.Covered();
  state.counters["Mpixel/s"] =
      benchmark::Counter(kImage * kImage * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  s.Write();
}
BENCHMARK(RayCast_Vtk)->ArgName("load")->Arg(0)->Arg(1)->Apply(Timing);
#endif

}  // namespace

int main(int argc, char** argv) {
  // The holder and the distance table log through the registry's settings: an empty folder.
  const std::filesystem::path registry = std::filesystem::temp_directory_path() / "orvella-bench-raycast-registry";
  std::filesystem::create_directories(registry);
  ::setenv("HALVEX_REGISTRY_DIR", registry.c_str(), 1);
  benchmark::AddCustomContext("threads", std::to_string(Threads()));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
