// The arch sampler (CCardinalSpline3D::Calculate) beside VTK's cardinal spline on the same control
// points: an arch of 5 to 40 points in millimetres at 0.1 mm, and the same arch in screen pixels at
// the curve's accuracy 0.5. VTK interpolates each coordinate over the point index and is evaluated
// at as many evenly spread parameters as our sampler produced samples. Then the screen rebuild of a
// 20-point curve: BuildScreenPolyline and BuildHitRegion; and one drag step with its sampling
// share beside VTK (below).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QRegion>
#include <cmath>
#include <vector>

#include "geometry/CardinalSpline.h"
#include "platform/ui/gdi/DC.h"
#include "viewer/imagedata/CurveData.h"

#ifdef ORVELLA_BENCH_VTK
#include <vtkCardinalSpline.h>
#include <vtkNew.h>
#endif

namespace {

// A dental arch of n points (a parabola 70 mm wide, 45 mm deep), scaled.
std::vector<CVector3D<double>> Arch(int n, double scale) {
  std::vector<CVector3D<double>> points;
  for (int i = 0; i < n; ++i) {
    const double s = -1.0 + 2.0 * i / (n - 1);
    points.emplace_back(scale * (35.0 * s + 50.0), scale * (45.0 * s * s + 20.0), scale * 25.0);
  }
  return points;
}

struct Case {
  double scale, accuracy;
};
constexpr Case kCases[] = {{1.0, 0.1}, {4.0, 0.5}};  // millimetres; screen pixels at 4 per mm

void BM_Calculate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Case& c = kCases[state.range(1)];
  const std::vector<CVector3D<double>> points = Arch(n, c.scale);
  std::size_t samples = 0;
  for (auto _ : state) {
    CCardinalSpline3D s;
    s.m_vecv3ddControlPoints = points;
    s.Calculate(c.accuracy, 0.5);
    samples = s.m_vecv3ddSamples.size();
    benchmark::DoNotOptimize(s.m_vecdArcLength.data());
  }
  state.counters["samples"] = static_cast<double>(samples);
}

#ifdef ORVELLA_BENCH_VTK
std::size_t SampleCount(int n, const Case& c) {
  CCardinalSpline3D s;
  s.m_vecv3ddControlPoints = Arch(n, c.scale);
  s.Calculate(c.accuracy, 0.5);
  return s.m_vecv3ddSamples.size();
}

