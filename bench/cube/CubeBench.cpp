// Partial-slice cube drawing and cutting beside peers: RenderSection against cv::polylines of the
// same cross-sections, IntersectWithPlane against vtkCutter on a vtkCubeSource.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/gl/Gl.h"
#include "platform/gl/GlOffscreen.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/overlays/CutCube.h"
#include "viewer/overlays/PartialSliceCube.h"

#ifdef ORVELLA_BENCH_VTK
#include <vtkCubeSource.h>
#include <vtkCutter.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#endif

namespace {

using V = C3DVectorD;

// Five turned cubes of 16 to 24 mm spread over -40 .. 40 mm, 1 mm per voxel.
std::vector<std::unique_ptr<CPartialSliceCube>> Cubes(int count, int list) {
  std::vector<std::unique_ptr<CPartialSliceCube>> cubes;
  for (int i = 0; i < count; ++i) {
    auto cube = std::make_unique<CPartialSliceCube>(L"");
    CAttitude a;
    a.v3dup = V(0.1 * i, -0.2, 1).Normalized();
    a.v3dfore = V(0.2, 1, 0.1 * i);
    // Takes the part along v3dup out of v3dfore, so that the two axes stand at right angles; this
    // holds only because v3dup was normalized first. For i = 0 the up direction (0, -0.2, 1) turns
    // (0.2, 1, 0) into about (0.2, 0.96, 0.19).
    a.v3dfore = (a.v3dfore - a.v3dup * a.v3dfore.Dot(a.v3dup)).Normalized();
    a.v3dpoi = V(-30 + 15 * i, 1, -20 + 10 * i);
    // Edges grow from 16 mm for i = 0 at (-30, 1, -20) to 24 mm for i = 4 at (30, 1, 20).
    cube->SetFromAttitude(a, 16 + 2 * i, 1.0);
    cube->SetDisplayListNames(0, list);
    cubes.push_back(std::move(cube));
  }
  return cubes;
}

// A tilted plane near the row of cubes: the point (0, 1, 0) of cube i = 2 lies 1 / 1.063 = 0.94 mm
// from it, the point (-30, 1, -20) of cube i = 0 lies 11 / 1.063 = 10.3 mm from it.
C3DSlicePlane Slant() {
  C3DSlicePlane plane;
  plane.vectNormal = V(0.2, -1, 0.3).Normalized();
  plane.vectVertical = V(0, 0, 1);
  plane.vectCenter = V(0, 2, 0);
  plane.fMMPerVoxel = 1.0;
  return plane;
}

// Needs a current GL context. The cube has edge 1 about the origin, and its six quads are wound
// counter-clockwise as seen from outside; keep that winding when changing a face.
GLuint UnitCubeList() {
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glBegin(GL_QUADS);
  const double h = 0.5;
  const double faces[6][4][3] = {{{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},
                                 {{-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}},
                                 {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}},
                                 {{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}},
                                 {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}},
                                 {{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}}};
  for (const auto& face : faces)
    for (const auto& p : face) glVertex3d(p[0], p[1], p[2]);
  glEnd();
  glEndList();
  return list;
}

// The box of a cube as the hit test builds it.
CCutCube BoxOf(const CPartialSliceCube& cube) {
  const CCuboid<double>& c = cube.m_cuboid;
  const V side = c.v3dtfMaxCorner - c.v3dtfMinCorner;
  const V ex = c.v3dtfMainDirection * side.x, ey = c.v3dtfSubDirection * side.y;
  // The cross product of ex and ey is as long as the product of their sides (256 for a 16 mm
  // cube), so it is normalized before it takes the z side. A zero x or y side would leave no
  // direction to normalize.
  const V ez = ex.Cross(ey).Normalized() * side.z;
  // v3dtfPosition is taken as the centre, so half of each edge vector is subtracted to reach the
  // corner from which the three edges start.
  return CCutCube(c.v3dtfPosition - (ex + ey + ez) / 2.0, ex, ey, ez);
}

