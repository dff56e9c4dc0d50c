// The nerve-canal tube: CTube2::Rebuild (adaptive sampling at 0.1 mm, spheres, cones and the mesh's
// centre line) for 5, 20, 100 and 300 control points beside VTK's vtkParametricSpline (cardinal,
// parameterised by point index) with a cardinal spline of the radius, evaluated at as many evenly
// spread parameters as the tube has samples. Then the section pass of a traced canal cut by an
// axial slice (method 1: stencil capping, fill, marker outline) on a 1024 x 1024 EGL target; the
// goal is under 3 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geometry/Tube.h"
#include "platform/gl/Gl.h"
#include "platform/gl/GlOffscreen.h"
#include "platform/system/SystemInfo.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/overlays/TubeOverlay.h"

#ifdef ORVELLA_BENCH_VTK
#include <vtkCardinalSpline.h>
#include <vtkNew.h>
#include <vtkParametricSpline.h>
#include <vtkPoints.h>
#endif

namespace {

using V = CVector3D<double>;

// A mandibular canal of n points along a half arch (about 60 mm), dipping and rising, with
// radii between 1 and 1.6 mm.
void Canal(int n, std::vector<V>& points, std::vector<double>& radii) {
  points.clear();
  radii.clear();
  for (int i = 0; i < n; ++i) {
    const double s = static_cast<double>(i) / (n - 1);
    points.emplace_back(30.0 * std::cos(2.2 * s) + 5.0, 40.0 * std::sin(2.2 * s), -8.0 + 4.0 * std::sin(6.0 * s));
    radii.push_back(1.3 + 0.3 * std::sin(9.0 * s));
  }
}

CTube2 MakeTube(int n) {
  std::vector<V> points;
  std::vector<double> radii;
  Canal(n, points, radii);
  CTube2 tube;
  for (int i = 0; i < n; ++i) tube.AddControlPoint(points[static_cast<std::size_t>(i)], radii[static_cast<std::size_t>(i)]);
  return tube;
}

void BM_TubeRebuild(benchmark::State& state) {
  CTube2 tube = MakeTube(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tube.Rebuild();
    benchmark::DoNotOptimize(tube.m_vecSampledCones.data());
  }
  state.counters["samples"] = static_cast<double>(tube.m_vecSampledSpheres.size());
}
BENCHMARK(BM_TubeRebuild)->Arg(5)->Arg(20)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

#ifdef ORVELLA_BENCH_VTK
void BM_VtkParametricSpline(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<V> points;
  std::vector<double> radii;
  Canal(n, points, radii);
  CTube2 tube = MakeTube(n);
  tube.Rebuild();
  const std::size_t samples = tube.m_vecSampledSpheres.size();
  std::vector<double> out(samples * 4);
  for (auto _ : state) {
    vtkNew<vtkPoints> controls;
    for (const V& p : points) controls->InsertNextPoint(p.x, p.y, p.z);
    vtkNew<vtkParametricSpline> spline;
    spline->SetPoints(controls);
    spline->ParameterizeByLengthOff();
    vtkNew<vtkCardinalSpline> radius;
    for (int i = 0; i < n; ++i) radius->AddPoint(i, radii[static_cast<std::size_t>(i)]);
    radius->Compute();
    for (std::size_t k = 0; k < samples; ++k) {
      double u[3] = {static_cast<double>(k) / static_cast<double>(samples - 1), 0, 0}, du[9];
      spline->Evaluate(u, &out[4 * k], du);
      out[4 * k + 3] = radius->Evaluate(u[0] * (n - 1));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_VtkParametricSpline)->Arg(5)->Arg(20)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
#endif

// The section pass of a 20-point canal cut by the axial slice z = -8 on 1024 x 1024 pixels.
void BM_TubeSlicePass(benchmark::State& state) {
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  // The viewer keeps its freed heap across frames; so does the bench.
  plat::KeepHeapAcrossFrames();
  constexpr int kSize = 1024;
  plat::GlOffscreenTarget target;
  if (!target.Create(kSize, kSize) || !target.MakeCurrent()) {
    state.SkipWithError("no EGL context");
    return;
  }
  glViewport(0, 0, kSize, kSize);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-10, 50, -30, 30, -100, 100);  // the axial plane seen from above: OpenGL (x, z, -y)
  glRotated(-90, 1, 0, 0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  GLUquadric* quadric = gluNewQuadric();
  const GLuint sphere = glGenLists(1);
  glNewList(sphere, GL_COMPILE);
  gluSphere(quadric, 1.0, 24, 12);
  glEndList();
  gluDeleteQuadric(quadric);

  std::vector<V> points;
  std::vector<double> radii;
  Canal(20, points, radii);
  CTubeOverlay tube(L"");
  for (std::size_t i = 0; i < points.size(); ++i)
    tube.AddPoint(static_cast<int>(i), points[i], radii[i]);
  tube.SetDisplayLists(0, sphere);
  C3DSlicePlane plane;
  plane.vectNormal = V(0, 0, 1);
  plane.vectVertical = V(0, 1, 0);
  plane.vectCenter = V(0, 0, -8);
  plane.fMMPerVoxel = 1.0;
  // The window's clear before each frame is the window's work, finished outside the timing; the
  // tube's pass is timed up to the end of its rasterisation.
  for (auto _ : state) {
    state.PauseTiming();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glFinish();
    state.ResumeTiming();
    tube.Render(&plane, 1, TRUE);
    glFinish();
  }
  target.Release();
}
BENCHMARK(BM_TubeSlicePass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