void BM_VtkCardinalSpline(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Case& c = kCases[state.range(1)];
  const std::vector<CVector3D<double>> points = Arch(n, c.scale);
  const std::size_t samples = SampleCount(n, c);
  std::vector<double> out(samples * 3);
  for (auto _ : state) {
    vtkNew<vtkCardinalSpline> x, y, z;
    for (int i = 0; i < n; ++i) {
      x->AddPoint(i, points[static_cast<std::size_t>(i)].x);
      y->AddPoint(i, points[static_cast<std::size_t>(i)].y);
      z->AddPoint(i, points[static_cast<std::size_t>(i)].z);
    }
    x->Compute(), y->Compute(), z->Compute();
    for (std::size_t k = 0; k < samples; ++k) {
      const double t = (n - 1) * static_cast<double>(k) / static_cast<double>(samples - 1);
      out[3 * k] = x->Evaluate(t), out[3 * k + 1] = y->Evaluate(t), out[3 * k + 2] = z->Evaluate(t);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["samples"] = static_cast<double>(samples);
}
#endif

void Sizes(benchmark::internal::Benchmark* b) {
  for (int c = 0; c < 2; ++c)
    for (int n : {5, 10, 20, 40}) b->Args({n, c});
  b->ArgNames({"points", "screen"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Calculate)->Apply(Sizes);
#ifdef ORVELLA_BENCH_VTK
BENCHMARK(BM_VtkCardinalSpline)->Apply(Sizes);
#endif

void BM_ScreenRebuild(benchmark::State& state) {
  CCurveData curve(0.5, nullptr, L"bench");
  std::vector<POINT> points;
  for (const CVector3D<double>& p : Arch(20, 4.0)) {
    curve.AddPoint(p);
    points.push_back({static_cast<LONG>(p.x), static_cast<LONG>(p.y)});
  }
  for (auto _ : state) {
    const std::vector<QPointF> polyline = curve.BuildScreenPolyline(points);
    QRegion region;
    curve.BuildHitRegion(points, nullptr, region, 5);
    benchmark::DoNotOptimize(polyline.data());
    benchmark::DoNotOptimize(region.rectCount());
  }
}
BENCHMARK(BM_ScreenRebuild)->Unit(benchmark::kMicrosecond);

// One mouse step of a control-point drag on a 20-point arch drawn at 4 pixels per millimetre into
// a 512 x 512 window: TrackPos (erase and redraw the rubber band through the screen polyline) and
// the hit region the window tests against, beside VTK evaluating a cardinal spline through the
// same 20 screen points at as many parameters as the polyline has samples.
struct DragScene {
  DragScene() : image(512, 512, QImage::Format_RGB32), dc(&image), curve(0.5, nullptr, L"bench") {
    image.fill(0xFF202020u);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportExt(1, 1);
    dc.SetViewportOrg(0, 0);
    plane.vectCenter = {0, 0, 0};
    plane.vectNormal = {0, 0, 1};
    plane.vectVertical = {0, 1, 0};
    plane.fMMPerVoxel = 1;
    for (const CVector3D<double>& p : Arch(20, 1.0)) curve.AddPoint(p);
    curve.BeginTrackPoint(50, 20, 10);
  }
  QImage image;
  CDC dc;
  CCurveData curve;
  C3DSlicePlane plane;
  C2DVectorD scale{4, 4};
};

void BM_DragStep(benchmark::State& state) {
  DragScene scene;
  int step = 0;
  for (auto _ : state) {
    const double x = 50 + (step++ & 7);
    scene.curve.TrackPos(scene.plane, scene.scale, x, 20, &scene.dc);
    std::vector<POINT> points;
    scene.curve.GetControlPointsOnScreen(points, scene.plane, scene.scale, &scene.dc);
    QRegion region;
    scene.curve.BuildHitRegion(points, nullptr, region, 14);
    benchmark::DoNotOptimize(region.rectCount());
  }
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

// The sampling share of one drag step: the screen polyline through the step's 20 points, which
// is what the VTK row below does with its cardinal spline.
void BM_DragStepSampling(benchmark::State& state) {
  DragScene scene;
  std::vector<POINT> points;
  scene.curve.GetControlPointsOnScreen(points, scene.plane, scene.scale, &scene.dc);
  std::size_t samples = 0;
  for (auto _ : state) {
    const std::vector<QPointF> polyline = scene.curve.BuildScreenPolyline(points);
    samples = polyline.size();
    benchmark::DoNotOptimize(polyline.data());
  }
  state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_DragStepSampling)->Unit(benchmark::kMicrosecond);

#ifdef ORVELLA_BENCH_VTK
void BM_VtkDragStep(benchmark::State& state) {
  DragScene scene;
  std::vector<POINT> points;
  scene.curve.GetControlPointsOnScreen(points, scene.plane, scene.scale, &scene.dc);
  const std::size_t samples = scene.curve.BuildScreenPolyline(points).size();
  const int n = static_cast<int>(points.size());
  std::vector<double> out(samples * 2);
  for (auto _ : state) {
    vtkNew<vtkCardinalSpline> x, y;
    for (int i = 0; i < n; ++i) {
      x->AddPoint(i, points[static_cast<std::size_t>(i)].x);
      y->AddPoint(i, points[static_cast<std::size_t>(i)].y);
    }
    x->Compute(), y->Compute();
    for (std::size_t k = 0; k < samples; ++k) {
      const double t = (n - 1) * static_cast<double>(k) / static_cast<double>(samples - 1);
      out[2 * k] = x->Evaluate(t), out[2 * k + 1] = y->Evaluate(t);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_VtkDragStep)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