void BM_RenderSection(benchmark::State& state) {
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  const int size = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
  plat::GlOffscreenTarget target;
  if (!target.Create(size, size) || !target.MakeCurrent()) {
    state.SkipWithError("no EGL context");
    return;
  }
  glViewport(0, 0, size, size);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-50, 50, -50, 50, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  // The display list is compiled here because the context became current only above.
  const auto cubes = Cubes(count, static_cast<int>(UnitCubeList()));
  const C3DSlicePlane plane = Slant();
  for (auto _ : state) {
    state.PauseTiming();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Waits for the clear to finish while the clock is stopped, so that it does not run into the
    // timed part. The glFinish after the drawing is timed on purpose: without it only the queueing
    // of the GL commands would be measured.
    glFinish();
    state.ResumeTiming();
    for (const auto& cube : cubes) cube->RenderSection(&plane, 1);
    glFinish();
  }
}
BENCHMARK(BM_RenderSection)->Args({512, 1})->Args({512, 5})->Args({1024, 1})->Args({1024, 5})->Unit(benchmark::kMillisecond);

// The same outlines, their corners known, as one-pixel polylines into a byte image.
void BM_CvPolylines(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
  const auto cubes = Cubes(count, 0);
  const C3DSlicePlane plane = Slant();
  // Pixels per millimetre for a view of -50 .. 50 mm: 5.12 at size 512, so x = -30 lands on column
  // 20 * 5.12 = 102 after truncation.
  const double scale = size / 100.0;
  cv::Mat image(size, size, CV_8UC3);
  for (auto _ : state) {
    image.setTo(cv::Scalar::all(0));
    for (const auto& cube : cubes) {
      std::vector<cv::Point> polygon;
      // Only the first point of each edge is used. This needs the edges in order around the
      // outline, each starting where the one before ended; the closed flag of polylines then draws
      // the last side.
      for (const CEdge& side : BoxOf(*cube).IntersectWithPlane(plane.vectNormal, plane.vectCenter))
        polygon.emplace_back(static_cast<int>((side.v3ddPoint0.x + 50) * scale),
                             static_cast<int>((side.v3ddPoint0.z + 50) * scale));
      cv::polylines(image, polygon, true, cv::Scalar(0, 255, 255), 1, cv::LINE_8);
    }
    benchmark::DoNotOptimize(image.data);
  }
}
BENCHMARK(BM_CvPolylines)->Args({512, 1})->Args({512, 5})->Args({1024, 1})->Args({1024, 5})->Unit(benchmark::kMillisecond);

void BM_IntersectWithPlane(benchmark::State& state) {
  // A 16 mm cube centred on the origin, the same box that vtkCubeSource makes in BM_VtkCutterCube.
  const CCutCube box(V(-8, -8, -8), V(16, 0, 0), V(0, 16, 0), V(0, 0, 16));
  const V normal = V(0.2, -1, 0.3).Normalized();
  double offset = 0;
  for (auto _ : state) {
    // Moves the plane at each iteration, from 0.01 up to just past 6 and then again from -6. The
    // point (0, offset, 0) stays inside the box, whose faces are at -8 and 8, so the plane cuts it
    // every time.
    offset = offset > 6 ? -6 : offset + 0.01;
    benchmark::DoNotOptimize(box.IntersectWithPlane(normal, V(0, offset, 0)));
  }
}
BENCHMARK(BM_IntersectWithPlane)->Unit(benchmark::kNanosecond);

#ifdef ORVELLA_BENCH_VTK
void BM_VtkCutterCube(benchmark::State& state) {
  vtkNew<vtkCubeSource> cube;
  cube->SetXLength(16), cube->SetYLength(16), cube->SetZLength(16);
  vtkNew<vtkPlane> plane;
  const V normal = V(0.2, -1, 0.3).Normalized();
  plane->SetNormal(normal.x, normal.y, normal.z);
  vtkNew<vtkCutter> cutter;
  cutter->SetInputConnection(cube->GetOutputPort());
  cutter->SetCutFunction(plane);
  double offset = 0;
  for (auto _ : state) {
    offset = offset > 6 ? -6 : offset + 0.01;
    // The new origin marks the plane as modified, which makes Update run the cutter again; with an
    // unchanged plane the pipeline would return its earlier output. The cube source itself runs
    // only once.
    plane->SetOrigin(0, offset, 0);
    cutter->Update();
    benchmark::DoNotOptimize(cutter->GetOutput()->GetNumberOfLines());
  }
}
BENCHMARK(BM_VtkCutterCube)->Unit(benchmark::kNanosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
